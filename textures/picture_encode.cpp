// Picture writers: libjpeg(-turbo), libpng, giflib and a Targa writer.
#include "textures/picture_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

// ------------------------------------------------------------------ JPEG

struct JpegError {
    // Must stay the first member: JpegFail casts the library's pointer to it back to the whole
    // JpegError to reach `jump`.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    // libjpeg requires that error_exit never returns, so control goes back to the setjmp in
    // JpegCompress, which then returns false.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

bool JpegCompress(jpeg_compress_struct* cinfo, JpegError* err, const Picture& picture, int quality,
                  unsigned char** buffer, unsigned long* size) {
    // Has to be set before the first libjpeg call, since any of them may jump here. The buffer
    // pointer and size live in EncodeJpeg's frame, so they outlast the jump.
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = picture.width;
    cinfo->image_height = picture.height;
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRA;
    // Reads in_color_space to choose the file's colour space and sampling, so it must follow the
    // input fields. It also resets the quality, which is why jpeg_set_quality comes after it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(
            picture.pixels.data() + size_t(cinfo->next_scanline) * picture.width));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// ------------------------------------------------------------------ PNG

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

bool PngCompress(png_structp png, png_infop info, const uint8_t* bytes, uint32_t width,
                 uint32_t height, bool alpha, int compressionLevel, bool fast) {
    // libpng's errors land here. The output vector belongs to the caller, so no destructor is
    // skipped by the jump.
    if (setjmp(png_jmpbuf(png))) return false;
    // A negative level leaves zlib's default in place.
    if (compressionLevel >= 0) png_set_compression_level(png, compressionLevel);
    if (fast) {
        png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows have no padding: 5 pixels take 15 bytes as RGB and 20 as RGBA.
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (uint32_t r = 0; r < height; ++r)
        png_write_row(png, const_cast<png_bytep>(bytes + size_t(r) * rowBytes));
    png_write_end(png, nullptr);
    return true;
}

// ------------------------------------------------------------------ GIF

int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    // giflib takes any count other than the one it asked for as a write error.
    return length;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Picture& picture, int quality) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = JpegCompress(&cinfo, &err, picture, quality, &buffer, &size);
    // Runs after success and failure alike, because JpegCompress returns here even when libjpeg
    // jumped.
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    // jpeg_mem_dest allocates with malloc, so the buffer is released with free once its bytes are
    // copied.
    std::free(buffer);
    return out;
}

std::vector<uint8_t> EncodePngBytes(const uint8_t* bytes, uint32_t width, uint32_t height,
                                    bool alpha, int compressionLevel, bool fast) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // libpng keeps the address of `out` and PngWrite appends through it, so the vector must stay
    // in place until the write struct is destroyed.
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    const bool ok = PngCompress(png, info, bytes, width, height, alpha, compressionLevel, fast);
    png_destroy_write_struct(&png, &info);
    // A failed write may already have appended some chunks; clearing them keeps to the rule that
    // an empty vector means failure.
    if (!ok) out.clear();
    return out;
}

std::vector<uint8_t> EncodePng(const Picture& picture, bool alpha) {
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> bytes(picture.pixels.size() * channels);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        uint8_t* out = &bytes[i * channels];
        // Shifts put the channels in file order: 0x80112233 becomes 11 22 33, then 80 when alpha
        // is kept.
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        if (alpha) out[3] = uint8_t(p >> 24);
    }
    return EncodePngBytes(bytes.data(), picture.width, picture.height, alpha);
}

