// The three picture interludes: a full-width still picture in the letterbox,
// faded in and out. They differ only in their slot, the length of their
// fades and, for the second one, a slow vertical scroll through a picture
// taller than the letterbox; one table holds the differences.
#include <cstdint>

#include "device/screen_geometry.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

struct PictureInterlude {
    int slot;      // texture slot of the picture
    float fade;    // seconds of the fade in, at the window's start, and out, at its end
    bool scrolls;  // v range slides down the picture; drawn with linear
                   // magnification (the still ones are point-sampled)
};

constexpr PictureInterlude kInterludes[] = {
    {kSlotInterlude1, 1.0f, false},
    {kSlotInterlude2, 1.0f, true},
    // The demo ends at the bottom of its fade out.
    {kSlotInterlude3, 4.0f, false},
};

// The scroll: 440 rows of an 800-row picture over 10 s from the window's
// start, showing 360 rows.
constexpr float kScrollRows = 440.0f;
constexpr float kScrollSeconds = 10.0f;
constexpr float kShownRows = kLetterboxHeight;
constexpr float kPictureRows = 800.0f;

// Nothing here carries from one frame to the next: each draw sets the
// colour and the scroll before it draws.
struct InterludeHeld {
    ScreenQuad quad;
    float extentV;  // ev of the slot: the picture's share of the texture height
    bool operator==(const InterludeHeld&) const = default;
};

InterludeHeld gFirstPicture, gSecondPicture, gThirdPicture;

void Init(const PictureInterlude& p, InterludeHeld* s) {
    const TextureExtent e = TextureExtentOf(p.slot);
    s->quad = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    s->extentV = e.v;
    // The scrolled picture's v range is set by every draw.
    SetQuadTexCoords(&s->quad, 0.0f, 0.0f, e.u, p.scrolls ? 0.0f : e.v);
}

// In over the first `fade` seconds of the window, out over its last.
void Draw(const PictureInterlude& p, InterludeHeld* s, const SceneFrame& f) {
    const FadeRamp ramp{f.start, f.start + p.fade, f.end - p.fade, f.end,
                        255.0f,  p.fade,           255.0f,         p.fade};
    const uint32_t colour = FadeRampColour(ramp, f.t);
    if (!p.scrolls) {
        DrawPlainFadedQuad(&s->quad, p.slot, colour);
        return;
    }
    SetQuadColour(&s->quad, colour);
    const float scrolled = (f.t - f.start) * kScrollRows / kScrollSeconds;
    const float topV = scrolled / kPictureRows * s->extentV;
    const float bottomV = (scrolled + kShownRows) / kPictureRows * s->extentV;
    s->quad.v[0].v = s->quad.v[1].v = topV;
    s->quad.v[2].v = s->quad.v[3].v = bottomV;
    gDevice->SetTexture(0, SlotTexture(p.slot));
    SetPlainQuadStates();
    DrawQuad(s->quad);
}

void InitFirstPicture() { Init(kInterludes[0], &gFirstPicture); }
void DrawFirstPicture(const SceneFrame& f) { Draw(kInterludes[0], &gFirstPicture, f); }
void CleanupFirstPicture() { gFirstPicture = InterludeHeld{}; }
void InitSecondPicture() { Init(kInterludes[1], &gSecondPicture); }
void DrawSecondPicture(const SceneFrame& f) { Draw(kInterludes[1], &gSecondPicture, f); }
void CleanupSecondPicture() { gSecondPicture = InterludeHeld{}; }
void InitThirdPicture() { Init(kInterludes[2], &gThirdPicture); }
void DrawThirdPicture(const SceneFrame& f) { Draw(kInterludes[2], &gThirdPicture, f); }
void CleanupThirdPicture() { gThirdPicture = InterludeHeld{}; }

const StateRecord kFirstPictureRecord =
    DescribeRecord<&gFirstPicture>("gFirstPicture", RecordKind::Held);
const StateRecord kSecondPictureRecord =
    DescribeRecord<&gSecondPicture>("gSecondPicture", RecordKind::Held);
const StateRecord kThirdPictureRecord =
    DescribeRecord<&gThirdPicture>("gThirdPicture", RecordKind::Held);

}  // namespace

const Scene kFirstPicture{"picture 1",         InitFirstPicture, DrawFirstPicture,
                          CleanupFirstPicture, nullptr,          &kFirstPictureRecord};
const Scene kSecondPicture{"picture 2",          InitSecondPicture, DrawSecondPicture,
                           CleanupSecondPicture, nullptr,           &kSecondPictureRecord};
const Scene kThirdPicture{"picture 3",         InitThirdPicture, DrawThirdPicture,
                          CleanupThirdPicture, nullptr,          &kThirdPictureRecord};
