// object_definition.cpp - CObject and CEvent: loading a definition from its OBJT record, event
// lookup, inheritance along the parent chain and the linking of collision events to descendants.
#include "world/objects/object_definition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"

bool g_ArgumentRelative = false;

namespace {
// Nothing clears this again, not even loading another object: one marked sprite field is
// remembered for the rest of the run.
bool g_spriteMarker = false;

// The sprite field: with bits 28..30 clear the top bit is a marker (cleared and remembered);
// any other value, such as -1, is used as it is.
int32_t SpriteFromField(uint32_t field) {
    // -1 has bits 28 to 30 set and passes through unchanged, whereas 0x80000005 sets the marker
    // and yields sprite 5.
    if (field & 0x70000000u) return int32_t(field);
    if (field & 0x80000000u) g_spriteMarker = true;
    return int32_t(field & 0x7fffffffu);
}
}  // namespace

bool Object_SpriteMarkerSeen() { return g_spriteMarker; }

uint32_t g_ObjectEventsVersion = 0;

// The switch is saved in a local for each call, so events nested inside this one restore it level
// by level. The code's return value is of no interest, but it must be initialised before the call
// and freed after it.
bool CEvent::Execute(CInstance* self, CInstance* other) {
    bool relative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    RValue result;
    Value_InitUndefined(&result);
    bool ok = Code_Execute(self, other, code, &result, 0);
    Value_Free(&result);
    g_ArgumentRelative = relative;
    return ok;
}

// Follows record to action to code: the sub-number is at +0, the action count at +4, the first
// action's offset at +8, and that action holds its code index at +32. An action at 2000 is thus
// read at 2032. The CEvent is allocated only after the last read, so a failed read leaks nothing.
CEvent* CEvent::Load(const DataImage& image, const DataChunk& chunk, size_t record, int32_t owner, int32_t* sub) {
    auto u32 = [&](size_t offset, uint32_t* out) {
        if (offset + 4 > chunk.End() || offset < chunk.offset || !image.ReadU32(offset, out)) {
            Load_Damaged(chunk, "event record outside the chunk");
            return false;
        }
        return true;
    };
    uint32_t number, actions, firstAction, codeIndex;
    if (!u32(record, &number) || !u32(record + 4, &actions)) return nullptr;
    // An event without actions keeps -1 but still gets a CEvent. Its key is therefore taken, and
    // InheritEvents will not put an ancestor's event there.
    int32_t code = -1;
    if (actions > 0) {
        if (!u32(record + 8, &firstAction) || !u32(size_t(firstAction) + 32, &codeIndex)) return nullptr;
        code = int32_t(codeIndex);
    }
    if (sub) *sub = int32_t(number);
    auto* ev = new CEvent();
    ev->owner = owner;
    ev->code = Code_Get(Code_Add(code, 0));
    return ev;
}

// Adding at the tail is what keeps creation order. The node must not be in a list already, as its
// links are overwritten.
void ObjectInstanceList::Append(ObjectInstanceNode* node) {
    node->next = nullptr;
    node->prev = last;
    if (last) last->next = node;
    else first = node;
    last = node;
    ++count;
}

// The node must belong to this list; nothing checks it. Its links are cleared but the node is not
// freed, so a walk that may unlink has to take the next node beforehand, as Event_ForEachInPass
// does.
void ObjectInstanceList::Unlink(ObjectInstanceNode* node) {
    if (node->prev) node->prev->next = node->next;
    else first = node->next;
    if (node->next) node->next->prev = node->prev;
    else last = node->prev;
    node->next = node->prev = nullptr;
    --count;
}

CObject::CObject(int32_t objectIndex) : index(objectIndex) {}

CObject::~CObject() {
    Reset();
}

// Ownership is read through each event pointer, inherited ones included, so the ancestors' events
// must still exist at this point: descendants let go before their ancestors.
void CObject::FreeEvents() {
    Object_EventsChanged();
    // Only the object's own events are freed here; inherited entries belong to their ancestor.
    // A collision event linked to descendants stands under several keys: freed once.
    std::vector<CEvent*> own;
    EventMap::Entry* entries = events.Entries();
    for (int32_t i = 0; i < events.Capacity(); ++i)
        if (events.IsLive(i) && entries[i].value->owner == index) own.push_back(entries[i].value);
    // Sorting brings equal pointers together, which std::unique needs. An event standing under
    // objects 3, 5 and 6 appears three times here and is deleted once.
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (CEvent* e : own) delete e;
    events.Clear();
}

