// vertex_buffer.cpp - a frozen vertex buffer of one million triangles submitted every frame,
// beside a plain static GL buffer of the same vertices drawn directly (what the driver can take at
// best), in the same run. Headless: SDL's offscreen driver; the triangles cover no pixel centre, so
// the rasteriser's fill does not hide the submission cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_buffer.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/batch/vertex_format.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

#include "bench_support.h"

namespace {

// The same million triangles are stored twice, once in a frozen vertex buffer and once in a plain
// device buffer, and Frame draws either copy into the same target. Start fills both before any
// benchmark runs, so the timed loops contain only submission and the finish. Since vertices,
// format and scene calls are shared, the difference between the two results is the cost of the
// frozen buffer's own path.
constexpr int32_t kTriangles = 1000000;
constexpr int32_t kSize = 256;

// The layout has to match the format registered in Start: two floats, then a packed colour, 12
// bytes together.
struct Vertex {
    float x, y;
    uint32_t colour;
};

std::vector<Vertex> Triangles() {
    std::vector<Vertex> v(static_cast<size_t>(kTriangles) * 3);
    for (int32_t i = 0; i < kTriangles; ++i) {
        // Triangle 257 has its corner at (1.6, 1.6) and reaches to 1.8 on each axis, so it lies
        // beyond the pixel centre at 1.5 and short of the next at 2.5. Positions repeat after 256
        // * 256 triangles.
        const float x = static_cast<float>(i % kSize) + 0.6f, y = static_cast<float>((i / kSize) % kSize) + 0.6f;
        // The product wraps as unsigned, and the shift leaves 24 bits, so the alpha byte stays
        // 0xFF. Triangle 1 gets 0xFF9E3779.
        const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        v[3 * static_cast<size_t>(i)] = {x, y, colour};
        v[3 * static_cast<size_t>(i) + 1] = {x + 0.2f, y, colour};
        v[3 * static_cast<size_t>(i) + 2] = {x, y + 0.2f, colour};
    }
    return v;
}

struct Bench : BenchDevice {
    int32_t format = 0;
    CVertexBuffer* frozen = nullptr;
    GfxGLBuffer plain;

    bool Start() {
        if (!BenchDevice::Start(kSize, kSize)) return false;
        BindTarget();

        auto* f = new CVertexFormat();
        // The elements must be added in the order of the fields in Vertex, because the raw structs
        // are copied into the buffers.
        f->AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION, 1);
        f->AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 2);
        format = VertexFormat_Register(f);
        const std::vector<Vertex> vertices = Triangles();
        // 3,000,000 vertices of 12 bytes make 36,000,000, which also fits the signed size passed
        // further down.
        const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));

        VertexBuffer_InitModule();
        frozen = VertexBuffer_Get(VertexBuffer_Create(bytes));
        std::memcpy(frozen->data, vertices.data(), bytes);
        // The memcpy goes round the usual vertex-by-vertex writing, so write position, vertex
        // count and format are set by hand. That has to happen before the freeze, which works from
        // this state.
        frozen->writePosition = bytes;
        frozen->vertexCount = static_cast<int32_t>(vertices.size());
        frozen->contentsFormat = format;
        VertexBuffer_Freeze(frozen);

        VertexBuffer_CreateDevice(&plain, static_cast<uint32_t>(format), static_cast<int32_t>(vertices.size()), 0);
        VertexBuffer_UpdateDevice(&plain, vertices.data(), static_cast<int32_t>(bytes));
        // Start fails unless the freeze took hold; otherwise the benchmark would time an unfrozen
        // buffer under the frozen name.
        return frozen->frozen == 1;
    }
    // Both buffers are released while the device still exists.
    void Stop() {
        VertexBuffer_ReleaseDevice(&plain);
        VertexBuffer_FreeAll();
        BenchDevice::Stop();
    }
};

Bench g_bench;

// Scene, target and finish are the same for both paths; only the draw call in the middle differs.
void Frame(bool frozen) {
    GR_D3D_BeginScene();
    GR_D3D_SetTarget(0, g_bench.target);
    if (frozen) {
        VertexBuffer_Submit(g_bench.frozen, PRIM_TRIANGLELIST, nullptr);
    } else {
        VertexBuffer_DrawDevice(PRIM_TRIANGLELIST, kTriangles * 3, 0, static_cast<uint32_t>(g_bench.format), nullptr,
                                &g_bench.plain);
    }
    GR_D3D_EndScene();
    GfxGL_Finish();
}

void BM_FrozenVertexBuffer(benchmark::State& state) {
    for (auto _ : state) Frame(true);
    // As a rate, the total is divided by elapsed wall-clock time, because the benchmark is
    // registered with real time.
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(kTriangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrozenVertexBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainStaticBuffer(benchmark::State& state) {
    for (auto _ : state) Frame(false);
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(kTriangles) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainStaticBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!g_bench.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    // A few frames first: the rasteriser compiles its pipeline variants on first use.
    for (int i = 0; i < 3; ++i) {
        // Both paths are warmed up, so that neither one carries first-use costs into its timing.
        Frame(true);
        Frame(false);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.Stop();
    return 0;
}
