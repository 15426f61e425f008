// device_test.cpp - the graphics device on a real GL context: start, frame, back buffer and its copy
// to the window, reset and size changes, target levels, and the drawing conventions.
#include "gfx/gfx_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/screen_save.h"
#include "datafile/run_state.h"
#include "data/file/file_names.h"
#include "draw/image/png_codec.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Checks the device layer by drawing known colours and reading them back, and by searching the
// text it reports. Each case gets its own device from the fixture, on a hidden 64x48 window, so
// device state does not carry over between cases. Frame cases start a frame, clear and draw, close
// the scene, copy the back buffer to the swap chain and read that before ending the frame. Target
// cases skip the frame calls and draw straight into a texture bound by MakeTarget. Messages arrive
// in console_ or through hooks placed in g_GfxLinks.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
// Red sits in the lowest byte and alpha in the highest, so 0xFFFF0000 is opaque blue and
// 0xFF0000FF opaque red. Read-backs use the same packing and can be compared directly.
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kBlack = 0xFF000000;

using GfxDevice = GfxDeviceFixture;

TEST_F(GfxDevice, StartsAndLogsTheDeviceKind) {
    EXPECT_TRUE(GR_D3D_IsReady());
    EXPECT_NE(std::string(GfxGL_Version()).find("Core Profile"), std::string::npos) << GfxGL_Version();
    // The machine decides whether the renderer is software or hardware, so the expected log line
    // is chosen from what the GL layer answers instead of being fixed.
    bool software = GfxGL_IsSoftwareRenderer();
    EXPECT_NE(console_.text.find(software ? "DirectX11: Using warp device\n" : "DirectX11: Using hardware device\n"),
              std::string::npos)
        << console_.text;
    int32_t w, h;
    GR_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    CTexture* backBuffer = GR_D3D_GetBackBufferTexture();
    ASSERT_NE(backBuffer, nullptr);
    EXPECT_EQ(backBuffer->width, kWidth);
    EXPECT_EQ(backBuffer->height, kHeight);
    EXPECT_TRUE(backBuffer->flags & TEXFLAG_KEEP);
    EXPECT_EQ(GR_D3D_GetDefaultTexture()->width, 16);
}

// Follows one picture through three stages: back buffer, swap chain and window. The red quad spans
// clip x -1..0 and y 0..1, which on 64x48 is columns 0..31 and rows 0..23.
TEST_F(GfxDevice, FrameClearsTheBackBufferAndPresentsItUpright) {
    ASSERT_TRUE(GR_D3D_StartFrame());
    EXPECT_TRUE(GR_D3D_IsSceneOpen());
    EXPECT_EQ(GR_D3D_GetTarget(0), GR_D3D_GetBackBufferTexture());
    GR_D3D_Clear(kBlue, 1.0f, 0, 7);
    // A red quad over the top-left quarter of the picture.
    DrawQuad(-1.0f, 0.0f, 0.0f, 1.0f, 0.5f, kRed);
    GR_D3D_EndScene();
    GR_D3D_BlitBackBuffer();

    // The swap chain's buffer holds the frame rows top first, like every target.
    std::vector<uint32_t> chain(kWidth * kHeight);
    GfxGL_ReadPixels(GR_D3D_GetSwapChain(), 0, 0, kWidth, kHeight, chain.data());
    EXPECT_EQ(At(chain, kWidth, 0, 0), kRed);
    EXPECT_EQ(At(chain, kWidth, kWidth - 1, kHeight - 1), kBlue);

    // The window receives it upright: its top row is the picture's top row.
    GfxGL_PresentToWindow(GR_D3D_GetSwapChain(), kWidth, kHeight);
    std::vector<uint32_t> window(kWidth * kHeight);
    // Read before EndFrame presents, because GL leaves a window's back buffer undefined after a
    // swap.
    GfxGL_ReadWindowPixels(0, 0, kWidth, kHeight, kHeight, window.data());
    EXPECT_EQ(At(window, kWidth, 0, 0), kRed);
    // Pixels (31, 23) and (32, 24) touch at the centre, on either side of the quad's corner. An
    // upside-down copy would put the quad in rows 24..47 and turn the first one blue.
    EXPECT_EQ(At(window, kWidth, kWidth / 2 - 1, kHeight / 2 - 1), kRed);
    EXPECT_EQ(At(window, kWidth, kWidth / 2, kHeight / 2), kBlue);
    EXPECT_EQ(At(window, kWidth, 0, kHeight - 1), kBlue);

    EXPECT_TRUE(GR_D3D_EndFrame(true));
    EXPECT_FALSE(GR_D3D_IsSceneOpen());
}

