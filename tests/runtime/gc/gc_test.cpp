// gc_test.cpp - the generational collector: the header switch, the write barrier, sweeps through
// the "GC Thread" and back through the pool, dispose, full collections, promotion and the frame
// policy.
#include "runtime/object/object_fixture.h"

#include <set>
#include <string>
#include <vector>

#include "runtime/code/variables_object.h"
#include "runtime/instance/instance.h"

namespace {

class Collector : public ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        GC_SetTorture(false);  // these tests count exactly what each collection does
    }

    JXScriptObject* NewGarbage() { return JXObjectBase_Alloc(0, KIND_UNSET, false); }

    bool InSet(int32_t g, JXObjectBase* obj) { return GC_Generation(g)->remembered->Find(obj) != nullptr; }

    int32_t RememberedTotal() {
        int32_t n = 0;
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) n += GC_Generation(g)->remembered->Count();
        return n;
    }
};

}  // namespace

TEST_F(Collector, HeaderBitClearMakesEveryCallDoNothing) {
    JXScriptObject* old = JXObjectBase_Alloc(0, KIND_UNSET, false);
    old->generation = 3;
    JXScriptObject* young = JXObjectBase_Alloc(0, KIND_UNSET, false);
    GC_StartThread();
    const uint32_t stamp = GC_GetStatus().stamp;

    struct Case {
        const char* name;
        void (*run)(JXObjectBase* old, JXObjectBase* young);
    };
    const Case cases[] = {
        {"barrier", [](JXObjectBase* o, JXObjectBase* y) { GC_WriteBarrier(o, y); }},
        {"push context", [](JXObjectBase* o, JXObjectBase*) { GC_PushContext(o); }},
        {"collect generation", [](JXObjectBase*, JXObjectBase*) { GC_CollectGeneration(0, 0, true); }},
        {"frame collect", [](JXObjectBase*, JXObjectBase*) { GC_FrameCollect(); }},
        {"full collect", [](JXObjectBase*, JXObjectBase*) { GC_CollectFull(); }},
        {"reset", [](JXObjectBase*, JXObjectBase*) { GC_Reset(); }},
        {"free all", [](JXObjectBase*, JXObjectBase*) { GC_FreeAllObjects(); }},
        {"allocate under torture", [](JXObjectBase*, JXObjectBase*) {
             GC_SetTorture(true);
             JXObjectBase_Free(JXObjectBase_Alloc(0, KIND_UNSET, false), false);
             GC_SetTorture(false);
         }},
    };
    for (const Case& c : cases) {
        c.run(old, young);
        GCStatus s = GC_GetStatus();
        EXPECT_EQ(s.stamp, stamp) << c.name;
        EXPECT_EQ(s.frameCounter, 0) << c.name;
        EXPECT_EQ(s.requested, 0) << c.name;
        EXPECT_EQ(GC_GetContext(), nullptr) << c.name;
        EXPECT_EQ(RememberedTotal(), 0) << c.name;
        EXPECT_TRUE(IsRegistered(old)) << c.name;
        EXPECT_TRUE(IsRegistered(young)) << c.name;
    }
}

TEST_F(Collector, WriteBarrierFillsRememberedSets) {
    struct Case {
        int32_t containerGen;
        int32_t storedGen;
        std::set<int32_t> storedIn;
        std::set<int32_t> containerIn;
    };
    const Case cases[] = {
        {3, 0, {0}, {1, 2}},
        {2, 0, {0}, {1}},
        {3, 1, {1}, {2}},
        {1, 0, {0}, {}},
        {0, 3, {}, {}},  // older object into a younger container: nothing
        {2, 2, {}, {}},
    };
    StartGenerational(false);
    for (const Case& c : cases) {
        GC_Reset();
        JXScriptObject* container = NewRooted();
        JXScriptObject* stored = NewRooted();
        container->generation = c.containerGen;
        stored->generation = c.storedGen;
        container->AddObject("m", stored, 7);
        for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
            EXPECT_EQ(InSet(g, stored), c.storedIn.count(g) == 1) << c.containerGen << "<-" << c.storedGen << " g" << g;
            EXPECT_EQ(InSet(g, container), c.containerIn.count(g) == 1) << c.containerGen << "<-" << c.storedGen << " g" << g;
        }
    }
}

TEST_F(Collector, UnreachableObjectsGoThroughTheThreadAndBackThroughThePool) {
    StartGenerational(true);
    JXScriptObject* live = NewRooted();
    RValue text;
    Value_InitUnset(&text);
    Value_SetString(&text, "held by garbage");
    std::vector<JXObjectBase*> garbage;
    for (int i = 0; i < 5; ++i) {
        JXScriptObject* g = NewGarbage();
        g->AddValue("t", &text, 7);
        garbage.push_back(g);
    }
    live->AddObject("child", garbage[0], 7);  // reachable from a root: survives
    EXPECT_EQ(text.str->refCount.load(), 6);
    const int32_t poolBefore = JXObjectBase_PoolCount();

    GC_CollectGeneration(0, 0, true);
    EXPECT_EQ(GC_GetStatus().requested, 1);
    EXPECT_TRUE(IsRegistered(garbage[0]));
    for (int i = 1; i < 5; ++i) EXPECT_EQ(garbage[static_cast<size_t>(i)]->registrySlot, -1);
    EXPECT_EQ(GC_Generation(0)->freed, 4);

    GC_WaitForThread();
    EXPECT_EQ(GC_GetStatus().done, 1);
    EXPECT_EQ(JXObjectBase_PoolCount(), poolBefore + 4);
    EXPECT_EQ(text.str->refCount.load(), 2);  // the thread's drops, handed back at the wait

    std::set<JXObjectBase*> freed(garbage.begin() + 1, garbage.end());
    for (int i = 0; i < 4; ++i) {
        JXScriptObject* reused = NewRooted();
        EXPECT_EQ(freed.count(reused), 1u);
        // The record comes back with its member map, emptied: nothing of its last life shows.
        ASSERT_NE(reused->variableMap, nullptr);
        EXPECT_EQ(reused->variableMap->Count(), 0);
        EXPECT_FALSE(reused->HasVariable("t"));
        EXPECT_EQ(reused->poolLink, nullptr);
    }
    Value_Free(&text);
}