std::vector<uint8_t> EncodeGif(const Picture& picture, const std::vector<uint32_t>& palette,
                               int transparent, bool interlace) {
    std::vector<uint8_t> out;
    // Raster entries are single bytes, so an index above 255 could not be stored.
    if (palette.empty() || palette.size() > 256) return out;
    std::map<uint32_t, int> index;
    // emplace keeps the first entry for a key, so a colour listed twice maps to its lower index.
    for (size_t i = 0; i < palette.size(); ++i) index.emplace(palette[i] & 0xFFFFFFu, int(i));
    std::vector<GifByteType> raster(picture.pixels.size());
    for (size_t i = 0; i < raster.size(); ++i) {
        auto it = index.find(picture.pixels[i] & 0xFFFFFFu);
        if (it == index.end()) return out;
        raster[i] = GifByteType(it->second);
    }

    // Finds the smallest power of two that holds the palette, as GIF colour tables need: 5 colours
    // give 3 bits and 8 entries, and a single colour still gets 1 bit and 2 entries.
    int bits = 1;
    while ((1u << bits) < palette.size()) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return out;
    for (int i = 0; i < map->ColorCount; ++i) {
        // Entries past the end of the palette are filled with black; no pixel refers to them.
        const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        map->Colors[i] = GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
    }

    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    bool ok = gif != nullptr;
    if (ok) {
        // Selects GIF89a, the version that defines the graphic control extension written below.
        EGifSetGifVersion(gif, true);
        ok =
            EGifPutScreenDesc(gif, int(picture.width), int(picture.height), bits, 0, map) == GIF_OK;
        // The extension applies to the image that follows it, so it must be written before the
        // image descriptor.
        if (ok && transparent >= 0) {
            GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent};
            GifByteType ext[4];
            const size_t len = EGifGCBToExtension(&gcb, ext);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
        }
        if (ok)
            ok = EGifPutImageDesc(gif, 0, 0, int(picture.width), int(picture.height), interlace,
                                  nullptr) == GIF_OK;
        auto putRow = [&](uint32_t r) {
            return EGifPutLine(gif, raster.data() + size_t(r) * picture.width,
                               int(picture.width)) == GIF_OK;
        };
        if (ok && interlace) {
            // giflib stores lines in the order given, so interlacing is done here. For 10 rows the
            // passes send 0 8, then 4, then 2 6, then 1 3 5 7 9.
            static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (uint32_t r = kStart[pass]; r < picture.height && ok; r += kStep[pass])
                    ok = putRow(r);
        } else {
            for (uint32_t r = 0; r < picture.height && ok; ++r) ok = putRow(r);
        }
        // Closing writes the trailer and releases the handle, so it is done even after an earlier
        // step failed.
        if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    }
    GifFreeMapObject(map);
    if (!ok) out.clear();
    return out;
}

std::vector<uint8_t> EncodeTarga(const Picture& picture, bool alpha, bool rle, bool topFirst) {
    // Starts as 18 zero bytes, so the fields not set below (ID length, colour map, origin) stay
    // zero.
    std::vector<uint8_t> out(18, 0);
    out[2] = rle ? 10 : 2;
    out[12] = uint8_t(picture.width);
    out[13] = uint8_t(picture.width >> 8);
    out[14] = uint8_t(picture.height);
    out[15] = uint8_t(picture.height >> 8);
    out[16] = alpha ? 32 : 24;
    // The low four bits give the number of alpha bits per pixel, 8 or none.
    out[17] = uint8_t((alpha ? 8 : 0) | (topFirst ? 0x20 : 0));
    const size_t bpp = alpha ? 4 : 3;

    auto put = [&](uint32_t p) {
        // Low byte first gives B, G, R, A, the order Targa stores; with bpp 3 the alpha byte is
        // left off.
        const uint8_t bytes[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
        out.insert(out.end(), bytes, bytes + bpp);
    };
    for (uint32_t k = 0; k < picture.height; ++k) {
        // Bottom-first files walk the picture backwards: with 3 rows, k = 0, 1, 2 reads rows 2, 1,
        // 0.
        const uint32_t r = topFirst ? k : picture.height - 1 - k;
        const uint32_t* row = picture.pixels.data() + size_t(r) * picture.width;
        if (!rle) {
            for (uint32_t x = 0; x < picture.width; ++x) put(row[x]);
            continue;
        }
        // Packets stay within a row: runs of equal pixels, literals between.
        const uint32_t mask = alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
        // Each turn emits one packet of 1 to 128 pixels, its count stored less one. The row a a a
        // b c c becomes 0x82 a, 0x00 b, 0x81 c.
        uint32_t x = 0;
        while (x < picture.width) {
            uint32_t run = 1;
            while (x + run < picture.width && run < 128 && (row[x + run] & mask) == (row[x] & mask))
                ++run;
            if (run > 1) {
                out.push_back(uint8_t(0x80 | (run - 1)));
                put(row[x]);
                x += run;
                continue;
            }
            uint32_t lit = 1;
            // A literal stops just before two equal neighbours, so that the next turn can pack
            // them as a run.
            while (x + lit < picture.width && lit < 128 &&
                   !(x + lit + 1 < picture.width &&
                     (row[x + lit] & mask) == (row[x + lit + 1] & mask)))
                ++lit;
            out.push_back(uint8_t(lit - 1));
            for (uint32_t k2 = 0; k2 < lit; ++k2) put(row[x + k2]);
            x += lit;
        }
    }
    return out;
}