// Nested begins and repeated ends must not count twice: the begun count moves when a scene really
// opens, and the stamp has moved by one once that scene is closed.
TEST_F(GfxDevice, ScenesOpenOnceAndCountFrames) {
    uint64_t stamp = GR_D3D_FrameStamp();
    uint32_t parity = GR_D3D_FrameParity();
    GR_D3D_BeginScene();
    GR_D3D_BeginScene();  // already open: nothing
    EXPECT_EQ(GR_D3D_FramesBegun(), 1u);
    EXPECT_NE(GR_D3D_FrameParity(), parity);
    GR_D3D_EndScene();
    GR_D3D_EndScene();  // already closed: nothing
    EXPECT_EQ(GR_D3D_FrameStamp(), stamp + 1);
    // No EndScene here: EndFrame has to close the scene itself, or the next StartFrame would find
    // it open and the count would stall. The middle frame passes false and still counts, giving 1
    // + 3 = 4 begun.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GR_D3D_StartFrame());
        ASSERT_TRUE(GR_D3D_EndFrame(i != 1));
    }
    EXPECT_EQ(GR_D3D_FramesBegun(), 4u);
    EXPECT_EQ(GR_D3D_FrameStamp(), stamp + 4);
}

// A new size also moves the viewport and the view area, so those are read to see that the 32x24
// size took effect.
TEST_F(GfxDevice, DisplaySizeIsClampedToTheScreenAndUnchangedSizesDoNothing) {
    GR_SetDisplaySize(32, 24);
    int32_t x, y, w, h;
    GR_D3D_GetViewport(&x, &y, &w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    float ax, ay, aw, ah, angle;
    GR_GetViewArea(&ax, &ay, &aw, &ah, &angle);
    EXPECT_EQ(aw, 32.0f);

    // 4000 is cut down to the 64x48 screen. This also sets up the next step, which needs the
    // display to be at that size already.
    GR_SetDisplaySize(4000, 4000);
    GR_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);

    // An unchanged size leaves a viewport set since alone.
    GR_SetViewport(1, 2, 3, 4);
    // Had this call been applied as a new size, it would have put the viewport back over the whole
    // display and lost the 1, 2, 3, 4 set above.
    GR_SetDisplaySize(kWidth, kHeight);
    GR_D3D_GetViewport(&x, &y, &w, &h);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(h, 4);
}

