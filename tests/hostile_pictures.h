// Picture files that ask a decoder for as much work as their format lets
// them, made in memory at run time by small generators: PNG files whose
// compressed stream goes on long after the rows (a run of zeros coded two
// bits per 258 bytes), GIF files full of clear codes, progressive JPEG files
// with the most scans allowed. The decoder tests use them to check that the
// work stays bounded by the picture; the worst-picture benchmark times the
// worst of them that the decoders accept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace hostile_pictures {

// Bits packed least significant first, as deflate and GIF's LZW both pack
// them.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1u);
    }
    // A Huffman code: its first bit is its most significant.
    void PutCode(uint32_t code, int bits) {
        for (int i = bits - 1; i >= 0; --i) PutBit((code >> i) & 1u);
    }
    // `count` zero bits, fast for long runs.
    void PutZeros(uint64_t count) {
        while (count > 0 && used_ != 0) {
            PutBit(0);
            --count;
        }
        bytes_.insert(bytes_.end(), size_t(count / 8), uint8_t{0});
        for (uint64_t i = 0; i < count % 8; ++i) PutBit(0);
    }
    // Pads the last byte with zero bits.
    void Align() {
        while (used_ != 0) PutBit(0);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    void PutBit(uint32_t bit) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= uint8_t(bit << used_);
        used_ = (used_ + 1) % 8;
    }
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

inline void PutBigEndian32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// ------------------------------------------------------------------ PNG

// A zlib stream whose output is `raw` followed by `zeros` zero bytes (in
// steps of 258, plus one). `raw` is deflated by zlib; the zeros are one
// block of their own whose codes are one bit for "258 bytes again" and one
// bit for "from 1 byte back", so 2 bits give 258 bytes: a file of 64 MiB
// inflates to about 64 GiB.
inline std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& raw, uint64_t zeros,
                                       int level = 9) {
    std::vector<uint8_t> out = {0x78, 0x01};
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> buffer(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = buffer.data();
    z.avail_out = uInt(buffer.size());
    deflate(&z, zeros > 0 ? Z_SYNC_FLUSH : Z_FINISH);
    buffer.resize(buffer.size() - z.avail_out);
    deflateEnd(&z);
    out.insert(out.end(), buffer.begin(), buffer.end());
    uint32_t a = 1, b = 0;
    const uint32_t adler = uint32_t(adler32(1, raw.data(), uInt(raw.size())));
    a = adler & 0xFFFF;
    b = adler >> 16;
    if (zeros > 0) {
        const uint64_t pairs = (zeros - 1) / 258;
        const uint64_t made = 1 + pairs * 258;
        BitWriter w;
        w.Put(1, 1);   // the last block
        w.Put(2, 2);   // Huffman codes of its own
        w.Put(29, 5);  // 286 literal/length codes
        w.Put(0, 5);   // 1 distance code
        w.Put(14, 4);  // 18 code-length codes
        // Code-length code lengths in their order 16, 17, 18, 0, 8, 7, 9, 6,
        // 10, 5, 11, 4, 12, 3, 13, 2, 14, 1: 18 gets 1 bit, 1 and 2 get 2.
        const int lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
        for (int l : lengths) w.Put(uint32_t(l), 3);
        // Their codes: 18 -> 0, 1 -> 10, 2 -> 11.
        auto length2 = [&] { w.PutCode(3, 2); };
        auto length1 = [&] { w.PutCode(2, 2); };
        auto zeroRun = [&](uint32_t n) {  // 11..138 zero lengths
            w.PutCode(0, 1);
            w.Put(n - 11, 7);
        };
        length2();  // literal 0: 2 bits
        zeroRun(138);
        zeroRun(117);  // literals 1..255: none
        length2();     // end of block: 2 bits
        zeroRun(28);   // lengths 257..284: none
        length1();     // length 258: 1 bit
        length1();     // distance 1: 1 bit
        // Codes: length 258 -> 0, literal 0 -> 10, end of block -> 11; distance 1 -> 0.
        w.PutCode(2, 2);        // one zero byte
        w.PutZeros(pairs * 2);  // then 258 more for every two bits
        w.PutCode(3, 2);        // end of block
        w.Align();
        out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
        // Zero bytes leave the first sum as it was and add it to the second
        // once each.
        b = uint32_t((b + (made % 65521) * a) % 65521);
    }
    PutBigEndian32(&out, (b << 16) | a);
    return out;
}

inline void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data,
                     size_t size) {
    PutBigEndian32(out, uint32_t(size));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data, data + size);
    PutBigEndian32(out, uint32_t(crc32(0, out->data() + start, uInt(size + 4))));
}

