// bench_support.h - what the benchmark programs share: a built-in's routine by name, the
// start-up of the standard script objects, and the headless device the drawing benchmarks draw on.
#pragma once

#include <cstdlib>

#include "gfx/device/device.h"
#include "gfx/device/view.h"
#include "gfx/texture/texture.h"
#include "platform/gl_context.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "scriptlib/library/script_library.h"

inline TRoutine Bench_Routine(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    return routine;
}

// The object model, the variable tables and the standard objects, started once per program.
inline void Bench_StartScriptLibrary() {
    static const bool started = [] {
        GC_Init();
        ObjectModel_Init();
        Object_SetInstanceVariableCount(2);
        Code_Variable_Init(0, 0, 0);
        Variable_InstallObjectModel();
        Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
        Code_Variable_SlotFor(nullptr, "[[Elements]]");
        ScriptCore_Init();
        JS_Library_Setup();
        return true;
    }();
    (void)started;
}

// The error path, the collector and the object model: what a drawing benchmark's built-ins stand on.
inline void Bench_StartRuntimeCore() {
    Error_Init();
    GC_Init();
    ObjectModel_Init();
}

// The device of the drawing benchmarks: SDL's offscreen driver, a hidden window and a render
// target of one size.
struct BenchDevice {
    PlatformWindowHandle window = nullptr;
    CTexture* target = nullptr;
    int32_t width = 0, height = 0;

    // The console and the clock, `modules` (what a program starts before the video), the video and
    // the device module, `drawModules` (what must stand before the device starts), then the device
    // on its window and the target; false when the video, the window or the device does not start.
    bool Start(int32_t w, int32_t h, void (*modules)() = nullptr, void (*drawModules)() = nullptr) {
        width = w;
        height = h;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Console_Init();
        Timing_Init();
        if (modules) modules();
        if (!PlatformGL_InitVideo(nullptr)) return false;
        GR_Device_InitModule();
        if (drawModules) drawModules();
        window = PlatformGL_CreateWindow("bench", width, height, false);
        if (!window || !GR_D3D_Init(window, width, height, 0)) return false;
        target = CTexture_Create(width, height, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
        return true;
    }

    // The target bound, with the viewport and the view over all of it.
    void BindTarget() {
        GR_D3D_SetTarget(0, target);
        GR_SetViewport(0, 0, width, height);
        GR_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    }

    void Stop() {
        GR_Device_ShutdownModule();
        PlatformGL_DestroyWindow(window);
        PlatformGL_ShutdownVideo();
    }
};