// The size is first stored and then applied by the reset, which has to bring the swap chain,
// display size, back buffer and viewport to 40x30 together. One left at 64x48 would no longer
// match the rest.
TEST_F(GfxDevice, ResetAppliesAPendingWindowSize) {
    GR_D3D_SetPendingWindowSize(40, 30);
    ASSERT_TRUE(GR_D3D_Reset());
    int32_t w, h;
    GR_D3D_GetSwapChainSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    GR_GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(GR_D3D_GetBackBufferTexture()->width, 40);
    EXPECT_EQ(GR_D3D_GetBackBufferTexture()->height, 30);
    int32_t x, y;
    GR_D3D_GetViewport(&x, &y, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_NE(console_.text.find("Resizing swap chain..."), std::string::npos);

    // The next frame draws into the new back buffer and reaches the window.
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_D3D_Clear(kGreen, 1.0f, 0, 7);
    GR_D3D_EndScene();
    GR_D3D_BlitBackBuffer();
    std::vector<uint32_t> chain(40 * 30);
    GfxGL_ReadPixels(GR_D3D_GetSwapChain(), 0, 0, 40, 30, chain.data());
    // (39, 29) is the last pixel of the 40x30 buffer, so the clear must have covered the new size
    // to its far corner.
    EXPECT_EQ(At(chain, 40, 39, 29), kGreen);
    GR_D3D_EndFrame(true);
}

TEST_F(GfxDevice, ResetRunsTheStateResendChosenByTheDataVersion) {
    // A static local can be used by a lambda without a capture. It outlives the test, so it is
    // zeroed here in case the case runs again in the same process.
    static int surfacesFreed;
    surfacesFreed = 0;
    g_GfxLinks.freeAllSurfaces = [] { ++surfacesFreed; };
    // Version 2 re-sends the cache as it is; older data files reset the draw state, which brings
    // texture filtering back to the start flags' default (off here).
    GR_SetTextureInterpolation(true);
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(CStateManager::GetSamplerState(0, SS_MAGFILTER), 1u);
    // Nothing may be left waiting after the reset, since a new device state has to match the cache
    // in full.
    EXPECT_FALSE(CStateManager::AnyDirty());
    g_GfxShell.dataMajorVersion = 1;
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(CStateManager::GetSamplerState(0, SS_MAGFILTER), 0u);
    // Both resets free the surfaces once each, whichever way the state is restored.
    EXPECT_EQ(surfacesFreed, 2);
}

// Pushing starts at level 0, so GR_TARGET_LEVELS - 1 pushes reach the top level. The next one must
// fail and leave the level as it was.
TEST_F(GfxDevice, TargetLevelsStopAtTheNinth) {
    for (int i = 0; i < GR_TARGET_LEVELS - 1; ++i) EXPECT_TRUE(GR_D3D_PushTarget()) << i;
    EXPECT_FALSE(GR_D3D_PushTarget());
    EXPECT_EQ(GR_D3D_GetTargetLevel(), GR_TARGET_LEVELS - 1);
    // This pops three times more than was pushed; the extra pops must stop at level 0 and not run
    // below it.
    for (int i = 0; i < GR_TARGET_LEVELS + 2; ++i) GR_D3D_PopTarget();
    EXPECT_EQ(GR_D3D_GetTargetLevel(), 0);
    EXPECT_FALSE(GR_D3D_SetTarget(4, nullptr));
}

// Sampling from a texture while drawing into it is undefined in GL, so the bind is refused with a
// message and the stage stays empty. Freeing it while bound ends in a fatal error, which the
// fixture turns into a ProcessExited exception.
TEST_F(GfxDevice, ATargetIsNeitherSampledNorFreedWhileBound) {
    CTexture* surface = CTexture_Create(8, 8, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
    ASSERT_TRUE(GR_D3D_PushTarget());
    ASSERT_TRUE(GR_D3D_SetTarget(0, surface));
    GR_D3D_SetTexture(0, surface);
    EXPECT_NE(console_.text.find("Trying to set texture that is also bound as surface - bailing...\n"),
              std::string::npos);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr);

    EXPECT_THROW(GR_D3D_FreeTexture(surface), ProcessExited);
    EXPECT_EQ(LastMessage(), "Cannot free this surface - call surface_reset_target before calling surface_free\n");

    // Popping drops the level that held the surface as its target. The same two calls now succeed,
    // and freeing the texture also empties the stage that was sampling it.
    GR_D3D_PopTarget();
    GR_D3D_SetTexture(0, surface);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), surface);
    GR_D3D_FreeTexture(surface);
    EXPECT_EQ(GR_D3D_GetStageTexture(0), nullptr);
}

// Code 0 reports nothing and an ordinary failure opens a message box. A lost context goes to the
// console instead, and after it even ordinary failures open no box.
TEST_F(GfxDevice, FailedCallsAreReportedOnceTheDeviceIsLostNothingMore) {
    static std::string shown;
    shown.clear();
    g_GfxLinks.messageBox = [](const char* text) { shown += text; };
    GR_D3D_CheckResult(0, "ok", __FILE__, 1);
    EXPECT_EQ(shown, "");
    GR_D3D_CheckResult(0x502, "glTexImage2D", "/src/gfx/texture.cpp", 12);
    // The path is cut at its last separator, which is kept: "/src/gfx/texture.cpp" becomes
    // "/texture.cpp". The backslash path further down is cut the same way.
    EXPECT_EQ(shown, "Win32 function failed: HRESULT: 0x502\n\nCall: glTexImage2D at line 12 in file /texture.cpp");

    shown.clear();
    console_.text.clear();
    GR_D3D_CheckResult(0x507, "", "dir\\device.cpp", 7);  // the context was lost
    EXPECT_EQ(shown, "");
    EXPECT_EQ(console_.text,
              "Win32 function failed: HRESULT: 0x507\n\nCall:  at line 7 in file \\device.cpp\nDevice lost - reason: 0x507\n");
    EXPECT_TRUE(GR_D3D_DeviceLossReported());
    GR_D3D_CheckResult(0x502, "glTexImage2D", "texture.cpp", 12);
    EXPECT_EQ(shown, "");
}

