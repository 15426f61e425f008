// debug_overlay.cpp - timing markers per frame, the frame counter and frame rate, and the bars
// and frame-rate line drawn over the finished frame.
#include "draw/debug_overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "datafile/builtin_variable_links.h"
#include "datafile/game_header.h"
#include "data/file/run_options.h"
#include "draw/text/default_font.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/device/matrix.h"
#include "gfx/state/state_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "gfx/texture/texture_table.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/timing.h"

namespace {

constexpr uint32_t kTotalColour = 0xFF000080u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The stack holds indices into markers, innermost open marker last. Each push takes one slot of
// both arrays and a new frame empties both, so stackTop never exceeds markerCount and needs no
// limit check of its own.
struct OverlayState {
    OverlayMarker markers[OVERLAY_MAX_MARKERS];
    int32_t markerCount = 0;
    int32_t stack[OVERLAY_MAX_MARKERS] = {};
    int32_t stackTop = 0;
    bool frameBegun = false;
    uint64_t frameStart = 0;
    double frameRate = 0;
    int32_t frameCount = 0;
};
// Constant-initialised: all zero, left in untouched pages until the overlay is used.
constinit OverlayState g_overlay;

struct OverlayPanels {
    OverlayPanel audio = nullptr;
    OverlayPanel syncGroup = nullptr;
};
OverlayPanels g_panels;

// A 3x5 glyph per character of the frame-rate line: bit 14 is the top-left cell, rows of three.
uint16_t Glyph(char c) {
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
    // The pen starts on a whole pixel, but the advance returned at the end is measured from the x
    // passed in, so it also contains the dropped fraction.
    float pen = float(int32_t(x));
    constexpr float kCell = 2.0f;
    for (const char* c = text; *c; ++c) {
        if (*c == '\t') {
            // Rounds up to a multiple of 64: a pen at 40 goes to 64, and a pen already at 64 stays
            // there.
            pen = float(int32_t((pen + 63.0f) / 64.0f) * 64);
            continue;
        }
        const uint16_t bits = Glyph(*c);
        for (int32_t row = 0; row < 5; ++row)
            for (int32_t col = 0; col < 3; ++col)
                if (bits & (1u << (14 - (row * 3 + col)))) FillRect(pen + col * kCell, y + row * kCell, kCell, kCell, 0.7f, colour);
        // Three cells of glyph and one blank make 8 pixels. A character without a glyph, such as a
        // space, draws nothing but still advances.
        pen += 4 * kCell;
    }
    return pen - x;
}

// The panels' font: the runner's baked 9 x 21 glyphs on a 256 x 128 texture (white, coverage in
// alpha), 23 glyphs a row 11 pixels apart and rows 23 apart, so that sampling never reaches a
// neighbour. Quads cover the rows that hold ink in any glyph.
constexpr int32_t kFontSide = 256, kFontHeight = 128, kFontPitchX = 11, kFontPitchY = 23;
// Whole glyphs only: 256 / 11 gives 23, and the 3 texels left over stay unused.
constexpr int32_t kFontPerRow = kFontSide / kFontPitchX;
constexpr int32_t kFontFirst = 32, kFontLast = 127;

// The id and the pointer are kept together so that FontTexture can tell whether the table still
// holds this very texture. The ink rows default to the full cell until FontInkRows measures them.
struct OverlayFont {
    int32_t textureId = -1;
    CTexture* texture = nullptr;
    int32_t inkTop = 0, inkRows = DEFAULT_FONT_CELL_HEIGHT;
};
OverlayFont g_font;

// Takes 0-9 and lower-case a-f only; the input is not checked.
int32_t HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Finds the first and last cell row with a non-zero digit in any glyph scanned; i /
// DEFAULT_FONT_CELL_WIDTH is the row. The scan stops before kFontLast, so that glyph does not
// widen the range. With no ink at all, last stays -1 and the full cell height is answered.
void FontInkRows(int32_t* top, int32_t* rows) {
    int32_t first = DEFAULT_FONT_CELL_HEIGHT, last = -1;
    for (int32_t code = kFontFirst; code < kFontLast; ++code) {
        const char* cell = DefaultFont_Cell(code);
        for (int32_t i = 0; i < DEFAULT_FONT_CELL_WIDTH * DEFAULT_FONT_CELL_HEIGHT; ++i)
            if (cell[i] != '0') {
                first = std::min(first, i / DEFAULT_FONT_CELL_WIDTH);
                last = std::max(last, i / DEFAULT_FONT_CELL_WIDTH);
            }
    }
    *top = last < 0 ? 0 : first;
    *rows = last < 0 ? DEFAULT_FONT_CELL_HEIGHT : last - first + 1;
}

// The top-left texel of a glyph, one texel in from its slot's edge. For 'A' (65), i is 33, which
// is column 10 of row 1, so the origin is (111, 24).
void GlyphOrigin(int32_t code, int32_t* x, int32_t* y) {
    const int32_t i = code - kFontFirst;
    *x = (i % kFontPerRow) * kFontPitchX + 1;
    *y = (i / kFontPerRow) * kFontPitchY + 1;
}

// The font texture, made again when the texture table no longer holds it (a device restart).
CTexture* FontTexture() {
    if (g_font.texture && GR_Texture_GetTexture(g_font.textureId) == g_font.texture) return g_font.texture;
    // Empty texels are white with zero alpha, so blending between neighbouring texels changes only
    // the coverage and never darkens a glyph's edge.
    std::vector<uint32_t> texels(size_t(kFontSide) * kFontHeight, 0x00FFFFFFu);
    for (int32_t code = kFontFirst; code <= kFontLast; ++code) {
        const char* cell = DefaultFont_Cell(code);
        int32_t gx, gy;
        GlyphOrigin(code, &gx, &gy);
        for (int32_t r = 0; r < DEFAULT_FONT_CELL_HEIGHT; ++r)
            for (int32_t c = 0; c < DEFAULT_FONT_CELL_WIDTH; ++c) {
                // Multiplying by 17 spreads one hex digit over the whole byte range: 0 gives 0, 8
                // gives 136 and f gives 255.
                const uint32_t alpha = uint32_t(HexDigit(cell[r * DEFAULT_FONT_CELL_WIDTH + c])) * 17u;
                texels[size_t(gy + r) * kFontSide + size_t(gx + c)] = 0x00FFFFFFu | (alpha << 24);
            }
    }
    // Measured along with the texture, because the quads in DebugOverlay_DrawText take both their
    // height and their texture rows from these values.
    FontInkRows(&g_font.inkTop, &g_font.inkRows);
    g_font.textureId = GR_Texture_CreateFromData(kFontSide, kFontHeight, reinterpret_cast<const uint8_t*>(texels.data()),
                                                 texels.size() * 4);
    g_font.texture = GR_Texture_GetTexture(g_font.textureId);
    return g_font.texture;
}

// A negative count means the whole text; a larger one is cut at the terminator, so callers never
// read past the end.
size_t TextCount(const char* text, int32_t count) {
    const size_t length = std::strlen(text);
    return count < 0 ? length : std::min(length, size_t(count));
}

// Used both to count the quads and to write them, so the two passes of DebugOverlay_DrawText
// agree. The unsigned parameter makes bytes from 128 up fail the upper limit instead of turning
// negative.
bool DrawsInk(unsigned char c) { return c > ' ' && c <= kFontLast; }

void DrawBars(float gameWidth) {
    for (int32_t i = 0; i < g_overlay.markerCount; ++i) {
        float x0, x1;
        DebugOverlay_BarExtent(g_overlay.markers[i], gameWidth, &x0, &x1);
        FillRect(x0, 10, x1 - x0, 10, 0.5f, g_overlay.markers[i].colour);
    }
    // The width stands for four 60 Hz frames, so five ticks a quarter apart mark the frame
    // boundaries. The division is whole: a width of 1366 gives 341, and the last tick lies at
    // 1364.
    const int32_t q = int32_t(gameWidth) / 4;
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_LINELIST, GR_GetWhiteTexture(), 16, 10));
    if (!v) return;
    for (int32_t t = 0; t < 5; ++t) {
        v[2 * t] = {float(t * q), 8, 0.4f, kWhite};
        v[2 * t + 1] = {float(t * q), 20, 0.4f, kWhite};
    }
}

