// instance.cpp - CInstance construction and destruction, binding to an object definition
// (including instance_change), copying, activation, and the sprite, mask and alarm accessors.
#include "runtime/instance/instance.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <new>

#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/memory/record_slab.h"
#include "runtime/object/object_registry.h"
#include "runtime/support/seam_registry.h"

namespace {

// A room without physics has no world; the script object model and the profiler install their
// members when they run.
Seam<InstanceServices> g_services{"Instance_SetServices", SeamNeed::kAlways, &InstanceServices::physics,
                                  &InstanceServices::onInstanceCreated, &InstanceServices::profileBegin,
                                  &InstanceServices::profileEnd};
InstanceOptions g_options;

// A self-linked node stands for "in no list", so ListNode_Unlink can run on it without a test: its
// neighbours are the node itself.
void ListNode_Reset(InstanceListNode* n) {
    n->next = n;
    n->prev = n;
}

// Joins the two neighbours, then links the node to itself. A second call therefore writes only to
// the node, which the destructor relies on when Detach has already taken it out of its queue.
void ListNode_Unlink(InstanceListNode* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    ListNode_Reset(n);
}

// The links block holding a node at `offset` bytes from its start.
InstanceCollisionLinks* LinksAtOffset(InstanceListNode* node, size_t offset) {
    // Plain byte arithmetic with no check: the node must be a member of an InstanceCollisionLinks
    // at exactly this offset, or the result points at unrelated memory.
    return reinterpret_cast<InstanceCollisionLinks*>(reinterpret_cast<char*>(node) - offset);
}

// Answers default traits when there is no object service or no object, so callers can read the
// fields without a null test.
ObjectTraits TraitsOf(const CObject* object) {
    return g_services.objects && object ? g_services.objects->Traits(object) : ObjectTraits{};
}

CObject* FindObject(int32_t index) { return g_services.objects ? g_services.objects->Find(index) : nullptr; }

void ObjectAdd(CObject* object, CInstance* inst) {
    if (g_services.objects && object) g_services.objects->AddInstance(object, inst);
}
void ObjectRemove(CObject* object, CInstance* inst) {
    // An instance whose object went missing (an object change to an index with no object) is
    // still in the lists it was put in.
    if (g_services.objects && (object || inst->objectLinks)) g_services.objects->RemoveInstance(object, inst);
}

void CollisionRemove(CInstance* inst) {
    if (g_services.collision) g_services.collision->RemoveInstance(inst);
}

const IMaskSprite* SpriteGet(int32_t index) { return g_services.sprites ? g_services.sprites->Get(index) : nullptr; }

}  // namespace

CInstance* CInstance::FromCollisionNode(InstanceListNode* node) {
    return LinksAtOffset(node, offsetof(InstanceCollisionLinks, collisionNode))->owner;
}
// Must be given a moved node, as FromCollisionNode must be given a collision node. With 8-byte
// pointers movedNode lies 16 bytes into the block, so mixing the two up reads owner 16 bytes away
// from its place.
CInstance* CInstance::FromMovedNode(InstanceListNode* node) {
    return LinksAtOffset(node, offsetof(InstanceCollisionLinks, movedNode))->owner;
}

// Every instance pays for the whole record: keep it from growing unnoticed (lower the bound with
// each field that leaves it).
static_assert(sizeof(void*) != 8 || sizeof(CInstance) <= 160, "the instance record grew");

#if defined(RUNNER_PLAIN_MALLOC) || defined(__SANITIZE_ADDRESS__)
#define INSTANCE_PLAIN_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INSTANCE_PLAIN_NEW 1
#endif
#endif

