// Keyframe tracks: loading, key positions, interpolation with the track
// holding its last key, and the camera and object matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "asset_files.h"
#include "assets/keyframes.h"
#include "platform/platform.h"
#include "test_support.h"

using namespace testing_support;
using namespace asset_files;

namespace {

// Checks keyframe playback from file bytes to matrices. A position f goes through KeyIndex, which
// gives a key number k and a fraction m; InterpolateKey blends key k with the next one by m;
// ObjectMatrixFromKey and CameraMatrixFromKey turn a key into row-vector matrices. These steps run
// in memory on tracks built by TrackOf. The loader tests write key files into a data folder and
// see a fatal load as a ProcessExit exception plus a text in gFatalMessages. Their fixture changes
// state that outlives a test, so what SetUp installs TearDown has to undo.
KeyframeTrack TrackOf(const std::vector<KeySpec>& keys) {
    KeyframeTrack t;
    for (const KeySpec& k : keys) t.keys.push_back(Key{k.px, k.py, k.pz, k.qx, k.qy, k.qz, k.qw});
    return t;
}

// Keys whose fields all differ, with values that interpolate exactly.
KeyframeTrack Ramp(uint32_t count) {
    std::vector<KeySpec> keys;
    for (uint32_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        // Each field is linear in i or constant, so blending keys 1 and 2 at 0.75 must give the
        // formula at 1.75: px 1.75, py 3.5, qx 0.875, qw 2.25. With quarter fractions no rounding
        // enters, which is why the test can use EXPECT_EQ.
        keys.push_back({f, 2 * f, -f, 0.5f * f, 1.0f, 0.0f, 4.0f - f});
    }
    return TrackOf(keys);
}

// Compares bits, not values, so 0.0 and -0.0 differ. Ramp's key 0 has pz = -0.0, and a blend that
// turned it into +0.0 would fail.
bool SameKey(const Key& a, const Key& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Row vector times matrix, w = 1.
void Transform(const Matrix& m, const float p[3], float out[3]) {
    // Row 3 is the translation. p is read again after out[0] is stored, so out must not be the
    // same array as p.
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
}

}  // namespace

TEST(KeyIndex, TurnsAKeyPositionIntoKeyAndFraction) {
    struct Case {
        float f;
        uint32_t keyCount;
        uint32_t k;
        float m;
    };
    // k is f - 0.5 rounded to the nearest whole number, halves going to the even one, and m is f -
    // k. For f = 3.0 that is 2.5, so k = 2 and m = 1; for f = 3.5 it is 3.0, so k = 3 and m = 0.5.
    // A k that reaches keyCount becomes keyCount - 1 with m = 0: f = 100 gives 99.5, which rounds
    // to 100.
    const Case cases[] = {
        {0.0f, 100, 0, 0.0f},  // -0.5 rounds to the even 0: key 0 exactly
        {0.25f, 100, 0, 0.25f},
        {1.0f, 100, 0, 1.0f},  // a whole odd f: k = f - 1, m = 1
        {2.0f, 100, 2, 0.0f},  // a whole even f: k = f, m = 0
        {3.0f, 100, 2, 1.0f},
        {3.5f, 100, 3, 0.5f},
        {750.0f, 1201, 750, 0.0f},  // the second fly-through track at 124 s
        {930.0f, 1201, 930, 0.0f},  // the third at 130 s
        {98.75f, 100, 98, 0.75f},
        {99.5f, 100, 99, 0.5f},   // between the last key and the one after it
        {100.0f, 100, 99, 0.0f},  // past the end: the last key, frozen
        {1200.0f, 1000, 999, 0.0f},
        {-0.25f, 100, 0, -0.25f},  // -0.75 rounds to -1: no key there, so key 0 holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        const KeyPosition p = KeyIndex(c.f, c.keyCount);
        EXPECT_EQ(p.k, c.k);
        // A negative f is held at key 0 with no fraction, so m is compared with 0 and not with the
        // value in the row.
        if (c.f >= 0.0f) {
            EXPECT_EQ(p.m, c.m);
        } else {
            EXPECT_EQ(p.m, 0.0f);
        }
    }
}

TEST(InterpolateKey, SamplesBetweenNeighboursAndHoldsTheLastKey) {
    const KeyframeTrack track = Ramp(6);
    struct Case {
        const char* name;
        float f;
        uint32_t sceneKeyCount;  // the count the scene passes to KeyIndex
        int exactKey;            // the key the sample must equal, or -1
        float between;           // otherwise: the sample equals Ramp key value `between`
    };
    // The end is guarded twice. For f = 9 and a count of 6, KeyIndex already answers key 5. For f
    // = 5.5 it answers k = 5, m = 0.5, and for f = 40.25 with a count of 100 it answers k = 40, so
    // there InterpolateKey itself must stop at the track's last key instead of reading past the
    // vector.
    const Case cases[] = {
        {"f = 0: key 0", 0.0f, 6, 0, 0},
        {"f = 2: key 2", 2.0f, 6, 2, 0},
        {"f = 3: key 3 through m = 1", 3.0f, 6, 3, 0},
        {"between keys 1 and 2", 1.75f, 6, -1, 1.75f},
        {"after the last key: the last key", 5.5f, 6, 5, 0},
        {"past the end", 9.0f, 6, 5, 0},
        {"scene count larger than this track", 40.25f, 100, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyPosition p = KeyIndex(c.f, c.sceneKeyCount);
        const Key key = InterpolateKey(track, p.k, p.m);
        if (c.exactKey >= 0) {
            // For f = 3 the sample is key 2 blended fully into key 3, and it has to land on key 3
            // bit for bit.
            EXPECT_TRUE(SameKey(key, track.keys[c.exactKey]));
        } else {
            EXPECT_EQ(key.px, c.between);
            EXPECT_EQ(key.py, 2 * c.between);
            EXPECT_EQ(key.pz, -c.between);
            EXPECT_EQ(key.qx, 0.5f * c.between);
            EXPECT_EQ(key.qy, 1.0f);
            EXPECT_EQ(key.qw, 4.0f - c.between);
        }
    }
    // An empty track has no last key to hold, so the result is a value-initialised Key.
    EXPECT_TRUE(SameKey(InterpolateKey(KeyframeTrack{}, 3, 0.5f), Key{}));
}

TEST(KeyMatrices, QuaternionLengthDoesNotChangeTheRotation) {
    // The half angle of a quarter turn is 45 degrees, whose sine and cosine are both sqrt(0.5), so
    // (0, 0, h, h) has length 1.
    const float h = std::sqrt(0.5f);
    const Key unit{1.0f, 2.0f, 3.0f, 0.0f, 0.0f, h, h};
    Key doubled = unit;
    // Doubling is exact in binary floating point and the squared length grows by exactly 4, so
    // normalising can give identical bits, as the memcmp below demands.
    doubled.qx *= 2;
    doubled.qy *= 2;
    doubled.qz *= 2;
    doubled.qw *= 2;
    const Matrix a = ObjectMatrixFromKey(unit), b = ObjectMatrixFromKey(doubled);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    const Matrix ca = CameraMatrixFromKey(unit), cb = CameraMatrixFromKey(doubled);
    EXPECT_EQ(std::memcmp(&ca, &cb, sizeof ca), 0);
    // A quarter turn about z takes the x axis to the y axis (row vectors).
    EXPECT_NEAR(a.m[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(a.m[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(a.m[1][0], -1.0f, 1e-6f);
    EXPECT_NEAR(a.m[2][2], 1.0f, 1e-6f);
    EXPECT_EQ(a.m[3][0], 1.0f);
    EXPECT_EQ(a.m[3][1], 2.0f);
    EXPECT_EQ(a.m[3][2], 3.0f);
    EXPECT_EQ(a.m[3][3], 1.0f);
    EXPECT_EQ(a.m[0][3], 0.0f);
}

TEST(KeyMatrices, ZeroQuaternionIsTheIdentityAndTheMirroredCamera) {
    // A quaternion of length zero cannot be normalised; dividing by its length would fill the
    // matrix with NaN, so it has to count as no rotation.
    const Key key{1.5f, -2.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const Matrix object = ObjectMatrixFromKey(key);
    const float objectExpected[4][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1.5f, -2.0f, 4.0f, 1}};
    // The camera is the inverse placement with view z negated. The inverse moves by (-1.5, 2, -4),
    // and the flip turns -4 into +4.
    const Matrix camera = CameraMatrixFromKey(key);
    const float cameraExpected[4][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {-1.5f, 2.0f, 4.0f, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(object.m[i][j], objectExpected[i][j]) << i << j;
            EXPECT_EQ(camera.m[i][j], cameraExpected[i][j]) << i << j;
        }
    }
}

TEST(KeyMatrices, CameraUndoesThePlacementAndLooksDownTheKeysMinusZ) {
    // The first two quaternions have squared lengths 0.9 and 0.95, so the two matrices undo each
    // other only if both conversions normalise.
    const Key keys[] = {
        {10.0f, -3.0f, 7.0f, 0.1f, 0.7f, -0.2f, 0.6f},
        {-1.0f, 0.5f, 2.0f, 0.9f, 0.1f, 0.3f, -0.2f},
        {0.0f, 0.0f, -50.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Key& key : keys) {
        // With row vectors the left matrix acts first: place the object, then view it. The
        // placement cancels and only the camera's z flip is left, hence -1 at [2][2].
        const Matrix product = MatrixMultiply(ObjectMatrixFromKey(key), CameraMatrixFromKey(key));
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const float expected = i == j ? (i == 2 ? -1.0f : 1.0f) : 0.0f;
                EXPECT_NEAR(product.m[i][j], expected, 1e-4f) << i << j;
            }
        }
        // A point 5 units along the key's own -z axis is 5 units in front.
        const float local[3] = {0.0f, 0.0f, -5.0f};
        float world[3], view[3];
        Transform(ObjectMatrixFromKey(key), local, world);
        Transform(CameraMatrixFromKey(key), world, view);
        EXPECT_NEAR(view[0], 0.0f, 1e-4f);
        EXPECT_NEAR(view[1], 0.0f, 1e-4f);
        EXPECT_NEAR(view[2], 5.0f, 1e-4f);
    }
}

namespace {

class KeyframeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallTestPlatform();
        device = InstallRecorder();
        // The fixture owns the recorder. With this flag it outlives a release by the code under
        // test, and TearDown deletes it.
        device->keepAfterRelease = true;
        SetDataRoot(folder.Root());
    }
    void TearDown() override {
        SetDataRoot("");
        SetFatalHandler(nullptr);
        delete device;
    }
    DataFolder folder{"keys"};
    RecordingDevice* device = nullptr;
};

}  // namespace

TEST_F(KeyframeFileTest, LoadsEveryKeyAndReportsItsCount) {
    const std::vector<KeySpec> keys = {
        {1, 2, 3, 0, 0, 0, 1}, {4, 5, 6, 0.5f, 0.5f, 0.5f, 0.5f}, {-7, 8.25f, 9, 0, 1, 0, 0}};
    // The count takes 4 bytes and the keys 3 x 28, so 88 bytes are needed and the file has 93. Its
    // length is a lower bound, not an exact match.
    Bytes file = KeyframeFile(keys);
    file.Zeros(5);  // bytes after the last key are not read
    folder.Write("pr0n\\camera1.q3k", file);
    uint32_t count = 0;
    KeyframeTrack track = LoadKeyframeTrack("pr0n\\camera1.q3k", &count);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(track.keys.size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(SameKey(track.keys[i], TrackOf(keys).keys[i])) << i;
    }
    ReleaseKeyframeTrack(&track);
    EXPECT_TRUE(track.keys.empty());
}

TEST_F(KeyframeFileTest, BadFilesEndTheProgramNamingFileAndFault) {
    struct Case {
        const char* name;
        bool exists;
        Bytes bytes;
        const char* message;
    };
    // The keys need 4 + count x 28 bytes. A count of 3 needs 88 where the file has 60. The largest
    // 32-bit count must be reported as unsigned and must not slip through the size check.
    const Case cases[] = {
        {"missing", false, {}, "pr0n\\box2.q3k: the file does not exist"},
        {"a folder of that name", false, {}, "pr0n\\box2.q3k: the file is a directory"},
        {"empty", true, {}, "pr0n\\box2.q3k: the file is empty"},
        {"short count", true, Bytes{}.U16(3),
         "pr0n\\box2.q3k: key count at offset 0 runs past the end of the file (2 bytes)"},
        {"fewer keys than counted", true, Bytes{}.U32(3).Zeros(56),
         "pr0n\\box2.q3k: keys at offset 4 (3 x 28 bytes) run past the end of the file (60 bytes)"},
        {"count beyond any file", true, Bytes{}.U32(0xFFFFFFFFu).Zeros(28),
         "pr0n\\box2.q3k: keys at offset 4 (4294967295 x 28 bytes) run past the end of the file "
         "(32 bytes)"},
        {"no keys", true, Bytes{}.U32(0), "pr0n\\box2.q3k: holds no keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gFatalMessages.clear();
        // Each case starts with the recorder as the current device, whatever the fatal exit of the
        // case before did to gDevice.
        gDevice = device;
        if (c.exists) {
            // The case before may have left a directory of this name, which would block the write.
            // remove_all takes files and directories and accepts a path that does not exist.
            std::filesystem::remove_all(std::filesystem::path(folder.Root()) / "pr0n" / "box2.q3k");
            folder.Write("pr0n\\box2.q3k", c.bytes);
        } else {
            const auto file = std::filesystem::path(folder.Root()) / "pr0n" / "box2.q3k";
            std::filesystem::remove_all(file);
            // The label selects the behaviour here: renaming that row without this string would
            // turn it into a second missing-file case.
            if (std::string(c.name) == "a folder of that name")
                std::filesystem::create_directory(file);
        }
        bool exited = false;
        try {
            LoadKeyframeTrack("pr0n\\box2.q3k");
        } catch (const ProcessExit&) {
            exited = true;
        }
        EXPECT_TRUE(exited);
        // ASSERT, because the next line reads element 0.
        ASSERT_EQ(gFatalMessages.size(), 1u);
        EXPECT_EQ(gFatalMessages[0], c.message);
    }
}
