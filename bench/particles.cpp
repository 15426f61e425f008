// particles.cpp - the particle stress scene: 10k, 50k and 100k live particles of one type (random
// direction and speed with gravity, three colours and three alphas over the life, growing, turning
// disks), updated and drawn every frame into an 800 x 600 target on the headless device. Frames per
// second are reported as the "fps" counter; bench/particles_vs_love.sh runs the same scene with
// LÖVE's particle system beside it. A second case adds churn: every frame a new type is made, a
// burst of its particles is emitted and the type whose particles have all died is destroyed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>

#include "draw/embedded_image_assets.h"
#include "room/particles/particle_draw.h"
#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "gfx/device/device.h"
#include "gfx/state/draw_state.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"
#include "runtime/support/timing.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

struct Device {
    PlatformWindowHandle window = nullptr;
    CTexture* target = nullptr;

    bool Start() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Console_Init();
        Error_Init();
        Timing_Init();
        Random_Init();
        if (!PlatformGL_InitVideo(nullptr)) return false;
        GR_Device_InitModule();
        GR_DrawState_InitModule();
        window = PlatformGL_CreateWindow("bench", kWidth, kHeight, false);
        if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return false;
        target = CTexture_Create(kWidth, kHeight, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
        Particle_Init();
        EmbeddedImageAssets_Register();
        Particle_CreateShapeTextures();
        return true;
    }
    void Stop() {
        Particle_Shutdown();
        GR_Device_ShutdownModule();
        PlatformGL_DestroyWindow(window);
        PlatformGL_ShutdownVideo();
    }
};

Device g_device;

// The scene's type: what LÖVE's system in particles_vs_love.sh is set to as well.
int32_t SceneType() {
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, 1);  // disk
    ParticleType_SetSize(t, 0.1f, 0.2f, 0.0001f, 0);
    ParticleType_SetSpeed(t, 0.5f, 2, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetOrientation(t, 0, 360, 1, 0, false);
    ParticleType_SetGravity(t, 0.01f, 270);
    ParticleType_SetColour3(t, 0x40C0F0, 0xF0C040, 0x4040F0);
    ParticleType_SetAlpha3(t, 1, 0.8f, 0.2f);
    return t;
}

struct Scene {
    int32_t system = -1;
    int32_t type = -1;
    uint32_t draws = 0;

    Scene(int32_t count, int32_t life) {
        Particle_Init();
        Random_Seed(12345);
        system = ParticleSystem_Create(-1, true);
        type = SceneType();
        ParticleType_SetLife(type, life, life);
        const int32_t e = ParticleEmitter_Create(system);
        ParticleEmitter_SetRegion(system, e, 0, kWidth, 0, kHeight, PARTICLE_REGION_RECTANGLE, PARTICLE_DISTR_LINEAR);
        ParticleEmitter_Burst(system, e, type, count);
    }
    ~Scene() { Particle_Init(); }

    void Frame(bool draw) {
        GR_D3D_BeginScene();
        GR_D3D_SetTarget(0, g_device.target);
        GR_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewArea(0, 0, kWidth, kHeight, 0);
        GR_D3D_Clear(0xFF202020u, 1.0f, 0, 7);
        ParticleSystem_UpdateAll();
        if (draw) ParticleSystem_Draw(system);
        draws = VertexBuilder_GetStats().drawCalls;
        GR_D3D_EndScene();
        GfxGL_Finish();
    }
};

void BM_ParticlesUpdateDraw(benchmark::State& state) {
    Scene scene(static_cast<int32_t>(state.range(0)), 1000000000);
    for (int i = 0; i < 3; ++i) scene.Frame(true);
    for (auto _ : state) scene.Frame(true);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws_per_frame"] = scene.draws;
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_ParticlesUpdateDraw)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The update alone (no device work): where the simulation's own cost shows.
void BM_ParticlesUpdate(benchmark::State& state) {
    Scene scene(static_cast<int32_t>(state.range(0)), 1000000000);
    for (auto _ : state) ParticleSystem_UpdateAll();
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_ParticlesUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Churn: particles live 60 frames, a new type's burst of count / 60 every frame keeps the count
// steady, and each type is destroyed once its particles have died.
void BM_ParticlesChurn(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    Scene scene(count, 60);
    std::deque<int32_t> types;
    auto frame = [&] {
        const int32_t t = SceneType();
        ParticleType_SetLife(t, 60, 60);
        ParticleEmitter_Burst(scene.system, 0, t, count / 60);
        types.push_back(t);
        if (types.size() > 61) {
            ParticleType_Destroy(types.front());
            types.pop_front();
        }
        scene.Frame(true);
    };
    for (int i = 0; i < 60; ++i) frame();
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["live"] = ParticleSystem_CountParticles(scene.system);
}
BENCHMARK(BM_ParticlesChurn)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
