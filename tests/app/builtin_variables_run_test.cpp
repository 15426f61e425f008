// Whole headless runs of one data file whose probe object reads and writes the built-in variables
// of each family in its create event: once on runner with compiled routines that reach the
// variables through their bound ids, once on runner-bytecode with the same steps assembled. Both
// print the same lines; a write to a read-only variable stops the interpreted run with its error.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "runtime/code/code_link.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "support/bytecode_game_run.h"
#include "support/child_process.h"
#include "world/objects/object_definition.h"

namespace {

constexpr int32_t kNone = INT32_MIN;  // a plain (not indexed) access

enum OpKind { kPrint, kSet, kSetText, kPrintNonNegative, kPrintBracketed, kCallWithTwoArguments };
struct VariableOp {
    OpKind kind;
    const char* var;
    int32_t index;
    double value;
    const char* text;
    const char* expect;  // the printed line (prints only)
};

VariableOp Print(const char* var, const char* expect, int32_t index = kNone) { return {kPrint, var, index, 0, nullptr, expect}; }
VariableOp Set(const char* var, double value, int32_t index = kNone) { return {kSet, var, index, value, nullptr, nullptr}; }
VariableOp SetText(const char* var, const char* text) { return {kSetText, var, kNone, 0, text, nullptr}; }
VariableOp PrintNonNegative(const char* var) { return {kPrintNonNegative, var, kNone, 0, nullptr, "1"}; }
// A text variable printed between "<" and ">", so that an empty text shows.
VariableOp PrintBracketed(const char* var, const char* expect) { return {kPrintBracketed, var, kNone, 0, nullptr, expect}; }
VariableOp CallWithTwoArguments() { return {kCallWithTwoArguments, nullptr, kNone, 0, nullptr, nullptr}; }

// What the probe's create event does, in order.
const std::vector<VariableOp>& ProbeOps() {
    static const std::vector<VariableOp> ops = {
        // position and the motion coupling
        Set("x", 12.5), Set("y", -3), Print("x", "12.50"), Print("y", "-3"),
        // the instance's own float fields: numbers kept as floats, texts parsed, a store of where
        // it stands
        SetText("x", "7.25"), Print("x", "7.25"), Set("x", 7.25), Set("y", 16777217), Print("y", "16777216"),
        Set("y", -3), Print("x", "7.25"), Print("y", "-3"),
        Set("xprevious", 1.5), Set("yprevious", 2.5), Set("xstart", 3.5), Set("ystart", 4.5), SetText("image_speed", "0.25"),
        Print("xprevious", "1.50"), Print("yprevious", "2.50"), Print("xstart", "3.50"), Print("ystart", "4.50"),
        Print("image_speed", "0.25"),
        Set("hspeed", 3), Set("vspeed", -4), Print("speed", "5"), Print("direction", "53.13"),
        Set("speed", 10), Print("hspeed", "6"), Print("vspeed", "-8"),
        Set("direction", 180), Print("hspeed", "-10"),
        // direction is kept in [0, 360)
        Set("direction", -90), Print("direction", "270"), Print("vspeed", "10"),
        Set("direction", 450), Print("direction", "90"), Set("direction", -720), Print("direction", "0"),
        Set("direction", 360), Print("direction", "0"), Set("direction", -0.5), Print("direction", "359.50"),
        Set("image_index", 2.5), Print("image_index", "2.50"),
        Set("depth", 7), Print("depth", "7"),
        // "boolean" and "integer" setters: 0.5 rounds to 0, 0.51 to 1, halves to even
        Set("visible", 0.5), Print("visible", "0"), Set("visible", 0.51), Print("visible", "1"),
        Set("solid", 0.4), Print("solid", "0"), Set("solid", 1.5), Print("solid", "1"),
        Set("timeline_running", 0.5), Print("timeline_running", "0"),
        Set("timeline_running", 0.51), Print("timeline_running", "1"),
        // alarms: floored; an index outside 0..11 is alarm 0
        Set("alarm", 9.7, 3), Print("alarm", "9", 3), Set("alarm", 4, 20), Print("alarm", "4", 0),
        Print("alarm", "4", -1), Print("alarm", "-1", 5),
        Print("id", "100001"), Print("object_index", "0"),
        // globals
        Print("room", "0"), Print("room_first", "0"), Print("room_last", "0"),
        Set("score", 2.5), Print("score", "2"), Set("score", 3.5), Print("score", "4"),
        Print("undefined", "undefined"), Print("instance_count", "1"), Print("instance_id", "100001", 0),
        Print("instance_id", "-4", 1),
        Print("error_occurred", "0"), Set("error_occurred", 0.5), Print("error_occurred", "1"),
        Set("error_occurred", 0.4), Print("error_occurred", "0"),
        SetText("error_last", "oops"), Print("error_last", "oops"),
        SetText("caption_score", "Points: "), Print("caption_score", "Points: "),
        // the typed text: set from a text; a value of another kind empties it
        SetText("keyboard_string", "typed"), PrintBracketed("keyboard_string", "<typed>"),
        Set("keyboard_string", 5), PrintBracketed("keyboard_string", "<>"),
        Set("room_speed", 30.7), Print("room_speed", "30"),
        PrintNonNegative("current_time"),
        // 0 in the first second; a start slowed past a second (sanitizers, a loaded machine) counts a frame
        PrintNonNegative("fps"), Print("argument_count", "0"),
        CallWithTwoArguments(),
    };
    return ops;
}

// The script the probe calls with the arguments 10 and 20.
const std::vector<VariableOp>& ScriptOps() {
    static const std::vector<VariableOp> ops = {
        Print("argument0", "10"), Print("argument1", "20"), Print("argument3", "undefined"),
        Print("argument_count", "2"), Print("argument", "20", 1),
        Set("argument1", 5), Print("argument1", "5"),
    };
    return ops;
}

std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines;
    for (const VariableOp& op : ProbeOps()) {
        if (op.kind == kCallWithTwoArguments) {
            for (const VariableOp& s : ScriptOps())
                if (s.expect) lines.push_back(s.expect);
        } else if (op.expect) {
            lines.push_back(op.expect);
        }
    }
    lines.push_back("done");
    return lines;
}

