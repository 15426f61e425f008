// The misc built-ins: registration with the external group under its switch, events performed
// from scripts, alarms, variables by name on instances and the global object, the debug message
// pieces and debug commands, the game speed, and extension options read from options.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/builtins_misc.h"
#include "datafile/command_line.h"
#include "app/frame_loop.h"
#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/header_chunks.h"
#include "datafile/writer.h"
#include "data/file/run_options.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/error_hooks.h"
#include "runtime/support/timing.h"
#include "support/builtin_call.h"
#include "support/code_load_fixture.h"
#include "support/value_fixture.h"
#include "support/world_fixture.h"
#include "world/run_command.h"

namespace {

// Each text the console hands to the debugger hook is stored as its own element, so tests can
// check how output was cut up as well as what it said.
std::vector<std::string> g_console;

// Calls a registered built-in with self and other; the caller frees the result.
RValue CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
    RValue result = Builtin_Call(name, args.data(), int(args.size()), self);
    for (RValue& a : args) Value_Free(&a);
    return result;
}
// Frees the result itself and returns only its number. Any other kind comes back as -999, a value
// no test here expects, so an undefined result cannot pass for a 0 or a -1.
double NumberOf(CInstance* self, const char* name, std::vector<RValue> args) {
    RValue r = CallAs(self, name, std::move(args));
    const double d = r.Kind() == KIND_NUMBER || r.Kind() == KIND_BOOL ? r.val : -999;
    Value_Free(&r);
    return d;
}

// Gives each test a console that records, empty variable tables, the misc built-ins and two
// objects where obj_child inherits from obj_parent. Much of this is global state, so whatever a
// test can switch on has to be put back in TearDown or it reaches the next test.
class MiscBuiltinsTest : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        Console_Init();
        g_console.clear();
        Console_SetDebuggerHook([](const char* text) { g_console.push_back(text); });
        GameHeader_Reset();
        RunOptions_Reset();
        CommandLine_Reset();
        Variable_InstallObjectModel();
        Code_Variable_Init(0, 0, 0);
        // Objects hold variables only when they are meant to have some.
        Object_SetInstanceVariableCount(4);
        Variable_CreateGlobalObject(4);
        Timing_Init();
        // Registration reads the sandbox, steam and -ext switches, so it has to follow the header,
        // run option and command line resets; a switch left on would keep the external group out
        // of the table.
        InitMiscFunctions();
        // obj_parent (0): user event 3 is code 0, step code 1. obj_child (1): step code 2.
        LoadObjects({ObjectNamed("obj_parent", -1, {{EVENT_OTHER, 13, 0}, {EVENT_STEP, 0, 1}}),
                     ObjectNamed("obj_child", 0, {{EVENT_STEP, 0, 2}})});
    }
    // The base fixture goes last, mirroring SetUp, where it comes first. The frame timer and
    // breakOnError are put back by hand because tests write to these globals.
    void TearDown() override {
        Misc_ResetServices();
        g_FrameTimer = CFrameTimer{};
        Code_Function_Free();
        Variable_ReleaseGlobalObject();
        Code_Variable_Free();
        g_ErrorSettings.breakOnError = false;
        Console_Shutdown();
        Timing_Shutdown();
        CommandLine_Reset();
        RunOptions_Reset();
        WorldFixture::TearDown();
    }
    // Reduces the recorded event calls to their code numbers in the order they ran, which tells
    // whether the parent's or the child's code was chosen.
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const EventCall& c : calls) out.push_back(c.code);
        return out;
    }
};

