// instance/: the game instance: fields, room lists, motion, paths, bounding boxes, collisions and save and load.
// instance.h - CInstance, one placed or created copy of an object definition in a room: its
// fixed built-in state (position, motion, image, box, alarms, path), its object binding, its
// room-list links, and the motion, box, collision and save operations that work on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/instance/instance_services.h"
#include "runtime/object/object.h"
#include "runtime/value/value.h"

class CCode;
class CInstance;
class ISaveBuffer;
class RecordSlab;

// The sprite library of the installed services (null: none), where the instance's inline tests
// read it.
extern const ISpriteLibrary* g_InstanceSprites;

constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;  // the create event has run
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROYING = 0x80;
constexpr uint32_t INSTANCE_FLAG_PRECISE = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;  // the outside-room event has fired
constexpr uint32_t INSTANCE_FLAG_UNTRANSFORMED = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_TREE = 0x8000;
// Filed in the instance-id table (CInstance_Register).
constexpr uint32_t INSTANCE_FLAG_ID_FILED = 0x10000;
// The mouse pass's enter/leave state (HoverState); 0: never looked at.
constexpr int32_t INSTANCE_HOVER_SHIFT = 20;
constexpr uint32_t INSTANCE_HOVER_MASK = 0xFu << INSTANCE_HOVER_SHIFT;
// The bits that belong to this record's places rather than to the game's view of it: saves leave
// them out, loads and copies keep the record's own.
constexpr uint32_t INSTANCE_FLAGS_OWN = INSTANCE_FLAG_ID_FILED | INSTANCE_HOVER_MASK;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// Path and time-line state, created on first use.
struct CInstancePathState {
    int32_t path_index = -1;
    float path_position = 0;
    float path_positionprevious = 0;
    float path_speed = 0;
    float path_scale = 0;
    float path_orientation = 0;  // degrees
    int32_t path_endaction = 0;
    float path_xstart = 0;  // path origin
    float path_ystart = 0;
    int32_t timeline_index = -1;
    float timeline_spare = 0;
    float timeline_position = 0;
    float timeline_speed = 1;
};

// The instance's twelve alarm counters. All are -1 (off) until one is first set to something
// else: only then is their block made, so that the many instances that never use alarms carry
// none.
class InstanceAlarms {
public:
    InstanceAlarms() = default;
    ~InstanceAlarms();
    InstanceAlarms(const InstanceAlarms&) = delete;
    InstanceAlarms& operator=(const InstanceAlarms&) = delete;

    // i must lie in 0..INSTANCE_ALARM_COUNT-1.
    int32_t Get(int32_t i) const { return m_values ? m_values[i] : -1; }
    void Set(int32_t i, int32_t v);
    // Every counter back to -1 (the block goes).
    void Reset();
    void CopyFrom(const InstanceAlarms& other);
    bool Any() const { return m_values != nullptr; }

private:
    int32_t* m_values = nullptr;
};

// A node of one of the instance's intrusive lists; an empty node links to itself. The instance
// of a linked node follows from which of its nodes it is (CInstance::FromCollisionNode and
// FromMovedNode), so the node carries no owner word.
struct InstanceListNode {
    InstanceListNode* next;
    InstanceListNode* prev;
};

// The instance's places in the collision queues (the instances to query for collision events,
// the instances whose box moved), made when it first joins one of them: most instances never do.
struct InstanceCollisionLinks {
    InstanceListNode collisionNode;
    InstanceListNode movedNode;
    CInstance* owner;
    // The collision pass that last queried the instance (-1: none yet).
    int32_t collisionStamp;
};

// What few instances have, made on first need: the creation codes of an instance placed in a
// room, the object it left through an object change until the lists are relinked, its physics
// body, its path and time-line state and its skeleton pose (both owned).
struct CInstanceRare {
    CCode* creationCode = nullptr;
    CCode* preCreationCode = nullptr;
    CObject* previousObject = nullptr;
    CPhysicsObject* physicsBody = nullptr;
    CInstancePathState* pathState = nullptr;
    ISkeletonPose* skeleton = nullptr;
};

