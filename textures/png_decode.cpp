// PNG decoding through libpng, every colour type expanded to B, G, R, A.
//
// libpng reports errors by jumping to the set-up point; the reader callback
// raises an error (instead of reading on) when the file runs out, and
// remembers that it did so the fault can say "truncated".
//
// The work is bounded by the picture, not by the file. libpng would inflate
// the compressed stream to its end, long after the last row (a small file
// can hold a stream that inflates to gigabytes), and every deflate block
// costs zlib a table build however little it holds. So libpng reads the
// file's own bytes only up to its image data; the image data it gets is
// inflated here, only as far as the rows reach and in at most about one
// deflate block per 4 KiB of rows, and handed on in stored (uncompressed)
// deflate blocks, which libpng copies.
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "textures/picture_decode.h"

namespace {

// Deflate blocks the image data may take to make its rows: one per 4 KiB of
// rows, 2 more a row and 64 for the smallest pictures. Each costs zlib
// about 4 us to set up when it gives all its code lengths, and empty ones
// cost nothing to write, so without a bound a 1 x 1 picture of 26 MB of
// them took a second. zlib ends a block after 16,384 symbols by default
// (4,096 at memory level 6, 128 at its smallest, 1), and an encoder that
// flushes after every row adds one or two a row.
constexpr uint64_t kRowBytesPerBlock = 4096;
constexpr uint64_t kBlocksPerRow = 2;
constexpr uint64_t kFreeBlocks = 64;

// Rows handed to libpng at a time: the most a stored block holds.
constexpr size_t kStoredBlockBytes = 65535;

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBigEndian32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

struct Span {
    size_t offset;
    size_t length;
};

// Where the image data lies: the payloads of the first run of consecutive
// IDAT chunks, found from the chunk headers alone. Also checks what libpng
// no longer reads: that every chunk up to IEND is whole, and the CRC of
// every IDAT and of IEND.
struct ImageData {
    size_t firstChunk = 0;  // offset of the first IDAT chunk; 0: none
    std::vector<Span> payloads;
    std::string fault;  // empty when the layout is sound
};

ImageData FindImageData(const uint8_t* data, size_t size) {
    ImageData found;
    size_t pos = 8;  // past the signature
    bool runDone = false;
    while (size > pos && size - pos >= 12) {
        const uint32_t length = BigEndian32(data + pos);
        const uint8_t* type = data + pos + 4;
        if (length > 0x7FFFFFFFu) {
            found.fault = "Corrupt PNG file: a chunk length out of range";
            return found;
        }
        if (size - pos - 12 < length) break;
        const bool isIdat = std::memcmp(type, "IDAT", 4) == 0;
        const bool isIend = std::memcmp(type, "IEND", 4) == 0;
        if (isIdat || isIend) {
            const uint32_t stored = BigEndian32(data + pos + 8 + length);
            if (uint32_t(crc32(crc32(0, nullptr, 0), type, length + 4u)) != stored) {
                found.fault =
                    std::string("Corrupt PNG file: ") + (isIdat ? "IDAT" : "IEND") + ": CRC error";
                return found;
            }
        }
        if (isIdat && !runDone) {
            if (found.payloads.empty()) found.firstChunk = pos;
            found.payloads.push_back({pos + 8, length});
        } else if (!found.payloads.empty()) {
            runDone = true;
        }
        if (isIend) return found;
        pos += 12 + size_t(length);
    }
    found.fault = "Truncated PNG file";
    return found;
}

// The bytes of filtered rows the image data inflates to: every row of every
// pass that has pixels, each with its filter byte; `rows` counts them.
uint64_t FilteredRowBytes(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool interlaced,
                          uint64_t* rows) {
    uint64_t bytes = 0;
    *rows = 0;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint64_t w = interlaced ? PNG_PASS_COLS(uint64_t(width), pass) : width;
        const uint64_t h = interlaced ? PNG_PASS_ROWS(uint64_t(height), pass) : height;
        if (w == 0 || h == 0) continue;
        bytes += h * (1 + (w * bitsPerPixel + 7) / 8);
        *rows += h;
    }
    return bytes;
}

