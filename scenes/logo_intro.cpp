// The logo intro, the first scene window: the title picture fades in, holds
// and fades out; while it is fully up, three caption strips from the caption
// sheet fade in over it additively and drift apart. Times are seconds from
// the window's start.
#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "textures/texture_table.h"

namespace {

// Logo: in over 2-4 s, full until 11 s, out by 13 s.
FadeRamp LogoRamp(float start) {
    return {start + 2.0f, start + 4.0f, start + 11.0f, start + 13.0f, 127.5f, 1.0f, 127.5f, 1.0f};
}
// Captions: in over 6-7 s, full to 10 s, out by 11 s; drawn only in [6, 11).
constexpr float kCaptionsFrom = 6.0f;
constexpr float kCaptionsUntil = 11.0f;
FadeRamp CaptionRamp(float start) {
    return {start + kCaptionsFrom,
            start + 7.0f,
            start + 10.0f,
            start + kCaptionsUntil,
            255.0f,
            1.0f,
            255.0f,
            1.0f};
}

struct LogoIntroRun {
    ScreenQuad logo{};
    // The strips' x positions drift from frame to frame, from where the
    // initialiser puts them.
    ScreenQuad strip1{};
    ScreenQuad strip2{};
    ScreenQuad strip3{};
    bool operator==(const LogoIntroRun&) const = default;
};

LogoIntroRun gLogoIntro;

// A caption rectangle of the sheet, in pixels of its 1024 x 512 layout.
void SetCaption(ScreenQuad* q, const SheetRect& r) {
    SetQuadSheetRect(q, kSlotCaptionSheet, 1024.0f, 512.0f, r);
}

// Moves the left edge (vertices 0 and 2) and the right edge (1 and 3): the
// bottom vertex moves and the top one copies it.
void MoveEdges(ScreenQuad* q, float left, float right) {
    q->v[2].x = q->v[2].x + left;
    q->v[0].x = q->v[2].x;
    q->v[3].x = q->v[3].x + right;
    q->v[1].x = q->v[3].x;
}

void InitLogoIntro() {
    gLogoIntro.logo = MakeScreenQuad(0.0f, kLetterboxTop, kScreenWidth, kLetterboxBottom);
    gLogoIntro.strip1 = MakeScreenQuad(298.5f, 370.0f, 548.5f, 398.0f);
    gLogoIntro.strip2 = MakeScreenQuad(400.0f, 370.0f, 607.0f, 398.0f);
    gLogoIntro.strip3 = MakeScreenQuad(320.0f, 370.0f, 527.0f, 398.0f);
    SetQuadPicture(&gLogoIntro.logo, kSlotIntroLogo);
    SetCaption(&gLogoIntro.strip1, {1.0f, 253.0f, 499.0f, 307.0f});
    SetCaption(&gLogoIntro.strip2, {1.0f, 197.0f, 413.0f, 251.0f});
    SetCaption(&gLogoIntro.strip3, {1.0f, 141.0f, 413.0f, 195.0f});
}

void DrawLogoIntro(const SceneFrame& f) {
    const float t = f.t;
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    SetQuadColour(&gLogoIntro.logo, FadeRampColour(LogoRamp(f.start), t));
    gDevice->SetTexture(0, SlotTexture(kSlotIntroLogo));
    SetPlainQuadStates();
    DrawQuad(gLogoIntro.logo);

    if (t >= f.start + kCaptionsFrom && t < f.start + kCaptionsUntil) {
        const uint32_t colour = FadeRampColour(CaptionRamp(f.start), t);
        gDevice->SetTexture(0, SlotTexture(kSlotCaptionSheet));
        gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
        gDevice->SetTextureStageState(0, kTssAlphaOp, kTopModulate);
        gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
        gDevice->SetRenderState(kRsSrcBlend, kBlendOne);
        gDevice->SetRenderState(kRsDestBlend, kBlendOne);

        const float ft = f.frameTime;
        MoveEdges(&gLogoIntro.strip1, -(8.0f * ft), 16.0f * ft);  // widens 24 pixels a second
        SetQuadColour(&gLogoIntro.strip1, colour);
        DrawQuad(gLogoIntro.strip1);
        MoveEdges(&gLogoIntro.strip2, -(8.0f * ft), -(8.0f * ft));  // drifts left
        SetQuadColour(&gLogoIntro.strip2, colour);
        DrawQuad(gLogoIntro.strip2);
        MoveEdges(&gLogoIntro.strip3, 2.0f * ft, 2.0f * ft);  // drifts right
        SetQuadColour(&gLogoIntro.strip3, colour);
        DrawQuad(gLogoIntro.strip3);

        gDevice->SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
    }
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}

void CleanupLogoIntro() {}

const StateRecord kLogoIntroRecord = DescribeRecord<&gLogoIntro>("gLogoIntro", RecordKind::Run);

}  // namespace

const Scene kLogoIntro{"logo intro",     InitLogoIntro,     DrawLogoIntro,
                       CleanupLogoIntro, &kLogoIntroRecord, nullptr};
