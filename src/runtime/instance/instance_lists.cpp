// instance_lists.cpp - the lists that hold instances: the room's depth-ordered list, the
// deferred per-step arrays, and the instance-id table (chained buckets that double as it fills).
#include "runtime/instance/instance.h"

#include <initializer_list>

#include "runtime/memory/mapped_block.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/code/variables.h"
#include "runtime/object/object_registry.h"

InstanceArray g_InstancesObjectChanged;
InstanceArray g_InstancesDepthChanged;
InstanceArray g_InstancesActivated;
uint32_t g_EventPassCounter = 0;
uint32_t g_InstanceIdStamp = 0;
bool g_InstanceActivationChanged[2] = {false, false};

namespace {

// The table starts at this many buckets and doubles whenever it holds more than two instances per
// bucket, so that a chain stays short however many instances a room makes.
constexpr int32_t kFirstIdBuckets = 512;
constexpr int32_t kIdsPerBucket = 2;
constexpr int32_t kMostIdBuckets = int32_t(1) << 28;
constexpr int32_t kDeferredCapacity = 32;

// A bucket holds the first instance of its chain, which runs through the instances themselves (no
// node of its own per instance). Filing appends at the chain's end, reached by a walk of about two
// instances: instances filed under one id stay in filing order, so a look-up answers the first.
// The buckets live in pages of their own: a table outgrown is given back whole, not left resident.
CInstance** g_idBuckets = nullptr;
int32_t g_idBucketCount = 0;  // a power of two
int32_t g_idFiledCount = 0;

CInstance*& Bucket(int32_t id) { return g_idBuckets[static_cast<uint32_t>(id) & uint32_t(g_idBucketCount - 1)]; }

CInstance** IdTable_MakeBuckets(int32_t count) { return MappedBlock_Grow<CInstance*>(nullptr, 0, size_t(count)); }

void IdTable_FreeBuckets() {
    MappedBlock_Free(g_idBuckets, sizeof(CInstance*) * size_t(g_idBucketCount));
    g_idBuckets = nullptr;
    g_idBucketCount = g_idFiledCount = 0;
    ++g_InstanceIdStamp;
}

void IdTable_Make() {
    g_idBuckets = IdTable_MakeBuckets(kFirstIdBuckets);
    g_idBucketCount = g_idBuckets ? kFirstIdBuckets : 0;
    g_idFiledCount = 0;
    ++g_InstanceIdStamp;
}

void IdTable_Append(CInstance*& first, CInstance* inst) {
    inst->idNext = nullptr;
    CInstance** at = &first;
    while (*at) at = &(*at)->idNext;
    *at = inst;
}

// More buckets (a larger power of two), each chain's instances re-filed in their order: instances filed under the
// same id keep their relative order, so a look-up finds the same one as before. Every new chain
// takes its instances from one old chain only; that chain is reversed in place and each of its
// instances put in front of its new chain, which leaves them in their old order without walking
// to any chain's end. Without the memory for the new buckets the table stays as it is.
void IdTable_Grow(int32_t buckets) {
    CInstance** grown = IdTable_MakeBuckets(buckets);
    if (!grown) return;
    CInstance** old = g_idBuckets;
    const int32_t oldCount = g_idBucketCount;
    g_idBuckets = grown;
    g_idBucketCount = buckets;
    for (int32_t b = 0; b < oldCount; ++b) {
        CInstance* reversed = nullptr;
        CInstance* next;
        for (CInstance* inst = old[b]; inst; inst = next) {
            next = inst->idNext;
            inst->idNext = reversed;
            reversed = inst;
        }
        for (CInstance* inst = reversed; inst; inst = next) {
            next = inst->idNext;
            CInstance*& first = Bucket(inst->id);
            inst->idNext = first;
            first = inst;
        }
    }
    MappedBlock_Free(old, sizeof(CInstance*) * size_t(oldCount));
}

// The link that names a filed instance: in its id's chain, or in the chain of the id it was filed
// under before its id changed (it is about to be filed again).
CInstance** IdTable_LinkTo(CInstance* inst) {
    CInstance** at = &Bucket(inst->id);
    if (*at == inst) return at;  // the usual place: about two instances a chain
    for (CInstance* cur = *at; cur; cur = cur->idNext)
        if (cur->idNext == inst) return &cur->idNext;
    for (int32_t b = 0; b < g_idBucketCount; ++b)
        for (at = &g_idBuckets[b]; *at; at = &(*at)->idNext)
            if (*at == inst) return at;
    return nullptr;
}

void InstanceArray_Reserve(InstanceArray* a, int32_t capacity) {
    auto* items = static_cast<CInstance**>(MM_REALLOC(a->items, sizeof(CInstance*) * capacity));
    if (!items) return;  // refused: the array keeps its room, and its callers see it full
    a->items = items;
    a->capacity = capacity;
}

}  // namespace