namespace {
#ifndef INSTANCE_PLAIN_NEW
// A megabyte of address space at a time (about 3,000 records); only what is handed out is brought in.
constinit RecordSlab g_instanceSlab(sizeof(CInstance), size_t{1} << 20);
constinit RecordSlab g_linksSlab(sizeof(InstanceCollisionLinks), size_t{1} << 18);
// Every moving, turned, faded or timed instance has a state block: exact-size slots as for the records.
constinit RecordSlab g_stateSlab(sizeof(InstanceState), size_t{1} << 18);
#endif

// The slab hands out raw storage, so the block is constructed in place, which gives every field
// its default. A refused allocation throws, as plain new does, so callers never see null.
InstanceState* NewState() {
#ifndef INSTANCE_PLAIN_NEW
    void* p = g_stateSlab.Alloc();
    if (!p) throw std::bad_alloc();
    return new (p) InstanceState;
#else
    return new InstanceState;
#endif
}

// The destructor is called by hand because the slab only takes the storage back; it frees the
// alarm block. The links and rare blocks are plain pointers here and must be released by the
// caller first.
void DeleteState(InstanceState* state) {
#ifndef INSTANCE_PLAIN_NEW
    state->~InstanceState();
    g_stateSlab.Free(state);
#else
    delete state;
#endif
}

// The record's state word tells a bare links block by its low bit.
static_assert(alignof(InstanceCollisionLinks) >= 2 && alignof(InstanceState) >= 2);

// The block comes back uninitialised; CollisionLinks fills in every field before anything else can
// read it.
InstanceCollisionLinks* NewCollisionLinks() {
#ifndef INSTANCE_PLAIN_NEW
    void* p = g_linksSlab.Alloc();
    if (!p) throw std::bad_alloc();
    return static_cast<InstanceCollisionLinks*>(p);
#else
    return static_cast<InstanceCollisionLinks*>(::operator new(sizeof(InstanceCollisionLinks)));
#endif
}

// Nothing is destructed, since the block holds only pointers and a number. Both nodes must be
// unlinked beforehand, or their neighbours would keep pointing into freed storage.
void DeleteCollisionLinks(InstanceCollisionLinks* links) {
#ifndef INSTANCE_PLAIN_NEW
    g_linksSlab.Free(links);
#else
    ::operator delete(links);
#endif
}
}  // namespace

// Made on the first call and then kept at the same address for the life of the record. That
// matters because neighbouring queue nodes point straight into the block, even after State() moves
// its ownership to a state block.
InstanceCollisionLinks* CInstance::CollisionLinks() {
    if (InstanceCollisionLinks* links = LinksIfAny()) return links;
    InstanceCollisionLinks* links = NewCollisionLinks();
    ListNode_Reset(&links->collisionNode);
    ListNode_Reset(&links->movedNode);
    links->owner = this;
    links->collisionStamp = -1;
    // With a state block the links hang off it; otherwise the record's own word holds them,
    // tagged. A block at 0x1000 is stored as 0x1001, and LinksIfAny clears the low bit again to
    // get the address.
    if (InstanceState* state = StateIfAny()) state->links = links;
    else m_stateWord = reinterpret_cast<uintptr_t>(links) | kBareLinks;
    return links;
}

// Only requests of exactly the record's size go to the slab. operator delete makes the same test,
// and the two must stay alike so that storage returns to the allocator it came from.
void* CInstance::operator new(size_t size) {
#ifndef INSTANCE_PLAIN_NEW
    if (size == sizeof(CInstance)) {
        if (void* p = g_instanceSlab.Alloc()) return p;
        throw std::bad_alloc();
    }
#endif
    return ::operator new(size);
}

void CInstance::operator delete(void* p, [[maybe_unused]] size_t size) {
#ifndef INSTANCE_PLAIN_NEW
    if (size == sizeof(CInstance)) {
        g_instanceSlab.Free(p);
        return;
    }
#endif
    ::operator delete(p);
}

// Does in two steps what a delete expression would do, naming the record's size so that the
// storage goes back to the slab. The cast is unchecked: obj must really be a CInstance.
void Instance_DeleteRecord(JXObjectBase* obj) {
    auto* inst = static_cast<CInstance*>(obj);
    inst->~CInstance();
    CInstance::operator delete(inst, sizeof(CInstance));
}

RecordSlab* Instance_Slab() {
#ifndef INSTANCE_PLAIN_NEW
    return &g_instanceSlab;
#else
    return nullptr;
#endif
}

const ISpriteLibrary* g_InstanceSprites = nullptr;

// The sprite library is kept twice, in the services and in g_InstanceSprites for the header's
// inline SkeletonFree. Both are set here so that they agree.
void Instance_SetServices(const InstanceServices& services) {
    g_services = services;
    g_InstanceSprites = services.sprites;
}
const InstanceServices& Instance_Services() { return g_services; }
void Instance_SetOptions(const InstanceOptions& options) { g_options = options; }
const InstanceOptions& Instance_Options() { return g_options; }

