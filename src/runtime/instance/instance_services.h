// instance_services.h - the seams through which the game instance reaches the subsystems built
// on top of the runtime: object definitions and the collision tree (world), sprites, masks and
// skeleton poses (draw), paths (world) and physics bodies (physics). Each owner implements its
// interface and installs it with Instance_SetServices; a missing service finds nothing.
#pragma once

#include <cstdint>

class CInstance;
class CObject;         // an object definition, owned by the world subsystem
class CPhysicsObject;  // an instance's physics body, owned by the physics subsystem

// Inclusive integer box.
struct InstanceBox {
    int32_t left, top, right, bottom;
};

// Object definition flag bits read by instances.
constexpr uint32_t OBJECT_FLAG_SOLID = 0x1;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 0x2;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 0x4;
constexpr uint32_t OBJECT_FLAGS_COLLISIONS = 0x8 | 0x20;  // the object takes part in collisions

// The fields of an object definition that an instance copies when it binds to it.
struct ObjectTraits {
    uint32_t flags = 0;
    int32_t spriteIndex = -1;
    int32_t maskIndex = -1;
    int32_t depth = 0;
    bool usesPhysics = false;
    const char* name = "";
};

// Physics shape and settings of an object definition.
struct ObjectPhysics {
    int32_t shapeKind = 0;  // 0 circle, 1 box, 2 polygon
    const float* points = nullptr;  // x, y pairs in pixels
    int32_t pointCount = 0;
    float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0;
    int32_t group = 0;
    bool sensor = false, awake = true, kinematic = false;
};

// Object definitions and their instance lists (world).
class IObjectDirectory {
public:
    virtual ~IObjectDirectory() = default;
    virtual CObject* Find(int32_t objectIndex) = 0;  // Object_FindByIndex
    virtual ObjectTraits Traits(const CObject* object) = 0;
    virtual bool Physics(const CObject* object, ObjectPhysics* out) = 0;
    virtual void AddInstance(CObject* object, CInstance* inst) = 0;
    virtual void RemoveInstance(CObject* object, CInstance* inst) = 0;
};

// The collision tree and its moved-instance bookkeeping (world).
class ICollisionTree {
public:
    virtual ~ICollisionTree() = default;
    virtual void MarkMoved(CInstance* inst) = 0;
    virtual void RemoveInstance(CInstance* inst) = 0;
    virtual void UpdateInstance(CInstance* inst, const InstanceBox& oldBox) = 0;
    // Set once a query over all objects filled the tree.
    virtual bool AllObjectsAreTargets() = 0;
    // The room replaces the tree by an empty one (entering, leaving, a large purge) and enters
    // instances into it again.
    virtual void Clear() {}
    virtual void AddInstance(CInstance* inst) { (void)inst; }
};

enum SpriteCollisionKind : int32_t {
    SPRITE_COLLISION_RECTANGLE = 0,
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED_RECTANGLE = 2,
};
constexpr int32_t SPRITE_TYPE_SKELETON = 2;

// Where an instance stands, for the per-pixel tests of a mask.
struct MaskPlacement {
    int32_t frame;
    InstanceBox box;
    int32_t x, y;
    float xscale, yscale, angle;
};

class ISkeletonPose;

// A sprite as a collision mask (draw).
constexpr int32_t SPRITE_SPEED_FRAMES_PER_SECOND = 0;
constexpr int32_t SPRITE_SPEED_FRAMES_PER_GAME_FRAME = 1;