// The script's thread copies and drops a text while the collector's thread empties objects that
// hold it: a count is changed by one thread at a time (the thread hands its drops back), so none
// is lost; a text that only the dead objects held is freed once the drops are handed back (the
// sanitizer build reports it otherwise).
TEST_F(Collector, TextsCopiedWhileTheThreadEmptiesTheirHoldersKeepTheirCounts) {
    StartGenerational(true);
    RValue shared, deadOnly;
    Value_InitUnset(&shared);
    Value_InitUnset(&deadOnly);
    Value_SetString(&shared, "held by the script and by garbage");
    Value_SetString(&deadOnly, "held by garbage alone");
    constexpr int32_t kGarbage = 20000;
    for (int32_t i = 0; i < kGarbage; ++i) {
        JXScriptObject* g = NewGarbage();
        g->AddValue("t", &shared, 7);
        g->AddValue("u", &deadOnly, 7);
    }
    Value_Free(&deadOnly);
    GC_CollectGeneration(0, 0, true);
    ASSERT_EQ(GC_Generation(0)->freed, kGarbage);
    for (int32_t i = 0; i < 200000; ++i) {
        shared.str->IncRef();
        shared.str->DecRef();
    }
    GC_WaitForThread();
    EXPECT_EQ(shared.str->refCount.load(), 1);
    Value_Free(&shared);
}

// A collection that finds more dead objects than the thread empties in one wake-up leaves a
// backlog: later collections run while part of it waits, keep what is live, and add their own
// garbage; a wait empties all of it, and so does a collection once the thread is switched off.
TEST_F(Collector, AFreeingBacklogSpreadOverCollectionsLosesNothing) {
    StartGenerational(true);
    JXScriptObject* live = NewRooted();
    RValue text;
    Value_InitUnset(&text);
    Value_SetString(&text, "held by garbage");
    auto makeGarbage = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i) NewGarbage()->AddValue("t", &text, 7);
    };
    constexpr int32_t kBurst = 40000;
    for (const bool threadOn : {true, false}) {
        SCOPED_TRACE(threadOn ? "thread on" : "thread switched off");
        makeGarbage(kBurst);
        GC_CollectGeneration(0, 0, true);
        ASSERT_EQ(GC_Generation(0)->freed, kBurst);
        GC_SetThreadWanted(threadOn);
        std::vector<JXObjectBase*> kept;
        for (int32_t frame = 1; frame <= 3; ++frame) {
            makeGarbage(100);
            JXScriptObject* child = NewGarbage();
            child->AddReal("frame", frame, 7);
            GC_PushContext(live);
            live->AddObject(("child" + std::to_string(frame)).c_str(), child, 7);
            GC_PopContext();
            kept.push_back(child);
            GC_CollectGeneration(0, frame, true);
            EXPECT_EQ(GC_Generation(0)->freed, 100);
        }
        if (threadOn) GC_WaitForThread();
        // Every object handed over was emptied: only `text` itself still holds the string.
        EXPECT_EQ(text.str->refCount.load(), 1);
        EXPECT_EQ(GC_GetStatus().done, GC_GetStatus().requested);
        for (size_t i = 0; i < kept.size(); ++i) {
            ASSERT_TRUE(IsRegistered(kept[i]));
            EXPECT_EQ(kept[i]->GetVariableSlot(NameId("frame"))->val, static_cast<double>(i + 1));
        }
        GC_SetThreadWanted(true);
    }
    Value_Free(&text);
}

TEST_F(Collector, DisposeRunsOnceThenTheObjectIsHandedOff) {
    StartGenerational(true);
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* obj = NewGarbage();
    obj->prototype = proto;

    GC_CollectGeneration(0, 0, true);
    EXPECT_EQ(disposeCalls[obj], 1);
    EXPECT_TRUE(IsRegistered(obj));  // stays until a later collection
    EXPECT_TRUE(obj->flags & OBJECT_FLAG_DISPOSED);

    GC_CollectGeneration(0, 1, true);
    EXPECT_EQ(obj->registrySlot, -1);
    GC_WaitForThread();
    EXPECT_EQ(disposeCalls[obj], 1);
    EXPECT_EQ(JXObjectBase_PoolHead(), obj);
}

// Dispose calls of one collection go in registry order, whether the sweep hands objects to the
// thread or frees them itself, also when the sweep finds them in another order (a collection of
// generation 1 walks generation 0's objects first).
TEST_F(Collector, DisposeCallsOfOneCollectionGoInRegistryOrder) {
    for (const bool withThread : {true, false}) {
        SCOPED_TRACE(withThread ? "thread" : "no thread");
        StartGenerational(withThread);
        GC_SetThreadWanted(withThread);
        JXScriptObject* proto = NewRooted();
        GiveDisposer(proto);
        JXScriptObject* older = Rooted(NewGarbage());
        older->prototype = proto;
        GC_CollectGeneration(0, 0, true);
        ASSERT_EQ(older->generation, 1);
        roots = {proto};
        std::vector<JXObjectBase*> dying{older, NewGarbage(), NewGarbage()};
        for (JXObjectBase* obj : dying) static_cast<JXScriptObject*>(obj)->prototype = proto;
        ASSERT_LT(older->registrySlot, dying[1]->registrySlot);
        ASSERT_LT(dying[1]->registrySlot, dying[2]->registrySlot);
        disposeOrder.clear();
        GC_CollectGeneration(1, 1, true);
        EXPECT_EQ(disposeOrder, dying);
        GC_CollectGeneration(1, 2, true);
        GC_WaitForThread();
        roots.clear();
        GC_SetThreadWanted(true);
    }
}

TEST_F(Collector, HeldOnlyByADyingObjectIsNotDisposedTwice) {
    // A newly dying object that still refers to a disposed one keeps it one more collection;
    // that does not make it reachable again, so its dispose does not run a second time.
    StartGenerational(true);
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* obj = NewGarbage();
    obj->prototype = proto;
    GC_CollectGeneration(0, 0, true);
    ASSERT_EQ(disposeCalls[obj], 1);

    JXScriptObject* holder = NewGarbage();
    holder->prototype = proto;
    holder->AddObject("held", obj, 7);
    GC_CollectGeneration(0, 1, true);
    EXPECT_TRUE(IsRegistered(obj));
    EXPECT_TRUE(obj->flags & OBJECT_FLAG_DISPOSED);
    EXPECT_EQ(disposeCalls[holder], 1);

    GC_CollectGeneration(0, 2, true);
    GC_WaitForThread();
    EXPECT_EQ(obj->registrySlot, -1);
    EXPECT_EQ(holder->registrySlot, -1);
    EXPECT_EQ(disposeCalls[obj], 1);
}