// A PNG file around a zlib stream, in IDAT chunks of at most `chunk` bytes.
inline std::vector<uint8_t> PngFile(uint32_t width, uint32_t height, uint8_t bitDepth,
                                    uint8_t colourType, bool interlaced,
                                    const std::vector<uint8_t>& stream, size_t chunk = 1 << 20) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBigEndian32(&ihdr, width);
    PutBigEndian32(&ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, uint8_t(interlaced ? 1 : 0)});
    PutChunk(&out, "IHDR", ihdr.data(), ihdr.size());
    out.reserve(out.size() + stream.size() + stream.size() / chunk * 12 + 64);
    for (size_t at = 0; at < stream.size(); at += chunk)
        PutChunk(&out, "IDAT", stream.data() + at, std::min(chunk, stream.size() - at));
    PutChunk(&out, "IEND", nullptr, 0);
    return out;
}

// A 1 x 1 grey PNG (filter byte 0, one black pixel) whose stream goes on
// with `zeros` zero bytes after the one row.
inline std::vector<uint8_t> PngInflatingPastItsRows(uint64_t zeros) {
    return PngFile(1, 1, 8, 0, false, ZlibStream({0, 0}, zeros));
}

// The filtered rows of a width x height picture of `bytesPerPixel` bytes a
// pixel, as PNG stores them before deflating (every pass of the seven when
// interlaced): each row its filter byte `filter` (0..4), then noise where
// `noise` holds and zeros elsewhere in every `noise.size()` bytes.
inline std::vector<uint8_t> FilteredRows(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                         bool interlaced, uint8_t filter,
                                         const std::vector<bool>& noise = {true}) {
    static const uint32_t kColStart[7] = {0, 4, 0, 2, 0, 1, 0}, kColStep[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint32_t kRowStart[7] = {0, 0, 4, 0, 2, 0, 1}, kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    std::vector<uint8_t> rows;
    uint32_t state = 1;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint32_t w =
            interlaced ? (width + kColStep[pass] - 1 - kColStart[pass]) / kColStep[pass] : width;
        const uint32_t h =
            interlaced ? (height + kRowStep[pass] - 1 - kRowStart[pass]) / kRowStep[pass] : height;
        if (interlaced && (width <= kColStart[pass] || height <= kRowStart[pass])) continue;
        for (uint32_t r = 0; r < h; ++r) {
            rows.push_back(filter);
            for (size_t i = 0; i < size_t(w) * bytesPerPixel; ++i) {
                state = state * 1664525u + 1013904223u;
                rows.push_back(noise[i % noise.size()] ? uint8_t(state >> 24) : 0);
            }
        }
    }
    return rows;
}

// The bits of one block of PutEmptyDynamicBlocks.
constexpr uint64_t EmptyDynamicBlockBits() { return 3 + 5 + 5 + 4 + 19 * 3 + 316 * 2 + 9; }

// `count` empty deflate blocks whose headers take zlib the most work: all
// 286 literal/length and 30 distance code lengths given one by one.
inline void PutEmptyDynamicBlocks(BitWriter* w, uint64_t count) {
    // Code lengths 4, 5, 8 and 9 get 2 bits each, in the order 16, 17, 18,
    // 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15; their codes are
    // 4 -> 00, 5 -> 01, 8 -> 10, 9 -> 11.
    static const int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
    auto length = [&](int l) { w->PutCode(l == 4 ? 0 : l == 5 ? 1 : l == 8 ? 2 : 3, 2); };
    for (uint64_t b = 0; b < count; ++b) {
        w->Put(0, 1);   // not the last block
        w->Put(2, 2);   // Huffman codes of its own
        w->Put(29, 5);  // 286 literal/length codes
        w->Put(29, 5);  // 30 distance codes
        w->Put(15, 4);  // all 19 code-length codes
        for (int sym : kOrder) w->Put(sym == 4 || sym == 5 || sym == 8 || sym == 9 ? 2 : 0, 3);
        // 226 literal/length codes of 8 bits and 60 of 9, 2 distance codes
        // of 4 bits and 28 of 5: both complete.
        for (int i = 0; i < 286; ++i) length(i < 226 ? 8 : 9);
        for (int i = 0; i < 30; ++i) length(i < 2 ? 4 : 5);
        // End of block: symbol 256, the 31st of the 9-bit codes, which
        // start at (226 << 1).
        w->PutCode((226 << 1) + (256 - 226), 9);
    }
}

