// Comet echoes: the comet engine with 96 slower comets, each
// drawn as eight echoes of its sprite square pushed further out from the
// screen centre along the rays through its corners, every echo dimmer than
// the one before: a zoom-blur streak pointing away from the centre. The
// last two seconds fade to black.
//
// Nothing carries over between frames: every echo is recomputed from t, the
// stored frequencies and the comet's colour.
#include <cmath>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/comet_engine.h"
#include "scenes/scenes.h"

namespace {

constexpr int kCometCount = 96;
constexpr int kEchoes = 8;
constexpr float kFrequencySpan = 0.5f;  // magnitudes 0.2 .. 0.7
constexpr float kEchoDimming = 0.7f;
constexpr float kEchoPush = 250.0f / 8.0f;  // pixels further out per echo
constexpr float kFadeLead = 2.0f;           // seconds before the window's end the fade starts

struct EchoComet {
    uint32_t colour;             // A8R8G8B8, alpha 255
    float f[kCometFrequencies];  // path frequencies f1..f24
    ScreenQuad echoes[kEchoes];  // rewritten every frame
    bool operator==(const EchoComet&) const = default;
};

// Nothing here carries from one frame to the next: every echo is
// rewritten before it is drawn.
struct CometEchoesHeld {
    std::vector<EchoComet> comets;  // empty until initialised
    Matrix viewProjection{};
    FadeQuad fade = MakeFadeQuad();
    bool operator==(const CometEchoesHeld&) const = default;
};

CometEchoesHeld gEchoes;

// A corner of the sprite square relative to the screen centre, as a
// distance and a unit direction. A corner exactly at the centre has no
// direction and stays there.
struct Ray {
    float distance;
    float dx, dy;
};

Ray RayTo(float x, float y) {
    const float d = static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
    if (d == 0.0f) return Ray{0.0f, 0.0f, 0.0f};
    return Ray{d, x / d, y / d};
}

void InitCometEchoes() {
    gEchoes.comets.assign(kCometCount, EchoComet{});
    for (EchoComet& c : gEchoes.comets) {
        DrawCometFrequencies(c.f, kFrequencySpan);
        RandomNext();  // one number is drawn and left unused
        c.colour = DrawCometColour();
        for (ScreenQuad& q : c.echoes) InitCometSquare(&q);
    }
    gEchoes.viewProjection = CometViewProjection();
    gEchoes.fade = MakeFadeQuad();
}

void DrawCometEchoes(const SceneFrame& f) {
    const float t = f.t;
    SetCometStates();
    const Matrix frame = CometFrameMatrix(gEchoes.viewProjection, t);
    for (EchoComet& c : gEchoes.comets) {
        const CometSprite s = ProjectComet(frame, CometPosition(c.f, t));
        // Here world z points down the screen: the offset is not negated.
        const float h = s.half;
        const Ray corners[4] = {RayTo(s.ox - h, s.oy - h), RayTo(s.ox + h, s.oy - h),
                                RayTo(s.ox - h, s.oy + h), RayTo(s.ox + h, s.oy + h)};
        uint32_t colour = c.colour;
        for (int k = 0; k < kEchoes; ++k) {
            ScreenQuad& q = c.echoes[k];
            colour = DimCometColour(colour, kEchoDimming);
            const float push = static_cast<float>(k) * kEchoPush;
            for (int n = 0; n < 4; ++n) {
                const float reach = corners[n].distance + push;
                q.v[n].x = kScreenCentreX + reach * corners[n].dx;
                q.v[n].y = kScreenCentreY + reach * corners[n].dy;
                q.v[n].diffuse = colour;
            }
            DrawQuad(q);
        }
    }
    RestoreCometAddressing();
    const float fadeFrom = f.end - kFadeLead;
    if (t > fadeFrom) {
        const float alpha = (t - fadeFrom) * 255.0f / 2.0f;
        DrawFadeQuad(&gEchoes.fade, static_cast<uint32_t>(FloatToInt(alpha)));
    }
}

void CleanupCometEchoes() { gEchoes = CometEchoesHeld{}; }

const StateRecord kCometEchoesRecord = DescribeRecord<&gEchoes>("gEchoes", RecordKind::Held);

}  // namespace

const Scene kCometEchoes{"comet echoes",     InitCometEchoes, DrawCometEchoes,
                         CleanupCometEchoes, nullptr,         &kCometEchoesRecord};
