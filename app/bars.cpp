/*
 * Keeps two screen-wide quads, one at the top edge and one at the bottom, and draws both in one
 * colour worked out from the fade. PrepareBars has to run before DrawBars, which sets colours but
 * never pictures.
 */
#include "app/bars.h"

#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/screen_quad.h"
#include "textures/texture_table.h"

namespace {

// Their pictures are set once the slots are prepared, their colours at
// every draw.
struct BarsRun {
    ScreenQuad top = MakeScreenQuad(0.0f, 0.0f, kScreenWidth, kLetterboxTop);
    ScreenQuad bottom = MakeScreenQuad(0.0f, kLetterboxBottom, kScreenWidth, kScreenHeight);
    bool operator==(const BarsRun&) const = default;
};

BarsRun gBars;

}  // namespace

const StateRecord kBarsRecord = DescribeRecord<&gBars>("gBars", RecordKind::Run);

void PrepareBars() {
    SetQuadPicture(&gBars.top, kSlotTopBar);
    SetQuadPicture(&gBars.bottom, kSlotBottomBar);
}

void DrawBars(float fade) {
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfPoint);
    const uint32_t colour = ClampedFadeColour(fade);
    SetQuadColour(&gBars.top, colour);
    SetQuadColour(&gBars.bottom, colour);
    SetPlainQuadStates();
    // A quad does not bind its texture, so each bar's slot is bound just before its own draw.
    gDevice->SetTexture(0, SlotTexture(kSlotTopBar));
    DrawQuad(gBars.top);
    gDevice->SetTexture(0, SlotTexture(kSlotBottomBar));
    DrawQuad(gBars.bottom);
    // The filter outlasts this call, so linear is put back for later draws.
    gDevice->SetTextureStageState(0, kTssMagFilter, kTexfLinear);
}