// ----- the assembled form -----

std::string OpRef(const VariableOp& op) { return std::string("self.@") + op.var + (op.index == kNone ? "" : "[]"); }
std::string Index(const VariableOp& op) { return op.index == kNone ? "" : "    push.i " + std::to_string(op.index) + "\n"; }
const char* kShow = "    call.i show_debug_message 1\n    popz.v\n";

std::string Assembly(const std::vector<VariableOp>& ops) {
    std::ostringstream s;
    s.precision(17);
    for (const VariableOp& op : ops) {
        switch (op.kind) {
        case kPrint: s << Index(op) << "    push.v " << OpRef(op) << "\n" << kShow; break;
        case kSet: s << "    push.d " << op.value << "\n    conv.d.v\n" << Index(op) << "    pop.v.v " << OpRef(op) << "\n"; break;
        case kSetText: s << "    push.s \"" << op.text << "\"\n    conv.s.v\n    pop.v.v " << OpRef(op) << "\n"; break;
        case kPrintNonNegative:
            s << "    push.v " << OpRef(op) << "\n    push.d 0\n    set.d.v ge\n    conv.b.v\n" << kShow;
            break;
        case kPrintBracketed:
            s << "    push.s \"<\"\n    conv.s.v\n    push.v " << OpRef(op) << "\n    add.v.v\n    push.s \">\"\n    conv.s.v\n    add.v.v\n"
              << kShow;
            break;
        case kCallWithTwoArguments:
            s << "    push.d 20\n    conv.d.v\n    push.d 10\n    conv.d.v\n    call.i probe_args 2\n    popz.v\n";
            break;
        }
    }
    return s.str();
}

std::string Program(const std::string& probeTail = "") {
    return ".code probe_create\n" + Assembly(ProbeOps()) + probeTail + ".code probe_args\n.script probe_args\n" +
           Assembly(ScriptOps()) + "    push.d 0\n    conv.d.v\n    ret.v\n" +
           ".code room_code\n    push.s \"done\"\n    conv.s.v\n" + kShow;
}

// ----- the compiled form -----

void Show(RValue* v) {
    int id = -1;
    TRoutine routine = nullptr;
    ASSERT_TRUE(Code_Function_Find("show_debug_message", &id));
    Code_Function_Get(id, nullptr, &routine, nullptr);
    RValue result;
    Value_InitUndefined(&result);
    routine(&result, nullptr, nullptr, 1, v);
    Value_Free(&result);
}

void RunOps(const std::vector<VariableOp>& ops, CInstance* self);

void CallScript(CInstance* self) {
    // What a compiled call of a script does: the callee sees the caller's values as its arguments.
    RValue args[2];
    Value_InitUndefined(&args[0]);
    Value_InitUndefined(&args[1]);
    Value_SetReal(&args[0], 10);
    Value_SetReal(&args[1], 20);
    const ScriptArguments saved = g_ScriptArguments;
    g_ScriptArguments.values = args;
    g_ScriptArguments.count = 2;
    RunOps(ScriptOps(), self);
    g_ScriptArguments = saved;
    Value_Free(&args[0]);
    Value_Free(&args[1]);
}

