// Whole headless runs of runner-bytecode: the members of script objects (structs, function
// objects, arrays) whose names have the variable ids of the instance variables in slots 0 and 1.
// An array keeps its elements in a member of its own and a function object its prototype in its
// "prototype" member, so a script's variables of those ids are plain members beside them; and a
// constructor's "prototype" read and written by name from compiled code.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"
#include "world/objects/object_definition.h"

namespace {

// One object whose create event is code 1, in the only room.
void MembersWriteWorld(datafile::Writer& w) {
    WriteOneObjectWorld(w, "obj_probe", {{EVENT_CREATE, 0, 1}}, NamedRoom("rm_probe"));
}

const char* kMembersShow = "    call.i show_debug_message 1\n    popz.v\n";

TEST(ScriptObjectMembersRun, MembersOfTheFirstVariableIdsStayApartFromPrototypeAndElements) {
    // hp and mp are the first instance variables (slots 0 and 1).
    const std::string program = std::string(".code init\n.glob\n.code probe_create\n") +
        "    push.d 1\n    conv.d.v\n    pop.v.v self.hp\n    push.d 2\n    conv.d.v\n    pop.v.v self.mp\n"
        // f = method of script ctor
        "    push.d 100000\n    conv.d.v\n    call.i @@script_ref@@ 1\n    pop.v.v local.f\n"
        "    push.v local.f\n    push.v stacktop.hp\n    call.i @@typeof@@ 1\n" + kMembersShow +
        "    push.d 5\n    conv.d.v\n    push.v local.f\n    pop.v.v stacktop.hp\n"
        "    push.v local.f\n    push.v stacktop.hp\n" + kMembersShow +
        "    push.d 6\n    conv.d.v\n    push.v local.f\n    pop.v.v stacktop.mp\n"
        "    push.v local.f\n    push.v stacktop.mp\n" + kMembersShow +
        "    push.v local.f\n    call.i @@new@@ 1\n    pop.v.v local.o\n"
        "    push.v local.o\n    push.v local.f\n    call.i @@instanceof@@ 2\n" + kMembersShow +
        "    call.i @@NewObject@@ 0\n    pop.v.v local.s\n"
        "    push.d 7\n    conv.d.v\n    push.v local.s\n    pop.v.v stacktop.hp\n"
        "    push.d 8\n    conv.d.v\n    push.v local.s\n    pop.v.v stacktop.mp\n"
        "    push.v local.s\n    push.v stacktop.hp\n" + kMembersShow +
        "    push.v local.s\n    push.v stacktop.mp\n" + kMembersShow +
        "    push.v self.hp\n" + kMembersShow + "    push.v self.mp\n" + kMembersShow +
        "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
        ".code ctor\n.script ctor\n    push.d 0\n    conv.d.v\n    ret.v\n";
    const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts(MembersWriteWorld), SealedHeadlessRun());
    ASSERT_EQ(run.exitCode, 3) << run.output;
    // f.hp before and after it is set, f.mp, new f() instanceof f (f's prototype is intact), the
    // struct's hp and mp, the instance's own hp and mp.
    const std::vector<std::string> expected{"undefined", "5", "6", "1", "7", "8", "1", "2"};
    std::vector<std::string> lines;
    std::stringstream in(run.output);
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        started = started || line == "undefined";
        if (started && lines.size() < expected.size()) lines.push_back(line);
    }
    EXPECT_EQ(lines, expected) << run.output;
}