// The built-in state most instances leave at its defaults, made on the first write of anything
// else (storing a default where the block is missing makes none): a wall or a tile-like instance
// never moves, turns, fades, counts an alarm down or joins a collision queue, and so carries none
// of it. The motion values come first and the look values next, each group read together by the
// motion pass and by drawing; the rarer owned state hangs off it.
struct InstanceState {
    float direction = 0;
    float speed = 0;
    float hspeed = 0, vspeed = 0;
    float friction = 0;
    float gravity = 0;
    float gravity_direction = 270;
    float image_xscale = 1, image_yscale = 1;
    float image_angle = 0;
    float image_alpha = 1;
    uint32_t image_blend = 0xFFFFFF;
    int32_t mask_index = -1;  // most instances take their sprite as their mask
    // The pose's frame count when the image index was last scaled to it (-1: none yet).
    float frameCountMemory = -1;
    InstanceAlarms alarm;
    InstanceCollisionLinks* links = nullptr;
    CInstanceRare* rare = nullptr;
};
// The values an instance without a state block reads (a block is made holding these).
extern const InstanceState kInstanceStateDefaults;

// Oriented rectangle: four corners in order.
struct OrientedBox {
    double x[4];
    double y[4];
};

// A JXObjectBase of kind OBJECT_KIND_INSTANCE: its script members live in the variable map.
// Final: a delete through the base class knows an instance record by its kind alone.
class CInstance final : public JXObjectBase {
public:
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToLists);
    ~CInstance();
    // Takes the instance out of every list, table and service (what deletion does before the
    // memory goes); running it twice is harmless.
    void Detach();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;
    // Records come from the instance slab (record_slab.h): slots of exactly the record's size,
    // brought in ahead of use. Sanitizer builds take plain new and delete, so that a use after
    // free stays visible.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    // Object binding.
    void AssignObject(int32_t objectIndex, bool addToLists);
    void SetObjectIndex(int32_t objectIndex);
    void RelinkLists(class CRoomInstanceList* activeList);
    void CopyFrom(const CInstance* source, bool addToLists);
    void SetDeactivated(bool on);

    // Sprite, mask, image, alarms.
    void SetSpriteIndex(int32_t index);
    void SetMaskIndex(int32_t index);
    // The mask sprite's index, -1 for the sprite's own.
    int32_t MaskIndex() const { return StateOrDefaults().mask_index; }
    float GetImageNumber();
    float GetImageIndex();
    // The skeleton pose, made when the sprite has a skeleton and the instance none yet.
    ISkeletonPose* GetSkeletonInstance();
    // Whether GetSkeletonInstance would answer null and change nothing: the instance has no pose,
    // and the sprite library holds no skeleton sprite to make one from.
    bool SkeletonFree() const;
    // The pose as it stands (null when none was made); it may be stale: see CurrentSkeleton.
    ISkeletonPose* Skeleton() const { return RareIfAny() ? RareIfAny()->skeleton : nullptr; }
    // The pose while it still belongs to the sprite shown, else null (the pose is left in place).
    const ISkeletonPose* FittingSkeleton() const;
    // The pose while it still belongs to the sprite shown. One left over from a sprite that was
    // deleted, replaced or reloaded since is given up here, and null answered.
    ISkeletonPose* CurrentSkeleton();
    // The frame count the image index was last scaled to (-1 until a pose is scaled); only
    // instances with a skeleton pose set it.
    float FrameCountMemory() const { return StateOrDefaults().frameCountMemory; }
    void SetFrameCountMemory(float n);
    // Alarm i, -1 (off) outside 0..INSTANCE_ALARM_COUNT-1; a write there does nothing.
    int32_t GetAlarm(int32_t i) const;
    void SetAlarm(int32_t i, int32_t value);
    // Whether any alarm counter was ever set (none counts down otherwise).
    bool HasAlarms() const { return StateIfAny() && StateIfAny()->alarm.Any(); }
    // One alarm counter as an assignable value: `inst->Alarm(i) = 5`, `--inst->Alarm(i)`.
    class AlarmRef {
    public:
        AlarmRef(CInstance* owner, int32_t index) : m_owner(owner), m_index(index) {}
        operator int32_t() const { return m_owner->GetAlarm(m_index); }
        AlarmRef& operator=(int32_t v) {
            m_owner->SetAlarm(m_index, v);
            return *this;
        }
        AlarmRef& operator=(const AlarmRef& other) { return *this = static_cast<int32_t>(other); }
        AlarmRef& operator+=(int32_t v) { return *this = static_cast<int32_t>(*this) + v; }
        AlarmRef& operator-=(int32_t v) { return *this = static_cast<int32_t>(*this) - v; }
        // Prefix decrement: the new value.
        int32_t operator--() {
            const int32_t v = static_cast<int32_t>(*this) - 1;
            m_owner->SetAlarm(m_index, v);
            return v;
        }

    private:
        CInstance* m_owner;
        int32_t m_index;
    };
    AlarmRef Alarm(int32_t i) { return AlarmRef(this, i); }
    int32_t Alarm(int32_t i) const { return GetAlarm(i); }
    bool IsLive() const { return (instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) == 0; }

    // Creation codes of a placed instance (null when it has none).
    CCode* CreationCode() const { return RareIfAny() ? RareIfAny()->creationCode : nullptr; }
    CCode* PreCreationCode() const { return RareIfAny() ? RareIfAny()->preCreationCode : nullptr; }
    void SetCreationCodes(CCode* creation, CCode* preCreation);
    // The object left through SetObjectIndex until RelinkLists (null otherwise).
    CObject* PreviousObject() const { return RareIfAny() ? RareIfAny()->previousObject : nullptr; }

    // Physics.
    CPhysicsObject* PhysicsBody() const { return RareIfAny() ? RareIfAny()->physicsBody : nullptr; }
    void SetPhysicsBody(CPhysicsObject* body);
    void CreatePhysicsBody(IPhysicsWorld* world);
    void RebuildPhysicsBody(IPhysicsWorld* world);

    // Motion. The values live in the state block; an instance without one stands still.
    float Direction() const { return StateOrDefaults().direction; }
    float Speed() const { return StateOrDefaults().speed; }
    float HSpeed() const { return StateOrDefaults().hspeed; }
    float VSpeed() const { return StateOrDefaults().vspeed; }
    float Friction() const { return StateOrDefaults().friction; }
    float Gravity() const { return StateOrDefaults().gravity; }
    float GravityDirection() const { return StateOrDefaults().gravity_direction; }
    void SetFriction(float v);
    void SetGravity(float v);
    void SetGravityDirection(float v);
    void SetPosition(float nx, float ny);
    // Each of these four brings the other motion values along (and marks the box).
    void SetHSpeed(float v);
    void SetVSpeed(float v);
    void SetSpeed(float v);
    void SetDirection(float v);
    void AddMotion(float dir, float amount);

    // Look. The transform setters keep the untransformed flag and the box current; the alpha
    // and blend setters only store.
    float ImageXScale() const { return StateOrDefaults().image_xscale; }
    float ImageYScale() const { return StateOrDefaults().image_yscale; }
    float ImageAngle() const { return StateOrDefaults().image_angle; }
    float ImageAlpha() const { return StateOrDefaults().image_alpha; }
    uint32_t ImageBlend() const { return StateOrDefaults().image_blend; }
    void SetImageXScale(float v);
    void SetImageYScale(float v);
    void SetImageAngle(float v);
    void SetImageAlpha(float v);
    void SetImageBlend(uint32_t v);
    // Stores scale, angle and alpha as they are, leaving the untransformed flag and the box alone
    // (a room's placed instance settles both itself).
    void StoreImageTransform(float xscale, float yscale, float angle, float alpha);
    // Whether the state block exists: without it the instance has no motion, path, friction or
    // gravity to apply (the motion pass skips those), and a test sees what a write made.
    bool HasStateBlock() const { return StateIfAny() != nullptr; }
    void UpdateDirectionAndSpeed();
    void UpdateSpeedComponents();
    // Tested in line: the motion pass calls this for every instance, and most have neither.
    void ApplyFrictionAndGravity() {
        InstanceState* m = StateIfAny();
        if (m && (m->friction != 0.0f || m->gravity != 0.0f)) ApplyFrictionAndGravityTo(m);
    }

    // Paths.
    CInstancePathState* PathState();  // creates it when missing
    CInstancePathState* PathStateIfAny() const { return RareIfAny() ? RareIfAny()->pathState : nullptr; }
    void SetPathIndex(int32_t v);
    void SetPathPosition(float v);
    void SetPathPositionPrevious(float v);
    void SetPathSpeed(float v);
    void SetPathScale(float v);
    void SetPathOrientation(float v);
    void SetPathEndAction(int32_t v);
    void SetPathXStart(float v);
    void SetPathYStart(float v);
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // One step along the path, whether it ended; false at once without path state (tested in
    // line, as the motion pass calls it for every instance).
    bool AdvancePath() {
        CInstancePathState* ps = PathStateIfAny();
        return ps && FollowPath(ps);
    }

    // Bounding box.
    void ComputeBoundingBox(bool updateTree);
    InstanceBox Box() const { return {bbox_left, bbox_top, bbox_right, bbox_bottom}; }

    // Collision tests.
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionInstance(CInstance* other, bool precise);
    bool CollisionInstanceSkeleton(CInstance* other, bool precise);
    OrientedBox GetOrientedBox() const;
    bool OrientedContainsPoint(float px, float py) const;
    bool OrientedOverlapRectangle(float x1, float y1, float x2, float y2) const;
    bool OrientedOverlapLine(float x1, float y1, float x2, float y2) const;
    bool OrientedOverlapEllipse(float x1, float y1, float x2, float y2) const;
    bool OrientedOverlapInstance(const CInstance* other) const;
    const IMaskSprite* MaskSprite() const;

    // The instance's node of the collision-candidate queue (of the moved queue); the first call
    // makes the block holding both, unlinked. The IfAny forms give null while there is none.
    InstanceListNode* CollisionNode() { return &CollisionLinks()->collisionNode; }
    InstanceListNode* MovedNode() { return &CollisionLinks()->movedNode; }
    InstanceListNode* CollisionNodeIfAny() const { return LinksIfAny() ? &LinksIfAny()->collisionNode : nullptr; }
    InstanceListNode* MovedNodeIfAny() const { return LinksIfAny() ? &LinksIfAny()->movedNode : nullptr; }
    // The collision pass that last queried the instance, -1 while none did; kept with the nodes,
    // since only instances in the collision queues are queried.
    int32_t CollisionStamp() const { return LinksIfAny() ? LinksIfAny()->collisionStamp : -1; }
    void SetCollisionStamp(int32_t pass) { CollisionLinks()->collisionStamp = pass; }
    // The instance that holds a node as its collision node (moved node).
    static CInstance* FromCollisionNode(InstanceListNode* node);
    static CInstance* FromMovedNode(InstanceListNode* node);

    // Save and load.
    void Serialise(ISaveBuffer* buffer);
    void Deserialise(ISaveBuffer* buffer, bool addToLists);

    // The mouse pass's enter/leave bits, kept in the flags word (0: never looked at).
    int32_t HoverState() const { return static_cast<int32_t>((instanceFlags & INSTANCE_HOVER_MASK) >> INSTANCE_HOVER_SHIFT); }
    void SetHoverState(int32_t state) {
        instanceFlags = (instanceFlags & ~INSTANCE_HOVER_MASK) | ((static_cast<uint32_t>(state) << INSTANCE_HOVER_SHIFT) & INSTANCE_HOVER_MASK);
    }

    // Every word counts here (a game may hold a great many instances): the four-byte fields go in
    // pairs, and small state lives in bits of the flags word.
    uint32_t instanceFlags = 0;  // INSTANCE_FLAG_*; the object record keeps its own flags word
    // The event-pass stamp current at creation (or the last mouse pass that looked at the
    // instance); compare through Instance_PassStampAfter and Instance_PassStampAtOrAfter.
    uint32_t eventPassStamp;
    // The instance's id. A filed instance (INSTANCE_FLAG_ID_FILED) is in its id's bucket of the
    // instance-id table, in that bucket's chain before idNext; an id changed while filed is filed
    // again (CInstance_Register) before the table is asked for it.
    int32_t id;
    int32_t object_index;
    CObject* object = nullptr;
    // The object table's record of the instance's places in the instance lists of its object and
    // that object's ancestors (null while in none); only the object table reads it.
    void* objectLinks = nullptr;
    int32_t sprite_index = -1;
    float image_index = 0;
    float image_speed = 1;
    float x, y;
    float xstart, ystart;
    float xprevious, yprevious;
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t layer = -1;
    float depth = 0;
    float sortedDepth = 0;
    CInstance* idNext = nullptr;
    CInstance* roomNext = nullptr;
    CInstance* roomPrev = nullptr;

