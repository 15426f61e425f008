// collision.cpp - the instance R-tree with its moved and candidate queues, and the collision-event
// pass: by the tree (only queued instances are queried, each pair once) or by the object-pair
// table, with the rule for solid instances.
#include "world/collision/collision.h"

#include <memory>

#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/collision/rtree.h"
#include "world/world_state.h"

namespace {

using InstanceTree = RTree<CInstance*, int32_t, float, 6, 2>;
using TreeRect = InstanceTree::Rect;

// Null until the first Tree() call or Collision_ResetTree, and null again after
// Collision_ResetRun, so readers test it first.
std::unique_ptr<InstanceTree> g_tree;
// Sentinels of the two intrusive queues (circular; an empty queue links to itself).
InstanceListNode g_moved{&g_moved, &g_moved};
InstanceListNode g_candidates{&g_candidates, &g_candidates};
// Number of the current tree pass. An instance stamped with it has already been queried in this
// pass.
int32_t g_pass = 0;
// Widens which instances Collision_UpdateInstance lets into the tree. Collision_ResetTree leaves
// it as it is; Collision_ResetRun clears it.
bool g_everyInstance = false;

struct CollisionPairEntry {
    CInstance* queried;
    CInstance* found;
};
std::vector<CollisionPairEntry> g_pairs;

// ---- intrusive queues ----

// Each node of an instance serves one queue only: the collision node the candidates, the moved
// node the moved queue.
bool Linked(const InstanceListNode* node) { return node->next != node; }

// The node ends up linked to itself, which is what Linked reads as free, so a second call does
// nothing.
void Unlink(InstanceListNode* node) {
    if (!Linked(node)) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = node;
}

// Unlinking first makes a repeated push move the node to the front; linking it twice would break
// the ring.
void PushHead(InstanceListNode* head, InstanceListNode* node) {
    Unlink(node);
    node->next = head->next;
    node->prev = head;
    head->next->prev = node;
    head->next = node;
}

// Takes the head of a queue off; null when empty. `owner` names the instance of a node.
CInstance* PopHead(InstanceListNode* head, CInstance* (*owner)(InstanceListNode*)) {
    if (head->next == head) return nullptr;
    InstanceListNode* node = head->next;
    CInstance* inst = owner(node);
    Unlink(node);
    return inst;
}

void EmptyQueue(InstanceListNode* head) {
    while (head->next != head) Unlink(head->next);
}

// ---- the tree ----

TreeRect RectOf(const InstanceBox& b) {
    TreeRect r;
    // The tree needs min <= max on each axis, while a box may come with its sides swapped: left 10
    // and right 4 give min 4 and max 10.
    r.min[0] = b.left < b.right ? b.left : b.right;
    r.max[0] = b.left < b.right ? b.right : b.left;
    r.min[1] = b.top < b.bottom ? b.top : b.bottom;
    r.max[1] = b.top < b.bottom ? b.bottom : b.top;
    return r;
}

InstanceTree& Tree() {
    if (!g_tree) g_tree = std::make_unique<InstanceTree>(1024);
    return *g_tree;
}

// Removes by the given box, falling back on the cover of the whole tree when the stored rectangle
// no longer matches it.
void RemoveFromTree(CInstance* inst, const InstanceBox& box) {
    if (!g_tree) return;
    // A true result means no entry was found under that rectangle. The second call then searches
    // under the root's cover, which takes in every entry.
    if (g_tree->Remove(RectOf(box), inst)) g_tree->Remove(g_tree->RootCover(), inst);
    inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
}

// Does not look for an earlier entry: callers test INSTANCE_FLAG_IN_TREE or remove first,
// otherwise the instance would be held twice.
void InsertIntoTree(CInstance* inst) {
    Tree().Insert(RectOf(inst->Box()), inst);
    inst->instanceFlags |= INSTANCE_FLAG_IN_TREE;
}

bool Dead(const CInstance* inst) { return (inst->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) != 0; }

bool Solid(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAG_SOLID) != 0; }

// Adapter through which the instance code reaches this file's functions; Collision_Install hands
// it over.
class TreeService : public ICollisionTree {
public:
    void MarkMoved(CInstance* inst) override { Collision_MarkMoved(inst); }
    void RemoveInstance(CInstance* inst) override { Collision_RemoveInstance(inst); }
    void UpdateInstance(CInstance* inst, const InstanceBox& oldBox) override { Collision_UpdateInstance(inst, oldBox); }
    bool AllObjectsAreTargets() override { return g_everyInstance; }
    void Clear() override { Collision_ResetTree(); }
    void AddInstance(CInstance* inst) override { Collision_AddInstance(inst); }
};
TreeService g_service;