// The table is in registration order, since each id must be greater than the one before. Gaps are
// accepted: external_call3 is registered but not listed. A new entry therefore belongs at its
// place in that order, not at the end. A count of -1 stands for a variable number of arguments.
TEST_F(MiscBuiltinsTest, EveryMemberIsRegisteredWithItsArgumentCount) {
    const std::pair<const char*, int> members[] = {
        {"event_inherited", 0},       {"event_perform", 2},          {"event_user", 1},
        {"event_perform_object", 3},  {"external_define", -1},       {"external_call", -1},
        {"external_free", 1},         {"external_define0", 3},       {"external_call0", 1},
        {"external_define4", 7},      {"external_call4", 5},         {"external_define5", 3},
        {"external_call5", 6},        {"external_define8", 3},       {"external_call8", 9},
        {"window_handle", 0},         {"window_device", 0},          {"show_debug_message", 1},
        {"show_debug_overlay", 1},    {"debug_event", 1},            {"debug_get_callstack", 0},
        {"set_program_priority", 1},  {"set_application_title", 1},  {"alarm_set", 2},
        {"alarm_get", 1},
        {"variable_global_exists", 1}, {"variable_global_get", 1},   {"variable_global_set", 2},
        {"variable_instance_exists", 2}, {"variable_instance_get", 2}, {"variable_instance_set", 3},
        {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1}, {"clipboard_has_text", 0},
        {"clipboard_set_text", 1},    {"clipboard_get_text", 0},     {"date_current_datetime", 0},
        {"game_set_speed", 2},        {"game_get_speed", 1},         {"extension_get_string", 2},
    };
    int previous = -1;
    for (const auto& [name, argc] : members) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        // Starts at a value that no row uses, so a count that was never filled in cannot match,
        // not even the -1 rows.
        int count = -99;
        Code_Function_Get(id, nullptr, nullptr, &count);
        EXPECT_EQ(count, argc) << name;
        EXPECT_GT(id, previous) << name << " is registered in its place";
        previous = id;
    }
}

TEST_F(MiscBuiltinsTest, ExternalCallsAreLeftOutWhenSwitchedOff) {
    struct Case {
        bool sandbox, steam;
        std::vector<std::string> args;
    };
    // Each case turns on exactly one of the three switches, which shows that any one of them alone
    // is enough to leave the external functions out.
    for (const Case& c : {Case{true, false, {}}, Case{false, true, {}}, Case{false, false, {"runner", "-ext"}}}) {
        // SetUp has already registered everything with the switches off, so the table is emptied
        // first; otherwise external_call3 would still be found from that earlier registration.
        Code_Function_Free();
        CommandLine_Reset();
        // Both flags are assigned on every pass, so the sandbox flag of the first case does not
        // carry over into the second.
        g_GameHeader.sandbox = c.sandbox;
        g_RunOptions.steam = c.steam;
        if (!c.args.empty()) {
            CommandLineGame game;
            CommandLine_Parse(c.args, &game);
        }
        InitMiscFunctions();
        int id = -1;
        EXPECT_FALSE(Code_Function_Find("external_call3", &id)) << c.sandbox << c.steam;
        // The switch covers the external group only; the event functions must still be registered.
        EXPECT_TRUE(Code_Function_Find("event_user", &id));
    }
}