// A lost device (reported through a failed call) is rebuilt at the present: a new context and
// swap chain, textures re-made on their next use, and the frames after it draw as before.
TEST_F(GfxDevice, ALostDeviceIsRebuiltAtThePresentAndDrawsAgain) {
    CTexture* sampled = CTexture_Create(4, 4, 0, 0, TEXTURE_FORMAT_RGBA8);
    // The device side of a texture is made on demand. It is made here, before the loss, so that
    // there is something for the rebuild to drop.
    GR_D3D_EnsureTexture(sampled, false, -1);
    ASSERT_NE(sampled->device, nullptr);
    ASSERT_TRUE(GR_D3D_StartFrame());
    // The loss is simulated by handing the error code to the result check; the real context is
    // still working at this point.
    GR_D3D_CheckResult(0x507, "", __FILE__, __LINE__);  // the context was lost
    ASSERT_TRUE(GR_D3D_DeviceLossReported());
    EXPECT_TRUE(GR_D3D_EndFrame(true));
    EXPECT_FALSE(GR_D3D_DeviceLossReported());
    EXPECT_TRUE(GR_D3D_IsReady());
    // The CTexture object survives the rebuild and just its device pointer is cleared, so holders
    // of the texture can keep using it.
    EXPECT_EQ(sampled->device, nullptr) << "made again when next used";
    GR_D3D_EnsureTexture(sampled, false, -1);
    EXPECT_NE(sampled->device, nullptr);

    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_D3D_Clear(kBlue, 1.0f, 0, 7);
    DrawQuad(-1.0f, 0.0f, 0.0f, 1.0f, 0.5f, kRed);
    GR_D3D_EndScene();
    GR_D3D_BlitBackBuffer();
    std::vector<uint32_t> chain(kWidth * kHeight);
    GfxGL_ReadPixels(GR_D3D_GetSwapChain(), 0, 0, kWidth, kHeight, chain.data());
    EXPECT_EQ(At(chain, kWidth, 0, 0), kRed);
    EXPECT_EQ(At(chain, kWidth, kWidth - 1, kHeight - 1), kBlue);
    GR_D3D_EndFrame(false);
    GR_D3D_FreeTexture(sampled);
}

// Every texture format code with a device form gets device resources; the block-compressed
// ones hold their 32-bit texels uncompressed, the float ones the red channel. Formats 12 and 13
// have none here.
TEST_F(GfxDevice, TextureFormatsGetDeviceTexturesOrTheResultCheck) {
    static std::string shown;
    shown.clear();
    g_GfxLinks.messageBox = [](const char* text) { shown += text; };
    for (int32_t format : {1, 2, 3, 4, 5, 6, 9, 10, 11}) {
        CTexture* texture = CTexture_Create(4, 4, 0, 0, format);
        GR_D3D_EnsureTexture(texture, false, -1);
        EXPECT_NE(texture->device, nullptr) << format;
        GR_D3D_FreeTexture(texture);
    }
    // Checked before formats 12 and 13 are tried, so that a message found at the end must come
    // from those two.
    EXPECT_EQ(shown, "");
    // A sampled texture of a compressed code keeps its colours.
    CTexture* compressed = CTexture_Create(4, 4, 0, 0, 3);
    // The colours are written to the texture's own texels first; EnsureTexture then carries them
    // to the device, where they are read back. Index 5 is pixel (1, 1), since 1 * 4 + 1 = 5.
    for (int i = 0; i < 16; ++i) compressed->texels[i] = kGreen;
    GR_D3D_EnsureTexture(compressed, false, -1);
    ASSERT_NE(compressed->device, nullptr);
    std::vector<uint32_t> texels(16);
    GfxGL_ReadPixels(compressed->device, 0, 0, 4, 4, texels.data());
    EXPECT_EQ(texels[5], kGreen);
    GR_D3D_FreeTexture(compressed);
    for (int32_t format : {12, 13}) {
        CTexture* texture = CTexture_Create(4, 4, 0, 0, format);
        GR_D3D_EnsureTexture(texture, false, -1);
        EXPECT_EQ(texture->device, nullptr) << format;
        GR_D3D_FreeTexture(texture);
    }
    EXPECT_NE(shown.find("CreateTexture2D"), std::string::npos);
}

