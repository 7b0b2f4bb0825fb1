// The mp3 decoder over a file image; see mp3_decoder.h. Also the music
// file's verdict for the data check (platform/audio.h), which is the same
// in both builds.
#include "platform/mp3_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio.h"
#include "platform/read_data_file.h"

namespace {

// The decoder reads the file image through these.
mpg123_ssize_t ReadImage(void* handle, void* dest, size_t count) {
    auto* image = static_cast<Mp3Image*>(handle);
    const size_t n = std::min(count, image->file.size() - image->position);
    std::memcpy(dest, image->file.data() + image->position, n);
    image->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t SeekImage(void* handle, off_t offset, int whence) {
    auto* image = static_cast<Mp3Image*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<off_t>(image->position);
    if (whence == SEEK_END) base = static_cast<off_t>(image->file.size());
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(image->file.size())) return -1;
    image->position = static_cast<size_t>(target);
    return target;
}

void NoCleanup(void*) {}

}  // namespace

void CloseMp3Decoder(mpg123_handle* decoder) {
    if (!decoder) return;
    mpg123_close(decoder);
    mpg123_delete(decoder);
}

mpg123_handle* OpenMp3Decoder(Mp3Image* image, long* rate, int* channels, std::string* why) {
    *rate = 0;
    *channels = 0;
    // Needed by the libraries before 1.27, a no-op since.
    if (mpg123_init() != MPG123_OK) {
        *why = "the mp3 decoder cannot start";
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) {
        *why = std::string("the mp3 decoder cannot start (") + mpg123_plain_strerror(error) + ")";
        return nullptr;
    }
    if (mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_replace_reader_handle(decoder, ReadImage, SeekImage, NoCleanup) != MPG123_OK) {
        *why = std::string("the mp3 decoder cannot start (") + mpg123_strerror(decoder) + ")";
        mpg123_delete(decoder);
        return nullptr;
    }
    // 16-bit samples at whatever rate and channel count the file has.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_open_handle(decoder, image) != MPG123_OK ||
        mpg123_getformat(decoder, rate, channels, &encoding) != MPG123_OK) {
        *why = std::string("the file is not mp3 audio (") + mpg123_strerror(decoder) + ")";
        CloseMp3Decoder(decoder);
        return nullptr;
    }
    return decoder;
}

std::string AudioCheckMusicFile(const char* path, MusicFileFacts* facts) {
    *facts = MusicFileFacts{};
    DataFileBytes read = ReadDataFileBytes(path, DataKind::Music);
    if (!read.ok()) return read.error;
    Mp3Image image;
    image.file = std::move(read.bytes);
    std::string why;
    long rate = 0;
    int channels = 0;
    mpg123_handle* decoder = OpenMp3Decoder(&image, &rate, &channels, &why);
    if (!decoder) return why;
    // The exact length needs every frame header; the scan reads no audio.
    mpg123_scan(decoder);
    const off_t samples = mpg123_length(decoder);
    facts->rate = rate;
    facts->channels = channels;
    if (samples > 0 && rate > 0)
        facts->seconds = static_cast<float>(samples) / static_cast<float>(rate);
    CloseMp3Decoder(decoder);
    return "";
}
