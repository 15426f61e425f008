// sprites.cpp - the sprite stress scene: 10k, 50k and 100k moving sprites, each an instance with
// its own step routine (moving and bouncing off the room's edges) and drawn by the draw_self
// built-in, through the sprite's page entry, the quad drawer and the batcher, into an 800 x 600
// target on the headless device. Frames per second are reported as the "fps" counter;
// bench/sprites_vs_love.sh runs the same scene in LÖVE beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "room/builtins_graphics.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/code/function_registry.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/value/value.h"

#include "bench_support.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600, kSpriteSize = 32;

struct Device : BenchDevice {
    int32_t sprite = -1;

    bool Start() {
        const auto modules = [] {
            Bench_StartRuntimeCore();
            Instance_Init();
        };
        if (!BenchDevice::Start(kWidth, kHeight, modules, Draw_InitModule)) return false;
        Function_Graphics_Register();
        Sprite_Init();
        // A round 32 x 32 sprite with soft edges, on its own 64 x 64 page like a packed frame.
        std::vector<uint32_t> texels(64 * 64, 0);
        for (int32_t y = 0; y < kSpriteSize; ++y)
            for (int32_t x = 0; x < kSpriteSize; ++x) {
                const int32_t dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
                if (d2 < 256) texels[static_cast<size_t>(y) * 64 + x] = (d2 < 196 ? 0xFF000000u : 0x80000000u) | 0x40C0F0u;
            }
        const int32_t page =
            GR_Texture_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
        if (page < 0) return false;
        sprite = Sprite_Create();
        Sprite_Get(sprite)->SetFrameEntries(
            {{0, 0, kSpriteSize, kSpriteSize, 0, 0, kSpriteSize, kSpriteSize, kSpriteSize, kSpriteSize,
              static_cast<int16_t>(page)}},
            16, 16);
        return true;
    }
    void Stop() {
        Sprite_Free();
        Code_Function_Free();
        BenchDevice::Stop();
    }
};

Device g_device;

// The instance's step: move, and bounce off the room's edges.
struct Mover {
    CInstance* inst;
    float vx, vy;
};
using StepFn = void (*)(Mover&);
void MoverStep(Mover& m) {
    CInstance* i = m.inst;
    i->x += m.vx;
    i->y += m.vy;
    if (i->x < 0 || i->x > kWidth) m.vx = -m.vx;
    if (i->y < 0 || i->y > kHeight) m.vy = -m.vy;
}

struct Scene {
    std::vector<Mover> movers;
    std::vector<StepFn> steps;
    TRoutine drawSelf = nullptr;
    uint32_t draws = 0;

    explicit Scene(int32_t count) {
        int id = -1;
        if (Code_Function_Find("draw_self", &id)) Code_Function_Get(id, nullptr, &drawSelf, nullptr);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int32_t i = 0; i < count; ++i) {
            auto* inst = new CInstance(next() * kWidth, next() * kHeight, 100001 + i, 0, false);
            inst->sprite_index = g_device.sprite;
            movers.push_back({inst, next() * 4 - 2, next() * 4 - 2});
            steps.push_back(MoverStep);
        }
    }
    ~Scene() {
        for (Mover& m : movers) delete m.inst;
    }

    void Frame() {
        GR_D3D_BeginScene();
        GR_D3D_SetTarget(0, g_device.target);
        GR_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewArea(0, 0, kWidth, kHeight, 0);
        GR_D3D_Clear(0xFF202020u, 1.0f, 0, 7);
        GR_SetBlendMode(0);
        for (size_t i = 0; i < movers.size(); ++i) steps[i](movers[i]);
        RValue result;
        Value_InitUndefined(&result);
        for (Mover& m : movers) drawSelf(&result, m.inst, m.inst, 0, nullptr);
        draws = VertexBuilder_GetStats().drawCalls;
        GR_D3D_EndScene();
        GfxGL_Finish();
    }
};

void BM_Sprites(benchmark::State& state) {
    Scene scene(static_cast<int32_t>(state.range(0)));
    for (int i = 0; i < 3; ++i) scene.Frame();  // pipeline variants compiled, buffers grown
    for (auto _ : state) scene.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws_per_frame"] = scene.draws;
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_Sprites)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
