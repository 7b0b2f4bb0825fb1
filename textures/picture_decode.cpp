// Recognising a picture file by its content and handing it to its decoder;
// reading picture files whole.
#include "textures/picture_decode.h"

#include <bit>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/read_data_file.h"

// Maps a buffer's leading bytes to a picture type, passes the whole buffer to that type's decoder,
// and checks the pixel count that comes back before reporting success. Loading by name sits on
// top: it reads the file, decodes it, and adds the file's name to whatever fault results. The size
// limit is a separate call, for a decoder to make once it knows the dimensions and before it
// allocates pixels. Nothing is remembered between calls.
static_assert(std::endian::native == std::endian::little,
              "pixels are handled as 0xAARRGGBB words with bytes B, G, R, A in memory");

namespace {

// The length test comes first, so a buffer shorter than the magic is never compared.
bool StartsWith(const uint8_t* data, size_t size, const void* magic, size_t n) {
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// A Targa header whose fields all lie within the format's ranges.
bool LooksLikeTarga(const uint8_t* d, size_t size) {
    // The highest index read below is 17, so 18 bytes are enough for every field.
    if (size < 18) return false;
    const uint8_t mapType = d[1], imageType = d[2], mapEntryBits = d[7];
    // Low byte first: 0x00, 0x08 gives 2048.
    const uint32_t width = d[12] | (d[13] << 8), height = d[14] | (d[15] << 8);
    const uint8_t depth = d[16], descriptor = d[17];
    if (mapType > 1) return false;
    switch (imageType) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11: break;
    default: return false;
    }
    if ((imageType == 1 || imageType == 9) && mapType != 1)
        return false;  // colour-mapped needs a map
    // Without a map the entry size is ignored, whatever it holds.
    if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 &&
        mapEntryBits != 32)
        return false;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    if ((descriptor & 0xC0) != 0) return false;  // interleaving: never used, always zero
    return width > 0 && height > 0;
}

}  // namespace

PictureType RecogniseType(const uint8_t* data, size_t size) {
    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (StartsWith(data, size, kJpeg, sizeof kJpeg)) return PictureType::Jpeg;
    if (StartsWith(data, size, kPng, sizeof kPng)) return PictureType::Png;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        return PictureType::Gif;
    // Only a plausibility test, so it follows the exact signatures. They cannot pass it anyway:
    // their second bytes (0xD8, 'P', 'I') all exceed the map type's maximum of 1.
    if (LooksLikeTarga(data, size)) return PictureType::Targa;
    return PictureType::Unknown;
}

bool PictureSizeAllowed(uint64_t width, uint64_t height, std::string* fault) {
    if (width == 0 || height == 0) {
        *fault = "Picture has no pixels";
        return false;
    }
    // The sides are tested first, so the product is formed only from values up to 4096 and cannot
    // wrap. 4096 x 2048 is exactly 8 Mi pixels and passes; 4096 x 4096 passes both side tests but
    // fails on pixels.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
        *fault = "Picture too large (" + std::to_string(width) + " x " + std::to_string(height) +
                 ", more than a picture may have: at most " + std::to_string(kMaxPictureSide) +
                 " on a side and " + std::to_string(kMaxPicturePixels) + " pixels)";
        return false;
    }
    return true;
}

bool DecodePicture(const uint8_t* data, size_t size, Picture* out, std::string* fault,
                   DecodeStopCheck stop) {
    bool ok = false;
    switch (RecogniseType(data, size)) {
    case PictureType::Jpeg: ok = DecodeJpeg(data, size, out, fault, stop); break;
    case PictureType::Png: ok = DecodePng(data, size, out, fault, stop); break;
    case PictureType::Gif: ok = DecodeGif(data, size, out, fault, stop); break;
    case PictureType::Targa: ok = DecodeTarga(data, size, out, fault, stop); break;
    case PictureType::Unknown: *fault = "Unknown file type."; return false;
    }
    // Every decoder promises this; a picture that breaks it must never reach
    // the preparation, which indexes by width and height.
    if (ok && (out->width == 0 || out->height == 0 ||
               out->pixels.size() != static_cast<size_t>(out->width) * out->height)) {
        *fault = "Picture decoded to an inconsistent size";
        return false;
    }
    // On a decoder's failure the check above is skipped, so its own fault text survives.
    return ok;
}

bool LoadPictureFile(const char* name, Picture* out, std::string* message) {
    const DataFileBytes file = ReadDataFileBytes(ResolveDataPath(name), DataKind::Picture);
    if (!file.ok()) {
        *message = "Opening " + DataNameForMessage(name) + " failed: " + file.error;
        return false;
    }
    std::string fault;
    // The lambda captures nothing, so it converts to the plain function pointer DecodeStopCheck.
    // An interrupted decode is reported like other faults, with the name appended.
    if (!DecodePicture(file.bytes.data(), file.bytes.size(), out, &fault,
                       [] { return InterruptSignal() != 0; })) {
        *message = fault + " (" + DataNameForMessage(name) + ")";
        return false;
    }
    return true;
}
