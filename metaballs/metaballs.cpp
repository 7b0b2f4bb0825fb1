// The metaball engine's device side: buffers, the per-frame build into the
// locked buffers, and the two draw passes.
#include "metaballs/metaballs.h"

#include "textures/texture_table.h"

const Matrix kMetaballView = {{
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 4.0f, 1.0f},
}};

const Matrix kMetaballProjection = {{
    {2.4142926f, 0.0f, 0.0f, 0.0f},
    {0.0f, 4.2920756f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0001f, 1.0f},
    {0.0f, 0.0f, -0.010001f, 0.0f},
}};

const Matrix kMetaballTextureMatrix = {{
    {0.5f, 0.0f, 0.0f, 0.0f},
    {0.0f, -0.5f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.5f, 0.5f, 0.0f, 1.0f},
}};

namespace {

constexpr uint32_t kSurfaceFvf = kFvfPosNormalTex;

Material InitialMaterial() {
    Material m{};
    m.diffuse = ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    m.ambient = ColorValue{0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

Light InitialLight() {
    Light l{};
    l.type = kLightDirectional;
    l.diffuse = ColorValue{1.0f, 1.0f, 1.0f, 1.0f};
    l.direction = Vector3{0.0f, 1.0f, 0.0f};
    return l;
}

// Locks both buffers whole, builds the surface into them and unlocks.
// A failed lock leaves an empty surface.
SurfaceStats BuildIntoBuffers(MetaballEngine* e) {
    void* vertices = nullptr;
    void* indices = nullptr;
    if (e->vertexBuffer)
        e->vertexBuffer->Lock(0, kSurfaceVertexBufferBytes, &vertices, kLockDiscard);
    if (e->indexBuffer) e->indexBuffer->Lock(0, kSurfaceIndexBufferBytes, &indices, kLockDiscard);
    SurfaceStats stats{};
    if (vertices && indices && e->work) {
        const SurfaceTarget target{static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices),
                                   nullptr};
        stats = BuildSurface(e->params.term, e->params.threshold, e->balls, e->params.ballCount,
                             e->work, target);
    }
    if (e->indexBuffer) e->indexBuffer->Unlock();
    if (e->vertexBuffer) e->vertexBuffer->Unlock();
    return stats;
}

void DrawPasses(const MetaballEngine* e, const SurfaceStats& s) {
    Device* d = gDevice;
    const uint32_t triangles = s.indexCount / 3;
    // Depth only: the blend keeps the colour, the depth buffer takes the
    // nearest surface.
    d->SetVertexShader(kSurfaceFvf);
    d->SetStreamSource(0, e->vertexBuffer, kSurfaceVertexSize);
    d->SetIndices(e->indexBuffer, 0);
    d->SetTexture(0, nullptr);
    d->SetRenderState(kRsCullMode, kCullCCW);
    d->SetRenderState(kRsLighting, 0);
    d->SetRenderState(kRsAlphaBlendEnable, 1);
    d->SetRenderState(kRsSrcBlend, kBlendZero);
    d->SetRenderState(kRsDestBlend, kBlendOne);
    d->DrawIndexedPrimitive(kPtTriangleList, 0, s.vertexCount, 0, triangles);

    // Lit and sphere-mapped: with the depth test at less-or-equal only the
    // front-most surface of the first pass is blended, once.
    Texture* texture = nullptr;
    if (e->params.textureSlot >= 0 && e->params.textureSlot < kTextureSlots) {
        texture = gTextures[e->params.textureSlot].texture;
    }
    d->SetTexture(0, texture);
    d->SetTransform(kTsTexture0, &kMetaballTextureMatrix);
    d->SetTextureStageState(0, kTssTextureTransformFlags, kTtffCount2);
    d->SetTextureStageState(0, kTssTexCoordIndex, kTciCameraSpaceNormal);
    d->SetMaterial(&e->material);
    d->SetLight(0, &e->light);
    d->LightEnable(0, true);
    d->SetRenderState(kRsLighting, 1);
    d->SetRenderState(kRsSrcBlend, e->params.srcBlend);
    d->SetRenderState(kRsDestBlend, e->params.destBlend);
    d->SetRenderState(kRsShadeMode, kShadeGouraud);
    d->DrawIndexedPrimitive(kPtTriangleList, 0, s.vertexCount, 0, triangles);

    // Culling, lighting, blending and shade mode stay as set.
    d->SetTextureStageState(0, kTssTextureTransformFlags, kTtffDisable);
    d->SetTextureStageState(0, kTssTexCoordIndex, 0);
    d->LightEnable(0, false);
}

}  // namespace

MetaballEngine* CreateMetaballs(const MetaballParams& params) {
    auto* e = new MetaballEngine{};
    e->params = params;
    if (e->params.ballCount < 0) e->params.ballCount = 0;
    if (e->params.ballCount > kMaxBalls) e->params.ballCount = kMaxBalls;
    e->world = IdentityMatrix();
    e->material = InitialMaterial();
    e->light = InitialLight();
    // Creation results are not checked: a missing buffer only leaves the
    // surface undrawn.
    gDevice->CreateIndexBuffer(kSurfaceIndexBufferBytes, kUsageDynamic, kFmtIndex16, kPoolSystemMem,
                               &e->indexBuffer);
    gDevice->CreateVertexBuffer(kSurfaceVertexBufferBytes, kUsageDynamic, kSurfaceFvf,
                                kPoolSystemMem, &e->vertexBuffer);
    e->work = CreateMetaballWork();
    return e;
}

namespace {

// Builds the surface into the instance's buffers for the current ball
// positions and draws both passes, without touching the motion clock.
void DrawMetaballSurface(MetaballEngine* e, bool drawn) {
    gDevice->SetTransform(kTsWorld, &e->world);
    gDevice->SetTransform(kTsView, &kMetaballView);
    gDevice->SetTransform(kTsProjection, &kMetaballProjection);
    // A frame that draws nothing needs no surface: the next one builds its
    // own. The passes still set their states, which later frames inherit.
    e->lastFrame = drawn ? BuildIntoBuffers(e) : SurfaceStats{};
    DrawPasses(e, e->lastFrame);
}

}  // namespace

void RunMetaballFrame(MetaballEngine* e, float* motionClock, float frameTime, bool drawn) {
    *motionClock += frameTime;
    PlaceBalls(*motionClock, e->params.ballCount, e->balls);
    DrawMetaballSurface(e, drawn);
}

void DestroyMetaballs(MetaballEngine* e) {
    if (!e) return;
    DestroyMetaballWork(e->work);
    if (e->indexBuffer) e->indexBuffer->Release();
    if (e->vertexBuffer) e->vertexBuffer->Release();
    delete e;
}
