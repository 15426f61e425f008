// batcher.cpp - 100k textured quads a frame through the vertex batcher into an offscreen target,
// beside the plain path that uploads the same vertices in one buffer and draws them at once (what
// the GL driver can take at best). Headless: SDL's offscreen driver; quads are one pixel so that
// the rasteriser's fill does not hide the submission cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

#include "bench_support.h"

namespace {

constexpr int32_t kQuads = 100000;
constexpr int32_t kSize = 256;

// Writes the six vertices of quad i: a one-pixel square somewhere in the target.
inline void WriteQuad(Vertex24* v, int32_t i) {
    float x = static_cast<float>(i % kSize), y = static_cast<float>((i / kSize) % kSize);
    uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    v[0] = {0, 0, colour, x, y, 0};
    v[1] = {1, 0, colour, x + 1, y, 0};
    v[2] = {0, 1, colour, x, y + 1, 0};
    v[3] = {1, 0, colour, x + 1, y, 0};
    v[4] = {1, 1, colour, x + 1, y + 1, 0};
    v[5] = {0, 1, colour, x, y + 1, 0};
}

BenchDevice g_device;

// One frame of quads through the batcher; answers its draw calls.
uint32_t BatcherFrame(CTexture* page) {
    GR_D3D_BeginScene();
    GR_D3D_SetTarget(0, g_device.target);
    for (int32_t i = 0; i < kQuads; ++i) {
        WriteQuad(static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, page, 24, 6)), i);
    }
    uint32_t draws = VertexBuilder_GetStats().drawCalls;
    GR_D3D_EndScene();
    GfxGL_Finish();
    return draws;
}

// The same vertices written into one array, uploaded whole and drawn at once.
struct PlainPath {
    std::vector<Vertex24> vertices = std::vector<Vertex24>(static_cast<size_t>(kQuads) * 6);
    GfxGLBuffer buffer;

    PlainPath() { VertexBuffer_CreateDevice(&buffer, 24, kQuads * 6, 2); }
    ~PlainPath() { VertexBuffer_ReleaseDevice(&buffer); }
    void Frame(CTexture* page) {
        for (int32_t i = 0; i < kQuads; ++i) WriteQuad(&vertices[static_cast<size_t>(i) * 6], i);
        VertexBuffer_UpdateDevice(&buffer, vertices.data(), static_cast<int32_t>(vertices.size() * sizeof(Vertex24)));
        VertexBuffer_DrawDevice(PRIM_TRIANGLELIST, kQuads * 6, 0, 24, page, &buffer);
        GfxGL_Finish();
    }
};

void BM_BatcherQuads(benchmark::State& state) {
    CTexture* page = GR_D3D_GetDefaultTexture();
    uint32_t draws = 0;
    for (auto _ : state) draws = BatcherFrame(page);
    state.counters["draws_per_frame"] = draws;
    state.counters["quads_per_second"] =
        benchmark::Counter(static_cast<double>(kQuads) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatcherQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainOneBufferQuads(benchmark::State& state) {
    CTexture* page = GR_D3D_GetDefaultTexture();
    PlainPath plain;
    for (auto _ : state) plain.Frame(page);
    state.counters["quads_per_second"] =
        benchmark::Counter(static_cast<double>(kQuads) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainOneBufferQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start(kSize, kSize)) return 1;
    g_device.BindTarget();
    benchmark::Initialize(&argc, argv);
    // A few frames first: the rasteriser compiles its pipeline variants on first use, and the
    // batcher's staging area and buffer ring grow to their working size.
    {
        PlainPath plain;
        for (int i = 0; i < 3; ++i) {
            BatcherFrame(GR_D3D_GetDefaultTexture());
            plain.Frame(GR_D3D_GetDefaultTexture());
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