// ----- room list -----

void CRoomInstanceList::InsertByDepth(CInstance* inst) {
    ++count;
    inst->sortedDepth = inst->depth;
    if (!first) {
        first = last = inst;
        inst->roomNext = inst->roomPrev = nullptr;
        return;
    }
    CInstance* at = last;
    while (at && inst->depth < at->sortedDepth) at = at->roomPrev;
    if (!at) {
        inst->roomPrev = nullptr;
        inst->roomNext = first;
        first->roomPrev = inst;
        first = inst;
        return;
    }
    inst->roomPrev = at;
    inst->roomNext = at->roomNext;
    if (at->roomNext) at->roomNext->roomPrev = inst;
    else last = inst;
    at->roomNext = inst;
}

void CRoomInstanceList::Append(CInstance* inst) {
    inst->roomNext = nullptr;
    inst->roomPrev = last;
    if (last) last->roomNext = inst;
    else first = inst;
    last = inst;
    ++count;
}

bool CRoomInstanceList::Remove(CInstance* inst) {
    // An instance that is not linked here leaves the list and its count alone.
    if (!inst->roomPrev && !inst->roomNext && first != inst) return false;
    if (inst->roomPrev) inst->roomPrev->roomNext = inst->roomNext;
    else if (first == inst) first = inst->roomNext;
    if (inst->roomNext) inst->roomNext->roomPrev = inst->roomPrev;
    else if (last == inst) last = inst->roomPrev;
    inst->roomNext = inst->roomPrev = nullptr;
    --count;
    return true;
}

// ----- deferred arrays -----

bool InstanceArray_Contains(const InstanceArray* a, const CInstance* inst) {
    for (int32_t i = 0; i < a->count; ++i)
        if (a->items[i] == inst) return true;
    return false;
}

void InstanceArray_Append(InstanceArray* a, CInstance* inst) {
    if (a->count >= a->capacity) InstanceArray_Reserve(a, a->capacity > 0 ? a->capacity * 2 : kDeferredCapacity);
    if (a->count >= a->capacity) return;  // refused growth (already reported)
    a->items[a->count++] = inst;
}

void InstanceArray_AppendUnique(InstanceArray* a, CInstance* inst) {
    if (!InstanceArray_Contains(a, inst)) InstanceArray_Append(a, inst);
}

void InstanceArray_Remove(InstanceArray* a, const CInstance* inst) {
    int32_t kept = 0;
    for (int32_t i = 0; i < a->count; ++i)
        if (a->items[i] != inst) a->items[kept++] = a->items[i];
    a->count = kept;
}

void InstanceArray_Free(InstanceArray* a) {
    if (a->items) MM_FREE(a->items);
    *a = InstanceArray{};
}

void Instance_RemoveFromDeferredLists(CInstance* inst) {
    InstanceArray_Remove(&g_InstancesObjectChanged, inst);
    InstanceArray_Remove(&g_InstancesDepthChanged, inst);
    InstanceArray_Remove(&g_InstancesActivated, inst);
}

// ----- instance-id table -----