// A zlib stream of `emptyBlocks` empty blocks (PutEmptyDynamicBlocks), then
// `raw` deflated by zlib at `level`.
inline std::vector<uint8_t> ZlibAfterEmptyBlocks(const std::vector<uint8_t>& raw,
                                                 uint64_t emptyBlocks, int level) {
    BitWriter w;
    w.Put(0x78, 8);
    w.Put(0x01, 8);
    PutEmptyDynamicBlocks(&w, emptyBlocks);
    // zlib goes on from the bits of the last, unfinished byte.
    std::vector<uint8_t> out = std::move(w.Bytes());
    const int used = int(EmptyDynamicBlockBits() * emptyBlocks % 8);
    const uint8_t partial = used ? out.back() : 0;
    if (used) out.pop_back();
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    if (used) deflatePrime(&z, used, partial);
    std::vector<uint8_t> buffer(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = buffer.data();
    z.avail_out = uInt(buffer.size());
    deflate(&z, Z_FINISH);
    buffer.resize(buffer.size() - z.avail_out);
    deflateEnd(&z);
    out.insert(out.end(), buffer.begin(), buffer.end());
    PutBigEndian32(&out, uint32_t(adler32(1, raw.data(), uInt(raw.size()))));
    return out;
}

// A zlib stream of `emptyBlocks` empty blocks (PutEmptyDynamicBlocks), then
// `raw` in stored blocks of at most 65,535 bytes, the last one final.
inline std::vector<uint8_t> ZlibStoredAfterEmptyBlocks(const std::vector<uint8_t>& raw,
                                                       uint64_t emptyBlocks) {
    BitWriter w;
    w.Put(0x78, 8);
    w.Put(0x01, 8);
    PutEmptyDynamicBlocks(&w, emptyBlocks);
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        w.Put(at + n == raw.size() ? 1 : 0, 1);
        w.Put(0, 2);  // stored
        w.Align();
        w.Put(uint32_t(n), 16);
        w.Put(uint32_t(~n & 0xFFFF), 16);
        w.Bytes().insert(w.Bytes().end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    std::vector<uint8_t> out = std::move(w.Bytes());
    PutBigEndian32(&out, uint32_t(adler32(1, raw.data(), uInt(raw.size()))));
    return out;
}

// ------------------------------------------------------------------ GIF

// LZW codes packed as giflib reads them: the code size grows by one each
// time the next free table entry passes a power of two (every code counts,
// a clear code too), up to 12 bits, and a clear code starts again from the
// smallest size.
class LzwWriter {
public:
    explicit LzwWriter(int minCodeSize)
        : minCodeSize_(minCodeSize), clear_(1u << minCodeSize), eoi_(clear_ + 1) {
        Reset();
    }
    uint32_t Clear() const { return clear_; }
    uint32_t EndOfInformation() const { return eoi_; }
    void Put(uint32_t code) {
        bits_.Put(code, size_);
        if (running_ < 4097 && ++running_ > maxCode_ && size_ < 12) {
            maxCode_ <<= 1;
            ++size_;
        }
        if (code == clear_) Reset();
    }
    // The packed codes in sub-blocks of 255 bytes and their terminator.
    std::vector<uint8_t> SubBlocks() {
        bits_.Align();
        const std::vector<uint8_t>& packed = bits_.Bytes();
        std::vector<uint8_t> out;
        out.reserve(packed.size() + packed.size() / 255 + 2);
        for (size_t at = 0; at < packed.size(); at += 255) {
            const size_t n = std::min<size_t>(255, packed.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), packed.begin() + long(at), packed.begin() + long(at + n));
        }
        out.push_back(0);
        return out;
    }

private:
    void Reset() {
        running_ = eoi_ + 1;
        size_ = minCodeSize_ + 1;
        maxCode_ = 1u << size_;
    }
    int minCodeSize_;
    uint32_t clear_, eoi_;
    uint32_t running_ = 0, maxCode_ = 0;
    int size_ = 0;
    BitWriter bits_;
};

// A GIF89a of one width x height image at `minCodeSize` (2..8), with a
// grey global colour table of 2^minCodeSize entries, around `subBlocks`.
inline std::vector<uint8_t> GifFile(uint32_t width, uint32_t height, int minCodeSize,
                                    const std::vector<uint8_t>& subBlocks) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    put16(width);
    put16(height);
    out.push_back(uint8_t(0x80 | (minCodeSize - 1)));  // a global table of 2^minCodeSize
    out.push_back(0);
    out.push_back(0);
    for (uint32_t i = 0; i < (1u << minCodeSize); ++i) {
        const uint8_t grey = uint8_t(i * 255 / ((1u << minCodeSize) - 1));
        out.insert(out.end(), {grey, grey, grey});
    }
    out.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    out.push_back(0);  // no local table, not interlaced
    out.push_back(uint8_t(minCodeSize));
    out.insert(out.end(), subBlocks.begin(), subBlocks.end());
    out.push_back(0x3B);
    return out;
}