TEST_F(Collector, ReachableAgainAfterDisposeClearsTheFlag) {
    StartGenerational(true);
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* obj = NewGarbage();
    obj->prototype = proto;
    GC_CollectGeneration(0, 0, true);
    ASSERT_TRUE(obj->flags & OBJECT_FLAG_DISPOSED);
    Rooted(obj);
    GC_CollectGeneration(0, 1, true);
    EXPECT_TRUE(IsRegistered(obj));
    EXPECT_FALSE(obj->flags & OBJECT_FLAG_DISPOSED);
}

TEST_F(Collector, WhatADisposingObjectReachesSurvivesItsCollection) {
    // Dispose code may read, or store somewhere live, whatever its object refers to: nothing it
    // can reach is emptied in the same collection, whichever way the collection frees. The
    // objects are made lowest slot first so that a slot-order free would empty them early.
    // Objects the dispose code makes are not freed by the collection that ran it.
    struct Case {
        const char* name;
        bool thread;
        bool full;
    };
    const Case cases[] = {
        {"handed to the thread", true, false},
        {"freed on the main thread", false, false},
        {"full collection", false, true},
    };
    StartGenerational(true);
    for (const Case& c : cases) {
        GC_FreeAllObjects();
        GC_Reset();
        roots.clear();
        disposeCalls.clear();
        disposeSawEmptied = false;
        disposeAllocates = true;
        madeByDispose.clear();
        GC_SetThreadWanted(c.thread);
        JXScriptObject* proto = NewRooted();
        GiveDisposer(proto);
        // Twice: the first moves the roots up a generation, after which each collection marks
        // the same.
        GC_CollectGeneration(0, 0, true);
        GC_CollectGeneration(0, 0, true);
        const int32_t rootsMarked = GC_Generation(0)->latestMarked;

        JXScriptObject* child = NewGarbage();
        child->AddInt("n", 1, 7);
        JXScriptObject* inner = NewGarbage();  // disposing, and reached from another disposing one
        inner->prototype = proto;
        inner->AddInt("n", 2, 7);
        JXScriptObject* outer = NewGarbage();
        outer->prototype = proto;
        outer->AddObject("inner", inner, 7);
        outer->AddObject("child", child, 7);

        if (c.full) GC_CollectFull();
        else GC_CollectGeneration(0, 1, true);
        EXPECT_EQ(disposeCalls[inner], 1) << c.name;
        EXPECT_EQ(disposeCalls[outer], 1) << c.name;
        EXPECT_FALSE(disposeSawEmptied) << c.name;
        ASSERT_EQ(madeByDispose.size(), 2u) << c.name;
        for (JXObjectBase* made : madeByDispose) EXPECT_TRUE(IsRegistered(made)) << c.name;
        EXPECT_TRUE(IsRegistered(child)) << c.name;
        ASSERT_NE(child->FindVariable("n"), nullptr) << c.name;
        EXPECT_EQ(child->FindVariable("n")->val, 1.0) << c.name;
        // Handed off, disposing objects wait for a later collection; freed at once, they go now.
        EXPECT_EQ(IsRegistered(outer), c.thread) << c.name;
        if (!c.full) {
            EXPECT_EQ(GC_Generation(0)->latestMarked, rootsMarked) << c.name;
        }
    }
    disposeAllocates = false;
    GC_SetThreadWanted(true);
}

TEST_F(Collector, DisposeCodeThatFreesAndAllocatesDoesNotLoseItsNewObject) {
    // Freed at once, dispose runs before the sweep frees anything; if it frees an object the
    // sweep found and then makes a new one, the new one takes that very record and slot.
    StartGenerational(true);
    GC_SetThreadWanted(false);
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* victim = NewGarbage();
    const int32_t victimSlot = victim->registrySlot;
    JXScriptObject* disposing = NewGarbage();
    disposing->prototype = proto;
    disposeFrees = victim;
    disposeAllocates = true;
    GC_CollectGeneration(0, 0, true);
    disposeAllocates = false;
    ASSERT_EQ(madeByDispose.size(), 1u);
    EXPECT_EQ(madeByDispose[0], victim);  // the same record, reused
    EXPECT_EQ(madeByDispose[0]->registrySlot, victimSlot);
    EXPECT_TRUE(IsRegistered(madeByDispose[0]));
    GC_SetThreadWanted(true);
}

TEST_F(Collector, AnObjectKeptForItsDisposeKeepsItsRememberedEntries) {
    // Dispose code stores its object in an old live object: the young object it refers to is
    // then found only through generation 0's remembered set, which must still hold it.
    StartGenerational(true);
    JXScriptObject* global = NewRooted();
    global->generation = 3;
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* disposing = NewGarbage();
    disposing->generation = 1;
    disposing->prototype = proto;
    JXScriptObject* young = NewGarbage();
    disposing->AddObject("young", young, 7);
    young->AddInt("n", 5, 7);
    ASSERT_TRUE(InSet(0, young));

    GC_CollectGeneration(1, 0, true);  // dispose runs; both stay
    ASSERT_EQ(disposeCalls[disposing], 1);
    global->AddObject("revived", disposing, 7);  // what the dispose code did
    GC_CollectGeneration(0, 1, true);
    GC_WaitForThread();
    EXPECT_TRUE(IsRegistered(young));
    ASSERT_NE(young->FindVariable("n"), nullptr);
    EXPECT_EQ(young->FindVariable("n")->val, 5.0);
}

TEST_F(Collector, ThreadOffFreesAtOnceAndFreeCallsDispose) {
    StartGenerational(true);
    GC_SetThreadWanted(false);
    JXScriptObject* proto = NewRooted();
    GiveDisposer(proto);
    JXScriptObject* plain = NewGarbage();
    JXScriptObject* disposing = NewGarbage();
    disposing->prototype = proto;
    const int32_t poolBefore = JXObjectBase_PoolCount();
    GC_CollectGeneration(0, 0, true);
    GCStatus s = GC_GetStatus();
    EXPECT_FALSE(s.threadInUse);
    EXPECT_EQ(s.requested, 0);
    EXPECT_EQ(JXObjectBase_PoolCount(), poolBefore + 2);
    EXPECT_EQ(disposeCalls[disposing], 1);
    EXPECT_EQ(disposeCalls[plain], 0);
    EXPECT_EQ(plain->registrySlot, -1);
}

