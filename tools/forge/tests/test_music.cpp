// The music: decodes as 44.1 kHz stereo mp3 of 287 s at 160 kbit/s or more,
// changes section on the scene-change beats and is silent at the end.

#include <cmath>
#include <cstring>

#include "forge_test_support.h"

#ifdef FORGE_HAVE_MPG123
#include <mpg123.h>
#endif

using namespace forge;
using namespace forge_test;

namespace {

#ifdef FORGE_HAVE_MPG123
struct Decoded {
    long rate = 0;
    int channels = 0;
    int bitrate = 0;
    std::vector<int16_t> pcm;
};

Decoded DecodeMp3(const std::string& path) {
    Decoded d;
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    EXPECT_NE(mh, nullptr);
    if (!mh) return d;
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    EXPECT_EQ(mpg123_open(mh, path.c_str()), MPG123_OK);
    int enc = 0;
    mpg123_getformat(mh, &d.rate, &d.channels, &enc);
    std::vector<unsigned char> buf(65536);
    size_t done = 0;
    int rc;
    while ((rc = mpg123_read(mh, buf.data(), buf.size(), &done)) == MPG123_OK ||
           rc == MPG123_NEW_FORMAT) {
        size_t old = d.pcm.size();
        d.pcm.resize(old + done / 2);
        std::memcpy(d.pcm.data() + old, buf.data(), done);
    }
    size_t old = d.pcm.size();
    d.pcm.resize(old + done / 2);
    std::memcpy(d.pcm.data() + old, buf.data(), done);
    mpg123_frameinfo info;
    if (mpg123_info(mh, &info) == MPG123_OK) d.bitrate = info.bitrate;
    mpg123_close(mh);
    mpg123_delete(mh);
    return d;
}

// RMS of the high half of the spectrum (sample differences) over [a, b) s.
double Brightness(const std::vector<int16_t>& pcm, double a, double b) {
    size_t s0 = size_t(a * 44100), s1 = std::min(size_t(b * 44100), pcm.size() / 2);
    double sum = 0;
    for (size_t i = s0 + 1; i < s1; ++i)
        for (int c = 0; c < 2; ++c) {
            double d = double(pcm[i * 2 + c]) - double(pcm[(i - 1) * 2 + c]);
            sum += d * d;
        }
    return std::sqrt(sum / double(std::max<size_t>(1, (s1 - s0) * 2)));
}

TEST(ForgeMusic, DecodesAsTheDemoExpects) {
    if (PackDir().empty()) GTEST_SKIP() << "no generated pack (run through ctest)";
    Decoded d = DecodeMp3(PackDir() + "/pr0n/marzipo.mp3");
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    EXPECT_GE(d.bitrate, 160);
    double seconds = double(d.pcm.size() / 2) / 44100.0;
    EXPECT_NEAR(seconds, 287.0, 0.1);
    // Loud in the middle, silent over the last half second.
    int peakMiddle = 0, peakEnd = 0;
    for (size_t i = size_t(100 * 44100) * 2; i < size_t(110 * 44100) * 2; ++i)
        peakMiddle = std::max(peakMiddle, std::abs(int(d.pcm[i])));
    for (size_t i = size_t(286.5 * 44100) * 2; i < d.pcm.size(); ++i)
        peakEnd = std::max(peakEnd, std::abs(int(d.pcm[i])));
    EXPECT_GT(peakMiddle, 8000);
    EXPECT_LT(peakEnd, 200);
}

// Every section opens with a cymbal on its first beat: the top of the
// spectrum jumps right at each scene change.
TEST(ForgeMusic, SectionsChangeOnTheSceneChangeBeats) {
    if (PackDir().empty()) GTEST_SKIP() << "no generated pack (run through ctest)";
    Decoded d = DecodeMp3(PackDir() + "/pr0n/marzipo.mp3");
    ASSERT_GT(d.pcm.size(), size_t(280 * 44100));
    const std::vector<float> expected = {14,  28.5, 40,  56,  67,  94,  99,
                                         139, 156,  170, 215, 225, 241, 269};
    ASSERT_EQ(SectionTimes(), expected);
    for (float t : expected) {
        double before = Brightness(d.pcm, t - 0.06, t - 0.01),
               after = Brightness(d.pcm, t + 0.005, t + 0.055);
        EXPECT_GT(after, before * 1.5 + 50.0) << "no change at " << t << " s";
        // And not a few tenths of a beat early or late.
        double early = Brightness(d.pcm, t - 0.2, t - 0.15);
        EXPECT_GT(after, early * 1.3 + 50.0) << "change at " << t << " s is not on the beat";
    }
}
#endif

}  // namespace
