/*
 * Turns RGBA or palette pixels into complete picture files held in byte vectors, and decoded
 * pictures back into RGBA. The library-backed JPEG and GIF encoders report failure as an empty
 * result, so callers must check for one. JPEG errors arrive by a long jump out of libjpeg, GIF
 * errors by return codes, and GIF output is collected through a write callback.
 */
#include "codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>

#include "textures/picture_decode.h"
#include "textures/picture_encode.h"

namespace forge {

namespace {

struct JpegError {
    // Must stay the first member: JpegErrorExit casts the library's pointer to it back to the
    // whole struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. It must not return, so it jumps
// back to the setjmp in EncodeJpeg.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    // giflib takes a count other than n as a failed write.
    return n;
}

}  // namespace

Bytes EncodeJpeg(const Image8& img, int quality) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(img.w);
    cinfo.image_height = JDIMENSION(img.h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before, and the quality and other
    // settings after, as they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(img.w) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = &img.rgba[size_t(cinfo.next_scanline) * img.w * 4];
        for (int x = 0; x < img.w; ++x) {
            row[size_t(x) * 3 + 0] = src[x * 4 + 0];
            row[size_t(x) * 3 + 1] = src[x * 4 + 1];
            row[size_t(x) * 3 + 2] = src[x * 4 + 2];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest leaves the malloc'd buffer to the caller, and its pointer and size are final
    // only after jpeg_finish_compress; hence copy, then free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes EncodePng(const Image8& img, bool withAlpha) {
    if (withAlpha)
        return EncodePngBytes(img.rgba.data(), uint32_t(img.w), uint32_t(img.h), true, 9);
    // Alpha is dropped, not blended: a fully transparent pixel keeps its stored colour.
    std::vector<uint8_t> rgb(size_t(img.w) * img.h * 3);
    for (size_t i = 0; i < size_t(img.w) * img.h; ++i)
        for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = img.rgba[i * 4 + c];
    return EncodePngBytes(rgb.data(), uint32_t(img.w), uint32_t(img.h), false, 9);
}

Bytes EncodeGif(int w, int h, const std::vector<uint8_t>& indices,
                const std::vector<uint8_t>& palette) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (!gif) return {};
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = palette[size_t(i) * 3 + 0];
        colours[i].Green = palette[size_t(i) * 3 + 1];
        colours[i].Blue = palette[size_t(i) * 3 + 2];
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
        // EGifPutLine wants a mutable line, so each row is copied out of the const indices.
        std::memcpy(line.data(), &indices[size_t(y) * w], size_t(w));
        ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    // Closing writes the end of the file through GifWrite into out, so it has to come before out
    // is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ok ? out : Bytes{};
}

Bytes EncodeTga(const Image8& img) {
    Bytes out(18, 0);
    out[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first in 16 bits: a width of 300 gives 44, then 1.
    out[12] = uint8_t(img.w & 255);
    out[13] = uint8_t(img.w >> 8);
    out[14] = uint8_t(img.h & 255);
    out[15] = uint8_t(img.h >> 8);
    out[16] = 32;
    out[17] = 8;  // 8 alpha bits, rows bottom to top
    out.reserve(18 + size_t(img.w) * img.h * 4);
    for (int y = img.h - 1; y >= 0; --y)
        for (int x = 0; x < img.w; ++x) {
            const uint8_t* p = &img.rgba[(size_t(y) * img.w + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    return out;
}

namespace {

// Unpacks 32-bit pixels with alpha in the top byte, then red, green and blue: 0x80FF4020 becomes
// 255, 64, 32, 128.
Image8 ToImage8(const ::Picture& picture) {
    Image8 img;
    img.w = int(picture.width);
    img.h = int(picture.height);
    img.rgba.resize(picture.pixels.size() * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t p = picture.pixels[i];
        img.rgba[i * 4 + 0] = uint8_t(p >> 16);
        img.rgba[i * 4 + 1] = uint8_t(p >> 8);
        img.rgba[i * 4 + 2] = uint8_t(p);
        img.rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    return img;
}

}  // namespace

bool DecodePictureFile(const Bytes& file, Image8* img, std::string* error) {
    ::Picture picture;
    // Decoding goes into a local picture, so img is left untouched on failure.
    if (!::DecodePicture(file.data(), file.size(), &picture, error)) return false;
    *img = ToImage8(picture);
    return true;
}

}  // namespace forge