void Instance_Init() {
    if (!g_idBuckets) IdTable_Make();
    for (InstanceArray* a : {&g_InstancesObjectChanged, &g_InstancesDepthChanged, &g_InstancesActivated}) {
        InstanceArray_Free(a);
        InstanceArray_Reserve(a, kDeferredCapacity);
    }
    g_InstanceActivationChanged[0] = g_InstanceActivationChanged[1] = false;
    // Variable access reaches an instance's members through its object record.
    Variable_SetInstanceObject([](CInstance* inst) -> JXObjectBase* { return inst; });
}

void Instance_Shutdown() {
    CInstance_DeleteAll();
    IdTable_FreeBuckets();
    for (InstanceArray* a : {&g_InstancesObjectChanged, &g_InstancesDepthChanged, &g_InstancesActivated})
        InstanceArray_Free(a);
}

void CInstance_Register(CInstance* inst) {
    if (!g_idBuckets) Instance_Init();
    if (!g_idBuckets) return;  // no memory for the table: the out-of-memory handler has heard of it
    CInstance_Unregister(inst);
    if (g_idFiledCount >= kIdsPerBucket * int64_t(g_idBucketCount) && g_idBucketCount < kMostIdBuckets)
        IdTable_Grow(g_idBucketCount * 2);
    inst->instanceFlags |= INSTANCE_FLAG_ID_FILED;
    IdTable_Append(Bucket(inst->id), inst);
    ++g_idFiledCount;
    ++g_InstanceIdStamp;
}

void CInstance_Unregister(CInstance* inst) {
    if (!(inst->instanceFlags & INSTANCE_FLAG_ID_FILED) || !g_idBuckets) return;
    // Chains are short (the table keeps about two instances per bucket): the one before is found
    // by walking from the bucket's first.
    if (CInstance** at = IdTable_LinkTo(inst)) *at = inst->idNext;
    inst->idNext = nullptr;
    inst->instanceFlags &= ~INSTANCE_FLAG_ID_FILED;
    --g_idFiledCount;
    ++g_InstanceIdStamp;
}

void CInstance_ReserveIds(int32_t count) {
    if (!g_idBuckets) Instance_Init();
    if (!g_idBuckets) return;
    int32_t buckets = g_idBucketCount;
    while (buckets < kMostIdBuckets && kIdsPerBucket * int64_t(buckets) < int64_t(g_idFiledCount) + count) buckets *= 2;
    if (buckets > g_idBucketCount) IdTable_Grow(buckets);
}

CInstance* CInstance_FindById(int32_t id) {
    if (id < 0 || !g_idBuckets) return nullptr;
    for (CInstance* i = Bucket(id); i; i = i->idNext)
        if (i->id == id) return i;
    return nullptr;
}

void CInstance_DeleteAll() {
    if (!g_idBuckets) return;
    for (int32_t b = 0; b < g_idBucketCount; ++b) {
        while (CInstance* inst = g_idBuckets[b]) {
            CInstance_Unregister(inst);
            delete inst;
        }
    }
}

namespace {

constexpr uint32_t kPassAgeTurn = uint32_t(1) << 30;    // a quarter of the stamp circle
constexpr uint32_t kPassAgeReach = uint32_t(1) << 29;   // the furthest an aged stamp lies behind

// Brings every instance's stamp that lies further behind the counter than kPassAgeReach up to
// that distance: still behind every pass of the last half billion, never ahead of one.
void AgePassStamps() {
    const uint32_t floor = g_EventPassCounter - kPassAgeReach;
    for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
        JXObjectBase* obj = ObjectRegistry.objects[i];
        if (!obj || obj->objectKind != OBJECT_KIND_INSTANCE) continue;
        auto* inst = static_cast<CInstance*>(obj);
        if (g_EventPassCounter - inst->eventPassStamp > kPassAgeReach) inst->eventPassStamp = floor;
    }
}

}  // namespace

uint32_t Instance_NextPassStamp() {
    const uint32_t stamp = g_EventPassCounter++;
    if (g_EventPassCounter % kPassAgeTurn == 0) AgePassStamps();
    return stamp;
}
