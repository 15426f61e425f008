// object_test.cpp - the object model: allocation and the free pool, the registry, members and
// their slots, dispose on free, function objects, and write barriers on every member store.
// CI also runs this program with RUNNER_GC_TORTURE=1 (generation 0 collected before every
// allocation), so every object a test keeps across an allocation is rooted.
#include "runtime/object/object_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/memory/memory_manager.h"

namespace {

class ObjectModel : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        StartGenerational();
    }
};

StringRecord* StringOf(const RValue* v) { return v->Kind() == KIND_STRING ? v->str : nullptr; }

}  // namespace

TEST_F(ObjectModel, AllocFromEmptyPoolIsRegisteredPlainObject) {
    JXScriptObject* obj = NewRooted();
    EXPECT_TRUE(IsRegistered(obj));
    EXPECT_EQ(obj->Slots(), nullptr);
    EXPECT_EQ(obj->generation, 0);
    EXPECT_EQ(obj->objectKind, OBJECT_KIND_PLAIN);
    EXPECT_TRUE(obj->IsExtensible());
    EXPECT_EQ(obj->NewSlotKind(), KIND_UNSET);
}

TEST_F(ObjectModel, PooledRecordReuse) {
    struct Case {
        int32_t firstN;
        int32_t secondN;
        uint32_t kind;
        bool withSlots;
        int32_t wantCapacity;
    };
    const Case cases[] = {
        {0, 4, KIND_UNSET, true, 4},       // grown to n with slots wanted
        {6, 2, KIND_UNSET, false, 6},      // smaller n: capacity stays
        {0, 3, KIND_UNDEFINED, true, 3},   // slots made, kinds left as cleared memory
    };
    for (const Case& c : cases) {
        JXScriptObject* first = JXObjectBase_Alloc(c.firstN, KIND_UNSET, false);
        JXObjectBase_Free(first, false);
        EXPECT_EQ(JXObjectBase_PoolHead(), first);
        JXScriptObject* again = Rooted(JXObjectBase_Alloc(c.secondN, c.kind, c.withSlots));
        EXPECT_EQ(again, first);
        EXPECT_TRUE(IsRegistered(again));
        EXPECT_EQ(again->SlotCount(), c.secondN);
        EXPECT_EQ(again->slotCapacity, c.wantCapacity);
        EXPECT_EQ(again->Slots() != nullptr, c.withSlots);
        EXPECT_EQ(again->NewSlotKind(), c.kind);
        if (c.withSlots) {
            for (int32_t i = 0; i < c.secondN; ++i)
                EXPECT_EQ(again->Slots()[i].kind, c.kind == KIND_UNDEFINED ? KIND_NUMBER : c.kind);
        }
    }
}

TEST_F(ObjectModel, ReusedRecordForgetsItsPreviousLife) {
    JXScriptObject* obj = JXObjectBase_Alloc(0, KIND_UNDEFINED, false);
    obj->flags = OBJECT_FLAG_DISPOSED;  // frozen and already disposed
    obj->SetClassName("Arguments");
    obj->SetGetOwnPropertyHook([](JXObjectBase*, RValue*, const char*) {});
    JXObjectBase_Free(obj, false);
    JXScriptObject* again = Rooted(JXObjectBase_Alloc(0, KIND_UNSET, false));
    ASSERT_EQ(again, obj);
    EXPECT_EQ(again->flags, OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(again->NewSlotKind(), KIND_UNSET);
    EXPECT_EQ(again->GetOrAddVariable(2)->Kind(), KIND_UNSET);
    EXPECT_EQ(again->ClassName(), nullptr);
    EXPECT_EQ(again->GetOwnPropertyHook(), nullptr);
}

// Objects share their class record: changing one object's name or hook must leave every other
// object of the old combination as it was, and equal combinations must meet on one record, also
// past the table's size and when several threads ask at once.
TEST_F(ObjectModel, ClassRecordsAreSharedButChangedPerObject) {
    JXObjectBase* a = NewRooted();
    JXObjectBase* b = NewRooted();
    auto getter = [](JXObjectBase*, RValue*, const char*) {};
    a->SetClass({"Widget", nullptr, nullptr, nullptr});
    b->SetClassName("Widget");
    EXPECT_EQ(a->objectClass, b->objectClass);
    b->SetGetOwnPropertyHook(getter);
    EXPECT_EQ(a->GetOwnPropertyHook(), nullptr);
    EXPECT_EQ(b->GetOwnPropertyHook(), +getter);
    EXPECT_STREQ(b->ClassName(), "Widget");
    a->SetClassName("Gadget");
    EXPECT_STREQ(b->ClassName(), "Widget");
    a->SetClassName(nullptr);
    EXPECT_EQ(a->objectClass, &kJXObjectNoClass);

    // Far more distinct names than the lock-free table holds, asked for from four threads.
    static char names[600][8];
    for (int i = 0; i < 600; ++i) std::snprintf(names[i], sizeof names[i], "c%d", i);
    const JXObjectClass* seen[4][600];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &seen] {
            for (int k = 0; k < 600; ++k) {
                constexpr int kStride[4] = {1, 7, 11, 13};  // prime to 600: each thread in its own order
                const int i = (k * kStride[t]) % 600;
                seen[t][i] = JXObjectClass_Intern({names[i], nullptr, nullptr, nullptr});
            }
        });
    for (std::thread& th : threads) th.join();
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(seen[0][i]->className, names[i]);
        for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t][i], seen[0][i]) << i;
        EXPECT_EQ(JXObjectClass_Intern({names[i], nullptr, nullptr, nullptr}), seen[0][i]);
    }
}

