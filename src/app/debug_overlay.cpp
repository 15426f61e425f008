// debug_overlay.cpp - timing markers per frame, the frame counter and frame rate, and the bars
// and frame-rate line drawn over the finished frame.
#include "app/debug_overlay.h"

#include <cstdio>
#include <initializer_list>

#include "app/builtin_variables_global.h"
#include "data/file/run_options.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/device/matrix.h"
#include "gfx/state/state_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "room/camera.h"
#include "runtime/support/timing.h"

namespace {

// Times nested spans of a frame and turns the outermost one into the frame rate.
// DebugOverlay_BeginFrame opens "Total" as marker 0, pushes and pops nest further markers inside
// it, and DebugOverlay_Draw closes whatever is still open, updates the rate and the frame count,
// and draws bars and text if the flag is set and the device is ready. All of it shares g_overlay.
// Times are in microseconds, and drawing happens between BeginDraw and EndDraw, which borrow the
// device and hand it back.
constexpr uint32_t kTotalColour = 0xFF000080u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct OverlayState {
    OverlayMarker markers[OVERLAY_MAX_MARKERS];
    int32_t markerCount = 0;
    // Indices into markers of the spans still open, innermost last. A push grows both arrays and a
    // pop shrinks only this one, so stackTop never exceeds markerCount and one bound check serves
    // both.
    int32_t stack[OVERLAY_MAX_MARKERS];
    int32_t stackTop = 0;
    bool frameBegun = false;
    uint64_t frameStart = 0;
    double frameRate = 0;
    int32_t frameCount = 0;
};
OverlayState g_overlay;

// A 3x5 glyph per character of the frame-rate line: bit 14 is the top-left cell, rows of three.
uint16_t Glyph(char c) {
    // For example 0x7249 is 111 001 001 001 001 in rows: a full top bar and then the right column,
    // a 7. Other characters give 0 and draw as blanks.
    switch (c) {
        case '0': return 0x7B6F;
        case '1': return 0x2C97;
        case '2': return 0x73E7;
        case '3': return 0x73CF;
        case '4': return 0x5BC9;
        case '5': return 0x79CF;
        case '6': return 0x79EF;
        case '7': return 0x7249;
        case '8': return 0x7BEF;
        case '9': return 0x7BCF;
        case 'f': return 0x3A24;
        case 'p': return 0x7BE4;
        case 's': return 0x39CE;  // a plain S
        case '(': return 0x2922;
        case ')': return 0x2252;
        default: return 0;
    }
}

// Untextured quads in the overlay's pixel space.
void FillRect(float x, float y, float w, float h, float z, uint32_t colour) {
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 16, 6));
    if (!v) return;
    v[0] = {x, y, z, colour};
    v[1] = {x + w, y, z, colour};
    v[2] = {x + w, y + h, z, colour};
    v[3] = {x + w, y + h, z, colour};
    v[4] = {x, y + h, z, colour};
    v[5] = {x, y, z, colour};
}

// Text in 3x5 cells scaled by 2; a tab moves to the next multiple of 64 pixels. Answers the advance.
float DrawText(float x, float y, uint32_t colour, const char* text) {
    float pen = float(int32_t(x));
    constexpr float kCell = 2.0f;
    for (const char* c = text; *c; ++c) {
        if (*c == '\t') {
            // Rounds up, so a pen already on a multiple stays there: after "60fps" the pen is at
            // 40 and goes to 64, and a second tab leaves it at 64.
            pen = float(int32_t((pen + 63.0f) / 64.0f) * 64);
            continue;
        }
        const uint16_t bits = Glyph(*c);
        for (int32_t row = 0; row < 5; ++row)
            for (int32_t col = 0; col < 3; ++col)
                if (bits & (1u << (14 - (row * 3 + col)))) FillRect(pen + col * kCell, y + row * kCell, kCell, kCell, 0.7f, colour);
        // Three cells of glyph and one of gap, so 8 pixels a character, blanks included.
        pen += 4 * kCell;
    }
    return pen - x;
}