class IMaskSprite {
public:
    virtual ~IMaskSprite() = default;
    virtual int32_t FrameCount() const = 0;
    virtual int32_t Type() const = 0;
    virtual InstanceBox Box() const = 0;
    virtual int32_t XOrigin() const = 0;
    virtual int32_t YOrigin() const = 0;
    virtual SpriteCollisionKind CollisionKind() const = 0;
    virtual bool CollisionPoint(const MaskPlacement& at, int32_t px, int32_t py) const = 0;
    virtual bool CollisionRectangle(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const = 0;
    virtual bool CollisionLine(const MaskPlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const = 0;
    virtual bool CollisionEllipse(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const = 0;
    virtual bool CollisionSprite(const MaskPlacement& at, const IMaskSprite* other, const MaskPlacement& otherAt) const = 0;
    // A new pose from the skeleton data of a skeleton sprite; null for other sprites.
    virtual ISkeletonPose* NewPose() const = 0;
    // The frame count of an animation track of a skeleton sprite's pose.
    virtual int32_t PoseFrameCount(const ISkeletonPose* pose, int32_t track) const = 0;
    // Whether a pose made by this sprite still poses the skeleton data the sprite holds now: one
    // made before the sprite was deleted, replaced or reloaded does not.
    virtual bool PoseIsCurrent(const ISkeletonPose* pose) const {
        return pose && Type() == SPRITE_TYPE_SKELETON;
    }
    // The animation speed of the version-2 mode: frames per game frame (speed type 1) or frames
    // per second (speed type 0).
    virtual float PlaybackSpeed() const { return 1; }
    virtual int32_t PlaybackSpeedType() const { return SPRITE_SPEED_FRAMES_PER_GAME_FRAME; }
};

// The pose of a skeleton sprite (draw).
class ISkeletonPose {
public:
    virtual ~ISkeletonPose() = default;
    virtual ISkeletonPose* Copy() const = 0;
    // Gives the pose up. A pose may be given up by a script its own update runs (an instance that
    // changes its sprite in "Animation Update"): it then goes only once that update has returned.
    virtual void Release() { delete this; }
    virtual float FramePosition() const = 0;
    virtual void SetFramePosition(float frame) = 0;
    // False when the skeleton has no bounds. Runs with inst as the pose's current instance.
    virtual bool BoundingBox(CInstance* inst, InstanceBox* out, float frame, float x, float y, float xscale,
                             float yscale, float angle) = 0;
    virtual bool CollisionPoint(CInstance* inst, float px, float py) = 0;
    virtual bool CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2) = 0;
    virtual bool CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2) = 0;
    virtual bool CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2) = 0;
    virtual bool CollisionSkeleton(CInstance* inst, ISkeletonPose* other, CInstance* otherInst) = 0;
    virtual bool CollisionSprite(CInstance* inst, const IMaskSprite* sprite, const MaskPlacement& at) = 0;
};

class ISpriteLibrary {
public:
    virtual ~ISpriteLibrary() = default;
    // Null when the index names no sprite.
    virtual const IMaskSprite* Get(int32_t index) = 0;
    // False while the library holds no sprite of the skeleton kind and never held one (a library
    // that keeps track says so once one comes, for the rest of the run): no instance has a pose
    // to make then, and a move skips the look-up of its sprite. A library that does not keep
    // track leaves it true, and every move asks its sprite.
    bool mayHoldSkeletons = true;
};

// A path (world).
class IPath {
public:
    virtual ~IPath() = default;
    virtual float GetLength() const = 0;
    // Point and speed factor (percent) at a position 0..1; a path without points gives 0, 0, 100.
    virtual void GetPosition(float position, float* x, float* y, float* speed) const = 0;
};

class IPathLibrary {
public:
    virtual ~IPathLibrary() = default;
    virtual const IPath* Get(int32_t index) = 0;  // null when out of range
};

// A fixture definition handed to the physics world.
struct PhysicsFixtureDef {
    bool circle = false;
    float radius = 0;
    const float* points = nullptr;  // x, y pairs in metres, already in winding order
    int32_t pointCount = 0;
    float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0;
    int32_t group = 0;
    bool sensor = false, awake = true, kinematic = false;
};

// The physics world of a room (physics).
class IPhysicsWorld {
public:
    virtual ~IPhysicsWorld() = default;
    virtual float PixelToMetre() const = 0;
    virtual CPhysicsObject* CreateBody(const PhysicsFixtureDef& fixture, CInstance* inst, float offsetX, float offsetY) = 0;
    virtual void DestroyBody(CPhysicsObject* body) = 0;
    // Deletes the body wrapper of an instance that is going away.
    virtual void DeleteObject(CPhysicsObject* body) = 0;
};

struct InstanceServices {
    IObjectDirectory* objects = nullptr;
    ICollisionTree* collision = nullptr;
    ISpriteLibrary* sprites = nullptr;
    IPathLibrary* paths = nullptr;
    IPhysicsWorld* physics = nullptr;  // the current room's world, null without physics
    // Runs after an instance has registered, to install what the script object model needs.
    void (*onInstanceCreated)(CInstance* inst) = nullptr;
    // Profiler markers (app): begin one of a kind and id, end the latest; ignored while the
    // profiler is off.
    void (*profileBegin)(int32_t kind, int32_t id) = nullptr;
    void (*profileEnd)() = nullptr;
};

// Game options that shape boxes and object changes.
struct InstanceOptions {
    bool collisionTree = false;  // option bit 0x4000000, or header version 2 and above
    bool rounding = false;       // option bit 0x8000000, or header version 2 and above
    bool version2 = false;       // header major version 2 and above
};

void Instance_SetServices(const InstanceServices& services);
const InstanceServices& Instance_Services();
void Instance_SetOptions(const InstanceOptions& options);
const InstanceOptions& Instance_Options();