// ---- the pass ----

bool PairCallback(CInstance* found, void* context) {
    CInstance* queried = static_cast<CInstance*>(context);
    // An instance is stamped only after its own search. If A is queried first it records (A, B);
    // when B's turn comes, A already carries g_pass and is skipped, so the pair is stored once.
    // Returning true lets the search go on.
    if (found == queried || found->CollisionStamp() == g_pass) return true;
    const CObject* qo = queried->object;
    const CObject* fo = found->object;
    // A collision event on either side is enough, since ResolvePair performs the event in both
    // directions.
    const bool wanted = (qo && qo->HasEvent(EVENT_COLLISION, found->object_index)) ||
                        (fo && fo->HasEvent(EVENT_COLLISION, queried->object_index));
    if (wanted) g_pairs.push_back({queried, found});
    return true;
}

bool MaskAnimates(const CInstance* inst) {
    if (!(inst->instanceFlags & INSTANCE_FLAG_PRECISE)) return false;
    const IMaskSprite* sprite = inst->MaskSprite();
    return sprite && sprite->FrameCount() > 1;
}

void BackToPrevious(CInstance* inst) {
    inst->SetPosition(inst->xprevious, inst->yprevious);
    // The path position goes back with the coordinates; otherwise the AdvancePath in ResolvePair
    // would start from a point the instance has been taken back from.
    if (const CInstancePathState* path = inst->PathStateIfAny()) inst->SetPathPosition(path->path_positionprevious);
}

// Events both ways, with the solid rule around them.
void ResolvePair(CInstance* p, CInstance* q) {
    // Both step back before the events run, so the event code sees the positions from before the
    // overlap.
    if (Solid(p) || Solid(q)) {
        BackToPrevious(p);
        BackToPrevious(q);
    }
    Instance_PerformEvent(p, q, EVENT_COLLISION, q->object_index);
    Instance_PerformEvent(q, p, EVENT_COLLISION, p->object_index);
    // Asked again: the events may have made either solid or not (a wall switched off when hit, a
    // pair that turns solid on contact), and the move again follows what they left.
    if (!Solid(p) && !Solid(q)) return;
    // The step is made again with the speeds the events left. An instance taken back from x 104 to
    // 100 with a horizontal speed of 4 and no path returns to 104; if its event set the speed to
    // 0, it stays at 100.
    p->AdvancePath();
    q->AdvancePath();
    p->SetPosition(p->x + p->HSpeed(), p->y + p->VSpeed());
    q->SetPosition(q->x + q->HSpeed(), q->y + q->VSpeed());
    // If the repeated step still overlaps, both return to their previous places, so a solid pair
    // does not end the step inside each other.
    if (p->CollisionInstance(q, true)) {
        BackToPrevious(p);
        BackToPrevious(q);
    }
}

void TreePass() {
    // Boxes of moved instances are recomputed first, because the searches below use them.
    Collision_UpdateMoved();
    if (!g_tree) return;
    g_pairs.clear();
    std::vector<CInstance*> animated;
    while (CInstance* inst = PopHead(&g_candidates, CInstance::FromCollisionNode)) {
        if (Dead(inst)) continue;
        g_tree->Search(RectOf(inst->Box()), PairCallback, inst);
        if (MaskAnimates(inst)) animated.push_back(inst);
        inst->SetCollisionStamp(g_pass);
    }
    // Makes the stamps just given out of date: instances queried in pass 5 carry 5, and the next
    // pass compares against 6.
    ++g_pass;
    EmptyQueue(&g_candidates);
    // Instances whose precise mask animates are asked again next step even when nothing moves;
    // pushing in reverse keeps their order.
    for (auto it = animated.rbegin(); it != animated.rend(); ++it) PushHead(&g_candidates, (*it)->CollisionNode());
    // The events may queue new pairs' instances and move anything; the pair list itself is fixed.
    const std::vector<CollisionPairEntry> pairs = std::move(g_pairs);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly.
    g_pairs.clear();
    for (const CollisionPairEntry& pair : pairs) {
        CInstance* p = pair.queried;
        CInstance* q = pair.found;
        // Tested again here because the search compared rectangles only, and events of earlier
        // pairs may have destroyed, deactivated or moved either instance.
        if (Dead(p) || Dead(q) || !p->CollisionInstance(q, true)) continue;
        // Keeps a lasting contact going: if neither instance moves, q is still queried in the next
        // pass and can find p again, provided q's object has collision events.
        Collision_QueueCandidate(q);
        ResolvePair(p, q);
    }
}

