// camera.cpp - CCamera and the camera manager: matrices and their inverses, following an instance
// inside a border at a limited speed, the rectangle cache, room start and end, saved games.
#include "room/camera.h"

#include "draw/debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafile/game_header.h"
#include "datafile/save_stream.h"
#include "gfx/batch/quads.h"
#include "gfx/device/view.h"
#include "input/window_mapping.h"
#include "room/room.h"
#include "runtime/code/script.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/error_hooks.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/world_passes.h"

// Owns the run's cameras in a table of pointers where a camera's id is its slot. Each camera keeps
// a rectangle and two source matrices, view and projection; the setters derive the inverses, the
// product and the 2D flag from them, and Apply sends the result to the graphics layer. viewDirty
// says that the matrices lag behind the rectangle, and Update or Apply then rebuilds them. The
// module functions tie the table to the run: the default camera comes first, then one camera per
// room view, clones for copied rooms, and their release at room end.
CCameraManager g_CameraManager;
// Stays -1 until Camera_CreateDefault runs. GetCamera returns null for -1, so
// Camera_SetDefaultView then leaves the view matrices alone.
int32_t g_DefaultCameraId = -1;

namespace {

// Targets at or above this value are looked up as instance ids, and smaller non-negative ones as
// object indices.
constexpr int32_t kInstanceIdBase = 100000;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kRectCacheSize = 16;

// Records of the rectangle cache: `target` holds the frame stamp of the last use, -1 unused.
CCamera g_rectCache[kRectCacheSize];

// Gates the creation, cloning and release of room-view cameras; without it the views keep the
// cameraId they had.
bool Version2() { return Instance_Options().version2; }

bool NonZero(float v) { return !(v == 0.0f); }  // NaN counts as non-zero

// Inverse of m into out; a singular matrix leaves out as it was.
void InvertInto(CMatrix* out, const CMatrix& m) {
    // The inversion works on a copy, so a failure part of the way through cannot reach out.
    CMatrix copy = m;
    if (Matrix_Invert(&copy)) *out = copy;
}

CMatrix FlipY() {
    CMatrix f;
    Matrix_SetIdentity(&f);
    f.At(1, 1) = -1.0f;
    return f;
}

// Places the eye straight in front of the z = 0 plane and turns only the up vector. Angle 0 gives
// up = (0, 1, 0); angle 90 gives sin(-90) and cos(-90), so up = (-1, 0, 0).
void LookAt(CMatrix* view, float cx, float cy, float eyeZ, float angle) {
    const float a = angle * -MATRIX_DEG_TO_RAD;
    GfxVec3 up = {std::sin(a), std::cos(a), 0.0f};
    GfxVec3 eye = {cx, cy, eyeZ};
    GfxVec3 target = {cx, cy, 0.0f};
    Matrix_BuildLookAt(view, &eye, &target, &up);
}

// The follow step along one axis: the new view position for an instance at `pos`.
float FollowAxisImpl(float view, float size, float border, float pos, float roomSize, float speed) {
    // Example: view 0, size 640, border 100, instance at 600 in a room of 1000. 600 + 100 passes
    // the right edge 640, so the wanted position is 60; with speed 5 this step returns 5.
    float n;
    // The two borders meet or overlap, leaving no free zone between them, so the instance is
    // simply centred.
    if (2.0f * border >= size) {
        n = pos - size / 2.0f;
    } else if (view > pos - border) {
        n = pos - border;
    } else if (pos + border > view + size) {
        n = pos + border - size;
    } else {
        n = view;
    }
    n = std::max(0.0f, n);
    // This clamp runs after the one at 0 and so wins when the room is smaller than the view: size
    // 640 in a room of 500 gives -140.
    if (n + size > roomSize) n = roomSize - size;
    // A negative speed means no limit, while 0 holds the view still. The limit comes after the
    // room clamps, so a view that starts outside the room returns to it gradually.
    if (speed >= 0.0f) {
        if (view > n && view - n > speed) n = view - speed;
        if (n > view && n - view > speed) n = view + speed;
    }
    return n;
}

// The live instance a target names: an instance id, or the first live instance of an object
// (descendants' instances included).
CInstance* FindTargetImpl(int32_t target) {
    if (target < 0) return nullptr;
    if (target >= kInstanceIdBase) {
        CInstance* inst = CInstance_FindById(target);
        return inst && inst->IsLive() ? inst : nullptr;
    }
    CObject* object = Object_Get(target);
    if (!object) return nullptr;
    for (ObjectInstanceNode* node = object->allInstances.first; node; node = node->next)
        if (node->instance->IsLive()) return node->instance;
    return nullptr;
}

// The hidden script instance is a collector root: camera scripts may store objects in it.
void CollectScriptInstance(void*, CGCGeneration* generation) {
    if (CInstance* inst = g_CameraManager.ScriptInstance()) generation->PushRoot(inst, true);
}
void MarkScriptInstance(void*, uint32_t* bits, int32_t limit) {
    if (CInstance* inst = g_CameraManager.ScriptInstance()) GC_Mark(inst, bits, limit);
}
const GCRootSource kScriptInstanceRoot{CollectScriptInstance, MarkScriptInstance, nullptr, nullptr};

void WriteCameras(GameSaveStream& s) { g_CameraManager.Serialise(&s); }
// Deserialise itself returns true in every case, so the stream's failure flag is what reports a
// bad save.
bool ReadCameras(GameSaveStream& s) { return g_CameraManager.Deserialise(&s) && !s.Failed(); }

}  // namespace

