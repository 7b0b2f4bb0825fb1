// Tunnel and drifting stars: a textured cylinder seen from a
// camera on its axis that flies along it and keeps turning. The wall is not
// geometry: each frame one ray per vertex of a 33 x 25 screen grid meets
// the cylinder, and the rasteriser interpolates u, v and brightness across
// the 20 x 15 pixel cells. Cells that straddle the texture's wrap-around
// seam are drawn again as patch quads whose u runs on past the jump. Over
// the tunnel 300 rotating star sprites drift right to left, added on and
// fading as they go; the last two seconds fade the picture to black.
#include <cmath>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/screen_geometry.h"
#include "render/math.h"
#include "render/screen_quad.h"
#include "scenes/scenes.h"
#include "scenes/strip_grid.h"
#include "textures/texture_table.h"

namespace {

// The screen grid: 25 rows of 33 vertices over the 640 x 360 letterbox.
constexpr int kGridColumns = 33;
constexpr int kGridRows = 25;
constexpr int kGridVertices = kGridColumns * kGridRows;  // 825; seam quads follow
constexpr int kBufferVertices = 1650;
constexpr uint32_t kVertexSize = sizeof(ScreenVertex);  // 28
constexpr int kPositionedRows = 49;  // the grid, then rows that give seam vertices z and rhw

constexpr float kTunnelRadius = 0.5f;
constexpr float kFlySpeed = 0.5f;   // axis units per second
constexpr float kTurnSpeed = 0.1f;  // rotation clock per second
constexpr float kPitchRate = 2.7f;  // radians per unit of the rotation clock
constexpr float kYawRate = 3.3f;
// Not pi: u runs from -1 to 1 around the wall with this divisor, so the
// texture repeats twice around it.
constexpr float kHalfTurn = 3.141592f;
constexpr float kLightScale = 1024.0f;  // brightness over the fourth-power distance

constexpr int kStarCount = 300;
constexpr int kCosineSteps = 2048;        // table steps per turn
constexpr int kCosineEntries = 4608;      // 2.25 turns
constexpr float kCosineTurn = 6.283184f;  // not 2 pi rounded to float
constexpr float kRandomMax = 32767.0f;
constexpr float kSpinScale = 325.9494f;     // table steps per radian
constexpr float kStarRight = kScreenWidth;  // stars enter just beyond this edge

constexpr float kFadeLead = 2.0f;    // seconds before the window's end the fade starts
constexpr float kFadeRate = 127.5f;  // alpha per second: 255 after 2 s

// One star sprite; the field order is the record layout.
struct Star {
    float travel;    // pixels moved left over one life, 512..1024
    float y;         // screen row of the centre, 60..420
    float size;      // pixels from the centre to each corner, 12..36
    float angle;     // cosine-table steps, unbounded
    float spin;      // steps per second, either sign
    float progress;  // 0..1 through the current life
    float rate;      // progress per second
    bool operator==(const Star&) const = default;
};

// What the seam test needs of one grid vertex.
struct RowRecord {
    float hitX, hitZ;  // the wall hit's x and z
    float u, v;
    uint32_t colour;
    bool operator==(const RowRecord&) const = default;
};

struct Vec3 {
    float x, y, z;
};

// Buffers and tables made once, and this frame's scratch rows.
struct TunnelHeld {
    StripGrid grid;                     // the grid, then this frame's seam quads
    RowRecord rows[2][kGridColumns]{};  // grid row g uses set g % 2
    float cosine[kCosineEntries]{};
    uint32_t fade[256]{};  // grey 255 - k in all four bytes
    FadeQuad fadeQuad{};
    bool operator==(const TunnelHeld&) const = default;
};

// The flight and the stars move on by each frame's time.
struct TunnelRun {
    float cameraY = 0.0f;  // camera on the axis at (0, cameraY, 0)
    float clock = 0.0f;    // rotation clock
    float radius = kTunnelRadius;
    int starCount = kStarCount;
    std::vector<Star> stars;
    bool operator==(const TunnelRun&) const = default;
};

TunnelHeld gTunnel;
TunnelRun gTunnelRun;

float Unit(int r) { return static_cast<float>(r) / kRandomMax; }

// Where PlaceScreenGrid puts grid vertex (g, d).
float ColumnX(int d) { return static_cast<float>(d) * kScreenWidth / 32.0f; }
float RowY(int g) { return static_cast<float>(g) * kLetterboxHeight / 24.0f + kLetterboxTop; }

Vec3 Add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
Vec3 Divide(Vec3 a, float s) { return Vec3{a.x / s, a.y / s, a.z / s}; }

float FourthPower(float x) { return x * x * x * x; }

// Eight draws of the shared generator per star, in array order.
void ScatterStars() {
    gTunnelRun.stars.assign(kStarCount, Star{});
    for (Star& s : gTunnelRun.stars) {
        int r[8];
        for (int& x : r) x = RandomNext();
        s.size = Unit(r[0]) * 24.0f + 12.0f;
        s.y = Unit(r[1]) * kLetterboxHeight + kLetterboxTop;
        s.angle = Unit(r[2]) * 2047.0f;
        s.spin = (Unit(r[3]) + 0.5f) * kSpinScale;  // 0.5 to 1.5 radians a second
        if (r[4] & 1) s.spin = -s.spin;
        s.progress = Unit(r[5]);
        s.rate = (Unit(r[6]) + 0.25f) * 0.1f;
        s.travel = (static_cast<float>(r[7]) * 0.5f / kRandomMax + 0.5f) * 1024.0f;
    }
}

void BuildTables() {
    for (uint32_t k = 0; k < 256; ++k) gTunnel.fade[k] = (255u - k) * 0x01010101u;
    for (int k = 0; k < kCosineEntries; ++k) {
        const float a = static_cast<float>(k) * kCosineTurn / static_cast<float>(kCosineSteps);
        gTunnel.cosine[k] = static_cast<float>(std::cos(static_cast<double>(a)));
    }
}

// The wall hit of the ray from the camera through window point p.
RowRecord CastRay(Vec3 camera, Vec3 p) {
    const Vec3 dir = Sub(p, camera);
    const float a = dir.x * dir.x + dir.z * dir.z;
    if (!(a > 0.0f)) {
        // Straight along the axis: no wall is met. The vertex looks into the
        // far distance, which is black.
        return RowRecord{0.0f, 0.0f, 0.0f, camera.y, 0u};
    }
    const float r = gTunnelRun.radius;
    const float h =
        static_cast<float>(std::sqrt(static_cast<double>(4.0f * a * r * r))) / (2.0f * a);
    const Vec3 hit = Add(camera, Scale(dir, h));
    RowRecord rec{};
    rec.hitX = hit.x;
    rec.hitZ = hit.z;
    rec.u = static_cast<float>(std::atan2(static_cast<double>(hit.z), static_cast<double>(hit.x))) /
            kHalfTurn;
    rec.v = hit.y;
    const Vec3 delta = Sub(hit, camera);
    const int64_t light = FloatToInt(
        kLightScale / (FourthPower(delta.x) + FourthPower(delta.y) + FourthPower(delta.z)));
    rec.colour = light > 255 ? 0x00FFFFFFu : static_cast<uint32_t>(light) * 0x010101u;
    return rec;
}

// Writes a patch over cell (g, d) (its corners (g-1, d-1) to (g, d)) when the
// wrap-around seam crosses it behind the camera's x axis: corners whose hit
// has a negative z take u + 2, so u runs on past the jump instead of back.
void PatchSeamCell(int g, int d, int* cursor) {
    const RowRecord* corner[4] = {&gTunnel.rows[(g - 1) % 2][d - 1], &gTunnel.rows[(g - 1) % 2][d],
                                  &gTunnel.rows[g % 2][d - 1], &gTunnel.rows[g % 2][d]};
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        if (!std::signbit(corner[k]->hitX)) return;
        if (std::signbit(corner[k]->hitZ)) mask |= 1u << k;
    }
    if (mask == 0 || mask == 15) return;
    if (*cursor + 4 > kBufferVertices) return;  // no room: the cell keeps its squeezed texture

