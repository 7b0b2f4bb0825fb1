// GIF decoding through giflib: the first image of the file, through its
// colour table, onto the logical screen.
//
// The records are walked one at a time (rather than slurping the whole
// file) so the image size is checked before its raster is allocated and
// nothing after the first image is read. Parts of the screen the image does
// not cover are transparent black; the transparent colour index of a
// graphic control block gives alpha 0, all other pixels alpha 255.
#include <algorithm>
#include <cstring>
#include <string>

#include <gif_lib.h>

#include "textures/picture_decode.h"

namespace {

// Image data one row of pixels may take: 2 bytes a pixel and 1 KiB more.
// An LZW code is at most 12 bits and gives at least one pixel, so real data
// needs at most 1.5 bytes a pixel with its block lengths and clear codes.
// Without a bound, a stream of clear codes only (which give no pixels and
// each cost giflib a table reset) kept the decoder busy about a second a MiB.
constexpr size_t kRowBytesPerPixel = 2;
constexpr size_t kRowBytesSlack = 1024;

// Clear codes the image data may hold: one per 8 pixels of the rows read so
// far, and 262,144 more. Bytes alone do not bound the work: giflib resets
// its whole 4096-entry table at each clear code, about 0.4 us, so a 4096 x
// 2048 picture of a clear code before every pixel took 13 s. Encoders clear
// when the table is full, after thousands of codes; the few that write
// "uncompressed" GIFs clear every 254 codes (every 2 to 14 for pictures of 4
// to 16 colours, which the free ones let through up to about a megapixel).
constexpr uint64_t kPixelsPerClearCode = 8;
constexpr uint64_t kFreeClearCodes = 262144;

// Follows the LZW codes of the image data in the bytes giflib reads, with
// giflib's own rule for the code size (it grows with every code read, a
// clear code too, until 12 bits), to count the clear codes.
struct ClearCodeCount {
    bool active = false;
    size_t blockLeft = 0;  // data bytes left in the sub-block; 0: its length byte is next
    bool ended = false;    // the terminating block or the end code was met
    int minBits = 0, bits = 0;
    uint32_t clear = 0, end = 0;
    uint32_t running = 0, maxCode = 0;
    uint64_t shift = 0;
    int shiftBits = 0;
    uint64_t clears = 0;

    void Reset() {
        running = end + 1;
        bits = minBits + 1;
        maxCode = 1u << bits;
    }
    void Start(int codeSize) {
        active = codeSize <= 8;
        minBits = codeSize;
        clear = 1u << codeSize;
        end = clear + 1;
        Reset();
    }
    void Feed(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n && !ended; ++i) {
            if (blockLeft == 0) {
                blockLeft = p[i];
                ended = blockLeft == 0;
                continue;
            }
            --blockLeft;
            shift |= uint64_t(p[i]) << shiftBits;
            shiftBits += 8;
            while (shiftBits >= bits) {
                const uint32_t code = uint32_t(shift) & ((1u << bits) - 1);
                shift >>= bits;
                shiftBits -= bits;
                if (running < 4097 && ++running > maxCode && bits < 12) {
                    maxCode <<= 1;
                    ++bits;
                }
                if (code == clear) {
                    ++clears;
                    Reset();
                } else if (code == end) {
                    ended = true;
                    break;
                }
            }
        }
    }
};

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool ranOut;
    size_t limit;  // reads stop here (the current row's allowance)
    bool overLimit;
    ClearCodeCount codes;    // active while the image data is read
    uint64_t clearsAllowed;  // for the rows asked for so far
    bool tooManyClears;
};

