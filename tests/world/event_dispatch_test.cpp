// Event dispatch: self, other and the event context of compiled and interpreted code, inherited
// events and event_inherited, the nesting limit, the guards of a pending room change, and the
// shape of a pass (creation order, new and dead instances skipped).
#include <gtest/gtest.h>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "support/world_fixture.h"

namespace {

using datafile::ObjectRecord;

class EventDispatchTest : public WorldFixture {
protected:
    // obj_grand (0) step code 0, obj_parent (1) step code 1, obj_child (2) inherits it;
    // obj_self (3) has user event 0 (code 2) and destroy/clean-up/alarm/create (codes 3..6).
    void LoadFamily() {
        LoadObjects({
            ObjectNamed("obj_grand", -1, {{EVENT_STEP, 0, 0}}),
            ObjectNamed("obj_parent", 0, {{EVENT_STEP, 0, 1}}),
            ObjectNamed("obj_child", 1),
            ObjectNamed("obj_self", -1,
                        {{EVENT_OTHER, 10, 2}, {EVENT_DESTROY, 0, 3}, {EVENT_CLEANUP, 0, 4}, {EVENT_ALARM, 0, 5},
                         {EVENT_STEP, 0, 6}, {EVENT_CREATE, 0, 7}}),
        });
    }
};

TEST_F(EventDispatchTest, CompiledEventsSeeSelfOtherAndTheOwningObject) {
    LoadFamily();
    CInstance* child = NewInstance(2);
    CInstance* other = NewInstance(3);
    g_ErrorContext.eventType = 9;  // an outer context, restored afterwards
    EXPECT_EQ(PerformEvent(child, other, 2, EVENT_STEP, 0), 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (EventCall{1, child->id, other->id, EVENT_STEP, 0, 1}));  // owner: the parent
    EXPECT_EQ(Event_CurrentType(), 9);
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_EQ(PerformEvent(child, other, 2, EVENT_DRAW, 0), 0);  // no such event: nothing runs
    EXPECT_EQ(PerformEvent(child, other, 42, EVENT_STEP, 0), 0);  // no such object
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EventDispatchTest, EventInheritedRunsTheVersionAboveTheRunningOne) {
    LoadFamily();
    CInstance* child = NewInstance(2);
    behaviour = [](int code, CInstance* self, CInstance* other) {
        if (code == 1) Event_Inherited(self, other);  // inside the parent's step, reached from the child
    };
    Instance_PerformEvent(child, child, EVENT_STEP, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[1], (EventCall{0, child->id, child->id, EVENT_STEP, 0, 0}));  // the grandparent's
}

TEST_F(EventDispatchTest, NestingStopsAtThirtyTwoLevels) {
    LoadFamily();
    CInstance* self = NewInstance(3);
    behaviour = [](int code, CInstance* s, CInstance* o) {
        if (code == 2) PerformEvent(s, o, 3, EVENT_OTHER, 10);
    };
    try {
        PerformEvent(self, self, 3, EVENT_OTHER, 10);
        ADD_FAILURE() << "the 33rd level did not end the run";
    } catch (const ProcessExited&) {
    }
    EXPECT_EQ(calls.size(), size_t(EVENT_MAX_DEPTH));
    EXPECT_NE(LastError().find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
              std::string::npos);
}

TEST_F(EventDispatchTest, PendingRoomChangeLetsOnlySomeEventsThrough) {
    LoadFamily();
    CInstance* plain = NewInstance(3);
    CInstance* kept = NewInstance(3);
    kept->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    const struct {
        CInstance* inst;
        bool roomPersistent, scriptError;
        int32_t type, sub;
        bool runs;
    } cases[] = {
        {plain, false, false, EVENT_STEP, 0, false},
        {kept, false, false, EVENT_STEP, 0, false},
        {plain, true, false, EVENT_STEP, 0, false},
        {plain, false, false, EVENT_DESTROY, 0, false},
        {kept, false, false, EVENT_DESTROY, 0, true},
        {plain, true, false, EVENT_DESTROY, 0, true},
        {kept, false, false, EVENT_ALARM, 0, true},
        {kept, false, false, EVENT_OTHER, 10, true},
        {kept, false, false, EVENT_CREATE, 0, true},
        {plain, false, false, EVENT_CLEANUP, 0, true},
        {plain, false, true, EVENT_CLEANUP, 0, false},
    };
    g_World.pendingRoomCode = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.inst == kept ? " persistent" : "") + (c.roomPersistent ? " room" : ""));
        calls.clear();
        g_World.currentRoomPersistent = c.roomPersistent;
        g_ErrorState.pending = c.scriptError;
        Instance_PerformEvent(c.inst, c.inst, c.type, c.sub);
        EXPECT_EQ(calls.size(), c.runs ? 1u : 0u);
    }
    g_ErrorState.pending = false;
}

