// device.cpp - the graphics device over an SDL GL context: start, frame, paced present, size
// changes and reset, viewport, and the result check.
#include "gfx/device/device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "datafile/run_state.h"
#include "gfx/device/device_links.h"
#include "gfx/gl/gl_device.h"
#include "gfx/device/present_pacing.h"
#include "gfx/state/state_manager.h"
#include "gfx/state/state_objects.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/batch/vertex_format.h"
#include "gfx/device/view.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/timing.h"

Seam<GfxDeviceLinks> g_GfxLinks{"g_GfxLinks", SeamNeed::kWindowed};
GfxShellSettings g_GfxShell;

void GfxLinks_Reset() {
    g_GfxLinks = GfxDeviceLinks{};
    g_GfxShell = GfxShellSettings{};
}

namespace {

constexpr uint32_t GL_CONTEXT_LOST_CODE = 0x0507;
// The largest texture side the texture layer makes (the back buffer is one of its textures).
constexpr int32_t kLargestTextureSide = 16384;

struct GfxDevice {
    PlatformWindowHandle window = nullptr;
    PlatformGLContext* context = nullptr;
    GfxGLTexture swapChain = {};
    bool swapChainExists = false;
    int32_t swapWidth = 0, swapHeight = 0;
    int32_t windowWidth = 0, windowHeight = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;
    int32_t lastWindowedWidth = 0, lastWindowedHeight = 0;
    int32_t desktopWidth = 0, desktopHeight = 0;
    bool fullscreenRequested = false;
    bool fullscreenAchieved = false;
    bool fullscreenStyle = false;
    bool keepWindowPlace = false;  // the next reset does not centre the window
    uint32_t flags = 0;
    bool vsync = false;
    int32_t multisample = 0;
    uint32_t multisampleMask = 0;
    bool ready = false;
    bool lossReported = false;
    bool showWindowPending = false;
    bool interpolate = false;
    int32_t sceneOpen = 0;
    uint32_t framesBegun = 0;
    uint64_t frameStamp = 0;
    uint32_t frameParity = 0;
    bool presented = false;
    float refreshRate = 60.0f;
    int32_t monitor = -1;
    GfxPacing pacing;
    int64_t presentTime = 0;
    int32_t viewport[4] = {};
    int32_t presentWidth = 0, presentHeight = 0;  // the window's size at the last present
    int32_t largestWidth = 0, largestHeight = 0;  // the largest window the device draws into; 0: not known
};

GfxDevice g_dev;

// The real clock, sleep and blank wait. GL offers no wait for the blank apart from the swap itself,
// so blank timing gives way to sleep timing at the first timed frame.
int64_t RealNow(void*) { return static_cast<int64_t>(Timing_Time()); }
void RealSleep(void*, int64_t microseconds) { Timing_Wait(microseconds); }
bool RealWaitForVBlank(void*) { return false; }

GfxPacingSeams g_seams;

void ResetSeams() {
    g_seams = GfxPacingSeams{};
    g_seams.now = RealNow;
    g_seams.sleep = RealSleep;
    g_seams.waitForVBlank = RealWaitForVBlank;
}

GfxPacingInputs PacingInputs() {
    GfxPacingInputs in;
    in.refreshRate = g_dev.refreshRate;
    in.targetFrameRate = g_GfxShell.targetFrameRate;
    in.swapInterval = g_GfxShell.swapInterval;
    in.displayResetCounter = g_GfxShell.displayResetCounter;
    in.sleepTiming = g_GfxShell.sleepTiming;
    in.verticalSync = g_dev.vsync;
    return in;
}

void Call(void (*fn)()) {
    if (fn) fn();
}

void OnGLFailure(uint32_t code, const char* call, const char* file, int line) {
    GR_D3D_CheckResult(code, call, file, line);
}

// Makes the context; false when no GL 3.3 context can be had.
bool CreateDevice() {
    g_dev.lossReported = false;
    const char* error = nullptr;
    g_dev.context = PlatformGL_CreateContext(g_dev.window, &error);
    if (!g_dev.context || !GfxGL_Init(OnGLFailure)) {
        GR_D3D_MessageBox("Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s", 0u,
                          error ? error : "OpenGL 3.3 core context", __LINE__, std::strrchr(__FILE__, '/'));
        if (g_dev.context) PlatformGL_DestroyContext(g_dev.context);
        g_dev.context = nullptr;
        return false;
    }
    // The window's buffer was made with the context, at the window's size then.
    PlatformGL_GetDrawableSize(g_dev.window, &g_dev.presentWidth, &g_dev.presentHeight);
    GfxGL_LargestTargetSize(&g_dev.largestWidth, &g_dev.largestHeight);
    g_dev.largestWidth = std::min(g_dev.largestWidth, kLargestTextureSide);
    g_dev.largestHeight = std::min(g_dev.largestHeight, kLargestTextureSide);
    MainConsole->Output(GfxGL_IsSoftwareRenderer() ? "DirectX11: Using warp device\n"
                                                   : "DirectX11: Using hardware device\n");
    return true;
}

// The swap chain's buffer is an offscreen target like every other, so the whole frame keeps rows
// top first; the present turns it upright into the window.
void CreateSwapChain(int32_t width, int32_t height) {
    g_dev.windowWidth = g_dev.swapWidth = width;
    g_dev.windowHeight = g_dev.swapHeight = height;
    if (g_dev.swapChainExists) {
        MainConsole->Output("Resizing swap chain...");
        GfxGL_BindTargets(GfxGLTargetSet{});
        GfxGL_ReleaseTexture(&g_dev.swapChain);
    }
    if (g_dev.fullscreenRequested) {
        g_dev.fullscreenAchieved = PlatformGL_SetFullscreen(g_dev.window, true);
        if (g_dev.fullscreenAchieved) PlatformGL_CoverDisplay(g_dev.window);
        if (!g_dev.fullscreenAchieved) {
            MainConsole->Output(
                "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        }
    } else if (g_dev.swapChainExists) {
        PlatformGL_SetFullscreen(g_dev.window, false);
        g_dev.fullscreenAchieved = false;
    }
    g_dev.swapChainExists = GfxGL_CreateTarget(&g_dev.swapChain, std::max(width, 1), std::max(height, 1), 0, false);
    GfxGLTargetSet set;
    set.colour[0] = &g_dev.swapChain;
    GfxGL_BindTargets(set);
    GfxGL_SetViewport(0, 0, width, height);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GfxGL_Clear(true, black, false, 1.0f, false, 0, nullptr);
    g_dev.pendingWidth = g_dev.pendingHeight = -1;
}

bool InitDevice(int32_t width, int32_t height, uint32_t flags) {
    if (flags & GR_INIT_FULLSCREEN) {
        g_dev.savedWidth = width;
        g_dev.savedHeight = height;
        g_dev.fullscreenRequested = g_dev.fullscreenAchieved = true;
        PlatformGL_GetDesktopSize(g_dev.window, &width, &height);
        g_dev.screenWidth = g_dev.windowWidth = width;
        g_dev.screenHeight = g_dev.windowHeight = height;
        g_dev.fullscreenStyle = true;
    } else {
        g_dev.fullscreenRequested = g_dev.fullscreenAchieved = g_dev.fullscreenStyle = false;
    }
    g_dev.multisample = 0;
    g_dev.vsync = (flags & GR_INIT_VSYNC) != 0;
    g_dev.flags = flags;
    if (!CreateDevice()) return false;
    CreateSwapChain(width, height);
    GR_D3D_SetMaxTextureSize(kLargestTextureSide);
    g_dev.ready = true;
    GR_D3D_CreateDefaultTextures();
    // Every stage samples the white default texture until something else is bound.
    GR_D3D_UnbindAllStages();
    VertexBuilder_CreateDefaultShaders();
    Call(g_GfxLinks.shaderLayerStart);
    StateManagerM::MarkAllDirty();
    g_dev.interpolate = (flags & GR_INIT_INTERPOLATE) != 0;
    GR_SetInterpolationDefault(g_dev.interpolate);
    g_dev.multisampleMask = GfxGL_MultisampleMask();
    g_dev.showWindowPending = (flags & GR_INIT_SHOW_AT_PRESENT) != 0;
    return true;
}

// Cuts one side to a limit; a limit of 0 or less is none.
int32_t AtMost(int32_t side, int32_t limit) { return limit > 0 ? std::min(side, limit) : side; }

// A window, swap chain or back buffer past what the driver can draw into fails there, or takes the
// process down with it: sizes stop at the largest target it takes. They stop at the desktop the
// window is on too: a larger window cannot be seen whole, and its frames take a software rasteriser
// seconds each. Nothing stops them before the device has started; -1, for no size, stays.
void BoundToDevice(int32_t* width, int32_t* height) {
    if (!g_dev.window || g_dev.largestWidth <= 0 || g_dev.largestHeight <= 0) return;
    int32_t desktopWidth = 0, desktopHeight = 0;
    PlatformGL_GetDesktopSize(g_dev.window, &desktopWidth, &desktopHeight);
    *width = AtMost(AtMost(*width, g_dev.largestWidth), desktopWidth);
    *height = AtMost(AtMost(*height, g_dev.largestHeight), desktopHeight);
}

// Re-sends every GPU state after targets were re-made.
void ResendStates() {
    if (g_GfxShell.dataMajorVersion >= 2) {
        CStateManager::ApplyAll();
    } else {
        GR_ResetRenderStates();
    }
}

}  // namespace

void GR_Device_InitModule() {
    g_dev = GfxDevice{};
    ResetSeams();
    GR_Texture_InitModule();
    GR_TextureTable_InitModule();
    GR_View_InitModule();
    VertexBuilder_InitModule();
    VertexFormat_InitModule();
    StateObjects_InitModule();
    GpuState_InitModule();
}

void GR_Device_ShutdownModule() {
    if (g_dev.context) GR_D3D_Shutdown();
    GR_TextureTable_ShutdownModule();
    GR_Texture_ShutdownModule();
    VertexFormat_ShutdownModule();
    g_dev = GfxDevice{};
    ResetSeams();
}

bool GR_D3D_Init(PlatformWindowHandle window, int32_t width, int32_t height, uint32_t flags) {
    g_dev.window = window;
    PlatformGL_GetDesktopSize(window, &g_dev.desktopWidth, &g_dev.desktopHeight);
    if (g_dev.screenWidth <= 0 || g_dev.screenHeight <= 0) {
        // Windowed, the screen size is the last windowed size until the window code says otherwise.
        g_dev.screenWidth = width;
        g_dev.screenHeight = height;
    }
    g_dev.lastWindowedWidth = width;
    g_dev.lastWindowedHeight = height;
    g_dev.displayWidth = std::min(width, g_dev.screenWidth);
    g_dev.displayHeight = std::min(height, g_dev.screenHeight);
    int32_t depth = GR_Display_GetColourDepth();
    if (depth != 16 && depth != 32) {
        GR_D3D_MessageBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
                          "this in your display properties and run again.");
        return false;
    }
    Pacing_Reset(&g_dev.pacing);
    // A device that cannot be made ends the start-up here rather than running on without one.
    if (!InitDevice(width, height, flags)) return false;

    CMatrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrix(MATRIX_WORLD, &identity);
    GR_Texture_ClearTable();
    CStateManager::SetDefaults();
    GR_ResetRenderStates();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    VertexBuilder_Flush();
    GR_D3D_SetViewport(0, 0, g_dev.windowWidth, g_dev.windowHeight);
    GR_SetViewArea(0.0f, 0.0f, static_cast<float>(g_dev.windowWidth), static_cast<float>(g_dev.windowHeight), 0.0f);
    Call(g_GfxLinks.overlayResetTiming);
    Call(g_GfxLinks.createWhiteTexture);
    return true;
}

void GR_D3D_Shutdown() {
    Call(g_GfxLinks.freeWhiteTexture);
    Call(g_GfxLinks.freeAllSurfaces);
    Call(g_GfxLinks.releaseVertexBufferDevices);
    GR_D3D_ReleaseDevice();
}

void GR_D3D_ReleaseDevice() {
    if (!g_dev.context) {
        g_dev.ready = false;
        return;
    }
    GR_D3D_FreeDefaultTextures();
    VertexBuilder_Release();
    StateManagerM::Release();
    GfxGL_BindTargets(GfxGLTargetSet{});
    if (g_dev.swapChainExists) GfxGL_ReleaseTexture(&g_dev.swapChain);
    g_dev.swapChainExists = false;
    Call(g_GfxLinks.freeAllSurfaces);
    Call(g_GfxLinks.shaderLayerRelease);
    GR_D3D_FlushAllTextures(true);
    GfxGL_Shutdown();
    PlatformGL_DestroyContext(g_dev.context);
    g_dev.context = nullptr;
    g_dev.ready = false;
    g_dev.sceneOpen = 0;
}

bool GR_D3D_ShadersSupported() { return true; }
bool GR_D3D_IsReady() { return g_dev.ready; }

bool GR_D3D_StartFrame() {
    if (!g_dev.context) return false;
    if (g_GfxLinks.profilerPush) g_GfxLinks.profilerPush(25);
    GR_D3D_BeginScene();
    if (g_GfxLinks.profilerPop) g_GfxLinks.profilerPop();
    return true;
}

bool GR_D3D_EndFrame(bool present) {
    if (!g_dev.context) return false;
    if (g_GfxLinks.profilerPush) g_GfxLinks.profilerPush(26);
    GR_D3D_EndScene();
    if (present) {
        int64_t start = g_seams.now(g_seams.user);
        GR_D3D_PresentFrame();
        g_dev.presentTime = (g_seams.now(g_seams.user) - start) - g_dev.pacing.vblankWait;
    } else {
        GR_D3D_WaitForVSync();
        g_dev.presentTime = 0;
    }
    if (g_GfxLinks.profilerPop) g_GfxLinks.profilerPop();
    return true;
}

void GR_D3D_BeginScene() {
    g_dev.presented = false;
    if (g_dev.sceneOpen || !g_dev.ready) return;
    ++g_dev.framesBegun;
    GR_D3D_UnbindAllStages();
    g_dev.frameParity ^= 1u;
    GR_D3D_SetTarget(0, GR_D3D_GetBackBufferTexture());
    g_dev.sceneOpen = 1;
    Call(g_GfxLinks.overlayBeginFrame);
}

void GR_D3D_EndScene() {
    if (!g_dev.sceneOpen) return;
    Call(g_GfxLinks.overlayDraw);
    if (g_dev.ready) {
        VertexBuilder_Flush();
        ++g_dev.frameStamp;
        VertexBuilder_EndScene();
    }
    g_dev.sceneOpen = 0;
}

bool GR_D3D_PresentFrame() {
    g_dev.presented = true;
    if (g_dev.showWindowPending) {
        PlatformGL_ShowWindow(g_dev.window);
        int32_t rounds = (g_dev.flags & GR_INIT_SHOW_AT_PRESENT) ? 1 : 10;
        for (int32_t i = 0; i < rounds; ++i) Call(g_GfxLinks.pumpMessages);
        g_dev.showWindowPending = false;
    }
    GR_D3D_BlitBackBuffer();
    GR_D3D_Present();
    int32_t monitor = PlatformGL_GetDisplayIndex(g_dev.window);
    if (monitor != g_dev.monitor) {
        g_dev.monitor = monitor;
        Pacing_MonitorChanged(&g_dev.pacing);
    }
    int32_t frequency = PlatformGL_GetRefreshRate(g_dev.window);
    if (frequency > 0) {
        float hz = static_cast<float>(frequency);
        float ratio = std::max(hz, g_dev.refreshRate) / std::min(hz, g_dev.refreshRate);
        if (ratio > 1.01f) g_dev.refreshRate = hz;
    }
    return true;
}

void GR_D3D_BlitBackBuffer() {
    CTexture* backBuffer = GR_D3D_GetBackBufferTexture();
    if (!g_dev.ready || !backBuffer || !g_dev.swapChainExists) return;
    VertexBuilder_Flush();
    GR_D3D_EnsureTexture(backBuffer, true, -1);
    if (!backBuffer->device) return;
    // A straight copy: it does not depend on, nor disturb, the pipeline state of the frame.
    bool sameSize = backBuffer->width == g_dev.swapWidth && backBuffer->height == g_dev.swapHeight;
    GfxGL_CopyTarget(backBuffer->device, &g_dev.swapChain, !sameSize);
}

void GR_D3D_Present() {
    GfxPresentDecision decision = Pacing_Present(&g_dev.pacing, PacingInputs(), g_seams);
    if (!decision.present || !GR_D3D_CopyToWindow()) return;
    PlatformGL_SetSwapInterval(g_dev.context, decision.syncInterval);
    PlatformGL_Swap(g_dev.context);
    // A context lost while drawing (reported by a failed call, or by the context itself) is
    // rebuilt here, between frames, so that the next frame draws on a working device.
    if (g_dev.lossReported || GfxGL_ContextLost()) GR_D3D_RecreateDevice();
}

bool GR_D3D_RecreateDevice() {
    if (!g_dev.context) return false;
    GfxGL_BindTargets(GfxGLTargetSet{});
    if (g_dev.swapChainExists) GfxGL_ReleaseTexture(&g_dev.swapChain);
    g_dev.swapChainExists = false;
    Call(g_GfxLinks.freeAllSurfaces);
    GR_D3D_FreeDefaultTextures();
    VertexBuilder_Release();
    Call(g_GfxLinks.shaderLayerRelease);
    GR_D3D_FlushAllTextures(true);
    StateManagerM::Release();
    GfxGL_Shutdown();
    PlatformGL_DestroyContext(g_dev.context);
    g_dev.context = nullptr;
    g_dev.ready = false;
    const bool sceneWasOpen = g_dev.sceneOpen != 0;
    g_dev.sceneOpen = 0;

    if (!CreateDevice()) return false;
    CreateSwapChain(g_dev.swapWidth, g_dev.swapHeight);
    g_dev.ready = true;
    GR_D3D_CreateDefaultTextures();
    GR_D3D_UnbindAllStages();
    VertexBuilder_CreateDefaultShaders();
    Call(g_GfxLinks.shaderLayerStart);
    StateManagerM::MarkAllDirty();
    GR_D3D_SetViewport(g_dev.viewport[0], g_dev.viewport[1], g_dev.viewport[2], g_dev.viewport[3]);
    ResendStates();
    if (sceneWasOpen) GR_D3D_BeginScene();
    return true;
}

bool GR_D3D_CopyToWindow() {
    if (!g_dev.swapChainExists) return false;
    int32_t width = 0, height = 0;
    PlatformGL_GetDrawableSize(g_dev.window, &width, &height);
    if (width != g_dev.presentWidth || height != g_dev.presentHeight) {
        // Some drivers take up a changed window size only at a swap: present one black frame first,
        // so that this frame's copy fills the new buffer.
        GfxGL_ClearWindow();
        PlatformGL_Swap(g_dev.context);
        g_dev.presentWidth = width;
        g_dev.presentHeight = height;
    }
    GfxGL_PresentToWindow(&g_dev.swapChain, width, height);
    return true;
}

bool GR_D3D_WaitForVSync() { return Pacing_WaitForVSync(&g_dev.pacing, PacingInputs(), g_seams); }

void GR_D3D_PrepareDialog() {}

bool GR_D3D_IsSceneOpen() { return g_dev.sceneOpen != 0; }
uint32_t GR_D3D_FramesBegun() { return g_dev.framesBegun; }
uint64_t GR_D3D_FrameStamp() { return g_dev.frameStamp; }
uint32_t GR_D3D_FrameParity() { return g_dev.frameParity; }

bool GR_D3D_Reset() {
    Call(g_GfxLinks.freeAllSurfaces);
    if (!GR_D3D_ResizeWindow()) return false;
    GR_D3D_Clear(0, 1.0f, 0, 7);
    ResendStates();
    return true;
}

bool GR_D3D_ResizeWindow() {
    if (!g_dev.ready) return false;
    Pacing_ClearFallback(&g_dev.pacing);
    BoundToDevice(&g_dev.pendingWidth, &g_dev.pendingHeight);
    BoundToDevice(&g_dev.savedWidth, &g_dev.savedHeight);
    BoundToDevice(&g_dev.lastWindowedWidth, &g_dev.lastWindowedHeight);
    bool setWindowed = false;
    if (!g_dev.fullscreenRequested && g_dev.savedWidth >= 0) {
        if (g_dev.pendingWidth < 0) {
            g_dev.pendingWidth = g_dev.savedWidth;
            g_dev.pendingHeight = g_dev.savedHeight;
        }
        g_dev.savedWidth = g_dev.savedHeight = -1;
        setWindowed = true;
    }
    bool pending = g_dev.pendingWidth >= 0;
    int32_t targetWidth = pending ? g_dev.pendingWidth : g_dev.windowWidth;
    int32_t targetHeight = pending ? g_dev.pendingHeight : g_dev.windowHeight;
    bool unmoved = targetWidth == g_dev.windowWidth && targetHeight == g_dev.windowHeight;

    if (g_dev.fullscreenRequested) {
        g_dev.fullscreenStyle = true;
        PlatformGL_GetDesktopSize(g_dev.window, &g_dev.windowWidth, &g_dev.windowHeight);
        g_dev.screenWidth = g_dev.windowWidth;
        g_dev.screenHeight = g_dev.windowHeight;
        if (pending) {
            g_dev.lastWindowedWidth = g_dev.pendingWidth;
            g_dev.lastWindowedHeight = g_dev.pendingHeight;
        }
        if (!unmoved) MainConsole->Output("Resizing fullscreen window...");
        CreateSwapChain(g_dev.windowWidth, g_dev.windowHeight);
    } else {
        const bool fromFullscreen = setWindowed || g_dev.fullscreenStyle;
        if (fromFullscreen) {
            PlatformGL_SetFullscreen(g_dev.window, false);
            g_dev.fullscreenStyle = false;
            g_dev.fullscreenAchieved = false;
        }
        if (pending) {
            g_dev.windowWidth = g_dev.lastWindowedWidth = g_dev.pendingWidth;
            g_dev.windowHeight = g_dev.lastWindowedHeight = g_dev.pendingHeight;
        } else {
            g_dev.windowWidth = g_dev.lastWindowedWidth;
            g_dev.windowHeight = g_dev.lastWindowedHeight;
        }
        g_dev.screenWidth = g_dev.windowWidth;
        g_dev.screenHeight = g_dev.windowHeight;
        // A window back from full screen is given its windowed size and place again: a window
        // manager restores them, but on a screen without one the window still covers the screen.
        unmoved = unmoved && !fromFullscreen;
        CreateSwapChain(g_dev.windowWidth, g_dev.windowHeight);
        if (!unmoved) {
            MainConsole->Output("Resizing window...");
            if (g_dev.keepWindowPlace)
                PlatformGL_SetWindowClientSize(g_dev.window, g_dev.windowWidth, g_dev.windowHeight);
            else
                PlatformGL_SetWindowSizeCentred(g_dev.window, g_dev.windowWidth, g_dev.windowHeight);
        }
    }
    g_dev.keepWindowPlace = false;
    MainConsole->Output("\n");  // the end of the reset's line ("Resizing swap chain..." and what follows)
    PlatformGL_PumpEvents();
    GR_D3D_RecreateBackBufferTexture();
    // The back buffer is new: the scene's target follows it.
    if (g_dev.sceneOpen) GR_D3D_SetTarget(0, GR_D3D_GetBackBufferTexture());
    g_dev.displayWidth = g_dev.displayHeight = -1;  // the next line always applies
    GR_SetDisplaySize(g_dev.windowWidth, g_dev.windowHeight);
    GR_D3D_Clear(0, 1.0f, 0, 7);
    g_dev.pendingWidth = g_dev.pendingHeight = -1;
    return true;
}

void GR_D3D_ApplyWindowSize() {
    if (g_dev.fullscreenRequested || g_dev.pendingWidth < 0 || !g_dev.window) return;
    // Called on every frame of the reset's countdown: the window takes the size on the first and
    // stays where it is (the reset centres it).
    PlatformGL_SetWindowClientSize(g_dev.window, g_dev.pendingWidth, g_dev.pendingHeight);
    GR_SetDisplaySize(g_dev.pendingWidth, g_dev.pendingHeight);
}

void GR_D3D_SetMultisample(int32_t count) {
    // The mask holds each usable sample count as its own bit (0x2, 0x4, 0x8, 0x10): a count is kept
    // when it is one of them (a value of several bits, such as 3, names no count).
    const uint32_t bits = count > 0 ? static_cast<uint32_t>(count) : 0u;
    const bool usable = bits != 0 && (bits & (bits - 1)) == 0 && (g_dev.multisampleMask & bits) != 0;
    g_dev.multisample = usable ? count : 0;
}
int32_t GR_D3D_GetMultisample() { return g_dev.multisample; }
uint32_t GR_D3D_GetMultisampleMask() { return g_dev.multisampleMask; }
void GR_D3D_SetVSync(bool on) { g_dev.vsync = on; }
bool GR_D3D_GetVSync() { return g_dev.vsync; }

void GR_D3D_RequestFullscreen(bool on) { g_dev.fullscreenRequested = on; }
bool GR_D3D_GetFullscreenRequested() { return g_dev.fullscreenRequested; }
bool GR_D3D_GetFullscreenAchieved() { return g_dev.fullscreenAchieved; }
void GR_D3D_SaveWindowedSize(int32_t width, int32_t height) {
    g_dev.savedWidth = width;
    g_dev.savedHeight = height;
}
void GR_D3D_BoundWindowSize(int32_t* width, int32_t* height) { BoundToDevice(width, height); }
void GR_D3D_SetPendingWindowSize(int32_t width, int32_t height) {
    BoundToDevice(&width, &height);
    g_dev.pendingWidth = width;
    g_dev.pendingHeight = height;
}
void GR_D3D_SetScreenSize(int32_t width, int32_t height) {
    BoundToDevice(&width, &height);
    g_dev.screenWidth = width;
    g_dev.screenHeight = height;
}

void GR_SetDisplaySize(int32_t width, int32_t height) {
    width = std::min(width, g_dev.screenWidth);
    height = std::min(height, g_dev.screenHeight);
    if (width == g_dev.displayWidth && height == g_dev.displayHeight) return;
    g_dev.displayWidth = width;
    g_dev.displayHeight = height;
    if (!g_dev.ready) return;
    VertexBuilder_Flush();
    GR_D3D_SetViewport(0, 0, width, height);
    GR_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_GetDisplaySize(int32_t* width, int32_t* height) {
    *width = g_dev.displayWidth;
    *height = g_dev.displayHeight;
}
void GR_D3D_GetWindowSize(int32_t* width, int32_t* height) {
    *width = g_dev.windowWidth;
    *height = g_dev.windowHeight;
}
void GR_D3D_GetScreenSize(int32_t* width, int32_t* height) {
    *width = g_dev.screenWidth;
    *height = g_dev.screenHeight;
}
void GR_D3D_GetSwapChainSize(int32_t* width, int32_t* height) {
    *width = g_dev.swapWidth;
    *height = g_dev.swapHeight;
}
GfxGLTexture* GR_D3D_GetSwapChain() { return g_dev.swapChainExists ? &g_dev.swapChain : nullptr; }

void GR_D3D_KeepWindowPlace() { g_dev.keepWindowPlace = true; }

void GR_D3D_KeepWindowSize(int32_t width, int32_t height) {
    g_dev.lastWindowedWidth = width;
    g_dev.lastWindowedHeight = height;
}

bool GR_D3D_IsOwnWindowSize(int32_t width, int32_t height) {
    return (width == g_dev.windowWidth && height == g_dev.windowHeight) ||
           (width == g_dev.pendingWidth && height == g_dev.pendingHeight);
}

int32_t GR_Display_GetColourDepth() { return PlatformGL_GetDesktopBitsPerPixel(); }
int32_t GR_Display_GetFrequency() {
    int32_t rate = PlatformGL_GetRefreshRate(g_dev.window);
    return rate > 0 ? rate : -1;
}
// The desktop's mode belongs to the desktop here: a game may not change it. Every request fails.
bool GR_Display_SetMode(int32_t, int32_t, int32_t, int32_t) { return false; }
bool GR_Display_SetSize(int32_t, int32_t) { return false; }
bool GR_Display_SetFrequency(int32_t) { return false; }
bool GR_Display_SetColourDepth(int32_t) { return false; }
bool GR_Display_TestMode(int32_t, int32_t, int32_t, int32_t) { return false; }
int32_t GR_Display_GetWidth() { return g_dev.screenWidth; }
int32_t GR_Display_GetHeight() { return g_dev.screenHeight; }
int32_t GR_Display_GetOutputWidth() { return g_dev.desktopWidth; }
int32_t GR_Display_GetOutputHeight() { return g_dev.desktopHeight; }

uint8_t* GR_D3D_ReadBackBuffer(int32_t, int32_t, int32_t x, int32_t y, int32_t* width, int32_t* height) {
    CTexture* back = GR_D3D_GetBackBufferTexture();
    if (!g_dev.ready || !back || !width || !height || *width <= 0 || *height <= 0) return nullptr;
    VertexBuilder_Flush();
    const size_t bytes = size_t(*width) * size_t(*height) * 4;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    if (!block) return nullptr;
    if (!GR_D3D_ReadTexturePixels(back, x, y, *width, *height, reinterpret_cast<uint32_t*>(block))) {
        MemoryManager::Free(block);
        return nullptr;
    }
    return block;
}

int32_t GR_Display_GetMouseX() {
    int32_t x = 0, y = 0;
    return PlatformGL_GetDesktopMouse(&x, &y) ? x : 0;
}

int32_t GR_Display_GetMouseY() {
    int32_t x = 0, y = 0;
    return PlatformGL_GetDesktopMouse(&x, &y) ? y : 0;
}

int32_t GR_Display_SetMousePos(int32_t x, int32_t y) {
    // A game may not take the pointer away while the user works in another window.
    if (!g_Run.windowFocused) return 0;
    return PlatformGL_SetDesktopMouse(x, y) ? 1 : 0;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_dev.ready) return;
    VertexBuilder_Flush();
    GR_D3D_SetViewport(x, y, width, height);
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A port of negative size (a room's or a script's) draws nothing. The driver refuses a
    // negative viewport with an error that would surface at its next checked call and stop the game.
    width = std::max(width, 0);
    height = std::max(height, 0);
    g_dev.viewport[0] = x;
    g_dev.viewport[1] = y;
    g_dev.viewport[2] = width;
    g_dev.viewport[3] = height;
    if (!g_dev.context) return;
    GfxGL_SetViewport(x, y, width, height);
    // The scissor test is always on, so drawing stays inside the viewport.
    GfxGL_SetScissor(x, y, width, height);
    GfxGL_SetScissorEnabled(true);
}

void GR_D3D_GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    *x = g_dev.viewport[0];
    *y = g_dev.viewport[1];
    *width = g_dev.viewport[2];
    *height = g_dev.viewport[3];
}

void GR_D3D_CheckResult(uint32_t code, const char* call, const char* file, int line) {
    if (code == 0 || g_dev.lossReported) return;
    const char* name = file ? std::strrchr(file, '/') : nullptr;
    if (!name && file) name = std::strrchr(file, '\\');
    char text[1024];
    int length = std::snprintf(text, sizeof(text), "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                               code, call ? call : "", line, name ? name : (file ? file : ""));
    if (code == GL_CONTEXT_LOST_CODE) {
        g_dev.lossReported = true;
        if (length > 0 && static_cast<size_t>(length) < sizeof(text)) {
            std::snprintf(text + length, sizeof(text) - length, "\nDevice lost - reason: 0x%x\n", code);
        }
        // A lost context has no further reason to give: the main console only.
        MainConsole->Output("%s", text);
        return;
    }
    GR_D3D_MessageBox("%s", text);
}

bool GR_D3D_DeviceLossReported() { return g_dev.lossReported; }

void GR_D3D_MessageBox(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (g_GfxLinks.messageBox) {
        g_GfxLinks.messageBox(text);
    } else {
        MainConsole->Output("%s\n", text);
    }
}