enum class Fault { None, RanOut, Stopped, TooManyBlocks, Stream, ShortStream };

// What libpng reads: the file's bytes up to its first IDAT chunk, then an
// empty IDAT chunk while the header is looked at, then IDAT chunks made
// here, one stored block each, and IEND.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;  // the next byte of the file, until the made chunks start
    DecodeStopCheck stop = nullptr;
    ImageData image;
    bool making = false;  // the chunks read are made here from now on
    std::vector<uint8_t> chunk;
    size_t chunkPos = 0;
    // The inflation, set up once the header is known.
    bool inflating = false;
    z_stream z{};
    size_t payload = 0;  // the IDAT payload being inflated
    uint64_t rowBytes = 0, produced = 0;
    uint64_t blocks = 0, blocksAllowed = 0;
    uint32_t adler = 1;
    bool ended = false;  // IEND made
    std::vector<uint8_t> rows;
    Fault fault = Fault::None;
    char text[256] = {};
};

[[noreturn]] void Fail(png_structp png, Reader* in, Fault fault) {
    in->fault = fault;
    png_error(png, "stopped by the reader");
}

void MakeChunk(Reader* in, const char* type, const uint8_t* head, size_t headSize,
               const uint8_t* body, size_t bodySize, bool adler) {
    in->chunk.clear();
    PutBigEndian32(&in->chunk, uint32_t(headSize + bodySize + (adler ? 4 : 0)));
    in->chunk.insert(in->chunk.end(), type, type + 4);
    in->chunk.insert(in->chunk.end(), head, head + headSize);
    in->chunk.insert(in->chunk.end(), body, body + bodySize);
    if (adler) PutBigEndian32(&in->chunk, in->adler);
    PutBigEndian32(&in->chunk, 0);  // libpng is told not to check the CRC of these
    in->chunkPos = 0;
}

// Inflates the next rows (at most one stored block of them), counting the
// deflate blocks on the way, and makes the IDAT chunk that holds them; IEND
// once every row is made.
void MakeNextChunk(png_structp png, Reader* in) {
    if (in->produced == in->rowBytes) {
        if (in->ended) Fail(png, in, Fault::RanOut);
        in->ended = true;
        MakeChunk(in, "IEND", nullptr, 0, nullptr, 0, false);
        return;
    }
    const size_t want = size_t(std::min<uint64_t>(kStoredBlockBytes, in->rowBytes - in->produced));
    in->rows.resize(want);
    z_stream& z = in->z;
    z.next_out = in->rows.data();
    z.avail_out = static_cast<uInt>(want);
    while (z.avail_out > 0) {
        if (in->stop && in->stop()) Fail(png, in, Fault::Stopped);
        if (z.avail_in == 0) {
            if (in->payload == in->image.payloads.size()) Fail(png, in, Fault::ShortStream);
            const Span& span = in->image.payloads[in->payload++];
            z.next_in = const_cast<Bytef*>(in->data + span.offset);
            z.avail_in = static_cast<uInt>(span.length);
            continue;
        }
        // Z_BLOCK returns at the end of each block.
        const int rc = inflate(&z, Z_BLOCK);
        if (rc == Z_STREAM_END && z.avail_out > 0) Fail(png, in, Fault::ShortStream);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            std::snprintf(in->text, sizeof in->text, "IDAT: %s",
                          z.msg ? z.msg : "decompression error");
            Fail(png, in, Fault::Stream);
        }
        if ((z.data_type & 128) != 0 && ++in->blocks > in->blocksAllowed)
            Fail(png, in, Fault::TooManyBlocks);
        if (rc == Z_STREAM_END) break;
    }
    const bool first = in->produced == 0;
    const bool last = in->produced + want == in->rowBytes;
    in->produced += want;
    in->adler = uint32_t(adler32(in->adler, in->rows.data(), uInt(want)));
    // zlib's header (the first time), then a stored block: final or not,
    // its length and the length's complement.
    uint8_t head[7];
    size_t n = 0;
    if (first) {
        head[n++] = 0x78;
        head[n++] = 0x01;
    }
    head[n++] = last ? 1 : 0;
    head[n++] = uint8_t(want);
    head[n++] = uint8_t(want >> 8);
    head[n++] = uint8_t(~want);
    head[n++] = uint8_t(~want >> 8);
    MakeChunk(in, "IDAT", head, n, in->rows.data(), want, last);
}