// ----- CCamera -----

CCamera::CCamera() {
    // The four separate matrices start as identity, but the combined pair starts as zeros and is
    // of no use until a setter has run.
    Matrix_SetIdentity(&projection);
    Matrix_SetIdentity(&view);
    Matrix_SetIdentity(&invProjection);
    Matrix_SetIdentity(&invView);
    std::memset(&viewProjection, 0, sizeof viewProjection);
    std::memset(&invViewProjection, 0, sizeof invViewProjection);
}

// This element feeds z into the divisor w. It is zero for an orthographic projection, and a NaN
// there counts as perspective.
bool CCamera::IsPerspective() const { return NonZero(projection.At(2, 3)); }

// A camera is flat when the projection has no perspective term, keeps x, y and depth apart, and
// the view lets neither x nor y change depth. The view's x-y elements are not tested, so a camera
// turned about the z axis is still 2D.
void CCamera::Recompute2D() {
    const CMatrix& p = projection;
    const bool flat = !NonZero(p.At(2, 3)) && !NonZero(p.At(1, 0)) && !NonZero(p.At(2, 0)) && !NonZero(p.At(0, 1)) &&
                      !NonZero(p.At(2, 1)) && !NonZero(p.At(0, 2)) && !NonZero(p.At(1, 2)) &&
                      !NonZero(view.At(0, 2)) && !NonZero(view.At(1, 2));
    is2D = flat ? 1 : 0;
}

// Must follow every change of view or projection. If the product is singular, the previous
// combined inverse stays in place.
void CCamera::RecomputeDerived() {
    Matrix_Multiply(&viewProjection, &view, &projection);
    InvertInto(&invViewProjection, viewProjection);
    Recompute2D();
}

void CCamera::SetViewMatrix(const CMatrix& m) {
    view = m;
    InvertInto(&invView, view);
    RecomputeDerived();
}

void CCamera::SetProjMatrix(const CMatrix& m) {
    projection = m;
    InvertInto(&invProjection, projection);
    RecomputeDerived();
}

void CCamera::SetViewAndProjMatrices(const CMatrix& v, const CMatrix& p) {
    // The two setters in turn would invert view x old projection first; that inverse only
    // survives when view x new projection is singular, so it is made only then.
    const CMatrix oldProjection = projection;
    view = v;
    InvertInto(&invView, view);
    projection = p;
    InvertInto(&invProjection, projection);
    Matrix_Multiply(&viewProjection, &view, &projection);
    CMatrix inverse = viewProjection;
    if (Matrix_Invert(&inverse)) {
        invViewProjection = inverse;
    } else {
        CMatrix between;
        // Gives what SetViewMatrix followed by SetProjMatrix would have left behind. If this
        // product is singular too, the earlier inverse is kept.
        Matrix_Multiply(&between, &view, &oldProjection);
        InvertInto(&invViewProjection, between);
    }
    Recompute2D();
}