void RunOps(const std::vector<VariableOp>& ops, CInstance* self) {
    for (const VariableOp& op : ops) {
        const int32_t id = op.var ? Variable_BuiltIn_Find(op.var) : -1;
        RValue v;
        Value_InitUndefined(&v);
        switch (op.kind) {
        case kPrint:
            Variable_GetValue(self, id, op.index, &v);
            Show(&v);
            break;
        case kSet:
            Value_SetReal(&v, op.value);
            Variable_SetValue(self, id, op.index, &v);
            break;
        case kSetText:
            Value_SetString(&v, op.text);
            Variable_SetValue(self, id, op.index, &v);
            break;
        case kPrintNonNegative: {
            Variable_GetValue(self, id, op.index, &v);
            const bool ok = v.Kind() == KIND_NUMBER && v.val >= 0;
            Value_Free(&v);
            Value_SetBool(&v, ok);
            Show(&v);
            break;
        }
        case kPrintBracketed: {
            Variable_GetValue(self, id, op.index, &v);
            const char* text = v.Kind() == KIND_STRING ? Value_StringTextOrNull(&v) : nullptr;
            const std::string bracketed = std::string("<") + (text ? text : "?") + ">";
            Value_Free(&v);
            Value_SetString(&v, bracketed.c_str());
            Show(&v);
            break;
        }
        case kCallWithTwoArguments: CallScript(self); break;
        }
        Value_Free(&v);
    }
}

void ProbeCreate(CInstance* self, CInstance*) { RunOps(ProbeOps(), self); }
void ProbeArgs(CInstance*, CInstance*) {}
void RoomCode(CInstance*, CInstance*) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetString(&v, "done");
    Show(&v);
    Value_Free(&v);
}

CompiledScriptEntry g_entries[3];
void FillLink(CompiledCodeLink* link) {
    g_entries[0] = CompiledScriptEntry{"zsl_Object_probe_Create_0", nullptr, ProbeCreate};
    g_entries[1] = CompiledScriptEntry{"zsl_Script_probe_args", nullptr, ProbeArgs};
    g_entries[2] = CompiledScriptEntry{"zsl_Room_code", nullptr, RoomCode};
    link->entryCount = 3;
    link->scripts = g_entries;
}

// ----- the game -----

void WriteWorld(datafile::Writer& w) {
    datafile::ObjectRecord probe;
    probe.name = "obj_probe";
    probe.events = {{EVENT_CREATE, 0, 0}};
    datafile::WriteObjects(w, {probe}, 17);
    datafile::RoomRecord room;
    room.name = "rm_probe";
    room.speed = 60;
    room.creationCode = 2;
    datafile::RoomInstanceRecordInfo inst;
    inst.object = 0;
    inst.id = 100001;
    room.instances = {inst};
    datafile::WriteRooms(w, {room});
}

void Header(datafile::Gen8Info& h) {
    h.roomOrder = {0};
    h.gameSpeed = 1000;
    h.lastInstanceId = 100001;
    h.majorVersion = 1;  // the room's own speed, not the version-2 frame timer
}

// The printed lines from the probe's first one to "done", without the start-up's own lines (the
// exit of a headless run repeats error_last on standard error after them).
std::vector<std::string> ProbeLines(const std::string& text) {
    static const char* const kSkip[] = {"**********", "Entering main loop", "Total memory used", "Collision Event time"};
    std::vector<std::string> out;
    std::stringstream in(text);
    bool started = false;
    for (std::string line; std::getline(in, line);) {
        started = started || line == "12.50";
        bool skip = !started || line.empty();
        for (const char* s : kSkip) skip = skip || line.rfind(s, 0) == 0;
        if (!skip) out.push_back(line);
        if (started && line == "done") break;
    }
    return out;
}

class BuiltInVariablesRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    }
    // runner-bytecode on the program assembled with the probe's world; its exit status and output.
    static std::pair<int, std::string> RunBytecode(const std::string& program) {
        bytecode::GameParts parts;
        parts.header = Header;
        parts.chunks = WriteWorld;
        const BytecodeRun run = RunBytecodeGame(program, parts);
        return {run.exitCode, run.output};
    }
};

TEST_F(BuiltInVariablesRun, RunnerBytecodePrintsEveryFamily) {
    const auto [code, text] = RunBytecode(Program());
    EXPECT_EQ(code, 0) << text;
    EXPECT_EQ(ProbeLines(text), ExpectedLines()) << text;
}

TEST_F(BuiltInVariablesRun, RunnerWithCompiledRoutinesPrintsTheSameLines) {
    datafile::Writer w;
    datafile::Gen8Info h;
    Header(h);
    datafile::WriteGen8(w, h);
    WriteWorld(w);
    const ScratchFolder dir("builtin_variables_run");
    const std::string game = dir / "game.win";
    WriteBytesFile(game, w.Finish());
    const ChildResult r = RunInChild([&] {
        CodeLink_SetFill(FillLink);
        Runner_Main({"runner", "-game", game, "-headless"});
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ProbeLines(r.output), ExpectedLines()) << r.output;
}

TEST_F(BuiltInVariablesRun, AWriteToAReadOnlyVariableStopsTheRunWithItsError) {
    const std::string tail = "    push.d 5\n    conv.d.v\n    pop.v.v self.@id\n";
    const auto [code, text] = RunBytecode(Program(tail));
    EXPECT_NE(code, 0) << text;
    EXPECT_NE(text.find("Variable set failed id - read only variable?"), std::string::npos) << text;
    EXPECT_EQ(text.find("\ndone"), std::string::npos) << text;
}

}  // namespace