// What BeginDraw replaces and EndDraw puts back. Entry i of states belongs to entry i of
// kSavedStates, so the two arrays must keep the same length and order.
struct SavedDevice {
    CMatrix view, projection, world;
    uint32_t states[4];
};
constexpr int32_t kSavedStates[4] = {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTING, RS_FOGENABLE};

void BeginDraw(SavedDevice* saved) {
    // The flush comes before any change, so that vertices batched earlier are not drawn with the
    // overlay's matrices and states.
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
    // Moves the origin from the centre of the view to the top-left corner, so positions can be
    // given in window pixels: in a window 1280 wide, x = 0 lands just beyond -640. The 16000 puts
    // the overlay's small depths midway between the projection's planes at 1 and 32000.
    view.At(3, 0) = float(-(w / 2)) - 1.0f / float(w);
    view.At(3, 1) = 1.0f / float(h) - float(h / 2);
    view.At(3, 2) = 16000.0f;
    // The negative height flips the vertical axis, so y grows downwards.
    Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
    GR_SetMatrices(&world, &view, &projection);
    GR_SetViewport(0, 0, w, h);
    // Zeroed only after the loop above has read the old values. Blending has to be on, since the
    // glyph shapes exist only in the texture's alpha.
    for (int32_t state : kSavedStates) CStateManager::SetRenderState(state, 0);
    CStateManager::SetRenderState(RS_BLENDENABLE, 1);
}