// Frees what the object owns and restores the defaults that Load relies on for fields a record
// lacks. The index and both instance lists stay, and only the pointer to the parent is dropped:
// the parent's children map is SetParent's business.
void CObject::Reset() {
    SetName(nullptr);
    FreeEvents();
    MM_FREE(physicsPoints);
    physicsPoints = nullptr;
    pointCount = 0;
    usesPhysics = sensor = kinematic = false;
    awake = true;
    shapeKind = collisionGroup = 0;
    density = restitution = linearDamping = angularDamping = 0;
    friction = 0.2f;
    parent = nullptr;
    children.Clear();
    // The default also leaves OBJECT_FLAG_EVENTS_LINKED clear, so LinkCollisionEvents will work on
    // the object again.
    flags = OBJECT_FLAGS_DEFAULT;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
}

// The old name is freed before the copy is made, so text must not point into the current name. An
// empty text is stored as null.
void CObject::SetName(const char* text) {
    MM_FREE(name);
    name = nullptr;
    if (text && *text) name = String_Copy(text);
}

// Ownership passes to the object: text must come from the allocator MM_FREE returns memory to, and
// the caller must not free it.
void CObject::TakeName(char* text) {
    MM_FREE(name);
    name = text;
}

// On failure the object stays partly filled, but events and points read so far already belong to
// it and go with the next Reset or the destructor.
bool CObject::Load(const DataImage& image, const DataChunk& chunk, size_t record, int32_t formatVersion) {
    Reset();
    // Every field read is checked against the chunk, not only the file.
    auto u32 = [&](size_t offset, uint32_t* out) {
        if (offset + 4 > chunk.End() || offset < chunk.offset || !image.ReadU32(offset, out)) {
            Load_Damaged(chunk, "object record outside the chunk");
            return false;
        }
        return true;
    };
    auto f32 = [&](size_t offset, float* out) {
        uint32_t bits;
        if (!u32(offset, &bits)) return false;
        std::memcpy(out, &bits, 4);
        return true;
    };
    uint32_t w[8];
    for (int i = 0; i < 8; ++i)
        if (!u32(record + 4 * size_t(i), &w[i])) return false;
    spriteIndex = SpriteFromField(w[1]);
    // The record's order differs from the bit order: word 3 gives bit 0, word 2 bit 1, word 5 bit
    // 2. The defaults have bit 1 set, so the three bits are cleared first. Words 2, 3, 5 of 0, 1,
    // 1 turn 0x12 into 0x15.
    flags = (flags & ~0x7u) | (w[3] ? 0x1u : 0u) | (w[2] ? 0x2u : 0u) | (w[5] ? 0x4u : 0u);
    depth = int32_t(w[4]);
    // An instance holds its depth as a float and finds its layer by the whole number of it: a
    // depth that rounds to 2^31 names no layer.
    if (static_cast<float>(depth) >= 2147483648.0f) {
        // Floats this large are 128 apart: 2147483583 rounds down to 2147483520 and passes, while
        // 2147483584 rounds up to 2^31 and is refused.
        Load_Damaged(chunk, "an object's depth lies past the depths an instance can hold");
        return false;
    }
    // Only the number is stored; the parent pointer stays null until SetParent runs, as the parent
    // may not be loaded yet.
    parentIndex = int32_t(w[6]);
    maskIndex = int32_t(w[7]);

    // From here the position depends on the version. A version 9 record with two points has its
    // event table at 32 + 36 + 12 + 16 = 96 bytes from its start; before version 6 it is at 32.
    size_t at = record + 32;
    if (formatVersion >= 6) {
        uint32_t v;
        if (!u32(at, &v)) return false;
        usesPhysics = v != 0;
        if (!u32(at + 4, &v)) return false;
        sensor = v != 0;
        uint32_t kind, group, count;
        if (!u32(at + 8, &kind) || !f32(at + 12, &density) || !f32(at + 16, &restitution) ||
            !u32(at + 20, &group) || !f32(at + 24, &linearDamping) || !f32(at + 28, &angularDamping) ||
            !u32(at + 32, &count))
            return false;
        shapeKind = int32_t(kind);
        collisionGroup = int32_t(group);
        at += 36;
        if (formatVersion >= 9) {
            uint32_t a, k;
            if (!f32(at, &friction) || !u32(at + 4, &a) || !u32(at + 8, &k)) return false;
            awake = a != 0;
            kinematic = k != 0;
            at += 12;
        }
        // The points must fit in what is left of the chunk before anything is allocated.
        if (int32_t(count) < 0 || size_t(count) > (chunk.End() - std::min(at, chunk.End())) / 8) {
            // A point takes eight bytes, so 40 bytes left allow five points and no more. std::min
            // keeps the unsigned subtraction from wrapping.
            Load_Damaged(chunk, "object physics points outside the chunk");
            return false;
        }
        pointCount = int32_t(count);
        if (pointCount > 0) {
            physicsPoints = static_cast<float*>(MM_ALLOC(sizeof(float) * 2 * size_t(pointCount), false));
            if (!physicsPoints) {
                // Count and pointer must agree: a count left standing would send readers through a
                // null array.
                pointCount = 0;
                Load_Damaged(chunk, "no memory for the object physics points");
                return false;
            }
            for (int32_t i = 0; i < 2 * pointCount; ++i)
                if (!f32(at + 4 * size_t(i), &physicsPoints[i])) return false;
        }
        at += 8 * size_t(pointCount);
    }

    // Event table: one list offset per type, each list a count and record offsets.
    uint32_t typeCount;
    if (!u32(at, &typeCount)) return false;
    if (typeCount > (chunk.End() - at) / 4) {
        Load_Damaged(chunk, "object event table outside the chunk");
        return false;
    }
    // The position in the table is the event type itself, so list 4 holds the collision events.
    for (uint32_t t = 0; t < typeCount; ++t) {
        uint32_t list, count;
        if (!u32(at + 4 + 4 * size_t(t), &list) || !u32(list, &count)) return false;
        if (count > (chunk.End() - list) / 4) {
            Load_Damaged(chunk, "object event list outside the chunk");
            return false;
        }
        for (uint32_t e = 0; e < count; ++e) {
            uint32_t rec;
            int32_t sub;
            if (!u32(list + 4 + 4 * size_t(e), &rec)) return false;
            CEvent* ev = CEvent::Load(image, chunk, rec, index, &sub);
            if (!ev) return false;
            // A second record for the same key replaces the first; the first is not leaked.
            Object_EventsChanged();
            // Reset emptied the map and linking comes later, so each entry is the object's own
            // under a single key and may be deleted here.
            if (CEvent** old = events.Find(Event_Key(int32_t(t), sub))) delete *old;
            events.Insert(Event_Key(int32_t(t), sub), ev);
        }
    }
    return true;
}

