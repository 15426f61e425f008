// skeleton.cpp - 1,000 animated skeleton instances (20 bones in a chain, a region per bone, two
// tracks playing at once, track 1 blended over track 0 at half weight) posed and drawn every frame
// into an 800 x 600 target on the headless device, as the runner does for skeleton sprites. The
// counters give the CPU time of our thread per frame, the part of it spent in the skeleton kit
// (animation state, world transforms, bounds), and that time as a share of a 60 fps frame budget;
// the batcher's draws, ring buffers and largest batch show how the frame reached the driver.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "datafile/frame_seams.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/skeleton_text.h"
#include "datafile/texture_chunks.h"
#include "draw/image/images.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/device.h"
#include "gfx/device/view.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "platform/gl_context.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"
#include "runtime/support/timing.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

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
        GR_TextureTable_InitModule();
        Images_Init();
        window = PlatformGL_CreateWindow("bench", kWidth, kHeight, false);
        if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return false;
        target = CTexture_Create(kWidth, kHeight, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
        return true;
    }
    void Stop() {
        GR_Device_ShutdownModule();
        PlatformGL_DestroyWindow(window);
        PlatformGL_ShutdownVideo();
    }
};

Device g_device;

double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The skeleton sprite as the data file's loader makes it: scrambled texts, then the page image.
std::unique_ptr<CSkeletonSprite> LoadChain() {
    std::string json = datafile::SkeletonChainJson(20), atlas = datafile::SkeletonFixtureAtlas();
    const std::vector<uint8_t> png = datafile::MakePngImage(datafile::SKELETON_FIXTURE_PAGE_W, datafile::SKELETON_FIXTURE_PAGE_H,
                                                            datafile::SkeletonFixturePage());
    std::vector<uint8_t> body(json.begin(), json.end());
    SkeletonText_Scramble(body.data(), body.size());
    std::vector<uint8_t> a(atlas.begin(), atlas.end());
    SkeletonText_Scramble(a.data(), a.size());
    body.insert(body.end(), a.begin(), a.end());
    for (uint32_t w : {uint32_t(datafile::SKELETON_FIXTURE_PAGE_W), uint32_t(datafile::SKELETON_FIXTURE_PAGE_H), uint32_t(png.size())})
        for (int i = 0; i < 4; ++i) body.push_back(uint8_t(w >> (8 * i)));
    body.insert(body.end(), png.begin(), png.end());
    static std::vector<uint8_t> keep;  // the page image stays readable, as the data file does
    keep = body;
    auto sprite = std::make_unique<CSkeletonSprite>();
    if (!sprite->LoadFromData(keep.data(), keep.size(), uint32_t(json.size()), uint32_t(atlas.size()), 1)) return nullptr;
    return sprite;
}

void BM_SkeletonInstancesFrame(benchmark::State& state) {
    const int32_t count = int32_t(state.range(0));
    g_FrameTimer.SetFPS(60);
    std::unique_ptr<CSkeletonSprite> sprite = LoadChain();
    if (!sprite) {
        state.SkipWithError("the skeleton did not load");
        return;
    }
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    for (int32_t i = 0; i < count; ++i) {
        auto inst = std::make_unique<CSkeletonInstance>(sprite.get());
        inst->SetAnimationOnTrack("walk", 0);
        inst->SetAnimationOnTrack("run", 1);
        inst->State()->GetCurrent(1)->alpha = 0.5f;
        instances.push_back(std::move(inst));
    }
    float frame = 0;
    double kitMs = 0, frameMs = 0;
    int64_t frames = 0;
    uint32_t draws = 0;
    VertexBuilderStats stats{};
    const auto one = [&](bool measure) {
        const double start = ThreadMs();
        GR_D3D_BeginScene();
        GR_D3D_SetTarget(0, g_device.target);
        GR_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewArea(0, 0, kWidth, kHeight, 0);
        GR_D3D_Clear(0xFF202020u, 1.0f, 0, 7);
        frame += 1;
        // Every pose, then every draw: the kit is timed once a frame, because reading a thread's
        // CPU clock is a system call that costs more than posing one skeleton.
        const double k0 = ThreadMs();
        for (int32_t i = 0; i < count; ++i)
            instances[size_t(i)]->Update(frame + float(i % 30), float(20 + (i * 37) % 760), float(40 + (i * 53) % 540), 1,
                                         1, 0, nullptr, nullptr);
        const double kit = ThreadMs() - k0;
        for (int32_t i = 0; i < count; ++i)
            Skeleton_DrawSkeleton(sprite.get(), *instances[size_t(i)]->Skeleton(), 0xFFFFFF, 1);
        stats = VertexBuilder_GetStats();
        draws = stats.drawCalls;
        GR_D3D_EndScene();
        const double spent = ThreadMs() - start;
        GfxGL_Finish();
        if (measure) kitMs += kit, frameMs += spent, ++frames;
    };
    for (int i = 0; i < 3; ++i) one(false);
    for (auto _ : state) one(true);
    const double perFrame = frames ? frameMs / double(frames) : 0, perKit = frames ? kitMs / double(frames) : 0;
    state.counters["cpu_ms_per_frame"] = perFrame;
    state.counters["kit_ms_per_frame"] = perKit;
    state.counters["kit_share"] = perFrame > 0 ? perKit / perFrame : 0;
    state.counters["budget_60fps"] = perFrame / kFrameBudgetMs;
    state.counters["draws_per_frame"] = draws;
    state.counters["ring_buffers"] = stats.ringSize;
    state.counters["largest_batch"] = stats.largestBatch;
}
BENCHMARK(BM_SkeletonInstancesFrame)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