// Reads viewWidth, viewHeight and angle from the camera, so callers set them first. With the eye
// at z = -16000 and a depth range of 0 to 32000, the z = 0 plane lies in the middle of the range.
void CCamera::BuildOrthoView(float centreX, float centreY) {
    CMatrix v, p;
    LookAt(&v, centreX, centreY, -16000.0f, angle);
    Matrix_BuildOrtho(&p, viewWidth, viewHeight, 0.0f, 32000.0f);
    SetViewAndProjMatrices(v, p);
    viewDirty = 0;
}

// The eye distance follows the width: a 640 x 480 view puts the eye at z = -640 and passes a size
// of 1 by -0.75 to the projection.
void CCamera::BuildPerspectiveView(float centreX, float centreY) {
    CMatrix v, p;
    LookAt(&v, centreX, centreY, -viewWidth, angle);
    Matrix_BuildPerspective(&p, 1.0f, -(viewHeight / viewWidth), 1.0f, 32000.0f);
    SetViewAndProjMatrices(v, p);
    viewDirty = 0;
}

// The current projection decides the kind, so a perspective camera stays perspective when it
// follows an instance, though its projection matrix is built anew.
void CCamera::Build(float centreX, float centreY) {
    if (IsPerspective()) BuildPerspectiveView(centreX, centreY);
    else BuildOrthoView(centreX, centreY);
}

void CCamera::RebuildViewMatrix() { Build(viewX + viewWidth * 0.5f, viewY + viewHeight * 0.5f); }

void CCamera::Update() {
    // An update script replaces the built-in following altogether, even when a target is set.
    if (updateScript != -1) {
        RunScript(updateScript);
    } else if (CInstance* inst = FindTargetImpl(target)) {
        if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
        // The position is rounded down first, so movement within one whole unit leaves the wanted
        // view position unchanged: 10.2 and 10.9 both count as 10.
        const float ix = std::floor(inst->x), iy = std::floor(inst->y);
        const CRoom* room = Room_Current();
        const float roomW = room ? float(room->width) : 0.0f, roomH = room ? float(room->height) : 0.0f;
        const float nx = FollowAxisImpl(viewX, viewWidth, borderX, ix, roomW, speedX);
        const float ny = FollowAxisImpl(viewY, viewHeight, borderY, iy, roomH, speedY);
        viewY = ny;
        viewX = nx;
        Build(nx + viewWidth / 2.0f, ny + viewHeight / 2.0f);
    }
    // Build has already cleared the flag on the follow path, so this serves a rectangle changed by
    // the script or by other code.
    if (viewDirty) RebuildViewMatrix();
}

// Multiplying the flip on the right negates y after projection. The result is a copy, so the
// camera's own projection and its inverses stay unflipped.
CMatrix CCamera::DeviceProjection() const {
    CMatrix out;
    const CMatrix flip = FlipY();
    Matrix_Multiply(&out, &projection, &flip);
    return out;
}