int ReadBytes(GifFileType* gif, GifByteType* dest, int length) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    if (length <= 0) return 0;
    size_t n = static_cast<size_t>(length);
    if (in->limit - in->pos < n && in->limit < in->size) {
        in->overLimit = true;
        n = in->limit - in->pos;
    } else if (in->size - in->pos < n) {
        in->ranOut = true;
        n = in->size - in->pos;
    }
    if (in->codes.active) {
        // Counted before giflib sees them: a read that would take the clear
        // codes over the allowance gives giflib nothing.
        in->codes.Feed(in->data + in->pos, n);
        if (in->codes.clears > in->clearsAllowed) {
            in->tooManyClears = true;
            return 0;
        }
    }
    std::memcpy(dest, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

std::string GifFault(const MemoryInput& in, int error) {
    if (in.tooManyClears)
        return "Corrupt GIF file: more clear codes than one per " +
               std::to_string(kPixelsPerClearCode) + " pixels";
    if (in.overLimit)
        return "Corrupt GIF file: a row takes more than " + std::to_string(kRowBytesPerPixel) +
               " bytes of image data a pixel";
    if (in.ranOut) return "Truncated GIF file";
    const char* text = GifErrorString(error);
    return std::string("Corrupt GIF file: ") + (text ? text : "unknown error");
}

bool DecodeFirstImage(GifFileType* gif, MemoryInput& in, Picture* out, std::string* fault,
                      DecodeStopCheck stop) {
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            *fault = GifFault(in, gif->Error);
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            *fault = "Corrupt GIF file: no image in the file";
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                *fault = GifFault(in, gif->Error);
                return false;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    *fault = GifFault(in, gif->Error);
                    return false;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            *fault = GifFault(in, gif->Error);
            return false;
        }
        // giflib has just read the LZW code size, the byte before the data.
        in.codes.Start(in.data[in.pos - 1]);
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) {
            *fault = "Corrupt GIF file: bad image rectangle";
            return false;
        }
        if (!PictureSizeAllowed(uint64_t(desc.Width), uint64_t(desc.Height), fault)) return false;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount <= 0) {
            *fault = "Corrupt GIF file: no colour table";
            return false;
        }
        // The logical screen; a file that gives none is as large as its image.
        uint32_t width = uint32_t(gif->SWidth), height = uint32_t(gif->SHeight);
        if (gif->SWidth <= 0 || gif->SHeight <= 0) {
            width = uint32_t(desc.Width);
            height = uint32_t(desc.Height);
        }
        if (!PictureSizeAllowed(width, height, fault)) return false;

        // Image rows in the order the file stores them.
        std::vector<GifByteType> raster(size_t(desc.Width) * desc.Height);
        uint64_t pixelsAsked = 0;
        bool stopped = false;
        auto readRow = [&](int r) {
            if (stop && stop()) {
                stopped = true;
                return false;
            }
            const size_t allowance = size_t(desc.Width) * kRowBytesPerPixel + kRowBytesSlack;
            in.limit = in.size - in.pos > allowance ? in.pos + allowance : in.size;
            pixelsAsked += uint64_t(desc.Width);
            in.clearsAllowed = kFreeClearCodes + pixelsAsked / kPixelsPerClearCode;
            return DGifGetLine(gif, raster.data() + size_t(r) * desc.Width, desc.Width) !=
                   GIF_ERROR;
        };
        auto rowFault = [&] {
            *fault = stopped ? std::string(kDecodeInterrupted) : GifFault(in, gif->Error);
            return false;
        };
        if (desc.Interlace) {
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int r = kStart[pass]; r < desc.Height; r += kStep[pass])
                    if (!readRow(r)) return rowFault();
        } else {
            for (int r = 0; r < desc.Height; ++r)
                if (!readRow(r)) return rowFault();
        }

        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) {
            palette[i] = 0xFF000000u;  // indices past the table read as opaque black
            if (i < map->ColorCount) {
                const GifColorType& c = map->Colors[i];
                palette[i] |= (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        if (transparent >= 0 && transparent < 256) palette[transparent] &= 0x00FFFFFFu;

        out->width = width;
        out->height = height;
        out->pixels.assign(size_t(width) * height, 0);
        const uint32_t left = uint32_t(desc.Left), top = uint32_t(desc.Top);
        const uint32_t w =
            left < width ? std::min<uint32_t>(uint32_t(desc.Width), width - left) : 0;
        const uint32_t h =
            top < height ? std::min<uint32_t>(uint32_t(desc.Height), height - top) : 0;
        for (uint32_t r = 0; r < h; ++r) {
            const GifByteType* src = raster.data() + size_t(r) * desc.Width;
            uint32_t* dst = out->pixels.data() + size_t(top + r) * width + left;
            for (uint32_t x = 0; x < w; ++x) dst[x] = palette[src[x]];
        }
        return true;
    }
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Picture* out, std::string* fault,
               DecodeStopCheck stop) {
    MemoryInput in{data, size, 0, false, size, false, {}, 0, false};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, ReadBytes, &error);
    if (!gif) {
        *fault = GifFault(in, error);
        return false;
    }
    const bool ok = DecodeFirstImage(gif, in, out, fault, stop);
    DGifCloseFile(gif, &error);
    return ok;
}
