// builtins_camera.cpp - the camera built-ins (create, destroy, apply, the matrices, scripts and
// the follow settings of a camera by id) and the view built-ins (a view of the current room by
// index: its camera, visibility, port and target surface).
#include <cstdio>

#include "data/builtins/builtin_table.h"
#include "gfx/device/view.h"
#include "gfx/state/builtins_matrix.h"
#include "room/camera.h"
#include "room/room.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/objects/builtin_variables.h"

namespace {

// Both instance parameters stay unnamed, so no handler defined with this macro can use the calling
// instances: each works from args and shared state alone. A handler answers a script by writing
// through result.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The shared start: the result -1, an exact argument count, the camera by id (null when unknown
// or when the count was wrong, which has been reported).
CCamera* Start(RValue* result, const char* name, int argc, int want, RValue* args) {
    // Written before any check, so every early exit answers -1. Handlers that write nothing
    // further, such as the setters and camera_apply, also answer -1 when they succeed.
    Value_SetReal(result, -1);
    if (argc != want) {
        char text[128];
        std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
        Error_Show(text, false);
        return nullptr;
    }
    // An unknown id gives null without any message, unlike a wrong count. The id is converted only
    // after the count check, so args[0] is never read from a call that came with too few
    // arguments.
    return want > 0 ? g_CameraManager.GetCamera(JXGI32(args, 0)) : nullptr;
}

// The 16 entries of the first row of an array argument; false (reported) when there are not.
bool ReadMatrix(const char* name, RValue* arg, CMatrix* out) {
    // On false, out may be partly filled, because entries are stored as they are converted. The
    // caller must drop the matrix then, as SetMatrix does.
    char text[160];
    if (arg->Kind() != KIND_ARRAY || !arg->arr) {
        std::snprintf(text, sizeof text, "%s() - array invalid (has it been created properly?)", name);
        Error_Report(text, false);
        return false;
    }
    // Only row 0 counts: further rows are ignored, but its length must be exactly 16, so a 4 by 4
    // nested array does not pass. This first check rejects a bad array before any entry is
    // converted.
    const ArrayRecord* rec = arg->arr;
    if (rec->rowCount < 1 || rec->rows[0].length != 16) {
        std::snprintf(text, sizeof text, "%s() - must be 16 entries in array", name);
        Error_Report(text, false);
        return false;
    }
    // An entry's valueOf may change the array itself: the row is found again for every entry.
    for (int32_t i = 0; i < 16; ++i) {
        // The kind is tested again too, since the argument may no longer hold an array once an
        // entry's conversion has run.
        rec = arg->Kind() == KIND_ARRAY ? arg->arr : nullptr;
        if (!rec || rec->rowCount < 1 || rec->rows[0].length != 16) {
            std::snprintf(text, sizeof text, "%s() - must be 16 entries in array", name);
            Error_Report(text, false);
            return false;
        }
        // Entries keep their order: array index i goes to m[i], with no transposing. Nothing read
        // from rec before this conversion may be used after it.
        out->m[i] = JXGF(&rec->rows[0].values[i], 0);
    }
    return true;
}

// ----- cameras -----

BUILTIN(F_CameraCreate) {
    (void)args;
    // A call with any argument leaves -1 as the answer and makes no camera.
    Value_SetReal(result, -1);
    if (argc != 0) {
        Error_Show("camera_create() - doesn't take any arguments", false);
        return;
    }
    Value_SetReal(result, g_CameraManager.CreateCamera()->id);
}

BUILTIN(F_CameraCreateView) {
    // Stands as the answer if the count is too small. It is replaced by the new id only once the
    // camera exists.
    Value_SetReal(result, -1);
    if (argc < 4) {
        Error_Show("camera_create_view() - must have at least 4 arguments", false);
        return;
    }
    // Every argument is read before the camera is made: a conversion that runs script starts the
    // routine again, and one that throws leaves it, and neither may leave a camera behind.
    const float viewX = JXGF(args, 0), viewY = JXGF(args, 1), viewWidth = JXGF(args, 2), viewHeight = JXGF(args, 3);
    // Each optional argument has its own default, so a call may stop after any of them. With 7
    // arguments, angle, target and speedX come from the script, while speedY becomes -1 and both
    // borders 0. Arguments beyond the tenth are ignored.
    const float angle = argc > 4 ? JXGF(args, 4) : 0.0f;
    const int32_t target = argc > 5 ? JXGI32(args, 5) : -1;
    const float speedX = argc > 6 ? JXGF(args, 6) : -1.0f, speedY = argc > 7 ? JXGF(args, 7) : -1.0f;
    const float borderX = argc > 8 ? JXGF(args, 8) : 0.0f, borderY = argc > 9 ? JXGF(args, 9) : 0.0f;
    // From here on no argument is converted, so nothing below can run script between making the
    // camera and filling it in.
    CCamera* c = g_CameraManager.CreateCamera();
    Value_SetReal(result, c->id);
    c->viewX = viewX;
    c->viewY = viewY;
    c->viewWidth = viewWidth;
    c->viewHeight = viewHeight;
    c->angle = angle;
    c->target = target;
    c->speedX = speedX;
    c->speedY = speedY;
    c->borderX = borderX;
    c->borderY = borderY;
    // The fields were written directly, without setting viewDirty, so the matrix is built here
    // from the finished set of values.
    c->RebuildViewMatrix();
}

BUILTIN(F_CameraDestroy) {
    if (CCamera* c = Start(result, "camera_destroy", argc, 1, args)) {
        // The active camera is dropped while c still points to a live object, so the manager is
        // not left with a destroyed camera as its active one. The default id is not touched here;
        // camera_get_default copes with that by looking the id up.
        if (g_CameraManager.GetActiveCamera() == c) g_CameraManager.SetActiveCamera(-1);
        g_CameraManager.DestroyCamera(c->id);
    }
}

BUILTIN(F_CameraApply) {
    if (CCamera* c = Start(result, "camera_apply", argc, 1, args)) c->Apply();
}

BUILTIN(F_CameraGetActive) {
    (void)argc;
    (void)args;
    CCamera* c = g_CameraManager.GetActiveCamera();
    Value_SetReal(result, c ? c->id : -1);
}

BUILTIN(F_CameraGetDefault) {
    (void)argc;
    (void)args;
    // The stored id is checked on each call, so a default whose camera has since been destroyed
    // answers -1 instead of a stale id.
    Value_SetReal(result, g_CameraManager.GetCamera(g_DefaultCameraId) ? g_DefaultCameraId : -1);
}

BUILTIN(F_CameraSetDefault) {
    (void)result;
    // Neither this exit nor a successful call writes result, so the caller's value stays in it.
    if (argc < 1) return;
    const int32_t id = JXGI32(args, 0);
    // An id without a camera leaves the previous default in force.
    if (g_CameraManager.GetCamera(id)) g_DefaultCameraId = id;
}

template <bool View>
void SetMatrix(RValue* result, int argc, RValue* args, const char* name) {
    // The camera Start returns serves only as an existence check here, and its pointer is
    // deliberately not kept. The id is therefore converted twice, once in Start and once after the
    // matrix is read.
    if (!Start(result, name, argc, 2, args)) return;
    // The entries' conversions may run script that destroys the camera: it is looked up after them.
    CMatrix m;
    if (!ReadMatrix(name, &args[1], &m)) return;
    CCamera* c = g_CameraManager.GetCamera(JXGI32(args, 0));
    if (!c) return;
    // Pending changes to position, size or angle are worked in first, so the script's matrix is
    // laid over an up-to-date camera. For example, camera_set_view_pos followed by
    // camera_set_view_mat rebuilds for the new position and then sets the given matrix.
    if (c->IsViewDirty()) c->RebuildViewMatrix();
    if (View) c->SetViewMatrix(m);
    else c->SetProjMatrix(m);
}
BUILTIN(F_CameraSetViewMat) { SetMatrix<true>(result, argc, args, "camera_set_view_mat"); }
BUILTIN(F_CameraSetProjMat) { SetMatrix<false>(result, argc, args, "camera_set_proj_mat"); }

BUILTIN(F_CameraGetViewMat) {
    if (CCamera* c = Start(result, "camera_get_view_mat", argc, 1, args)) {
        // The setters only mark the view dirty, so this is where several changes in a row are
        // settled by one rebuild before the matrix is handed out.
        if (c->IsViewDirty()) c->RebuildViewMatrix();
        Matrix_ReturnArray(result, c->view);
    }
}
BUILTIN(F_CameraGetProjMat) {
    if (CCamera* c = Start(result, "camera_get_proj_mat", argc, 1, args)) {
        if (c->IsViewDirty()) c->RebuildViewMatrix();
        // The projection comes from DeviceProjection(), whereas the view getter returns the stored
        // view field directly.
        Matrix_ReturnArray(result, c->DeviceProjection());
    }
}

// Setters of one integer field.
#define CAMERA_SET_INT(fn, name, field)                                     \
    BUILTIN(fn) {                                                           \
        if (CCamera* c = Start(result, name, argc, 2, args)) c->field = JXGI32(args, 1); \
    }
// None of these four marks the view dirty, since they change no position, size or angle. The
// answer stays the -1 that Start wrote.
CAMERA_SET_INT(F_CameraSetUpdateScript, "camera_set_update_script", updateScript)
CAMERA_SET_INT(F_CameraSetBeginScript, "camera_set_begin_script", beginScript)
CAMERA_SET_INT(F_CameraSetEndScript, "camera_set_end_script", endScript)
CAMERA_SET_INT(F_CameraSetViewTarget, "camera_set_view_target", target)

// Setters of two float fields; `dirty` when the matrices must follow. Both are read before either
// is set: a second argument whose conversion throws leaves the camera as it was.
#define CAMERA_SET_PAIR(fn, name, a, b, dirty)                   \
    BUILTIN(fn) {                                                \
        if (CCamera* c = Start(result, name, argc, 3, args)) {   \
            const float first = JXGF(args, 1);                   \
            const float second = JXGF(args, 2);                  \
            c->a = first;                                        \
            c->b = second;                                       \
            if (dirty) c->viewDirty = 1;                         \
        }                                                        \
    }
CAMERA_SET_PAIR(F_CameraSetViewPos, "camera_set_view_pos", viewX, viewY, true)
CAMERA_SET_PAIR(F_CameraSetViewSize, "camera_set_view_size", viewWidth, viewHeight, true)
CAMERA_SET_PAIR(F_CameraSetViewSpeed, "camera_set_view_speed", speedX, speedY, false)
CAMERA_SET_PAIR(F_CameraSetViewBorder, "camera_set_view_border", borderX, borderY, false)

BUILTIN(F_CameraSetViewAngle) {
    if (CCamera* c = Start(result, "camera_set_view_angle", argc, 2, args)) {
        c->angle = JXGF(args, 1);
        // The matrix is not rebuilt here. The flag defers that to the next reader, such as
        // camera_get_view_mat.
        c->viewDirty = 1;
    }
}

// These read the plain field, so no rebuild is needed even when the view is dirty. An answer of -1
// is ambiguous for some: an unknown camera gives it, but so does a camera made by
// camera_create_view with the default target or speeds.
#define CAMERA_GET(fn, name, field)                                                \
    BUILTIN(fn) {                                                                  \
        if (CCamera* c = Start(result, name, argc, 1, args)) Value_SetReal(result, c->field); \
    }
CAMERA_GET(F_CameraGetUpdateScript, "camera_get_update_script", updateScript)
CAMERA_GET(F_CameraGetBeginScript, "camera_get_begin_script", beginScript)
CAMERA_GET(F_CameraGetEndScript, "camera_get_end_script", endScript)
CAMERA_GET(F_CameraGetViewX, "camera_get_view_x", viewX)
CAMERA_GET(F_CameraGetViewY, "camera_get_view_y", viewY)
CAMERA_GET(F_CameraGetViewWidth, "camera_get_view_width", viewWidth)
CAMERA_GET(F_CameraGetViewHeight, "camera_get_view_height", viewHeight)
CAMERA_GET(F_CameraGetViewSpeedX, "camera_get_view_speed_x", speedX)
CAMERA_GET(F_CameraGetViewSpeedY, "camera_get_view_speed_y", speedY)
CAMERA_GET(F_CameraGetViewBorderX, "camera_get_view_border_x", borderX)
CAMERA_GET(F_CameraGetViewBorderY, "camera_get_view_border_y", borderY)
CAMERA_GET(F_CameraGetViewAngle, "camera_get_view_angle", angle)
CAMERA_GET(F_CameraGetViewTarget, "camera_get_view_target", target)

// ----- views -----

// The view of the current room; an index outside 0..7 addresses view 0.
CView* ViewOf(int32_t index) {
    // The room is looked up on each call and may be null. Getters then answer 0 and setters store
    // nothing.
    CRoom* room = Room_Current();
    return room ? room->views[BuiltInVariables_LegacyIndex(index)] : nullptr;
}
// The index is converted before ViewOf asks for the current room, so script run by the conversion
// cannot leave an outdated room in use.
CView* ViewAt(RValue* args) { return ViewOf(JXGI32(args, 0)); }

// Without a view the answer is 0, not the -1 of the camera getters, so view_get_camera gives 0
// both for camera 0 and when there is no room.
#define VIEW_GET(fn, field)                                                \
    BUILTIN(fn) {                                                          \
        (void)argc;                                                        \
        CView* v = ViewAt(args);                                           \
        Value_SetReal(result, v ? double(v->field) : 0.0);                 \
    }
VIEW_GET(F_ViewGetCamera, cameraId)
VIEW_GET(F_ViewGetVisible, enabled)
VIEW_GET(F_ViewGetXPort, portX)
VIEW_GET(F_ViewGetYPort, portY)
VIEW_GET(F_ViewGetWPort, portWidth)
VIEW_GET(F_ViewGetHPort, portHeight)
VIEW_GET(F_ViewGetSurfaceId, surfaceId)

// The value read as a real and rounded to the nearest integer, halves to even.
int32_t Rounded(RValue* args) {
    // The value is always the second argument. It goes through a temporary real because
    // BuiltInVariables_Integer takes an RValue; args itself is left unchanged. With halves going
    // to even, 2.5 becomes 2 and 3.5 becomes 4.
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, JXGR(args, 1));
    return BuiltInVariables_Integer(&v);
}