    void* data = nullptr;
    if (gTunnel.grid.vertices->Lock(static_cast<uint32_t>(*cursor) * kVertexSize, 4 * kVertexSize,
                                    &data, kLockNoOverwrite) != kOk) {
        return;
    }
    auto* out = static_cast<ScreenVertex*>(data);
    const int columns[4] = {d - 1, d, d - 1, d};
    const int rows[4] = {g - 1, g - 1, g, g};
    for (int k = 0; k < 4; ++k) {
        ScreenVertex& v = out[k];
        v.x = ColumnX(columns[k]);
        v.y = RowY(rows[k]);
        v.diffuse = corner[k]->colour;
        v.u = (mask & (1u << k)) ? corner[k]->u + 2.0f : corner[k]->u;
        v.v = corner[k]->v;
    }
    gTunnel.grid.vertices->Unlock();
    *cursor += 4;
}

void DrawTunnel(bool drawn) {
    gDevice->SetTexture(0, SlotTexture(kSlotWall));
    gDevice->SetRenderState(kRsZEnable, 0);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 0);
    gDevice->SetRenderState(kRsCullMode, kCullNone);
    gDevice->SetVertexShader(kFvfScreen);
    UseStripGrid(gTunnel.grid);
    // A frame that draws nothing needs no wall: the next one rewrites it all.
    if (!drawn) return;

    // The view frame: r1 looks ahead, r0 points right across the screen and
    // r2 down it. The view window is the unit square centred on camera + r1.
    Matrix frame = IdentityMatrix();
    EulerRotation(&frame, 0.0f, kPitchRate * gTunnelRun.clock, kYawRate * gTunnelRun.clock);
    const Vec3 right{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    const Vec3 ahead{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
    const Vec3 down{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    const Vec3 camera{0.0f, gTunnelRun.cameraY, 0.0f};
    // Divisors 33 and 25: the last column and row stop short of the far edges.
    const Vec3 columnStep = Divide(right, 33.0f);
    const Vec3 rowStep = Divide(down, 25.0f);
    Vec3 rowStart = Sub(Sub(Add(camera, ahead), Scale(right, 0.5f)), Scale(down, 0.5f));

    int cursor = kGridVertices;
    for (int g = 0; g < kGridRows; ++g) {
        if (g > 0) rowStart = Add(rowStart, rowStep);
        auto* row = static_cast<ScreenVertex*>(LockGridRow(gTunnel.grid, g));
        Vec3 p = rowStart;
        for (int d = 0; d < kGridColumns; ++d) {
            if (d > 0) p = Add(p, columnStep);
            const RowRecord rec = CastRay(camera, p);
            if (row) {
                row[d].diffuse = rec.colour;
                row[d].u = rec.u;
                row[d].v = rec.v;
            }
            gTunnel.rows[g % 2][d] = rec;
            if (g >= 1 && d >= 1) PatchSeamCell(g, d, &cursor);
        }
        if (row) UnlockGridRow(gTunnel.grid);
        if (g >= 1) DrawGridStrip(gTunnel.grid, g);
    }
    for (int n = kGridVertices; n < cursor; n += 4) {
        gDevice->DrawPrimitive(kPtTriangleStrip, static_cast<uint32_t>(n), 2);
    }
}

// Each star is drawn where its record stands at the start of the frame,
// then moved on by the frame time.
void DrawStars(float ft) {
    gDevice->SetTexture(0, SlotTexture(kSlotStar));
    gDevice->SetTextureStageState(0, kTssAddressU, kTaddressClamp);
    gDevice->SetTextureStageState(0, kTssAddressV, kTaddressClamp);
    gDevice->SetRenderState(kRsAlphaBlendEnable, 1);
    gDevice->SetRenderState(kRsSrcBlend, kBlendOne);
    gDevice->SetRenderState(kRsDestBlend, kBlendOne);

    // Corners and texture coordinates go round in the same order (a fan).
    ScreenVertex quad[4] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0u, 0.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f, 0u, 1.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f, 0u, 1.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 1.0f, 0u, 0.0f, 1.0f},
    };
    const int count = static_cast<int>(gTunnelRun.stars.size()) < gTunnelRun.starCount
                          ? static_cast<int>(gTunnelRun.stars.size())
                          : gTunnelRun.starCount;
    for (int n = 0; n < count; ++n) {
        Star& s = gTunnelRun.stars[n];
        // Two's complement: a negative angle wraps into 0..2047 too.
        const int64_t step = FloatToInt(s.angle) & (kCosineSteps - 1);
        const float x = kStarRight + s.size - s.travel * s.progress;
        const uint32_t colour = gTunnel.fade[FloatToInt(s.progress * 255.0f) & 255];
        for (int k = 0; k < 4; ++k) {
            quad[k].x = x + s.size * gTunnel.cosine[step + 512 * k];
            quad[k].y = s.y + s.size * gTunnel.cosine[step + 512 * (k + 1)];
            quad[k].diffuse = colour;
        }
        s.angle += ft * s.spin;
        s.progress += ft * s.rate;
        if (s.progress > 1.0f) s.progress = 0.0f;  // back to the right edge
        gDevice->DrawPrimitiveUP(kPtTriangleFan, 2, quad, kVertexSize);
    }
    gDevice->SetTextureStageState(0, kTssAddressU, kTaddressWrap);
    gDevice->SetTextureStageState(0, kTssAddressV, kTaddressWrap);
}