void TablePass() {
    int32_t count = 0;
    const CollisionPair* table = ObjectLists_Pairs(&count);
    for (int32_t k = 0; k < count; ++k) {
        const CollisionPair pair = table[k];
        CObject* a = Object_Get(pair.a);
        CObject* b = Object_Get(pair.b);
        if (!a || !b || a->instances.count == 0) continue;
        // One stamp serves the whole table entry; instances whose own stamp counts as later are
        // passed over in both loops.
        const uint64_t stamp = Event_NextPassStamp();
        ObjectInstanceNode* nextI;
        for (ObjectInstanceNode* ni = a->instances.first; ni; ni = nextI) {
            // Read before any event runs, since an event may take the current node out of the
            // list. The inner loop does the same.
            nextI = ni->next;
            CInstance* i = ni->instance;
            if (!i->IsLive() || Instance_PassStampAfter(i, uint32_t(stamp))) continue;
            ObjectInstanceNode* nextJ;
            for (ObjectInstanceNode* nj = b->instances.first; nj; nj = nextJ) {
                nextJ = nj->next;
                CInstance* j = nj->instance;
                // An event with an earlier j may have ended i, and then no further j matters; a
                // dead j is merely skipped.
                if (!i->IsLive()) break;
                if (!j->IsLive() || Instance_PassStampAfter(j, uint32_t(stamp))) continue;
                if (i->CollisionInstance(j, true)) ResolvePair(i, j);
            }
        }
    }
}

}  // namespace

bool Collision_MethodOn() { return g_World.rtreeCollisions; }

void Collision_Install() {
    // Starts from the services already set, so that only the collision entry is replaced.
    InstanceServices services = Instance_Services();
    services.collision = &g_service;
    Instance_SetServices(services);
}

void Collision_ResetTree() {
    // Writes to every instance held, so they must all still exist. Without this, an instance would
    // claim a place in a tree that no longer has it.
    if (g_tree) g_tree->ForEach([](CInstance* inst, const TreeRect&) { inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE; });
    g_tree = std::make_unique<InstanceTree>(1024);
    EmptyQueue(&g_moved);
    EmptyQueue(&g_candidates);
}

void Collision_ResetRun() {
    // The instances of a previous run are gone: forget their entries without touching them.
    g_tree.reset();
    // The sentinels are relinked directly, because EmptyQueue would write into nodes belonging to
    // the vanished instances.
    g_moved.next = g_moved.prev = &g_moved;
    g_candidates.next = g_candidates.prev = &g_candidates;
    g_everyInstance = false;
    g_pass = 0;
    g_pairs.clear();
}

void Collision_AddInstance(CInstance* inst) {
    if (!Collision_MethodOn()) return;
    // Creates the tree if needed; TreePass gives up without one.
    Tree();
    inst->ComputeBoundingBox(true);
    Collision_QueueCandidate(inst);
}

void Collision_MarkMoved(CInstance* inst) {
    if (!Collision_MethodOn() || !inst->object) return;
    // Instances that neither have collision events, nor are the target of one, nor are solid are
    // not tracked.
    if (!(inst->object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) && !Solid(inst)) return;
    PushHead(&g_moved, inst->MovedNode());
    Collision_QueueCandidate(inst);
}

void Collision_QueueCandidate(CInstance* inst) {
    if (!Collision_MethodOn() || !inst->object || !(inst->object->flags & OBJECT_FLAG_COLLISION_EVENTS)) return;
    PushHead(&g_candidates, inst->CollisionNode());
}

// Works whichever method is on, so that no tree entry or queue link is left pointing at the
// instance.
void Collision_RemoveInstance(CInstance* inst) {
    if (inst->instanceFlags & INSTANCE_FLAG_IN_TREE) RemoveFromTree(inst, inst->Box());
    inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
    if (InstanceListNode* node = inst->MovedNodeIfAny()) Unlink(node);
    if (InstanceListNode* node = inst->CollisionNodeIfAny()) Unlink(node);
}