// A width x height GIF of 4 colours (2-bit codes) whose every pixel is its
// own code after `clearsPerPixel` clear codes, with `clearsPerRow` more
// clear codes at the start of each row: the most giflib work (each clear
// code resets its 4096-entry table) for the fewest bytes.
inline std::vector<uint8_t> GifOfClearCodes(uint32_t width, uint32_t height,
                                            uint32_t clearsPerPixel, uint32_t clearsPerRow,
                                            uint32_t pixelsPerClear = 1) {
    LzwWriter lzw(2);
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t i = 0; i < clearsPerRow; ++i) lzw.Put(lzw.Clear());
        for (uint32_t x = 0; x < width; ++x) {
            if (x % pixelsPerClear == 0)
                for (uint32_t i = 0; i < clearsPerPixel; ++i) lzw.Put(lzw.Clear());
            lzw.Put((x + r) & 3u);
        }
    }
    lzw.Put(lzw.EndOfInformation());
    return GifFile(width, height, 2, lzw.SubBlocks());
}

// ------------------------------------------------------------------ JPEG

// One scan of a progressive JPEG: its components, spectral band Ss..Se and
// successive-approximation bits Ah, Al.
struct JpegScan {
    std::vector<int> components;
    int ss, se, ah, al;
};

// The scans that go over every coefficient `passes` times (1..10): the DC
// coefficients in two scans, then, per component, all AC coefficients in a
// first scan and `passes` - 1 refinements of one bit each.
inline std::vector<JpegScan> RefiningScans(int components, int passes) {
    std::vector<int> all;
    for (int c = 0; c < components; ++c) all.push_back(c);
    std::vector<JpegScan> scans = {{all, 0, 0, 0, 1}, {all, 0, 0, 1, 0}};
    for (int c = 0; c < components; ++c) {
        scans.push_back({{c}, 1, 63, 0, passes - 1});
        for (int a = passes - 1; a >= 1; --a) scans.push_back({{c}, 1, 63, a, a - 1});
    }
    return scans;
}

// A width x height JPEG of noise (1 or 3 components, no subsampling), at
// quality 100 so that nearly every coefficient is coded: progressive with
// `scans`, or sequential when `scans` is empty; arithmetic-coded when asked.
inline std::vector<uint8_t> NoiseJpeg(uint32_t width, uint32_t height, int components,
                                      const std::vector<JpegScan>& scans, bool arithmetic = false) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    std::vector<jpeg_scan_info> script;
    for (const JpegScan& s : scans) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(s.components.size());
        for (size_t i = 0; i < s.components.size(); ++i) info.component_index[i] = s.components[i];
        info.Ss = s.ss;
        info.Se = s.se;
        info.Ah = s.ah;
        info.Al = s.al;
        script.push_back(info);
    }
    if (!script.empty()) {
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    c.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components));
    uint32_t state = 7;
    while (c.next_scanline < height) {
        for (uint8_t& b : row) {
            state = state * 1664525u + 1013904223u;
            b = uint8_t(state >> 24);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&c);
    return out;
}

}  // namespace hostile_pictures
