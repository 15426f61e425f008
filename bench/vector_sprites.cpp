// vector_sprites.cpp - 1,000 vector sprites of 200 triangles each drawn per frame through the
// sprite's frame drawing (placement, colour transform, batcher), with the anti-aliased fringe off
// and on, beside the floor: the same triangles, already placed, uploaded as one plain vertex
// buffer and drawn at once. CPU time of the drawing thread per frame; the rasteriser's own
// threads do the same work on both sides. Headless: SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "datafile/vector_sprite.h"
#include "draw/draw_flags.h"
#include "draw/sprite/sprite.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/device.h"
#include "gfx/device/view.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "platform/gl_context.h"
#include "ratio_reporter.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

#include "bench_support.h"

namespace {

constexpr int32_t kSprites = 1000;
constexpr int32_t kCells = 10;  // 10 x 10 cells of two triangles
constexpr float kCell = 1.6f;   // pixels
constexpr int32_t kSize = 256;

struct Device : BenchDevice {
    bool Start() {
        if (!BenchDevice::Start(kSize, kSize)) return false;
        BindTarget();
        GR_DrawState_InitModule();
        return true;
    }
};

Device g_device;

// A 16 x 16 pixel grid shape of 200 triangles with a fringe along its outline, one frame.
std::vector<uint8_t> GridSprite() {
    using namespace datafile;
    VectorMeshInfo m;
    m.fillStyle = 0;
    const int32_t side = kCells + 1;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            m.fillPoints.push_back(x * kCell * 20);
            m.fillPoints.push_back(y * kCell * 20);
            const float ox = x == 0 ? -1.0f : (x == kCells ? 1.0f : 0.0f), oy = y == 0 ? -1.0f : (y == kCells ? 1.0f : 0.0f);
            m.fillOffsets.push_back(ox);
            m.fillOffsets.push_back(oy);
        }
    const auto at = [&](int32_t x, int32_t y) { return static_cast<uint16_t>(y * side + x); };
    for (int32_t y = 0; y < kCells; ++y)
        for (int32_t x = 0; x < kCells; ++x)
            m.fillTriangles.insert(m.fillTriangles.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    for (int32_t i = 0; i < kCells; ++i) {
        m.fillEdges.insert(m.fillEdges.end(), {at(i, 0), at(i + 1, 0), at(kCells, i), at(kCells, i + 1)});
        m.fillEdges.insert(m.fillEdges.end(), {at(i + 1, kCells), at(i, kCells), at(0, i + 1), at(0, i)});
    }
    VectorItemInfo shape;
    shape.id = 1;
    shape.groups = {{{VectorSolid(0xFF40C0FFu)}, {}, {m}}};
    VectorSpriteInfo s;
    s.items = {shape};
    s.bounds = {0, 320, 0, 320};
    VectorFrameInfo f;
    f.objects = {VectorPlace(0, 1)};
    f.objects[0].multiply = {256, 200, 256, 256};
    s.frames = {f};
    return WriteVectorData(s);
}

struct Placement {
    float x, y, angle;
};
std::vector<Placement> Placements() {
    std::vector<Placement> out;
    for (int32_t i = 0; i < kSprites; ++i)
        out.push_back({static_cast<float>((i * 37) % (kSize - 16) + 8), static_cast<float>((i * 53) % (kSize - 16) + 8),
                       static_cast<float>((i * 7) % 360)});
    return out;
}

void BeginFrame() {
    GR_D3D_BeginScene();
    GR_D3D_SetTarget(0, g_device.target);
}
void EndFrame() {
    GR_D3D_EndScene();
    GfxGL_Finish();
}

void SpritesFrame(const CSprite& sprite, const std::vector<Placement>& at) {
    BeginFrame();
    for (const Placement& p : at) sprite.Draw(0, p.x, p.y, 1, 1, p.angle, 0xFFFFFF, 1);
    EndFrame();
}

// The floor: the triangles the sprites make (fringe off), captured once from the batcher.
struct PlainPath {
    std::vector<Vertex16> vertices;
    GfxGLBuffer buffer;
    explicit PlainPath(const CSprite& sprite, const std::vector<Placement>& at) {
        for (const Placement& p : at) {
            sprite.Draw(0, p.x, p.y, 1, 1, p.angle, 0xFFFFFF, 1);
            int32_t count = 0, kind = 0;
            const CTexture* texture = nullptr;
            uint32_t layout = 0;
            const auto* v = static_cast<const Vertex16*>(VertexBuilder_PendingVerts(&count, &kind, &texture, &layout));
            vertices.insert(vertices.end(), v, v + count);
            VertexBuilder_ReleaseVerts(count);
        }
        VertexBuffer_CreateDevice(&buffer, 16, static_cast<int32_t>(vertices.size()), 2);
    }
    ~PlainPath() { VertexBuffer_ReleaseDevice(&buffer); }
    void Frame() {
        BeginFrame();
        VertexBuffer_UpdateDevice(&buffer, vertices.data(), static_cast<int32_t>(vertices.size() * sizeof(Vertex16)));
        VertexBuffer_DrawDevice(PRIM_TRIANGLELIST, static_cast<int32_t>(vertices.size()), 0, 16, GR_GetWhiteTexture(), &buffer);
        EndFrame();
    }
};

CSprite* g_sprite = nullptr;

void BM_VectorSprites(benchmark::State& state) {
    g_DrawFlags.vectorAntialias = state.range(0) != 0;
    const std::vector<Placement> at = Placements();
    for (auto _ : state) SpritesFrame(*g_sprite, at);
    g_DrawFlags.vectorAntialias = false;
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.counters["triangles_per_frame"] = kSprites * kCells * kCells * 2;
}
BENCHMARK(BM_VectorSprites)->ArgName("aa")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainBuffer(benchmark::State& state) {
    PlainPath plain(*g_sprite, Placements());
    for (auto _ : state) plain.Frame();
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.counters["triangles_per_frame"] = static_cast<double>(plain.vertices.size() / 3);
}
// The same floor under both names, so that each fringe setting is set beside it.
BENCHMARK(BM_PlainBuffer)->ArgName("aa")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    const std::vector<uint8_t> data = GridSprite();
    CSprite sprite;
    if (!sprite.LoadVector(data.data(), data.size(), 8, 8)) return 1;
    g_sprite = &sprite;
    benchmark::Initialize(&argc, argv);
    // A few frames first: the rasteriser compiles its pipeline variants on first use, and the
    // batcher's staging area and buffer ring grow to their working size.
    {
        PlainPath plain(sprite, Placements());
        for (int i = 0; i < 3; ++i) {
            SpritesFrame(sprite, Placements());
            plain.Frame();
        }
    }
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_VectorSprites", "BM_PlainBuffer"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    sprite.Clear();
    g_device.Stop();
    return 0;
}
