// Frame rates of the OpenGL device on the headless back end, each against
// an empty frame (clear and present) measured in the same run:
//   - the comet load: 1,024 textured two-triangle DrawPrimitiveUP calls,
//     additive blending, with the draws gathered into one GL draw and one
//     by one;
//   - a 20,000-triangle indexed mesh with the depth test.
// Every frame ends with a read-back so that all of its drawing is finished
// inside the measured time. Present pacing is off. Each benchmark also
// reports the GL calls, state calls and draws of a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "device/gl_device.h"
#include "platform/gl_context.h"
#include "platform/platform.h"

namespace {

// 28 bytes, handed to DrawPrimitiveUP as the stride; the positions are already in pixels, so
// CometFrame sets no transforms.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
struct MeshVertex {
    float x, y, z;
    uint32_t diffuse;
};

// Made by the first OpenDevice that succeeds and then shared by the benchmarks, so render states
// set by one are still in force when the next starts.
Device* gBenchDevice = nullptr;
Texture* gSprite = nullptr;
std::vector<uint8_t> gFrame;
GlDeviceControl* gBenchControl = nullptr;

// Null when the window or the GL context can't be made; the benchmarks then skip with an error
// instead of drawing.
Device* OpenDevice() {
    if (gBenchDevice) return gBenchDevice;
    // The last argument, 0, keeps a driver already chosen in the environment. This has to come
    // before the window is made, since SDL reads the variable when its video starts.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!PlatformCreateWindow() || !GlContextCreate()) return nullptr;
    GlDeviceConfig config;
    config.refreshRate = 60;
    config.options.pacing = false;
    gBenchDevice = CreateGlDevice(config, &gBenchControl);
    gDevice = gBenchDevice;
    // A 32 x 32 soft sprite.
    gBenchDevice->CreateTexture(32, 32, 1, 0, kFmtA8R8G8B8, kPoolManaged, &gSprite);
    LockedRect r;
    gSprite->LockRect(0, &r, 0);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // 15.5 is the middle of texels 0..31. A texel next to it lies 0.71 away, giving f =
            // 0.956 and b = 244; a corner lies 21.9 away, where the max turns a negative value
            // into 0.
            const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            const float f = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 16.0f);
            const auto b = static_cast<uint32_t>(std::lrintf(f * 255.0f));
            // The fade is in the colour channels as well as in alpha, because one-plus-one
            // blending adds colour without looking at source alpha.
            const uint32_t texel = (b << 24) | (b << 16) | (b << 8) | b;
            std::memcpy(static_cast<uint8_t*>(r.bits) + y * 128 + x * 4, &texel, 4);
        }
    gSprite->UnlockRect(0);
    return gBenchDevice;
}

// The three benchmarks share this ending, so presenting and reading back cost each of them alike
// and EmptyFrame shows that cost nearly alone.
void EndFrame(Device* d) {
    d->EndScene();
    d->Present();
    gBenchControl->ReadBack(&gFrame);
}

// Frames per second and the GL work of a frame, from the totals before the
// loop.
void Report(benchmark::State& state, const GlCallCounts& before) {
    // The totals keep running across benchmarks, so only differences count: 500 before and 2,500
    // after 10 frames make 200 a frame.
    const GlCallCounts after = GlCallTotals();
    const auto frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["GL/frame"] = static_cast<double>(after.calls - before.calls) / frames;
    state.counters["state/frame"] =
        static_cast<double>(after.stateCalls - before.stateCalls) / frames;
    state.counters["draws/frame"] = static_cast<double>(after.draws - before.draws) / frames;
}

void EmptyFrame(benchmark::State& state) {
    Device* d = OpenDevice();
    if (!d) {
        state.SkipWithError("no OpenGL");
        return;
    }
    // Taken after OpenDevice, so that creating the device and the sprite is not counted as frame
    // work.
    const GlCallCounts before = GlCallTotals();
    for (auto _ : state) {
        d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
        d->BeginScene(kSceneDrawn);
        EndFrame(d);
    }
    Report(state, before);
}

void CometFrame(benchmark::State& state, bool batching) {
    Device* d = OpenDevice();
    if (!d) {
        state.SkipWithError("no OpenGL");
        return;
    }
    std::vector<ScreenVertex> quads(1024 * 4);
    // A fixed seed gives both batching variants the same comets, so their results differ by the
    // batching and not by the picture.
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 1024; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // x runs over 0..607 and y over 60..387, so the 32-pixel quads reach no further than x =
        // 639 and y = 419.
        const float x = static_cast<float>(seed % 608),
                    y = static_cast<float>((seed >> 10) % 328) + 60;
        const uint32_t c = 0xFF000000u | (seed & 0x00FFFFFFu);
        ScreenVertex* q = &quads[i * 4];
        // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
        // edge from q[1] to q[2].
        q[0] = {x, y, 1, 1, c, 0, 0};
        q[1] = {x + 32, y, 1, 1, c, 1, 0};
        q[2] = {x, y + 32, 1, 1, c, 0, 1};
        q[3] = {x + 32, y + 32, 1, 1, c, 1, 1};
    }
    gBenchControl->SetBatching(batching);
    const GlCallCounts before = GlCallTotals();
    for (auto _ : state) {
        d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
        d->BeginScene(kSceneDrawn);
        d->SetRenderState(kRsZEnable, 0);
        d->SetRenderState(kRsCullMode, kCullNone);
        d->SetRenderState(kRsLighting, 0);
        d->SetRenderState(kRsAlphaBlendEnable, 1);
        d->SetRenderState(kRsSrcBlend, kBlendOne);
        d->SetRenderState(kRsDestBlend, kBlendOne);
        d->SetTexture(0, gSprite);
        d->SetVertexShader(kFvfScreen);
        // One call for each quad on purpose: the 1,024 small draws are the load that batching is
        // measured on.
        for (uint32_t i = 0; i < 1024; ++i)
            d->DrawPrimitiveUP(kPtTriangleStrip, 2, &quads[i * 4], sizeof(ScreenVertex));
        EndFrame(d);
    }
    Report(state, before);
    // Puts back what later benchmarks rely on: they don't choose a batching mode, and
    // IndexedMeshFrame doesn't set alpha blending itself.
    gBenchControl->SetBatching(true);
    d->SetRenderState(kRsAlphaBlendEnable, 0);
}

