// room_render.cpp - a room of 10k instances, each moving and drawn by the room render's default
// draw of its sprite, on one layer of a version-2 room through the application surface, on the
// headless device (Mesa's software GL). Each frame is timed in three parts: the step (events and
// motion), the render (Run_Draw: views, layers, composite, GUI) and the present; the profiler's
// own tree for the same frames is printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "app/frame_loop.h"
#include "datafile/profiler.h"
#include "app/startup.h"
#include "datafile/run_state.h"
#include "app/step.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "room/builtins_graphics.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/gl/gl_device.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture_table.h"
#include "platform/gl_context.h"
#include "room/room.h"
#include "room/room_render.h"
#include "room/room_switch.h"
#include "room/room_table.h"
#include "runtime/code/code.h"
#include "runtime/code/data_image.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_services.h"
#include "runtime/object/object.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/run_command.h"

namespace {

// Builds its game data in memory: object and room records are written to data images and read back
// through the loaders, and the sprite is painted texel by texel. Start brings up the runtime, then
// the device, and the benchmark enters the room on its first call. Each timed frame runs step,
// draw and present in that order, with one running sum for each part. The profile and the teardown
// use the same room, device and window, so main runs them after the benchmark.
constexpr int32_t kWidth = 800, kHeight = 600, kSpriteSize = 32;

PlatformWindowHandle g_window = nullptr;
DataImage g_objects, g_rooms;

// Splits the writer's output into chunks and hands those with the wanted tag to the loader,
// stopping at the first failure. Callers pass a namespace-scope image, so its bytes outlive the
// call.
bool LoadChunk(DataImage* image, datafile::Writer& w, uint32_t tag, bool (*load)(const DataImage&, const DataChunk&)) {
    *image = DataImage(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    if (!image->ParseFrame(&chunks, &error)) return false;
    for (const DataChunk& c : chunks)
        if (c.tag == tag && !load(*image, c)) return false;
    return true;
}

bool MakeSprite() {
    std::vector<uint32_t> texels(64 * 64, 0);
    for (int32_t y = 0; y < kSpriteSize; ++y)
        for (int32_t x = 0; x < kSpriteSize; ++x) {
            // A disc of radius 16 about (16, 16) with a half-transparent rim. In column 16, row 0
            // has d2 = 256 and stays clear, row 2 has 196 and gets 0x80, row 3 has 169 and gets
            // 0xFF.
            const int32_t dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
            if (d2 < 256) texels[size_t(y) * 64 + size_t(x)] = (d2 < 196 ? 0xFF000000u : 0x80000000u) | 0x40C0F0u;
        }
    const int32_t page = GR_Texture_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    if (page < 0) return false;
    const int32_t sprite = Sprite_Create();
    Sprite_Get(sprite)->SetFrameEntries(
        {{0, 0, kSpriteSize, kSpriteSize, 0, 0, kSpriteSize, kSpriteSize, kSpriteSize, kSpriteSize, int16_t(page)}}, 16, 16);
    // The object record refers to its sprite by index 0, so this must be the first sprite created.
    return sprite == 0;
}

// The room: 10k instances of one sprite object on one instance layer.
bool EnterRoom(int32_t count) {
    datafile::Writer objects;
    datafile::ObjectRecord mover;
    mover.name = "obj_mover";
    mover.spriteField = 0;
    datafile::WriteObjects(objects, {mover}, 17);
    // The 17 repeats the one given to WriteObjects and must stay equal to it. The lambda captures
    // nothing, which lets it convert to LoadChunk's plain function pointer.
    if (!LoadChunk(&g_objects, objects, DataTag("OBJT"), [](const DataImage& i, const DataChunk& c) { return Object_Load(i, c, 17); }))
        return false;
    ObjectLists_Build();

    datafile::RoomRecord room;
    room.name = "rm_bench";
    room.width = kWidth;
    room.height = kHeight;
    room.roomFormat = 2;
    datafile::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits. The shift drops the low bits, which repeat soonest
        // in such a generator, and leaves 24, so the result is never negative and % lands inside
        // the room: the first seed becomes 87628868, the value 342300 and the first x 700.
        seed = seed * 1664525u + 1013904223u;
        return int32_t(seed >> 8);
    };
    for (int32_t i = 0; i < count; ++i) {
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001 + i;
        placed.x = next() % kWidth;
        placed.y = next() % kHeight;
        room.instances.push_back(placed);
        layer.instanceIds.push_back(placed.id);
    }
    // This copies the layer, so its id list must be complete by now.
    room.layers = {layer};
    g_GameHeader.roomOrder = {0};
    // One past the highest placed id: 10000 instances take 100001 to 110000, and this is 110001.
    g_GameHeader.lastInstanceId = uint32_t(100001 + count);
    g_GameHeader.formatVersion = 15;
    g_GameHeader.version2 = true;
    datafile::Writer rooms;
    datafile::WriteRooms(rooms, {room});
    if (!LoadChunk(&g_rooms, rooms, DataTag("ROOM"), Room_Load)) return false;
    Run_GameStart();
    if (!Room_Current()) return false;
    int32_t i = 0;
    for (CInstance* inst = Room_Current()->active.first; inst; inst = inst->roomNext, ++i) {
        // The speed pairs repeat every 35 instances and average to zero, so the crowd has no
        // common drift: i = 0 gets (-3, -2), i = 17 gets (0, 0).
        inst->SetHSpeed(float(i % 7) - 3.0f);
        inst->SetVSpeed(float(i % 5) - 2.0f);
    }
    return true;
}

bool Start() {
    // The final 0 keeps a driver already set in the environment. This must come before video
    // starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Console_Init();
    Error_Init();
    Timing_Init();
    GC_Init();
    ObjectModel_Init();
    Object_Init();
    Object_InstallDirectory();
    Instance_Init();
    InstanceOptions options = Instance_Options();
    options.version2 = true;
    Instance_SetOptions(options);
    Code_Init();
    World_Init();
    Room_InstallHooks();
    Room_SetHeadlessEnds(false);
    RunState_Reset();
    Frame_Init();
    if (!PlatformGL_InitVideo(nullptr)) return false;
    GR_Device_InitModule();
    Draw_InitModule();
    g_window = PlatformGL_CreateWindow("bench", kWidth, kHeight, false);
    if (!g_window || !GR_D3D_Init(g_window, kWidth, kHeight, 0)) return false;
    g_GfxShell.sleepTiming = true;
    // With interval 0 a swap does not wait for the display's refresh, which would otherwise be
    // counted as present time.
    g_GfxShell.swapInterval = 0;
    GR_Surface_InitModule();
    Sprite_Init();
    // Comes last because the sprite's texture needs the device.
    return MakeSprite();
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_RoomRender(benchmark::State& state) {
    // The library may call this function several times while it looks for an iteration count; the
    // static enters the room once and remembers a failure too.
    static bool entered = EnterRoom(int32_t(state.range(0)));
    if (!entered) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    // Draw events are run by Run_Draw below, timed on their own.
    g_Run.drawEventsEnabled = false;
    auto frame = [](double* step, double* render, double* present) {
        const Clock::time_point t0 = Clock::now();
        GR_D3D_StartFrame();
        Run_Step();
        const Clock::time_point t1 = Clock::now();
        Run_Draw();
        // GL may queue commands, so finishing before the clock is read charges drawing to render
        // and not to present.
        GfxGL_Finish();
        const Clock::time_point t2 = Clock::now();
        GR_D3D_EndFrame(true);
        GfxGL_Finish();
        const Clock::time_point t3 = Clock::now();
        *step += Ms(t0, t1);
        *render += Ms(t1, t2);
        *present += Ms(t2, t3);
    };
    double step = 0, render = 0, present = 0;
    for (int i = 0; i < 3; ++i) frame(&step, &render, &present);  // shaders compiled, buffers grown
    // The warm-up frames were added to the same sums; clearing them keeps the averages to the
    // timed frames.
    step = render = present = 0;
    for (auto _ : state) frame(&step, &render, &present);
    const double n = double(state.iterations());
    state.counters["step_ms"] = step / n;
    state.counters["render_ms"] = render / n;
    state.counters["present_ms"] = present / n;
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
// Wall time is used because a software renderer can work on other threads, which the main thread's
// CPU time would miss.
BENCHMARK(BM_RoomRender)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The profiler's view of the same frames: its dump text after a few profiled frames.
void PrintProfile() {
    // Relies on the benchmark having entered the room and switched off draw events within the
    // step, so that Run_Draw is the one draw in each frame.
    g_Profiler.Init(nullptr, 0, true, "bench");
    g_Profiler.SetEnabled(true);
    for (int i = 0; i < 30; ++i) {
        Profiler_BeginFrame();
        GR_D3D_StartFrame();
        Profiler_BeginStep();
        Run_Step();
        Run_Draw();
        Profiler_EndStep();
        GR_D3D_EndFrame(true);
        Profiler_EndFrame();
    }
    std::printf("%s\n", g_Profiler.DumpText().c_str());
    g_Profiler.Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    if (!Start()) {
        std::fprintf(stderr, "the device could not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintProfile();
    // Teardown goes from user to provider: rooms and sprites are freed while the device still
    // exists, then the device, its window and video.
    Run_GameEnd();
    Room_FreeAll();
    Sprite_Free();
    GR_Device_ShutdownModule();
    PlatformGL_DestroyWindow(g_window);
    PlatformGL_ShutdownVideo();
    return 0;
}
