// splash_screen.cpp - the start-up splash frames over the graphics device.
#include "app/splash_screen.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "datafile/shell_state.h"
#include "draw/image/png_codec.h"
#include "gfx/batch/quads.h"
#include "gfx/batch/primitives.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/device.h"
#include "gfx/device/matrix.h"
#include "gfx/device/view.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

constexpr auto kSplashWait = std::chrono::milliseconds(500);
constexpr uint32_t kSplashBlack = 0xFF000000u, kSplashWhite = 0xFFFFFFFFu;

// Lives from the first frame drawn to the last: SplashScreen_Frame fills it, and ReleaseSplash
// puts every field back to its default, so a later splash loads the image afresh.
struct SplashState {
    // Set once loading has been tried, even if it failed, so a missing image is looked for and
    // reported once per splash and not on every frame.
    bool loaded = false;
    int32_t texture = -1;
    int32_t width = 0, height = 0;
    bool interpolation = false;  // the setting to put back after the splash
};
SplashState g_splash;
SplashFrameObserver g_splashObserver = nullptr;

// Reads "splash.png" and makes its texture; false (with a console line) when either fails.
bool LoadSplash() {
    const std::string path = GetGameDirectory() + "splash.png";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t width = 0, height = 0;
    // A file that is missing or empty leaves no bytes and skips the decoder; the texture then
    // stays -1, which the check below reports.
    uint8_t* texels = file.empty() ? nullptr : PNG_DecodeBlock(file.data(), file.size(), 0, &width, &height);
    if (texels) {
        // Four bytes a texel, widened before multiplying: a 640 by 480 image passes 1228800 bytes.
        g_splash.texture = GR_Texture_CreateFromData(width, height, texels, size_t(width) * size_t(height) * 4);
        MM_FREE(texels);
    }
    if (g_splash.texture < 0) {
        DebugConsole->Output("Splash: could not read %s\n", path.c_str());
        return false;
    }
    g_splash.width = width;
    g_splash.height = height;
    return true;
}

// A camera over the window's pixels, top-left at (0, 0), as the projection of width by minus height.
void SplashCamera(int32_t w, int32_t h) {
    CMatrix world, view, projection;
    Matrix_SetIdentity(&world);
    Matrix_SetIdentity(&view);
    // Halves are whole numbers: a 641 by 480 window shifts by -320 and -240.
    view.At(3, 0) = float(-(w / 2));
    view.At(3, 1) = float(-(h / 2));
    view.At(3, 2) = 16000.0f;
    Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
    GR_SetMatrices(&world, &view, &projection);
    GR_SetViewport(0, 0, w, h);
}

// The image in white over its fitted rectangle: two textured triangles.
void DrawSplash() {
    int32_t w = 0, h = 0;
    GR_D3D_GetWindowSize(&w, &h);
    CTexture* texture = GR_Texture_GetTexture(g_splash.texture);
    if (w <= 0 || h <= 0 || !texture) return;
    SplashCamera(w, h);
    // The fitted edges are fractions of the window: a left of 0.25 in a window 800 wide lands on
    // pixel 200.
    const SplashRect r = Splash_Fit(w, h, g_splash.width, g_splash.height);
    const float left = r.left * float(w), right = r.right * float(w);
    const float top = r.top * float(h), bottom = r.bottom * float(h);
    GR_Texture_AddQuad(texture, left, top, right, top, right, bottom, left, bottom, 0, 0, GR_Texture_GetUVWidth(g_splash.texture),
                       GR_Texture_GetUVHeight(g_splash.texture), kSplashWhite, kSplashWhite, kSplashWhite, kSplashWhite);
}

void ReleaseSplash() {
    if (g_splash.texture >= 0) GR_Texture_Free(g_splash.texture);
    // Must come before the reset below, which overwrites the saved setting.
    GR_SetTextureInterpolation(g_splash.interpolation);
    g_splash = SplashState{};
}

}  // namespace

void SplashScreen_SetFrameObserver(SplashFrameObserver observer) { g_splashObserver = observer; }

void SplashScreen_Frame(int32_t frame, int32_t frames) {
    if (!GR_D3D_IsReady()) return;
    if (!g_splash.loaded) {
        g_splash.loaded = true;
        // Saved before it is switched on, or ReleaseSplash would restore the splash's own value.
        g_splash.interpolation = GR_GetTextureInterpolation();
        GR_SetTextureInterpolation(true);
        LoadSplash();
    }
    GR_D3D_StartFrame();
    GR_Draw_Clear(kSplashBlack);
    DrawSplash();
    // Sends the batched quad out first, so the observer runs after the drawing and before the
    // frame ends.
    VertexBuilder_Flush();
    if (g_splashObserver) g_splashObserver(frame);
    // Frame 0 goes without a wait; with 3 frames the waits add up to one second.
    if (frame > 0) std::this_thread::sleep_for(kSplashWait);
    GR_D3D_EndFrame(true);
    // With 3 frames, frame 2 releases; a caller that stops earlier leaves the texture and the
    // changed interpolation in place.
    if (frame + 1 >= frames) ReleaseSplash();
}
