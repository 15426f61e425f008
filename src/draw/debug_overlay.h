// debug_overlay.h - the debug overlay drawn over the finished frame: a bar per timed phase of
// the frame against four 60 Hz frames, and the frame-rate line. Timing markers nest; the frame
// counter advances once per overlay draw.
#pragma once

#include <cstdint>

// Flags word: menu, bars and frame-rate line, menu settings, audio displays.
constexpr int32_t OVERLAY_FLAG_MENU = 0x1;
constexpr int32_t OVERLAY_FLAG_BARS = 0x2;
constexpr int32_t OVERLAY_FLAG_SETTINGS = 0x8;
constexpr int32_t OVERLAY_FLAG_AUDIO = 0x10;
constexpr int32_t OVERLAY_FLAG_AUDIO2 = 0x20;
constexpr int32_t OVERLAY_MAX_MARKERS = 1024;
// Microseconds the full game width stands for: four frames of 1/60 s.
constexpr float OVERLAY_BAR_SCALE = 66666.664f;

// A pushed marker's label is never null (an unused slot's is: all zero, so that the table of
// markers needs no start-up code writing its pages).
struct OverlayMarker {
    uint64_t start = 0, end = 0;
    uint32_t colour = 0;
    const char* label = nullptr;
};

void DebugOverlay_Init();
void DebugOverlay_BeginFrame();
void DebugOverlay_PushMarker(uint32_t colour, const char* label);
void DebugOverlay_PopMarker();
void DebugOverlay_Draw();
void DebugOverlay_EndFrame();

void DebugOverlay_SetFlags(int32_t flags);
int32_t DebugOverlay_Flags();
// This frame's markers (tests read them).
int32_t DebugOverlay_MarkerCount();
const OverlayMarker* DebugOverlay_Markers();
// The frame rate computed at the previous draw (fps_real).
double DebugOverlay_FrameRate();
int32_t DebugOverlay_FrameCount();
// The bar of a marker in game-width units: x0 and x1 for a game `width` wide.
void DebugOverlay_BarExtent(const OverlayMarker& marker, float width, float* x0, float* x1);
// A marker held for a scope.
struct OverlayMark {
    OverlayMark(uint32_t colour, const char* label) { DebugOverlay_PushMarker(colour, label); }
    ~OverlayMark() { DebugOverlay_PopMarker(); }
    OverlayMark(const OverlayMark&) = delete;
    OverlayMark& operator=(const OverlayMark&) = delete;
};
// The device's frame hooks.
void DebugOverlay_InstallLinks();

// What the menu reads from the layers above, installed at start-up: the game's size, the pointer
// in the overlay's units (room units) with whether the left button was released this step, and
// whether the object loader met a marked sprite field.
struct OverlayMenuLinks {
    void (*gameSize)(int32_t* width, int32_t* height) = nullptr;
    bool (*pointer)(int32_t* x, int32_t* y) = nullptr;
    bool (*spriteMarker)() = nullptr;
};
void DebugOverlay_SetMenuLinks(const OverlayMenuLinks& links);
// One click at (x, y) in overlay units on a game `width` x `height`: the menu's buttons, or a step
// of the hidden sequences that open the menu and its settings.
void DebugOverlay_Click(int32_t x, int32_t y, int32_t width, int32_t height);
// The sequences' cells: each word holds a grid column (low byte), row (next byte) and tolerance
// (third byte) on a 10 x 10 grid over the game.
constexpr int32_t OVERLAY_MENU_SEQUENCE = 7, OVERLAY_SETTINGS_SEQUENCE = 8;
extern const uint32_t kOverlayMenuSequence[OVERLAY_MENU_SEQUENCE];
extern const uint32_t kOverlaySettingsSequence[OVERLAY_SETTINGS_SEQUENCE];

// Panels of other subsystems, drawn inside the overlay's drawing state when their flag bit
// (OVERLAY_FLAG_AUDIO or OVERLAY_FLAG_AUDIO2) is set; null removes one.
using OverlayPanel = void (*)();
void DebugOverlay_SetPanel(int32_t flag, OverlayPanel panel);

// The overlay's drawing state for others that draw over the finished frame (window pixels, no
// depth test, blending on); the end puts the device's matrices and states back.
void DebugOverlay_BeginDrawing();
void DebugOverlay_EndDrawing();

// Drawing helpers for the panels, in window pixels (valid only while a panel draws or between
// DebugOverlay_BeginDrawing and DebugOverlay_EndDrawing).
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour, float depth = 0.0f);
// Draws the first `count` characters (all with -1) in the overlay font; answers the advance.
float DebugOverlay_DrawText(float x, float y, uint32_t colour, const char* text, int32_t count = -1);
// The text drawn one pixel off diagonally four times in the outline colour, then in its colour;
// answers the advance + 2.
float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The width of the first `count` characters (all with -1) in the overlay font.
int32_t DebugOverlay_TextWidth(const char* text, int32_t count = -1);
// The distance between two lines of overlay text.
int32_t DebugOverlay_LineHeight();
