// window_mapping.h - points of the window's client area mapped into the room through the view
// ports, into one view, and into the GUI layer. Every mapping starts from the draw rectangle: the
// part of the window the application surface is drawn into, letterboxed when the game keeps its
// aspect ratio. The room render fills the view-port records once per frame.
#pragma once

#include <cstdint>

constexpr int32_t WINDOW_VIEW_PORTS = 32;

struct ViewPortRecord {
    bool active = false;
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;  // the view's rectangle in the room
    float portX = 0, portY = 0, portW = 0, portH = 0;  // its port on the application surface
    float angle = 0;                                   // degrees
    int32_t surface = -1;                              // -1: the application surface
    int32_t camera = -1;
};

// Start-up: every record inactive, the surface scale 1, the GUI transform the identity.
void Window_InitViewPorts();
// The current room as the mapping sees it, answered by the room code (installed at start-up).
struct WindowRoomLink {
    bool (*size)(int32_t* width, int32_t* height) = nullptr;  // false without a current room
    bool (*viewToWindow)(int32_t view) = nullptr;             // the view is on and draws to the window
    void (*setViewPorts)() = nullptr;                         // the room's views become the view ports
};
void Window_SetRoomLink(const WindowRoomLink& link);
// The room's eight records from its views: each visible view of a room with views enabled
// fills its record, the others are inactive (all eight without a current room). The room render does
// this every frame; the input update does it too, so that the mappings follow the views that
// stand until the render does.
void Window_SetViewPortsFromCurrentRoom();
// Indexes of 32 or more (and below 0) are ignored.
void Window_SetViewPort(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int32_t surface, int32_t camera);
void Window_ClearViewPort(int32_t index);
// Null outside 0..31.
const ViewPortRecord* Window_GetViewPort(int32_t index);
// The room render's scale of the application surface (1 unless it says otherwise).
void Window_SetSurfaceScale(float sx, float sy);
// The window-to-GUI matrix (16 floats, row-major) that the GUI layer keeps.
void Window_SetGUITransform(const float matrix[16]);

// What the version-2 mapping needs of a camera: its view-projection matrix and that matrix's
// inverse (row-major, row vectors on the left), brought up to date; false when there is no such
// camera. The camera manager installs it; without it every camera is missing.
using WindowCameraMatrices = bool (*)(int32_t camera, float viewProjection[16], float inverse[16]);
void Window_SetCameraMatrices(WindowCameraMatrices fn);

void Window_GetDrawRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// Window point to room point through one view port; false (nothing written) for an index out of
// range, an inactive record or an empty port.
bool Window_ToViewRoomCoords(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// Room point to window point through one view port (the outputs are at least the rounded point).
void Window_FromViewRoomCoords(int32_t index, float x, float y, int32_t* windowX, int32_t* windowY);
// Window point to room point through the view under it.
void Window_ToRoomCoords(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// The highest-numbered view whose port (or view) holds the point, or -1.
int32_t Window_ViewUnderPoint(int32_t x, int32_t y);
void Window_ToGUICoords(float x, float y, float* guiX, float* guiY);

// A device's mouse position in the room ((0, 0) outside devices 0..9).
void IO_GetMouseRoomPos(int32_t device, int32_t* x, int32_t* y);
int32_t IO_GetMouseRoomX(int32_t device);
int32_t IO_GetMouseRoomY(int32_t device);
// Device 0's mouse through one view port; 0 when the record maps nothing.
int32_t Window_ViewMouseX(int32_t index);
int32_t Window_ViewMouseY(int32_t index);
