// The object resource built-ins as scripts call them: the parent relation with its refusals
// (self, cycles, missing parents) and the inherited events that follow it, ancestry, the getters
// and setters on present and missing definitions, and the deprecated and no-op event built-ins.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

#include "runtime/support/console.h"
#include "support/builtin_call_fixture.h"
#include "world/objects/builtins_object.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_state.h"

namespace {

// Builds small families of object definitions in the shared object table, changes them through
// built-ins called by name, and then checks the answers as well as the definitions, event tables
// and per-event lists behind them. The fixture fills the object and function tables before a test
// and frees them afterwards, so indices and events do not carry over. Direct look-ups use integer
// indices while the built-ins take and return reals, hence the casts. Messages come from the error
// log, except for the deprecated call, whose text goes to a console swapped in for that one call.
struct CaptureConsole : tagIConsole {
    std::string text;
    void OutputV(const char* format, va_list args) override {
        char buffer[512];
        // One call's output is cut at 511 characters; longer text would lose its end, though never
        // overrun the buffer.
        vsnprintf(buffer, sizeof(buffer), format, args);
        text += buffer;
    }
};

class ObjectBuiltins : public BuiltinCallFixture {
protected:
    // The base fixture comes first. Registering with false selects the mode that includes the
    // depth built-ins, which the getter table needs.
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Object_Init();
        Builtins_RegisterObjects(false);
    }
    void TearDown() override {
        // The lists are freed while the definitions still exist, and the base fixture is torn down
        // last, the reverse of SetUp.
        ObjectLists_Free();
        Object_FreeAll();
        BuiltinCallFixture::TearDown();
    }
    // A new definition with its own event of (type, 0).
    static int32_t WithEvent(int32_t type) {
        const int32_t index = Object_Add();
        auto* e = new CEvent;
        // The owner records which object defined the event; a test can then tell an inherited
        // event from the object's own.
        e->owner = index;
        Object_Get(index)->events.Insert(Event_Key(type, 0), e);
        return index;
    }
    // Also finds inherited events. The object must exist, since its definition is dereferenced
    // without a check.
    static const CEvent* EventOf(int32_t object, int32_t type) { return Object_Get(object)->GetEvent(type, 0); }
    static bool Listed(int32_t object, int32_t type) {
        const ObjectEventList& list = ObjectLists_Get(type, 0);
        for (int32_t i = 0; i < list.count; ++i)
            if (list.objects[i] == object) return true;
        return false;
    }
    static std::string Text(const char* name, const std::vector<ValueDesc>& args) {
        RValue r = Call(name, args);
        // The text is copied before the value is freed. A result of another kind becomes a marker,
        // so the comparison fails with something readable.
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return s;
    }
    // Clearing first means that an empty result proves fn itself reported nothing.
    static std::string Reported(const std::function<void()>& fn) {
        ClearErrors();
        fn();
        return LastMessage();
    }
};