TEST_F(MiscBuiltinsTest, ExternalDefinitionsAreCheckedBeforeTheLibraryIsAsked) {
    // Static, so the lambda below can use it without a capture. It outlives the test body, hence
    // the clear before use in case the test is run again in the same process.
    static std::vector<int32_t> defined;
    defined.clear();
    ExternalCallService service;
    service.define = [](const char*, const char* name, int32_t, int32_t argc, const bool* strings, bool) {
        // Packs two facts into one number: the argument count times ten, plus 1 if the first
        // argument is a string. One string argument gives 11, six numeric ones give 60.
        defined.push_back(argc * 10 + (argc > 0 && strings[0]));
        return std::string(name) == "missing" ? -1 : 7;
    };
    // The result encodes the id, the argument count and the last argument, so a single comparison
    // checks all three.
    service.call = [](int32_t id, int32_t argc, const RValue* args, RValue* result) {
        Value_SetReal(result, id * 100 + argc * 10 + (argc > 0 ? args[argc - 1].val : 0));
    };
    Misc_SetExternalCalls(service);
    struct Case {
        // The third number is the declared argument count and the ones after it are the argument
        // types, where 1 marks a string. So 0, 0, 2, 1 declares two arguments but describes one,
        // and is refused.
        std::vector<double> numbers;  // after dll and name
        double result;
        const char* error;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 7, ""},  // one string argument
        {{0, 0, 2, 1}, -1, "Wrong number of arguments to external_define()"},
        {{0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, "DLL functions can have at most 16 arguments"},
        {{0, 0, 5, 0, 0, 1, 0, 0}, -1, "DLL functions with more than 4 arguments cannot have string arguments"},
    };
    for (const Case& c : cases) {
        ClearErrors();
        std::vector<RValue> args = {Make(S("lib.so")), Make(S("fn"))};
        for (double d : c.numbers) args.push_back(Make(N(d)));
        EXPECT_EQ(NumberOf(nullptr, "external_define", args), c.result);
        EXPECT_EQ(LastMessage().find(c.error) != std::string::npos, true) << c.error;
    }
    // Only the first case got through to the service; the three refused ones left no entry.
    EXPECT_EQ(defined, std::vector<int32_t>{11});
    ClearErrors();
    // Here the service itself answers -1 for the name "missing", and the built-in has to turn that
    // into an error message as well as returning the -1.
    EXPECT_EQ(NumberOf(nullptr, "external_define0", {Make(S("lib.so")), Make(S("missing")), Make(N(0))}), -1);
    EXPECT_NE(LastMessage().find("Error defining an external function."), std::string::npos);
    // The numbered form takes its argument count from its name, so the service sees six arguments
    // and no strings, recorded as 60.
    EXPECT_EQ(NumberOf(nullptr, "external_define6", {Make(S("lib.so")), Make(S("six")), Make(N(0))}), 7);
    EXPECT_EQ(defined.back(), 60);
    // Id 7 with the two arguments 1 and 4 gives 700 + 20 + 4. The general form on the next line
    // has three arguments ending in 3, so 700 + 30 + 3.
    EXPECT_EQ(NumberOf(nullptr, "external_call2", {Make(N(7)), Make(N(1)), Make(N(4))}), 724);
    EXPECT_EQ(NumberOf(nullptr, "external_call", {Make(N(7)), Make(N(1)), Make(N(2)), Make(N(3))}), 733);
    // A negative id is turned away before the service: had it been asked, it would have answered
    // -100 + 10 + 1 = -89.
    EXPECT_EQ(NumberOf(nullptr, "external_call", {Make(N(-1)), Make(N(1))}), -1);
}

TEST_F(MiscBuiltinsTest, EventsRunOnTheCaller) {
    CInstance* child = NewInstance(1);
    // User event n is sub-event 10 + n of the "other" type, so 3 becomes 13. obj_child has no such
    // event, and the lookup goes on to obj_parent, whose code is 0.
    RValue r = CallAs(child, "event_user", {Make(N(3))});  // the other event 13, inherited from the parent
    EXPECT_EQ(Codes(), std::vector<int>{0});
    EXPECT_EQ(calls[0].type, EVENT_OTHER);
    EXPECT_EQ(calls[0].sub, 13);
    calls.clear();
    CallAs(child, "event_perform", {Make(N(EVENT_STEP)), Make(N(0))});
    // Naming object 0 picks the parent's step, code 1, although the child has a step of its own.
    // The instance it runs on is still the child, as the check of calls[1].self shows.
    CallAs(child, "event_perform_object", {Make(N(0)), Make(N(EVENT_STEP)), Make(N(0))});
    EXPECT_EQ(Codes(), (std::vector<int>{2, 1}));
    EXPECT_EQ(calls[1].self, child->id);
    // event_inherited inside the child's step runs the parent's step; outside an event nothing.
    calls.clear();
    // Only code 2, the child's step, calls event_inherited. The parent's code 1 returns at once,
    // so the expected chain is exactly 2, then 1.
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code != 2) return;
        RValue r = CallAs(self, "event_inherited", {});
        Value_Free(&r);
    };
    CallAs(child, "event_perform", {Make(N(EVENT_STEP)), Make(N(0))});
    EXPECT_EQ(Codes(), (std::vector<int>{2, 1}));
    calls.clear();
    CallAs(child, "event_inherited", {});
    EXPECT_TRUE(calls.empty());
    Value_Free(&r);
}