void EndDraw(const SavedDevice& saved) {
    // The overlay's own vertices must go out while its matrices and states still hold, so this
    // flush precedes the restoring.
    VertexBuilder_Flush();
    for (int32_t i = 0; i < 4; ++i) CStateManager::SetRenderState(kSavedStates[i], saved.states[i]);
    CStateManager::SetRenderState(RS_BLENDENABLE, 1);
    GR_SetMatrices(&saved.world, &saved.view, &saved.projection);
    CStateManager::Pop();
}

Seam<OverlayMenuLinks> g_menuLinks{"DebugOverlay_SetMenuLinks"};
// Progress through whichever sequence is being entered. Both sequences share it, and the menu flag
// decides in DebugOverlay_Click which of them a click feeds.
int32_t g_sequenceStep = 0;

// Falls back to the window size when no link is installed or when the link reports a width or
// height that is not positive.
void GameSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (g_menuLinks.gameSize) g_menuLinks.gameSize(width, height);
    if (*width <= 0 || *height <= 0) GR_D3D_GetWindowSize(width, height);
}

// One step of a hidden sequence; answers true when the click completes it. A click off the grid
// is ignored, a wrong one starts over.
bool SequenceStep(const uint32_t* sequence, int32_t length, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    // Maps the click to a cell of the 10 x 10 grid: x = 250 on a width of 1000 gives 2.5 and so
    // column 2. A click at x = width gives 10 and is ignored by the next check.
    const auto gx = int32_t(float(x) / float(width) * 10.0f), gy = int32_t(float(y) / float(height) * 10.0f);
    if (gx < 0 || gx > 9 || gy < 0 || gy > 9) return false;
    // Keeps the index inside the table passed in, as the two sequences differ in length.
    if (g_sequenceStep < 0 || g_sequenceStep >= length) g_sequenceStep = 0;
    const uint32_t word = sequence[g_sequenceStep];
    // For example 0x010009 is column 9, row 0, tolerance 1, which accepts columns 8 and 9 in rows
    // 0 and 1.
    const int32_t tx = int32_t(word & 0xFF), ty = int32_t((word >> 8) & 0xFF), tolerance = int32_t((word >> 16) & 0xFF);
    // A wrong click only resets the progress; it is not tried as the first step of a new attempt.
    if (std::abs(gx - tx) > tolerance || std::abs(gy - ty) > tolerance) {
        g_sequenceStep = 0;
        return false;
    }
    if (++g_sequenceStep < length) return false;
    g_sequenceStep = 0;
    return true;
}

// Passes a click on only when the pointer link answers true, so without a link the menu gets no
// input from here.
void UpdateInput() {
    int32_t x = 0, y = 0;
    if (!g_menuLinks.pointer || !g_menuLinks.pointer(&x, &y)) return;
    int32_t width, height;
    GameSize(&width, &height);
    DebugOverlay_Click(x, y, width, height);
}

void PrintAt(float x, float y, const char* text) { DebugOverlay_DrawText(x, y, kWhite, text); }

void PrintCentred(float y, int32_t width, const char* text) {
    PrintAt(float(width + 1 - DebugOverlay_TextWidth(text)) * 0.5f, y, text);
}