TEST_F(Collector, FullCollectionFreesEverythingUnreachable) {
    StartGenerational(true);
    JXScriptObject* root = NewRooted();
    root->generation = 3;
    JXScriptObject* kept = NewGarbage();
    GC_PushContext(root);
    root->AddObject("kept", kept, 7);
    GC_PopContext();
    std::vector<JXObjectBase*> lost;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        JXScriptObject* o = NewGarbage();
        o->generation = g;
        lost.push_back(o);
    }
    lost[3]->AddObject("young", lost[0], 7);  // remembered in generation 0's set
    ASSERT_TRUE(InSet(0, lost[0]));

    GC_CollectFull();
    EXPECT_TRUE(IsRegistered(root));
    EXPECT_TRUE(IsRegistered(kept));
    for (JXObjectBase* o : lost) EXPECT_EQ(o->registrySlot, -1);
    EXPECT_EQ(ObjectRegistry.count, 2);
    EXPECT_FALSE(InSet(0, lost[0]));  // a freed object is never followed from a set later
    GC_CollectGeneration(0, 0, true);
    EXPECT_TRUE(IsRegistered(kept));
}

// Objects held only by array elements (and by nested arrays) are reachable: through an object's
// member, an old container's write barrier, and the container hooks.
TEST_F(Collector, ObjectsHeldInArraysAreReachable) {
    StartGenerational(true);
    JXScriptObject* root = NewRooted();
    root->generation = 3;
    JXScriptObject* inArray = NewGarbage();
    JXScriptObject* inNested = NewGarbage();
    RValue list, inner, v;
    Value_InitUndefined(&list);
    Value_InitUndefined(&inner);
    Value_InitUndefined(&v);
    Value_SetObject(&v, inNested);
    Value_AssignIndexed(&inner, &v, 0);
    GC_PushContext(root);  // stores into the old root pass its write barrier
    Value_SetObject(&v, inArray);
    Value_AssignIndexed(&list, &v, 1);
    Value_AssignIndexed(&list, &inner, ARRAY_INDEX_STRIDE);  // row 1: the nested array
    root->AddValue("list", &list, 7);
    root->AddValue("again", &list, 7);  // the same record twice
    GC_PopContext();
    Value_Free(&inner);
    JXScriptObject* lost = NewGarbage();

    GC_CollectGeneration(0, 0, true);
    GC_WaitForThread();
    EXPECT_TRUE(IsRegistered(inArray));
    EXPECT_TRUE(IsRegistered(inNested));
    EXPECT_EQ(lost->registrySlot, -1);
    GC_CollectFull();
    EXPECT_TRUE(IsRegistered(inArray));
    EXPECT_TRUE(IsRegistered(inNested));

    // A container that holds the array value directly (the hooks of the ds containers).
    GCRootSource holder{};
    holder.collect = [](void* ctx, CGCGeneration* gen) { GC_CollectValueObject(static_cast<RValue*>(ctx), gen); };
    holder.mark = [](void* ctx, uint32_t* bits, int32_t limit) { GC_MarkValue(static_cast<RValue*>(ctx), bits, limit); };
    holder.context = &list;
    GC_AddRootSource(&holder);
    roots.clear();
    GC_CollectGeneration(0, 1, true);
    GC_WaitForThread();
    GC_CollectFull();
    EXPECT_TRUE(IsRegistered(inArray));
    EXPECT_TRUE(IsRegistered(inNested));
    GC_RemoveRootSource(&holder);
    Value_Free(&list);
}

// Holders of every generation, more of them than marking requests ahead, each hold one young
// object by a member and one in an array. Through collections of generations 0 to 2 everything
// stays: what young holders hold is found by walking them, what old ones hold through the
// remembered sets (their arrays are not walked for it), and what nothing holds goes.
TEST_F(Collector, YoungCollectionsKeepWhatHoldersOfEveryGenerationHold) {
    StartGenerational(true);
    JXScriptObject* root = NewRooted();
    root->generation = GC_GENERATION_COUNT - 1;
    struct Held {
        JXObjectBase* holder;
        JXObjectBase* byMember;
        JXObjectBase* inArray;
    };
    std::vector<Held> held;
    for (int32_t i = 0; i < 40; ++i) {
        Held h{NewGarbage(), NewGarbage(), NewGarbage()};
        h.holder->generation = i % GC_GENERATION_COUNT;
        GC_PushContext(root);
        root->AddObject(("holder" + std::to_string(i)).c_str(), h.holder, 7);
        GC_PopContext();
        RValue list, v;
        Value_InitUndefined(&list);
        Value_InitUndefined(&v);
        GC_PushContext(h.holder);
        h.holder->AddObject("member", h.byMember, 7);
        Value_SetObject(&v, h.inArray);
        Value_AssignIndexed(&list, &v, 1);
        h.holder->AddValue("list", &list, 7);
        GC_PopContext();
        Value_Free(&list);
        held.push_back(h);
    }
    JXScriptObject* lost = NewGarbage();
    for (int32_t g = 0; g < GC_GENERATION_COUNT - 1; ++g) {
        GC_CollectGeneration(g, g, true);
        GC_WaitForThread();
        for (size_t i = 0; i < held.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "holder " << i << ", collection of generation " << g);
            EXPECT_TRUE(IsRegistered(held[i].holder));
            EXPECT_TRUE(IsRegistered(held[i].byMember));
            EXPECT_TRUE(IsRegistered(held[i].inArray));
        }
    }
    EXPECT_EQ(lost->registrySlot, -1);
}

// A scope chain reaches its outer scopes through their outer links only (a closure two levels
// deep whose middle function value was dropped): each collection keeps the whole chain, also when
// the head is an old object reached only through the barrier that ran when its link was set.
TEST_F(Collector, OuterScopeLinksKeepTheWholeScopeChain) {
    struct Case {
        const char* name;
        bool oldHeadThroughBarrier;  // else the head is a root of generation 0
        int32_t collections[3];      // -1: a full collection; -2: none
    };
    const Case cases[] = {
        {"two young collections", false, {0, 0, -2}},
        {"young then older", false, {0, 1, 2}},
        {"oldest generation", false, {0, 3, -2}},
        {"full collection", false, {-1, -2, -2}},
        {"old head, young collections", true, {0, 0, -2}},
        {"old head, up to the oldest", true, {0, 1, 3}},
    };
    StartGenerational(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXScriptObject* head = c.oldHeadThroughBarrier ? NewGarbage() : NewRooted();
        if (c.oldHeadThroughBarrier) {
            head->generation = GC_GENERATION_COUNT - 1;
            GC_Generation(GC_GENERATION_COUNT - 1)->Remember(head);
        }
        JXScriptObject* middle = NewGarbage();
        JXScriptObject* outermost = NewGarbage();
        outermost->AddReal("a", 7, 7);
        head->outerScope = middle;
        GC_WriteBarrier(head, middle);
        middle->outerScope = outermost;
        JXScriptObject* lost = NewGarbage();
        bool lostFreed = false;
        for (int32_t g : c.collections) {
            if (g == -2) continue;
            if (g == -1) GC_CollectFull();
            else GC_CollectGeneration(g, 0, true);
            GC_WaitForThread();
            lostFreed |= lost->registrySlot == -1;
            // What the thread freed goes back to the pool and is taken again at once.
            NewGarbage()->AddReal("b", 1, 7);
        }
        EXPECT_TRUE(IsRegistered(middle));
        ASSERT_TRUE(IsRegistered(outermost));
        EXPECT_EQ(head->outerScope, middle);
        EXPECT_EQ(middle->outerScope, outermost);
        EXPECT_EQ(outermost->GetVariableSlot(NameId("a"))->val, 7);
        EXPECT_TRUE(lostFreed);
        head->outerScope = nullptr;
        middle->outerScope = nullptr;
        if (c.oldHeadThroughBarrier) GC_ForgetEverywhere(head);
    }
}