TEST_F(MiscBuiltinsTest, AlarmsReadAndWriteTheCallersAlarms) {
    CInstance* inst = NewInstance(0);
    CallAs(inst, "alarm_set", {Make(N(4)), Make(N(30))});
    CallAs(inst, "alarm_set", {Make(N(12)), Make(N(30))});  // outside 0..11: ignored
    EXPECT_EQ(inst->Alarm(4), 30);
    EXPECT_EQ(NumberOf(inst, "alarm_get", {Make(N(4))}), 30);
    // An alarm that was never set reads -1. An index out of range also reads -1 here, unlike the
    // built-in alarm variable, where such an index means alarm 0.
    EXPECT_EQ(NumberOf(inst, "alarm_get", {Make(N(0))}), -1);
    EXPECT_EQ(NumberOf(inst, "alarm_get", {Make(N(-1))}), -1);
}

TEST_F(MiscBuiltinsTest, GlobalVariablesByName) {
    RValue never = CallAs(nullptr, "variable_global_get", {Make(S("never_set"))});
    EXPECT_EQ(never.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(NumberOf(nullptr, "variable_global_exists", {Make(S("score_total"))}), 0);
    CallAs(nullptr, "variable_global_set", {Make(S("score_total")), Make(N(12))});
    EXPECT_EQ(NumberOf(nullptr, "variable_global_exists", {Make(S("score_total"))}), 1);
    EXPECT_EQ(NumberOf(nullptr, "variable_global_get", {Make(S("score_total"))}), 12);
    // Id -5 reaches the global object in the functions that list names. The count of 1 also shows
    // that reading never_set and asking whether a name exists did not create entries.
    EXPECT_EQ(NumberOf(nullptr, "variable_instance_names_count", {Make(N(-5))}), 1);
    // The global id is not accepted where an instance id is meant.
    RValue viaInstance = CallAs(nullptr, "variable_instance_get", {Make(N(-5)), Make(S("score_total"))});
    EXPECT_EQ(viaInstance.Kind(), KIND_UNDEFINED);
    RValue names = CallAs(nullptr, "variable_instance_get_names", {Make(N(-5))});
    ASSERT_EQ(names.Kind(), KIND_ARRAY);
    // The names come back as a single row with one value per variable.
    ASSERT_EQ(Array_RowCount(names.arr), 1);
    EXPECT_STREQ(Value_StringTextOrNull(&names.arr->rows[0].values[0]), "score_total");
    Value_Free(&names);
}

TEST_F(MiscBuiltinsTest, InstanceVariablesByName) {
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 0);
    // -1 means the instance holds no variable map at all, which differs from a map with no
    // entries. The map appears with the first variable_instance_set.
    EXPECT_EQ(NumberOf(nullptr, "variable_instance_names_count", {Make(N(a->id))}), -1);  // no map yet
    CallAs(nullptr, "variable_instance_set", {Make(N(a->id)), Make(S("hp")), Make(N(5))});
    CallAs(nullptr, "variable_instance_set", {Make(N(a->id)), Make(S("mp")), Make(S("full"))});
    CallAs(nullptr, "variable_instance_set", {Make(N(999999)), Make(S("hp")), Make(N(1))});  // no such instance
    EXPECT_EQ(NumberOf(nullptr, "variable_instance_get", {Make(N(a->id)), Make(S("hp"))}), 5);
    // Both instances are of object 0, yet a variable set on one must not show up on the other.
    RValue missing = CallAs(nullptr, "variable_instance_get", {Make(N(b->id)), Make(S("hp"))});
    EXPECT_EQ(missing.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(NumberOf(nullptr, "variable_instance_exists", {Make(N(a->id)), Make(S("mp"))}), 1);
    EXPECT_EQ(NumberOf(nullptr, "variable_instance_exists", {Make(N(b->id)), Make(S("mp"))}), 0);
    EXPECT_EQ(NumberOf(nullptr, "variable_instance_names_count", {Make(N(a->id))}), 2);
    RValue names = CallAs(nullptr, "variable_instance_get_names", {Make(N(a->id))});
    ASSERT_EQ(Array_RowCount(names.arr), 1);
    ASSERT_EQ(names.arr->rows[0].length, 2);
    EXPECT_STREQ(Value_StringTextOrNull(&names.arr->rows[0].values[0]), "hp");
    EXPECT_STREQ(Value_StringTextOrNull(&names.arr->rows[0].values[1]), "mp");
    Value_Free(&names);
    // An id without an instance still yields an array, one with no rows, so a script can loop over
    // the result without checking its kind first.
    RValue none = CallAs(nullptr, "variable_instance_get_names", {Make(N(123))});
    EXPECT_EQ(Array_RowCount(none.arr), 0);
    Value_Free(&none);
}

// A text of up to 1024 characters goes out whole with its line break. A longer one is cut into
// pieces of 1023, and the break is added to the last: 1025 leaves 2 characters plus the break, 3;
// 2050 leaves 4 plus the break, 5.
TEST_F(MiscBuiltinsTest, LongDebugMessagesGoOutInPieces) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;  // lengths of the console texts, the last with its line break
    };
    for (const Case& c : {Case{1024, {1025}}, Case{1025, {1023, 3}}, Case{2050, {1023, 1023, 5}}}) {
        g_console.clear();
        const std::string text(c.length, 'm');
        CallAs(nullptr, "show_debug_message", {Make(S(text.c_str()))});
        std::vector<size_t> lengths;
        std::string joined;
        for (const std::string& t : g_console) lengths.push_back(t.size()), joined += t;
        EXPECT_EQ(lengths, c.pieces) << c.length;
        // Joining the pieces must give back the text with one line break at its end, so nothing is
        // lost and no break is put between pieces.
        EXPECT_EQ(joined, text + "\n");
    }
    g_console.clear();
    CallAs(nullptr, "show_debug_message", {Make(N(1.5))});
    EXPECT_EQ(g_console, std::vector<std::string>{"1.50\n"});
}

