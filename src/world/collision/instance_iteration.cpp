// instance_iteration.cpp - target iteration, counting, nearest and furthest, the collision and place
// queries (tree or list walk), and the motion helpers built on the place tests.
#include "world/collision/instance_iteration.h"

#include <cmath>
#include <unordered_set>

#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/support/seam_registry.h"
#include "world/collision/collision.h"
#include "world/objects/object_definition.h"
#include "world/world_state.h"

namespace {

Seam<SpriteSizeFn> g_spriteSize{"InstanceIteration_SetSpriteSize"};

bool Live(const CInstance* inst) { return inst && inst->IsLive(); }

bool IsObjectOrDescendant(const CInstance* inst, int32_t target) {
    return inst->object_index == target || (inst->object && inst->object->IsDescendantOf(target));
}

bool TargetMatches(const CInstance* inst, int32_t target) {
    if (target == TARGET_ALL) return true;
    if (target >= INSTANCE_ID_FIRST) return inst->id == target;
    return IsObjectOrDescendant(inst, target);
}

// fn(instance) for every instance the lists give for a target (-3 the room's active list, an id
// that instance, an object its all-instances list); fn answers false to stop. The next entry is
// taken before fn runs.
template <typename Fn>
void WalkTargetLists(int32_t target, Fn&& fn) {
    if (target == TARGET_ALL) {
        if (!g_World.activeList) return;
        CInstance* next;
        for (CInstance* inst = g_World.activeList->first; inst; inst = next) {
            next = inst->roomNext;
            if (!fn(inst)) return;
        }
    } else if (target >= INSTANCE_ID_FIRST) {
        if (CInstance* inst = CInstance_FindById(target)) fn(inst);
    } else if (target >= 0) {
        CObject* object = Object_Get(target);
        if (!object) return;
        ObjectInstanceNode* next;
        for (ObjectInstanceNode* node = object->allInstances.first; node; node = next) {
            next = node->next;
            if (!fn(node->instance)) return;
        }
    }
}

// Which of the deferred lists a walk over an object's waiting instances takes, and how it matches.
struct DeferredWalk {
    bool activated;        // after those changed into the object, those activated this step
    bool withDescendants;  // an instance of a child object counts as one of the object's
};

// fn(instance) for each live instance of the object `target` (or, as `walk` says, of a child of it)
// that its lists do not hold yet: those changed into it this step and, as `walk` says, those
// reactivated this step; fn answers false to stop. An entry still in the object's lists
// (deactivated and reactivated, or changed away and back, within the step) was met in the lists
// already, and an instance the deferred lists hold twice is met once.
template <typename Fn>
void WalkDeferred(const CObject* object, int32_t target, DeferredWalk walk, Fn&& fn) {
    std::unordered_set<const CInstance*> met;
    for (const InstanceArray* array : {&g_InstancesObjectChanged, &g_InstancesActivated}) {
        if (array == &g_InstancesActivated && !walk.activated) return;
        for (int32_t i = 0; i < array->count; ++i) {
            CInstance* inst = array->items[i];
            if (!Live(inst) || object->ListsInstance(inst)) continue;
            if (walk.withDescendants ? !IsObjectOrDescendant(inst, target) : inst->object_index != target) continue;
            if (met.insert(inst).second && !fn(inst)) return;
        }
    }
}

InstanceBox TreeBoxOf(float x1, float y1, float x2, float y2) {
    // Floor keeps every box the float test can accept: a box meets [x1, x2] when
    // left <= floor(x2) and right >= floor(x1).
    const auto lo = [](float a, float b) { return Instance_TruncateCoordinate(std::floor(std::fmin(a, b))); };
    const auto hi = [](float a, float b) { return Instance_TruncateCoordinate(std::floor(std::fmax(a, b))); };
    return {lo(x1, x2), lo(y1, y2), hi(x1, x2), hi(y1, y2)};
}

// Runs a query over a target: through the tree when `treeBox` is given and the target is prepared
// for it, else over the target's lists. `test` decides each live, matching instance.
template <typename Test>
CInstance* RunQuery(CInstance* self, int32_t target, bool notme, std::vector<CInstance*>* list,
                    const InstanceBox* treeBox, Test&& test) {
    if (notme && self && target >= INSTANCE_ID_FIRST && target == self->id) return nullptr;
    CInstance* found = nullptr;
    const auto consider = [&](CInstance* inst) {
        if (!Live(inst) || (notme && inst == self) || !test(inst)) return true;
        if (list) {
            list->push_back(inst);
            return true;
        }
        found = inst;
        return false;
    };
    if (treeBox) {
        CObject* object = nullptr;
        const int32_t how = Collision_PrepareTarget(target, &object);
        if (how < 0) return nullptr;
        if (how == 1) {
            Collision_UpdateMoved();
            std::vector<CInstance*> candidates;
            Collision_SearchTree(*treeBox, &candidates);
            for (CInstance* inst : candidates)
                if (inst->objectKind == OBJECT_KIND_INSTANCE && TargetMatches(inst, target) && !consider(inst)) break;
            return found;
        }
    }
    WalkTargetLists(target, consider);
    return found;
}

void SetTargetFlagDown(CObject* object, int32_t guard) {
    if (guard <= 0) return;
    object->flags |= OBJECT_FLAG_COLLISION_TARGET;
    int32_t cursor = 0;
    while (const auto* entry = object->children.Next(&cursor)) {
        CObject* child = entry->value;
        if (child && !(child->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)))
            SetTargetFlagDown(child, guard - 1);
    }
}