// What native code is still building is a root of young and full collections alike: the objects
// on the context stack and the objects (also inside arrays) of rooted values, until they are popped
// or forgotten (a run ended by the exit hook).
TEST_F(Collector, ObjectsNativeCodeIsBuildingAreRootsUntilReleased) {
    enum class Hold { kContext, kRootedValue, kArrayInRootedValue };
    struct Case {
        const char* name;
        Hold hold;
        bool full;
    };
    const Case cases[] = {
        {"context, young", Hold::kContext, false},
        {"context, full", Hold::kContext, true},
        {"rooted value, young", Hold::kRootedValue, false},
        {"rooted value, full", Hold::kRootedValue, true},
        {"array in a rooted value, young", Hold::kArrayInRootedValue, false},
    };
    StartGenerational(false);
    auto collect = [](bool full) {
        if (full) GC_CollectFull();
        else GC_CollectGeneration(0, 0, true);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXScriptObject* building = NewGarbage();
        JXScriptObject* member = NewGarbage();
        building->AddObject("m", member, 7);
        {
            GCRootedValue held;
            if (c.hold == Hold::kContext) {
                GC_PushContext(building);
            } else if (c.hold == Hold::kRootedValue) {
                Value_SetObject(&held.v, building);
            } else {
                RValue v;
                Value_InitUndefined(&v);
                Value_SetObject(&v, building);
                Value_AssignIndexed(&held.v, &v, 2);
            }
            collect(c.full);
            EXPECT_TRUE(IsRegistered(building));
            EXPECT_TRUE(IsRegistered(member));
            if (c.hold == Hold::kContext) GC_PopContext();
        }
        // Released, they go with the next whole-heap collection (a young one moved them up).
        GC_CollectFull();
        EXPECT_EQ(building->registrySlot, -1);
        EXPECT_EQ(member->registrySlot, -1);
    }
    // A context and a rooted value left behind by a run the exit hook ended are forgotten.
    JXScriptObject* left = NewGarbage();
    GC_PushContext(left);
    RValue value;
    Value_InitUndefined(&value);
    Value_SetObject(&value, left);
    GC_PushValueRoot(&value);
    GC_ForgetPendingRoots();
    EXPECT_EQ(GC_GetContext(), nullptr);
    GC_CollectGeneration(0, 0, true);
    EXPECT_EQ(left->registrySlot, -1);
}

TEST_F(Collector, SurvivorsMoveUpToTheOldestGenerationAndTheRegistryIsPacked) {
    StartGenerational(false);
    JXScriptObject* old = NewRooted();
    old->generation = 3;
    JXScriptObject* young = NewGarbage();
    old->AddObject("young", young, 7);  // young in set 0, old in sets 1 and 2
    young->AddInt("n", 5, 7);
    JXScriptObject* hole = NewGarbage();  // freed by the first collection, leaving a gap
    JXScriptObject* last = NewRooted();

    // Each collection of g moves the survivors of generations 0..g to g + 1 and empties the
    // remembered sets of 0..g; the barrier's entries for older sets keep the survivors found.
    struct Step {
        int32_t collect;
        int32_t expectYoung;
        int32_t expectLast;
    };
    const Step steps[] = {{0, 1, 1}, {1, 2, 2}, {0, 2, 2}, {2, 3, 3}, {3, 3, 3}};
    int32_t frame = 0;
    for (const Step& step : steps) {
        GC_CollectGeneration(step.collect, frame++, true);
        EXPECT_EQ(young->generation, step.expectYoung) << "after collecting " << step.collect;
        EXPECT_EQ(last->generation, step.expectLast) << "after collecting " << step.collect;
        ASSERT_TRUE(IsRegistered(young));
        ASSERT_NE(young->FindVariable("n"), nullptr);
        EXPECT_EQ(young->FindVariable("n")->val, 5.0);
        for (int32_t g = 0; g <= std::min(step.collect, 2); ++g)
            EXPECT_EQ(GC_Generation(g)->remembered->Count(), 0) << "set " << g << " after collecting " << step.collect;
    }
    EXPECT_FALSE(IsRegistered(hole));
    EXPECT_EQ(old->generation, 3);
    // Packed: every registered object sits in the front slots, in order.
    for (int32_t i = 0; i < ObjectRegistry.count; ++i) {
        ASSERT_NE(ObjectRegistry.objects[i], nullptr);
        EXPECT_EQ(ObjectRegistry.objects[i]->registrySlot, i);
    }
    EXPECT_EQ(last->registrySlot, 2);
}

TEST_F(Collector, AnOverwrittenReferenceNoLongerKeepsItsOldTarget) {
    // An old object's member points at a young object, which moves up; then the member is
    // overwritten. The next collection of the generation the first target reached frees it: a
    // remembered entry does not keep an object alive once nothing refers to it.
    StartGenerational(false);
    JXScriptObject* old = NewRooted();
    old->generation = 3;
    JXScriptObject* first = NewGarbage();
    old->AddObject("link", first, 7);
    GC_CollectGeneration(0, 0, true);
    ASSERT_EQ(first->generation, 1);
    JXScriptObject* second = NewGarbage();
    old->AddObject("link", second, 7);
    GC_CollectGeneration(0, 1, true);
    EXPECT_TRUE(IsRegistered(first));  // generation 1 not collected yet
    GC_CollectGeneration(1, 2, true);
    EXPECT_FALSE(IsRegistered(first));
    EXPECT_TRUE(IsRegistered(second));
    EXPECT_EQ(second->generation, 2);
}

