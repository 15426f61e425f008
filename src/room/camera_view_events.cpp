// camera_view_events.cpp - the outside-view and boundary-view events of the other-events pass:
// each visible view's rectangle in room coordinates (turned views as four edges), tested against
// every instance's box or position.
#include <cmath>

#include "room/camera.h"
#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_services.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/world_passes.h"

namespace {

// Fires the events for instances that lie outside a view or cut its edge. Run_ViewEvents turns the
// room's eight views into ViewRects through RectOf, then walks the instances twice, first with
// OutsideView and then with CrossesViewBoundary. Both tests call HasShape before they read a
// bounding box, because it brings a dirty box up to date. A turned rectangle is tested by its
// bounds first, then edge by edge through Side.
constexpr int32_t kOutsideView = 40;
constexpr int32_t kBoundaryView = 50;

// TurnedRect alone fills the corners, so they mean something only when turned is set. The four
// bounds hold either the rectangle itself or the box around the turned one.
struct ViewRect {
    bool visible = false;
    bool turned = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    float corner[4][2] = {};  // B, A, C, D: the edges run B->A, A->C, C->D, D->B
};

// Turns about the centre by adding half extents along the unit axes u and v. A 100 by 50 view at
// (0, 0) turned 90 degrees keeps its centre (50, 25) and covers about x 25 to 75 and y -25 to 75.
void TurnedRect(ViewRect* r, float x, float y, float w, float h, float degrees) {
    const float a = degrees * MATRIX_DEG_TO_RAD;
    const float ux = std::cos(a), uy = std::sin(a), vx = -uy, vy = ux;
    const float cx = x + w / 2, cy = y + h / 2, hw = w / 2, hh = h / 2;
    // This order sets the winding that the sign of Side depends on; reversed, inside and outside
    // would change places.
    const float signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    r->turned = true;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const float px = cx + signs[i][0] * hw * ux + signs[i][1] * hh * vx;
        const float py = cy + signs[i][0] * hw * uy + signs[i][1] * hh * vy;
        r->corner[i][0] = px;
        r->corner[i][1] = py;
        minX = std::min(minX, px);
        minY = std::min(minY, py);
        maxX = std::max(maxX, px);
        maxY = std::max(maxY, py);
    }
    // Truncation goes towards zero, so -25.6 becomes -25 and 75.6 becomes 75. The corners keep
    // their fractions.
    r->left = std::trunc(minX);
    r->top = std::trunc(minY);
    r->right = std::trunc(maxX);
    r->bottom = std::trunc(maxY);
}

ViewRect RectOf(const CView* view) {
    ViewRect r;
    r.visible = view && view->enabled;
    if (!r.visible) return r;
    // In version-2 mode the camera supplies the rectangle, and it takes the turned path even at
    // angle 0, so the edge tests run as well.
    if (Instance_Options().version2) {
        CCamera* camera = view->cameraId == -1 ? nullptr : g_CameraManager.GetCamera(view->cameraId);
        if (!camera) return r;  // (0, 0, 0, 0), axis-aligned
        if (camera->IsViewDirty()) camera->RebuildViewMatrix();
        TurnedRect(&r, camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(), camera->GetViewHeight(),
                   camera->GetViewAngle());
        return r;
    }
    if (view->angle <= 0.0001f) {
        r.left = std::nearbyint(view->viewX);
        r.top = std::nearbyint(view->viewY);
        r.right = std::nearbyint(view->viewX + view->viewWidth);
        r.bottom = std::nearbyint(view->viewY + view->viewHeight);
        return r;
    }
    TurnedRect(&r, view->viewX, view->viewY, view->viewWidth, view->viewHeight, view->angle);
    return r;
}

// Negative on the rectangle's inner side of edge i, positive outside.
float Side(const ViewRect& r, int edge, float px, float py) {
    // Cross product of the edge and the point. For an edge from (0, 50) to (100, 50), the point
    // (10, 60) gives 100 * 10 = 1000, outside, and (10, 40) gives -1000.
    static const int next[4] = {1, 2, 3, 0};
    const float* v = r.corner[edge];
    const float* w = r.corner[next[edge]];
    const float ex = w[0] - v[0], ey = w[1] - v[1];
    return ex * (py - v[1]) - ey * (px - v[0]);
}

bool HasShape(CInstance* inst) {
    if (!inst->MaskSprite()) return false;
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    return true;
}