private:
    // The state block, or (low bit set) a bare collision-links block: an instance that joined a
    // collision queue but changed no built-in value (a wall others run into) carries its queue
    // nodes alone; the state block, once made, takes them over. Zero: neither.
    uintptr_t m_stateWord = 0;
    static constexpr uintptr_t kBareLinks = 1;
    // The state block, made when missing.
    InstanceState* State();
    InstanceState* StateIfAny() const {
        return (m_stateWord & kBareLinks) ? nullptr : reinterpret_cast<InstanceState*>(m_stateWord);
    }
    // The owned rare state (made with the state block when missing).
    CInstanceRare* Rare();
    CInstanceRare* RareIfAny() const { return StateOrDefaults().rare; }
    InstanceCollisionLinks* CollisionLinks();
    // The state block, or the defaults where the instance has none.
    const InstanceState& StateOrDefaults() const {
        const InstanceState* s = StateIfAny();
        return s ? *s : kInstanceStateDefaults;
    }
    InstanceCollisionLinks* LinksIfAny() const {
        if (m_stateWord & kBareLinks) return reinterpret_cast<InstanceCollisionLinks*>(m_stateWord & ~kBareLinks);
        return StateIfAny() ? StateIfAny()->links : nullptr;
    }
    // Stores a value of the state block; a default bit for bit where the block is missing makes none.
    void StoreState(float InstanceState::*field, float v);
    // Replaces the pose (the old one is given up).
    void SetSkeleton(ISkeletonPose* pose);

    void ApplyFrictionAndGravityTo(InstanceState* m);
    bool FollowPath(CInstancePathState* ps);

    void ResetFieldDefaults();
    // Stores the mask index without marking the box (binding, copying and loading do that).
    void StoreMaskIndex(int32_t index);
    void MarkBoxDirty();
    void SetInstanceFlag(uint32_t bit, bool on) { instanceFlags = on ? (instanceFlags | bit) : (instanceFlags & ~bit); }
    void BindObjectTraits(const ObjectTraits& t);
    // Sets or clears the solid bit; `objectFlags` are the object's, which decide whether an
    // instance that is not solid stays among the collision candidates.
    void SetSolidFlag(bool solid, uint32_t objectFlags);
    // The visible and solid bits of a saved flags word, over those the object gave.
    void RestoreSavedTraits(uint32_t savedFlags);
    void UpdateUntransformed();
    bool CommonCollisionStart();
    void TakePoseBox();
    void CopyMembersFrom(const CInstance* src);
    int32_t MemberCount() const;
    RValue* MemberSlot(int32_t i);
};

