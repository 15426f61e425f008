// window_mapping.cpp - the view-port records and the window, room, view and GUI coordinate
// mappings. Arithmetic is single precision, as the mapped values are compared with what the room
// render drew; every float-to-integer step is bounded so that an empty or minimised window maps
// to 0 instead of dividing by nothing.
#include "input/window_mapping.h"

#include <cmath>
#include <cstring>

#include "datafile/game_header.h"
#include "platform/platform_window.h"
#include "datafile/run_state.h"
#include "gfx/device/device.h"
#include "input/io_state.h"
#include "runtime/support/seam_registry.h"

namespace {

constexpr float kWindowMappingPi = 3.14159265358979323846f;
constexpr int32_t kRoomViews = 8;

ViewPortRecord g_ports[WINDOW_VIEW_PORTS];
float g_surfaceScaleX = 1, g_surfaceScaleY = 1;
// A point's x is multiplied by elements 0 and 1, its y by 4 and 5, and the translation sits in 12
// and 13.
float g_toGui[16];
Seam<WindowCameraMatrices> g_cameraMatrices{"Window_SetCameraMatrices"};

void Identity(float m[16]) {
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1;
}

// Converting an out-of-range value to an integer is undefined in C++, so the limits are tested
// first. The parameter is a double because a float cannot hold 2147483647 exactly.
int32_t Bounded(double v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int32_t Trunc(float v) { return Bounded(v); }
// To the nearest integer, ties to even.
int32_t Round(float v) { return Bounded(std::nearbyint(v)); }

// a / b, or 0 when b is no size (a minimised window, an empty surface).
float Ratio(float a, float b) { return b > 0 ? a / b : 0.0f; }

struct Metrics {
    int32_t displayW, displayH;
    int32_t clientW, clientH;
    float surfaceW, surfaceH;
    bool keepAspect, surfaceInUse;
};

// The metrics are read afresh for each mapping, so a resize takes effect at once. Without a window
// the display size stands in for the client size.
Metrics Read() {
    Metrics m{};
    GR_GetDisplaySize(&m.displayW, &m.displayH);
    if (PlatformWindow_Exists())
        PlatformWindow_ClientSize(&m.clientW, &m.clientH);
    else
        m.clientW = m.displayW, m.clientH = m.displayH;
    m.surfaceW = static_cast<float>(g_Run.appSurfaceWidth);
    m.surfaceH = static_cast<float>(g_Run.appSurfaceHeight);
    m.keepAspect = (g_GameHeader.optionFlags & HEADER_KEEP_ASPECT) != 0;
    m.surfaceInUse = g_Run.appSurfaceEnabled;
    return m;
}

void WindowMappingDrawRect(const Metrics& m, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = *top = 0;
    *right = m.displayW;
    *bottom = m.displayH;
    const auto W = static_cast<float>(m.displayW), H = static_cast<float>(m.displayH);
    const float aw = m.surfaceW, ah = m.surfaceH;
    // Without a kept aspect ratio, a surface in use or a usable size, the whole display remains
    // the rectangle. This also guards the divisions below.
    if (!m.keepAspect || !m.surfaceInUse || W <= 0 || H <= 0 || aw <= 0 || ah <= 0) return;
    const float aspect = aw / ah;
    // The display is too tall for the surface here, so bars go above and below. A 640x360 surface
    // on a 1280x1024 display scales to 720 high, with top = (1024 - 720) / 2 = 152 and bottom =
    // 872.
    if (H > W / aspect) {
        const float scaled = (ah / aw) * W;
        *top = Trunc((H - scaled) * 0.5f);
        *bottom = Trunc(static_cast<float>(*top) + scaled);
    } else {
        const float scaled = H * aspect;
        *left = Trunc((W - scaled) * 0.5f);
        *right = Trunc(static_cast<float>(*left) + scaled);
    }
}

// A window point on the application surface; `offset` false gives the version-2 hit-test form,
// which scales without removing the letterbox.
void ToSurface(int32_t x, int32_t y, bool offset, float* sx, float* sy) {
    const Metrics m = Read();
    int32_t left, top, right, bottom;
    WindowMappingDrawRect(m, &left, &top, &right, &bottom);
    // Surface pixels per window pixel, counted over the client width without its two bars. A 640
    // wide surface in a 1600 wide client with left = 160 gives 640 / 1280 = 0.5 at surface scale
    // 1, so x = 960 maps to (960 - 160) * 0.5 = 400, or to 480 when the offset is left in.
    const float fx = Ratio(Ratio(m.surfaceW, static_cast<float>(m.clientW - 2 * left)), g_surfaceScaleX);
    const float fy = Ratio(Ratio(m.surfaceH, static_cast<float>(m.clientH - 2 * top)), g_surfaceScaleY);
    *sx = static_cast<float>(Trunc(fx * static_cast<float>(offset ? x - left : x)));
    *sy = static_cast<float>(Trunc(fy * static_cast<float>(offset ? y - top : y)));
}

// The far edges are exclusive, so two ports side by side do not both claim the point on their
// shared edge.
bool InRect(float x, float y, float rx, float ry, float rw, float rh) {
    return x >= rx && x < rx + rw && y >= ry && y < ry + rh;
}

// The link's functions are each tested before they are called, so any of them may be left unset.
Seam<WindowRoomLink> g_roomLink{"Window_SetRoomLink"};

// The current room's size; false without a current room.
bool CurrentRoom(int32_t* width, int32_t* height) { return g_roomLink.size && g_roomLink.size(width, height); }

// Negative indexes are not checked, so callers must pass 0 or more. The scans below count down to
// 0.
bool Candidate(int32_t index) {
    if (index >= kRoomViews || !g_ports[index].active) return false;
    return g_roomLink.viewToWindow && g_roomLink.viewToWindow(index);
}

// Maps the point through a candidate and tests it: the port in version-2 mode, else the view.
bool Hit(int32_t index, int32_t x, int32_t y, int32_t* rx, int32_t* ry) {
    // The room position is written before the hit test, so a miss still leaves a mapped point.
    // Window_ToRoomCoords relies on this when no view is hit.
    if (!Window_ToViewRoomCoords(index, x, y, rx, ry)) return false;
    const ViewPortRecord& r = g_ports[index];
    if (g_GameHeader.version2) {
        float hx, hy;
        ToSurface(x, y, false, &hx, &hy);
        return InRect(hx, hy, r.portX, r.portY, r.portW, r.portH);
    }
    return InRect(static_cast<float>(*rx), static_cast<float>(*ry), r.viewX, r.viewY, r.viewW, r.viewH);
}

}  // namespace

void Window_InitViewPorts() {
    for (ViewPortRecord& r : g_ports) r = ViewPortRecord{};
    g_surfaceScaleX = g_surfaceScaleY = 1;
    Identity(g_toGui);
}

void Window_SetViewPort(int32_t index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int32_t surface, int32_t camera) {
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    // The record takes the view rectangle before the port rectangle, the reverse of the
    // parameters. The values are positional, so their order must follow the record's fields.
    g_ports[index] = ViewPortRecord{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surface, camera};
}

void Window_SetRoomLink(const WindowRoomLink& link) { g_roomLink = link; }

void Window_SetViewPortsFromCurrentRoom() {
    if (g_roomLink.setViewPorts) g_roomLink.setViewPorts();
}

// Only the active flag is dropped. The rectangles stay readable through Window_GetViewPort, so its
// users must check the flag themselves.
void Window_ClearViewPort(int32_t index) {
    if (index >= 0 && index < WINDOW_VIEW_PORTS) g_ports[index].active = false;
}

const ViewPortRecord* Window_GetViewPort(int32_t index) {
    return index >= 0 && index < WINDOW_VIEW_PORTS ? &g_ports[index] : nullptr;
}

void Window_SetSurfaceScale(float sx, float sy) {
    g_surfaceScaleX = sx;
    g_surfaceScaleY = sy;
}

void Window_SetGUITransform(const float matrix[16]) {
    if (matrix)
        std::memcpy(g_toGui, matrix, sizeof g_toGui);
    else
        Identity(g_toGui);
}

void Window_SetCameraMatrices(WindowCameraMatrices fn) { g_cameraMatrices = fn; }

void Window_GetDrawRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    WindowMappingDrawRect(Read(), left, top, right, bottom);
}

