// object_table.cpp - the object table (definitions by index), OBJT loading with parent linking,
// and the instance lists of each definition, which the instances reach as their object service.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/code/data_image.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/load_log.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/hash_table.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"
#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/game_options.h"
#include "runtime/instance/instance_services.h"
#include "world/world_state.h"
#include "draw/sprite/sprite_table.h"
#include "world/builtins_sprite_resource.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"

namespace {

CHash* g_table = nullptr;
int32_t g_count = 0;

// Where an instance stands in the lists of its object and its ancestors: one block per instance
// (the instance points at it through objectLinks), a header, then one link per list. Link 0 is
// always the node in the own-instances list of the instance's object, so that walking those lists
// reaches every block.
struct InstanceLinks {
    int32_t count;
    int32_t capacity;
};
struct InstanceLink {
    ObjectInstanceNode node;
    ObjectInstanceList* list;
};
static_assert(sizeof(InstanceLinks) % alignof(InstanceLink) == 0);

InstanceLink* LinksOf(InstanceLinks* links) { return reinterpret_cast<InstanceLink*>(links + 1); }
InstanceLinks* BlockOfFirstNode(ObjectInstanceNode* node) {
    static_assert(offsetof(InstanceLink, node) == 0);
    return reinterpret_cast<InstanceLinks*>(reinterpret_cast<InstanceLink*>(node)) - 1;
}

// Link blocks come from free lists by size class (capacities 2, 4 and 8 cover an object with up to
// seven ancestors), carved from slabs that double in size and live until process end: a room that
// makes thousands of instances pays neither a general allocation per instance nor its header.
// Deeper chains take their block from the general allocator.
constexpr int32_t kLinkClasses = 3;
constexpr int32_t kLargestPooledCapacity = 2 << (kLinkClasses - 1);
constexpr size_t kFirstSlabBlocks = 64, kLargestSlabBlocks = 8192;

size_t BlockBytes(int32_t capacity) { return sizeof(InstanceLinks) + sizeof(InstanceLink) * static_cast<size_t>(capacity); }

struct LinkClass {
    void* freeList = nullptr;  // freed blocks chained through their first bytes
    uint8_t* next = nullptr;   // the untouched rest of the newest slab
    uint8_t* end = nullptr;
    size_t slabBlocks = kFirstSlabBlocks;
};
LinkClass g_linkClasses[kLinkClasses];
std::vector<void*> g_linkSlabs;  // kept so that every slab stays reachable

int32_t ClassOf(int32_t capacity) {
    int32_t c = 0;
    while ((2 << c) < capacity) ++c;
    return c;
}

void* TakeBlock(int32_t capacity) {
    LinkClass& k = g_linkClasses[ClassOf(capacity)];
    if (void* block = k.freeList) {
        k.freeList = *static_cast<void**>(block);
        return block;
    }
    const size_t bytes = BlockBytes(capacity);
    if (k.next == k.end) {
        // Only the blocks handed out are touched: the slab's pages fault in as the room fills.
        k.next = static_cast<uint8_t*>(::operator new(bytes * k.slabBlocks));
        g_linkSlabs.push_back(k.next);
        k.end = k.next + bytes * k.slabBlocks;
        if (k.slabBlocks < kLargestSlabBlocks) k.slabBlocks *= 2;
    }
    void* block = k.next;
    k.next += bytes;
    return block;
}

InstanceLinks* NewLinks(int32_t needed) {
    const bool pooled = needed <= kLargestPooledCapacity;
    const int32_t capacity = pooled ? 2 << ClassOf(needed) : needed;
    auto* links = static_cast<InstanceLinks*>(pooled ? TakeBlock(capacity) : ::operator new(BlockBytes(capacity)));
    links->count = 0;
    links->capacity = capacity;
    return links;
}

void FreeLinks(InstanceLinks* links) {
    if (links->capacity > kLargestPooledCapacity) {
        ::operator delete(links);
        return;
    }
    LinkClass& k = g_linkClasses[ClassOf(links->capacity)];
    *reinterpret_cast<void**>(links) = k.freeList;
    k.freeList = links;
}

void UnlinkAll(InstanceLinks* links) {
    InstanceLink* l = LinksOf(links);
    for (int32_t i = 0; i < links->count; ++i) l[i].list->Unlink(&l[i].node);
    links->count = 0;
}

// Unlinks the instance from every list and frees its block.
void DropLinks(CInstance* inst) {
    auto* links = static_cast<InstanceLinks*>(inst->objectLinks);
    if (!links) return;
    UnlinkAll(links);
    FreeLinks(links);
    inst->objectLinks = nullptr;
}

void ForEachObject(void (*fn)(CObject*)) {
    if (!g_table) return;
    const CHash::Bucket* buckets = g_table->Buckets();
    for (int32_t b = 0; b <= g_table->Mask(); ++b)
        for (CHash::Node* n = buckets[b].first; n; n = n->next) fn(static_cast<CObject*>(n->value));
}

std::vector<CObject*> AllObjects() {
    std::vector<CObject*> out;
    if (!g_table) return out;
    const CHash::Bucket* buckets = g_table->Buckets();
    for (int32_t b = 0; b <= g_table->Mask(); ++b)
        for (CHash::Node* n = buckets[b].first; n; n = n->next) out.push_back(static_cast<CObject*>(n->value));
    return out;
}

// The instances' view of the object table.
class ObjectDirectory final : public IObjectDirectory {
public:
    CObject* Find(int32_t objectIndex) override { return Object_Get(objectIndex); }
    ObjectTraits Traits(const CObject* object) override {
        ObjectTraits t;
        t.flags = object->flags;
        t.spriteIndex = object->spriteIndex;
        t.maskIndex = object->maskIndex;
        t.depth = object->depth;
        t.usesPhysics = object->usesPhysics;
        t.name = object->name ? object->name : "";
        return t;
    }
    bool Physics(const CObject* object, ObjectPhysics* out) override {
        if (!object->usesPhysics) return false;
        out->shapeKind = object->shapeKind;
        out->points = object->physicsPoints;
        out->pointCount = object->pointCount;
        out->density = object->density;
        out->restitution = object->restitution;
        out->linearDamping = object->linearDamping;
        out->angularDamping = object->angularDamping;
        out->friction = object->friction;
        out->group = object->collisionGroup;
        out->sensor = object->sensor;
        out->awake = object->awake;
        out->kinematic = object->kinematic;
        return true;
    }
    void AddInstance(CObject* object, CInstance* inst) override { object->AddInstance(inst); }
    // Whatever the object: an instance is in one object's lists at a time.
    void RemoveInstance(CObject*, CInstance* inst) override { DropLinks(inst); }
};
ObjectDirectory g_directory;

}  // namespace