// Derives the view area from the matrices and not from viewX and its companions, so a camera whose
// matrices were set directly gets a matching area too.
void CCamera::Apply() {
    if (viewDirty) RebuildViewMatrix();
    float x = 0, y = 0, w = 1, h = 1, a = 0;
    if (!IsPerspective()) {
        auto P = [this](float vx, float vy, float out[4]) { Matrix_TransformPoint(&invViewProjection, vx, vy, 0.0f, out); };
        auto Length = [](const float a4[4], const float b4[4]) {
            const float dx = a4[0] - b4[0], dy = a4[1] - b4[1], dz = a4[2] - b4[2];
            const float sq = dx * dx + dy * dy + dz * dz;
            // The test also turns a NaN length into 0, which makes the angle step below skip its
            // division.
            return sq > 0.0f ? std::sqrt(sq) : 0.0f;
        };
        float r[4], l[4], t[4], b[4];
        // The midpoints of the four clip-space edges go back to room space. The distance between
        // opposite ones gives the width and height even when the view is turned.
        P(1, 0, r);
        P(-1, 0, l);
        P(0, 1, t);
        P(0, -1, b);
        w = Length(r, l);
        h = Length(t, b);
        // The last row of the inverse view is the eye position, which is the centre of the view:
        // centre 320 with width 640 gives x = 0.
        x = invView.At(3, 0) - w / 2.0f;
        y = invView.At(3, 1) - h / 2.0f;
        if (h > 0.0f) {
            const float ux = (t[0] - b[0]) / h, uy = (t[1] - b[1]) / h;
            // Rounding can push uy slightly past 1, where acos would return NaN, hence the clamp.
            // acos covers only 0 to 180 degrees, and the sign of ux picks the other half: ux = -1
            // with uy = 0 gives 90, turned into 270.
            float ang = std::acos(std::min(1.0f, std::max(-1.0f, uy)));
            if (ux < 0.0f) ang = kTwoPi - ang;
            a = ang / kTwoPi * 360.0f;
        }
    } else if (const CRoom* room = Room_Current()) {
        // No flat rectangle describes a perspective view, so the whole room at angle 0 serves as
        // the area. Without a current room the area stays 1 x 1 at the origin.
        w = float(room->width);
        h = float(room->height);
    }
    // The view area (and its culling bounds) first; then the camera's own matrices replace the
    // ones the area would build.
    GR_SetViewArea(x, y, w, h, a);
    const CMatrix deviceProjection = DeviceProjection();
    GR_SetMatrices(nullptr, &view, &deviceProjection);
}

void CCamera::RunScript(int32_t script) {
    if (script == -1) return;
    // The hidden script instance exists only from RoomStart until the room cameras are released;
    // outside that span a non-generational run skips the script.
    CInstance* self = g_GameHeader.generational ? Game_GlobalInstance() : g_CameraManager.ScriptInstance();
    if (!self) return;
    const int32_t savedObject = g_ErrorContext.objectIndex;
    // While the script runs, the error context carries the camera id in place of an object index;
    // the former value is put back afterwards.
    g_ErrorContext.objectIndex = id;
    RValue result;
    Value_InitUndefined(&result);
    Script_Execute(script, self, self, 0, &result, nullptr);
    Value_Free(&result);
    g_ErrorContext.objectIndex = savedObject;
}

// Copies the matrices and the rectangle but not id, target, scripts or flags. The rectangle cache
// depends on this, because its records use target as a frame stamp.
void CCamera::CopyView(const CCamera& other) {
    projection = other.projection;
    view = other.view;
    viewProjection = other.viewProjection;
    invProjection = other.invProjection;
    invView = other.invView;
    invViewProjection = other.invViewProjection;
    viewX = other.viewX;
    viewY = other.viewY;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    angle = other.angle;
}

// The order of the fields is the save format, and Deserialise must read them in the same order.
// roomCopy and kept are not written, so a loaded camera has the values a new one starts with.
void CCamera::Serialise(ISaveBuffer* b) const {
    b->WriteS32(id);
    for (const CMatrix* m : {&projection, &view, &viewProjection, &invProjection, &invView, &invViewProjection})
        for (float f : m->m) b->WriteF32(f);
    for (float f : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, angle}) b->WriteF32(f);
    for (int32_t i : {target, beginScript, endScript, updateScript, int32_t(is2D), int32_t(viewDirty)}) b->WriteS32(i);
}

void CCamera::Deserialise(ISaveBuffer* b) {
    id = b->ReadS32();
    for (CMatrix* m : {&projection, &view, &viewProjection, &invProjection, &invView, &invViewProjection})
        for (float& f : m->m) f = b->ReadF32();
    for (float* f : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &angle})
        *f = b->ReadF32();
    for (int32_t* i : {&target, &beginScript, &endScript, &updateScript}) *i = b->ReadS32();
    is2D = b->ReadS32() > 0 ? 1 : 0;
    viewDirty = b->ReadS32() > 0 ? 1 : 0;
}