TEST_F(EventDispatchTest, APassSkipsInstancesMadeOrKilledDuringIt) {
    LoadFamily();
    CInstance* first = NewInstance(3);
    CInstance* second = NewInstance(3);
    CInstance* third = NewInstance(3);
    CInstance* child = NewInstance(2);
    static CInstance* victim;
    static WorldFixture* fixture;
    victim = third;
    fixture = this;
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code != 6) return;
        if (self->id == 100001) {
            victim->instanceFlags |= INSTANCE_FLAG_DESTROYED;  // destroyed by an earlier instance
            fixture->NewInstance(3);                            // created during the pass
        }
    };
    Event_PerformPass(EVENT_STEP, 0);
    std::vector<std::pair<int, int32_t>> seen;
    for (const EventCall& c : calls) seen.emplace_back(c.code, c.self);
    // Objects in ascending index (the child's inherited step first), then creation order.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int32_t>>{{1, child->id}, {6, first->id}, {6, second->id}}));
    calls.clear();
    Event_PerformPass(EVENT_STEP, 0);
    EXPECT_EQ(calls.size(), 4u);  // the new one joins the next pass
}

TEST_F(EventDispatchTest, PerformEventAllWalksTheActiveListAndStopsForARoomChange) {
    LoadFamily();
    CRoomInstanceList active;
    CInstance* a = NewInstance(3);
    CInstance* b = NewInstance(3);
    active.InsertByDepth(a);
    active.InsertByDepth(b);
    g_World.activeList = &active;
    behaviour = [](int code, CInstance*, CInstance*) {
        if (code == 2) g_World.pendingRoomCode = 1;  // the first instance asks for another room
    };
    PerformEventAll(EVENT_OTHER, 10);
    EXPECT_EQ(calls.size(), 1u);  // the second gets only what the room-change guard allows
    calls.clear();
    PerformEventAll(EVENT_OTHER, 10);
    EXPECT_EQ(calls.size(), 0u);  // nothing at all once the change is pending
    active.Remove(a);
    active.Remove(b);
    g_World.activeList = nullptr;
}

// An event run during a walk that re-parents an object: the object's later instances run what it
// inherits now, not what it inherited when the walk began.
TEST_F(EventDispatchTest, PerformEventAllFollowsAParentChangedDuringTheWalk) {
    LoadFamily();
    CRoomInstanceList active;
    CInstance* before = NewInstance(2);
    CInstance* changer = NewInstance(3);
    CInstance* after = NewInstance(2);
    for (CInstance* inst : {before, changer, after}) active.Append(inst);
    g_World.activeList = &active;
    behaviour = [](int code, CInstance*, CInstance*) {
        if (code != 6) return;
        CObject* child = Object_Get(2);
        child->RemoveInheritedEvents();
        child->SetParent(3);  // obj_child now inherits obj_self's step
        child->InheritEvents();
    };
    PerformEventAll(EVENT_STEP, 0);
    std::vector<std::pair<int, int32_t>> seen;
    for (const EventCall& c : calls) seen.emplace_back(c.code, c.self);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int32_t>>{{1, before->id}, {6, changer->id}, {6, after->id}}));
    for (CInstance* inst : {before, changer, after}) active.Remove(inst);
    g_World.activeList = nullptr;
}

// An interpreted event runs through the interpreter with the same self, other and context.
TEST_F(EventDispatchTest, BytecodeEventsRunThroughTheInterpreter) {
    LoadFamily();
    static std::vector<EventCall> interpreted;
    interpreted.clear();
    Code_SetInterpreter([](CInstance* self, CInstance* other, CCode* code, RValue*, int) {
        interpreted.push_back({code->index, self->id, other->id, Event_CurrentType(), Event_CurrentNumber(),
                               Event_CurrentObject()});
    });
    CInstance* self = NewInstance(3);
    CEvent* ev = Object_Get(3)->GetEvent(EVENT_OTHER, 10);
    CCode* compiled = ev->code;
    CCode bytecode(2, 0);
    bytecode.compiledEntry = nullptr;
    VMBuffer* buffer = new VMBuffer();
    static const uint8_t kCode[4] = {0, 0, 0, 0};
    buffer->code = kCode;
    buffer->length = 4;
    bytecode.bytecode = buffer;
    ev->code = &bytecode;
    Instance_PerformEvent(self, self, EVENT_OTHER, 10);
    ev->code = compiled;
    Code_SetInterpreter(nullptr);
    ASSERT_EQ(interpreted.size(), 1u);
    EXPECT_EQ(interpreted[0], (EventCall{2, self->id, self->id, EVENT_OTHER, 10, 3}));
    EXPECT_TRUE(calls.empty());
}

}  // namespace