void IndexedMeshFrame(benchmark::State& state) {
    Device* d = OpenDevice();
    if (!d) {
        state.SkipWithError("no OpenGL");
        return;
    }
    // A 100 x 100 cell wavy grid: 20,000 triangles.
    constexpr uint32_t kCells = 100, kSide = kCells + 1;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    // 101 x 101 = 10,201 vertices, few enough for 16-bit indices. The index buffer below holds 100
    // x 100 x 6 = 60,000 of them at 2 bytes each.
    d->CreateVertexBuffer(kSide * kSide * sizeof(MeshVertex), kUsageWriteOnly, kFvfPosDiffuse,
                          kPoolManaged, &vb);
    d->CreateIndexBuffer(kCells * kCells * 6 * 2, kUsageWriteOnly, kFmtIndex16, kPoolManaged, &ib);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    auto* v = static_cast<MeshVertex*>(p);
    for (uint32_t j = 0; j < kSide; ++j)
        for (uint32_t i = 0; i < kSide; ++i) {
            const float x = static_cast<float>(i) / kCells * 2 - 1,
                        y = static_cast<float>(j) / kCells * 2 - 1;
            // x and y span -1..1 and z stays within 0.25..0.75, so the grid fits the clip volume
            // with identity matrices. i and j end at 100, so i * 2 and j * 2 reach 200 and stay
            // inside their colour bytes.
            v[j * kSide + i] = {x, y, 0.5f + 0.25f * std::sin(x * 9.0f) * std::cos(y * 7.0f),
                                0xFF000000u | (i * 2 << 16) | (j * 2 << 8) | 0x40};
        }
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    auto* idx = static_cast<uint16_t*>(p);
    for (uint32_t j = 0; j < kCells; ++j)
        for (uint32_t i = 0; i < kCells; ++i) {
            // a and b are neighbours in one row, c and e those below them in the next. For i = 0,
            // j = 1 they are 101, 102, 202 and 203, and the cell's six indices start at 600. The
            // triangles a c b and b c e share the edge b c.
            const auto a = static_cast<uint16_t>(j * kSide + i);
            const auto b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + kSide),
                       e = static_cast<uint16_t>(a + kSide + 1);
            uint16_t* o = idx + (j * kCells + i) * 6;
            o[0] = a;
            o[1] = c;
            o[2] = b;
            o[3] = b;
            o[4] = c;
            o[5] = e;
        }
    ib->Unlock();
    Matrix id{};
    for (int i = 0; i < 4; ++i) id.m[i][i] = 1.0f;
    // Taken after the buffers are filled, which leaves their creation and upload out of the
    // per-frame counts.
    const GlCallCounts before = GlCallTotals();
    for (auto _ : state) {
        d->Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
        d->BeginScene(kSceneDrawn);
        d->SetRenderState(kRsZEnable, 1);
        d->SetRenderState(kRsZWriteEnable, 1);
        d->SetRenderState(kRsZFunc, kCmpLessEqual);
        d->SetRenderState(kRsCullMode, kCullNone);
        d->SetRenderState(kRsLighting, 0);
        // The sprite may still be bound from CometFrame; the mesh has no texture coordinates.
        d->SetTexture(0, nullptr);
        d->SetTransform(kTsWorld, &id);
        d->SetTransform(kTsView, &id);
        d->SetTransform(kTsProjection, &id);
        d->SetVertexShader(kFvfPosDiffuse);
        d->SetStreamSource(0, vb, sizeof(MeshVertex));
        d->SetIndices(ib, 0);
        d->DrawIndexedPrimitive(kPtTriangleList, 0, kSide * kSide, 0, kCells * kCells * 2);
        EndFrame(d);
    }
    Report(state, before);
    // The benchmark library may call this function several times while it settles on an iteration
    // count, so each call frees the buffers it made.
    vb->Release();
    ib->Release();
}

}  // namespace

// Real time is used because drawing may run outside this thread's CPU time, which would make the
// frame rates look too high.
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(CometFrame, gathered, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK_CAPTURE(CometFrame, one_by_one, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(IndexedMeshFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