void Collision_UpdateInstance(CInstance* inst, const InstanceBox& oldBox) {
    if (!Collision_MethodOn()) return;
    const bool inTree = (inst->instanceFlags & INSTANCE_FLAG_IN_TREE) != 0;
    // A dead instance is not entered, but one still in the tree goes on to have its rectangle kept
    // in step.
    if (!inTree && Dead(inst)) return;
    const CObject* object = inst->object;
    if (!object || !(object->flags & OBJECT_FLAG_COLLISION_CHECKING)) return;
    const bool qualifies = g_everyInstance ||
                           (object->flags & (OBJECT_FLAG_COLLISION_EVENTS | OBJECT_FLAG_COLLISION_TARGET)) || Solid(inst);
    if (!qualifies) return;
    const InstanceBox now = inst->Box();
    const bool same = oldBox.left == now.left && oldBox.top == now.top && oldBox.right == now.right &&
                      oldBox.bottom == now.bottom;
    // An unchanged box ends the call only for an instance already held; one outside the tree is
    // still inserted.
    if (same && inTree) return;
    // The entry is filed under the old rectangle, so it has to be removed by that one before the
    // new box goes in.
    if (inTree) RemoveFromTree(inst, oldBox);
    InsertIntoTree(inst);
}

void Collision_UpdateMoved() {
    while (CInstance* inst = PopHead(&g_moved, CInstance::FromMovedNode))
        if (!Dead(inst)) inst->ComputeBoundingBox(true);
}

void Collision_RebuildTree(bool clearTargets) {
    Collision_ResetTree();
    // Must precede the loop over the active instances, because Collision_MarkMoved reads the
    // target flag.
    if (clearTargets)
        for (int32_t i = 0, n = Object_Count(); i < n; ++i)
            if (CObject* o = Object_Get(i)) o->flags &= ~OBJECT_FLAG_COLLISION_TARGET;
    if (g_World.activeList)
        for (CInstance* inst = g_World.activeList->first; inst; inst = inst->roomNext) {
            // Marking the box dirty keeps one computed before the rebuild from being taken as
            // current.
            inst->instanceFlags = (inst->instanceFlags & ~INSTANCE_FLAG_IN_TREE) | INSTANCE_FLAG_BBOX_DIRTY;
            Collision_MarkMoved(inst);
            if (!Dead(inst) && inst->object && (inst->object->flags & OBJECT_FLAG_COLLISION_CHECKING))
                inst->ComputeBoundingBox(true);
        }
    if (g_World.deactivatedList)
        for (CInstance* inst = g_World.deactivatedList->first; inst; inst = inst->roomNext)
            inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
}

void Run_CollisionEvents() {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, 0);
    if (Collision_MethodOn()) TreePass();
    else TablePass();
}

bool Collision_EveryInstanceInTree() { return g_everyInstance; }
// Inserts nothing itself; instances enter at their next update or through Collision_EnsureInTree.
void Collision_SetEveryInstanceInTree() { g_everyInstance = true; }

bool Collision_TreeExists() { return g_tree != nullptr; }
// No tree also answers 0; Collision_TreeExists tells the cases apart.
int32_t Collision_TreeRootLevel() { return g_tree ? g_tree->RootLevel() : 0; }

// Skips the object-flag and solid tests of Collision_UpdateInstance. A dirty box is recomputed
// first so that the entry is not filed under an outdated rectangle.
void Collision_EnsureInTree(CInstance* inst) {
    if (inst->instanceFlags & INSTANCE_FLAG_IN_TREE) return;
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(false);
    InsertIntoTree(inst);
}

// Appends to `out` without clearing it. The matches are by rectangle only, so a caller needing
// real contact must test further.
void Collision_SearchTree(const InstanceBox& box, std::vector<CInstance*>* out) {
    if (!g_tree) return;
    g_tree->Search(RectOf(box), [](CInstance* inst, void* ctx) {
        static_cast<std::vector<CInstance*>*>(ctx)->push_back(inst);
        return true;
    }, out);
}

// Walks all the entries instead of trusting INSTANCE_FLAG_IN_TREE, so its cost grows with the
// tree.
bool Collision_TreeHolds(const CInstance* inst) {
    bool held = false;
    if (g_tree) g_tree->ForEach([&](CInstance* entry, const TreeRect&) { held = held || entry == inst; });
    return held;
}
