// The three picture interludes: a full-width still picture in the letterbox,
// faded in and out, at 94-99 s, 215-225 s and 269-287 s. They differ only in
// their slot, their fade ramp and, for the second one, a slow vertical scroll
// through a picture taller than the letterbox; one table holds the
// differences.
#include <cstdint>

#include "device/screen_geometry.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

struct PictureInterlude {
    int slot;       // texture slot of the picture
    FadeRamp ramp;  // colour over the interlude's window
    bool scrolls;   // v range slides down the picture; drawn with linear
                    // magnification (the still ones are point-sampled)
};

const PictureInterlude kInterludes[kPictureCount] = {
    // 94-99 s: in over one second, out over the last.
    {kSlotInterlude1, {94.0f, 95.0f, 98.0f, 99.0f, 255.0f, 1.0f, 255.0f, 1.0f}, false},
    // 215-225 s: in over one second, out over the last, scrolling throughout.
    {kSlotInterlude2, {215.0f, 216.0f, 224.0f, 225.0f, 255.0f, 1.0f, 255.0f, 1.0f}, true},
    // 269-287 s: four-second ramps; the demo ends at the bottom of the ramp.
    {kSlotInterlude3, {269.0f, 273.0f, 283.0f, 287.0f, 255.0f, 4.0f, 255.0f, 4.0f}, false},
};

// The scroll: 440 rows of an 800-row picture over 10 s, showing 360 rows.
constexpr float kScrollStart = 215.0f;
constexpr float kScrollRows = 440.0f;
constexpr float kScrollSeconds = 10.0f;
constexpr float kShownRows = kLetterboxHeight;
constexpr float kPictureRows = 800.0f;

struct InterludeState {
    ScreenQuad quad;
    float extentV;  // ev of the slot: the picture's share of the texture height
    bool operator==(const InterludeState&) const = default;
};

// Nothing here carries from one frame to the next: each draw sets the
// colour and the scroll before it draws.
struct InterludesHeld {
    InterludeState picture[kPictureCount]{};
    bool operator==(const InterludesHeld&) const = default;
};

InterludesHeld gInterludes;

bool Valid(int which) { return which >= 0 && which < kPictureCount; }

}  // namespace

const StateRecord kPicturesRecord = DescribeRecord<&gInterludes>("gInterludes", RecordKind::Held);

void InitPicture(int which) {
    if (!Valid(which)) return;
    const PictureInterlude& p = kInterludes[which];
    InterludeState& s = gInterludes.picture[which];
    const TextureExtent e = TextureExtentOf(p.slot);
    s.quad = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    s.extentV = e.v;
    // The scrolled picture's v range is set by every draw.
    SetQuadTexCoords(&s.quad, 0.0f, 0.0f, e.u, p.scrolls ? 0.0f : e.v);
}

void DrawPicture(int which, float t) {
    if (!Valid(which)) return;
    const PictureInterlude& p = kInterludes[which];
    InterludeState& s = gInterludes.picture[which];
    const uint32_t colour = FadeRampColour(p.ramp, t);
    if (!p.scrolls) {
        DrawPlainFadedQuad(&s.quad, p.slot, colour);
        return;
    }
    SetQuadColour(&s.quad, colour);
    const float scrolled = (t - kScrollStart) * kScrollRows / kScrollSeconds;
    const float topV = scrolled / kPictureRows * s.extentV;
    const float bottomV = (scrolled + kShownRows) / kPictureRows * s.extentV;
    s.quad.v[0].v = s.quad.v[1].v = topV;
    s.quad.v[2].v = s.quad.v[3].v = bottomV;
    gDevice->SetTexture(0, SlotTexture(p.slot));
    SetPlainQuadStates();
    DrawQuad(s.quad);
}

void CleanupPicture(int which) {
    if (Valid(which)) gInterludes.picture[which] = InterludeState{};
}
