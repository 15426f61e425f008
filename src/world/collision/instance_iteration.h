// instance_iteration.h - the instances a target names and the searches over them: the target
// iterator, counting, nearest and furthest, the collision queries by point, rectangle, ellipse,
// line and instance (through the R-tree when it helps, else by walking lists), the place tests
// and the motion helpers that move an instance against what it would touch.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class CInstance;
class CObject;

// Targets beyond object indexes and instance ids.
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t INSTANCE_ID_FIRST = 100000;

// Walks the instances a target names: self, other, an id, every instance of the room, or an
// object with its descendants (then the instances changed into it or reactivated this step that
// its lists do not hold yet, each once; then, when asked, its deactivated instances). Current()
// may be an instance that is not live: callers check.
class CInstanceIterator {
public:
    void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
    CInstance* Current();
    void Next();

private:
    enum State : int32_t {
        kSingle = -1,
        kRoomList = -2,
        kObjectList = 0,
        kObjectChanged = 1,
        kActivationChanged = 2,
        kDeactivated = 3,
        kFinished = 4,
    };
    bool MatchesExactly(const CInstance* inst) const;
    bool MatchesWithDescendants(const CInstance* inst) const;

    int32_t m_target = 0;
    bool m_includeDeactivated = false;
    int32_t m_state = kFinished;
    void* m_node = nullptr;  // list node (object list) or instance (room lists)
    int32_t m_position = 0;
    CInstance* m_single = nullptr;
    CObject* m_object = nullptr;
    std::unordered_set<const CInstance*> m_met;  // deferred entries already given
};

int32_t Instance_Number(int32_t target);
CInstance* Instance_Nearest(float x, float y, int32_t target);
CInstance* Instance_Furthest(float x, float y, int32_t target);

// -1: nothing can match; 1: ask the tree; 2: walk the lists. *object gets the target's definition.
int32_t Collision_PrepareTarget(int32_t target, CObject** object);

// The first instance of the target that meets the shape (null when none). With a list, every
// matching instance is appended to it and the result is null.
CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                           std::vector<CInstance*>* list);
CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                               bool notme, std::vector<CInstance*>* list);
CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                             bool notme, std::vector<CInstance*>* list);
CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notme, std::vector<CInstance*>* list);

// The instances of the target that self would touch at (x, y); self stays where it was.
CInstance* Instance_Place(CInstance* self, float x, float y, int32_t target, std::vector<CInstance*>* list);
bool Instance_PlaceMeeting(CInstance* self, float x, float y, int32_t target);
CInstance* Instance_Position(float x, float y, int32_t target, std::vector<CInstance*>* list);
bool Instance_PositionMeeting(float x, float y, int32_t target);
bool Instance_PointCollides(CInstance* self, CInstance* other, float x, float y, int32_t target);
bool Instance_PlaceFree(CInstance* self, float x, float y);
bool Instance_PlaceEmpty(CInstance* self, float x, float y, int32_t target);

// Motion helpers; every move goes through the position setter.
void Instance_Bounce(CInstance* self, bool advanced, bool againstAll);
void Instance_MoveContact(CInstance* self, float direction, float maxDistance, bool againstAll);
void Instance_MoveOutside(CInstance* self, float direction, float maxDistance, bool againstAll);
void Instance_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Instance_MoveSnap(CInstance* self, float hsnap, float vsnap);
void Instance_MoveWrap(CInstance* self, bool horizontal, bool vertical);

// The size of a sprite for wrapping (installed by the sprites' owner); false when none.
using SpriteSizeFn = bool (*)(int32_t sprite, int32_t* width, int32_t* height);
void InstanceIteration_SetSpriteSize(SpriteSizeFn fn);

// Installs the world's instance selection for with-statements and the interpreter's targets.
void InstanceIteration_Install();