// Both arguments are converted before the view is looked up, so no view pointer is held while a
// conversion may run script. With bounds true the cached bounds are invalidated even if no view
// was found.
#define VIEW_SET(fn, field, bounds)                 \
    BUILTIN(fn) {                                   \
        (void)argc;                                 \
        (void)result;                               \
        const int32_t index = JXGI32(args, 0);      \
        const int32_t value = Rounded(args);        \
        if (CView* v = ViewOf(index)) v->field = value; \
        if (bounds) GR_InvalidateViewBounds();      \
    }
// The flag is true just for the four port fields, which give the view's rectangle; the camera and
// the surface do not alter it.
VIEW_SET(F_ViewSetCamera, cameraId, false)
VIEW_SET(F_ViewSetXPort, portX, true)
VIEW_SET(F_ViewSetYPort, portY, true)
VIEW_SET(F_ViewSetWPort, portWidth, true)
VIEW_SET(F_ViewSetHPort, portHeight, true)
VIEW_SET(F_ViewSetSurfaceId, surfaceId, false)

BUILTIN(F_ViewSetVisible) {
    (void)argc;
    (void)result;
    const int32_t index = JXGI32(args, 0);
    // The value is rounded before the test: 0.5 goes to 0 and hides the view, 0.6 goes to 1 and
    // shows it. Negative values hide it too.
    const bool visible = Rounded(args) >= 1;
    if (CView* v = ViewOf(index)) v->enabled = visible ? 1 : 0;
}