TEST_F(ObjectModel, RegistryGrowsByHalfAndReusesFreedSlotFirst) {
    EXPECT_EQ(ObjectRegistry.capacity, 128);
    std::vector<JXObjectBase*> objs;
    for (int i = 0; i < 128; ++i) objs.push_back(NewRooted());
    EXPECT_EQ(ObjectRegistry.capacity, 128);
    EXPECT_EQ(ObjectRegistry.count, 128);
    JXObjectBase* extra = NewRooted();
    EXPECT_EQ(ObjectRegistry.capacity, 192);
    EXPECT_EQ(extra->registrySlot, 128);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(ObjectRegistry.objects[i], objs[static_cast<size_t>(i)]);

    // Freeing slot 5 lowers the hint below the last slot handed out: it is taken next.
    JXObjectBase* victim = objs[5];
    roots.erase(std::find(roots.begin(), roots.end(), victim));
    JXObjectBase_Free(victim, false);
    EXPECT_EQ(ObjectRegistry.freeHint, 5);
    JXObjectBase* next = NewRooted();
    EXPECT_EQ(next->registrySlot, 5);
    EXPECT_EQ(ObjectRegistry.count, 129);
}

TEST_F(ObjectModel, MemberSlots) {
    JXScriptObject* obj = NewRooted();
    EXPECT_EQ(obj->FindVariableSlot(3), nullptr);  // never creates
    RValue* slot = obj->GetOrAddVariable(3);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->kind, KIND_UNSET);
    EXPECT_EQ(slot->flags, 0u);
    EXPECT_EQ(obj->GetVariableSlot(3), slot);
    EXPECT_EQ(obj->FindVariableSlot(3), slot);

    // A member keeps its address while others come and go within the map's size, and its
    // value moves with it when the map grows.
    Value_SetReal(slot, 3.5);
    obj->GetOrAddVariable(10);
    EXPECT_EQ(obj->FindVariableSlot(3), slot);
    for (int32_t id = 11; id < 60; ++id) obj->GetOrAddVariable(id);
    ASSERT_NE(obj->FindVariableSlot(3), nullptr);
    EXPECT_EQ(obj->FindVariableSlot(3)->val, 3.5);
    EXPECT_EQ(obj->FindVariableSlot(59)->kind, KIND_UNSET);

    // An object with a slot array addresses it directly; numbers past it go to the map.
    JXScriptObject* arr = Rooted(JXObjectBase_Alloc(4, KIND_UNDEFINED, true));
    EXPECT_EQ(arr->GetVariableSlot(2), &arr->Slots()[2]);
    RValue* outside = arr->GetVariableSlot(9);
    ASSERT_NE(outside, nullptr);
    EXPECT_NE(outside, &arr->Slots()[3] + 6);
}

// A member copied into a new member of its own object: the addition grows the map, which moves
// the member being copied, and the copy still takes its value and one reference.
TEST_F(ObjectModel, MemberCopiedIntoItsOwnObjectAcrossGrowth) {
    JXScriptObject* obj = NewRooted();
    RValue text;
    Value_InitUndefined(&text);
    Value_SetString(&text, "copied across a growth");
    obj->AddValue("m0", &text, PROP_WRITABLE);
    for (const char* name : {"m1", "m2", "m3", "m4"}) obj->AddReal(name, 1, PROP_WRITABLE);
    const int32_t capacity = obj->variableMap->Capacity();
    obj->AddValue("copy", obj->FindVariable("m0"), PROP_ENUMERABLE);
    EXPECT_GT(obj->variableMap->Capacity(), capacity);
    const RValue* copy = obj->FindVariable("copy");
    ASSERT_EQ(copy->Kind(), KIND_STRING);
    EXPECT_EQ(copy->str, text.str);
    EXPECT_EQ(copy->flags, PROP_ENUMERABLE);
    EXPECT_EQ(text.str->refCount.load(), 3);
    Value_Free(&text);
}