// m_open records whether a begin call was made, so a profiler installed while the mark is alive
// does not receive an end without its begin.
InstanceProfileMark::InstanceProfileMark(int32_t kind, int32_t id) : m_open(g_services.profileBegin != nullptr) {
    if (m_open) g_services.profileBegin(kind, id);
}
InstanceProfileMark::~InstanceProfileMark() {
    if (m_open && g_services.profileEnd) g_services.profileEnd();
}

// Binds the object, puts the defaults back, then registers the record with the object registry and
// the collector. The id is only stored: filing it in the id table takes a separate
// CInstance_Register call.
CInstance::CInstance(float px, float py, int32_t newId, int32_t objectIndex, bool addToLists)
    : JXObjectBase(OBJECT_KIND_INSTANCE, KIND_UNSET),
      eventPassStamp(g_EventPassCounter), id(newId), object_index(objectIndex), x(px), y(py), xstart(px),
      ystart(py), xprevious(px), yprevious(py) {
    AssignObject(objectIndex, addToLists);
    // Binding may have touched the image and motion state through the sprite; a new instance
    // starts from the defaults whatever its object did.
    ResetFieldDefaults();
    x = px;
    y = py;
    xstart = xprevious = px;
    ystart = yprevious = py;
    id = newId;
    // The kind (set by the base) comes before registration: a collection that runs from here on
    // (an allocation in the creation hook, torture mode) must see an instance, which the
    // collector never pools.
    ObjectRegistry_Add(this);
    generation = 0;
    creationStamp = GC_CurrentStamp();
    GC_NoteNewObject(this);
    if (g_services.onInstanceCreated) g_services.onInstanceCreated(this);
}

// Leaves the mask index, alarms, links and rare state alone; the mask index in particular has just
// come from the object and must survive the constructor's call. The values have to match the
// initialisers of InstanceState, which an instance without a block reads instead.
void CInstance::ResetFieldDefaults() {
    image_index = 0;
    image_speed = 1;
    InstanceState* s = StateIfAny();
    if (!s) return;  // everything else is at its default already
    s->image_xscale = s->image_yscale = 1;
    s->image_angle = 0;
    s->image_alpha = 1;
    s->image_blend = 0xFFFFFF;
    s->direction = s->speed = 0;
    s->friction = 0;
    s->gravity = 0;
    s->gravity_direction = 270;
    s->hspeed = s->vspeed = 0;
}

// Detach comes first because it still needs the rare block, the object and the id. The links go
// before the state block, since LinksIfAny may have to read their address from it.
CInstance::~CInstance() {
    Detach();
    if (InstanceCollisionLinks* links = LinksIfAny()) {
        // The collision service took the nodes out of its queues (Detach); a queue that outlived
        // its service must not keep a node of freed memory either.
        ListNode_Unlink(&links->collisionNode);
        ListNode_Unlink(&links->movedNode);
        DeleteCollisionLinks(links);
    }
    if (InstanceState* state = StateIfAny()) {
        // The rare block has no destructor of its own; Detach has already freed the path state and
        // released the pose it pointed to.
        delete state->rare;
        DeleteState(state);
    }
    // From here on the accessors read the shared defaults instead of following a pointer to freed
    // storage.
    m_stateWord = 0;
    GC_ForgetEverywhere(this);
    ObjectRegistry_Remove(this);
}

// Releases what ties the instance to other systems but keeps the record and its state block, so a
// destroyed instance that is still referenced can be read. Each pointer is cleared once its target
// is given up, which is what makes a second run harmless.
void CInstance::Detach() {
    Instance_RemoveFromDeferredLists(this);
    if (CPhysicsObject* body = PhysicsBody(); body && g_services.physics) g_services.physics->DeleteObject(body);
    SetPhysicsBody(nullptr);
    if (CInstanceRare* rare = RareIfAny()) {
        delete rare->pathState;
        rare->pathState = nullptr;
    }
    CollisionRemove(this);
    ObjectRemove(object, this);
    object = nullptr;
    SetSkeleton(nullptr);
    // A deleted instance must never be found by id again.
    CInstance_Unregister(this);
    CollisionRemove(this);
}

void CInstance_Destroy(CInstance* inst) {
    if (!inst) return;
    // A record with a negative registry slot is deleted at once even under the generational
    // collector. Since the record may or may not outlive this call, the caller should not use the
    // pointer afterwards.
    if (!GC_IsGenerational() || inst->registrySlot < 0) {
        delete inst;
        return;
    }
    inst->Detach();
    inst->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    inst->flags |= OBJECT_FLAG_RELEASED;
}