void ReadBytes(png_structp png, png_bytep dest, png_size_t length) {
    auto* in = static_cast<Reader*>(png_get_io_ptr(png));
    if (in->stop && in->stop()) Fail(png, in, Fault::Stopped);
    if (!in->making && in->image.firstChunk != 0 && in->pos == in->image.firstChunk) {
        // libpng reaches the image data: an empty IDAT chunk ends its look
        // at the header; the image data comes in the chunks after it.
        in->making = true;
        MakeChunk(in, "IDAT", nullptr, 0, nullptr, 0, false);
    }
    if (!in->making) {
        if (in->size - in->pos < length) Fail(png, in, Fault::RanOut);
        std::memcpy(dest, in->data + in->pos, length);
        in->pos += length;
        return;
    }
    while (length > 0) {
        if (in->chunkPos == in->chunk.size()) {
            // The next chunk; only once libpng has the header and asked for rows.
            if (!in->inflating) Fail(png, in, Fault::RanOut);
            MakeNextChunk(png, in);
        }
        const size_t n = std::min(length, in->chunk.size() - in->chunkPos);
        std::memcpy(dest, in->chunk.data() + in->chunkPos, n);
        in->chunkPos += n;
        dest += n;
        length -= n;
    }
}

void OnError(png_structp png, png_const_charp message) {
    auto* in = static_cast<Reader*>(png_get_error_ptr(png));
    if (in->fault == Fault::None)
        std::snprintf(in->text, sizeof in->text, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

std::string FaultText(const Reader& in, uint64_t blocksAllowed) {
    switch (in.fault) {
    case Fault::None:
    case Fault::Stream: return std::string("Corrupt PNG file: ") + in.text;
    case Fault::RanOut: return "Truncated PNG file";
    case Fault::Stopped: return kDecodeInterrupted;
    case Fault::ShortStream: return "Corrupt PNG file: Not enough image data";
    case Fault::TooManyBlocks:
        return "Corrupt PNG file: the image data takes more than " + std::to_string(blocksAllowed) +
               " deflate blocks (at most one per " + std::to_string(kRowBytesPerBlock) +
               " bytes of rows and " + std::to_string(kBlocksPerRow) + " a row)";
    }
    return "Corrupt PNG file";
}

// All libpng work happens here, with no object that needs destruction
// between setjmp and the jumps back to it.
bool Decode(png_structp png, png_infop info, Reader* in, Picture* out, std::vector<png_bytep>* rows,
            std::string* fault) {
    if (setjmp(png_jmpbuf(png))) {
        *fault = FaultText(*in, in->blocksAllowed);
        return false;
    }
    png_set_read_fn(png, in, ReadBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!PictureSizeAllowed(width, height, fault)) return false;
    if (!in->image.fault.empty()) {
        *fault = in->image.fault;
        return false;
    }
    if (!in->making) {
        *fault = "Corrupt PNG file: no image data";
        return false;
    }
    const int colourType = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    uint64_t filteredRows = 0;
    in->rowBytes = FilteredRowBytes(
        width, height, uint32_t(png_get_bit_depth(png, info)) * png_get_channels(png, info),
        interlaced, &filteredRows);
    in->blocksAllowed =
        in->rowBytes / kRowBytesPerBlock + filteredRows * kBlocksPerRow + kFreeBlocks;
    if (inflateInit(&in->z) != Z_OK) {
        *fault = "Out of memory decoding PNG";
        return false;
    }
    in->inflating = true;
    // The chunks from here on are made here, their CRCs left out.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);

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
    // Nothing after the image data is read: the chunk walk checked it.
    return true;
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* fault,
               DecodeStopCheck stop) {
    Reader in{data, size};
    in.stop = stop;
    in.image = FindImageData(data, size);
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
    if (in.inflating) inflateEnd(&in.z);
    return ok;
}