TEST_F(Collector, OlderGenerationsAreCollectedOnlyWhenTheirIntakeOutgrowsThem) {
    // Every frame makes garbage and a few objects that stay: young collections promote them, and
    // an older generation is collected when its intake says so.
    StartGenerational(false);
    JXScriptObject* holder = NewRooted();
    holder->generation = 3;
    int32_t collected[GC_GENERATION_COUNT] = {};
    for (int32_t frame = 0; frame < 300; ++frame) {
        for (int i = 0; i < 100; ++i) NewGarbage();
        for (int i = 0; i < 50; ++i) {
            JXScriptObject* kept = NewGarbage();
            holder->AddObject(("k" + std::to_string(frame * 50 + i)).c_str(), kept, 7);
        }
        ++collected[GC_GetStatus().scheduledGeneration];
        GC_FrameCollect();
    }
    // Generation 1 takes 50 a frame and is collected every few frames; the oldest, which grows
    // by 50 a frame, only each time its intake passes what it held (1024, 2048, ...).
    EXPECT_GE(collected[0], 200);
    EXPECT_GE(collected[1], 30);
    EXPECT_LE(collected[3], 5);
    EXPECT_EQ(ObjectRegistry.count, 1 + 300 * 50);
}

TEST_F(Collector, FramePolicyEscalatesAndWrapsAround) {
    StartGenerational(false);
    for (int i = 0; i < 10; ++i) NewRooted();
    GC_FrameCollect();  // baseline of generation 0: 10 survivors
    EXPECT_EQ(GC_GetStatus().scheduledGeneration, 0);
    EXPECT_EQ(GC_Generation(0)->baselineMarked, 10);
    for (int i = 0; i < 290; ++i) NewRooted();

    // Over 200 survivors and over twice the baseline: generation 1 next; then generation 2's
    // first look finds nothing freed and escalates, but statistics never escalate to the oldest
    // generation: back to 0.
    const int32_t expectScheduled[] = {1, 2, 0};
    for (int32_t step = 0; step < 3; ++step) {
        GC_FrameCollect();
        EXPECT_EQ(GC_GetStatus().scheduledGeneration, expectScheduled[step]) << "frame " << step + 1;
    }
    EXPECT_EQ(GC_GetStatus().frameCounter, 4);

    // The oldest generation is collected once its intake outnumbers what it held (at least
    // 1024): then the statistics' escalation past it wraps to 0 and resets its baseline.
    for (int i = 0; i < 1100; ++i) NewRooted()->generation = 2;
    GC_CollectGeneration(2, 4, true);
    GC_Generation(2)->lastFrame = -1;  // no escalation from generation 2's statistics
    GC_FrameCollect();
    EXPECT_EQ(GC_GetStatus().scheduledGeneration, 3);
    GC_FrameCollect();
    EXPECT_EQ(GC_Generation(3)->lastFrame, 5);
    EXPECT_EQ(GC_GetStatus().scheduledGeneration, 0);
}

TEST_F(Collector, LongChainsAreMarkedWithoutDeepRecursion) {
    StartGenerational(false);
    JXScriptObject* head = NewRooted();
    JXScriptObject* tail = head;
    for (int i = 0; i < 200000; ++i) {
        JXScriptObject* next = NewGarbage();
        tail->prototype = next;
        tail = next;
    }
    GC_CollectGeneration(0, 0, true);
    EXPECT_EQ(GC_Generation(0)->freed, 0);
    EXPECT_EQ(GC_Generation(0)->latestMarked, 200001);
    EXPECT_TRUE(IsRegistered(tail));
}

// The generation lists name registry slots only. An object that leaves (freed by its owner, as
// script code may) leaves its slot named in its list; a newcomer that takes the slot, in the same
// record or in another one, is listed in its own right, and may be promoted so that one list names
// the slot twice. Each collection still sorts every young object exactly once: a dying newcomer
// is disposed once and freed once, a live one moves up once, and its neighbours' dispose calls
// keep registry order.
TEST_F(Collector, ReusedSlotsInTheGenerationListsAreSweptOnce) {
    struct Case {
        const char* name;
        int32_t leaverGeneration;  // 0 or 1: the list left naming the slot
        bool otherRecord;          // the newcomer comes in another object's record
        bool promotedFirst;        // a young collection moves the newcomer into generation 1 first
        bool withThread;
    };
    const Case cases[] = {
        {"young slot, same record", 0, false, false, true},
        {"young slot, other record", 0, true, false, true},
        {"young slot, other record, freed at once", 0, true, false, false},
        {"older slot, same record", 1, false, false, true},
        {"older slot, other record, freed at once", 1, true, false, false},
        {"older slot, newcomer promoted into it", 1, false, true, true},
        {"older slot, other record, newcomer promoted into it", 1, true, true, false},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {  // each case in a fresh object model and collector
            TearDown();
            SetUp();
            roots.clear();
            disposeCalls.clear();
        }
        first = false;
        StartGenerational(c.withThread);
        GC_SetThreadWanted(c.withThread);
        JXObjectBase* proto = NewRooted();
        GiveDisposer(proto);
        int32_t frame = 0;

        JXObjectBase* leaver = NewGarbage();
        JXObjectBase* spare = NewGarbage();  // freed last, its record handed out first
        if (c.leaverGeneration == 1) {
            roots = {proto, leaver, spare};
            GC_CollectGeneration(0, frame++, true);
            roots = {proto};
            ASSERT_EQ(leaver->generation, 1);
        }
        const int32_t slot = leaver->registrySlot;
        JXObjectBase_Free(leaver, false);
        if (c.otherRecord) JXObjectBase_Free(spare, false);
        JXObjectBase* newcomer = NewGarbage();
        ASSERT_EQ(newcomer->registrySlot, slot);
        ASSERT_EQ(newcomer == leaver, !c.otherRecord);
        ASSERT_EQ(newcomer->generation, 0);
        // Two neighbours that die a collection before the newcomer, one of them in the record
        // left in the pool when the newcomer came in another.
        std::vector<JXObjectBase*> neighbours{NewGarbage(), NewGarbage()};
        if (c.promotedFirst) {
            roots = {proto, newcomer, neighbours[0], neighbours[1]};
            GC_CollectGeneration(0, frame++, true);
            ASSERT_EQ(newcomer->generation, 1);
        }
        for (JXObjectBase* obj : neighbours) obj->AsScriptObject()->prototype = proto;
        newcomer->AsScriptObject()->prototype = proto;

        roots = {proto, newcomer};
        disposeOrder.clear();
        GC_CollectGeneration(c.leaverGeneration, frame++, true);
        EXPECT_EQ(disposeOrder, neighbours);
        EXPECT_TRUE(IsRegistered(newcomer));
        EXPECT_EQ(newcomer->generation, c.leaverGeneration + 1);

        roots = {proto};
        disposeOrder.clear();
        GC_CollectGeneration(newcomer->generation, frame++, true);
        EXPECT_EQ(disposeOrder, std::vector<JXObjectBase*>{newcomer});
        GC_CollectGeneration(GC_GENERATION_COUNT - 1, frame++, true);
        GC_WaitForThread();
        neighbours.push_back(newcomer);
        for (JXObjectBase* obj : neighbours) {
            EXPECT_EQ(disposeCalls[obj], 1);
            EXPECT_EQ(obj->registrySlot, -1);
        }
        EXPECT_EQ(ObjectRegistry.count, 2) << "the prototype and its dispose function";
        GC_SetThreadWanted(true);
    }
}

