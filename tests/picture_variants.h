// Picture files in the variants other editors write, made in memory for the
// decoder tests and the fuzz corpus: Targa pictures of every image type and
// depth (colour maps, greyscale, 15/16-bit colour, run-length packets that
// run across rows) and CMYK / YCCK JPEGs with or without Adobe's inversion.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "textures/picture_decode.h"

namespace picture_variants {

struct TargaVariant {
    uint8_t imageType;      // 1, 2, 3, 9, 10, 11
    uint8_t depth;          // bits per stored pixel
    uint8_t mapBits;        // colour-map entry bits (mapped types only)
    uint8_t alphaBits;      // descriptor bits 0-3
    bool topFirst = false;  // descriptor bit 5

    std::string Name() const {
        return "type " + std::to_string(imageType) + ", " + std::to_string(depth) + " bits" +
               (mapBits ? ", map " + std::to_string(mapBits) : std::string()) + ", alpha bits " +
               std::to_string(alphaBits) + (topFirst ? ", top first" : ", bottom first");
    }
    bool Mapped() const { return imageType == 1 || imageType == 9; }
    bool Grey() const { return imageType == 3 || imageType == 11; }
    bool Rle() const { return imageType >= 9; }
};

// Every variant the reader takes, in both row orders.
inline std::vector<TargaVariant> AllTargaVariants() {
    std::vector<TargaVariant> base;
    for (uint8_t type : {1, 9})
        for (uint8_t index : {8, 16})
            for (uint8_t map : {15, 16, 24, 32})
                base.push_back({type, index, map, uint8_t(map == 16 ? 1 : map == 32 ? 8 : 0)});
    base.push_back({1, 8, 16, 0});  // a 16-bit map whose top bit is not alpha
    for (uint8_t type : {2, 10}) {
        base.push_back({type, 15, 0, 0});
        base.push_back({type, 16, 0, 1});
        base.push_back({type, 16, 0, 0});  // top bit present but not alpha
        base.push_back({type, 24, 0, 0});
        base.push_back({type, 32, 0, 8});
        base.push_back({type, 32, 0, 0});  // alpha stored, descriptor silent
    }
    for (uint8_t type : {3, 11}) {
        base.push_back({type, 8, 0, 0});
        base.push_back({type, 16, 0, 8});
    }
    std::vector<TargaVariant> all;
    for (TargaVariant v : base)
        for (bool top : {false, true}) {
            v.topFirst = top;
            all.push_back(v);
        }
    return all;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 5-bit channel as the 8-bit value it stands for: 0 -> 0, 16 -> 132, 31 -> 255.
inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }

// A colour a file of this many bits can hold exactly: colour `i` of a small
// set, with alpha only where the layout has it.
inline uint32_t ColourFor(uint32_t bits, bool alpha, bool grey, uint32_t i) {
    if (grey)
        return Argb(alpha ? (i * 71 + 5) & 0xFF : 255, (i * 37 + 9) & 0xFF, (i * 37 + 9) & 0xFF,
                    (i * 37 + 9) & 0xFF);
    if (bits == 15 || bits == 16) {
        const uint32_t a = (alpha && bits == 16 && i % 2) ? 0 : 255;
        return Argb(a, Widen5((i * 7 + 3) & 31), Widen5((i * 11 + 17) & 31),
                    Widen5((i * 5 + 29) & 31));
    }
    return Argb(alpha && bits == 32 ? (i * 71 + 5) & 0xFF : 255, (i * 53 + 1) & 0xFF,
                (i * 97 + 40) & 0xFF, (i * 29 + 200) & 0xFF);
}

// A w x h picture the variant holds exactly: its first two rows one colour
// (so a run-length packet runs across the row boundary in either row order),
// the other rows changing every pixel or two.
inline Picture TargaVariantPicture(const TargaVariant& v, uint32_t w, uint32_t h) {
    const uint32_t bits = v.Mapped() ? v.mapBits : v.depth;
    const bool alpha =
        (bits == 16 && v.alphaBits == 1) || bits == 32 || (v.Grey() && v.depth == 16);
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p.pixels[size_t(y) * w + x] =
                ColourFor(bits, alpha, v.Grey(), y < 2 ? 0 : 1 + (x / 2 + y * 3) % 9);
    return p;
}

inline void Put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

// A colour in a layout of 15, 16, 24 or 32 bits. The top bit of a 16-bit
// colour holds alpha (set for opaque) when `alphaBit`, otherwise it is 0, as
// writers without alpha leave it.
inline void PutColour(std::vector<uint8_t>* out, uint32_t c, uint32_t bits, bool alphaBit) {
    const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (bits == 15 || bits == 16) {
        const uint32_t top = alphaBit && a >= 128 ? 0x8000u : 0u;
        Put16(out, top | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        return;
    }
    out->push_back(uint8_t(b));
    out->push_back(uint8_t(g));
    out->push_back(uint8_t(r));
    if (bits == 32) out->push_back(uint8_t(a));
}

// The Targa file of `p` in variant `v`. Colour-mapped files get a map that
// starts at index 3; run-length files are packed over the whole pixel
// sequence, so runs cross row boundaries.
inline std::vector<uint8_t> EncodeTargaVariant(const Picture& p, const TargaVariant& v) {
    std::vector<uint32_t> map;
    const uint32_t mapFirst = 3;
    if (v.Mapped())
        for (uint32_t c : p.pixels) {
            bool known = false;
            for (uint32_t m : map) known = known || m == c;
            if (!known) map.push_back(c);
        }
    std::vector<uint8_t> out = {2, uint8_t(v.Mapped() ? 1 : 0), v.imageType};
    Put16(&out, v.Mapped() ? mapFirst : 0);
    Put16(&out, uint32_t(map.size()));
    out.push_back(v.Mapped() ? v.mapBits : 0);
    for (int i = 0; i < 4; ++i) out.push_back(0);  // x and y origin
    Put16(&out, p.width);
    Put16(&out, p.height);
    out.push_back(v.depth);
    out.push_back(uint8_t(v.alphaBits | (v.topFirst ? 0x20 : 0)));
    out.push_back('i');  // the id field
    out.push_back('d');
    for (uint32_t c : map) PutColour(&out, c, v.mapBits, v.alphaBits == 1);

    std::vector<uint32_t> seq;  // pixels in file order
    for (uint32_t k = 0; k < p.height; ++k) {
        const uint32_t r = v.topFirst ? k : p.height - 1 - k;
        seq.insert(seq.end(), p.pixels.begin() + long(r) * p.width,
                   p.pixels.begin() + long(r + 1) * p.width);
    }
    auto putPixel = [&](uint32_t c) {
        if (v.Mapped()) {
            uint32_t index = mapFirst;
            while (map[index - mapFirst] != c) ++index;
            if (v.depth == 16) {
                Put16(&out, index);
            } else {
                out.push_back(uint8_t(index));
            }
        } else if (v.Grey()) {
            out.push_back(uint8_t(c & 0xFF));
            if (v.depth == 16) out.push_back(uint8_t(c >> 24));
        } else {
            PutColour(&out, c, v.depth, v.alphaBits == 1);
        }
    };
    if (!v.Rle()) {
        for (uint32_t c : seq) putPixel(c);
        return out;
    }
    size_t i = 0;
    while (i < seq.size()) {
        size_t run = 1;
        while (i + run < seq.size() && run < 128 && seq[i + run] == seq[i]) ++run;
        if (run > 1) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            putPixel(seq[i]);
            i += run;
            continue;
        }
        size_t lit = 1;
        while (i + lit < seq.size() && lit < 128 &&
               !(i + lit + 1 < seq.size() && seq[i + lit + 1] == seq[i + lit]))
            ++lit;
        out.push_back(uint8_t(lit - 1));
        for (size_t k = 0; k < lit; ++k) putPixel(seq[i + k]);
        i += lit;
    }
    return out;
}

// Ink amounts of one pixel as a CMYK JPEG stores them.
struct Ink {
    uint8_t c, m, y, k;
};

struct JpegFailure {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] inline void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegFailure*>(cinfo->err)->jump, 1);
}