// ----- CCameraManager -----

CCameraManager::CCameraManager() : cameras(new CCamera*[1]()), capacity(1) {}

CCameraManager::~CCameraManager() {
    for (int32_t i = 0; i < capacity; ++i) delete cameras[i];
    delete[] cameras;
}

// The scan starts at firstFreeStart, so gaps below it are not filled. With capacity 4 and no free
// slot, slot 4 is returned and the capacity becomes 8.
int32_t CCameraManager::FindFreeSlot() {
    for (int32_t i = std::max(0, firstFreeStart); i < capacity; ++i)
        if (!cameras[i]) return i;
    // None free: the capacity doubles and the first new slot is taken.
    const int32_t slot = capacity;
    const int32_t grown = std::max(1, capacity * 2);
    // The trailing parentheses zero the new array; a null entry is what marks a slot as free.
    auto** more = new CCamera*[size_t(grown)]();
    for (int32_t i = 0; i < capacity; ++i) more[i] = cameras[i];
    delete[] cameras;
    cameras = more;
    capacity = grown;
    return slot;
}

// The manager owns the camera it returns. lastFound is set as well, and Camera_RoomLoaded relies
// on that to learn the last slot used.
CCamera* CCameraManager::CreateCamera() {
    auto* camera = new CCamera;
    const int32_t slot = FindFreeSlot();
    cameras[slot] = camera;
    camera->id = slot;
    lastFound = slot;
    return camera;
}

// Takes ownership of the camera: a negative slot other than -1 deletes it, -1 picks a free slot,
// and an occupied slot has its old camera destroyed first.
void CCameraManager::AddCameraAt(CCamera* camera, int32_t slot) {
    if (!camera) return;
    if (slot == -1) {
        slot = FindFreeSlot();
    } else {
        if (slot < 0) {
            delete camera;
            return;
        }
        if (slot >= capacity) {
            // Doubles when that is enough and otherwise leaves 16 slots from the wanted one on:
            // with capacity 4, slot 5 gives 8 and slot 20 gives 36.
            const int32_t grown = slot < 2 * capacity ? 2 * capacity : slot + 16;
            auto** more = new CCamera*[size_t(grown)]();
            for (int32_t i = 0; i < capacity; ++i) more[i] = cameras[i];
            delete[] cameras;
            cameras = more;
            capacity = grown;
        }
        if (cameras[slot]) DestroyCamera(slot);
    }
    camera->id = slot;
    cameras[slot] = camera;
}

int32_t CCameraManager::FindIndex(int32_t id) {
    if (id == -1) return -1;
    // lastFound is only a hint. It is checked for range, presence and id before use, so an
    // outdated value just leads to the full scan.
    if (lastFound >= 0 && lastFound < capacity && cameras[lastFound] && cameras[lastFound]->id == id) return lastFound;
    for (int32_t i = 0; i < capacity; ++i)
        if (cameras[i] && cameras[i]->id == id) {
            lastFound = i;
            return i;
        }
    return -1;
}

void CCameraManager::DestroyCamera(int32_t id) {
    const int32_t slot = FindIndex(id);
    if (slot < 0) return;
    CCamera* camera = cameras[slot];
    // The active pointer and the cache refer to cameras without owning them, so both are cleared
    // before the delete to avoid dangling pointers.
    if (active == camera) active = nullptr;
    for (CCamera*& c : cached)
        if (c == camera) c = nullptr;
    delete camera;
    cameras[slot] = nullptr;
    if (lastFound == slot) lastFound = -1;
}

CCamera* CCameraManager::FindByWalk(int32_t id) {
    for (int32_t i = 0; i < capacity; ++i)
        if (cameras[i] && cameras[i]->id == id) {
            lastFound = i;
            return cameras[i];
        }
    return nullptr;
}

