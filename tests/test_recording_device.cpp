// The recorder keeps every call with its arguments, and with each draw the
// whole state in force and the exact bytes it consumed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>

#include "device/vertex_format.h"
#include "test_support.h"

using namespace testing_support;

namespace {
// Four floats and a 32-bit colour, 20 bytes without padding. The byte offsets passed to
// VertexFloat and VertexColour below rely on this: x at 0, y at 4, colour at 16.
struct V68 {
    float x, y, z, rhw;
    uint32_t colour;
};
}  // namespace

TEST(RecordingDevice, KeepsStateCallsInOrderWithArguments) {
    RecordingDevice* d = InstallRecorder();
    d->SetRenderState(kRsZFunc, kCmpGreater);
    d->SetTextureStageState(1, kTssColorOp, kTopModulate4x);
    Matrix m{};
    m.m[3][0] = 5.0f;
    d->SetTransform(kTsTexture0, &m);
    d->Clear(kClearTarget | kClearZBuffer, 0x11223344u, 1.0f, 0);
    // The count is exact, so installing the recorder must not leave calls of its own in the log.
    // ASSERT stops the test before the indexing below could run past the end.
    ASSERT_EQ(d->calls.size(), 4u);
    EXPECT_EQ(d->calls[0].kind, CallKind::SetRenderState);
    EXPECT_EQ(d->calls[0].args[0], kRsZFunc);
    EXPECT_EQ(d->calls[0].args[1], kCmpGreater);
    // Arguments are kept by position: stage, state, value. The value of a texture stage call is
    // therefore args[2], while that of a render state is args[1]. Floats and matrices have fields
    // of their own, as the z and matrix checks show.
    EXPECT_EQ(d->calls[1].args[0], 1u);
    EXPECT_EQ(d->calls[1].args[2], kTopModulate4x);
    EXPECT_EQ(d->calls[2].matrix.m[3][0], 5.0f);
    EXPECT_EQ(d->calls[3].args[1], 0x11223344u);
    EXPECT_EQ(d->calls[3].z, 1.0f);
    EXPECT_EQ(d->State().Render(kRsZFunc), kCmpGreater);
    EXPECT_EQ(d->State().Render(kRsCullMode), kCullCCW);  // default kept
    delete d;
}