void DrawMenu(int32_t flags) {
    int32_t width, height;
    GameSize(&width, &height);
    DebugOverlay_FillRect(0, 0, float(width), 100, 0xC0000000u);
    const bool marker = g_menuLinks.spriteMarker && g_menuLinks.spriteMarker();
    char text[2048];
    std::snprintf(text, sizeof text, "Jaxo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", marker ? '*' : ' ');
    PrintCentred(40, width, text);
    if (g_GameHeader.loaded) {
        // The header keeps no minor version.
        std::snprintf(text, sizeof text, "Game : %s v%d.%d", g_GameHeader.projectName.c_str(), g_GameHeader.majorVersion, 0);
        PrintCentred(54, width, text);
    }
    // The position of this label and of the two settings lines is repeated as click areas in
    // DebugOverlay_Click; move them together.
    PrintAt(float(width - 80), 80, "CLOSE");
    if (flags & OVERLAY_FLAG_SETTINGS) {
        PrintAt(10, 10, (flags & OVERLAY_FLAG_BARS) ? "FPS : ON" : "FPS : OFF");
        PrintAt(10, 30, (flags & OVERLAY_FLAG_AUDIO) ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

}  // namespace

// The hidden sequences: the four corners and back for the menu; the settings go round the inner
// corners twice.
const uint32_t kOverlayMenuSequence[OVERLAY_MENU_SEQUENCE] = {0x010000, 0x010009, 0x010909, 0x010900,
                                                              0x010000, 0x010009, 0x010909};
const uint32_t kOverlaySettingsSequence[OVERLAY_SETTINGS_SEQUENCE] = {0x010101, 0x010108, 0x010808, 0x010801,
                                                                      0x010101, 0x010108, 0x010808, 0x010801};

void DebugOverlay_SetMenuLinks(const OverlayMenuLinks& links) { g_menuLinks = links; }

void DebugOverlay_Click(int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t flags = DebugOverlay_Flags();
    if (flags & OVERLAY_FLAG_MENU) {
        // The area of the CLOSE label: for a width of 640 it covers x 561 to 623 and y 81 to 95.
        if (x > width - 80 && x < width - 16 && y >= 81 && y <= 95) {
            flags &= ~(OVERLAY_FLAG_MENU | OVERLAY_FLAG_SETTINGS);
            DebugOverlay_SetFlags(flags);
        }
        if (flags & OVERLAY_FLAG_SETTINGS) {
            // The exclusive or flips just the one bit, so the same line turns the display on and
            // off and leaves the other flags alone.
            if (x >= 11 && x <= 73 && y >= 11 && y <= 25) DebugOverlay_SetFlags(flags ^ OVERLAY_FLAG_BARS);
            else if (x > 10 && x < 74 && y > 30 && y < 46) DebugOverlay_SetFlags(flags ^ OVERLAY_FLAG_AUDIO);
            return;
        }
        // Reached only while the settings are not shown: with the menu open, clicks feed the
        // settings sequence instead of the menu sequence.
        if (SequenceStep(kOverlaySettingsSequence, OVERLAY_SETTINGS_SEQUENCE, x, y, width, height))
            DebugOverlay_SetFlags(DebugOverlay_Flags() | OVERLAY_FLAG_SETTINGS);
        return;
    }
    if (SequenceStep(kOverlayMenuSequence, OVERLAY_MENU_SEQUENCE, x, y, width, height))
        DebugOverlay_SetFlags(flags | OVERLAY_FLAG_MENU);
}

// Clears the timing state only; the flags word, panels, menu links and font keep their values.
void DebugOverlay_Init() {
    g_overlay = OverlayState{};
}

// Starts a frame by emptying the marker table and opening "Total" as marker 0, which
// DebugOverlay_Draw relies on for the frame rate. frameBegun must be set before the push, or
// DebugOverlay_PushMarker would call back here without end. frameStart is taken before the first
// marker's own start time.
void DebugOverlay_BeginFrame() {
    g_overlay.stackTop = 0;
    g_overlay.frameBegun = true;
    g_overlay.frameStart = Timing_Time();
    g_overlay.markerCount = 0;
    DebugOverlay_PushMarker(kTotalColour, "Total");
}

void DebugOverlay_PushMarker(uint32_t colour, const char* label) {
    if (!g_overlay.frameBegun) DebugOverlay_BeginFrame();
    if (g_overlay.markerCount >= OVERLAY_MAX_MARKERS) return;
    const int32_t i = g_overlay.markerCount++;
    // The end stays 0 until the marker is popped. Only the label's pointer is stored, so the text
    // must outlive the marker's use; a string literal does.
    g_overlay.markers[i] = OverlayMarker{Timing_Time(), 0, colour, label ? label : ""};
    g_overlay.stack[g_overlay.stackTop++] = i;
}

void DebugOverlay_PopMarker() {
    // A pop with nothing open is ignored.
    if (g_overlay.stackTop <= 0) return;
    g_overlay.markers[g_overlay.stack[--g_overlay.stackTop]].end = Timing_Time();
}

// Scales the time since the frame began to the width: 16667 microseconds on a width of 1280 is
// about a quarter, x = 320. The marker must be closed, because an end of 0 would wrap around in
// the unsigned subtraction; DebugOverlay_Draw closes all open markers before it draws the bars.
void DebugOverlay_BarExtent(const OverlayMarker& marker, float width, float* x0, float* x1) {
    *x0 = float(double(marker.start - g_overlay.frameStart) / OVERLAY_BAR_SCALE) * width;
    *x1 = float(double(marker.end - g_overlay.frameStart) / OVERLAY_BAR_SCALE) * width;
}

void DebugOverlay_Draw() {
    if (!g_overlay.frameBegun) DebugOverlay_BeginFrame();
    while (g_overlay.stackTop > 0) DebugOverlay_PopMarker();
    ++g_overlay.frameCount;
    UpdateInput();
    // Kept before the update below, so the line on screen shows the rate of the previous draw
    // while fps_real gets the new one.
    const double shown = g_overlay.frameRate;
    const OverlayMarker& total = g_overlay.markers[0];
    // Times are in microseconds: a total of 10000 gives 100 frames a second. A zero-length total
    // would divide by zero, so the last rate stays.
    if (total.end > total.start) g_overlay.frameRate = 1000000.0 / double(total.end - total.start);
    BuiltInVariables_SetFpsReal(g_overlay.frameRate);
    // Read after UpdateInput, so a click that changes the flags takes effect in this same draw.
    const int32_t flags = DebugOverlay_Flags();
    const bool bars = (flags & OVERLAY_FLAG_BARS) != 0;
    const OverlayPanel audio = (flags & OVERLAY_FLAG_AUDIO) ? g_panels.audio : nullptr;
    const OverlayPanel syncGroup = (flags & OVERLAY_FLAG_AUDIO2) ? g_panels.syncGroup : nullptr;
    const bool menu = (flags & OVERLAY_FLAG_MENU) != 0;
    // With nothing to show, or no device ready, the drawing state is not touched; the counting and
    // input above have still run.
    if ((bars || menu || audio || syncGroup) && GR_D3D_IsReady()) {
        SavedDevice saved;
        BeginDraw(&saved);
        if (bars) {
            int32_t w, h;
            GR_D3D_GetScreenSize(&w, &h);
            DrawBars(float(w));
            const VertexBuilderStats stats = VertexBuilder_GetStats();
            char text[64];
            std::snprintf(text, sizeof text, "%dfps\t\t(%d)(%d)", int32_t(shown), 0, int32_t(stats.drawCalls));
            // Four black copies, one pixel off on each diagonal, form an outline; the white text
            // has to come last to lie on top.
            for (int32_t dx : {-1, 1})
                for (int32_t dy : {-1, 1}) DrawText(float(dx), 24.0f + float(dy), 0xFF000000u, text);
            DrawText(0, 24, kWhite, text);
        }
        if (menu) DrawMenu(flags);
        if (audio) audio();
        if (syncGroup) syncGroup();
        EndDraw(saved);
    }
    // Ends the frame, so the next pushed marker or draw starts a new one even if
    // DebugOverlay_BeginFrame is not called.
    g_overlay.frameBegun = false;
}

void DebugOverlay_EndFrame() {}

// The flags word lives with the run's options: the command line, options.ini and
// show_debug_overlay set it.
void DebugOverlay_SetFlags(int32_t flags) { g_RunOptions.debugOverlayFlags = flags; }
int32_t DebugOverlay_Flags() { return g_RunOptions.debugOverlayFlags; }
int32_t DebugOverlay_MarkerCount() { return g_overlay.markerCount; }
const OverlayMarker* DebugOverlay_Markers() { return g_overlay.markers; }
double DebugOverlay_FrameRate() { return g_overlay.frameRate; }
int32_t DebugOverlay_FrameCount() { return g_overlay.frameCount; }

void DebugOverlay_SetPanel(int32_t flag, OverlayPanel panel) {
    if (flag == OVERLAY_FLAG_AUDIO) g_panels.audio = panel;
    if (flag == OVERLAY_FLAG_AUDIO2) g_panels.syncGroup = panel;
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour, float depth) {
    FillRect(x, y, width, height, depth, colour);
}

namespace {
// There is a single slot for the saved state, so borrowing does not nest: a second begin is
// ignored, and the first end closes the drawing.
SavedDevice g_borrowed;
bool g_borrowedOpen = false;
}  // namespace

void DebugOverlay_BeginDrawing() {
    if (g_borrowedOpen || !GR_D3D_IsReady()) return;
    BeginDraw(&g_borrowed);
    g_borrowedOpen = true;
}

void DebugOverlay_EndDrawing() {
    if (!g_borrowedOpen) return;
    EndDraw(g_borrowed);
    g_borrowedOpen = false;
}

float DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* text, int32_t count) {
    if (!text) return 0;
    const size_t n = TextCount(text, count);
    int32_t quads = 0;
    // Counts the visible characters first, as the vertices are allocated in one piece of six per
    // quad.
    for (size_t i = 0; i < n; ++i) quads += DrawsInk(static_cast<unsigned char>(text[i])) ? 1 : 0;
    CTexture* texture = quads ? FontTexture() : nullptr;
    Vertex24* v = texture ? static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, quads * 6))
                          : nullptr;
    float pen = float(int32_t(x));
    // Must come after FontTexture, which measures inkRows when it builds the texture.
    const float w = float(DEFAULT_FONT_CELL_WIDTH), h = float(g_font.inkRows);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            pen = float(int32_t((pen + 63.0f) / 64.0f) * 64);
            continue;
        }
        // Without vertices nothing is written, but the pen still moves, so the advance is the same
        // whether or not the text could be drawn.
        if (DrawsInk(c) && v) {
            int32_t gx, gy;
            GlyphOrigin(c, &gx, &gy);
            const float u0 = float(gx) / kFontSide, u1 = float(gx + DEFAULT_FONT_CELL_WIDTH) / kFontSide;
            const float v0 = float(gy + g_font.inkTop) / kFontHeight, v1 = float(gy + g_font.inkTop + g_font.inkRows) / kFontHeight;
            const Vertex24 tl{u0, v0, colour, pen, y, 0.7f}, tr{u1, v0, colour, pen + w, y, 0.7f};
            const Vertex24 br{u1, v1, colour, pen + w, y + h, 0.7f}, bl{u0, v1, colour, pen, y + h, 0.7f};
            // Two triangles that share the diagonal from top left to bottom right.
            for (const Vertex24& corner : {tl, tr, br, br, bl, tl}) *v++ = corner;
        }
        pen += w;
    }
    return pen - x;
}

float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    // Output longer than the buffer is cut to 2047 characters and a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (int32_t dy : {-1, 1})
        for (int32_t dx : {-1, 1}) DebugOverlay_DrawText(x + float(dx), y + float(dy), outline, text);
    // Drawn last to cover the outline; the 2 added allows for the outline's pixel on either side.
    return DebugOverlay_DrawText(x, y, colour, text) + 2.0f;
}

// Counts one cell for each character, tabs included, so it matches the drawn advance only for text
// without tabs. Null gives 0.
int32_t DebugOverlay_TextWidth(const char* text, int32_t count) {
    return text ? int32_t(TextCount(text, count)) * DEFAULT_FONT_CELL_WIDTH : 0;
}

int32_t DebugOverlay_LineHeight() {
    // Before the first text is drawn no texture exists, so the ink rows are measured here; the
    // line height is then the same before and after.
    if (!g_font.texture) FontInkRows(&g_font.inkTop, &g_font.inkRows);
    return g_font.inkRows + 2;
}

void DebugOverlay_InstallLinks() {
    DebugOverlay_Init();
    g_GfxLinks.overlayBeginFrame = DebugOverlay_BeginFrame;
    g_GfxLinks.overlayDraw = DebugOverlay_Draw;
}