void InitTunnelStars() {
    gTunnelRun.cameraY = 0.0f;
    gTunnelRun.clock = 0.0f;
    gTunnelRun.radius = kTunnelRadius;
    gTunnelRun.starCount = kStarCount;
    gTunnel.grid = CreateStripGrid(kGridColumns, kGridRows, kVertexSize, kFvfScreen,
                                   kBufferVertices, "tunnel");
    // The rows past the grid only give the seam vertices their z and rhw
    // (seam quads write x, y, colour, u and v).
    PlaceScreenGrid(gTunnel.grid, kPositionedRows, "tunnel");
    ScatterStars();
    BuildTables();
    gTunnel.fadeQuad = MakeFadeQuad();
}

void DrawTunnelStars(const SceneFrame& f) {
    const float ft = f.frameTime;
    gTunnelRun.cameraY += kFlySpeed * ft;
    gTunnelRun.clock += kTurnSpeed * ft;

    if (gTunnel.grid.vertices && gTunnel.grid.strips) DrawTunnel(f.drawn);
    DrawStars(ft);

    const float fadeFrom = f.end - kFadeLead;
    if (f.t > fadeFrom) {
        const int64_t alpha = FloatToInt((f.t - fadeFrom) * kFadeRate);
        DrawFadeQuad(&gTunnel.fadeQuad, static_cast<uint32_t>(alpha));
    }
}

void CleanupTunnelStars() {
    ReleaseStripGrid(&gTunnel.grid);
    gTunnel = TunnelHeld{};
    gTunnelRun.stars.clear();
    gTunnelRun.stars.shrink_to_fit();
}

const StateRecord kTunnelStarsHeldRecord = DescribeRecord<&gTunnel>("gTunnel", RecordKind::Held);
const StateRecord kTunnelStarsRecord = DescribeRecord<&gTunnelRun>("gTunnelRun", RecordKind::Run);

}  // namespace

const Scene kTunnelStars{"tunnel and stars", InitTunnelStars,     DrawTunnelStars,
                         CleanupTunnelStars, &kTunnelStarsRecord, &kTunnelStarsHeldRecord};
