// model3d.cpp - a 3D model of 10,000 triangles drawn 100 times a frame (the model's cached static
// buffers after its first draw) beside one plain static vertex buffer of the same triangles drawn
// 100 times, in the same run. Headless: SDL's offscreen driver; the triangles are tiny and sit
// between pixel centres so the rasteriser's fill does not hide the submission cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "ratio_reporter.h"
#include "draw/legacy3d/legacy3d.h"
#include "draw/legacy3d/model.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/device.h"
#include "gfx/device/view.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "platform/gl_context.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

#include "bench_support.h"

namespace {

constexpr int32_t kTriangles = 10000;
constexpr int32_t kDrawsPerFrame = 100;
constexpr int32_t kSize = 128;

std::vector<Vertex36> Triangles() {
    std::vector<Vertex36> v;
    for (int32_t i = 0; i < kTriangles; ++i) {
        const float x = float(i % kSize) + 0.6f, y = float((i / kSize) % kSize) + 0.6f;
        v.push_back({x, y, 0, 0, 0, -1, 0xFFFFFFFEu, 0, 0});
        v.push_back({x + 0.2f, y, 0, 0, 0, -1, 0xFFFFFFFEu, 0, 0});
        v.push_back({x, y + 0.2f, 0, 0, 0, -1, 0xFFFFFFFEu, 0, 0});
    }
    return v;
}

struct Bench : BenchDevice {
    int32_t model = -1;
    GfxGLBuffer plain;

    bool Start() {
        if (!BenchDevice::Start(kSize, kSize)) return false;
        BindTarget();
        GR_DrawState_InitModule();
        GR_SetColour(0xFFFFFF);
        const std::vector<Vertex36> vertices = Triangles();
        // The model: one triangle-list primitive of every vertex, as a script records it.
        model = C3DModel_Create();
        ModelCommand begin;
        begin.kind = MODEL_PRIMITIVE_BEGIN;
        begin.SetF(0, float(PRIM3D_TRIANGLES));
        ModelCommand end;
        end.kind = MODEL_PRIMITIVE_END;
        for (size_t i = 0; i < vertices.size(); ++i) {
            // The staging list hands a triangle list over in runs of 999 vertices.
            if (i % 999 == 0) {
                if (i) C3DModel_AddCommand(model, end);
                C3DModel_AddCommand(model, begin);
            }
            ModelCommand v;
            v.kind = MODEL_VERTEX;
            v.SetF(0, vertices[i].x);
            v.SetF(1, vertices[i].y);
            v.SetF(2, vertices[i].z);
            C3DModel_AddCommand(model, v);
        }
        C3DModel_AddCommand(model, end);
        VertexBuffer_CreateDevice(&plain, 36, int32_t(vertices.size()), 0);
        VertexBuffer_UpdateDevice(&plain, vertices.data(), int32_t(vertices.size() * sizeof(Vertex36)));
        return true;
    }
    void Stop() {
        VertexBuffer_ReleaseDevice(&plain);
        C3DModel_FreeAll();
        BenchDevice::Stop();
    }
};

Bench g_bench;

void Frame(bool model) {
    GR_D3D_BeginScene();
    GR_D3D_SetTarget(0, g_bench.target);
    for (int32_t i = 0; i < kDrawsPerFrame; ++i) {
        if (model) C3DModel_Draw(g_bench.model, 0, 0, 0, Legacy3DTexture{});
        else VertexBuffer_DrawDevice(PRIM3D_TRIANGLES, kTriangles * 3, 0, 36, nullptr, &g_bench.plain);
    }
    GR_D3D_EndScene();
    GfxGL_Finish();
}

void BM_ModelDraw100(benchmark::State& state) {
    for (auto _ : state) Frame(true);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelDraw100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PlainBufferDraw100(benchmark::State& state) {
    for (auto _ : state) Frame(false);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainBufferDraw100)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    if (!g_bench.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    for (int i = 0; i < 3; ++i) {  // the model's first draw builds its buffers; the rasteriser warms up
        Frame(true);
        Frame(false);
    }
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_ModelDraw100", "BM_PlainBufferDraw100"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_bench.Stop();
    return 0;
}