TEST_F(Collector, InstancesAreLeftToTheirOwners) {
    StartGenerational(true);
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);  // registered, unreachable
    GC_CollectGeneration(0, 0, true);
    GC_CollectFull();
    EXPECT_TRUE(IsRegistered(instance));
}

TEST_F(Collector, StartUpTwiceInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        GC_Shutdown();
        ObjectModel_Shutdown();
        ObjectModel_Init();
        GC_Init();
        GC_SetTorture(false);
        GC_AddRootSource(&rootSource);
        roots.clear();
        StartGenerational(true);
        JXScriptObject* live = NewRooted();
        NewGarbage();
        GC_CollectGeneration(0, 0, true);
        GC_WaitForThread();
        EXPECT_EQ(ObjectRegistry.count, 1);
        EXPECT_TRUE(IsRegistered(live));
        EXPECT_EQ(JXObjectBase_PoolCount(), 1);
    }
}

TEST_F(Collector, DeletedObjectLeavesTheRememberedSets) {
    // An instance's destructor unregisters before the base destructor runs; the collector must
    // not meet the deleted record in a remembered set afterwards.
    StartGenerational(false);
    JXScriptObject* old = NewRooted();
    old->generation = 3;
    CInstance* young = new CInstance(0, 0, 100001, 0, false);
    old->AddObject("m", young, 7);
    ASSERT_TRUE(InSet(0, young));
    Value_InitUndefined(old->FindVariable("m"));
    delete young;
    EXPECT_FALSE(InSet(0, young));
    GC_CollectGeneration(0, 0, true);
    GC_CollectGeneration(3, 1, true);
    EXPECT_TRUE(IsRegistered(old));
}

TEST_F(Collector, TortureCollectsGenerationZeroBeforeEachAllocation) {
    StartGenerational(true);
    GC_SetTorture(true);
    JXScriptObject* kept = NewRooted();
    JXScriptObject* dropped = NewGarbage();
    const uint32_t stamp = GC_GetStatus().stamp;
    NewRooted();  // collects first: `dropped` is unreachable, `kept` rooted
    EXPECT_EQ(GC_GetStatus().stamp, stamp + 1);
    EXPECT_EQ(dropped->registrySlot, -1);
    EXPECT_TRUE(IsRegistered(kept));
    GC_SetTorture(false);
}

TEST_F(Collector, GlobalObjectKeepsYoungObjectsThroughTheOldestRememberedSet) {
    // The global object is no root of a generation collection: what it holds stays alive only
    // because it is remembered in the oldest generation and stores into it pass the barrier.
    StartGenerational(false);
    JXObjectBase* global = Variable_CreateGlobalObject(2);
    ASSERT_NE(global, nullptr);
    JXScriptObject* young = JXObjectBase_Alloc(0, KIND_UNSET, false);
    JXScriptObject* unreachable = JXObjectBase_Alloc(0, KIND_UNSET, false);
    GC_PushContext(global);
    Value_SetObject(global->GetVariableSlot(0), young);
    GC_PopContext();

    GC_CollectGeneration(0, 0, true);
    EXPECT_TRUE(IsRegistered(global));
    EXPECT_TRUE(IsRegistered(young));
    EXPECT_EQ(unreachable->registrySlot, -1);

    // Collecting the oldest generation itself starts from that generation's remembered set.
    GC_CollectGeneration(3, 1, true);
    EXPECT_TRUE(IsRegistered(global));
    EXPECT_TRUE(IsRegistered(young));

    GC_CollectFull();
    EXPECT_TRUE(IsRegistered(global));
    EXPECT_TRUE(IsRegistered(young));
    Variable_ReleaseGlobalObject();
}

// A holder moving up a generation raises the arrays it holds: what is stored into one of them
// afterwards, with no container the barrier knows of, is remembered for the younger collections.
TEST_F(Collector, ArraysOfAPromotedHolderKeepWhatIsStoredIntoThemLater) {
    StartGenerational(false);
    JXScriptObject* root = NewRooted();
    root->generation = GC_GENERATION_COUNT - 1;
    JXScriptObject* holder = NewGarbage();
    GC_PushContext(root);
    root->AddObject("holder", holder, 7);
    GC_PopContext();
    RValue arr, v;
    Value_InitUndefined(&arr);
    Value_InitUndefined(&v);
    Value_SetReal(&v, 0);
    Value_AssignIndexed(&arr, &v, 0);
    holder->AddValue("list", &arr, 7);
    Value_Free(&arr);
    GC_CollectGeneration(0, 0, true);
    ASSERT_EQ(holder->generation, 1);
    JXScriptObject* stored = NewGarbage();
    Value_SetObject(&v, stored);
    RValue* list = holder->GetVariableSlot(NameId("list"));
    Value_AssignIndexed(list, &v, 1);
    Value_Free(&v);
    ASSERT_EQ(list->arr->rows[0].values[1].obj, stored);
    GC_CollectGeneration(0, 1, true);
    EXPECT_TRUE(IsRegistered(stored));
}