// One lookup covers inherited events too, because InheritEvents has put the ancestors' entries
// into this map; the parent chain is not walked.
CEvent* CObject::GetEvent(int32_t type, int32_t sub) const {
    CEvent** e = events.Find(Event_Key(type, sub));
    return e ? *e : nullptr;
}

// A collision event linked to descendants keeps its owner, so it counts as own under those keys as
// well.
CEvent* CObject::GetOwnEvent(int32_t type, int32_t sub) const {
    CEvent* e = GetEvent(type, sub);
    return e && e->owner == index ? e : nullptr;
}

// Walks parent indices, starting at the parent: with 7 under 4 under 2, object 7 descends from 4
// and 2 but not from itself.
bool CObject::IsDescendantOf(int32_t target) const {
    // A chain that loops back on itself would never end: stop after as many steps as objects.
    int32_t steps = Object_Count() + 1;
    for (int32_t i = parentIndex; i >= 0 && steps-- > 0;) {
        if (i == target) return true;
        CObject* p = Object_Get(i);
        if (!p) return false;
        i = p->parentIndex;
    }
    return false;
}

// Events are left alone: the caller has to drop the old parent's entries with
// RemoveInheritedEvents and fetch the new ones with InheritEvents.
void CObject::SetParent(int32_t newParentIndex) {
    parentIndex = newParentIndex;
    CObject* next = newParentIndex >= 0 ? Object_Get(newParentIndex) : nullptr;
    if (next == this) next = nullptr;
    if (next == parent) return;
    if (parent) parent->children.Remove(index);
    parent = next;
    if (parent) parent->children.Insert(index, this);
}

