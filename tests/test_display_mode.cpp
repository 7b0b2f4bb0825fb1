// Display mode choice over made-up adapters: the candidate filter, the
// depth format choice, the signed-key order and the try-in-order loop.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "device/display_mode.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Runs CollectModeCandidates and CreateDeviceOnAdapter against an adapter whose modes, depth
// formats, caps and creation failures are plain fields. A test fills those fields first, then
// either inspects the collected list or lets the creation loop run and reads back what was tried
// and made. Failures that end the process are turned into a returned message by RunExpectingExit,
// so they can be compared like any other value. Candidates sort by ascending signed key, which is
// what the order checks rely on.
class FakeAdapter final : public DisplayAdapter {
public:
    std::vector<DisplayMode> modes;
    // Empty by default, so a mode is dropped for lack of a depth format until the test calls
    // OfferDepth for its display format.
    std::set<std::pair<Format, Format>> depthFormats;  // (display format, depth format) offered
    // kFmtP8 is left out, so palettised modes fail CheckDeviceType unless a test adds it.
    std::set<Format> halFormats{kFmtR8G8B8,   kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5,
                                kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4};
    uint32_t devCaps = kDevCapsHwTransformAndLight;
    int failFirstCreations = 0;        // that many creations fail
    std::vector<ModeCandidate> tried;  // every creation attempt, in order
    // Holds successful creations only, while tried also counts the failed ones.
    std::vector<RecordingDevice*> made;

    uint32_t ModeCount() override { return static_cast<uint32_t>(modes.size()); }
    bool EnumMode(uint32_t i, DisplayMode* m) override {
        if (i >= modes.size()) return false;
        *m = modes[i];
        return true;
    }
    bool CheckDeviceType(Format display, Format back) override {
        // Accepts only a back buffer of the display's own format; a mixed pair is refused even
        // when both formats are listed.
        return display == back && halFormats.count(display) != 0;
    }
    bool CheckDepthFormat(Format display, Format depth) override {
        return depthFormats.count({display, depth}) != 0;
    }
    // With this check out of the way, CheckDepthFormat alone decides which depth format a mode
    // gets.
    bool CheckDepthStencilMatch(Format, Format, Format) override { return true; }
    DeviceCaps Caps() override { return DeviceCaps{0, devCaps, 2048, 2048}; }
    Device* CreateDevice(const ModeCandidate& c) override {
        // Recorded before the failure check, so a refused attempt still counts as tried.
        tried.push_back(c);
        if (failFirstCreations > 0) {
            --failFirstCreations;
            return nullptr;
        }
        made.push_back(new RecordingDevice());
        return made.back();
    }
    void OfferDepth(Format display, Format depth) { depthFormats.insert({display, depth}); }
    // The tests don't release the device they get back; the adapter does it here, so that pointer
    // should not be used after the adapter goes out of scope.
    ~FakeAdapter() override {
        for (RecordingDevice* d : made) d->Release();
    }
};

DisplayMode Mode(uint32_t w, uint32_t h, uint32_t hz, Format f) { return DisplayMode{w, h, hz, f}; }

// Gives the last fatal message, an empty string for an exit without one, or "returned" when no
// exit happened, so a missing exit can't pass for the expected message.
std::string RunExpectingExit(FakeAdapter& a) {
    InstallTestPlatform();
    try {
        CreateDeviceOnAdapter(a);
    } catch (const ProcessExit&) {
        // The handler is cleared on both ways out, so it doesn't stay installed for the next test.
        SetFatalHandler(nullptr);
        return gFatalMessages.empty() ? "" : gFatalMessages.back();
    }
    SetFatalHandler(nullptr);
    return "returned";
}

}  // namespace