// The back buffer read back, and saved as a PNG file in the save area; an empty name is reported.
TEST_F(GfxDevice, TheBackBufferIsReadBackAndSavedAsAPngFile) {
    // The process id keeps test programs running at the same time out of each other's save folder.
    const std::string area = ::testing::TempDir() + "screen_save_" + std::to_string(getpid());
    LoadSave_SetSaveArea(area.c_str());
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_D3D_Clear(kBlue, 1.0f, 0, 7);
    DrawQuad(-1.0f, 0.0f, 0.0f, 1.0f, 0.5f, kRed);
    // The size is passed by pointer and asks for two pixels by one. The returned buffer belongs to
    // the caller, who gives it back with MM_FREE.
    int32_t w = 2, h = 1;
    uint8_t* corner = GR_D3D_ReadBackBuffer(0, 0, 0, 0, &w, &h);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(corner)[0], kRed);
    MM_FREE(corner);

    // Saved while the frame is still open, so the picture drawn above is what goes into the file.
    ASSERT_TRUE(Run_ScreenSave("shots/screen.png"));
    int64_t size = 0;
    uint8_t* file = LoadSave_LoadSaveFile("shots/screen.png", &size);
    ASSERT_NE(file, nullptr);
    int32_t width = 0, height = 0;
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(PNG_Decode(file, size_t(size), &width, &height, false));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, GR_D3D_GetBackBufferTexture()->width);
    EXPECT_EQ(pixels[0], kRed);
    // The last pixel is the bottom-right corner. With red first and blue last, the file is shown
    // to hold its rows top first.
    EXPECT_EQ(pixels[size_t(width) * size_t(height) - 1], kBlue);
    PNG_Release();
    MM_FREE(file);
    GR_D3D_EndFrame(false);

    EXPECT_FALSE(Run_ScreenSave(""));
    EXPECT_NE(LastError().find("Trying to save screen to empty image file name."), std::string::npos);
    std::error_code ec;
    // The error_code form keeps a failed clean-up from throwing and failing the test.
    std::filesystem::remove_all(area, ec);
    LoadSave_SetSaveArea("");
}

// The pointer is read on the desktop; moving it is refused while the window is not active.
TEST_F(GfxDevice, TheMouseIsReadAndMovedOnlyWhileTheWindowIsActive) {
    // The focus flag is set by hand, so the refusal can be tested without the window gaining or
    // losing real focus.
    g_Run.windowFocused = false;
    EXPECT_EQ(GR_Display_SetMousePos(5, 6), 0);
    g_Run.windowFocused = true;
    // A video driver may be unable to move the pointer, so the position is compared just when the
    // move reports success. Events are pumped first to let the new position arrive.
    if (GR_Display_SetMousePos(5, 6) == 1) {
        PlatformGL_PumpEvents();
        EXPECT_EQ(GR_Display_GetMouseX(), 5);
        EXPECT_EQ(GR_Display_GetMouseY(), 6);
    }
    EXPECT_GE(GR_Display_GetMouseX(), 0);
}

TEST_F(GfxDevice, OversizedTexturesGetNoDeviceResources) {
    static std::string shown;
    shown.clear();
    g_GfxLinks.messageBox = [](const char* text) { shown += text; };
    // One past the 16384 limit in width, with a height of 1 to keep the texel memory small. The
    // texture object is still created and must be freed; what is refused is its device side.
    CTexture* wide = CTexture_Create(16385, 1, 0, TEXCREATE_RENDER_TARGET, TEXTURE_FORMAT_RGBA8);
    GR_D3D_EnsureTexture(wide, false, -1);
    EXPECT_EQ(wide->device, nullptr);
    EXPECT_EQ(shown,
              "Attempting to create a texture of size 16385 x 1 in SetupD3DTexture, this is bigger than the maximum "
              "allowable dimension (16384)\n");
    GR_D3D_FreeTexture(wide);
}