void DrawBars(float gameWidth) {
    for (int32_t i = 0; i < g_overlay.markerCount; ++i) {
        float x0, x1;
        DebugOverlay_BarExtent(g_overlay.markers[i], gameWidth, &x0, &x1);
        FillRect(x0, 10, x1 - x0, 10, 0.5f, g_overlay.markers[i].colour);
    }
    // Five ticks mark the quarters of the bar scale. The division is whole: a width of 1366 gives
    // ticks at 0, 341, 682, 1023 and 1364.
    const int32_t q = int32_t(gameWidth) / 4;
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_LINELIST, GR_GetWhiteTexture(), 16, 10));
    if (!v) return;
    for (int32_t t = 0; t < 5; ++t) {
        v[2 * t] = {float(t * q), 8, 0.4f, kWhite};
        v[2 * t + 1] = {float(t * q), 20, 0.4f, kWhite};
    }
}

struct SavedDevice {
    CMatrix view, projection, world;
    uint32_t states[4];
};
// Runs parallel to SavedDevice::states: entry i there holds the value of state i here, so both
// arrays must change together.
constexpr int32_t kSavedStates[4] = {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTING, RS_FOGENABLE};

void BeginDraw(SavedDevice* saved) {
    // Vertices the game has batched must go out under its own states and matrices, before these
    // change.
    VertexBuilder_Flush();
    CStateManager::Push();
    for (int32_t i = 0; i < 4; ++i) saved->states[i] = CStateManager::GetRenderState(kSavedStates[i]);
    GR_GetMatrix(MATRIX_VIEW, &saved->view);
    GR_GetMatrix(MATRIX_PROJECTION, &saved->projection);
    GR_GetMatrix(MATRIX_WORLD, &saved->world);
    int32_t w, h;
    GR_D3D_GetWindowSize(&w, &h);
    CMatrix world, view, projection;
    Matrix_SetIdentity(&world);
    Matrix_SetIdentity(&view);
    // Moves pixel 0 to the left edge of a centred projection: for a width of 1280 it lands near
    // -640. The negative height given to Matrix_BuildOrtho makes y grow downwards.
    view.At(3, 0) = float(-(w / 2)) - 1.0f / float(w);
    view.At(3, 1) = 1.0f / float(h) - float(h / 2);
    view.At(3, 2) = 16000.0f;
    Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
    GR_SetMatrices(&world, &view, &projection);
    GR_SetViewport(0, 0, w, h);
    for (int32_t state : kSavedStates) CStateManager::SetRenderState(state, 0);
    CStateManager::SetRenderState(RS_BLENDENABLE, 1);
}

void EndDraw(const SavedDevice& saved) {
    // The overlay's quads have to be flushed while its matrices are still set; restoring first
    // would draw them in the game's space.
    VertexBuilder_Flush();
    for (int32_t i = 0; i < 4; ++i) CStateManager::SetRenderState(kSavedStates[i], saved.states[i]);
    CStateManager::SetRenderState(RS_BLENDENABLE, 1);
    GR_SetMatrices(&saved.world, &saved.view, &saved.projection);
    CStateManager::Pop();
}

}  // namespace

void DebugOverlay_Init() {
    g_overlay = OverlayState{};
}

void DebugOverlay_BeginFrame() {
    g_overlay.stackTop = 0;
    // Must be set before the push below, because DebugOverlay_PushMarker begins a frame when none
    // is open and the two would call each other without end.
    g_overlay.frameBegun = true;
    // Taken before the first marker's time, so that the unsigned offsets in DebugOverlay_BarExtent
    // do not wrap.
    g_overlay.frameStart = Timing_Time();
    g_overlay.markerCount = 0;
    DebugOverlay_PushMarker(kTotalColour, "Total");
}

