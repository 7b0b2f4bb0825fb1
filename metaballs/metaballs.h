// The metaball engine: a handful of balls moving on the unit sphere, turned
// into a closed surface every frame (polygonizer.h) and drawn in two passes,
// depth only and then lit and sphere-mapped through camera-space normals.
// Each scene that shows metaballs owns one instance, made with its own
// parameters in its initialiser and destroyed in its cleanup.
//
// Use, once per frame of the scene's window:
//   set depth test on, depth writes on, D3DCMP_LESSEQUAL-style kCmpLessEqual;
//   write engine->world and engine->material.diffuse;
//   RunMetaballFrame(engine, &motionClock, frameTime, drawn);
#pragma once

#include "device/device.h"
#include "metaballs/polygonizer.h"
#include "textures/texture_table.h"

struct MetaballParams {
    int ballCount;  // 1..5: rows of the motion table used
    FieldTerm term;
    float threshold;          // a point is inside when its field is at least this
    TextureSlot textureSlot;  // second-pass texture
    Blend srcBlend;           // second-pass blend factors
    Blend destBlend;
};

// The two instances the demo shows.
constexpr MetaballParams kMetaballsOneParams{
    5, FieldTerm::InverseDistance, 5.0f, kSlotMetaballsOneMap, kBlendOne, kBlendOne};
constexpr MetaballParams kMetaballsTwoParams{
    4, FieldTerm::Quartic, 6.0f, kSlotMetaballsTwoMap, kBlendSrcAlpha, kBlendInvSrcAlpha};

constexpr float kMotionClockStart = 1.0f;  // seconds
constexpr uint32_t kSurfaceVertexBufferBytes = 0x80000;
constexpr uint32_t kSurfaceIndexBufferBytes = 0x8000;

struct MetaballEngine {
    MetaballParams params;
    Matrix world;                // written by the scene before each frame
    Material material;           // the scene writes the diffuse colour each frame
    Light light;                 // directional, along the camera's view
    Ball balls[kMaxBalls];       // this frame's ball centres
    VertexBuffer* vertexBuffer;  // dynamic, system memory, kSurfaceVertexBufferBytes
    IndexBuffer* indexBuffer;    // dynamic, system memory, 16-bit, kSurfaceIndexBufferBytes
    MetaballWork* work;          // caches and cell pool
    SurfaceStats lastFrame;      // what the last frame built
};

// The fixed camera and texture transforms of both instances.
extern const Matrix kMetaballView;           // world (x, y, z) -> camera (x, z, y + 4)
extern const Matrix kMetaballProjection;     // 45 degrees across, 16:9, near 0.01, far 100
extern const Matrix kMetaballTextureMatrix;  // camera normal -> (0.5 nx + 0.5, -0.5 ny + 0.5)

// Makes an instance: index buffer, vertex buffer and working memory, world
// identity, material diffuse white.
MetaballEngine* CreateMetaballs(const MetaballParams& params);

// One frame: advances the caller's motion clock (seconds, from
// kMotionClockStart; it moves only in frames that run the engine) by
// `frameTime`, moves the balls, builds the surface into the buffers and
// draws both passes. In a frame that is not drawn (its draws are left out)
// no surface is built; the passes still set their states.
void RunMetaballFrame(MetaballEngine* engine, float* motionClock, float frameTime, bool drawn);

// Frees the working memory and releases both buffers. Null is allowed.
void DestroyMetaballs(MetaballEngine* engine);