inline bool CInstance::SkeletonFree() const {
    return !Skeleton() && (!g_InstanceSprites || !g_InstanceSprites->mayHoldSkeletons);
}

// Brackets a piece of instance work with a profiler marker when a profiler is installed.
class InstanceProfileMark {
public:
    InstanceProfileMark(int32_t kind, int32_t id);
    ~InstanceProfileMark();
    InstanceProfileMark(const InstanceProfileMark&) = delete;
    InstanceProfileMark& operator=(const InstanceProfileMark&) = delete;

private:
    bool m_open;
};
constexpr int32_t PROFILE_KIND_INSTANCE = 6;
constexpr int32_t PROFILE_ID_COLLISION = 1;
constexpr int32_t PROFILE_ID_BBOX = 2;

// The room's doubly linked list of instances in ascending depth.
class CRoomInstanceList {
public:
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;

    void InsertByDepth(CInstance* inst);
    // At the end whatever the depth (the deactivated list's order).
    void Append(CInstance* inst);
    bool Remove(CInstance* inst);
};

// A process-wide growable array of instances (doubling).
struct InstanceArray {
    CInstance** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
bool InstanceArray_Contains(const InstanceArray* a, const CInstance* inst);
void InstanceArray_Append(InstanceArray* a, CInstance* inst);
void InstanceArray_AppendUnique(InstanceArray* a, CInstance* inst);
void InstanceArray_Remove(InstanceArray* a, const CInstance* inst);
void InstanceArray_Free(InstanceArray* a);

// The instances whose object, depth or activation changed during the current step.
extern InstanceArray g_InstancesObjectChanged;
extern InstanceArray g_InstancesDepthChanged;
extern InstanceArray g_InstancesActivated;
// Raised by each event pass (Instance_NextPassStamp); an instance starts with the value current
// at its creation. Stamps lie on a 32-bit circle: of two stamps less than half a turn apart, the
// one further on is the later. The pass that completes each quarter turn brings every instance's
// stamp that lies more than an eighth of a turn behind up to that distance, so an instance of any
// age stays behind every pass.
extern uint32_t g_EventPassCounter;
// The stamp of a new pass (the counter's value, which then moves on).
uint32_t Instance_NextPassStamp();
// Whether the instance's stamp lies after the pass's (made during that pass or later).
inline bool Instance_PassStampAfter(const CInstance* inst, uint32_t pass) { return static_cast<int32_t>(inst->eventPassStamp - pass) > 0; }
inline bool Instance_PassStampAtOrAfter(const CInstance* inst, uint32_t pass) { return static_cast<int32_t>(inst->eventPassStamp - pass) >= 0; }
// Set when an instance's deactivated bit changes; the room's list maintenance reads and clears them.
extern bool g_InstanceActivationChanged[2];

// Builds the instance-id table and the deferred lists; Instance_Shutdown deletes every instance
// left and frees them. Both may run again (the restart loop).
void Instance_Init();
void Instance_Shutdown();
void Instance_RemoveFromDeferredLists(CInstance* inst);
// The slab instance records come from; null in sanitizer builds, where they take plain new.
RecordSlab* Instance_Slab();

// The instance-id table.
// Files the instance under its current id, at the tail of its bucket (an instance already filed
// is first taken out); unregistering an instance that is not filed does nothing.
void CInstance_Register(CInstance* inst);
void CInstance_Unregister(CInstance* inst);
CInstance* CInstance_FindById(int32_t id);
// Changes whenever the table files or drops an instance (or is made or freed): while it stays,
// every id finds what it found before, and an instance found is still filed (not deleted).
extern uint32_t g_InstanceIdStamp;
// Sizes the table for `count` more instances at once (a room about to make its placed ones).
void CInstance_ReserveIds(int32_t count);
void CInstance_DeleteAll();
// Ends an instance for its owner (the room). With the generational collector, objects may still
// hold references to it: it is detached and flagged destroyed at once, and freed by the collector
// once unreachable. Without the collector nothing marks through such references: deleted at once.
void CInstance_Destroy(CInstance* inst);

// Debugger service: a u32 count, then id and object_index (u32 each) of every instance of the
// room's active list in order (none without the list).
void Debug_WriteRoomInstanceIds(ISaveBuffer* buffer, const CRoomInstanceList* activeList);

// Near-integer snapping and the trigonometry of motion, shared with the collision code.
float Motion_Snap(float v);
// A path position kept within 0..1.
float Motion_ClampPathPosition(float v);

// Float coordinates to the integers of boxes and masks: a non-finite value (a damaged save, a
// division by zero in game code) gives 0, and the result stays well inside int32 so that box
// arithmetic (right - 1, widths) cannot overflow. Truncating and rounding to nearest, ties to even.
constexpr float INSTANCE_COORDINATE_LIMIT = 1.0e9f;
float Instance_ClampCoordinate(float v);
int32_t Instance_TruncateCoordinate(float v);
int32_t Instance_RoundCoordinate(float v);
float Motion_Cos(float degrees);
float Motion_Sin(float degrees);

// The edges of a mask box about the sprite's origin, scaled: left, right (one past the last
// column), top and bottom (one past the last row). Worked out in 64 bits: a box or origin anywhere
// in the int32 range (set by a script or read from a data file) spans more than an int32 holds.
struct MaskEdges {
    float left, right, top, bottom;
};
MaskEdges Instance_MaskEdges(const InstanceBox& box, int32_t xorigin, int32_t yorigin, float xscale, float yscale);

// Separating-axis tests on oriented rectangles.
void OrientedBox_Axes(const OrientedBox& box, float axes[2][2]);
bool OrientedBox_Overlap(const OrientedBox& a, const OrientedBox& b);
bool OrientedBox_ContainsPoint(const OrientedBox& a, double px, double py);
bool OrientedBox_OverlapLine(const OrientedBox& a, double x1, double y1, double x2, double y2);
bool OrientedBox_OverlapEllipse(const OrientedBox& a, double cx, double cy, double rx, double ry);
bool Collision_PointInEllipse(const InstanceBox& e, double px, double py);