TEST(DisplayMode, KeyPacksFormatRefreshDepthAndSoftwareBit) {
    // Format 22, rate 60 and depth 71 fill separate bit fields: 1441792 + 15360 + 71 = 1457223.
    EXPECT_EQ(ModeKey(kFmtX8R8G8B8, 60, kFmtD32, kBehaviourHardwareVertexProcessing),
              (22 << 16) | (60 << 8) | 71);
    EXPECT_EQ(ModeKey(kFmtR5G6B5, 0, kFmtD16, kBehaviourSoftwareVertexProcessing),
              static_cast<int32_t>(0x80000000u | (23u << 16) | 80u));
    // The software choice sets bit 31, the sign bit, so in a signed comparison such a key sorts
    // before any hardware key.
    EXPECT_LT(ModeKey(kFmtR5G6B5, 0, kFmtD16, kBehaviourSoftwareVertexProcessing), 0);
}

// Depth formats are offered for both display formats, so the 640x480 modes fall only to the device
// type check and the X8R8G8B8 mode only to its 800x600 size.
TEST(DisplayMode, PalettisedOnlyAdapterHasNoValidMode) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 60, kFmtP8), Mode(640, 480, 75, kFmtP8),
               Mode(800, 600, 60, kFmtX8R8G8B8)};
    a.OfferDepth(kFmtP8, kFmtD16);
    a.OfferDepth(kFmtX8R8G8B8, kFmtD16);
    EXPECT_TRUE(CollectModeCandidates(a).empty());
    EXPECT_EQ(RunExpectingExit(a), kMsgNoVideoMode);
    EXPECT_TRUE(a.tried.empty());
}

TEST(DisplayMode, OrderByFormatThenRefreshRate) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 85, kFmtX8R8G8B8), Mode(640, 480, 60, kFmtR5G6B5),
               Mode(640, 480, 60, kFmtX8R8G8B8)};
    for (Format f : {kFmtX8R8G8B8, kFmtR5G6B5}) a.OfferDepth(f, kFmtD16);
    // Two failures push the loop through all three candidates, which exposes the whole order;
    // format outweighs rate, so 22 at 85 Hz still precedes 23 at 60 Hz.
    a.failFirstCreations = 2;
    Device* d = CreateDeviceOnAdapter(a);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(a.tried.size(), 3u);
    EXPECT_EQ(a.tried[0].format, kFmtX8R8G8B8);
    EXPECT_EQ(a.tried[0].refreshRate, 60u);
    EXPECT_EQ(a.tried[1].format, kFmtX8R8G8B8);
    EXPECT_EQ(a.tried[1].refreshRate, 85u);
    EXPECT_EQ(a.tried[2].format, kFmtR5G6B5);
    EXPECT_EQ(a.tried[2].refreshRate, 60u);
    EXPECT_EQ(d, a.made.back());
}

TEST(DisplayMode, FirstSuccessfulCreationStopsTheLoop) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 60, kFmtX8R8G8B8), Mode(640, 480, 60, kFmtR5G6B5)};
    for (Format f : {kFmtX8R8G8B8, kFmtR5G6B5}) a.OfferDepth(f, kFmtD32);
    ASSERT_NE(CreateDeviceOnAdapter(a), nullptr);
    EXPECT_EQ(a.tried.size(), 1u);
}

// The lower format value wins even against a rate of 0, and rate 0 leads within its own format.
// Modes 0 and 2 are identical and both stay in the list, hence four entries and a comparison that
// allows equal keys.
TEST(DisplayMode, AdapterDefaultRateComesFirstAndEqualKeysLastEnumeratedFirst) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 72, kFmtA8R8G8B8), Mode(640, 480, 0, kFmtA8R8G8B8),
               Mode(640, 480, 72, kFmtA8R8G8B8), Mode(640, 480, 60, kFmtR8G8B8)};
    a.OfferDepth(kFmtA8R8G8B8, kFmtD16);
    a.OfferDepth(kFmtR8G8B8, kFmtD16);
    a.modes[2].width = 640;  // same key as mode 0
    const auto list = CollectModeCandidates(a);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].format, kFmtR8G8B8);
    EXPECT_EQ(list[1].refreshRate, 0u);
    EXPECT_EQ(list[2].refreshRate, 72u);
    EXPECT_EQ(list[3].refreshRate, 72u);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].key, list[i].key);
}

