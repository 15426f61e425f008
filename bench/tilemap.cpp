// tilemap.cpp - a 4096 x 4096-pixel tile map of 32 x 32 tiles (128 x 128 cells, every cell a tile
// with its own flags) scrolled diagonally each frame and drawn into an 800 x 600 target on the
// headless device, through the tile-map drawer and the batcher. Frames per second are reported as
// the "fps" counter; bench/tilemap_vs_love.sh runs the same map in LÖVE (a SpriteBatch) beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "draw/background/background.h"
#include "room/builtins_graphics.h"
#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "room/layers/layers.h"
#include "room/layers/tilemap.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"

namespace {

// Start builds a device, a render target and one procedural tile set; Scene then fills a map with
// pseudo-random cells that refer to that set. Each frame moves the layer, not the view, draws the
// map and flushes the batcher. The tile set and the map both point into vectors held by the global
// device and by the scene, so those vectors must stay alive and unresized while drawing goes on.
constexpr int32_t kWidth = 800, kHeight = 600, kTile = 32, kCells = 128, kSetSide = 8;

struct Device {
    PlatformWindowHandle window = nullptr;
    CTexture* target = nullptr;
    // Backing storage for the tile set's frame table, which is handed over as a raw pointer in
    // Start.
    std::vector<uint32_t> frames;

    bool Start() {
        // The last argument 0 means an SDL_VIDEODRIVER already set in the environment wins over
        // the offscreen default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Console_Init();
        Error_Init();
        Timing_Init();
        if (!PlatformGL_InitVideo(nullptr)) return false;
        GR_Device_InitModule();
        Draw_InitModule();
        window = PlatformGL_CreateWindow("bench", kWidth, kHeight, false);
        if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return false;
        target = CTexture_Create(kWidth, kHeight, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
        // 64 tiles of 32 x 32 on a 256 x 256 page, each its own shade.
        const int32_t side = kTile * kSetSide;
        std::vector<uint32_t> texels(size_t(side) * side);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                const uint32_t k = uint32_t((y / kTile) * kSetSide + x / kTile);
                // Tile number, x and y within the tile each get a byte of their own. At x = 40, y
                // = 33 the tile is 9, giving 0xFF084024. The largest values are 63 * 4 = 252 and
                // 31 * 8 = 248, so no field spills into the next.
                texels[size_t(y) * side + x] = 0xFF000000u | (k * 4) | (uint32_t(x % kTile) * 8 << 8) | (uint32_t(y % kTile) * 8 << 16);
            }
        const int32_t page = GR_Texture_CreateFromData(side, side, reinterpret_cast<const uint8_t*>(texels.data()),
                                                       texels.size() * 4);
        if (page < 0) return false;
        Background_Init();
        // Scene names its tile set by index 0, so this has to stay the first background created
        // after Background_Init.
        CBackground* set = Background_Get(Background_Create());
        set->SetEntry(CTPageEntry{0, 0, int16_t(side), int16_t(side), 0, 0, int16_t(side), int16_t(side), int16_t(side),
                                  int16_t(side), int16_t(page)},
                      side, side);
        set->tileWidth = set->tileHeight = kTile;
        set->columns = kSetSide;
        set->framesPerTile = 1;
        set->tileCount = kSetSide * kSetSide;
        // With one frame per tile the table is the identity: tile i shows frame i. It is filled
        // completely before its address is taken below, because a later push_back could move the
        // storage.
        for (int32_t i = 0; i < set->tileCount; ++i) frames.push_back(uint32_t(i));
        set->frameData = reinterpret_cast<const uint8_t*>(frames.data());
        set->frameDataCount = int64_t(frames.size());
        return true;
    }
    void Stop() {
        // Teardown runs against the order of Start: the background, then the device module, then
        // the window, and the video system last.
        Background_Free();
        GR_Device_ShutdownModule();
        PlatformGL_DestroyWindow(window);
        PlatformGL_ShutdownVideo();
    }
};

Device g_device;

struct Scene {
    std::vector<uint32_t> cells;
    CLayerTileMapElement map;
    CLayer layer;
    float scroll = 0;

    // The fixed seed gives the same map in every run, which keeps results comparable. The
    // multiplication wraps modulo 2^32, as unsigned arithmetic does.
    Scene() : cells(size_t(kCells) * kCells) {
        uint32_t seed = 12345;
        for (uint32_t& c : cells) {
            seed = seed * 1664525u + 1013904223u;
            // The index falls in 1 to 63, so tile 0 is never used and the set's 64 tiles are never
            // exceeded. The first cell has seed 87628868, which gives tile 22. Mirror and flip
            // come from bits 4 and 5, which the shift by 8 has dropped from the index.
            c = 1 + (seed >> 8) % 63;
            if (seed & 0x10) c |= TILE_MIRROR;
            if (seed & 0x20) c |= TILE_FLIP;
        }
        map.tileSet = 0;
        map.width = map.height = kCells;
        // The map borrows this storage, so cells must not be resized after this point.
        map.cells = cells.data();
    }

    void Frame() {
        GR_D3D_BeginScene();
        GR_D3D_SetTarget(0, g_device.target);
        GR_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewArea(0, 0, kWidth, kHeight, 0);
        GR_D3D_Clear(0xFF202020u, 1.0f, 0, 7);
        GR_SetBlendMode(0);
        // The map slides diagonally over the view and wraps before its far edge comes in.
        scroll += 3.0f;
        // The limit is 4096 - 800 = 3296. Scroll reaches 3294 after 1098 steps, and the next step,
        // 3297, resets it to 0. Vertically the view then ends at 3294 * 0.75 + 600 = 3070.5, well
        // inside the map.
        if (scroll > float(kCells * kTile - kWidth)) scroll = 0;
        layer.x = -scroll;
        layer.y = -scroll * 0.75f;
        Tilemap_Draw({0, 0, kWidth, kHeight}, &layer, &map, 0, 0, 0);
        // Tiles still waiting in the batcher are sent now, so that their cost falls within this
        // frame.
        VertexBuilder_Flush();
        GR_D3D_EndScene();
        GfxGL_Finish();
    }
};

void BM_TilemapScroll(benchmark::State& state) {
    Scene scene;
    // These untimed frames also advance the scroll, so the first timed frame draws at offset 12.
    for (int i = 0; i < 3; ++i) scene.Frame();
    for (auto _ : state) scene.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TilemapScroll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