// The device's front end refuses a state, stage, transform, light or stream
// out of range: the call is kept in the log as made, answers kFail, and
// leaves the state record as it was.
TEST(RecordingDevice, StateCallsOutOfRangeAreRefusedAndChangeNothing) {
    RecordingDevice* d = InstallRecorder();
    // A copy by value, since it has to keep the old state for the comparison after the refused
    // calls.
    const DeviceState before = d->State();
    Matrix m = IdentityMatrix();
    m.m[3][0] = 2.0f;
    const Light light{kLightPoint, {1, 1, 1, 1}, {}, {}, {1, 2, 3}, {}, 10, 0, 1, 0, 0, 0, 0};
    VertexBuffer* vb = nullptr;
    // A real buffer, so that in the "stream 1" case the stream number is the only thing wrong. It
    // is created before ClearLog to keep the creation out of the call count below.
    ASSERT_EQ(d->CreateVertexBuffer(64, 0, kFvfScreenColour, kPoolManaged, &vb), kOk);
    d->ClearLog();
    // Each index is the first one past its range, for example stage 2 where stages 0 and 1 exist.
    // The lambdas capture by reference and run in the loop below, while m, light and vb are still
    // alive.
    const struct {
        const char* name;
        std::function<DeviceResult()> call;
    } cases[] = {
        {"render state 256", [&] { return d->SetRenderState(static_cast<RenderState>(256), 1); }},
        {"stage 2", [&] { return d->SetTextureStageState(2, kTssColorOp, kTopAdd); }},
        {"stage state 32",
         [&] { return d->SetTextureStageState(0, static_cast<TextureStageState>(32), 1); }},
        {"texture on stage 2", [&] { return d->SetTexture(2, nullptr); }},
        {"transform 4", [&] { return d->SetTransform(static_cast<TransformType>(4), &m); }},
        {"light 8", [&] { return d->SetLight(kMaxLights, &light); }},
        {"light 8 enabled", [&] { return d->LightEnable(kMaxLights, true); }},
        {"stream 1", [&] { return d->SetStreamSource(1, vb, 20); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), kFail) << c.name;
    // One log entry for each refused call: a refusal is still recorded.
    EXPECT_EQ(d->calls.size(), std::size(cases));
    EXPECT_TRUE(d->State() == before);
    // In range, the same calls take effect.
    EXPECT_EQ(d->SetTransform(kTsTexture1, &m), kOk);
    EXPECT_EQ(d->SetStreamSource(0, vb, 20), kOk);
    // texture[1] is the transform of stage 1; the texture bound to that stage is in textures[1].
    EXPECT_EQ(d->State().texture[1], m);
    EXPECT_EQ(d->State().streamSource, vb);
    // The test's single Release destroys the buffer although it is still bound, so the binding
    // holds no reference. The device has to clear its stream source, or the state would keep a
    // dangling pointer.
    vb->Release();
    EXPECT_EQ(d->State().streamSource, nullptr);
    delete d;
}

// Sets a wide spread of state, draws, changes most of it back and draws again. If the records
// shared one live state instead of holding a copy each, the first draw would show the values of
// the second.
TEST(RecordingDevice, EachDrawKeepsTheWholeStateInForceAtThatDraw) {
    RecordingDevice* d = InstallRecorder();
    V68 q[4] = {};
    Texture* t = nullptr;
    d->CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t);
    Matrix world = IdentityMatrix();
    world.m[3][0] = 7.0f;
    Light light{};
    light.type = kLightPoint;
    Material material{};
    material.diffuse.g = 0.25f;
    // Starts at y 60 and is 360 high, so it ends at 420, the same band the quads in the next test
    // cover.
    const Viewport letterbox{0, 60, 640, 360, 0.0f, 1.0f};

    d->SetRenderState(kRsAlphaBlendEnable, 1);
    d->SetTextureStageState(0, kTssAddressU, kTaddressClamp);
    d->SetTextureStageState(1, kTssColorOp, kTopModulate4x);
    d->SetTexture(1, t);
    d->SetTransform(kTsWorld, &world);
    d->SetMaterial(&material);
    d->SetLight(3, &light);
    d->LightEnable(3, true);
    d->SetViewport(&letterbox);
    d->SetVertexShader(kFvfScreenColour);
    // A strip of two triangles uses four vertices, the whole of q. The contents stay zero because
    // only the state matters here.
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(V68));
    // Everything changes back before the second draw.
    d->SetRenderState(kRsAlphaBlendEnable, 0);
    d->SetTextureStageState(0, kTssAddressU, kTaddressWrap);
    d->SetTextureStageState(1, kTssColorOp, kTopDisable);
    d->SetTexture(1, nullptr);
    const Matrix identity = IdentityMatrix();
    d->SetTransform(kTsWorld, &identity);
    d->LightEnable(3, false);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(V68));

    const auto draws = d->Draws();
    ASSERT_EQ(draws.size(), 2u);
    const DeviceState& first = draws[0]->state;
    EXPECT_EQ(first.Render(kRsAlphaBlendEnable), 1u);
    EXPECT_EQ(first.Render(kRsCullMode), kCullCCW);  // a default, never set
    EXPECT_EQ(first.Stage(0, kTssAddressU), kTaddressClamp);
    EXPECT_EQ(first.Stage(1, kTssColorOp), kTopModulate4x);
    EXPECT_EQ(first.textures[1], t);
    EXPECT_EQ(first.world.m[3][0], 7.0f);
    EXPECT_EQ(first.Transform(kTsView).m[0][0], 1.0f);  // identity by default
    EXPECT_EQ(first.material.diffuse.g, 0.25f);
    EXPECT_EQ(first.lights[3].type, kLightPoint);
    EXPECT_TRUE(first.lightEnabled[3]);
    EXPECT_EQ(first.viewport.y, 60u);
    EXPECT_EQ(first.fvf, kFvfScreenColour);
    const DeviceState& second = draws[1]->state;
    EXPECT_EQ(second.Render(kRsAlphaBlendEnable), 0u);
    EXPECT_EQ(second.Stage(0, kTssAddressU), kTaddressWrap);
    EXPECT_EQ(second.Stage(1, kTssColorOp), kTopDisable);
    EXPECT_EQ(second.textures[1], nullptr);
    EXPECT_EQ(second.world.m[3][0], 0.0f);
    EXPECT_FALSE(second.lightEnabled[3]);
    // The viewport was not set again between the draws, so the second one inherits it.
    EXPECT_EQ(second.viewport.y, 60u);
    t->Release();
    delete d;
}

TEST(RecordingDevice, DrawUpCopiesTheVertexBytes) {
    RecordingDevice* d = InstallRecorder();
    // Strip order: top left, top right, bottom left, bottom right. The corners differ, so a wrong
    // vertex or offset shows up in the checks.
    V68 q[4] = {{0, 60, 1, 1, 0x80000000u},
                {640, 60, 1, 1, 0x80000000u},
                {0, 420, 1, 1, 0x80000000u},
                {640, 420, 1, 1, 0x80000000u}};
    d->SetVertexShader(kFvfScreenColour);
    d->DrawPrimitiveUP(kPtTriangleStrip, 2, q, sizeof(V68));
    q[0].x = 99;  // the copy does not follow later changes
    const auto draws = d->Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->state.fvf, kFvfScreenColour);
    EXPECT_EQ(draws[0]->vertices.size(), sizeof q);
    EXPECT_EQ(VertexFloat(*draws[0], 0, 0), 0.0f);
    // The arguments are vertex number and byte offset within the vertex: vertex 3 at offset 4 is
    // byte 3 * 20 + 4 = 64, the y of the bottom right corner.
    EXPECT_EQ(VertexFloat(*draws[0], 3, 4), 420.0f);
    EXPECT_EQ(VertexColour(*draws[0], 2, 16), 0x80000000u);
    delete d;
}