TEST_F(Collector, ObjectsStoredIntoArraysSharedWithOlderHoldersStayReachable) {
    // A young holder Y and an old one share an array record; Y owns it and writes it in place, so
    // the barrier sees only Y. Each case ends with Y unreachable and the object reachable only
    // through the old holder's copy.
    enum Shape { kStoreAfterSharing, kStoredBeforeSharing, kNestedStoreAfterSharing };
    for (Shape shape : {kStoreAfterSharing, kStoredBeforeSharing, kNestedStoreAfterSharing}) {
        SCOPED_TRACE(shape);
        TearDown();  // each shape from a fresh collector
        roots.clear();
        SetUp();
        StartGenerational(false);
        // The old holder is no root of the young collections (as the global object is not): only
        // the barrier keeps what it reaches alive.
        JXScriptObject* old = NewGarbage();
        old->generation = 3;
        JXScriptObject* y = NewGarbage();
        JXObjectBase* stored = nullptr;
        RValue arr, outer, v;
        Value_InitUndefined(&arr);
        Value_InitUndefined(&outer);
        Value_InitUndefined(&v);
        Value_SetReal(&v, 0);
        Value_AssignIndexed(&arr, &v, 0);
        if (shape == kStoredBeforeSharing) {
            stored = NewGarbage();
            Value_SetObject(&v, stored);
            Value_AssignIndexed(&arr, &v, 1);  // [0, {}] made before any old holder exists
        }
        Value_AssignIndexed(&outer, &arr, 0);  // [[0]] for the nested shape
        y->AddValue("arr", shape == kNestedStoreAfterSharing ? &outer : &arr, 7);  // Y.arr
        Value_Free(&arr);
        Value_Free(&outer);
        RValue* yArr = y->GetVariableSlot(NameId("arr"));
        ASSERT_NE(yArr, nullptr);
        old->AddValue("list", yArr, 7);  // old.list = Y.arr: one record, Y still its owner
        if (shape != kStoredBeforeSharing) {
            stored = NewGarbage();
            Value_SetObject(&v, stored);
            GC_PushContext(y);
            RValue* target = shape == kNestedStoreAfterSharing ? Array_ElementForWrite(yArr, 0) : yArr;
            Value_AssignIndexed(target, &v, 1);  // Y.arr[1] = {} or Y.arr[0][1] = {}
            GC_PopContext();
        }
        Value_Free(&v);
        // The old holder sees the store: the record is one.
        const RValue* list = old->GetVariableSlot(NameId("list"));
        ASSERT_EQ(list->Kind(), KIND_ARRAY);
        const ArrayRecord* seen = list->arr;
        if (shape == kNestedStoreAfterSharing) seen = seen->rows[0].values[0].arr;
        ASSERT_EQ(seen->rows[0].length, 2);
        ASSERT_EQ(seen->rows[0].values[1].obj, stored);
        for (int32_t g = 0; g < GC_GENERATION_COUNT - 1; ++g) {
            GC_CollectGeneration(g, g, true);
            EXPECT_TRUE(IsRegistered(stored)) << "collection of generation " << g;
        }
        EXPECT_EQ(y->registrySlot, -1) << "the young holder stayed";
        Rooted(old);
        GC_CollectFull();
        EXPECT_TRUE(IsRegistered(stored));
    }
}

// A collection of the oldest generation (and a full one) keeps exactly what the roots reach, each
// object counted once as marked, over a random graph of objects of every generation linked by
// members, by one-row arrays and by two-row arrays whose second row nests another array: far
// more objects than marking takes from its work stack at a time, many reached several times.
TEST_F(Collector, WholeHeapCollectionsKeepExactlyWhatTheRootsReach) {
    StartGenerational(true);
    constexpr int32_t kObjects = 600;
    uint32_t seed = 12345;
    auto below = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<JXObjectBase*> objects;
    std::vector<std::vector<int32_t>> edges(kObjects);
    for (int32_t i = 0; i < kObjects; ++i) {
        JXObjectBase* o = i < 3 ? NewRooted() : NewGarbage();
        o->generation = static_cast<int32_t>(below(GC_GENERATION_COUNT));
        objects.push_back(o);
    }
    const char* members[] = {"a", "b", "c"};
    for (int32_t i = 0; i < kObjects; ++i) {
        JXObjectBase* o = objects[static_cast<size_t>(i)];
        GC_PushContext(o);
        for (uint32_t m = below(3); m > 0; --m) {
            const int32_t to = static_cast<int32_t>(below(kObjects));
            o->AddObject(members[m - 1], objects[static_cast<size_t>(to)], 7);
            edges[static_cast<size_t>(i)].push_back(to);
        }
        if (below(3) == 0) {
            RValue list, nested, v;
            Value_InitUndefined(&list);
            Value_InitUndefined(&nested);
            Value_InitUndefined(&v);
            const bool twoRows = below(2) == 0;
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t to = static_cast<int32_t>(below(kObjects));
                Value_SetObject(&v, objects[static_cast<size_t>(to)]);
                Value_AssignIndexed(twoRows && k >= 2 ? &nested : &list, &v, k);
                edges[static_cast<size_t>(i)].push_back(to);
            }
            if (twoRows) Value_AssignIndexed(&list, &nested, ARRAY_INDEX_STRIDE);
            o->AddValue("list", &list, 7);
            Value_Free(&list);
            Value_Free(&nested);
        }
        GC_PopContext();
    }

    auto expectExactlyReachable = [&](const char* what, int32_t marked) {
        std::vector<bool> reached(kObjects, false);
        std::vector<int32_t> pending;
        for (JXObjectBase* r : roots)
            for (int32_t i = 0; i < kObjects; ++i)
                if (objects[static_cast<size_t>(i)] == r) pending.push_back(i);
        int32_t count = 0;
        while (!pending.empty()) {
            const int32_t i = pending.back();
            pending.pop_back();
            if (reached[static_cast<size_t>(i)]) continue;
            reached[static_cast<size_t>(i)] = true;
            ++count;
            for (int32_t to : edges[static_cast<size_t>(i)]) pending.push_back(to);
        }
        for (int32_t i = 0; i < kObjects; ++i)
            EXPECT_EQ(IsRegistered(objects[static_cast<size_t>(i)]), reached[static_cast<size_t>(i)]) << what << ": object " << i;
        if (marked >= 0) {
            EXPECT_EQ(marked, count) << what;
        }
        return count;
    };

    GC_CollectGeneration(GC_GENERATION_COUNT - 1, 0, true);
    GC_WaitForThread();
    const int32_t reached = expectExactlyReachable("oldest generation", GC_Generation(GC_GENERATION_COUNT - 1)->latestMarked);
    ASSERT_GT(reached, 100);  // the graph must reach well past one batch for the case to mean anything
    ASSERT_LT(reached, kObjects);

    // Dropping a root frees what only it reached, in a full collection too.
    roots.pop_back();
    GC_CollectFull();
    expectExactlyReachable("full", -1);
}