// Sets the flag and also tells the collision service, when there is one. Changes to the sprite,
// the object or the solid bit come through here so that both happen together.
void CInstance::MarkBoxDirty() {
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    if (g_services.collision) g_services.collision->MarkMoved(this);
}

// The solid, visible and persistent bits and the collision-tree membership an object implies.
void CInstance::BindObjectTraits(const ObjectTraits& t) {
    // Solid goes through SetSolidFlag rather than a plain bit write because it also decides
    // whether the instance stays with the collision service.
    SetSolidFlag((t.flags & OBJECT_FLAG_SOLID) != 0, t.flags);
    SetInstanceFlag(INSTANCE_FLAG_VISIBLE, (t.flags & OBJECT_FLAG_VISIBLE) != 0);
    SetInstanceFlag(INSTANCE_FLAG_PERSISTENT, (t.flags & OBJECT_FLAG_PERSISTENT) != 0);
}

// Turning solid marks the box, which reports the instance to the collision service. Turning
// non-solid removes it from there, unless the service treats all objects as targets or the
// object's own flags include OBJECT_FLAGS_COLLISIONS.
void CInstance::SetSolidFlag(bool solid, uint32_t objectFlags) {
    if (solid) {
        instanceFlags |= INSTANCE_FLAG_SOLID;
        MarkBoxDirty();
        return;
    }
    instanceFlags &= ~INSTANCE_FLAG_SOLID;
    const bool allTargets = g_services.collision && g_services.collision->AllObjectsAreTargets();
    if (!allTargets && !(objectFlags & OBJECT_FLAGS_COLLISIONS)) CollisionRemove(this);
}

void CInstance::RestoreSavedTraits(uint32_t savedFlags) {
    SetInstanceFlag(INSTANCE_FLAG_VISIBLE, (savedFlags & INSTANCE_FLAG_VISIBLE) != 0);
    const bool solid = (savedFlags & INSTANCE_FLAG_SOLID) != 0;
    // Called only when the bit differs, because SetSolidFlag marks the box or drops the instance
    // from the collision service even when the bit stays the same.
    if (solid != ((instanceFlags & INSTANCE_FLAG_SOLID) != 0)) SetSolidFlag(solid, TraitsOf(object).flags);
}

// Leaves the old object's lists at once, unlike SetObjectIndex, which defers that to RelinkLists.
// When the index names no object, the function returns with object null and the sprite, mask,
// depth and flags as they were.
void CInstance::AssignObject(int32_t objectIndex, bool addToLists) {
    object_index = objectIndex;
    if (object) {
        ObjectRemove(object, this);
        object = nullptr;
    }
    if (object_index == -1) object_index = 0;
    object = FindObject(objectIndex);
    if (!object) return;
    if (addToLists) ObjectAdd(object, this);
    const ObjectTraits t = TraitsOf(object);
    StoreMaskIndex(t.maskIndex);
    depth = static_cast<float>(t.depth);
    BindObjectTraits(t);
    SetSpriteIndex(t.spriteIndex);
    // SetSpriteIndex returns early when the sprite is unchanged, so the box is marked here as
    // well: the mask index may have changed on its own.
    MarkBoxDirty();
}

// Takes on the new object's traits immediately but leaves the instance in the old object's lists.
// The entry in g_InstancesObjectChanged records that those lists are out of date until RelinkLists
// runs.
void CInstance::SetObjectIndex(int32_t objectIndex) {
    InstanceArray_AppendUnique(&g_InstancesObjectChanged, this);
    // Only the first object left is remembered, since that is the one whose lists still hold the
    // instance. Changing from A to B to C before a relink keeps A here, and RelinkLists then
    // removes it from A and adds it to C.
    if (object && !PreviousObject()) Rare()->previousObject = object;
    object_index = objectIndex;
    object = FindObject(objectIndex);
    if (!object) return;
    const ObjectTraits t = TraitsOf(object);
    StoreMaskIndex(t.maskIndex);
    if (!g_options.version2) depth = static_cast<float>(t.depth);
    BindObjectTraits(t);
    SetSpriteIndex(t.spriteIndex);
    if (!g_options.version2) InstanceArray_AppendUnique(&g_InstancesDepthChanged, this);
    // The old body goes before a new one is made, and its pointer is cleared even when the new
    // object does not use physics.
    if (CPhysicsObject* body = PhysicsBody()) {
        if (g_services.physics) g_services.physics->DestroyBody(body);
        SetPhysicsBody(nullptr);
    }
    if (t.usesPhysics) CreatePhysicsBody(g_services.physics);
    MarkBoxDirty();
}

