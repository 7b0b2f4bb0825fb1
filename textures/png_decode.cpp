// PNG decoding through libpng, every colour type expanded to B, G, R, A.
//
// libpng reports errors by jumping to the set-up point; the reader callback
// raises an error (instead of reading on) when the file runs out, and
// remembers that it did so the fault can say "truncated".
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "textures/picture_decode.h"

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool ranOut;
    char text[256];
};

void ReadBytes(png_structp png, png_bytep dest, png_size_t length) {
    auto* in = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (in->size - in->pos < length) {
        in->ranOut = true;
        png_error(png, "file ends early");
    }
    std::memcpy(dest, in->data + in->pos, length);
    in->pos += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* in = static_cast<MemoryReader*>(png_get_error_ptr(png));
    std::snprintf(in->text, sizeof in->text, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// All libpng work happens here, with no object that needs destruction
// between setjmp and the jumps back to it.
bool Decode(png_structp png, png_infop info, MemoryReader* in, Picture* out,
            std::vector<png_bytep>* rows, std::string* fault) {
    if (setjmp(png_jmpbuf(png))) {
        *fault = in->ranOut ? std::string("Truncated PNG file")
                            : std::string("Corrupt PNG file: ") + in->text;
        return false;
    }
    png_set_read_fn(png, in, ReadBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!PictureSizeAllowed(width, height, fault)) return false;
    const int colourType = png_get_color_type(png, info);

    // Everything becomes 8-bit B, G, R, A.
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // adds alpha 255 where there is none
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        *fault = "Corrupt PNG file: unexpected row layout";
        return false;
    }

    out->width = width;
    out->height = height;
    out->pixels.assign(size_t(width) * height, 0);
    rows->resize(height);
    for (png_uint_32 r = 0; r < height; ++r)
        (*rows)[r] = reinterpret_cast<png_bytep>(out->pixels.data() + size_t(r) * width);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* fault) {
    MemoryReader in{data, size, 0, false, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, OnError, OnWarning);
    if (!png) {
        *fault = "Out of memory decoding PNG";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *fault = "Out of memory decoding PNG";
        return false;
    }
    // libpng's own size limit would call a header over it "Invalid IHDR
    // data"; the header is read in full instead and the size checked against
    // the picture limits right after, before any row is allocated.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    std::vector<png_bytep> rows;
    const bool ok = Decode(png, info, &in, out, &rows, fault);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}
