// test_device.h - a real GL device for drawing tests: SDL's offscreen driver (EGL on Mesa's
// llvmpipe here) unless a driver is chosen, the clock and the device module started, and the device
// started on a window of its own; and all of it stopped again.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "platform/gl_context.h"
#include "runtime/support/timing.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Starts the device on a new window (hidden unless `visible`) into *window; false, with a test
// failure, when the video, the window or the device does not start. A window made is the
// caller's to stop with StopTestDevice, whether the device started or not.
inline bool StartTestDevice(const char* title, int32_t width, int32_t height, PlatformWindowHandle* window,
                            uint32_t flags = 0, bool visible = false) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Video stays up for the whole test program: the GL driver is then never unloaded, so
    // whatever it keeps for the process is still seen as the driver's at exit.
    static bool videoUp = false;
    const char* error = nullptr;
    if (!videoUp) {
        if (!PlatformGL_InitVideo(&error)) {
            ADD_FAILURE() << "no video: " << (error ? error : "");
            return false;
        }
        videoUp = true;
    }
    Timing_Init();
    GfxLinks_Reset();
    GR_Device_InitModule();
    *window = PlatformGL_CreateWindow(title, width, height, visible);
    if (!*window) {
        ADD_FAILURE() << "no window";
        return false;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver keeps a little of what it allocates while a context starts (its shader
    // compiler) for the rest of the process, from code the leak checker cannot trace.
    __lsan_disable();
#endif
    const bool started = GR_D3D_Init(*window, width, height, flags);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (!started) {
        ADD_FAILURE() << "the device did not start";
        return false;
    }
    g_GfxShell.sleepTiming = true;  // no blank timing in tests unless a test asks for it
    return true;
}

// Stops the device, closes the window and stops the clock.
inline void StopTestDevice(PlatformWindowHandle window) {
    GR_Device_ShutdownModule();
    PlatformGL_DestroyWindow(window);
    GfxLinks_Reset();
    Timing_Shutdown();
}
