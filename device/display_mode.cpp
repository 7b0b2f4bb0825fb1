/*
 * Filters the modes an adapter reports, orders them by a packed key and makes a device from the
 * first one that works. CollectModeCandidates builds the sorted list and
 * CreateDeviceFromCandidates walks it. Both report failure by an empty list or null; only
 * CreateDeviceOnAdapter, which joins them, ends the program.
 */
#include "device/display_mode.h"

#include "platform/fatal_error.h"
#include "platform/frame_size.h"

int32_t ModeKey(Format format, uint32_t refreshRate, Format depthFormat, uint32_t behaviour) {
    uint32_t key = (static_cast<uint32_t>(format) << 16) | (refreshRate << 8) |
                   static_cast<uint32_t>(depthFormat);
    // Bit 31 makes the signed key negative, so software candidates sort ahead of hardware ones.
    if (behaviour == kBehaviourSoftwareVertexProcessing) key |= 0x80000000u;
    return static_cast<int32_t>(key);
}

std::vector<ModeCandidate> CollectModeCandidates(DisplayAdapter& adapter) {
    std::vector<ModeCandidate> list;
    const uint32_t n = adapter.ModeCount();
    for (uint32_t i = 0; i < n; ++i) {
        DisplayMode mode{};
        if (!adapter.EnumMode(i, &mode)) continue;
        if (mode.width != kFramePixelsWide || mode.height != kFramePixelsHigh) continue;
        // A range test, so it depends on the numeric order of the Format values.
        if (mode.format < kFmtR8G8B8 || mode.format > kFmtA4R4G4B4) continue;
        if (!adapter.CheckDeviceType(mode.format, mode.format)) continue;
        const DeviceCaps caps = adapter.Caps();
        const uint32_t behaviour = (caps.devCaps & kDevCapsHwTransformAndLight)
                                       ? kBehaviourHardwareVertexProcessing
                                       : kBehaviourSoftwareVertexProcessing;
        Format depth;
        auto depthWorks = [&](Format d) {
            return adapter.CheckDepthFormat(mode.format, d) &&
                   adapter.CheckDepthStencilMatch(mode.format, mode.format, d);
        };
        // D32 is preferred and D16 is the fallback, so a mode yields at most one candidate.
        if (depthWorks(kFmtD32)) {
            depth = kFmtD32;
        } else if (depthWorks(kFmtD16)) {
            depth = kFmtD16;
        } else {
            continue;
        }
        // The rate has eight bits in the key: 300 << 8 is 0x12C00, which would spill into the
        // format at bit 16.
        if (mode.refreshRate > 255) continue;
        const ModeCandidate c{kFramePixelsWide,
                              kFramePixelsHigh,
                              mode.refreshRate,
                              mode.format,
                              behaviour,
                              ModeKey(mode.format, mode.refreshRate, depth, behaviour),
                              depth};
        // In front of the first candidate whose key is >= its own.
        auto at = list.begin();
        while (at != list.end() && at->key < c.key) ++at;
        // With keys 5 and 7 listed, a new 7 goes between them, ahead of the older 7.
        list.insert(at, c);
    }
    return list;
}

Device* CreateDeviceFromCandidates(DisplayAdapter& adapter,
                                   const std::vector<ModeCandidate>& candidates) {
    for (const ModeCandidate& c : candidates)
        if (Device* d = adapter.CreateDevice(c)) return d;
    return nullptr;
}

Device* CreateDeviceOnAdapter(DisplayAdapter& adapter) {
    const std::vector<ModeCandidate> candidates = CollectModeCandidates(adapter);
    if (candidates.empty()) FatalError(kMsgNoVideoMode);
    Device* d = CreateDeviceFromCandidates(adapter, candidates);
    if (!d) FatalError(kMsgNoVideoMode);
    return d;
}