// Tries the last camera found, then the default and room-view cameras in the cache, and walks the
// table only when both miss.
CCamera* CCameraManager::GetCamera(int32_t id) {
    if (lastFound >= 0 && lastFound < capacity && cameras[lastFound] && cameras[lastFound]->id == id)
        return cameras[lastFound];
    for (CCamera* c : cached)
        if (c && c->id == id) return c;
    if (id == -1) return nullptr;
    return FindByWalk(id);
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
    CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    // Creating the clone may reallocate the table, but source stays valid because the table holds
    // pointers and the cameras themselves do not move.
    CCamera* c = CreateCamera();
    c->viewX = source->viewX;
    c->viewY = source->viewY;
    c->viewWidth = source->viewWidth;
    c->viewHeight = source->viewHeight;
    c->speedX = source->speedX;
    c->speedY = source->speedY;
    c->borderX = source->borderX;
    c->borderY = source->borderY;
    c->angle = source->angle;
    c->target = source->target;
    c->beginScript = source->beginScript;
    c->endScript = source->endScript;
    c->updateScript = source->updateScript;
    // Only the two source matrices are passed on; the setter works out the inverses, the product
    // and the 2D flag for the clone.
    c->SetViewAndProjMatrices(source->view, source->projection);
    // Marks the clone for removal at room end, unless kept is set by then.
    c->roomCopy = 1;
    c->kept = source->kept;
    return c;
}

CCamera* CCameraManager::CreateFromRoomView(const CView* record) {
    if (!record) return nullptr;
    CCamera* c = CreateCamera();
    // Whole units, held to the 32-bit range (a script may have set any value).
    c->viewX = float(Number_TruncInt32(record->viewX));
    c->viewY = float(Number_TruncInt32(record->viewY));
    c->viewWidth = float(Number_TruncInt32(record->viewWidth));
    c->viewHeight = float(Number_TruncInt32(record->viewHeight));
    c->speedX = float(record->hspeed);
    c->speedY = float(record->vspeed);
    c->borderX = float(record->hborder);
    c->borderY = float(record->vborder);
    c->angle = 0;
    c->target = record->followObject;
    // Comes last because the build reads the size and angle set above. A view at 0, 0 of 640 x 480
    // is centred on 320, 240.
    c->BuildOrthoView(c->viewX + c->viewWidth * 0.5f, c->viewY + c->viewHeight * 0.5f);
    return c;
}

// Entry 0 is the default camera and entries 1 to 8 follow the current room's views; a missing view
// or camera leaves a null entry.
void CCameraManager::RefreshCache() {
    const int32_t slot = FindIndex(g_DefaultCameraId);
    cached[0] = slot >= 0 ? cameras[slot] : nullptr;
    const CRoom* room = Room_Current();
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t id = room && room->views[i] ? room->views[i]->cameraId : -1;
        cached[i + 1] = id == -1 ? nullptr : GetCamera(id);
    }
}

void CCameraManager::RoomStart() {
    if (!scriptInstance) scriptInstance = new CInstance(0, 0, 0, -1, false);
    RefreshCache();
}

void CCameraManager::ReleaseRoomCameras() {
    if (scriptInstance) {
        CInstance* inst = scriptInstance;
        // The member is cleared before the destruction, so the collector callbacks cannot hand out
        // an instance that is being taken down.
        scriptInstance = nullptr;
        CInstance_Destroy(inst);
    }
    // Only clones made for a room copy and not kept are destroyed. Cameras made by other means
    // outlive the room.
    for (int32_t i = std::max(0, firstFreeStart); i < capacity; ++i)
        if (cameras[i] && cameras[i]->roomCopy && !cameras[i]->kept) DestroyCamera(cameras[i]->id);
    for (CCamera*& c : cached) c = nullptr;
}

// Empties the table but keeps its capacity. Resetting firstFreeStart makes the next camera take
// slot 0.
void CCameraManager::Clear() {
    for (int32_t i = 0; i < capacity; ++i) {
        delete cameras[i];
        cameras[i] = nullptr;
    }
    for (CCamera*& c : cached) c = nullptr;
    active = nullptr;
    if (scriptInstance) {
        CInstance* inst = scriptInstance;
        scriptInstance = nullptr;
        CInstance_Destroy(inst);
    }
    lastFound = -1;
    firstFreeStart = 0;
}

