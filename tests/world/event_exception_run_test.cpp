// event_exception_run_test.cpp - a built-in that performs several events one after another, on
// runner-bytecode, when one of those events throws past its own try blocks: the built-in stops at
// the throw, no later event runs (not even partly) and what the built-in would have done after
// that event is left undone, while the script's catch block gets the thrown value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"
#include "world/objects/object_definition.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace event_exception_run {

using namespace gamedata::zasm;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

Code Throw(const std::string& text) { return Do(Call("@@throw@@", {Str(text)})); }
Code Count(const std::string& name) { return Inc("global." + name, 1); }
Code Exists(const std::string& list) { return Call("ds_exists", {Get("global." + list), Num(2)}); }
// The list is destroyed once: every instance of oA may run its Clean Up when a case tidies up.
Code DestroyList(const std::string& list) { return If(Truth(Exists(list)), Do(Call("ds_list_destroy", {Get("global." + list)}))); }

// The objects, by index: oA (0), whose Destroy throws "T" and whose Clean Up destroys the two lists
// global.L1 and global.L2 between its counts; oP (1), whose Pre-Create throws "P"; oB (2), which
// counts its Pre-Create and Create; oL (3), whose No More Lives event throws "L"; oU (4), whose
// User Event 0 throws "U". The two game-end scripts: the first throws "E", the second counts.
const char* const kObjects[] = {"oA", "oP", "oB", "oL", "oU"};
std::string EventCode() {
    return ".code a_destroy\n" + Count("d") + Throw("T") +
           ".code a_cleanup\n" + Count("c1") + Count("c2") + DestroyList("L1") + Count("c3") + DestroyList("L2") + Count("c4") +
           ".code p_precreate\n" + Count("p") + Throw("P") +
           ".code p_create\n" + Count("k1") + Count("k2") +
           ".code b_precreate\n" + Count("b1") +
           ".code b_create\n" + Count("b2") +
           ".code l_nolives\n" + Count("n") + Throw("L") +
           ".code u_user0\n" + Count("u") + Throw("U") +
           ".code end_first\n.zpen\n" + Count("e1") + Throw("E") +
           ".code end_second\n.zpen\n" + Count("e2");
}
// Code indexes of the events above, in their order; the room's creation code follows them.
constexpr int32_t kRoomCode = 10;

bytecode::GameParts Parts() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
    parts.chunks = [](datafile::Writer& w) {
        const std::vector<std::vector<datafile::ObjectEventRecord>> events = {
            {{EVENT_DESTROY, 0, 0}, {EVENT_CLEANUP, 0, 1}},
            {{EVENT_PRE_CREATE, 0, 2}, {EVENT_CREATE, 0, 3}},
            {{EVENT_PRE_CREATE, 0, 4}, {EVENT_CREATE, 0, 5}},
            {{EVENT_OTHER, 6, 6}},
            {{EVENT_OTHER, 10, 7}},
        };
        std::vector<std::optional<datafile::ObjectRecord>> objects;
        for (size_t i = 0; i < events.size(); ++i) {
            datafile::ObjectRecord o;
            o.name = kObjects[i];
            o.events = events[i];
            objects.push_back(o);
        }
        datafile::WriteObjects(w, objects, 17);
        datafile::RoomRecord room = NamedRoom("rm_events");
        room.creationCode = kRoomCode;
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

Code Create(int32_t object) { return Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(object)}); }
Code Joined(const std::vector<Code>& values) {
    Code s = Call("string", {values[0]});
    for (size_t i = 1; i < values.size(); ++i) s = Add(Add(s, Str(" ")), Call("string", {values[i]}));
    return s;
}
// Every counter back at 0, two fresh lists for oA's Clean Up.
Code Fresh() {
    Code s;
    for (const char* name : {"d", "c1", "c2", "c3", "c4", "p", "k1", "k2", "b1", "b2", "n", "u", "e1", "e2"})
        s += Put(std::string("global.") + name, Num(0));
    return s + Put("global.L1", Call("ds_list_create")) + Put("global.L2", Call("ds_list_create"));
}
// oA's Destroy and Clean Up counts, then whether each list is still there.
Code DestroyState() {
    return Joined({Get("global.d"), Get("global.c1"), Get("global.c2"), Get("global.c3"), Get("global.c4"), Exists("L1"),
                   Exists("L2")});
}
// Ends what a case left: each instance of oA through its Clean Up alone (the lists go with it).
Code TidyA() { return Do(Call("instance_destroy", {Num(0), Num(0)})); }

