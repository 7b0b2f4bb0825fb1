// Picture decoding: JPEG, PNG, GIF and Targa files into one 32-bit layout.
//
// Every decoder delivers W x H pixels, rows top to bottom, each pixel the
// little-endian value 0xAARRGGBB (bytes B, G, R, A in memory, the layout of
// A8R8G8B8 textures). Pictures without an alpha channel get alpha 255.
// The file type is recognised from the content, never from the name.
//
// Decoders are pure: they read only the bytes they are given, check every
// length against the size, and report a fault as text instead of reading
// past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // width * height, 0xAARRGGBB, top row first
};

enum class PictureType { Unknown, Jpeg, Png, Gif, Targa };

// Larger pictures are refused from their header, before any memory is
// taken for their pixels. The largest real picture is 2048 wide. At most
// 8 Mi pixels (32 MiB decoded), and no side over 4096: a mip-mapped slot
// squares its longer side, so the preparation of the longest allowed
// picture stays within 4096 x 4096 x 2 pixels (128 MiB of work image).
constexpr uint32_t kMaxPictureSide = 4096;
constexpr uint64_t kMaxPicturePixels = 8ull * 1024 * 1024;

// Asked now and then during a long decode (between rows, scans or reads of
// compressed data); when it answers true the decode stops at once with the
// fault kDecodeInterrupted. Null: never asked.
using DecodeStopCheck = bool (*)();
constexpr const char* kDecodeInterrupted = "Decoding interrupted";

// What the first bytes say the file is. Targa has no signature; a header
// whose fields are all within the format's ranges counts as one.
PictureType RecogniseType(const uint8_t* data, size_t size);

// Decodes a whole file held in memory. On failure returns false and sets
// `fault` to a short description ("Unknown file type.", "Truncated PNG
// file", ...); `out` is then unspecified.
//
// The work is bounded by the picture's size, whatever the file holds: a
// PNG's compressed stream is inflated only as far as its rows reach, in at
// most one deflate block per 4 KiB of rows and 2 a row; a GIF's LZW codes
// hold at most one clear code per 8 pixels (and 262,144 more); a JPEG has at
// most 32 scans, which together go over each coefficient at most 4 times,
// coded with Huffman codes (arithmetic coding, far slower, is refused); a
// Targa file is read once, pixel by pixel.
bool DecodePicture(const uint8_t* data, size_t size, Picture* out, std::string* fault,
                   DecodeStopCheck stop = nullptr);

// The decoders behind DecodePicture, one per format.
bool DecodeJpeg(const uint8_t* data, size_t size, Picture* out, std::string* fault,
                DecodeStopCheck stop = nullptr);
bool DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* fault,
               DecodeStopCheck stop = nullptr);
bool DecodeGif(const uint8_t* data, size_t size, Picture* out, std::string* fault,
               DecodeStopCheck stop = nullptr);
bool DecodeTarga(const uint8_t* data, size_t size, Picture* out, std::string* fault,
                 DecodeStopCheck stop = nullptr);

// Reads and decodes the data file `name` (a compiled-in name such as
// "pr0n\\loading_screen.jpg", resolved under the data root) through the
// checked reader. On failure `message` names the file: "Opening pr0n\\x.jpg
// failed: the file is a directory" (or another reason) when it cannot be
// read, "<fault> (pr0n\\x.jpg)" when it cannot be decoded. A Ctrl-C or
// SIGTERM (platform/interrupt.h) stops the decode, with the fault
// kDecodeInterrupted.
bool LoadPictureFile(const char* name, Picture* out, std::string* message);

// Resamples `picture` to w x h (both at least 1) with a separable tent
// filter: radius one source pixel, widened by the reduction factor when
// shrinking, weights normalised to one. Each channel is rounded to nearest.
Picture ResizePicture(const Picture& picture, uint32_t w, uint32_t h);

// Checks a decoded size against the limits above; sets `fault` when over.
bool PictureSizeAllowed(uint64_t width, uint64_t height, std::string* fault);