// The comparisons are strict, so a box that only touches the rectangle is not outside.
bool BoxOutsideBounds(const CInstance* inst, const ViewRect& r) {
    return float(inst->bbox_right) < r.left || r.right < float(inst->bbox_left) || float(inst->bbox_bottom) < r.top ||
           r.bottom < float(inst->bbox_top);
}

void BoxCorners(const CInstance* inst, float out[4][2]) {
    const float l = float(inst->bbox_left), t = float(inst->bbox_top), rr = float(inst->bbox_right),
                b = float(inst->bbox_bottom);
    const float c[4][2] = {{l, t}, {rr, t}, {rr, b}, {l, b}};
    for (int i = 0; i < 4; ++i) out[i][0] = c[i][0], out[i][1] = c[i][1];
}

// Some edge has every corner of the box on or beyond it.
bool BoxBeyondAnEdge(const CInstance* inst, const ViewRect& r) {
    float c[4][2];
    BoxCorners(inst, c);
    for (int e = 0; e < 4; ++e) {
        bool all = true;
        for (auto& p : c) all = all && Side(r, e, p[0], p[1]) >= 0;
        if (all) return true;
    }
    return false;
}

bool BoxInsideEveryEdge(const CInstance* inst, const ViewRect& r) {
    float c[4][2];
    BoxCorners(inst, c);
    for (int e = 0; e < 4; ++e)
        for (auto& p : c)
            if (Side(r, e, p[0], p[1]) > 0) return false;
    return true;
}

// Without a mask the position is tested instead of the box, and a point exactly on an edge still
// counts as inside.
bool OutsideView(CInstance* inst, const ViewRect& r) {
    if (HasShape(inst)) return BoxOutsideBounds(inst, r) || (r.turned && BoxBeyondAnEdge(inst, r));
    if (inst->x < r.left || inst->x > r.right || inst->y < r.top || inst->y > r.bottom) return true;
    if (!r.turned) return false;
    for (int e = 0; e < 4; ++e)
        if (Side(r, e, inst->x, inst->y) > 0) return true;
    return false;
}

// An instance without a mask never crosses. Unturned, touching from inside counts: with a right
// edge of 100, a box ending at 100 crosses and one ending at 99 does not.
bool CrossesViewBoundary(CInstance* inst, const ViewRect& r) {
    if (!HasShape(inst) || BoxOutsideBounds(inst, r)) return false;
    if (!r.turned)
        return !(float(inst->bbox_right) < r.right && r.left < float(inst->bbox_left) &&
                 float(inst->bbox_bottom) < r.bottom && r.top < float(inst->bbox_top));
    return !(BoxBeyondAnEdge(inst, r) || BoxInsideEveryEdge(inst, r));
}

void Run_ViewEvents() {
    CRoom* room = Room_Current();
    if (!room || !room->enableViews) return;
    ViewRect rects[8];
    bool any = false;
    for (int k = 0; k < 8; ++k) {
        // All rectangles are taken before any event runs, so an event that moves a view does not
        // alter this pass.
        rects[k] = RectOf(room->views[k]);
        any = any || rects[k].visible;
    }
    if (!any) return;
    // One stamp serves all eight views, and the boundary walk takes its own. Every outside event
    // therefore runs before the first boundary event.
    const uint64_t outsideStamp = Event_NextPassStamp();
    for (int k = 0; k < 8; ++k) {
        if (!rects[k].visible) continue;
        const ViewRect& r = rects[k];
        Event_ForEachInPass(EVENT_OTHER, kOutsideView + k, outsideStamp, [&r, k](CInstance* inst) {
            if (OutsideView(inst, r)) Instance_PerformEvent(inst, inst, EVENT_OTHER, kOutsideView + k);
        });
    }
    const uint64_t boundaryStamp = Event_NextPassStamp();
    for (int k = 0; k < 8; ++k) {
        if (!rects[k].visible) continue;
        const ViewRect& r = rects[k];
        Event_ForEachInPass(EVENT_OTHER, kBoundaryView + k, boundaryStamp, [&r, k](CInstance* inst) {
            if (CrossesViewBoundary(inst, r)) Instance_PerformEvent(inst, inst, EVENT_OTHER, kBoundaryView + k);
        });
    }
}

}  // namespace

void Camera_InstallViewEvents() { Run_SetViewEventsPass(Run_ViewEvents); }