// A constructor's "prototype" by name, as compiled code writes X.prototype: the library's
// prototype objects, a method added to a function's prototype and reached from what new makes, a
// prototype replaced by assignment, and Array's, which is not writable, kept. With the header's bit
// 15 clear and set (the global object numbering its names apart or not).
TEST(ScriptObjectMembersRun, AConstructorsPrototypeIsReadAndWrittenByName) {
    namespace za = gamedata::zasm;
    using script_value_calls::CallMethod;
    using script_value_calls::ScriptRef;
    using script_value_calls::Show;
    const za::Code scope = za::Line("call.i @@GlobalScope@@ 0");
    const auto global = [&](const std::string& name) { return scope + za::Line("push.v stacktop." + name); };
    const auto member = [](const za::Code& of, const std::string& name) { return of + za::Line("push.v stacktop." + name); };
    const auto store = [](const za::Code& of, const std::string& name, const za::Code& value) {
        return value + of + za::Line("pop.v.v stacktop." + name);
    };
    const auto same = [](const za::Code& a, const za::Code& b) { return za::Cmp(a, "eq", b) + za::Line("conv.b.v"); };
    const auto prototypeOf = [&](const za::Code& value) { return CallMethod(global("Object"), "getPrototypeOf", {value}); };
    const za::Code arrayProto = member(global("Array"), "prototype");
    za::Code room = Show("array proto typeof", za::Call("@@typeof@@", {arrayProto})) +
                    Show("array proto of an array", same(prototypeOf(za::Call("@@NewArray@@", {za::Num(1)})), arrayProto)) +
                    Show("object proto of array proto", same(prototypeOf(arrayProto), member(global("Object"), "prototype"))) +
                    Show("array proto constructor", same(member(arrayProto, "constructor"), global("Array")));
    // f = the constructor script; f.prototype.twice = the method script; new f() reaches it.
    room += za::Put("local.f", ScriptRef(0)) + store(member(za::Get("local.f"), "prototype"), "twice", ScriptRef(1)) +
            za::Put("local.o", za::Get("local.f") + za::Line("call.i @@new@@ 1")) +
            Show("method from the prototype", CallMethod(za::Get("local.o"), "twice", {})) +
            Show("new made an instance", za::Call("@@instanceof@@", {za::Get("local.f"), za::Get("local.o")}));
    // f.prototype = p: what new makes next has p for prototype; what it made before keeps the old one.
    room += za::Put("local.p", za::Call("@@NewObject@@")) + store(za::Get("local.p"), "kind", za::Str("mine")) +
            store(za::Get("local.f"), "prototype", za::Get("local.p")) +
            za::Put("local.o2", za::Get("local.f") + za::Line("call.i @@new@@ 1")) +
            Show("replaced prototype", same(prototypeOf(za::Get("local.o2")), za::Get("local.p"))) +
            Show("member through it", member(za::Get("local.o2"), "kind")) +
            Show("earlier object keeps its method", CallMethod(za::Get("local.o"), "twice", {}));
    // Array's own "prototype" is read-only: the store is dropped.
    room += store(global("Array"), "prototype", za::Num(5)) + Show("after a store to Array.prototype", za::Call("@@typeof@@", {arrayProto}));
    const std::string scripts =
        ".code ctor\n.script ctor\n" + za::Put("self.tag", za::Num(21)) + za::ReturnZero() +
        ".code twice\n.script twice\n" + za::Return(za::Mul(za::Get("self.tag"), za::Num(2)));
    const std::vector<std::pair<std::string, std::string>> want = {
        {"array proto typeof", "object"},
        {"array proto of an array", "1"},
        {"object proto of array proto", "1"},
        {"array proto constructor", "1"},
        {"method from the prototype", "42"},
        {"new made an instance", "1"},
        {"replaced prototype", "1"},
        {"member through it", "mine"},
        {"earlier object keeps its method", "42"},
        {"after a store to Array.prototype", "object"},
    };
    for (bool generational : {false, true}) {
        SCOPED_TRACE(generational ? "bit 15 set" : "bit 15 clear");
        const std::string program = std::string(generational ? ".generational\n" : "") + ".code room_code\n" + room +
                                    Show("done", za::Num(1)) + scripts;
        const BytecodeRun run = RunBytecodeGame(program, RoomCodeGameParts("rm_proto"), SealedHeadlessRun());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const auto& [label, value] : want)
            EXPECT_EQ(LinesStartingWith(run.output, label + " "), std::vector<std::string>{label + " " + value}) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
    }
}

// Scripts whose locals only pass an arithmetic result on to a variable or to the return (the loader
// takes such locals out, and the calls then need no Locals object): the game gets the same values
// as if each local were stored and read, and a script whose local is read twice keeps it.
TEST(ScriptObjectMembersRun, ScriptsWhoseLocalsOnlyPassAValueOnGiveTheirValues) {
    const std::string program = std::string(".code init\n.glob\n") +
        ".code probe_create\n"
        "    push.d 1\n    conv.d.v\n    pop.v.v self.x\n    push.d 2\n    conv.d.v\n    pop.v.v self.y\n"
        "    push.d 3\n    conv.d.v\n    push.d 10\n    conv.d.v\n    call.i move 2\n    popz.v\n"
        "    push.v self.x\n" + kMembersShow + "    push.v self.y\n" + kMembersShow +
        "    call.i sum 0\n" + kMembersShow + "    call.i twice 0\n" + kMembersShow +
        "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n" +
        ".code move args=2\n.script move\n"
        "    push.v self.x\n    push.v arg.0\n    add.v.v\n    pop.v.v local.t\n    push.v local.t\n    pop.v.v self.x\n"
        "    push.v self.y\n    push.v arg.1\n    mul.v.v\n    pop.v.v local.t\n    push.l.v local.t\n    pop.v.v self.y\n"
        ".code sum\n.script sum\n"
        "    push.v self.x\n    push.v self.y\n    sub.v.v\n    pop.v.v local.r\n    push.v local.r\n    ret.v\n"
        ".code twice\n.script twice\n"
        "    push.v self.x\n    push.v self.x\n    add.v.v\n    pop.v.v local.r\n    push.v local.r\n"
        "    push.v local.r\n    add.v.v\n    ret.v\n";
    const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts(MembersWriteWorld), SealedHeadlessRun());
    ASSERT_EQ(run.exitCode, 3) << run.output;
    // move(10, 3): x = 1 + 10, y = 2 * 3; sum: x - y; twice: (x + x) * 2.
    for (const char* line : {"\n11\n", "\n6\n", "\n5\n", "\n44\n"})
        EXPECT_NE(("\n" + run.output).find(line), std::string::npos) << line << run.output;
}

}  // namespace