// The rate has eight bits in the key. 256 shifted left by 8 is 1 << 16, which would turn format 22
// into 23, so 255 is the highest rate that can be kept.
TEST(DisplayMode, RefreshAbove255IsNeverTried) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 256, kFmtX8R8G8B8), Mode(640, 480, 300, kFmtX8R8G8B8)};
    a.OfferDepth(kFmtX8R8G8B8, kFmtD32);
    EXPECT_TRUE(CollectModeCandidates(a).empty());
    a.modes.push_back(Mode(640, 480, 255, kFmtX8R8G8B8));
    const auto list = CollectModeCandidates(a);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].refreshRate, 255u);
}

TEST(DisplayMode, DepthFormatD32PreferredElseD16ElseDropped) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 60, kFmtX8R8G8B8), Mode(640, 480, 60, kFmtR5G6B5),
               Mode(640, 480, 60, kFmtA4R4G4B4)};
    a.OfferDepth(kFmtX8R8G8B8, kFmtD32);
    a.OfferDepth(kFmtX8R8G8B8, kFmtD16);
    // Only D16 is offered here, so this mode takes the fallback instead of being dropped.
    a.OfferDepth(kFmtR5G6B5, kFmtD16);
    // A4R4G4B4: no depth format at all.
    const auto list = CollectModeCandidates(a);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].format, kFmtX8R8G8B8);
    EXPECT_EQ(list[0].depthFormat, kFmtD32);
    EXPECT_EQ(list[1].format, kFmtR5G6B5);
    EXPECT_EQ(list[1].depthFormat, kFmtD16);
}

// The mode passes the size and device type checks but no depth format was offered, so the list is
// empty and ends in the same message as having no usable mode.
TEST(DisplayMode, NoDepthFormatAnywhereIsFatal) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 60, kFmtX8R8G8B8)};
    EXPECT_EQ(RunExpectingExit(a), kMsgNoVideoMode);
}

TEST(DisplayMode, WithoutHardwareTransformEveryCandidateIsSoftware) {
    FakeAdapter a;
    a.devCaps = 0;
    a.modes = {Mode(640, 480, 60, kFmtX8R8G8B8), Mode(640, 480, 60, kFmtR5G6B5)};
    a.OfferDepth(kFmtX8R8G8B8, kFmtD16);
    a.OfferDepth(kFmtR5G6B5, kFmtD16);
    const auto list = CollectModeCandidates(a);
    ASSERT_EQ(list.size(), 2u);
    for (const ModeCandidate& c : list) {
        EXPECT_EQ(c.behaviour, kBehaviourSoftwareVertexProcessing);
        EXPECT_LT(c.key, 0);
    }
    EXPECT_EQ(list[0].format, kFmtX8R8G8B8);  // same bit everywhere: order unchanged
}

// Both formats have a depth format, so only the narrowed halFormats can remove X8R8G8B8.
TEST(DisplayMode, ModesTheDeviceTypeCheckRejectsAreDropped) {
    FakeAdapter a;
    a.halFormats = {kFmtR5G6B5};
    a.modes = {Mode(640, 480, 60, kFmtX8R8G8B8), Mode(640, 480, 60, kFmtR5G6B5)};
    a.OfferDepth(kFmtX8R8G8B8, kFmtD16);
    a.OfferDepth(kFmtR5G6B5, kFmtD16);
    const auto list = CollectModeCandidates(a);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].format, kFmtR5G6B5);
}

TEST(DisplayMode, EveryCreationFailingIsFatal) {
    FakeAdapter a;
    a.modes = {Mode(640, 480, 60, kFmtX8R8G8B8), Mode(640, 480, 85, kFmtX8R8G8B8)};
    a.OfferDepth(kFmtX8R8G8B8, kFmtD32);
    // Any number of at least two would do: it outlasts the list, and the count of two shows each
    // candidate is tried once, without retries.
    a.failFirstCreations = 100;
    EXPECT_EQ(RunExpectingExit(a), kMsgNoVideoMode);
    EXPECT_EQ(a.tried.size(), 2u);
}
