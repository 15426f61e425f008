// object_table.cpp - the object table (definitions by index), OBJT loading with parent linking,
// and the instance lists of each definition, which the instances reach as their object service.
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
#include "world/objects/object_definition.h"

namespace {

CHash* g_table = nullptr;
int32_t g_count = 0;

// Where an instance stands in the lists of its object and its ancestors: one node per list.
struct InstanceLinks {
    struct Link {
        ObjectInstanceNode node;
        ObjectInstanceList* list;
    };
    std::vector<Link> links;
};

struct InstanceKeyTraits {
    static uint32_t Hash(CInstance* key) {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return uint32_t(h >> 32);
    }
    static bool Equal(CInstance* a, CInstance* b) { return a == b; }
};
using LinkMap = CHashMap<CInstance*, InstanceLinks*, InstanceKeyTraits>;
LinkMap* g_links = nullptr;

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

void UnlinkAll(InstanceLinks* links) {
    for (auto& l : links->links) l.list->Unlink(&l.node);
    links->links.clear();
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
    void RemoveInstance(CObject* object, CInstance* inst) override { object->RemoveInstance(inst); }
};
ObjectDirectory g_directory;

}  // namespace

void CObject::AddInstance(CInstance* inst) {
    if (!g_links) g_links = new LinkMap(64);
    InstanceLinks* links;
    if (InstanceLinks** found = g_links->Find(inst)) {
        links = *found;
        UnlinkAll(links);  // an instance is in one object's lists at a time
    } else {
        links = new InstanceLinks();
        g_links->Insert(inst, links);
    }
    std::vector<ObjectInstanceList*> lists{&instances};
    int32_t steps = g_count + 1;
    for (CObject* o = this; o && steps-- > 0; o = o->parent) lists.push_back(&o->allInstances);
    // The nodes' addresses must not move once linked: size the vector before linking.
    links->links.resize(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        links->links[i].node.instance = inst;
        links->links[i].list = lists[i];
        lists[i]->Append(&links->links[i].node);
    }
}

void CObject::RemoveInstance(CInstance* inst) {
    if (!g_links) return;
    InstanceLinks** found = g_links->Find(inst);
    if (!found) return;
    InstanceLinks* links = *found;
    UnlinkAll(links);
    g_links->Remove(inst);
    delete links;
}

void Object_Init() {
    Object_FreeAll();
    g_table = new CHash(512);
    g_links = new LinkMap(64);
    g_count = 0;
}

void Object_FreeAll() {
    if (g_table) {
        // Inherited entries point at their ancestors' events: drop them while every event lives.
        std::vector<CObject*> all = AllObjects();
        for (CObject* o : all) o->RemoveInheritedEvents();
        for (CObject* o : all) delete o;
        delete g_table;
        g_table = nullptr;
    }
    if (g_links) {
        LinkMap::Entry* e = g_links->Entries();
        for (int32_t i = 0; i < g_links->Capacity(); ++i)
            if (g_links->IsLive(i)) delete e[i].value;
        delete g_links;
        g_links = nullptr;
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
    g_table->Delete(index);
    delete gone;
}

void Object_ClearInstanceLists() {
    if (g_links) {
        LinkMap::Entry* e = g_links->Entries();
        for (int32_t i = 0; i < g_links->Capacity(); ++i)
            if (g_links->IsLive(i)) delete e[i].value;
        g_links->Clear();
    }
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
