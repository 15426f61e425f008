// window_ops.h - the window layer: the operations behind the window built-ins (size, position,
// centring, full screen, caption, colour, cursor, size limits, moving the pointer) and the
// window facts they answer. Size and mode changes are only asked for here: the frame loop resets
// the display when the countdown set here runs out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the layer keeps between calls.
struct WindowLayerState {
    bool fullscreen = false;
    bool fullscreenRequested = false;
    int32_t requestedWidth = -1, requestedHeight = -1;  // a script's size wish, -1 for none
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    uint32_t colour = 0xFF000000u;                      // 0xFFBBGGRR
    std::string caption;
    int32_t cursorKind = 0;
};
extern WindowLayerState g_WindowLayer;

// Start-up of a run: the state above as new (the caption set by the window's creation stays
// untouched by it).
void Window_ResetLayer();

// The slot of the system cursor a cursor kind selects, -1 for none.
int32_t Window_CursorSlot(int32_t kind);

void Window_Center();
int32_t Window_GetCursor();
void Window_SetCursor(int32_t kind);
bool Window_GetFullscreen();
void Window_SetFullscreen(bool on);
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetX();
int32_t Window_GetY();
void Window_SetMousePos(int32_t x, int32_t y);
void Window_SetPosition(int32_t x, int32_t y);
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void Window_SetMinWidth(int32_t v);
void Window_SetMaxWidth(int32_t v);
void Window_SetMinHeight(int32_t v);
void Window_SetMaxHeight(int32_t v);
const char* Window_GetCaption();
void Window_SetCaption(const char* text);
int32_t Window_GetColour();
void Window_SetColour(int32_t colour);
int32_t Window_GetGameWidth();
int32_t Window_GetGameHeight();
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();
int32_t Window_GetDeviceMouseX(int32_t device);
int32_t Window_GetDeviceMouseY(int32_t device);
// Per display: 8 values, the overlap with the rectangle (x1, y1, x2, y2; zeros when none) and
// the display's own rectangle (left, top, right, bottom). Answers the number of displays.
int32_t Window_GetVisibleRects(double x1, double y1, double x2, double y2, std::vector<double>* out);