// True means the point was mapped, not that it lies inside the port. On false the outputs are left
// untouched, so callers should set them beforehand.
bool Window_ToViewRoomCoords(int32_t index, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return false;
    const ViewPortRecord& r = g_ports[index];
    if (!r.active || r.portW == 0 || r.portH == 0) return false;
    float sx, sy;
    ToSurface(x, y, true, &sx, &sy);
    const float px = sx - static_cast<float>(Trunc(r.portX)), py = sy - static_cast<float>(Trunc(r.portY));
    *roomX = Trunc(px);
    *roomY = Trunc(py);
    if (g_GameHeader.version2) {
        float vp[16], inv[16];
        // Without camera matrices the position relative to the port, already stored, is the
        // answer.
        if (!g_cameraMatrices || !g_cameraMatrices(r.camera, vp, inv)) return true;
        // The port is mapped to the range -1 to 1, which the inverse matrix takes back to the
        // room: px = 240 in a 320 wide port gives 0.5. Adding 0.5 before the truncation rounds
        // non-negative results to the nearest integer.
        const float nx = px / r.portW * 2 - 1, ny = py / r.portH * 2 - 1;
        *roomX = Trunc(inv[4] * ny + inv[0] * nx + inv[12] + 0.5f);
        *roomY = Trunc(inv[5] * ny + inv[1] * nx + inv[13] + 0.5f);
        return true;
    }
    // Port pixels become view units: with a 640 wide port showing a 320 wide view, px = 100 gives
    // 50.
    const float ex = px * r.viewW / r.portW, ey = py * r.viewH / r.portH;
    if (std::fabs(r.angle) < 0.0001f) {
        *roomX = Round(r.viewX + ex);
        *roomY = Round(r.viewY + ey);
        return true;
    }
    // The point turns about the view's centre by the negated angle. At 90 degrees the cosine is 0
    // and the sine -1, so a point 10 to the right of the centre lands 10 below it in the room.
    const float a = r.angle * (-kWindowMappingPi / 180.0f);
    const float hw = r.viewW / 2, hh = r.viewH / 2, dx = ex - hw, dy = ey - hh;
    *roomX = Round(r.viewX + hw + std::cos(a) * dx + std::sin(a) * dy);
    *roomY = Round(r.viewY + hh - std::sin(a) * dx + std::cos(a) * dy);
    return true;
}