// Follows indices from a partly filled index buffer to the vertices they select. Start index, base
// vertex and lock offset are all non-zero, so leaving out one of them gives wrong vertices.
TEST(RecordingDevice, IndexedDrawResolvesIndicesThroughBaseVertex) {
    RecordingDevice* d = InstallRecorder();
    VertexBuffer* vb = nullptr;
    d->CreateVertexBuffer(8 * sizeof(V68), kUsageWriteOnly, kFvfScreenColour, kPoolManaged, &vb);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    for (uint32_t i = 0; i < 8; ++i) {
        // x and the colour carry the vertex's own number, which lets the checks below tell which
        // vertex was fetched.
        V68 v{static_cast<float>(i), 0, 0, 1, i};
        std::memcpy(static_cast<uint8_t*>(p) + i * sizeof(V68), &v, sizeof v);
    }
    vb->Unlock();
    IndexBuffer* ib = nullptr;
    d->CreateIndexBuffer(12, kUsageWriteOnly, kFmtIndex16, kPoolManaged, &ib);
    // Indices are two bytes each, so byte 4 is index slot 2 and the eight bytes fill slots 2 to 5
    // of the buffer's six.
    ib->Lock(4, 8, &p, kLockNoOverwrite);  // partial lock from byte 4
    const uint16_t idx[4] = {0, 1, 2, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    d->SetStreamSource(0, vb, sizeof(V68));
    // The base vertex is given here, not in the draw call, yet the draw records it as args[5].
    d->SetIndices(ib, 3);
    // Starts at index slot 2, where the partial lock began, and reads four indices for two strip
    // triangles. Slots 0 and 1 were never written and must not be used.
    d->DrawIndexedPrimitive(kPtTriangleStrip, 0, 4, 2, 2);
    const auto locks = d->CallsOf(CallKind::LockIndexBuffer);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0]->args[0], 4u);
    EXPECT_EQ(locks[0]->args[1], 8u);
    EXPECT_EQ(locks[0]->args[2], kLockNoOverwrite);
    const auto draw = d->CallsOf(CallKind::DrawIndexedPrimitive);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0]->args[3], 2u);
    EXPECT_EQ(draw[0]->args[5], 3u);
    ASSERT_EQ(draw[0]->indices.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        // The recorded indices are the raw 0 to 3. The base is added only when fetching vertices,
        // so index k yields vertex k + 3. The highest is 6 of 8 vertices, hence no outOfRange.
        EXPECT_EQ(draw[0]->indices[k], k);
        EXPECT_EQ(VertexFloat(*draw[0], k, 0), static_cast<float>(k + 3));
    }
    EXPECT_FALSE(draw[0]->outOfRange);
    vb->Release();
    ib->Release();
    // The buffer was still the stream source when it was released. A count of zero shows that the
    // binding did not keep it alive.
    EXPECT_EQ(d->liveVertexBuffers, 0);
    delete d;
}

TEST(RecordingDevice, TextureLevelsAndFullChain) {
    RecordingDevice* d = InstallRecorder();
    Texture* t = nullptr;
    // A level count of 0 asks for the full chain down to 1x1. The longer side decides: 256 halves
    // eight times to reach 1, which makes nine levels. The height reaches 1 at level 6 and stays
    // there.
    ASSERT_EQ(d->CreateTexture(256, 64, 0, 0, kFmtR5G6B5, kPoolManaged, &t), kOk);
    EXPECT_EQ(t->GetLevelCount(), 9u);
    LevelDesc desc{};
    t->GetLevelDesc(8, &desc);
    EXPECT_EQ(desc.width, 1u);
    EXPECT_EQ(desc.height, 1u);
    LockedRect r{};
    t->LockRect(2, &r, 0);
    // Level 2 is 64 pixels wide (256, 128, 64) at two bytes a pixel, so a row takes 128 bytes.
    EXPECT_EQ(r.pitch, 64 * 2);
    t->UnlockRect(2);
    t->Release();
    EXPECT_EQ(d->liveTextures, 0);
    delete d;
}

TEST(VertexFormat, LayoutsOfTheDemoCodes) {
    struct Case {
        uint32_t fvf, stride;
        bool screen;
    };
    // Each row is a format code, the bytes per vertex and whether positions are already in screen
    // space. A wrong stride would shift every vertex after the first.
    const Case cases[] = {{18, 24, false},  {66, 16, false},  {68, 20, true},
                          {260, 24, true},  {274, 32, false}, {324, 28, true},
                          {338, 36, false}, {450, 28, false}, {514, 28, false}};
    for (const Case& c : cases) {
        const VertexLayout l = LayoutOfVertexFormat(c.fvf);
        EXPECT_TRUE(l.valid) << c.fvf;
        EXPECT_EQ(l.stride, c.stride) << c.fvf;
        EXPECT_EQ(l.screenSpace, c.screen) << c.fvf;
    }
    EXPECT_EQ(LayoutOfVertexFormat(450).specularOffset, 16u);
    // The second coordinate pair starts at byte 20 and takes two floats, which ends exactly at the
    // stride of 28.
    EXPECT_EQ(LayoutOfVertexFormat(514).texCoordOffset[1], 20u);
}
