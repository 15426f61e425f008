// device_links.h - what the graphics device needs from the parts around it that are built
// elsewhere (surfaces, vertex buffer records, texture table, shader layer, the application shell
// and its message box). Every link may stay null: the device then has nothing
// of that kind to flush, free or re-send.
#pragma once

#include <cstdint>
#include "runtime/support/seam_registry.h"

struct CTexture;

struct GfxDeviceLinks {
    // Surfaces, vertex buffers, the white texture, the shader layer.
    void (*freeAllSurfaces)() = nullptr;
    void (*releaseVertexBufferDevices)() = nullptr;
    void (*createWhiteTexture)() = nullptr;
    void (*freeWhiteTexture)() = nullptr;
    void (*shaderLayerStart)() = nullptr;
    void (*shaderLayerRelease)() = nullptr;
    // A texture got (`made`) or lost its device resources: the texture debug messages.
    void (*textureResources)(const CTexture* texture, bool made) = nullptr;
    // Application shell: message box, message pump, debug overlay frame hooks.
    void (*messageBox)(const char* text) = nullptr;  // null: the text goes to the main console
    void (*pumpMessages)() = nullptr;
    void (*overlayBeginFrame)() = nullptr;
    void (*overlayDraw)() = nullptr;
    void (*overlayResetTiming)() = nullptr;
    // Profiler markers around frame begin (25) and end (26).
    void (*profilerPush)(int32_t marker) = nullptr;
    void (*profilerPop)() = nullptr;
};
extern Seam<GfxDeviceLinks> g_GfxLinks;

// What the application shell decides, read by the device every frame.
struct GfxShellSettings {
    int32_t swapInterval = 1;
    double targetFrameRate = 60.0;
    bool sleepTiming = false;          // display_set_timing_method chose sleep timing
    int32_t displayResetCounter = 0;   // the delayed display reset; exactly 1 skips a present
    bool drawing3D = false;            // 3D drawing on
    bool perspective = false;          // perspective projection for views
    int32_t dataMajorVersion = 2;      // 2 and up re-send every state after a reset
};
extern GfxShellSettings g_GfxShell;

void GfxLinks_Reset();