TEST_F(ObjectModel, MembersByName) {
    JXScriptObject* obj = NewRooted();
    NameId("known");
    EXPECT_FALSE(obj->HasVariable("known"));
    RValue* fresh = obj->FindVariable("known");  // an id, not a member yet: a new unset slot
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->kind, KIND_UNSET);
    EXPECT_FALSE(obj->HasVariable("known"));     // the slot exists but is unset
    EXPECT_EQ(obj->FindVariable("never-named"), nullptr);

    obj->AddReal("known", 2.5, PROP_WRITABLE);
    EXPECT_TRUE(obj->HasVariable("known"));
    EXPECT_EQ(fresh->val, 2.5);
    EXPECT_EQ(fresh->flags, PROP_WRITABLE);

    struct Case {
        const char* name;
        void (*add)(JXObjectBase*, const char*);
        uint32_t kind;
        double val;
    };
    const Case cases[] = {
        {"i", [](JXObjectBase* o, const char* n) { o->AddInt(n, 7, 1); }, KIND_NUMBER, 7.0},
        {"b", [](JXObjectBase* o, const char* n) { o->AddBool(n, true, 1); }, KIND_BOOL, 1.0},
        {"r", [](JXObjectBase* o, const char* n) { o->AddReal(n, -3.25, 1); }, KIND_NUMBER, -3.25},
    };
    for (const Case& c : cases) {
        c.add(obj, c.name);
        RValue* v = obj->FindVariable(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->kind, c.kind) << c.name;
        EXPECT_EQ(v->val, c.val) << c.name;
        EXPECT_EQ(v->flags, 1u) << c.name;
    }

    obj->AddString("s", "text", 7);
    obj->AddString("s", "replaced", 7);  // the first record is released
    RValue* s = obj->FindVariable("s");
    ASSERT_NE(StringOf(s), nullptr);
    EXPECT_STREQ(s->str->text, "replaced");
    EXPECT_EQ(s->str->refCount.load(), 1);
}

TEST_F(ObjectModel, NonExtensibleObjectIgnoresAdds) {
    JXScriptObject* obj = NewRooted();
    JXObjectBase* other = NewRooted();
    obj->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    RValue text;
    Value_InitUnset(&text);
    Value_SetString(&text, "x");
    obj->AddString("a", "x", 1);
    obj->AddValue("b", &text, 1);
    obj->AddInt("c", 1, 1);
    obj->AddReal("d", 1, 1);
    obj->AddObject("e", other, 1);
    obj->AddPointer("f", nullptr, 1);
    obj->AddBool("g", true, 1);
    EXPECT_EQ(obj->variableMap, nullptr);
    EXPECT_EQ(text.str->refCount.load(), 1);
    Value_Free(&text);
}

TEST_F(ObjectModel, AddValueAndCopyVariablesShareStrings) {
    JXObjectBase* src = NewRooted();
    RValue text;
    Value_InitUnset(&text);
    Value_SetString(&text, "shared");
    src->AddValue("t", &text, 5);
    src->AddInt("n", 4, 1);
    EXPECT_EQ(text.str->refCount.load(), 2);

    JXObjectBase* copy = NewRooted();
    copy->CopyVariables(src);
    EXPECT_EQ(text.str->refCount.load(), 3);
    RValue* t = copy->FindVariable("t");
    EXPECT_EQ(t->str, text.str);
    EXPECT_EQ(t->flags, 5u);
    EXPECT_NE(t, src->FindVariable("t"));  // own slots
    EXPECT_EQ(copy->FindVariable("n")->val, 4.0);

    JXObjectBase_Free(copy, false);
    roots.pop_back();
    EXPECT_EQ(text.str->refCount.load(), 2);
    Value_Free(&text);
}