void CCameraManager::Serialise(ISaveBuffer* b) const {
    // The capacity is written rather than the number of cameras, with a presence word per slot, so
    // each camera returns to the slot that equals its id.
    b->WriteS32(capacity);
    for (int32_t i = 0; i < capacity; ++i) {
        b->WriteS32(cameras[i] ? 1 : 0);
        if (cameras[i]) cameras[i]->Serialise(b);
    }
}

bool CCameraManager::Deserialise(ISaveBuffer* b) {
    for (int32_t i = 0; i < capacity; ++i)
        if (cameras[i]) DestroyCamera(cameras[i]->id);
    const int32_t count = b->ReadS32();
    // Each slot holds at least its presence word: a damaged count stops at what the save holds.
    for (int32_t i = 0; i < count && b->Remaining() >= 4; ++i) {
        if (b->ReadS32() <= 0) continue;
        auto* camera = new CCamera;
        camera->Deserialise(b);
        // A camera is saved in the slot of its id: any other id is damage, not a slot to grow to
        // (a large count with one far id would otherwise grow the table for every later save).
        if (camera->id != i) {
            delete camera;
            continue;
        }
        AddCameraAt(camera, camera->id);
    }
    // Destroying the old cameras emptied their cache entries, so the cache is filled again from
    // the loaded table.
    RefreshCache();
    return true;
}

// ----- module functions -----

CInstance* Camera_FindTarget(int32_t target) { return FindTargetImpl(target); }
float Camera_FollowAxis(float view, float size, float border, float pos, float roomSize, float speed) {
    return FollowAxisImpl(view, size, border, pos, roomSize, speed);
}

void Camera_CreateDefault() { g_DefaultCameraId = g_CameraManager.CreateCamera()->id; }

// Must run before the rooms are loaded, since Clear would delete the cameras made for their views.
// The default camera is created straight after it and so gets id 0.
void Camera_RoomsLoading() {
    if (!Version2()) return;
    g_CameraManager.Clear();
    Camera_CreateDefault();
}

void Camera_SetViewFromRect(float x, float y, float w, float h, float angle, CCamera* camera) {
    if (!camera) return;
    if (camera->Is2D()) {
        const int32_t stamp = Camera_FrameStamp();
        auto Near = [](float a, float b) { return std::fabs(a - b) <= 0.00001f; };
        for (CCamera& record : g_rectCache) {
            if (record.target == -1) continue;
            if (Near(record.viewHeight, h) && Near(record.viewWidth, w) && Near(record.viewX, x) &&
                Near(record.viewY, y) && Near(record.angle, angle)) {
                // A new stamp marks the record as recently used and protects it from being
                // replaced below.
                record.target = stamp;
                camera->CopyView(record);
                camera->Apply();
                return;
            }
        }
        camera->viewX = x;
        camera->viewY = y;
        camera->viewWidth = w;
        camera->viewHeight = h;
        camera->angle = angle;
        camera->BuildOrthoView(x + w / 2.0f, y + h / 2.0f);
        camera->Apply();
        // The result goes into an unused record or, when all 16 are taken, into the one with the
        // lowest stamp. Among stamps 7, 5 and 9 the record with 5 is replaced.
        CCamera* slot = nullptr;
        for (CCamera& record : g_rectCache)
            if (record.target == -1) {
                slot = &record;
                break;
            }
        if (!slot) {
            slot = &g_rectCache[0];
            for (CCamera& record : g_rectCache)
                if (record.target < slot->target) slot = &record;
        }
        slot->target = stamp;
        slot->CopyView(*camera);
        return;
    }
    CMatrix v, p;
    LookAt(&v, x + w / 2.0f, y + h / 2.0f, -w, angle);
    camera->SetViewMatrix(v);
    Matrix_BuildPerspective(&p, 1.0f, -(h / w), 1.0f, 32000.0f);
    camera->SetProjMatrix(p);
    camera->Apply();
    const CMatrix deviceProjection = camera->DeviceProjection();
    // Apply has just set the whole room as the area of this perspective camera, so the requested
    // rectangle is set over it. The matrices are sent again because setting the area builds its
    // own.
    GR_SetViewArea(x, y, w, h, angle);
    GR_SetMatrices(nullptr, &v, &deviceProjection);
}