// Self's place test state: position, box and the box flags, put back after a test elsewhere.
struct SavedPlace {
    float x, y;
    InstanceBox box;
    uint32_t boxFlags;
};
constexpr uint32_t kBoxFlags = INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_PRECISE;

// Self stands at (x, y) only for the test: its position and box are set directly, so that neither
// the tree nor the moved queue sees a move that is taken back at once (a queued test position
// would be re-entered in the tree while self's box fields are put back).
SavedPlace MoveForTest(CInstance* self, float x, float y) {
    const SavedPlace saved{self->x, self->y, self->Box(), self->instanceFlags & kBoxFlags};
    self->x = x;
    self->y = y;
    self->ComputeBoundingBox(false);
    return saved;
}

void PutBack(CInstance* self, const SavedPlace& saved) {
    self->x = saved.x;
    self->y = saved.y;
    self->bbox_left = saved.box.left;
    self->bbox_top = saved.box.top;
    self->bbox_right = saved.box.right;
    self->bbox_bottom = saved.box.bottom;
    self->instanceFlags = (self->instanceFlags & ~kBoxFlags) | saved.boxFlags;
}

bool IsFree(CInstance* self, float x, float y, bool againstAll) {
    return againstAll ? Instance_PlaceEmpty(self, x, y, TARGET_ALL) : Instance_PlaceFree(self, x, y);
}

int32_t StepLimit(float maxDistance) {
    if (maxDistance <= 0) return 1000;
    // A distance no int holds (or NaN) takes no step, as its conversion gave before: converting
    // it would be undefined, and the walk must stay bounded.
    if (!(maxDistance < 2147483648.0f)) return 0;
    return static_cast<int32_t>(std::nearbyint(maxDistance));
}

// ---- the interpreter's instance selection ----

