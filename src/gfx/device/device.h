// device.h - the graphics device: start-up and shutdown over a GL context, the frame (begin, end,
// the copy of the back buffer into the swap chain, the paced present), display and window size
// changes with the reset path, the viewport, and the common check of device results.
#pragma once

#include <cstdint>

#include "platform/gl_context.h"

struct GfxGLTexture;

// GR_D3D_Init flags.
constexpr uint32_t GR_INIT_FULLSCREEN = 0x1;
constexpr uint32_t GR_INIT_VSYNC = 0x2;
constexpr uint32_t GR_INIT_INTERPOLATE = 0x8;
constexpr uint32_t GR_INIT_ROOM_RENDER = 0x10;
constexpr uint32_t GR_INIT_SHOW_AT_PRESENT = 0x4000;

// Module start and end (start-up runs twice in one process).
void GR_Device_InitModule();
void GR_Device_ShutdownModule();

bool GR_D3D_Init(PlatformWindowHandle window, int32_t width, int32_t height, uint32_t flags);
void GR_D3D_Shutdown();
void GR_D3D_ReleaseDevice();
bool GR_D3D_ShadersSupported();
bool GR_D3D_IsReady();

bool GR_D3D_StartFrame();
bool GR_D3D_EndFrame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_PresentFrame();
void GR_D3D_BlitBackBuffer();
void GR_D3D_Present();
// The swap chain's buffer copied upright into the window's back buffer (the present before its swap).
bool GR_D3D_CopyToWindow();
bool GR_D3D_WaitForVSync();
void GR_D3D_PrepareDialog();
bool GR_D3D_IsSceneOpen();
uint32_t GR_D3D_FramesBegun();
uint64_t GR_D3D_FrameStamp();
uint32_t GR_D3D_FrameParity();

bool GR_D3D_Reset();
// A lost device (the GL context reset) rebuilt in place: everything made from the old one is let
// go, a new context and swap chain are made, and textures re-make their resources when next used.
bool GR_D3D_RecreateDevice();
bool GR_D3D_ResizeWindow();
void GR_D3D_ApplyWindowSize();
void GR_D3D_SetMultisample(int32_t count);
int32_t GR_D3D_GetMultisample();
uint32_t GR_D3D_GetMultisampleMask();
void GR_D3D_SetVSync(bool on);
bool GR_D3D_GetVSync();
// Window code: the fullscreen wish and the pending client size (-1, -1 for none).
void GR_D3D_RequestFullscreen(bool on);
bool GR_D3D_GetFullscreenRequested();
bool GR_D3D_GetFullscreenAchieved();
// Going full screen: the size the window takes again when it leaves full screen, unless a size is
// pending then.
void GR_D3D_SaveWindowedSize(int32_t width, int32_t height);
// A pending size, like the screen size, stops at the largest window the device can draw into (and
// the desktop holds).
void GR_D3D_SetPendingWindowSize(int32_t width, int32_t height);
// Cuts a window size to that largest window (nothing before the device has started).
void GR_D3D_BoundWindowSize(int32_t* width, int32_t* height);
void GR_D3D_SetScreenSize(int32_t width, int32_t height);

void GR_SetDisplaySize(int32_t width, int32_t height);
void GR_GetDisplaySize(int32_t* width, int32_t* height);
void GR_D3D_GetWindowSize(int32_t* width, int32_t* height);
void GR_D3D_GetScreenSize(int32_t* width, int32_t* height);
void GR_D3D_GetSwapChainSize(int32_t* width, int32_t* height);
// The swap chain's buffer: what the frame end copies the back buffer into before presenting.
GfxGLTexture* GR_D3D_GetSwapChain();
// A windowed size the window was given from outside (by the user or the desktop): the next reset
// leaves the window as it is and gives the display that size.
void GR_D3D_KeepWindowSize(int32_t width, int32_t height);
// The script placed the window with its new size: the next reset resizes it where it is instead of
// centring it.
void GR_D3D_KeepWindowPlace();
// Whether the window's client size is one the display gave it or is about to give it.
bool GR_D3D_IsOwnWindowSize(int32_t width, int32_t height);

int32_t GR_Display_GetColourDepth();
int32_t GR_Display_GetFrequency();
bool GR_Display_SetMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
bool GR_Display_SetSize(int32_t width, int32_t height);
bool GR_Display_SetFrequency(int32_t frequency);
bool GR_Display_SetColourDepth(int32_t bits);
bool GR_Display_TestMode(int32_t width, int32_t height, int32_t frequency, int32_t bits);
int32_t GR_Display_GetWidth();
int32_t GR_Display_GetHeight();
int32_t GR_Display_GetOutputWidth();
int32_t GR_Display_GetOutputHeight();

// Reads width x height texels at (x, y) of the back buffer (after flushing the batch) into a new
// memory-manager block of 32-bit R, G, B, A texels, rows top first; null when it cannot. The two
// hints are not used.
uint8_t* GR_D3D_ReadBackBuffer(int32_t widthHint, int32_t heightHint, int32_t x, int32_t y, int32_t* width,
                               int32_t* height);

// The mouse pointer on the desktop; moving it is refused (answer 0) while the window is not active.
int32_t GR_Display_GetMouseX();
int32_t GR_Display_GetMouseY();
int32_t GR_Display_SetMousePos(int32_t x, int32_t y);

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// The device's result check: `code` 0 is success; anything else is the failing call's code.
void GR_D3D_CheckResult(uint32_t code, const char* call, const char* file, int line);
bool GR_D3D_DeviceLossReported();
// Shows a formatted message box (through the shell's link; the main console without one).
[[gnu::format(printf, 1, 2)]] void GR_D3D_MessageBox(const char* format, ...);