// The rounded input is stored first, so each early return still leaves a defined result: the room
// position unchanged.
void Window_FromViewRoomCoords(int32_t index, float x, float y, int32_t* windowX, int32_t* windowY) {
    *windowX = Round(x);
    *windowY = Round(y);
    if (index < 0 || index >= WINDOW_VIEW_PORTS) return;
    const ViewPortRecord& r = g_ports[index];
    if (!r.active || r.viewW == 0 || r.viewH == 0) return;
    if (g_GameHeader.version2) {
        float vp[16], inv[16];
        if (!g_cameraMatrices || !g_cameraMatrices(r.camera, vp, inv)) return;
        // The projected point must be divided by w to reach the range -1 to 1. At w = 0 there is
        // no such point, and the rounded input stands.
        const float w = vp[3] * x + vp[7] * y + vp[15];
        if (w == 0) return;
        *windowX = Trunc(((vp[0] * x + vp[4] * y + vp[12]) / w * 0.5f + 0.5f) * r.portW + r.portX);
        *windowY = Trunc(((vp[1] * x + vp[5] * y + vp[13]) / w * 0.5f + 0.5f) * r.portH + r.portY);
        return;
    }
    const float fx = (x - r.viewX) * r.portW / r.viewW, fy = (y - r.viewY) * r.portH / r.viewH;
    if (std::fabs(r.angle) < 0.01f) {
        *windowX = Round(r.portX + fx);
        *windowY = Round(r.portY + fy);
        return;
    }
    // The angle keeps its sign here, so the turn is opposite to the one in
    // Window_ToViewRoomCoords. At 90 degrees a point 10 below the centre goes back to 10 on its
    // right, when port and view are the same size.
    const float a = r.angle * (kWindowMappingPi / 180.0f);
    const float hw = r.portW / 2, hh = r.portH / 2, dx = fx - hw, dy = fy - hh;
    *windowX = Round(r.portX + hw + std::cos(a) * dx + std::sin(a) * dy);
    *windowY = Round(r.portY + hh - std::sin(a) * dx + std::cos(a) * dy);
}