// Completes an object change: out of the lists of the object first left, into those of the current
// one. Clearing previousObject lets the next change record its own starting object.
void CInstance::RelinkLists(CRoomInstanceList* activeList) {
    if (CObject* previous = PreviousObject()) {
        ObjectRemove(previous, this);
        RareIfAny()->previousObject = nullptr;
    }
    ObjectAdd(object, this);
    // Re-sorted only where it is linked: an instance outside the list (one that runs a layer's
    // script) must not be put into it.
    if (!(instanceFlags & INSTANCE_FLAG_DEACTIVATED) && activeList && activeList->Remove(this)) activeList->InsertByDepth(this);
}

// A reactivated instance is reported as moved when the collision tree is in use. The change flags
// are raised only when the bit really flips, so repeating the same value causes no list
// maintenance.
void CInstance::SetDeactivated(bool on) {
    const bool was = (instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
    if (g_options.collisionTree && was && !on && g_services.collision) g_services.collision->MarkMoved(this);
    SetInstanceFlag(INSTANCE_FLAG_DEACTIVATED, on);
    if (was != on) g_InstanceActivationChanged[0] = g_InstanceActivationChanged[1] = true;
}

// Leaves the old object's lists while object still names it, then takes over the source's fields
// and binding. The id is copied without touching the id table, so a record that is already filed
// must be registered again before it is looked up.
void CInstance::CopyFrom(const CInstance* src, bool addToLists) {
    ObjectRemove(object, this);
    object = nullptr;
    SetFrameCountMemory(-1);
    id = src->id;
    sprite_index = src->sprite_index;
    image_index = src->image_index;
    image_speed = src->image_speed;
    StoreState(&InstanceState::image_xscale, src->ImageXScale());
    StoreState(&InstanceState::image_yscale, src->ImageYScale());
    StoreState(&InstanceState::image_angle, src->ImageAngle());
    StoreState(&InstanceState::image_alpha, src->ImageAlpha());
    SetImageBlend(src->ImageBlend());
    StoreMaskIndex(src->MaskIndex());
    depth = src->depth;
    x = src->x, y = src->y, xstart = src->xstart, ystart = src->ystart;
    xprevious = src->xprevious, yprevious = src->yprevious;
    // Motion values are stored raw: the public setters for speed, direction and their components
    // recompute one another, which could alter the source's exact numbers.
    StoreState(&InstanceState::direction, src->Direction());
    StoreState(&InstanceState::speed, src->Speed());
    SetFriction(src->Friction());
    SetGravityDirection(src->GravityDirection());
    SetGravity(src->Gravity());
    StoreState(&InstanceState::hspeed, src->HSpeed());
    StoreState(&InstanceState::vspeed, src->VSpeed());
    // A clean source has a valid box, which is copied just below, so the dirty bit can be cleared
    // here.
    if (src->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) MarkBoxDirty();
    else instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    bbox_left = src->bbox_left, bbox_top = src->bbox_top, bbox_right = src->bbox_right, bbox_bottom = src->bbox_bottom;
    object_index = src->object_index;
    object = src->object;
    if (addToLists) ObjectAdd(object, this);
    // A state block is made for alarms only if the source has some; otherwise alarms this record
    // already had are dropped so that none keeps counting.
    if (src->HasAlarms()) State()->alarm.CopyFrom(src->StateIfAny()->alarm);
    else if (InstanceState* state = StateIfAny()) state->alarm.Reset();
    CopyMembersFrom(src);
    // Bits in INSTANCE_FLAGS_OWN (0xF10000) stay with this record and the rest come from the
    // source. With 0x10018 in the source and 0x200020 here, the result is 0x200018: the source's
    // filed bit is left out and this record's hover state is kept.
    instanceFlags = (src->instanceFlags & ~INSTANCE_FLAGS_OWN) | (instanceFlags & INSTANCE_FLAGS_OWN);
    if (const CInstancePathState* from = src->PathStateIfAny()) {
        CInstancePathState* p = PathState();
        *p = *from;
        p->path_position = Motion_ClampPathPosition(p->path_position);
    }
    SetCreationCodes(src->CreationCode(), src->PreCreationCode());
    // Each record releases the pose it holds, so the copy gets a pose of its own instead of
    // sharing the source's. A stale pose is not copied.
    if (const ISkeletonPose* pose = src->FittingSkeleton()) SetSkeleton(pose->Copy());
    layer = src->layer;
}

// The new index is stored before GetSkeletonInstance runs, because that function looks the sprite
// up through it. The frame count memory is forgotten so that GetImageIndex does not rescale
// against the old sprite.
void CInstance::SetSpriteIndex(int32_t index) {
    if (index == sprite_index) return;
    SetFrameCountMemory(-1);
    sprite_index = index;
    // The pose belongs to the sprite left: it goes even when the new index names no sprite.
    SetSkeleton(nullptr);
    int32_t n = 0;
    if (const IMaskSprite* s = SpriteGet(index)) {
        n = s->FrameCount();
        GetSkeletonInstance();
    }
    // Compares the whole frame number: with 4 frames, 3.7 is kept and 4.0 goes back to 0. A
    // missing sprite counts as 0 frames, so an index of zero or more becomes 0.
    if (static_cast<int64_t>(image_index) >= n) image_index = 0;
    MarkBoxDirty();
}

void CInstance::StoreMaskIndex(int32_t index) {
    if (StateIfAny() || index != -1) State()->mask_index = index;
}

// The collision service is told only after the new mask is stored, so it does not see the old one
// if it looks at once.
void CInstance::SetMaskIndex(int32_t index) {
    if (index == MaskIndex()) return;
    instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    StoreMaskIndex(index);
    if (g_services.collision) g_services.collision->MarkMoved(this);
}

// For a skeleton sprite the count comes from the pose, which may be created by this call; that is
// why the method is not const.
float CInstance::GetImageNumber() {
    const IMaskSprite* s = SpriteGet(sprite_index);
    if (!s) return 0;
    if (s->Type() == SPRITE_TYPE_SKELETON) return static_cast<float>(s->PoseFrameCount(GetSkeletonInstance(), 0));
    return static_cast<float>(s->FrameCount());
}

// Keeps the animation at the same relative place when the pose's frame count changes. Going from
// 10 frames to 15 gives a ratio of 1.5: image index 5 becomes 7.5, and frame position 5 becomes 7
// after truncation. The first call finds a memory of -1, so it only records the count.
float CInstance::GetImageIndex() {
    ISkeletonPose* skeleton = CurrentSkeleton();
    if (!skeleton) return image_index;
    const float n = GetImageNumber();
    const float m = FrameCountMemory();
    if (n > 0 && m > 0 && n != m) {
        const float ratio = n / m;
        image_index = image_index * ratio;
        skeleton->SetFramePosition(std::trunc(ratio * skeleton->FramePosition()));
    }
    SetFrameCountMemory(n);
    return image_index;
}

const ISkeletonPose* CInstance::FittingSkeleton() const {
    const ISkeletonPose* pose = Skeleton();
    const IMaskSprite* s = pose ? SpriteGet(sprite_index) : nullptr;
    return s && s->PoseIsCurrent(pose) ? pose : nullptr;
}

ISkeletonPose* CInstance::CurrentSkeleton() {
    if (!Skeleton() || FittingSkeleton()) return Skeleton();
    SetSkeleton(nullptr);
    return nullptr;
}

// CurrentSkeleton runs first and discards a stale pose, so a replaced sprite gets a new one here.
ISkeletonPose* CInstance::GetSkeletonInstance() {
    if (ISkeletonPose* pose = CurrentSkeleton()) return pose;
    const IMaskSprite* s = SpriteGet(sprite_index);
    if (!s || s->Type() != SPRITE_TYPE_SKELETON) return nullptr;
    SetSkeleton(s->NewPose());
    return Skeleton();
}

// The range is tested here because InstanceAlarms::Get indexes its block unchecked.
int32_t CInstance::GetAlarm(int32_t i) const {
    const InstanceState* state = StateIfAny();
    return state && i >= 0 && i < INSTANCE_ALARM_COUNT ? state->alarm.Get(i) : -1;
}

void CInstance::SetAlarm(int32_t i, int32_t value) {
    if (i < 0 || i >= INSTANCE_ALARM_COUNT || (!StateIfAny() && value == -1)) return;
    State()->alarm.Set(i, value);
}

// Takes over the given pose and releases the one held before. The new pointer is stored first, so
// the record does not name the old pose while it is being released. Clearing a pose that was never
// made allocates nothing.
void CInstance::SetSkeleton(ISkeletonPose* pose) {
    if (!RareIfAny() && !pose) return;
    CInstanceRare* rare = Rare();
    ISkeletonPose* old = rare->skeleton;
    rare->skeleton = pose;
    if (old) old->Release();
}

namespace {

// Whether a value is the default bit for bit (so that -0 and NaNs are kept as stored).
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

// Constant-initialised, so it can be read during the start-up of other globals. Its rare pointer
// must stay null: RareIfAny reads it for every instance without a state block.
constinit const InstanceState kInstanceStateDefaults{};

void CInstance::StoreState(float InstanceState::*field, float v) {
    if (StateIfAny() || !SameBits(v, kInstanceStateDefaults.*field)) State()->*field = v;
}

void CInstance::SetFriction(float v) { StoreState(&InstanceState::friction, v); }
void CInstance::SetGravity(float v) { StoreState(&InstanceState::gravity, v); }
void CInstance::SetGravityDirection(float v) { StoreState(&InstanceState::gravity_direction, v); }
void CInstance::SetImageAlpha(float v) { StoreState(&InstanceState::image_alpha, v); }
void CInstance::StoreImageTransform(float xscale, float yscale, float angle, float alpha) {
    StoreState(&InstanceState::image_xscale, xscale);
    StoreState(&InstanceState::image_yscale, yscale);
    StoreState(&InstanceState::image_angle, angle);
    StoreState(&InstanceState::image_alpha, alpha);
}
void CInstance::SetImageBlend(uint32_t v) {
    if (StateIfAny() || v != 0xFFFFFF) State()->image_blend = v;
}

void CInstance::SetFrameCountMemory(float n) {
    if (StateIfAny() || n != -1) State()->frameCountMemory = n;
}

InstanceState* CInstance::State() {
    if (InstanceState* state = StateIfAny()) return state;
    InstanceState* state = NewState();
    state->links = LinksIfAny();  // a bare links block moves under the new block as it is
    // Written only after LinksIfAny has read the old word, which may hold the sole pointer to a
    // bare links block. References taken earlier through StateOrDefaults still point at the shared
    // defaults, not at this block.
    m_stateWord = reinterpret_cast<uintptr_t>(state);
    return state;
}

// Makes the state block too if there is none, so setters that only clear a pointer test RareIfAny
// first and allocate nothing.
CInstanceRare* CInstance::Rare() {
    InstanceState* state = State();
    if (!state->rare) state->rare = new CInstanceRare;
    return state->rare;
}

// The codes are borrowed: deleting the instance frees the rare block but not what these two
// pointers name.
void CInstance::SetCreationCodes(CCode* creation, CCode* preCreation) {
    if (!RareIfAny() && !creation && !preCreation) return;
    CInstanceRare* rare = Rare();
    rare->creationCode = creation;
    rare->preCreationCode = preCreation;
}

void CInstance::SetPhysicsBody(CPhysicsObject* body) {
    if (!RareIfAny() && !body) return;
    Rare()->physicsBody = body;
}

InstanceAlarms::~InstanceAlarms() { MM_FREE(m_values); }

// The index is not checked here; CInstance::SetAlarm does that. Once made, the block stays even if
// every counter returns to -1, so Any() remains true until Reset.
void InstanceAlarms::Set(int32_t i, int32_t v) {
    if (!m_values) {
        if (v == -1) return;
        m_values = static_cast<int32_t*>(MM_ALLOC(sizeof(int32_t) * INSTANCE_ALARM_COUNT, false));
        if (!m_values) return;  // refused: the alarms stay unset
        // All slots start as off before the requested one is written: a first Set(3, 30) leaves 30
        // in slot 3 and -1 in the other eleven.
        for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) m_values[k] = -1;
    }
    m_values[i] = v;
}

void InstanceAlarms::Reset() {
    MM_FREE(m_values);
    // Cleared so that Any() answers false and the destructor does not free the same block again.
    m_values = nullptr;
}

void InstanceAlarms::CopyFrom(const InstanceAlarms& other) {
    if (this == &other) return;
    if (!other.m_values) {
        Reset();
        return;
    }
    // Going through Set makes the block at the first counter that is not -1. Values skipped before
    // that point are still right, because the new block is filled with -1.
    for (int32_t k = 0; k < INSTANCE_ALARM_COUNT; ++k) Set(k, other.m_values[k]);
}
