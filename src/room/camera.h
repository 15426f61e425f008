// camera.h - cameras: a room rectangle (position, size, angle) turned into view and projection
// matrices and made current on the device, following an instance or run by scripts; the one
// camera manager that holds every camera by id; the default camera and the cache of cameras
// pointed at plain rectangles.
#pragma once

#include <cstdint>

#include "gfx/device/matrix.h"

class CInstance;
class CRoom;
class ISaveBuffer;
struct CView;

class CCamera {
public:
    CCamera();

    void SetViewMatrix(const CMatrix& m);
    void SetProjMatrix(const CMatrix& m);
    // SetViewMatrix(v) then SetProjMatrix(p), with the same results, inverting the combined matrix once.
    void SetViewAndProjMatrices(const CMatrix& v, const CMatrix& p);
    CMatrix GetViewMatrix() const { return view; }
    CMatrix GetProjMatrix() const { return projection; }
    CMatrix GetViewProjMatrix() const { return viewProjection; }
    CMatrix GetInvViewProjMatrix() const { return invViewProjection; }

    float GetViewX() const { return viewX; }
    float GetViewY() const { return viewY; }
    float GetViewWidth() const { return viewWidth; }
    float GetViewHeight() const { return viewHeight; }
    float GetViewAngle() const { return angle; }
    int32_t GetId() const { return id; }
    bool Is2D() const { return is2D != 0; }
    bool IsViewDirty() const { return viewDirty != 0; }
    bool IsPerspective() const;
    void SetViewX(float v) { viewX = v; }
    void SetViewY(float v) { viewY = v; }
    void SetViewWidth(float v) { viewWidth = v; }
    void SetViewHeight(float v) { viewHeight = v; }
    void SetViewAngle(float v) { angle = v; }

    void BuildOrthoView(float centreX, float centreY);
    void BuildPerspectiveView(float centreX, float centreY);
    // Rebuilt around the centre of the view rectangle by the builder the projection asks for.
    void RebuildViewMatrix();
    // Once per frame: the update script, or following the target.
    void Update();
    // Current on the device: matrices and the view rectangle sprite culling reads.
    void Apply();
    void RunBeginScript() { RunScript(beginScript); }
    void RunEndScript() { RunScript(endScript); }
    void RunScript(int32_t script);
    // The six matrices and the view rectangle and angle of another camera.
    void CopyView(const CCamera& other);
    // The device's projection: the camera's with clip-space y flipped.
    CMatrix DeviceProjection() const;

    void Serialise(ISaveBuffer* buffer) const;
    void Deserialise(ISaveBuffer* buffer);

    CMatrix projection, view, viewProjection, invProjection, invView, invViewProjection;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float speedX = 0, speedY = 0;
    float borderX = 0, borderY = 0;
    float angle = 0;
    int32_t target = -1;  // -1 none, below 100000 an object index, else an instance id
    int32_t id = -1;
    int32_t beginScript = -1, endScript = -1, updateScript = -1;
    uint8_t is2D = 1;
    uint8_t viewDirty = 0;
    uint8_t roomCopy = 0;
    uint8_t kept = 0;

private:
    void Recompute2D();
    void RecomputeDerived();
    void Build(float centreX, float centreY);
};

class CCameraManager {
public:
    CCameraManager();
    ~CCameraManager();

    CCamera* CreateCamera();
    void AddCameraAt(CCamera* camera, int32_t slot);
    void DestroyCamera(int32_t id);
    int32_t FindIndex(int32_t id);
    CCamera* GetCamera(int32_t id);
    CCamera* GetActiveCamera() const { return active; }
    void SetActiveCamera(int32_t id) { active = GetCamera(id); }
    CCamera* CloneCamera(int32_t id);
    CCamera* CreateFromRoomView(const CView* view);
    void RefreshCache();
    void RoomStart();
    void ReleaseRoomCameras();
    void Clear();
    // The first slot a run-time camera may take: set once the rooms are read.
    void SetFirstFreeStart(int32_t slot) { firstFreeStart = slot; }
    int32_t LastFoundIndex() const { return lastFound; }
    int32_t Capacity() const { return capacity; }
    CInstance* ScriptInstance() const { return scriptInstance; }

    void Serialise(ISaveBuffer* buffer) const;
    bool Deserialise(ISaveBuffer* buffer);

private:
    int32_t FindFreeSlot();
    CCamera* FindByWalk(int32_t id);

    CCamera* active = nullptr;
    CInstance* scriptInstance = nullptr;
    CCamera** cameras = nullptr;
    int32_t capacity = 0;
    int32_t firstFreeStart = 0;
    int32_t lastFound = -1;
    CCamera* cached[9] = {};
};

extern CCameraManager g_CameraManager;
extern int32_t g_DefaultCameraId;

void Camera_CreateDefault();
// The rooms are about to be read (version-2 mode): every camera goes, the default camera is made.
void Camera_RoomsLoading();
// Points a camera at a rectangle and applies it (nothing for null).
void Camera_SetViewFromRect(float x, float y, float width, float height, float angle, CCamera* camera);
// The same on the default camera, which becomes the active one.
void Camera_SetDefaultView(float x, float y, float width, float height, float angle);
// The live instance a follow target names: an instance id (100000 and up), or the first live
// instance of an object or its descendants; null for -1 and when none lives.
CInstance* Camera_FindTarget(int32_t target);
// One axis of the follow: the view's new position for an instance at `pos` (border, room clamp,
// speed limit; a negative speed is no limit).
float Camera_FollowAxis(float view, float size, float border, float pos, float roomSize, float speed);
// The frame count the rectangle cache stamps its records with (the overlay's frame counter).
int32_t Camera_FrameStamp();

// What the rooms call: a loaded room's views get a camera each (version-2 mode); a copied room's
// views get clones of their cameras; room start and end.
void Camera_RoomLoaded(CRoom* room);
void Camera_RoomCopied(CRoom* room);
void Camera_RoomEnd(CRoom* room);
// Module start and end (a new run): no cameras, no default.
void Camera_InitModule();
void Camera_ShutdownModule();
// The outside-view and boundary-view events join the other-events pass.
void Camera_InstallViewEvents();
// The saved-game section of the cameras (installed into the game save).
void Camera_InstallSaveHooks();

// The camera and view built-ins.
void Function_Camera_Register();