void SelectInstances(int32_t target, VariableSelect how, VariableVisitFn visit, void* context) {
    if (target >= INSTANCE_ID_FIRST) {
        // An id names its instance until it is destroyed: deactivated, it is still the one named.
        WalkTargetLists(target, [&](CInstance* inst) {
            return (inst->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0 || visit(inst, context);
        });
        return;
    }
    if (target == TARGET_ALL) {
        WalkTargetLists(target, [&](CInstance* inst) { return !Live(inst) || visit(inst, context); });
        return;
    }
    const CObject* object = target < 0 ? nullptr : Object_Get(target);
    if (!object) return;
    bool go = true;
    WalkTargetLists(target, [&](CInstance* inst) { return go = !Live(inst) || visit(inst, context); });
    if (!go) return;
    // Instances changed into the object (or reactivated) this step are not in its lists yet.
    const DeferredWalk walk{how != VARIABLE_SELECT_OBJECT_CHANGED, how == VARIABLE_SELECT_TARGET};
    WalkDeferred(object, target, walk, [&](CInstance* inst) { return visit(inst, context); });
}

}  // namespace

// ---- the iterator ----

void CInstanceIterator::Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated) {
    m_target = target;
    m_includeDeactivated = includeDeactivated;
    m_single = nullptr;
    m_object = nullptr;
    m_node = nullptr;
    m_position = 0;
    m_state = kFinished;
    m_met.clear();
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        // Another script object standing as self or other (the global object, a struct) is no
        // instance to visit.
        m_single = Object_InstanceOrNull(target == TARGET_SELF ? self : other);
        m_state = kSingle;
    } else if (target == TARGET_ALL) {
        m_node = g_World.activeList ? g_World.activeList->first : nullptr;
        m_state = kRoomList;
    } else if (target >= INSTANCE_ID_FIRST) {
        m_single = CInstance_FindById(target);
        m_state = kSingle;
    } else if (target >= 0 && (m_object = Object_Get(target)) != nullptr) {
        m_node = m_object->allInstances.first;
        m_state = m_node ? kObjectList : kObjectChanged;
    }
}

bool CInstanceIterator::MatchesExactly(const CInstance* inst) const { return inst && inst->object_index == m_target; }

bool CInstanceIterator::MatchesWithDescendants(const CInstance* inst) const {
    return inst && IsObjectOrDescendant(inst, m_target);
}

CInstance* CInstanceIterator::Current() {
    for (;;) {
        switch (m_state) {
        case kSingle: return m_single;
        case kRoomList: return static_cast<CInstance*>(m_node);
        case kObjectList:
            if (m_node) return static_cast<ObjectInstanceNode*>(m_node)->instance;
            m_state = kObjectChanged;
            m_position = 0;
            break;
        case kObjectChanged:
        case kActivationChanged: {
            const InstanceArray& array = m_state == kObjectChanged ? g_InstancesObjectChanged : g_InstancesActivated;
            // Those still in the object's lists were met there; one listed twice is given once.
            for (; m_position < array.count; ++m_position) {
                CInstance* inst = array.items[m_position];
                if (MatchesExactly(inst) && !m_object->ListsInstance(inst) && !m_met.count(inst)) return inst;
            }
            m_position = 0;
            if (m_state == kObjectChanged) {
                m_state = kActivationChanged;
            } else if (m_includeDeactivated && g_World.deactivatedList) {
                m_state = kDeactivated;
                m_node = g_World.deactivatedList->first;
            } else {
                m_state = kFinished;
            }
            break;
        }
        case kDeactivated: {
            auto* inst = static_cast<CInstance*>(m_node);
            while (inst && !MatchesWithDescendants(inst)) inst = inst->roomNext;
            m_node = inst;
            if (inst) return inst;
            m_state = kFinished;
            break;
        }
        default: return nullptr;
        }
    }
}

void CInstanceIterator::Next() {
    switch (m_state) {
    case kSingle: m_state = kFinished; break;
    case kRoomList:
    case kDeactivated:
        if (m_node) m_node = static_cast<CInstance*>(m_node)->roomNext;
        break;
    case kObjectList:
        if (m_node) m_node = static_cast<ObjectInstanceNode*>(m_node)->next;
        if (!m_node) {
            m_state = kObjectChanged;
            m_position = 0;
        }
        break;
    case kObjectChanged:
    case kActivationChanged: {
        const InstanceArray& array = m_state == kObjectChanged ? g_InstancesObjectChanged : g_InstancesActivated;
        if (m_position < array.count) m_met.insert(array.items[m_position]);
        ++m_position;
        break;
    }
    default: break;
    }
}

