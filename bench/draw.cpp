// draw.cpp - a frame of 100k untextured rectangles through the draw_rectangle built-in (argument
// values read by the typed readers, the rectangle drawer, the batcher) and a frame of 100k
// textured quads through the page-entry drawer that sprite drawing stands on, each beside the
// plain path that writes the same vertices into one array, uploads it whole and draws it at once.
// Headless (SDL's offscreen driver); one-pixel shapes so that the rasteriser's fill does not hide
// the submission cost. The closing lines give each path's rate over the plain one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "ratio_reporter.h"
#include "room/builtins_graphics.h"
#include "gfx/device/device.h"
#include "gfx/state/draw_state.h"
#include "gfx/gl/gl_device.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/value/value.h"

namespace {

constexpr int32_t kShapes = 100000;
constexpr int32_t kSize = 256;

inline float X(int32_t i) { return static_cast<float>(i % kSize); }
inline float Y(int32_t i) { return static_cast<float>((i / kSize) % kSize); }
inline uint32_t Colour(int32_t i) { return static_cast<uint32_t>(i * 2654435761u >> 8) & 0xFFFFFFu; }

struct Device {
    PlatformWindowHandle window = nullptr;
    CTexture* target = nullptr;
    int32_t page = -1;
    CTPageEntry entry{};

    bool Start() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Console_Init();
        Error_Init();
        Timing_Init();
        if (!PlatformGL_InitVideo(nullptr)) return false;
        GR_Device_InitModule();
        Draw_InitModule();
        window = PlatformGL_CreateWindow("bench", kSize, kSize, false);
        if (!window || !GR_D3D_Init(window, kSize, kSize, 0)) return false;
        target = CTexture_Create(kSize, kSize, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
        GR_D3D_SetTarget(0, target);
        GR_SetViewport(0, 0, kSize, kSize);
        GR_SetViewArea(0, 0, kSize, kSize, 0);
        std::vector<uint32_t> texels(64 * 64, 0xFFFFFFFFu);
        page = GR_Texture_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
        entry = CTPageEntry{8, 8, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(page)};
        Function_Graphics_Register();
        return page >= 0;
    }
    void Stop() {
        Code_Function_Free();
        GR_Device_ShutdownModule();
        PlatformGL_DestroyWindow(window);
        PlatformGL_ShutdownVideo();
    }
};

Device g_device;

void BeginFrame() {
    GR_D3D_BeginScene();
    GR_D3D_SetTarget(0, g_device.target);
}
// Answers the frame's draw calls.
uint32_t EndFrame() {
    uint32_t draws = VertexBuilder_GetStats().drawCalls;
    GR_D3D_EndScene();
    GfxGL_Finish();
    return draws;
}

TRoutine Routine(const char* name) {
    int id = -1;
    TRoutine routine = nullptr;
    if (Code_Function_Find(name, &id)) Code_Function_Get(id, nullptr, &routine, nullptr);
    return routine;
}

// One frame of draw_rectangle calls: per call, the argument values as a script call leaves them.
uint32_t RectanglesFrame(TRoutine drawRectangle, TRoutine setColour) {
    BeginFrame();
    RValue args[5], result;
    Value_InitUndefined(&result);
    for (int32_t i = 0; i < kShapes; ++i) {
        Value_SetReal(&args[0], Colour(i));
        setColour(&result, nullptr, nullptr, 1, args);
        Value_SetReal(&args[0], X(i));
        Value_SetReal(&args[1], Y(i));
        Value_SetReal(&args[2], X(i));
        Value_SetReal(&args[3], Y(i));
        Value_SetReal(&args[4], 0);
        drawRectangle(&result, nullptr, nullptr, 5, args);
    }
    return EndFrame();
}

uint32_t TexturedQuadsFrame() {
    BeginFrame();
    for (int32_t i = 0; i < kShapes; ++i) {
        GR_TPageEntry_DrawExt(&g_device.entry, 0, 0, X(i), Y(i), 1, 1, 0, Colour(i), 1);
    }
    return EndFrame();
}

// The plain path: the same six vertices a shape, in one array, uploaded whole and drawn at once.
struct PlainPath {
    std::vector<Vertex24> vertices = std::vector<Vertex24>(static_cast<size_t>(kShapes) * 6);
    GfxGLBuffer buffer;

    PlainPath() { VertexBuffer_CreateDevice(&buffer, 24, kShapes * 6, 2); }
    ~PlainPath() { VertexBuffer_ReleaseDevice(&buffer); }
    void Frame(CTexture* texture, float u0, float v0, float u1, float v1) {
        for (int32_t i = 0; i < kShapes; ++i) {
            Vertex24* v = &vertices[static_cast<size_t>(i) * 6];
            float x = X(i), y = Y(i);
            uint32_t c = 0xFF000000u | Colour(i);
            v[0] = {u0, v0, c, x, y, 0};
            v[1] = {u1, v0, c, x + 1, y, 0};
            v[2] = {u1, v1, c, x + 1, y + 1, 0};
            v[3] = {u1, v1, c, x + 1, y + 1, 0};
            v[4] = {u0, v1, c, x, y + 1, 0};
            v[5] = {u0, v0, c, x, y, 0};
        }
        VertexBuffer_UpdateDevice(&buffer, vertices.data(), static_cast<int32_t>(vertices.size() * sizeof(Vertex24)));
        VertexBuffer_DrawDevice(PRIM_TRIANGLELIST, kShapes * 6, 0, 24, texture, &buffer);
        GfxGL_Finish();
    }
};

void Rate(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(kShapes) * state.iterations());
}

void BM_Builtin_Rectangles(benchmark::State& state) {
    TRoutine drawRectangle = Routine("draw_rectangle"), setColour = Routine("draw_set_colour");
    uint32_t draws = 0;
    for (auto _ : state) draws = RectanglesFrame(drawRectangle, setColour);
    state.counters["draws_per_frame"] = draws;
    Rate(state);
}
BENCHMARK(BM_Builtin_Rectangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Plain_Rectangles(benchmark::State& state) {
    PlainPath plain;
    for (auto _ : state) plain.Frame(GR_GetWhiteTexture(), 0, 0, 0, 0);
    Rate(state);
}
BENCHMARK(BM_Plain_Rectangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Builtin_TexturedQuads(benchmark::State& state) {
    uint32_t draws = 0;
    for (auto _ : state) draws = TexturedQuadsFrame();
    state.counters["draws_per_frame"] = draws;
    Rate(state);
}
BENCHMARK(BM_Builtin_TexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Plain_TexturedQuads(benchmark::State& state) {
    PlainPath plain;
    const float u0 = 8 / 64.0f, u1 = 9 / 64.0f;
    for (auto _ : state) plain.Frame(GR_Texture_GetTexture(g_device.page), u0, u0, u1, u1);
    Rate(state);
}
BENCHMARK(BM_Plain_TexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    // A few frames first: the rasteriser compiles its pipeline variants on first use, and the
    // batcher's staging area and buffer ring grow to their working size.
    {
        PlainPath plain;
        TRoutine drawRectangle = Routine("draw_rectangle"), setColour = Routine("draw_set_colour");
        for (int i = 0; i < 3; ++i) {
            RectanglesFrame(drawRectangle, setColour);
            TexturedQuadsFrame();
            plain.Frame(GR_GetWhiteTexture(), 0, 0, 0, 0);
        }
    }
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Builtin_", "BM_Plain_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