TEST_F(MiscBuiltinsTest, DebugCommandsMatchTheirFirstCharacters) {
    // Text after the command is ignored, and a shortened command is accepted as long as the
    // compared characters are there.
    for (const char* text : {"DumpMemoryNow", "DumpMe"}) {
        g_console.clear();
        CallAs(nullptr, "debug_event", {Make(S(text))});
        ASSERT_EQ(g_console.size(), 1u) << text;
        EXPECT_EQ(g_console[0].rfind("Total memory used = ", 0), 0u);
    }
    g_console.clear();
    // One character short of ResourceCounts, the command used further down, and it must print
    // nothing: the compared part reaches as far as the final s.
    CallAs(nullptr, "debug_event", {Make(S("ResourceCount"))});
    EXPECT_TRUE(g_console.empty());
    CallAs(nullptr, "debug_event", {Make(S("OutputDebugOn"))});
    EXPECT_TRUE(Console_GetSystemDebuggerOutput());
    CallAs(nullptr, "debug_event", {Make(S("OutputDebugOff"))});
    EXPECT_FALSE(Console_GetSystemDebuggerOutput());
    CallAs(nullptr, "debug_event", {Make(S("BreakOnErrorPlease"))});
    EXPECT_TRUE(g_ErrorSettings.breakOnError);

    CRoomInstanceList active;
    g_World.activeList = &active;
    active.InsertByDepth(NewInstance(0));
    // This counter is supplied through a callback, while the instance count comes from the active
    // list. Counts for which the test sets nothing up are printed as 0.
    Misc_SetResourceCounter("Sprites", [] { return 7; });
    g_console.clear();
    CallAs(nullptr, "debug_event", {Make(S("ResourceCounts"))});
    // One heading and 19 counts. The checks below go by position, so a count added or moved shifts
    // their indices.
    ASSERT_EQ(g_console.size(), 20u);
    EXPECT_EQ(g_console[0], "Resource Counts\n");
    EXPECT_EQ(g_console[1], "DS Lists: 0\n");
    EXPECT_EQ(g_console[8], "Instances: 1\n");
    EXPECT_EQ(g_console[9], "Sprites: 7\n");
    EXPECT_EQ(g_console[19], "Particle Emitters: 0\n");
    // The list is local to this test, so the world must let go of it before it is destroyed;
    // TearDown runs only after that.
    g_World.activeList = nullptr;

    CallAs(nullptr, "show_debug_overlay", {Make(N(1))});
    // Only this bit is compared, so other overlay flags may have any value.
    EXPECT_EQ(g_RunOptions.debugOverlayFlags & 2, 2);
    CallAs(nullptr, "show_debug_overlay", {Make(N(0))});
    EXPECT_EQ(g_RunOptions.debugOverlayFlags & 2, 0);
}