TEST_F(ObjectModel, FreedRecordKeepsItsEmptiedMap) {
    JXScriptObject* obj = JXObjectBase_Alloc(0, KIND_UNSET, false);
    RValue* a = obj->GetOrAddVariable(1);
    Value_SetString(a, "released with the record");
    obj->GetOrAddVariable(2);
    const CVariableMap* map = obj->variableMap;
    JXObjectBase_Free(obj, true);
    // keep map: a capacity-8 map stays with the pooled record, emptied
    ASSERT_EQ(obj->variableMap, map);
    EXPECT_EQ(obj->variableMap->Count(), 0);
    JXObjectBase* again = NewRooted();
    ASSERT_EQ(again, obj);
    RValue* c = again->GetOrAddVariable(5);
    EXPECT_TRUE(again->variableMap->Holds(c));
    EXPECT_EQ(c->kind, KIND_UNSET);
}

TEST_F(ObjectModel, FreeCallsDisposeOnceAndNeverDuringFreeAll) {
    auto totalCalls = [this] {
        int n = 0;
        for (auto& [obj, calls] : disposeCalls) n += calls;
        return n;
    };
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* obj = JXObjectBase_Alloc(0, KIND_UNSET, false);
    obj->prototype = proto;
    JXObjectBase_Free(obj, false);
    EXPECT_EQ(disposeCalls[obj], 1);
    EXPECT_EQ(totalCalls(), 1);

    // An object with a slot array (an element store) has no dispose.
    JXScriptObject* store = JXObjectBase_Alloc(2, KIND_UNDEFINED, true);
    store->prototype = proto;
    JXObjectBase_Free(store, false);
    EXPECT_EQ(totalCalls(), 1);

    // Already disposed (by the collector): freeing does not call it again.
    JXScriptObject* disposed = JXObjectBase_Alloc(0, KIND_UNSET, false);
    disposed->prototype = proto;
    disposed->flags |= OBJECT_FLAG_DISPOSED;
    JXObjectBase_Free(disposed, false);
    EXPECT_EQ(totalCalls(), 1);

    JXScriptObject* late = Rooted(JXObjectBase_Alloc(0, KIND_UNSET, false));
    late->prototype = proto;
    GC_FreeAllObjects();
    EXPECT_EQ(totalCalls(), 1);
    EXPECT_EQ(ObjectRegistry.count, 0);
    roots.clear();
}

TEST_F(ObjectModel, ScriptRefLifecycle) {
    RValue v;
    Value_InitUnset(&v);
    CScriptRef* fn = Value_SetNewScriptRef(&v);
    ASSERT_NE(fn, nullptr);
    Rooted(fn);
    EXPECT_EQ(v.kind, KIND_OBJECT);
    EXPECT_EQ(v.obj, fn);
    EXPECT_TRUE(IsRegistered(fn));
    EXPECT_EQ(fn->objectKind, OBJECT_KIND_FUNCTION);
    EXPECT_EQ(fn->scopeValue.kind, KIND_UNSET);
    EXPECT_EQ(fn->boundSelf.kind, KIND_UNSET);
    int32_t poolBefore = JXObjectBase_PoolCount();
    roots.pop_back();
    JXObjectBase_Free(fn, false);  // deleted, never pooled
    EXPECT_EQ(JXObjectBase_PoolCount(), poolBefore);
    EXPECT_EQ(ObjectRegistry.count, 0);
}

// A set-up that makes many function records in a row has them carved from one block: each is a
// full function object, deleted as any other (by a free or by the collector), and the block goes
// back to the memory manager once the last of its records is deleted.
TEST_F(ObjectModel, ReservedScriptRefsComeFromOneBlockGivenBackWithTheLast) {
    constexpr int kReserved = 1000;  // a block well above the pools' sizes: counted as heap bytes
    const int64_t heapBefore = MemoryManager::TotalHeapBytes();
    // A block nothing was carved from goes back as soon as the carving ends.
    CScriptRef_ReserveRecords(kReserved);
    EXPECT_GT(MemoryManager::TotalHeapBytes(), heapBefore);
    CScriptRef_ReserveRecords(0);
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), heapBefore);

    CScriptRef_ReserveRecords(kReserved);
    std::vector<CScriptRef*> made;
    for (int i = 0; i < kReserved + 1; ++i) {
        if (i == kReserved) CScriptRef_ReserveRecords(0);
        RValue v;
        Value_InitUnset(&v);
        CScriptRef* fn = Value_SetNewScriptRef(&v);
        ASSERT_NE(fn, nullptr);
        Rooted(fn);
        made.push_back(fn);
        EXPECT_TRUE(IsRegistered(fn));
        EXPECT_EQ(fn->objectKind, OBJECT_KIND_FUNCTION);
    }
    for (int i = 1; i < kReserved; ++i) ASSERT_EQ(made[i], made[i - 1] + 1) << "record " << i << " carved in turn";
    // The block is the heap block the first record starts (the heap's total also moves with the
    // registry, the members and the collector's lists).
    EXPECT_TRUE(MemoryManager::IsManaged(made[0]));
    EXPECT_NE(made[kReserved], made[kReserved - 1] + 1) << "made after the carving ended";
    // Members of their own, as any function object has.
    made[3]->GetVariableSlot(NameId("length"))->kind = KIND_NUMBER;
    // Every other record freed by itself, the rest (and the one made after) by the collector.
    roots.clear();
    for (int i = 0; i < kReserved; i += 2) {
        roots.push_back(made[i + 1]);
        JXObjectBase_Free(made[i], false);
    }
    EXPECT_TRUE(MemoryManager::IsManaged(made[0])) << "the block stays while records live in it";
    roots.clear();
    GC_CollectFull();
    EXPECT_EQ(ObjectRegistry.count, 0);
    EXPECT_FALSE(MemoryManager::IsManaged(made[0])) << "the block went back with its last record";
}