void DebugOverlay_PushMarker(uint32_t colour, const char* label) {
    if (!g_overlay.frameBegun) DebugOverlay_BeginFrame();
    if (g_overlay.markerCount >= OVERLAY_MAX_MARKERS) return;
    const int32_t i = g_overlay.markerCount++;
    g_overlay.markers[i] = OverlayMarker{Timing_Time(), 0, colour, label ? label : ""};
    g_overlay.stack[g_overlay.stackTop++] = i;
}

void DebugOverlay_PopMarker() {
    if (g_overlay.stackTop <= 0) return;
    g_overlay.markers[g_overlay.stack[--g_overlay.stackTop]].end = Timing_Time();
}

// Maps time since the frame's start to pixels: with a width of 1280, a marker starting half of
// OVERLAY_BAR_SCALE into the frame begins at 640. Nothing is clamped, so a long frame runs past
// the width.
void DebugOverlay_BarExtent(const OverlayMarker& marker, float width, float* x0, float* x1) {
    *x0 = float(double(marker.start - g_overlay.frameStart) / OVERLAY_BAR_SCALE) * width;
    *x1 = float(double(marker.end - g_overlay.frameStart) / OVERLAY_BAR_SCALE) * width;
}

void DebugOverlay_Draw() {
    if (!g_overlay.frameBegun) DebugOverlay_BeginFrame();
    while (g_overlay.stackTop > 0) DebugOverlay_PopMarker();
    ++g_overlay.frameCount;
    // Kept from before the update, so the text shows the previous frame's rate.
    const double shown = g_overlay.frameRate;
    const OverlayMarker& total = g_overlay.markers[0];
    // A total of 20000 microseconds gives 50. One of zero length keeps the old rate and avoids a
    // division by zero.
    if (total.end > total.start) g_overlay.frameRate = 1000000.0 / double(total.end - total.start);
    BuiltInVariables_SetFpsReal(g_overlay.frameRate);
    if ((DebugOverlay_Flags() & OVERLAY_FLAG_BARS) && GR_D3D_IsReady()) {
        SavedDevice saved;
        BeginDraw(&saved);
        int32_t w, h;
        GR_D3D_GetScreenSize(&w, &h);
        DrawBars(float(w));
        const VertexBuilderStats stats = VertexBuilder_GetStats();
        char text[64];
        std::snprintf(text, sizeof text, "%dfps\t\t(%d)(%d)", int32_t(shown), 0, int32_t(stats.drawCalls));
        // Four black copies, one pixel off diagonally, form an outline; the white text must come
        // last to lie over them.
        for (int32_t dx : {-1, 1})
            for (int32_t dy : {-1, 1}) DrawText(float(dx), 24.0f + float(dy), 0xFF000000u, text);
        DrawText(0, 24, kWhite, text);
        EndDraw(saved);
    }
    // A marker pushed from here on opens a new frame by itself, and a later
    // DebugOverlay_BeginFrame discards it.
    g_overlay.frameBegun = false;
}

void DebugOverlay_EndFrame() {}

// The flags word lives with the run's options: the command line, options.ini and
// show_debug_overlay set it.
void DebugOverlay_SetFlags(int32_t flags) { g_RunOptions.debugOverlayFlags = flags; }
int32_t DebugOverlay_Flags() { return g_RunOptions.debugOverlayFlags; }
int32_t DebugOverlay_MarkerCount() { return g_overlay.markerCount; }
const OverlayMarker* DebugOverlay_Markers() { return g_overlay.markers; }
uint64_t DebugOverlay_FrameStart() { return g_overlay.frameStart; }
double DebugOverlay_FrameRate() { return g_overlay.frameRate; }
int32_t DebugOverlay_FrameCount() { return g_overlay.frameCount; }

// Advances once per DebugOverlay_Draw, even with the bars off, and returns to 0 with
// DebugOverlay_Init.
int32_t Camera_FrameStamp() { return g_overlay.frameCount; }

void DebugOverlay_InstallLinks() {
    DebugOverlay_Init();
    g_GfxLinks.overlayBeginFrame = DebugOverlay_BeginFrame;
    g_GfxLinks.overlayDraw = DebugOverlay_Draw;
}