// ---- Conventions the device layer settles for every pass ----

TEST_F(GfxDevice, TargetsHoldRowsTopFirst) {
    // On 32x32 the quad covers columns and rows 0..15, so (16, 0) and (0, 16) are the first pixels
    // outside it to the right and below.
    CTexture* target = MakeTarget(32, 32, false);
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    DrawQuad(-1.0f, 0.0f, 0.0f, 1.0f, 0.5f, kRed);  // the top-left quarter, y up
    std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, 32, 0, 0), kRed);
    EXPECT_EQ(At(pixels, 32, 15, 15), kRed);
    EXPECT_EQ(At(pixels, 32, 16, 0), kBlack);
    EXPECT_EQ(At(pixels, 32, 0, 16), kBlack);

    // Viewports count rows from the top too.
    GR_SetViewport(16, 0, 16, 8);
    DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, kGreen);
    pixels = Read(target);
    EXPECT_EQ(At(pixels, 32, 16, 0), kGreen);
    EXPECT_EQ(At(pixels, 32, 31, 7), kGreen);
    EXPECT_EQ(At(pixels, 32, 31, 8), kBlack);
}

TEST_F(GfxDevice, ClipSpaceDepthRunsFromZeroToOne) {
    CTexture* target = MakeTarget(16, 16, true);
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    GfxGL_SetDepthState(true, true, 2 /* less */);
    struct Case {
        float z;
        uint32_t colour;
        bool drawn;
    };
    // The order matters, because all cases share one depth buffer: the third writes the 0.5 that
    // the fourth is tested against. The -0.1 case tells this range from GL's default of -1..1,
    // where that depth would be visible. Each rejected colour differs from what is already on the
    // target, so a wrong draw shows.
    const Case cases[] = {
        {1.1f, kBlue, false},   // beyond the far plane: clipped
        {-0.1f, kBlue, false},  // before the near plane (z < 0): clipped
        {0.5f, kRed, true},     // passes against the 1.0 clear
        {0.5f, kGreen, false},  // not less than the 0.5 just written
        {0.25f, kGreen, true},
    };
    for (const Case& c : cases) {
        DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, c.z, c.colour);
        uint32_t pixel = At(Read(target), 16, 8, 8);
        if (c.drawn) {
            EXPECT_EQ(pixel, c.colour) << "z = " << c.z;
        } else {
            EXPECT_NE(pixel, c.colour) << "z = " << c.z;
        }
    }
    GfxGL_SetDepthState(false, true, 8);
}

TEST_F(GfxDevice, ClearsIgnoreScissorAndWriteMasks) {
    CTexture* target = MakeTarget(16, 16, true);
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    GfxGL_SetDepthState(true, true, 2);
    // Leaves 0.5 in the depth buffer, which would reject the 0.9 quad below unless the clear
    // really resets depth.
    DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, kRed);

    GfxGL_SetScissor(0, 0, 1, 1);
    GfxGL_SetColourWriteMask(0);
    GfxGL_SetDepthState(true, false, 2);
    GR_D3D_Clear(kBlue, 1.0f, 0, 7);
    // The colour mask is opened again for the green quad, which could not write otherwise. Depth
    // writes stay off, as the depth test works without them.
    GfxGL_SetColourWriteMask(15);
    std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, 16, 15, 15), kBlue);

    // Depth went back to 1.0 although depth writes are off: 0.9 passes.
    GR_SetViewport(0, 0, 16, 16);
    DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.9f, kGreen);
    // (15, 15) lies outside the 1x1 scissor set earlier, so green here also shows that the scissor
    // no longer limits drawing.
    EXPECT_EQ(At(Read(target), 16, 15, 15), kGreen);
    GfxGL_SetDepthState(false, true, 8);
}

// GL's own clear pays no heed to the viewport, so the device layer has to limit the area itself.
// The 4x4 viewport at (4, 4) covers 4..7 both ways; 3 and 8 are the first pixels outside.
TEST_F(GfxDevice, AClearWithASmallerViewportChangesOnlyItsArea) {
    CTexture* target = MakeTarget(16, 16, false);
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    GR_SetViewport(4, 4, 4, 4);
    GR_D3D_Clear(kRed, 1.0f, 0, 7);
    std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, 16, 4, 4), kRed);
    EXPECT_EQ(At(pixels, 16, 7, 7), kRed);
    EXPECT_EQ(At(pixels, 16, 3, 4), kBlack);
    EXPECT_EQ(At(pixels, 16, 8, 7), kBlack);
}

