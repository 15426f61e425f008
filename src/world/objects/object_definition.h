// world/: object definitions and their events, event dispatch and the names of events and keys.
// object_definition.h - CObject, the pattern instances are made from (name, parent, own and
// inherited events, default sprite, mask, depth, flags, physics shape), CEvent, and the object
// table keyed by object index.
#pragma once

#include <cstdint>

#include "runtime/object/hash_map.h"

class CCode;
class CInstance;
class CHash;
class DataImage;
struct DataChunk;

// Event types; the sub-number's meaning depends on the type.
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TRIGGER = 11,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRE_CREATE = 14,
};
constexpr int32_t EVENT_TYPE_COUNT = 15;
// The context type while a time-line moment runs.
constexpr int32_t EVENT_TIMELINE_MOMENT = 100000;

// Object flags beyond the three an instance copies (solid, visible, persistent).
constexpr uint32_t OBJECT_FLAG_COLLISION_EVENTS = 0x08;
constexpr uint32_t OBJECT_FLAG_COLLISION_CHECKING = 0x10;
constexpr uint32_t OBJECT_FLAG_COLLISION_TARGET = 0x20;
constexpr uint32_t OBJECT_FLAG_EVENTS_LINKED = 0x40;
constexpr uint32_t OBJECT_FLAGS_DEFAULT = 0x12;

// The code of one event and the object that defines it (an inherited entry shares the
// ancestor's CEvent, so its owner is the ancestor).
class CEvent {
public:
    CCode* code = nullptr;  // owned by the code table
    int32_t owner = 0;

    // Runs the code with self and other; the legacy relative switch is off meanwhile.
    bool Execute(CInstance* self, CInstance* other);
    // An event record of the data file (sub-number, action count, action offsets; the first
    // action's code index); null after reporting a record that leaves its chunk.
    static CEvent* Load(const DataImage& image, const DataChunk& chunk, size_t record, int32_t owner,
                        int32_t* sub = nullptr);
};

// A doubly linked list of instances; nodes are the world's own (see object_instances.cpp).
struct ObjectInstanceNode {
    ObjectInstanceNode* next;
    ObjectInstanceNode* prev;
    CInstance* instance;
};
struct ObjectInstanceList {
    ObjectInstanceNode* first = nullptr;
    ObjectInstanceNode* last = nullptr;
    int32_t count = 0;

    void Append(ObjectInstanceNode* node);
    void Unlink(ObjectInstanceNode* node);
};

// An event key: the type in the high word, the sub-number in the low word.
constexpr int64_t Event_Key(int32_t type, int32_t sub) {
    return int64_t((uint64_t(uint32_t(type)) << 32) | uint32_t(sub));
}
struct EventKeyTraits {
    static uint32_t Hash(int64_t key) {
        uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32);
    }
    static bool Equal(int64_t a, int64_t b) { return a == b; }
};
using EventMap = CHashMap<int64_t, CEvent*, EventKeyTraits>;
using ChildMap = CHashMap<int32_t, class CObject*, HashMapIntKey>;

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Fills the fields from an OBJT record; false (after reporting the damage) when the record
    // leaves its chunk.
    bool Load(const DataImage& image, const DataChunk& chunk, size_t record, int32_t formatVersion);
    void SetName(const char* text);
    void TakeName(char* text);
    void Reset();

    CEvent* GetOwnEvent(int32_t type, int32_t sub) const;
    CEvent* GetEvent(int32_t type, int32_t sub) const;
    bool HasEvent(int32_t type, int32_t sub) const { return GetEvent(type, sub) != nullptr; }
    bool IsDescendantOf(int32_t index) const;
    // Stores the parent index and points at the definition it names (null when none: a negative
    // index or a missing parent leaves no pointer to a definition that is not the parent); the
    // old and new parents' children maps follow. No cycle check: callers refuse cycles first.
    void SetParent(int32_t parentIndex);

    void InheritEvents();
    void RemoveInheritedEvents();
    void LinkCollisionEvents();

    void AddInstance(CInstance* inst);
    void RemoveInstance(CInstance* inst);
    // Whether the instance is in this object's all-instances list (its own object's or a
    // descendant's instance).
    bool ListsInstance(const CInstance* inst) const;

    char* name = nullptr;
    CObject* parent = nullptr;
    ChildMap children{4};
    EventMap events{8};
    float* physicsPoints = nullptr;  // x, y pairs
    bool usesPhysics = false, sensor = false, awake = true, kinematic = false;
    int32_t shapeKind = 0;
    int32_t collisionGroup = 0;
    float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0.2f;
    int32_t pointCount = 0;
    ObjectInstanceList instances;     // this object's own instances, in creation order
    ObjectInstanceList allInstances;  // with the instances of every descendant
    uint32_t flags = OBJECT_FLAGS_DEFAULT;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t index;

private:
    void FreeEvents();
};

// The object table.
void Object_Init();
// OBJT: the definitions, their parents, inherited events and linked collision events. The
// format version decides which physics fields a record has.
bool Object_Load(const DataImage& image, const DataChunk& chunk, int32_t formatVersion);
bool Object_Prepare();
int32_t Object_Add();
void Object_Delete(int32_t index);
bool Object_Exists(int32_t index);
CObject* Object_Get(int32_t index);
int32_t Object_Find(const char* name);
const char* Object_GetName(int32_t index);
int32_t Object_Count();
void Object_ClearInstanceLists();
void Object_FreeAll();
// Links parents and children, inherits events and links collision events (timed on the console).
void Object_LinkParents();
// Set when a sprite field carried the marker bit (the debug overlay's banner shows it).
bool Object_SpriteMarkerSeen();
// Moves on whenever any object's event map or the table itself changes, so that an event found
// earlier may be used again while it stands still.
extern uint32_t g_ObjectEventsVersion;
inline uint32_t Object_EventsVersion() { return g_ObjectEventsVersion; }
inline void Object_EventsChanged() { ++g_ObjectEventsVersion; }

// The legacy action built-ins' relative switch (argument_relative); events run with it off.
extern bool g_ArgumentRelative;

// Installs the world's object directory as the instances' object service.
void Object_InstallDirectory();