TEST_F(ObjectBuiltins, ParentChangesCarryInheritedEventsAndRefusalsChangeNothing) {
    // c gets no event of its own, so whatever it has later must have come down the chain.
    const double a = WithEvent(EVENT_STEP), b = WithEvent(EVENT_DRAW), c = Object_Add();
    Call("object_set_parent", {N(b), N(a)});
    Call("object_set_parent", {N(c), N(b)});
    ASSERT_EQ(Number("object_get_parent", {N(c)}), b);
    ASSERT_NE(EventOf(int32_t(c), EVENT_STEP), nullptr);  // inherited through b from a
    EXPECT_EQ(EventOf(int32_t(c), EVENT_STEP)->owner, a);
    EXPECT_TRUE(Listed(int32_t(c), EVENT_STEP));
    // The parent is kept both as an index and as a pointer, and the two have to agree.
    EXPECT_EQ(Object_Get(int32_t(c))->parent, Object_Get(int32_t(b)));

    struct Refusal {
        double object, parent;
        const char* message;
    };
    const Refusal refusals[] = {
        {a, a, ""},                                         // itself: silently nothing
        {a, c, "Creating a cycle in the parent relation."},  // a is an ancestor of c
        {a, b, "Creating a cycle in the parent relation."},
        {b, 99, "Setting a non-existing parent."},
    };
    for (const Refusal& r : refusals) {
        // The parent is read before the attempt, because a refusal must leave it as it was: b,
        // refused 99, still has a.
        const double before = Number("object_get_parent", {N(r.object)});
        EXPECT_EQ(Reported([&] { Call("object_set_parent", {N(r.object), N(r.parent)}); }), r.message)
            << r.object << " -> " << r.parent;
        EXPECT_EQ(Number("object_get_parent", {N(r.object)}), before);
    }
    // Refusing parent 99 must happen before the old parent's events are taken away, or b would
    // have lost the step event here.
    EXPECT_NE(EventOf(int32_t(b), EVENT_STEP), nullptr);  // b kept what it inherited
    EXPECT_EQ(Number("object_is_ancestor", {N(c), N(a)}), 1);

    // No parent: the inherited events go, and so does every trace of the old parent.
    Call("object_set_parent", {N(b), N(-1)});
    EXPECT_EQ(Number("object_get_parent", {N(b)}), -1);
    EXPECT_EQ(EventOf(int32_t(b), EVENT_STEP), nullptr);
    EXPECT_NE(EventOf(int32_t(b), EVENT_DRAW), nullptr);
    EXPECT_EQ(Object_Get(int32_t(b))->parent, nullptr);
    // The link is held from both ends, so a's table of children must drop b as well.
    EXPECT_EQ(Object_Get(int32_t(a))->children.Find(int32_t(b)), nullptr);
    EXPECT_FALSE(Listed(int32_t(b), EVENT_STEP));
    EXPECT_EQ(EventOf(int32_t(c), EVENT_STEP), nullptr);  // nor does b's child keep a's event
    // c is still b's child, so b's own draw event stays while a's step event goes.
    EXPECT_NE(EventOf(int32_t(c), EVENT_DRAW), nullptr);
    EXPECT_FALSE(Listed(int32_t(c), EVENT_STEP));
    EXPECT_EQ(Number("object_is_ancestor", {N(c), N(a)}), 0);
    // Now the former cycle is allowed.
    EXPECT_EQ(Reported([&] { Call("object_set_parent", {N(a), N(c)}); }), "");
    // The chain is now a, c, b going upward: b is reached from a in two steps, and its draw event
    // comes down to a the same way.
    EXPECT_EQ(Number("object_is_ancestor", {N(a), N(b)}), 1);
    EXPECT_NE(EventOf(int32_t(a), EVENT_DRAW), nullptr);
}

// A deleted definition leaves no trace in the per-event lists or the collision pairs: neither its
// own events nor those its child inherited from it are dispatched afterwards.
TEST_F(ObjectBuiltins, ADeletedObjectLeavesTheEventListsAndCollisionPairs) {
    // The world state is shared by all tests, so the setting is put back at the end.
    const bool rtree = g_World.rtreeCollisions;
    g_World.rtreeCollisions = false;  // the pair table is kept
    const int32_t a = WithEvent(EVENT_STEP), other = WithEvent(EVENT_DRAW);
    auto* hit = new CEvent;
    hit->owner = a;
    // A collision event's subtype is the index of the object collided with, so this key ties a to
    // other.
    Object_Get(a)->events.Insert(Event_Key(EVENT_COLLISION, other), hit);
    const int32_t child = Object_Add();
    Call("object_set_parent", {N(child), N(a)});
    ObjectLists_Build();
    // These checks give the later ones meaning: an entry absent from the start would prove nothing
    // about deletion.
    ASSERT_TRUE(Listed(a, EVENT_STEP));
    ASSERT_TRUE(Listed(child, EVENT_STEP));
    int32_t pairs = 0;
    // The comma makes the call fill in the count before the count is compared.
    ASSERT_GT((ObjectLists_Pairs(&pairs), pairs), 0);

    EXPECT_EQ(Number("object_delete", {N(a)}), 1);
    EXPECT_FALSE(Listed(a, EVENT_STEP));
    EXPECT_FALSE(Listed(child, EVENT_STEP));
    // Only entries that lead back to a may go; an unrelated object keeps its place.
    EXPECT_TRUE(Listed(other, EVENT_DRAW));
    // Fetched again, since deletion may change both the table and its count. Either side of a pair
    // could name a, so both are checked.
    const CollisionPair* pair = ObjectLists_Pairs(&pairs);
    for (int32_t i = 0; i < pairs; ++i) {
        EXPECT_NE(pair[i].a, a);
        EXPECT_NE(pair[i].b, a);
    }
    g_World.rtreeCollisions = rtree;
}