TEST_F(ObjectModel, NewObjectValueUsesInstanceVariableCount) {
    Object_SetInstanceVariableCount(12);
    RValue v;
    Value_InitUnset(&v);
    JXObjectBase* obj = Rooted(Value_SetNewObject(&v));
    EXPECT_EQ(v.kind, KIND_OBJECT);
    EXPECT_EQ(obj->SlotCount(), 12);
    EXPECT_EQ(obj->Slots(), nullptr);
    EXPECT_TRUE(IsRegistered(obj));
    Object_SetInstanceVariableCount(0);
}

// Every way a member store can hold a young object in an old container must pass the write
// barrier: the young objects below are reachable only through the old container. Each gets its
// own mark at once, before the next allocation, so that under torture (a collection before every
// allocation) a young object freed for a missed barrier shows as emptied or as reused by a later
// one.
TEST_F(ObjectModel, YoungMembersOfOldContainerSurviveCollections) {
    JXObjectBase* old = NewRooted();
    old->generation = 3;  // as the global object is made
    roots.clear();
    GC_Generation(3)->Remember(old);
    auto mark = [](JXObjectBase* young, double n) { young->AddReal("mark", n, 1); };

    JXScriptObject* viaAddObject = JXObjectBase_Alloc(0, KIND_UNSET, false);
    old->AddObject("a", viaAddObject, 7);
    mark(viaAddObject, 1);

    RValue tmp;
    Value_InitUnset(&tmp);
    JXObjectBase* viaAddValue = Value_SetNewObject(&tmp);
    old->AddValue("b", &tmp, 7);
    mark(viaAddValue, 2);

    GC_PushContext(old);
    RValue* member = old->GetOrAddMember("c");
    JXObjectBase* viaNewObject = Value_SetNewObject(member);
    mark(viaNewObject, 3);
    RValue* fnMember = old->GetOrAddMember("d");
    CScriptRef* viaNewScriptRef = Value_SetNewScriptRef(fnMember);
    mark(viaNewScriptRef, 4);
    RValue* assigned = old->GetOrAddMember("e");
    Value_Assign(assigned, &tmp);  // a second holder of viaAddValue, through assignment
    GC_PopContext();

    JXObjectBase* young[] = {viaAddObject, viaAddValue, viaNewObject, viaNewScriptRef};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 20; ++j) JXObjectBase_Free(JXObjectBase_Alloc(0, KIND_UNSET, false), false);
        GC_CollectGeneration(0, i, true);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(IsRegistered(young[i])) << i;
        RValue* m = young[i]->FindVariable("mark");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, KIND_NUMBER) << i;
        EXPECT_EQ(m->val, i + 1.0) << i;
    }
    EXPECT_EQ(old->FindVariable("a")->obj, viaAddObject);
    EXPECT_EQ(old->FindVariable("b")->obj, viaAddValue);
    EXPECT_EQ(old->FindVariable("e")->obj, viaAddValue);
}

// CI runs this program a second time with RUNNER_GC_TORTURE=1: that run must really collect
// before every allocation, or it proves nothing.
TEST_F(ObjectModel, TortureFollowsTheEnvironment) {
    const char* env = std::getenv("RUNNER_GC_TORTURE");
    const bool wanted = env && std::strcmp(env, "1") == 0;
    EXPECT_EQ(GC_TortureEnabled(), wanted);
    const uint32_t stamp = GC_GetStatus().stamp;
    NewRooted();
    EXPECT_EQ(GC_GetStatus().stamp, stamp + (wanted ? 1u : 0u));
}