// ---- counting and searching ----

int32_t Instance_Number(int32_t target) {
    int32_t n = 0;
    if (target == TARGET_ALL || target >= INSTANCE_ID_FIRST) {
        WalkTargetLists(target, [&](CInstance* inst) { return n += Live(inst), true; });
        return n;
    }
    const CObject* object = target < 0 ? nullptr : Object_Get(target);
    if (!object) return 0;
    WalkTargetLists(target, [&](CInstance* inst) { return n += Live(inst), true; });
    WalkDeferred(object, target, {true, false}, [&](CInstance*) { return ++n, true; });
    return n;
}

namespace {
CInstance* Extreme(float x, float y, int32_t target, bool nearest) {
    if (target >= INSTANCE_ID_FIRST) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = 0;
    WalkTargetLists(target, [&](CInstance* inst) {
        if (!Live(inst)) return true;
        const float dx = inst->x - x, dy = inst->y - y;
        const float d = dx * dx + dy * dy;
        if (!best || (nearest ? d < bestDistance : d > bestDistance)) {
            best = inst;
            bestDistance = d;
        }
        return true;
    });
    return best;
}
}  // namespace

CInstance* Instance_Nearest(float x, float y, int32_t target) { return Extreme(x, y, target, true); }
CInstance* Instance_Furthest(float x, float y, int32_t target) { return Extreme(x, y, target, false); }

int32_t Collision_PrepareTarget(int32_t target, CObject** object) {
    *object = nullptr;
    if (target >= INSTANCE_ID_FIRST || !Collision_MethodOn()) return 2;
    if (target == TARGET_ALL) {
        if (!Collision_EveryInstanceInTree()) {
            Collision_SetEveryInstanceInTree();
            for (int32_t i = 0, n = Object_Count(); i < n; ++i) {
                CObject* o = Object_Get(i);
                if (!o || (o->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET))) continue;
                o->flags |= OBJECT_FLAG_COLLISION_TARGET;
                for (ObjectInstanceNode* node = o->instances.first; node; node = node->next) {
                    CInstance* inst = node->instance;
                    if ((inst->instanceFlags & INSTANCE_FLAG_IN_TREE) || !Live(inst) || !inst->MaskSprite()) continue;
                    Collision_EnsureInTree(inst);
                }
            }
        }
        return 1;
    }
    CObject* o = target >= 0 ? Object_Get(target) : nullptr;
    *object = o;
    if (!o || o->allInstances.count == 0) return -1;
    // Walking a short list is cheaper than descending the tree.
    if (o->allInstances.count < Collision_TreeRootLevel()) return 2;
    if ((o->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) || Collision_EveryInstanceInTree())
        return 1;
    SetTargetFlagDown(o, Object_Count() + 1);
    for (ObjectInstanceNode* node = o->allInstances.first; node; node = node->next) {
        CInstance* inst = node->instance;
        if (!(inst->instanceFlags & INSTANCE_FLAG_IN_TREE) && Live(inst)) Collision_EnsureInTree(inst);
    }
    return 1;
}

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise, bool notme,
                           std::vector<CInstance*>* list) {
    return RunQuery(self, target, notme, list, nullptr,
                    [&](CInstance* inst) { return inst->CollisionPoint(x, y, precise); });
}

CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                               bool notme, std::vector<CInstance*>* list) {
    const InstanceBox box = TreeBoxOf(x1, y1, x2, y2);
    return RunQuery(self, target, notme, list, &box,
                    [&](CInstance* inst) { return inst->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                             bool notme, std::vector<CInstance*>* list) {
    return RunQuery(self, target, notme, list, nullptr,
                    [&](CInstance* inst) { return inst->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                          bool notme, std::vector<CInstance*>* list) {
    // The instance line test clips with rounded slopes and may accept a box anywhere within the
    // segment's bounding rectangle, so that rectangle is what the tree is searched with.
    const InstanceBox box = TreeBoxOf(x1, y1, x2, y2);
    return RunQuery(self, target, notme, list, &box,
                    [&](CInstance* inst) { return inst->CollisionLine(x1, y1, x2, y2, precise); });
}

CInstance* Instance_Place(CInstance* self, float x, float y, int32_t target, std::vector<CInstance*>* list) {
    if (!self) return nullptr;
    // Queued moves are entered first: self's own must not be entered at the test position.
    if (Collision_MethodOn()) Collision_UpdateMoved();
    const SavedPlace saved = MoveForTest(self, x, y);
    const InstanceBox box = self->Box();
    CInstance* found = RunQuery(self, target, false, list, &box,
                                [&](CInstance* inst) { return inst != self && self->CollisionInstance(inst, true); });
    PutBack(self, saved);
    return found;
}

bool Instance_PlaceMeeting(CInstance* self, float x, float y, int32_t target) {
    return Instance_Place(self, x, y, target, nullptr) != nullptr;
}

CInstance* Instance_Position(float x, float y, int32_t target, std::vector<CInstance*>* list) {
    return RunQuery(nullptr, target, false, list, nullptr, [&](CInstance* inst) { return inst->CollisionPoint(x, y, true); });
}

bool Instance_PositionMeeting(float x, float y, int32_t target) { return Instance_Position(x, y, target, nullptr) != nullptr; }

bool Instance_PointCollides(CInstance* self, CInstance* other, float x, float y, int32_t target) {
    if (target == TARGET_SELF) target = self ? self->id : TARGET_NOONE;
    else if (target == TARGET_OTHER) target = other ? other->id : TARGET_NOONE;
    CObject* object = nullptr;
    const int32_t how = Collision_PrepareTarget(target, &object);
    if (how < 0) return false;
    if (how == 2) return Instance_PositionMeeting(x, y, target);
    const int32_t px = Instance_TruncateCoordinate(x), py = Instance_TruncateCoordinate(y);
    const InstanceBox box{px, py, px, py};
    return RunQuery(nullptr, target, false, nullptr, &box, [&](CInstance* inst) {
               return inst->CollisionPoint(float(px), float(py), true);
           }) != nullptr;
}

bool Instance_PlaceFree(CInstance* self, float x, float y) {
    if (!self) return true;
    // Queued moves are entered first: self's own must not be entered at the test position.
    if (Collision_MethodOn()) Collision_UpdateMoved();
    const SavedPlace saved = MoveForTest(self, x, y);
    bool hit = false;
    const auto test = [&](CInstance* inst) {
        hit = inst != self && Live(inst) && (inst->instanceFlags & INSTANCE_FLAG_SOLID) && self->CollisionInstance(inst, true);
        return !hit;
    };
    if (Collision_MethodOn()) {
        // Solid instances are always in the tree.
        std::vector<CInstance*> candidates;
        Collision_SearchTree(self->Box(), &candidates);
        for (CInstance* inst : candidates)
            if (!test(inst)) break;
    } else {
        WalkTargetLists(TARGET_ALL, test);
    }
    PutBack(self, saved);
    return !hit;
}

bool Instance_PlaceEmpty(CInstance* self, float x, float y, int32_t target) {
    return Instance_Place(self, x, y, target, nullptr) == nullptr;
}

// ---- motion helpers ----

void Instance_Bounce(CInstance* self, bool advanced, bool againstAll) {
    bool blocked = false;
    if (!IsFree(self, self->x, self->y, againstAll)) {
        self->SetPosition(self->xprevious, self->yprevious);
        blocked = true;
    }
    if (advanced) {
        const float h = std::nearbyint(self->Direction() / 10.0f) * 10.0f;
        const auto freeAt = [&](float angle) {
            return IsFree(self, self->x + Motion_Cos(angle) * self->Speed(), self->y - Motion_Sin(angle) * self->Speed(),
                          againstAll);
        };
        float e = h;
        for (int32_t i = 0; i < 35; ++i) {
            e -= 10;
            if (freeAt(e)) break;
            blocked = true;
        }
        float l = h;
        for (int32_t i = 0; i < 35; ++i) {
            l += 10;
            if (freeAt(l)) {
                if (!blocked) return;
                break;
            }
            blocked = true;
        }
        self->SetDirection(l + e + 180 - h);
        return;
    }
    const bool H = IsFree(self, self->x + self->HSpeed(), self->y, againstAll);
    const bool V = IsFree(self, self->x, self->y + self->VSpeed(), againstAll);
    const bool D = IsFree(self, self->x + self->HSpeed(), self->y + self->VSpeed(), againstAll);
    if (H && V && D) return;
    if (H && V) {
        self->SetHSpeed(-self->HSpeed());
        self->SetVSpeed(-self->VSpeed());
    } else if (H) {
        self->SetVSpeed(-self->VSpeed());
    } else if (V) {
        self->SetHSpeed(-self->HSpeed());
    } else {
        self->SetHSpeed(-self->HSpeed());
        self->SetVSpeed(-self->VSpeed());
    }
}

void Instance_MoveContact(CInstance* self, float direction, float maxDistance, bool againstAll) {
    const int32_t n = StepLimit(maxDistance);
    if (!IsFree(self, self->x, self->y, againstAll)) return;
    const float dx = Motion_Cos(direction), dy = -Motion_Sin(direction);
    for (int32_t i = 0; i < n; ++i) {
        const float nx = self->x + dx, ny = self->y + dy;
        if (!IsFree(self, nx, ny, againstAll)) break;
        self->SetPosition(nx, ny);
    }
}

void Instance_MoveOutside(CInstance* self, float direction, float maxDistance, bool againstAll) {
    const int32_t n = StepLimit(maxDistance);
    const float dx = Motion_Cos(direction), dy = -Motion_Sin(direction);
    for (int32_t steps = 0; steps < n && !IsFree(self, self->x, self->y, againstAll); ++steps)
        self->SetPosition(self->x + dx, self->y + dy);
}

void Instance_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
    self->SetHSpeed(x - self->x);
    self->SetVSpeed(y - self->y);
    self->SetSpeed(speed);
}

void Instance_MoveSnap(CInstance* self, float hsnap, float vsnap) {
    float x = self->x, y = self->y;
    if (hsnap > 0) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0) y = std::nearbyint(y / vsnap) * vsnap;
    self->SetPosition(x, y);
}

void Instance_MoveWrap(CInstance* self, bool horizontal, bool vertical) {
    float mx = 0, my = 0;
    int32_t w = 0, h = 0;
    if (g_spriteSize && g_spriteSize(self->sprite_index, &w, &h)) {
        mx = float(w) * self->ImageXScale();
        my = float(h) * self->ImageYScale();
    }
    float x = self->x, y = self->y;
    const float roomW = float(g_World.roomWidth), roomH = float(g_World.roomHeight);
    if (horizontal) {
        if (self->HSpeed() < 0 && x < 0) x = roomW + x + mx;
        else if (self->HSpeed() > 0 && x >= roomW) x = x - roomW - mx;
    }
    if (vertical) {
        if (self->VSpeed() < 0 && y < 0) y = roomH + y + my;
        else if (self->VSpeed() > 0 && y >= roomH) y = y - roomH - my;
    }
    self->SetPosition(x, y);
}

void InstanceIteration_SetSpriteSize(SpriteSizeFn fn) { g_spriteSize = fn; }

void InstanceIteration_Install() {
    VariableWorldAccess access = Variable_WorldAccess();
    access.select = SelectInstances;
    Variable_SetWorldAccess(&access);
}