TEST_F(MiscBuiltinsTest, TheGameSpeedIsTheFrameTimers) {
    EXPECT_EQ(NumberOf(nullptr, "game_get_speed", {Make(N(0))}), 0);  // no speed set
    CallAs(nullptr, "game_set_speed", {Make(N(30)), Make(N(1))});
    // The timer keeps frames per second. Type 1 gives the speed as microseconds per frame, so 30
    // becomes 1000000 / 30 = 33333.333; reading 50 frames per second back as type 1 gives 1000000
    // / 50 = 20000.
    EXPECT_NEAR(g_FrameTimer.speed, 33333.333, 0.001);
    CallAs(nullptr, "game_set_speed", {Make(N(50)), Make(N(0))});
    EXPECT_EQ(NumberOf(nullptr, "game_get_speed", {Make(N(0))}), 50);
    EXPECT_EQ(NumberOf(nullptr, "game_get_speed", {Make(N(1))}), 20000);
    ClearErrors();
    CallAs(nullptr, "game_set_speed", {Make(N(-1)), Make(N(0))});
    EXPECT_NE(LastError().find("game_set_speed() - game time can't run backwards"), std::string::npos);
    // The refused negative speed leaves the earlier 50 in place.
    EXPECT_EQ(g_FrameTimer.speed, 50);
    CallAs(nullptr, "game_set_speed", {Make(N(20)), Make(N(2))});  // an unknown type changes nothing
    EXPECT_EQ(g_FrameTimer.speed, 50);
    // Zero is accepted even with an unknown type, whereas 20 with an unknown type was ignored just
    // above.
    CallAs(nullptr, "game_set_speed", {Make(N(0)), Make(N(7))});
    EXPECT_EQ(g_FrameTimer.speed, 0);
}

// extension_get_string reads the options.ini found beside the game file.
class ExtensionOptionsTest : public CodeLoadFixture {
protected:
    std::string dir = ::testing::TempDir() + "misc_extension_game";
    // Both files have to be on disk before the game is loaded, because the options are looked for
    // beside the game file.
    void SetUp() override {
        CodeLoadFixture::SetUp();
        std::filesystem::create_directories(dir);
        datafile::Writer w;
        datafile::WriteGen8(w, datafile::Gen8Info{});
        const std::vector<uint8_t> bytes = w.Finish();
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the load opens the file. The same goes for options.ini on the next line.
        std::ofstream(dir + "/data.win", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::ofstream(dir + "/options.ini") << "[Pad]\nmode=\"fast\"\n";
        ASSERT_TRUE(RunnerLoadGame((dir + "/data.win").c_str()));
        InitMiscFunctions();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        CodeLoadFixture::TearDown();
    }
    // A result that is not text becomes "<not text>", which keeps it apart from the empty text
    // that the error cases return.
    std::string Text(std::vector<RValue> args) {
        RValue r = CallAs(nullptr, "extension_get_string", std::move(args));
        std::string t = Value_StringTextOrNull(&r) ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return t;
    }
};

TEST_F(ExtensionOptionsTest, OptionsOfKnownExtensionsAreRead) {
    EXPECT_EQ(Text({Make(S("Pad")), Make(S("mode"))}), "fast");
    EXPECT_EQ(Text({Make(S("Pad")), Make(S("speed"))}), "<none>");
    EXPECT_EQ(Text({Make(S("Joy")), Make(S("mode"))}), "");
    EXPECT_NE(LastError().find("extension_get_string() - Extension not found, extension name not listed with options"),
              std::string::npos);
    // Clears the error of the Joy call, so that the next check can only be met by the message
    // about the parameters.
    Error_Init();
    EXPECT_EQ(Text({Make(S("Pad"))}), "");
    EXPECT_NE(LastError().find("extension_get_string() - should be passed two parameters"), std::string::npos);
}

}  // namespace