void Camera_SetDefaultView(float x, float y, float w, float h, float angle) {
    Camera_SetViewFromRect(x, y, w, h, angle, g_CameraManager.GetCamera(g_DefaultCameraId));
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}

void Camera_RoomLoaded(CRoom* room) {
    if (!Version2() || !room) return;
    for (CView* view : room->views)
        if (view) view->cameraId = g_CameraManager.CreateFromRoomView(view)->id;
    // Cameras made at run time take slots from the last room-view camera on.
    g_CameraManager.SetFirstFreeStart(g_CameraManager.LastFoundIndex());
}

void Camera_RoomCopied(CRoom* room) {
    if (!Version2() || !room) return;
    for (CView* view : room->views) {
        if (!view) continue;
        // Each view of the copied room gets its own camera, so changes made there do not reach the
        // camera of the source room. If the source camera is gone, the view ends up with -1.
        CCamera* clone = view->cameraId == -1 ? nullptr : g_CameraManager.CloneCamera(view->cameraId);
        view->cameraId = clone ? clone->id : -1;
    }
}

void Camera_RoomEnd(CRoom* room) {
    if (!room) return;
    // The persistent flag has to reach the cameras before the release below, which reads kept to
    // decide which clones survive.
    for (CView* view : room->views)
        if (view)
            if (CCamera* c = g_CameraManager.GetCamera(view->cameraId)) c->kept = room->persistent;
    if (Version2()) g_CameraManager.ReleaseRoomCameras();
}

void Camera_InitModule() {
    g_CameraManager.Clear();
    g_DefaultCameraId = -1;
    for (CCamera& record : g_rectCache) {
        record = CCamera();
        // Marks the record as unused; otherwise the lookup could match a blank record and copy its
        // empty matrices into a camera.
        record.target = -1;
    }
    GC_AddRootSource(&kScriptInstanceRoot);
    GR_SetCamera2DQuery([] {
        const CCamera* active = g_CameraManager.GetActiveCamera();
        // With no active camera the answer is 2D.
        return !active || active->Is2D();
    });
    Camera_InstallViewEvents();
    Window_SetCameraMatrices([](int32_t id, float viewProjection[16], float inverse[16]) {
        CCamera* camera = id == -1 ? nullptr : g_CameraManager.GetCamera(id);
        if (!camera) return false;
        // A pending rectangle change is applied first, so the window mapping does not work with
        // outdated matrices.
        if (camera->IsViewDirty()) camera->RebuildViewMatrix();
        for (int i = 0; i < 16; ++i) {
            viewProjection[i] = camera->viewProjection.m[i];
            inverse[i] = camera->invViewProjection.m[i];
        }
        return true;
    });
}

// Undoes Camera_InitModule: the cameras go first, then each registered callback is withdrawn so
// that nothing calls into this module afterwards.
void Camera_ShutdownModule() {
    g_CameraManager.Clear();
    g_DefaultCameraId = -1;
    GC_RemoveRootSource(&kScriptInstanceRoot);
    GR_SetCamera2DQuery(nullptr);
    Run_SetViewEventsPass(nullptr);
    Window_SetCameraMatrices(nullptr);
}

void Camera_InstallSaveHooks() {
    // Starts from the hooks already installed and replaces only the two for cameras, so the hooks
    // of other modules survive.
    GameSaveHooks hooks = Game_SaveHooks();
    hooks.writeCameras = WriteCameras;
    hooks.readCameras = ReadCameras;
    Game_SetSaveHooks(hooks);
}

// The overlay counts the frames: a camera updated twice in one frame is updated once.
int32_t Camera_FrameStamp() { return DebugOverlay_FrameCount(); }
