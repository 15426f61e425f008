// Code whose self is a script object, not an instance, on runner-bytecode: the game's global code
// (self and other the global object), a room's creation code in a game on the generational
// collector (run on the global script object), a with-statement over a struct and a struct's
// method. The built-ins and built-in variables that act on an instance find none there: calls
// answer as without an instance, stores change nothing, and the run goes on; a read of such a
// variable stops the run with its error.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

const char* const kSelfProbeShow = "    call.i show_debug_message 1\n    popz.v\n";
// The number on top appended as text to the text below it.
const char* const kSelfProbeAppend = "    call.i string 1\n    add.v.v\n";

// An argument pushed as the assembler writes it: a number, or a text in quotes.
std::string SelfProbePush(const std::string& arg) {
    if (!arg.empty() && arg[0] == '"') return "    push.s " + arg + "\n    conv.s.v\n";
    return "    push.d " + arg + "\n    conv.d.v\n";
}

// A call of a built-in, its arguments pushed last first; the result left on the stack.
std::string SelfProbeCall(const std::string& name, const std::vector<std::string>& args) {
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) code += SelfProbePush(*it);
    return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}

// What each probe does: the built-ins of the families that act on the calling instance, then stores
// into its built-in variables, then it shows the answer of alarm_get(0) after the label.
std::string SelfProbe(const std::string& label) {
    std::string code;
    const std::vector<std::pair<std::string, std::vector<std::string>>> calls = {
        {"skeleton_animation_set_ext", {"\"wave\"", "0"}},
        {"motion_set", {"90", "3"}},
        {"alarm_set", {"0", "30"}},
        {"move_towards_point", {"10", "10", "2"}},
        {"path_start", {"0", "1", "0", "0"}},
        {"mp_linear_step", {"10", "10", "2", "0"}},
        {"action_move", {"\"111111111\"", "4"}},
        {"physics_apply_force", {"0", "0", "1", "1"}},
        {"place_meeting", {"0", "0", "-1"}},
        {"event_user", {"0"}},
        {"draw_self", {}},
        {"instance_destroy", {}},
    };
    for (const auto& [name, args] : calls) code += SelfProbeCall(name, args) + "    popz.v\n";
    for (const char* variable : {"x", "direction", "speed", "sprite_index", "image_index", "path_position"})
        code += "    push.d 90\n    conv.d.v\n    pop.v.v self.@" + std::string(variable) + "\n";
    code += "    push.d 30\n    conv.d.v\n    push.i 0\n    pop.v.v self.@alarm[]\n";
    code += "    push.s \"" + label + " \"\n    conv.s.v\n" + SelfProbeCall("alarm_get", {"0"}) + kSelfProbeAppend + kSelfProbeShow;
    return code;
}

// The room's instance after the probes: still there, its alarm and position as they were.
std::string SelfProbeShowInstance() {
    return std::string("    push.s \"instance \"\n    conv.s.v\n    push.v (100001).@alarm\n") + kSelfProbeAppend +
           "    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v (100001).@x\n" + kSelfProbeAppend + kSelfProbeShow;
}

// The global code, the room's creation code with a with-statement over a struct inside it, and the
// struct method it calls (script 0).
std::string SelfProbeProgram() {
    return ".generational\n.code probe_global\n.glob\n" + SelfProbe("global") +
           ".code room_code\n" + SelfProbe("room") +
           "    call.i @@NewObject@@ 0\n    pushenv end obj\nbody:\n" + SelfProbe("with") + "end:\n    popenv body\n" +
           "    call.i @@NewObject@@ 0\n    push.d 100000\n    conv.d.v\n    call.i @@script_ref@@ 1\n    call.v 0\n"
           "    popz.v\n" +
           SelfProbeShowInstance() + "    push.s \"done\"\n    conv.s.v\n" + kSelfProbeShow +
           ".code probe_method\n.script probe_method\n" + SelfProbe("method") + "    push.d 0\n    conv.d.v\n    ret.v\n";
}

bytecode::GameParts SelfProbeParts() {
    return OneRoomGameParts([](datafile::Writer& w) {
        datafile::RoomRecord room = NamedRoom("rm_probe");
        room.creationCode = 1;
        WriteOneObjectWorld(w, "obj_probe", {}, room);
    });
}

TEST(ScriptObjectSelfRun, InstanceBuiltInsAndVariablesFindNoInstanceAndTheRunGoesOn) {
    const BytecodeRun run = RunBytecodeGame(SelfProbeProgram(), SelfProbeParts(), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // alarm_get answers -1 without an instance; the room's instance is neither destroyed nor moved
    // nor given an alarm by code that ran on script objects. The method's body runs once more at
    // the start, as every script's top-level body does in such a game, with the global object.
    const std::vector<std::string> expected = {"global -1", "method -1", "room -1", "with -1", "method -1",
                                               "instance -1 0", "done"};
    std::vector<std::string> lines;
    std::istringstream out(run.output);
    for (std::string line; std::getline(out, line);)
        for (const char* prefix : {"global ", "room ", "with ", "method ", "instance ", "done"})
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, expected) << run.output;
    EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
}

TEST(ScriptObjectSelfRun, AReadOfAnInstanceVariableWithoutAnInstanceStopsTheRunWithItsError) {
    for (const std::string& where : {std::string(".glob\n"), std::string("    call.i @@NewObject@@ 0\n    pushenv end obj\nbody:\n")}) {
        const bool with = where.find("pushenv") != std::string::npos;
        const std::string program = ".generational\n.code probe\n" + where + "    push.v self.@direction\n" + kSelfProbeShow +
                                    (with ? "end:\n    popenv body\n" : "") + ".code room_code\n    push.s \"done\"\n    conv.s.v\n" +
                                    kSelfProbeShow;
        bytecode::GameParts parts = OneRoomGameParts([with](datafile::Writer& w) {
            datafile::RoomRecord room = NamedRoom("rm_probe");
            room.creationCode = with ? 0 : 1;
            WriteOneObjectWorld(w, "obj_probe", {}, room);
        });
        const BytecodeRun run = RunBytecodeGame(program, parts, SealedHeadlessRun());
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Variable Get -1.direction"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Exception"), std::string::npos) << run.output;
        EXPECT_TRUE(LinesStartingWith(run.output, "done").empty()) << run.output;
    }
}

}  // namespace
