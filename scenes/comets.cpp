// Comet trails: 64 glowing sprites fly along Lissajous paths in
// a box that turns about the screen's vertical axis, each trailing its 15
// previous screen positions, every older copy dimmed by 0.9 per frame, all
// drawn additively on the black frame.
//
// Each comet's trail is a ring of 16 sprite quads stored in the exact vertex
// layout the draw call takes: a frame writes the newest quad over the
// oldest, dims the other 15 in place and draws straight from the record.
// Since the trail advances one slot per drawn frame, its length on screen
// depends on the frame rate; the head's path depends on t alone.
//
// The comet engine shared with the comet echoes is in comet_engine.cpp.
#include <cmath>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/screen_quad.h"
#include "scenes/comet_engine.h"
#include "scenes/scenes.h"

namespace {

constexpr int kCometCount = 64;
constexpr int kTrailSlots = 16;
constexpr float kFrequencySpan = 2.5f;  // magnitudes 0.2 .. 2.7
constexpr float kTrailDimming = 0.9f;

struct TrailComet {
    uint32_t colour;                // A8R8G8B8, alpha 255
    float f[kCometFrequencies];     // path frequencies f1..f24
    int32_t ring;                   // 0..15, the slot the next position goes to
    ScreenQuad trail[kTrailSlots];  // positions and colours start at 0
    bool operator==(const TrailComet&) const = default;
};

struct CometsRun {
    std::vector<TrailComet> comets;  // empty until initialised
    Matrix viewProjection{};
    bool operator==(const CometsRun&) const = default;
};

CometsRun gComets;

void InitComets() {
    gComets.comets.assign(kCometCount, TrailComet{});
    for (TrailComet& c : gComets.comets) {
        DrawCometFrequencies(c.f, kFrequencySpan);
        c.colour = DrawCometColour();
        c.ring = 0;
        for (ScreenQuad& q : c.trail) InitCometSquare(&q);
    }
    gComets.viewProjection = CometViewProjection();
}

void DrawComets(const SceneFrame& f) {
    const float t = f.t;
    SetCometStates();
    const Matrix frame = CometFrameMatrix(gComets.viewProjection, t);
    for (TrailComet& c : gComets.comets) {
        const CometSprite s = ProjectComet(frame, CometPosition(c.f, t));
        const float sx = kScreenCentreX + s.ox;
        const float sy = kScreenCentreY - s.oy;  // world z up the screen
        const int head = c.ring;
        ScreenQuad& newest = c.trail[head];
        const float xs[4] = {sx - s.half, sx + s.half, sx - s.half, sx + s.half};
        const float ys[4] = {sy - s.half, sy - s.half, sy + s.half, sy + s.half};
        for (int n = 0; n < 4; ++n) {
            newest.v[n].x = xs[n];
            newest.v[n].y = ys[n];
        }
        SetQuadColour(&newest, c.colour);
        // The older 15, oldest first, each dimmed once more; then the newest
        // at full colour.
        for (int k = 1; k < kTrailSlots; ++k) {
            ScreenQuad& q = c.trail[(head + k) % kTrailSlots];
            SetQuadColour(&q, DimCometColour(q.v[0].diffuse, kTrailDimming));
            DrawQuad(q);
        }
        DrawQuad(newest);
        c.ring = (head + 1) % kTrailSlots;
    }
    RestoreCometAddressing();
}

void CleanupComets() {
    gComets.comets.clear();
    gComets.comets.shrink_to_fit();
}

const StateRecord kCometsRecord = DescribeRecord<&gComets>("gComets", RecordKind::Run);

}  // namespace

const Scene kComets{"comet trails", InitComets, DrawComets, CleanupComets, &kCometsRecord, nullptr};