inline bool CompressInk(jpeg_compress_struct* cinfo, JpegFailure* err,
                        const std::vector<Ink>& pixels, uint32_t w, uint32_t h, bool ycck,
                        bool adobe, unsigned char** buffer, unsigned long* size) {
    if (setjmp(err->jump)) return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = w;
    cinfo->image_height = h;
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_CMYK;
    jpeg_set_defaults(cinfo);
    jpeg_set_colorspace(cinfo, ycck ? JCS_YCCK : JCS_CMYK);
    cinfo->write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(cinfo, 100, TRUE);
    for (int i = 0; i < cinfo->num_components; ++i) {
        cinfo->comp_info[i].h_samp_factor = 1;  // no subsampling
        cinfo->comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < h) {
        JSAMPROW row = const_cast<JSAMPROW>(
            reinterpret_cast<const JSAMPLE*>(pixels.data() + size_t(cinfo->next_scanline) * w));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// A w x h CMYK (or YCCK) JPEG of the given ink bytes, stored as given; with
// `adobe` the file carries Adobe's marker, which says the bytes are inverted.
inline std::vector<uint8_t> EncodeInkJpeg(const std::vector<Ink>& pixels, uint32_t w, uint32_t h,
                                          bool ycck, bool adobe) {
    jpeg_compress_struct cinfo;
    JpegFailure err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = CompressInk(&cinfo, &err, pixels, w, h, ycck, adobe, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out;
    if (ok) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace picture_variants