void CObject::AddInstance(CInstance* inst) {
    // The own list, then the all-instances list of this object and each ancestor (a parent cycle
    // is cut after as many steps as there are objects).
    int32_t needed = 1;
    int32_t steps = g_count + 1;
    for (CObject* o = this; o && steps-- > 0; o = o->parent) ++needed;
    auto* links = static_cast<InstanceLinks*>(inst->objectLinks);
    if (links) UnlinkAll(links);  // an instance is in one object's lists at a time
    if (links && links->capacity < needed) {
        FreeLinks(links);
        links = nullptr;
    }
    if (!links) {
        links = NewLinks(needed);
        inst->objectLinks = links;
    }
    // The nodes' addresses must not move once linked: the block is sized before linking.
    InstanceLink* l = LinksOf(links);
    links->count = needed;
    l[0].list = &instances;
    steps = g_count + 1;
    int32_t i = 1;
    for (CObject* o = this; o && steps-- > 0; o = o->parent) l[i++].list = &o->allInstances;
    for (i = 0; i < needed; ++i) {
        l[i].node.instance = inst;
        l[i].list->Append(&l[i].node);
    }
}

void CObject::RemoveInstance(CInstance* inst) { DropLinks(inst); }

bool CObject::ListsInstance(const CInstance* inst) const {
    auto* links = static_cast<InstanceLinks*>(inst->objectLinks);
    if (!links) return false;
    const InstanceLink* l = LinksOf(links);
    for (int32_t i = 0; i < links->count; ++i)
        if (l[i].list == &allInstances) return true;
    return false;
}

namespace {

// Frees every instance's block (the instances stay, in no list).
void FreeAllLinks() {
    ForEachObject([](CObject* o) {
        ObjectInstanceNode* n = o->instances.first;
        while (n) {
            ObjectInstanceNode* next = n->next;
            InstanceLinks* links = BlockOfFirstNode(n);
            n->instance->objectLinks = nullptr;
            FreeLinks(links);
            n = next;
        }
    });
}

// Object definitions: the record layout follows the format version, and the header decides
// whether the collision pairs are tabled.
bool ObjectChunkReader(DataImage& image, const DataChunk& c) {
    g_World.headerOptionBit57 = (g_GameHeader.optionBits >> 57) & 1;
    const bool version2 = g_GameHeader.version2;
    g_World.rtreeCollisions = version2 || g_GameOptions.Bit(OPTION_RTREE_COLLISIONS);
    Instance_SetOptions({g_World.rtreeCollisions, version2 || g_GameOptions.Bit(OPTION_COLLISION_SWITCH), version2});
    return Object_Load(image, c, g_GameHeader.formatVersion);
}

}  // namespace

void Object_Init() {
    GameData_SetChunkReader(CHUNK_PASS_OWNER, DataTag("OBJT"), ObjectChunkReader);
    Sprite_SetInstanceBoxesHook(World_InvalidateSpriteBoxes);
    Object_FreeAll();
    Object_EventsChanged();
    g_table = new CHash(512);
    g_count = 0;
}

void Object_FreeAll() {
    Object_EventsChanged();
    if (g_table) {
        // Inherited entries point at their ancestors' events: drop them while every event lives.
        FreeAllLinks();
        std::vector<CObject*> all = AllObjects();
        for (CObject* o : all) o->RemoveInheritedEvents();
        for (CObject* o : all) delete o;
        delete g_table;
        g_table = nullptr;
    }
    g_count = 0;
}