int32_t Window_ViewUnderPoint(int32_t x, int32_t y) {
    int32_t roomW, roomH;
    if (!CurrentRoom(&roomW, &roomH)) return -1;
    // Scanning from the highest index down lets the higher view win where ports overlap.
    for (int32_t i = WINDOW_VIEW_PORTS - 1; i >= 0; --i) {
        int32_t rx, ry;
        if (Candidate(i) && Hit(i, x, y, &rx, &ry)) return i;
    }
    return -1;
}

void Window_ToRoomCoords(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY) {
    int32_t roomW = 0, roomH = 0;
    const bool room = CurrentRoom(&roomW, &roomH);
    bool mapped = false;
    if (room)
        for (int32_t i = WINDOW_VIEW_PORTS - 1; i >= 0; --i) {
            if (!Candidate(i)) continue;
            const bool hit = Hit(i, x, y, roomX, roomY);
            // Set on a miss too: if no view contains the point, the outputs keep the mapping of
            // the last candidate that produced one, and the stretch over the room below is
            // skipped. A candidate with an empty port writes nothing, so callers should initialise
            // the outputs.
            mapped = true;
            if (hit) return;
        }
    if (mapped) return;
    // No view to go through: the draw rectangle stretched over the room.
    const Metrics m = Read();
    int32_t left, top, right, bottom;
    WindowMappingDrawRect(m, &left, &top, &right, &bottom);
    const auto dx = static_cast<float>(x - left), dy = static_cast<float>(y - top);
    // With no room to scale to, only the bar offset is removed.
    if (!room) {
        *roomX = Trunc(dx);
        *roomY = Trunc(dy);
        return;
    }
    *roomX = Trunc(Ratio(dx * static_cast<float>(roomW), static_cast<float>(m.clientW - 2 * left)));
    *roomY = Trunc(Ratio(dy * static_cast<float>(roomH), static_cast<float>(m.clientH - 2 * top)));
}

// This is a plain 2D transform without a divide by w. With M[0] = 0.5, M[4] = 0 and M[12] = -80, x
// = 960 gives 400.
void Window_ToGUICoords(float x, float y, float* guiX, float* guiY) {
    const float* M = g_toGui;
    *guiX = y * M[4] + x * M[0] + M[12];
    *guiY = y * M[5] + x * M[1] + M[13];
}

void IO_GetMouseRoomPos(int32_t device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (device < 0 || device >= IO_DEVICES) return;
    const int32_t wx = g_IOInput.mouseX[device], wy = g_IOInput.mouseY[device];
    int32_t roomW, roomH;
    // Without a current room the raw window position is the answer, with the bars still in it.
    if (CurrentRoom(&roomW, &roomH))
        Window_ToRoomCoords(wx, wy, x, y);
    else
        *x = wx, *y = wy;
}

// This runs the whole mapping and drops y. A caller needing both should use IO_GetMouseRoomPos,
// which maps once.
int32_t IO_GetMouseRoomX(int32_t device) {
    int32_t x, y;
    IO_GetMouseRoomPos(device, &x, &y);
    return x;
}

int32_t IO_GetMouseRoomY(int32_t device) {
    int32_t x, y;
    IO_GetMouseRoomPos(device, &x, &y);
    return y;
}

// The result is ignored, so an inactive or empty port gives the initial 0. There is no hit test
// either: a mouse outside the port still gives a position, which may lie beyond the view.
int32_t Window_ViewMouseX(int32_t index) {
    int32_t x = 0, y = 0;
    Window_ToViewRoomCoords(index, g_IOInput.mouseX[0], g_IOInput.mouseY[0], &x, &y);
    return x;
}

int32_t Window_ViewMouseY(int32_t index) {
    int32_t x = 0, y = 0;
    Window_ToViewRoomCoords(index, g_IOInput.mouseX[0], g_IOInput.mouseY[0], &x, &y);
    return y;
}
