// ds_gc_test.cpp - objects held in ds containers, nested ones included, stay alive through young
// and full collections, and become collectable once their container is destroyed.
#include "runtime/object/object_fixture.h"

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_tables.h"

namespace {

class DsCollector : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        GC_SetTorture(false);
        Ds_Init();  // after the collector's start-up, which forgets every root source
    }
    void TearDown() override {
        Ds_Shutdown();
        ObjectFixture::TearDown();
    }
    static RValue ObjectValue(JXObjectBase* obj) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = KIND_OBJECT;
        v.obj = obj;
        return v;
    }
};

TEST_F(DsCollector, ContainersKeepTheirObjects) {
    StartGenerational(true);
    struct Case {
        const char* name;
        void (*store)(const RValue* v);
    };
    const Case cases[] = {
        {"list", [](const RValue* v) { g_DsLists.Get(DsList_Create())->Add(v); }},
        {"map key", [](const RValue* v) {
             RValue n;
             n.v64 = 0, n.flags = 0, n.kind = KIND_NUMBER;
             g_DsMaps.Get(DsMap_Create())->Add(v, &n);
         }},
        {"map value nested in a list", [](const RValue* v) {
             int32_t inner = DsMap_Create();
             RValue k;
             k.v64 = 0, k.flags = 0, k.kind = KIND_NUMBER;
             g_DsMaps.Get(inner)->Add(&k, v);
             DsList_AddMap(DsList_Create(), inner);
         }},
        {"grid", [](const RValue* v) { g_DsGrids.Get(DsGrid_Create(2, 2))->SetCell(1, 1, v); }},
        {"stack", [](const RValue* v) { g_DsStacks.Get(DsStack_Create())->Push(v); }},
        {"queue", [](const RValue* v) {
             auto* q = new CDS_Queue();
             q->Enqueue(v);
             g_DsQueues.Store(q);
         }},
        {"priority", [](const RValue* v) {
             auto* p = new CDS_Priority();
             p->Add(v, v);
             g_DsPriorities.Store(p);
         }},
    };
    for (const Case& c : cases) {
        JXScriptObject* held = JXObjectBase_Alloc(0, KIND_UNSET, false);
        RValue v = ObjectValue(held);
        c.store(&v);
        GC_CollectGeneration(0, 0, true);
        GC_WaitForThread();
        EXPECT_TRUE(IsRegistered(held)) << c.name << " young";
        GC_CollectFull();
        EXPECT_TRUE(IsRegistered(held)) << c.name << " full";
        DS_FreeAll();
        GC_CollectFull();
        EXPECT_EQ(held->registrySlot, -1) << c.name << " after the containers went";
    }
}

// A deleted entry may wait in its map a while before it is unlinked: the collector must not see
// the object it held, while plain entries deleted around it wait too.
TEST_F(DsCollector, DeletedMapEntriesKeepNoObject) {
    StartGenerational(true);
    JXScriptObject* held = JXObjectBase_Alloc(0, KIND_UNSET, false);
    RValue object = ObjectValue(held);
    RValue numbers[4];
    for (int i = 0; i < 4; ++i) numbers[i].v64 = 0, numbers[i].flags = 0, numbers[i].kind = KIND_NUMBER, numbers[i].val = i;
    CDS_Map* map = g_DsMaps.Get(DsMap_Create());
    for (int i = 0; i < 3; ++i) map->Add(&numbers[i], &numbers[i]);
    map->Add(&numbers[3], &object);
    map->Delete(&numbers[0]);
    map->Delete(&numbers[3]);
    map->Delete(&numbers[1]);
    GC_CollectFull();
    GC_WaitForThread();
    EXPECT_EQ(held->registrySlot, -1);
    EXPECT_EQ(map->GetCount(), 1);
}

}  // namespace