// The number in each camera row must agree with the count its handler checks: the exact count
// given to Start, or the minimum of 4 for camera_create_view. The view handlers ignore argc and
// read their arguments directly, so their rows must cover each argument they read.
constexpr BuiltinEntry kCameraBuiltins[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGetCamera, 1},
    {"view_get_visible", F_ViewGetVisible, 1},
    {"view_get_xport", F_ViewGetXPort, 1},
    {"view_get_yport", F_ViewGetYPort, 1},
    {"view_get_wport", F_ViewGetWPort, 1},
    {"view_get_hport", F_ViewGetHPort, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_set_camera", F_ViewSetCamera, 2},
    {"view_set_visible", F_ViewSetVisible, 2},
    {"view_set_xport", F_ViewSetXPort, 2},
    {"view_set_yport", F_ViewSetYPort, 2},
    {"view_set_wport", F_ViewSetWPort, 2},
    {"view_set_hport", F_ViewSetHPort, 2},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2},
};

}  // namespace

// Defined outside the unnamed namespace so that other files can call it, while the handlers and
// the table stay private to this one. The table is passed as a template argument, which is why it
// has to be a constant with static storage.
void Function_Camera_Register() {
    Builtins_AddTable<kCameraBuiltins>();
}

#undef BUILTIN
#undef CAMERA_SET_INT
#undef CAMERA_SET_PAIR
#undef CAMERA_GET
#undef VIEW_GET
#undef VIEW_SET