CObject* Object_Get(int32_t index) { return g_table ? static_cast<CObject*>(g_table->Find(index)) : nullptr; }
bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }
int32_t Object_Count() { return g_count; }

const char* Object_GetName(int32_t index) {
    CObject* o = Object_Get(index);
    return o && o->name ? o->name : "<undefined>";
}

int32_t Object_Find(const char* name) {
    if (!g_table || !name) return -1;
    const CHash::Bucket* buckets = g_table->Buckets();
    for (int32_t b = 0; b <= g_table->Mask(); ++b)
        for (CHash::Node* n = buckets[b].first; n; n = n->next) {
            auto* o = static_cast<CObject*>(n->value);
            if (o->name && std::strcmp(o->name, name) == 0) return o->index;
        }
    return -1;
}

int32_t Object_Add() {
    if (!g_table) Object_Init();
    Object_EventsChanged();
    int32_t index = g_count++;
    auto* o = new CObject(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    o->SetName(name);
    g_table->Insert(index, o);
    return index;
}

void Object_Delete(int32_t index) {
    CObject* gone = Object_Get(index);
    if (!gone) return;
    Object_EventsChanged();
    // Nothing may keep pointing at the definition: its inherited events, its place as a parent
    // and as a child go with it.
    for (CObject* o : AllObjects()) {
        if (o == gone) continue;
        std::vector<int64_t> keys;
        EventMap::Entry* e = o->events.Entries();
        for (int32_t i = 0; i < o->events.Capacity(); ++i)
            if (o->events.IsLive(i) && e[i].value->owner == index) keys.push_back(e[i].key);
        for (int64_t k : keys) o->events.Remove(k);
        if (o->parent == gone) o->parent = nullptr;
        o->children.Remove(index);
    }
    // Nor may an instance: its own instances are left without an object (as after a change to an
    // index with none), and its descendants' instances leave its list for their own chains.
    std::vector<CInstance*> reached;
    for (ObjectInstanceNode* n = gone->allInstances.first; n; n = n->next) reached.push_back(n->instance);
    for (CInstance* inst : reached) {
        if (inst->object == gone || !inst->object) {
            DropLinks(inst);
            inst->object = nullptr;
        } else {
            inst->object->AddInstance(inst);
        }
    }
    g_table->Delete(index);
    delete gone;
    // The per-event lists and the collision pairs name the definition and the events its children
    // inherited from it: made again without them, no pass reaches what is gone.
    ObjectLists_Build();
}

void Object_ClearInstanceLists() {
    FreeAllLinks();
    ForEachObject([](CObject* o) {
        o->instances = ObjectInstanceList{};
        o->allInstances = ObjectInstanceList{};
    });
}

void Object_LinkParents() {
    ForEachObject([](CObject* o) {
        if (o->parentIndex < 0 || o->parentIndex > 99999) return;
        CObject* p = Object_Get(o->parentIndex);
        if (!p || p == o) return;
        o->parent = p;
        p->children.Insert(o->index, o);
    });
    uint64_t start = Timing_Time();
    ForEachObject([](CObject* o) { o->InheritEvents(); });
    ForEachObject([](CObject* o) { o->LinkCollisionEvents(); });
    MainConsole->Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
}

bool Object_Load(const DataImage& image, const DataChunk& chunk, int32_t formatVersion) {
    if (!g_table) Object_Init();
    Object_EventsChanged();
    ChunkCursor cursor(image, chunk);
    uint32_t count;
    if (!cursor.U32(&count) || count > cursor.Remaining() / 4) {
        Load_Damaged(chunk, "object count larger than the chunk");
        return false;
    }
    g_count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record;
        if (!cursor.U32(&record)) return false;
        if (record == 0) continue;
        if (record < chunk.offset || record >= chunk.End()) {
            Load_Damaged(chunk, "object record outside the chunk");
            return false;
        }
        // Owned here until the table takes it: a damage report may unwind through this loop.
        auto o = std::make_unique<CObject>(int32_t(i));
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        if (!o->Load(image, chunk, record, formatVersion) || !image.ReadU32(record, &nameOffset) ||
            !image.StringAt(nameOffset, &name)) {
            if (!name && nameOffset) Load_Damaged(chunk, "object name outside the file");
            return false;
        }
        o->SetName(name);
        if (CObject* old = Object_Get(int32_t(i))) {
            g_table->Delete(int32_t(i));
            delete old;
        }
        g_table->Insert(int32_t(i), o.release());
    }
    Object_LinkParents();
    return true;
}

bool Object_Prepare() {
    char line[64];
    std::snprintf(line, sizeof line, "Preparing %d objects:\n", g_count);
    Load_Log(line);
    return true;
}

void Object_InstallDirectory() {
    InstanceServices services = Instance_Services();
    services.objects = &g_directory;
    Instance_SetServices(services);
}