struct Case {
    const char* label;
    Code setUp;
    Code body;   // inside the try block; its value is dropped
    Code after;  // shown after the try, whatever ended it
    const char* caught;
    const char* state;  // what `after` shows
    Code tidy;          // run after `after` is shown
};

std::vector<Case> Cases() {
    const Code threeA = Do(Create(0)) + Do(Create(0)) + Do(Create(0));
    const Code oneA = Put("global.i", Create(0));
    return {
        {"destroy", oneA, Do(Call("instance_destroy", {Get("global.i")})),
         Joined({DestroyState(), Call("instance_exists", {Get("global.i")})}), "T", "1 0 0 0 0 1 1 1", TidyA()},
        // The instance given as an object whose valueOf answers its id.
        {"valueOf destroy", oneA, Do(Call("instance_destroy", {Call("@@NewObject@@", {Str("valueOf"), ScriptRef(0)})})), Joined({DestroyState(), Call("instance_exists", {Get("global.i")})}),
         "T", "1 0 0 0 0 1 1 1", TidyA()},
        // The first instance's Destroy throws: the other two are neither destroyed nor reached.
        {"object destroy", threeA, Do(Call("instance_destroy", {Num(0)})), Joined({DestroyState(), Call("instance_number", {Num(0)})}),
         "T", "1 0 0 0 0 1 1 3", TidyA()},
        // The Destroy of oA throws: no Clean Up, no change into oB, no event of oB.
        {"change", oneA, With(Get("global.i"), Do(Call("instance_change", {Num(2), Num(1)}))),
         Joined({DestroyState(), Get("global.b1"), Get("global.b2"), Call("instance_number", {Num(0)}), Call("instance_number", {Num(2)})}),
         "T", "1 0 0 0 0 1 1 0 0 1 0", TidyA()},
        // The Pre-Create throws: the instance is made, its Create does not run.
        {"create", "", Do(Create(1)), Joined({Get("global.p"), Get("global.k1"), Get("global.k2")}), "P", "1 0 0",
         Do(Call("instance_destroy", {Num(1)}))},
        {"lives", Do(Create(3)) + Do(Create(3)) + Put("self.@lives", Num(1)), Put("self.@lives", Num(0)),
         Get("global.n"), "L", "1", Do(Call("instance_destroy", {Num(3)}))},
        {"with user events", Do(Create(4)) + Do(Create(4)), With(Num(4), Do(Call("event_user", {Num(0)}))), Get("global.u"),
         "U", "1", Do(Call("instance_destroy", {Num(4)}))},
        // The first game-end script throws: the second does not run and the game goes on.
        {"game_end", "", Do(Call("game_end")), Joined({Get("global.e1"), Get("global.e2")}), "E", "1 0", ""},
    };
}

// A script of its own for the case: fresh counters, the set-up, try { body } catch (e) { show e },
// then `after` shown and the tidy-up. The catch block stands at byte 4, past the first branch.
std::string CaseScript(int index, const Case& c) {
    const std::string name = "case_" + std::to_string(index), start = name + "_start", end = name + "_end";
    const std::string label = c.label;
    return ".code " + name + "\n.script " + name + "\n" + Line("b " + start) +
           // The catch block.
           Line("pop.v.v local.e") + Do(Call("@@try_unhook@@")) + Do(Call("@@finish_catch@@")) +
           Show(label + " caught", Get("local.e")) + Line("b " + end) +
           start + ":\n" + Fresh() + c.setUp + Do(Call("@@try_hook@@", {Num(4), Num(-1)})) + c.body + Do(Call("@@try_unhook@@")) +
           Show(label + " not caught", Num(1)) +
           end + ":\n" + Show(label + " after", c.after) + c.tidy + Return(Num(0));
}

TEST(EventExceptionRun, ABuiltInStopsAtTheEventThatThrowsAndNoLaterEventRuns) {
    const std::vector<Case> cases = Cases();
    Code room;
    // Script 0 answers global.i.
    std::string scripts = ".code scr_instance\n.script scr_instance\n" + Return(Get("global.i"));
    for (size_t i = 0; i < cases.size(); ++i) {
        scripts += CaseScript(static_cast<int>(i), cases[i]);
        room += Do(Call("case_" + std::to_string(i)));
    }
    room += Show("done", Num(1)) + Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(EventCode() + ".code room_code\n" + room + scripts, Parts(), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) {
        const std::string label = c.label;
        EXPECT_EQ(LinesStartingWith(run.output, label + " "),
                  (std::vector<std::string>{label + " caught " + c.caught, label + " after " + c.state}))
            << run.output;
    }
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

}  // namespace event_exception_run