// Goes from the nearest ancestor outwards and never replaces a key, so the nearest definition
// wins: if parent and grandparent both have Step 0, the parent's is taken. Walking the whole chain
// makes the result independent of whether the parent has inherited yet. The pointers are shared,
// not copied.
void CObject::InheritEvents() {
    Object_EventsChanged();
    int32_t steps = Object_Count() + 1;
    for (CObject* a = Object_Get(parentIndex); a && a != this && steps-- > 0; a = Object_Get(a->parentIndex)) {
        EventMap::Entry* entries = a->events.Entries();
        for (int32_t i = 0; i < a->events.Capacity(); ++i) {
            if (a->events.IsLive(i) && !events.Find(entries[i].key)) events.Insert(entries[i].key, entries[i].value);
        }
    }
}

void CObject::RemoveInheritedEvents() {
    Object_EventsChanged();
    // Keys are gathered first so that the map does not change while its entries are being walked.
    std::vector<int64_t> inherited;
    EventMap::Entry* entries = events.Entries();
    for (int32_t i = 0; i < events.Capacity(); ++i)
        if (events.IsLive(i) && entries[i].value->owner != index) inherited.push_back(entries[i].key);
    for (int64_t key : inherited) events.Remove(key);
}

namespace {

// Gives `self` the collision event `ev` for every descendant of `other` it has no event for,
// depth first.
void LinkToDescendants(CObject* self, CEvent* ev, CObject* other, int32_t depthLeft) {
    if (depthLeft <= 0) return;
    ChildMap::Entry* kids = other->children.Entries();
    for (int32_t i = 0; i < other->children.Capacity(); ++i) {
        if (!other->children.IsLive(i)) continue;
        CObject* child = kids[i].value;
        int64_t key = Event_Key(EVENT_COLLISION, child->index);
        // A child with an event already is skipped together with its subtree. With events for A
        // and its child B, A's event stops at B, and B's own event reaches B's children, whichever
        // is linked first.
        if (self->events.Find(key)) continue;
        self->events.Insert(key, ev);
        LinkToDescendants(self, ev, child, depthLeft - 1);
    }
}

}  // namespace

// Needs the children maps that SetParent fills, as descendants are found through them.
void CObject::LinkCollisionEvents() {
    if (flags & OBJECT_FLAG_EVENTS_LINKED) return;
    // Marked first, so a parent chain that loops back cannot recurse for ever.
    flags |= OBJECT_FLAG_EVENTS_LINKED;
    Object_EventsChanged();
    // The parent goes first so that its map already holds its linked entries when they are copied
    // below.
    if (parent && !(parent->flags & OBJECT_FLAG_EVENTS_LINKED)) parent->LinkCollisionEvents();

    // Collected before linking, because linking inserts into the very map being scanned, and the
    // new entries would themselves pass as own events.
    std::vector<std::pair<CEvent*, CObject*>> pairs;
    pairs.reserve(256);
    EventMap::Entry* entries = events.Entries();
    for (int32_t i = 0; i < events.Capacity(); ++i) {
        if (!events.IsLive(i) || entries[i].value->owner != index) continue;
        // The high word of the key is the type and the low word the other object:
        // 0x0000000400000007 is a collision with object 7.
        if (int32_t(uint64_t(entries[i].key) >> 32) != EVENT_COLLISION) continue;
        CObject* other = Object_Get(int32_t(uint32_t(entries[i].key)));
        if (other && other->children.Count() > 0) pairs.emplace_back(entries[i].value, other);
    }
    for (auto& [ev, other] : pairs) LinkToDescendants(this, ev, other, Object_Count() + 1);

    // Brings in what the parent gained by linking. If the parent collides with A, and B is a child
    // of A, the parent now has B too and passes it on here. The object's own links were made
    // above, so they take precedence.
    if (parent) {
        std::vector<std::pair<int64_t, CEvent*>> inherited;
        EventMap::Entry* pe = parent->events.Entries();
        for (int32_t i = 0; i < parent->events.Capacity(); ++i) {
            if (!parent->events.IsLive(i)) continue;
            if (int32_t(uint64_t(pe[i].key) >> 32) != EVENT_COLLISION) continue;
            if (!Object_Exists(int32_t(uint32_t(pe[i].key)))) continue;
            if (!events.Find(pe[i].key)) inherited.emplace_back(pe[i].key, pe[i].value);
        }
        for (auto& [key, ev] : inherited) events.Insert(key, ev);
    }
}
