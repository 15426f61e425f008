// text.cpp - the text stress scene: 1,000 draw_text calls of 40 characters each per frame, through
// the built-in, the line splitter, the glyph look-up and the batcher, into an 800 x 600 target on the
// headless device; once with the built-in default font and once with a font rasterised from the
// packaged DejaVu Sans Mono (font_add, glyph cache). Frames per second are the "fps" counter;
// bench/text_vs_love.sh runs the same texts through LÖVE's love.graphics.print beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/file/file_names.h"
#include "room/builtins_graphics.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "platform/gl_context.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/header_flags.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/value/value.h"

#include "bench_support.h"

namespace {

// main starts the shared device, lets the benchmark library run BM_DrawText once per font, and
// stops the device again. Each run finds the draw_text built-in by name, prepares all its
// arguments beforehand and then replays the same calls every frame, so building the strings stays
// out of the timing. The global device has to be started first: a run reads its font index and
// each frame its render target.
constexpr int32_t kWidth = 800, kHeight = 600, kTexts = 1000;

struct Device : BenchDevice {
    int32_t fileFont = -1;

    // Order matters here: the built-ins are registered so that BM_DrawText can find draw_text by
    // name, and the font table and both folders are set up before Font_Add, which is given only a
    // bare file name. The range 32 to 127 covers every character that Texts produces.
    bool Start() {
        if (!BenchDevice::Start(kWidth, kHeight, Bench_StartRuntimeCore, Draw_InitModule)) return false;
        Function_Graphics_Register();
        Header_SetVersionFlag(true);
        Font_Init();
        LoadSave_Init();
        LoadSave_SetGameFolder("/usr/share/fonts/truetype/dejavu/");
        LoadSave_SetWorkingFolder("/usr/share/fonts/truetype/dejavu/");
        fileFont = Font_Add("DejaVuSansMono.ttf", 12, false, false, 32, 127);
        return true;
    }
    // What this struct added on top of the base is torn down first, while the base device still
    // exists.
    void Stop() {
        Font_Shutdown();
        Text_ResetState();
        Code_Function_Free();
        BenchDevice::Stop();
    }
};

Device g_device;

// 1,000 texts of 40 characters, a score line with changing numbers.
std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < kTexts; ++i) {
        char line[64];
        // For i = 3 this gives "Score 000111 lives 3 level 03 time 03:21". Each line comes to
        // exactly 40 characters, so the resize below only pins the length that the item count
        // relies on.
        std::snprintf(line, sizeof line, "Score %06d lives %d level %02d time %02d:%02d", i * 37 % 1000000, i % 10,
                      i % 100, i % 60, i * 7 % 60);
        std::string s = line;
        s.resize(40, '.');
        out.push_back(s);
    }
    return out;
}

void BM_DrawText(benchmark::State& state) {
    // Argument 1 picks the rasterised font; argument 0 passes -1, which stands for the built-in
    // one.
    const bool fileFont = state.range(0) == 1;
    Text_SetFont(fileFont ? g_device.fileFont : -1);
    int id = -1;
    TRoutine drawText = nullptr;
    if (Code_Function_Find("draw_text", &id)) Code_Function_Get(id, nullptr, &drawText, nullptr);
    // One flat array holds x, y and string for each call, so call i owns slots 3i to 3i + 2; call
    // 2, for example, uses 6 to 8.
    std::vector<RValue> args(3 * kTexts);
    const std::vector<std::string> texts = Texts();
    for (int32_t i = 0; i < kTexts; ++i) {
        RValue* a = &args[3 * size_t(i)];
        Value_InitUndefined(&a[0]);
        Value_InitUndefined(&a[1]);
        Value_InitUndefined(&a[2]);
        // The strides scatter the texts over x 0 to 499 and y 0 to 579; text 10 lands at (30,
        // 290).
        Value_SetReal(&a[0], (i * 53) % 500);
        Value_SetReal(&a[1], (i * 29) % 580);
        Value_AssignString(&a[2], texts[size_t(i)].c_str());
    }
    uint32_t draws = 0;
    auto frame = [&] {
        GR_D3D_BeginScene();
        GR_D3D_SetTarget(0, g_device.target);
        GR_SetViewport(0, 0, kWidth, kHeight);
        GR_SetViewArea(0, 0, kWidth, kHeight, 0);
        GR_D3D_Clear(0xFF202020u, 1.0f, 0, 7);
        GR_SetBlendMode(0);
        RValue result;
        Value_InitUndefined(&result);
        for (int32_t i = 0; i < kTexts; ++i) drawText(&result, nullptr, nullptr, 3, &args[3 * size_t(i)]);
        // Read after the last text and before the scene ends. Each frame overwrites it, so the
        // reported counter is that of the last frame.
        draws = VertexBuilder_GetStats().drawCalls;
        GR_D3D_EndScene();
        GfxGL_Finish();
    };
    // Three untimed frames keep first-use costs, such as filling the glyph cache, out of the
    // result.
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame();
    // The arguments own their strings and are passed by pointer in every frame, so they are
    // released only after the last one.
    for (RValue& v : args) Value_Free(&v);
    state.SetLabel(fileFont ? "font_add DejaVu Sans Mono 12" : "default font");
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws_per_frame"] = draws;
    state.SetItemsProcessed(int64_t(kTexts) * 40 * state.iterations());
}
// With real time selected, the fps rate is also divided by wall-clock time rather than by the CPU
// time of this thread.
BENCHMARK(BM_DrawText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!g_device.Start()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_device.Stop();
    return 0;
}