TEST_F(GfxDevice, ColoursPassWithoutSRGBConversion) {
    // Middle tones are needed, because 0x00 and 0xFF come through an sRGB conversion unchanged. An
    // unwanted encoding step would turn 0x80 into about 0xBC.
    constexpr uint32_t kGrey = 0xFF808080;
    constexpr uint32_t kDark = 0xFF404040;
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_D3D_Clear(kGrey, 1.0f, 0, 7);
    DrawQuad(-1.0f, -1.0f, 0.0f, 0.0f, 0.5f, kDark);
    GR_D3D_EndScene();
    GR_D3D_BlitBackBuffer();
    GfxGL_PresentToWindow(GR_D3D_GetSwapChain(), kWidth, kHeight);
    std::vector<uint32_t> window(kWidth * kHeight);
    GfxGL_ReadWindowPixels(0, 0, kWidth, kHeight, kHeight, window.data());
    EXPECT_EQ(At(window, kWidth, 0, 0), kGrey);
    EXPECT_EQ(At(window, kWidth, 0, kHeight - 1), kDark);
    GR_D3D_EndFrame(true);
}

// Both triangles have the same three corners and differ just in their order, so the cull mode
// alone decides which is seen. Pixel (2, 13) lies near the bottom-left corner, well inside both.
TEST_F(GfxDevice, FrontFacesAreClockwise) {
    CTexture* target = MakeTarget(16, 16, false);
    // Clockwise as the picture shows it (y up): bottom-left, top-left, bottom-right.
    const std::vector<TestVertex> clockwise = {
        {-1.0f, -1.0f, 0.5f, kRed}, {-1.0f, 1.0f, 0.5f, kRed}, {1.0f, -1.0f, 0.5f, kRed}};
    const std::vector<TestVertex> counterClockwise = {
        {-1.0f, -1.0f, 0.5f, kGreen}, {1.0f, -1.0f, 0.5f, kGreen}, {-1.0f, 1.0f, 0.5f, kGreen}};
    struct Case {
        GfxCullMode mode;
        bool clockwiseKept, counterKept;
    };
    const Case cases[] = {
        {GFX_CULL_NONE, true, true},
        {GFX_CULL_COUNTERCLOCKWISE, true, false},  // back faces dropped
        {GFX_CULL_CLOCKWISE, false, true},
    };
    for (const Case& c : cases) {
        GfxGL_SetCullMode(c.mode);
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        Draw(4, clockwise);
        EXPECT_EQ(At(Read(target), 16, 2, 13) == kRed, c.clockwiseKept) << c.mode;
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        Draw(4, counterClockwise);
        EXPECT_EQ(At(Read(target), 16, 2, 13) == kGreen, c.counterKept) << c.mode;
    }
    GfxGL_SetCullMode(GFX_CULL_NONE);
}

TEST_F(GfxDevice, MultisampledTargetsResolveBeforeReading) {
    if (!(GR_D3D_GetMultisampleMask() & 0x4u)) GTEST_SKIP() << "no 4x multisampling";
    // Set before the target is made, because the target takes its sample count when it is created.
    GR_D3D_SetMultisample(4);
    ASSERT_EQ(GR_D3D_GetMultisample(), 4);
    CTexture* target = MakeTarget(16, 16, true);
    ASSERT_NE(target->device, nullptr);
    EXPECT_EQ(target->device->samples, 4);
    GR_D3D_Clear(kBlack, 1.0f, 0, 7);
    DrawQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, kRed);
    // A multisampled image cannot be read directly in GL, so the read has to resolve it to one
    // sample per pixel first.
    EXPECT_EQ(At(Read(target), 16, 8, 8), kRed);
    // An unsupported count switches multisampling off; it neither keeps the earlier 4 nor picks
    // the nearest supported count.
    GR_D3D_SetMultisample(3);  // not a supported count
    EXPECT_EQ(GR_D3D_GetMultisample(), 0);
}

}  // namespace
