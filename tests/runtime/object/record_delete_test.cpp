// record_delete_test.cpp - deleting an object record through the object base, as the collector,
// the pool and the registry do: each kind runs its own destructor and gives its memory back the
// way it was taken (the sanitizer build checks the memory side and leaks).
#include <gtest/gtest.h>

#include "runtime/instance/instance_doubles.h"
#include "runtime/object/object.h"
#include "runtime/object/object_registry.h"
#include "runtime/object/object_services.h"
#include "runtime/object/script_ref.h"

namespace {

// Counts its deletion: a value owning one shows whether the record holding it let go of it.
class Held : public CValueOwned {
public:
    explicit Held(int* deleted) : m_deleted(deleted) {}
    ~Held() override { ++*m_deleted; }

private:
    int* m_deleted;
};

void Hold(RValue* v, int* deleted) { Value_SetPointer(v, new Held(deleted), true); }

// What the collector, the pool and the registry do. Out of line: a compiler that saw a record's
// own operator new beside this delete would take the pair for a mismatch (the destroying delete
// pairs them up at run time).
[[gnu::noinline]] void DeleteThroughBase(JXObjectBase* obj) { delete obj; }

int g_regexesFreed = 0;
int g_regexToken = 0;  // stands for a compiled pattern

class RecordDeleteTest : public ::testing::Test {
protected:
    doubles::World world;
    void SetUp() override {
        world.objects.objects[5];  // an object the instances bind to
        g_regexesFreed = 0;
        ObjectServices services;
        services.freeRegex = [](void* regex) {
            EXPECT_EQ(regex, &g_regexToken);
            ++g_regexesFreed;
        };
        Object_SetServices(&services);
    }
    void TearDown() override { Object_SetServices(nullptr); }
};

// A script object's three holdings: a slot-array entry (when it has slots), a member and its pattern.
void FillScriptObject(JXScriptObject* obj, int* deleted) {
    if (obj->slots) Hold(&obj->slots[1], deleted);
    Hold(obj->GetOrAddVariable(7), deleted);
    obj->regex = &g_regexToken;
}

TEST_F(RecordDeleteTest, EachKindRunsItsOwnDestructor) {
    struct Case {
        const char* name;
        JXObjectBase* (*make)(int* deleted);
        int held;     // values the record holds
        int regexes;  // patterns it holds
    };
    const Case cases[] = {
        {"plain object with slots", [](int* deleted) -> JXObjectBase* {
             JXScriptObject* obj = JXObjectBase_Alloc(2, KIND_UNSET, true);
             FillScriptObject(obj, deleted);
             return obj;
         }, 2, 1},
        {"accessor pair", [](int* deleted) -> JXObjectBase* {
             JXScriptObject* obj = JXObjectBase_Alloc(2, KIND_UNSET, true);
             obj->objectKind = OBJECT_KIND_ACCESSOR;
             FillScriptObject(obj, deleted);
             return obj;
         }, 2, 1},
        {"function object", [](int* deleted) -> JXObjectBase* {
             auto* fn = new CScriptRef(0, KIND_UNSET);
             FillScriptObject(fn, deleted);
             Hold(&fn->boundSelf, deleted);
             Hold(&fn->scopeValue, deleted);
             return fn;
         }, 3, 1},
        {"function object carved from a block", [](int* deleted) -> JXObjectBase* {
             // The second record of the block lies inside it: only the block may take it back
             // (the first is deleted with the registry at the end).
             CScriptRef_ReserveRecords(2);
             new CScriptRef(0, KIND_UNSET);
             auto* fn = new CScriptRef(0, KIND_UNSET);
             CScriptRef_ReserveRecords(0);
             FillScriptObject(fn, deleted);
             Hold(&fn->boundSelf, deleted);
             return fn;
         }, 2, 1},
        {"instance", [](int* deleted) -> JXObjectBase* {
             auto* inst = new CInstance(0, 0, 100001, 5, true);
             Hold(inst->GetOrAddVariable(7), deleted);
             return inst;
         }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deleted = 0;
        g_regexesFreed = 0;
        JXObjectBase* obj = c.make(&deleted);
        const int32_t slot = obj->registrySlot;
        ASSERT_GE(slot, 0);
        ASSERT_EQ(ObjectRegistry.objects[slot], obj);
        const int32_t registered = ObjectRegistry.count;
        DeleteThroughBase(obj);
        EXPECT_EQ(deleted, c.held);
        EXPECT_EQ(g_regexesFreed, c.regexes);
        EXPECT_NE(ObjectRegistry.objects[slot], obj);
        EXPECT_EQ(ObjectRegistry.count, registered - 1);
    }
}

TEST_F(RecordDeleteTest, InstanceDeletedThroughTheBaseLeavesItsTablesAndLists) {
    auto* inst = new CInstance(3, 4, 100001, 5, true);
    CInstance_Register(inst);
    // The blocks an instance makes on demand: motion state, collision-queue links, path state.
    inst->SetHSpeed(2);
    inst->CollisionNode();
    inst->PathState();
    ASSERT_EQ(CInstance_FindById(100001), inst);
    ASSERT_TRUE(world.objects.Holds(5, inst));
    const int removedBefore = world.collision.removed;
    DeleteThroughBase(inst);
    EXPECT_EQ(CInstance_FindById(100001), nullptr);
    EXPECT_TRUE(world.objects.objects[5].instances.empty());
    EXPECT_GT(world.collision.removed, removedBefore);
}

}  // namespace