// The relation is strict and runs one way: an object is not its own ancestor, and a parent does
// not descend from its child.
TEST_F(ObjectBuiltins, Ancestry) {
    const double a = Object_Add(), b = Object_Add();
    Call("object_set_parent", {N(b), N(a)});
    const struct {
        double object, ancestor, answer;
    } cases[] = {
        {b, a, 1}, {a, b, 0}, {a, a, 0}, {b, b, 0},
        {a, -1, 0},   // no parent is not an ancestor
        {99, a, 0},   // a missing object has none
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number("object_is_ancestor", {N(c.object), N(c.ancestor)}), c.answer) << c.object << ", " << c.ancestor;
}

TEST_F(ObjectBuiltins, GettersAndSettersOnPresentAndMissingDefinitions) {
    const double o = Object_Add();
    EXPECT_EQ(Text("object_get_name", {N(o)}), "__newobject" + std::to_string(int(o)));
    EXPECT_EQ(Text("object_name", {N(99)}), "<undefined>");
    Call("object_set_sprite", {N(o), N(4321)});  // stored without checking
    Call("object_set_mask", {N(o), N(7)});
    Call("object_set_depth", {N(o), N(-50)});
    Call("object_set_solid", {N(o), B(1)});
    // A real of 0.6 counts as true and reads back as 1; cutting it to an integer would have stored
    // 0.
    Call("object_set_persistent", {N(o), N(0.6)});
    Call("object_set_visible", {N(o), B(0)});
    Call("object_set_collisions", {N(o), B(0)});
    // A missing object gives -1 for resources, depth and parent, and 0 for the yes-or-no
    // questions. For the parent, -1 therefore does not tell a missing object from one without a
    // parent.
    const struct {
        const char* getter;
        double present, missing;
    } cases[] = {
        {"object_get_sprite", 4321, -1}, {"object_get_mask", 7, -1},       {"object_get_depth", -50, -1},
        {"object_get_parent", -1, -1},   {"object_get_solid", 1, 0},       {"object_get_visible", 0, 0},
        {"object_get_persistent", 1, 0}, {"object_get_physics", 0, 0},     {"object_exists", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Number(c.getter, {N(o)}), c.present) << c.getter;
        EXPECT_EQ(Number(c.getter, {N(99)}), c.missing) << c.getter;
    }
    // Collision checking is not in the getter table above, so the flag is read from the
    // definition.
    EXPECT_EQ(Object_Get(int32_t(o))->flags & OBJECT_FLAG_COLLISION_CHECKING, 0u);
    Call("object_set_sprite", {N(99), N(1)});  // changers on a missing object do nothing
    Call("object_set_solid", {N(-1), B(1)});

    // The inner check takes the return value and the outer one the message, both from a single
    // call.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Number("object_delete", {N(99)}), 0); }), "Trying to delete non-existing object.");
    EXPECT_EQ(Number("object_delete", {N(o)}), 1);
    EXPECT_EQ(Number("object_exists", {N(o)}), 0);
}

TEST_F(ObjectBuiltins, EventClearKeepsTheCodeAndEventAddIsDeprecated) {
    const double o = WithEvent(EVENT_STEP);
    const CEvent* before = EventOf(int32_t(o), EVENT_STEP);
    Call("object_event_clear", {N(o), N(EVENT_STEP), N(0)});
    // Comparing pointers shows that the very same event is still there, not an equal replacement.
    EXPECT_EQ(EventOf(int32_t(o), EVENT_STEP), before);
    EXPECT_TRUE(Listed(int32_t(o), EVENT_STEP));

    CaptureConsole console;
    tagIConsole* saved = MainConsole;
    MainConsole = &console;
    RValue r = Call("object_event_add", {N(o), N(3), N(0), N(1)});
    // Put back before any check, so the global never points at the local console after the test
    // ends.
    MainConsole = saved;
    EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
    Value_Free(&r);
    EXPECT_EQ(console.text, "object_event_add :: deprecated function\n");
}

TEST_F(ObjectBuiltins, DepthBuiltinsAreLeftOutInVersion2Mode) {
    // SetUp has already registered the depth built-ins, so the table is emptied first; otherwise
    // the old entries would still be found.
    Code_Function_Free();
    Builtins_RegisterObjects(true);
    int id = -1;
    EXPECT_FALSE(Code_Function_Find("object_get_depth", &id));
    EXPECT_FALSE(Code_Function_Find("object_set_depth", &id));
    // A built-in that belongs to both modes must be found, which shows that the table was refilled
    // and not merely left empty.
    EXPECT_TRUE(Code_Function_Find("object_set_parent", &id));
}

}  // namespace
