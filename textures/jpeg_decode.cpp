// JPEG decoding through libjpeg(-turbo), straight into B, G, R, A rows;
// CMYK and YCCK pictures through a conversion of their own.
//
// libjpeg reports fatal errors through error_exit, which must not return:
// ours jumps back to the decoder with the library's message. A file that
// ends early is only a warning to libjpeg (it pads the picture with grey);
// here it is a fault, as is entropy data that breaks off.
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "textures/picture_decode.h"

namespace {

// Scans a JPEG file may have. A progressive file redoes the picture's
// coefficients once per scan, and repeated scans are only warned about, so
// a small file of thousands of scans takes minutes (a 453 KB file of 20,000
// took about 6 ms a scan). libjpeg's own progressive script uses 10 scans
// (6 for grey) and the forge's pictures at most that; 32 leaves room for
// any encoder's script. The decoders' users cap scans the same way under
// fuzzing.
constexpr int kMaxJpegScans = 32;

// How often the scans together may go over each coefficient of the
// picture. A sequential file goes over each once, libjpeg's progressive
// script about 2.5 times (a first scan and up to two refinements), the
// deepest of mozjpeg's scripts about 3.6 times; 32 scans that each refine
// every coefficient of one component go over them 10 times, which took
// 1.2 s for a 4096 x 2048 picture against 0.18 s sequential (4 times: 0.67 s).
constexpr uint64_t kMaxCoefficientPasses = 4;

struct ErrorManager {
    jpeg_error_mgr base;  // first, so the library's pointer converts back
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
    bool truncated;
};

// Called by libjpeg before each row of blocks it reads or writes: refuses a
// file with too many scans or scans that go over the coefficients too
// often, and stops when asked to.
struct ScanLimit {
    jpeg_progress_mgr base;  // first, likewise
    DecodeStopCheck stop;
    bool stopped;
    bool tooManyScans;
    bool tooManyPasses;
    int scansCounted;        // the scans whose passes are in `passes`
    uint64_t passes;         // coefficients the scans so far go over
    uint64_t passesAllowed;  // kMaxCoefficientPasses times the picture's coefficients
};

uint64_t BlocksOf(const jpeg_component_info* c) {
    return uint64_t(c->width_in_blocks) * c->height_in_blocks;
}

void CheckScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
    if (limit->stop && limit->stop()) {
        limit->stopped = true;
    } else if (d->input_scan_number > kMaxJpegScans) {
        limit->tooManyScans = true;
    } else if (d->input_scan_number > limit->scansCounted) {
        // A new scan: its coefficients, from its header, before its data.
        limit->scansCounted = d->input_scan_number;
        uint64_t blocks = 0;
        for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
            blocks += BlocksOf(d->cur_comp_info[i]);
        const int band = d->Se >= d->Ss ? d->Se - d->Ss + 1 : 0;
        limit->passes += blocks * uint64_t(d->progressive_mode ? band : DCTSIZE2);
        if (limit->passes > limit->passesAllowed) limit->tooManyPasses = true;
    }
    if (limit->stopped || limit->tooManyScans || limit->tooManyPasses)
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

[[noreturn]] void FailWith(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

void ErrorExit(j_common_ptr cinfo) { FailWith(cinfo); }

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
        FailWith(cinfo);
    }
    if (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) FailWith(cinfo);
    cinfo->err->num_warnings++;  // other warnings leave a usable picture
}

// Converts a row of C, M, Y, K bytes in place to 0xAARRGGBB with alpha 255.
// Adobe's writers (the files with an Adobe marker) store every channel
// inverted, 255 meaning no ink; the others store ink amounts. Each channel
// is (255 - ink) x (255 - black) / 255, rounded to nearest.
void CmykToArgb(uint32_t* row, uint32_t width, bool inverted) {
    const uint32_t flip = inverted ? 0u : 255u;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t v = row[x];  // bytes C, M, Y, K in memory
        const uint32_t k = ((v >> 24) & 0xFF) ^ flip;
        auto channel = [&](uint32_t ink) { return ((ink ^ flip) * k + 127) / 255; };
        row[x] = 0xFF000000u | (channel(v & 0xFF) << 16) | (channel((v >> 8) & 0xFF) << 8) |
                 channel((v >> 16) & 0xFF);
    }
}

// All libjpeg work happens here, with no object that needs destruction
// between setjmp and the jumps back to it.
bool Decode(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanLimit* scans, const uint8_t* data,
            size_t size, Picture* out, std::string* fault) {
    if (setjmp(err->jump)) {
        if (scans->stopped)
            *fault = kDecodeInterrupted;
        else if (scans->tooManyScans)
            *fault = "Corrupt JPEG file: more than " + std::to_string(kMaxJpegScans) + " scans";
        else if (scans->tooManyPasses)
            *fault = "Corrupt JPEG file: its scans go over each coefficient more than " +
                     std::to_string(kMaxCoefficientPasses) + " times";
        else
            *fault = err->truncated ? "Truncated JPEG file"
                                    : std::string("Corrupt JPEG file: ") + err->text;
        return false;
    }
    jpeg_create_decompress(cinfo);
    cinfo->progress = &scans->base;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    const J_COLOR_SPACE space = cinfo->jpeg_color_space;
    const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !cmyk) {
        *fault = "Unsupported JPEG file (colour space is not grey, YCbCr, RGB, CMYK or YCCK)";
        return false;
    }
    if (!PictureSizeAllowed(cinfo->image_width, cinfo->image_height, fault)) return false;
    // Arithmetic decoding takes about 15 times as long as Huffman decoding
    // (3 s for a 4096 x 2048 picture), and hardly any writer uses it.
    if (cinfo->arith_code) {
        *fault = "Unsupported JPEG file (arithmetic coding)";
        return false;
    }
    uint64_t coefficients = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        coefficients += BlocksOf(&cinfo->comp_info[i]) * DCTSIZE2;
    scans->passesAllowed = coefficients * kMaxCoefficientPasses;
    // CMYK comes out as C, M, Y, K (libjpeg turns YCCK into CMYK) and is
    // converted here; everything else comes out as B, G, R with alpha 255.
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    const bool inverted = cmyk && cinfo->saw_Adobe_marker;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4) {
        *fault = "Corrupt JPEG file: unexpected output layout";
        return false;
    }
    out->width = cinfo->output_width;
    out->height = cinfo->output_height;
    out->pixels.assign(size_t(out->width) * out->height, 0);
    while (cinfo->output_scanline < cinfo->output_height) {
        uint32_t* pixels = out->pixels.data() + size_t(cinfo->output_scanline) * out->width;
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels);
        jpeg_read_scanlines(cinfo, &row, 1);
        if (cmyk) CmykToArgb(pixels, out->width, inverted);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Picture* out, std::string* fault,
                DecodeStopCheck stop) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = ErrorExit;
    err.base.emit_message = EmitMessage;
    err.text[0] = '\0';
    err.truncated = false;
    ScanLimit scans{};
    scans.base.progress_monitor = CheckScans;
    scans.stop = stop;
    // No limit until the header gives the picture's size.
    scans.passesAllowed = ~uint64_t{0};
    const bool ok = Decode(&cinfo, &err, &scans, data, size, out, fault);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}
