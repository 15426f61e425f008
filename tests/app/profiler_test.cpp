// The profiler on an injected clock: nested markers build the call tree with the overhead left
// out, the dump's text, the interval dump file, and nothing measured without -profiledump; and a
// game's dump from runner-bytecode, whose rows name its code entries and built-in calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <map>

#include "datafile/command_line.h"
#include "app/frame_loop.h"
#include "datafile/game_header.h"
#include "datafile/profiler.h"
#include "data/buffer/buffer.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "app/shell.h"
#include "app/startup.h"
#include "runtime/support/timing.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"
#include "world/objects/object_definition.h"
#include "world/world_state.h"

namespace {

uint64_t g_profilerNow;

class ProfilerTest : public ::testing::Test {
protected:
    std::string path = ::testing::TempDir() + "/profile_dump.txt";
    void SetUp() override {
        g_profilerNow = 0;
        Timing_SetClockSource([] { return g_profilerNow; });
        Timing_Init();
    }
    void TearDown() override {
        g_Profiler.Shutdown();
        std::remove(path.c_str());
        Timing_Shutdown();
    }
    // One frame: a step of 300 µs holding two alarm passes of 100 µs each.
    void ProfiledFrame() {
        Profiler_BeginFrame();
        g_profilerNow += 50;
        Profiler_BeginStep();
        for (int i = 0; i < 2; ++i) {
            Profiler_BeginMarker(PROFILER_KIND_PHASE, 8);
            g_profilerNow += 100;
            Profiler_EndMarker();
        }
        g_profilerNow += 100;
        Profiler_EndStep();
        g_profilerNow += 650;
        Profiler_EndFrame();
    }
};

TEST_F(ProfilerTest, MarkersNestIntoATreeOfCallsAndTimes) {
    g_Profiler.Init(path.c_str(), 0, false, "game.win");
    ProfiledFrame();
    ProfiledFrame();
    ASSERT_EQ(g_Profiler.nodes.size(), 3u);  // root, step, alarms under the step
    const ProfilerNode& step = g_Profiler.nodes[1];
    const ProfilerNode& alarm = g_Profiler.nodes[2];
    EXPECT_EQ(step.key, (6u << 28) | 21u);
    EXPECT_EQ(step.firstChild, 2);
    EXPECT_EQ(step.calls, 2u);
    EXPECT_EQ(step.time, 600u);
    EXPECT_EQ(alarm.calls, 4u);
    EXPECT_EQ(alarm.time, 400u);
    EXPECT_EQ(g_Profiler.frames, 2);
    EXPECT_EQ(g_Profiler.totalFrame, 2000u);
    EXPECT_EQ(g_Profiler.totalStep, 600u);
}

// What the remote debugger fetches: the totals, the tree and the per-frame stream, after which
// the profiler starts afresh; nothing but a 0 before any frame (or inside one).
TEST_F(ProfilerTest, TheDebuggerReadsTotalsTreeAndStreamThenTheProfilerResets) {
    g_Profiler.Init(nullptr, 0, false, "game.win");  // stream mode
    g_Profiler.SetEnabled(true);
    IBuffer empty(64, eBuffer_Grow, 1);
    g_Profiler.WriteToBuffer(&empty);
    empty.Seek(0, 0);
    RValue v{};  // Read frees what the value held: it must start as a value
    ASSERT_EQ(empty.Read(eBuffer_S32, &v), 0);
    EXPECT_EQ(Value_ToReal(&v), 0);

    g_profilerNow = 5000;  // a clock of 0 would read as "no frame started yet"
    ProfiledFrame();
    ProfiledFrame();
    IBuffer buffer(64, eBuffer_Grow, 1);
    g_Profiler.WriteToBuffer(&buffer);
    buffer.Seek(0, 0);
    auto next = [&buffer](int32_t type) {
        RValue r{};
        buffer.Read(type, &r);
        return Value_ToReal(&r);
    };
    EXPECT_EQ(next(eBuffer_S32), 2);     // frames
    EXPECT_FLOAT_EQ(float(next(eBuffer_F32)), 2.0f);  // frame ms
    EXPECT_FLOAT_EQ(float(next(eBuffer_F32)), 0.6f);  // step ms
    EXPECT_FLOAT_EQ(float(next(eBuffer_F32)), 1.0f);  // between frame starts
    ASSERT_EQ(next(eBuffer_S32), 3);     // root, step, alarms
    const double root[] = {0, 0, 0, 1, -1};
    const double step[] = {6 * 100000 + 21, 2, 600, 2, -1};
    const double alarm[] = {6 * 100000 + 8, 4, 400, -1, -1};
    for (const double* node : {root, step, alarm}) {
        EXPECT_EQ(next(eBuffer_U32), node[0]);
        EXPECT_EQ(next(eBuffer_U32), node[1]);
        EXPECT_EQ(next(eBuffer_U32), node[2]);
        EXPECT_EQ(next(eBuffer_S32), node[3]);
        EXPECT_EQ(next(eBuffer_S32), node[4]);
    }
    EXPECT_EQ(next(eBuffer_U32), 1);  // the stream follows: per frame, time, step, nodes, 3 words a node
    EXPECT_EQ(next(eBuffer_U32), 1000);
    EXPECT_EQ(next(eBuffer_U32), 300);
    EXPECT_EQ(next(eBuffer_U32), 3);
    EXPECT_EQ(g_Profiler.frames, 0);
    EXPECT_EQ(g_Profiler.nodes.size(), 1u);
    EXPECT_TRUE(g_Profiler.streamWords.empty());
}

TEST_F(ProfilerTest, TheDumpHasItsHeaderAndRowsByTime) {
    g_Profiler.Init(path.c_str(), 0, false, "game.win");
    for (int i = 0; i < 4; ++i) ProfiledFrame();
    const std::string text = g_Profiler.DumpText();
    const std::string expected =
        "game.win (Linux)\n"
        "\n"
        "Frame Count:                   4\n"
        "Frame total ms:                4\n"
        "Average frame time(ms):        1.00\n"
        "Average step time(ms):         0.25\n"  // whole milliseconds: 1 ms over 4 frames
        "\n"
        "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
        "[DoAStep]                                          0.300        0.300        1.000\n"
        "[HandleAlarm]                                      0.200        0.100        2.000\n";
    EXPECT_EQ(text, expected);
    ASSERT_TRUE(g_Profiler.Dump());
    std::ifstream in(path);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), expected);
}

TEST_F(ProfilerTest, ThePhaseTableNamesEveryPhase) {
    EXPECT_STREQ(Profiler_PhaseName(0), "HandleCollision");
    EXPECT_STREQ(Profiler_PhaseName(20), "RoomSpeedSync");
    EXPECT_STREQ(Profiler_PhaseName(26), "End_Frame");
    EXPECT_STREQ(Profiler_PhaseName(27), "?");
}

TEST_F(ProfilerTest, TheIntervalWritesTheFileAndOverheadIsLeftOut) {
    g_Profiler.Init(path.c_str(), 1, false, "game.win");
    Timing_SetClockSource([] { return g_profilerNow += 3; });  // every reading costs 3 µs
    for (int i = 0; i < 3; ++i) {
        Profiler_BeginFrame();
        Profiler_BeginMarker(PROFILER_KIND_PHASE, 4);
        Profiler_BeginMarker(PROFILER_KIND_PHASE, 8);
        g_profilerNow += 1000;
        Profiler_EndMarker();
        Profiler_EndMarker();
        g_profilerNow += 600000;
        Profiler_EndFrame();
    }
    std::ifstream in(path);
    EXPECT_TRUE(in.good());  // 1.2 s after the first frame the interval passed
    // The outer marker spans 1012 µs of clock, less the 3 µs the inner marker's opening cost.
    EXPECT_EQ(g_Profiler.nodes[1].time / g_Profiler.nodes[1].calls, 1009u);
    EXPECT_EQ(g_Profiler.nodes[2].time / g_Profiler.nodes[2].calls, 1003u);
    EXPECT_GT(Profiler_LastOverhead(), 0u);
}

TEST_F(ProfilerTest, WithoutADumpNameNothingIsMeasured) {
    g_Profiler.Init(nullptr, 0, false, "game.win");
    ProfiledFrame();
    EXPECT_FALSE(g_ProfilerActive);
    EXPECT_EQ(g_Profiler.nodes.size(), 1u);
    EXPECT_EQ(g_Profiler.frames, 0);
    // The frame loop leaves it alone as well.
    g_World = WorldState{};
    Timing_SetClockSource([] { return g_profilerNow += 1000; });
    Frame_Init();
    Run_Frame();
    Frame_Shutdown();
    EXPECT_EQ(g_Profiler.nodes.size(), 1u);
}

// The run's profiler from the command line: -profiledump FILE N measures every frame and writes
// the dump at exit; without it the frames go unmeasured and nothing is written.
TEST_F(ProfilerTest, TheCommandLineDumpIsWrittenAtExit) {
    struct Case {
        bool dump;
        int frames;
    };
    for (const Case& c : {Case{true, 3}, Case{false, 0}}) {
        std::remove(path.c_str());
        CommandLine_Reset();
        CommandLineGame game;
        std::vector<std::string> args = {"runner"};
        if (c.dump) args.insert(args.end(), {"-profiledump", path, "0"});
        CommandLine_Parse(args, &game);
        GameHeader_Reset();
        g_Shell.gameFile = "game.win";
        g_World = WorldState{};
        Timing_SetClockSource([] { return g_profilerNow += 1000; });
        Runner_StartProfiler();
        Frame_Init();
        for (int i = 0; i < 3; ++i) Run_Frame();
        Frame_Shutdown();
        EXPECT_EQ(g_Profiler.frames, c.frames);
        Runner_StopInputAndSound();
        std::ifstream in(path);
        EXPECT_EQ(in.good(), c.dump);
        std::stringstream file;
        file << in.rdbuf();
        if (c.dump) {
            EXPECT_EQ(file.str().rfind("game.win (Linux)\n\nFrame Count:                   3\n", 0), 0u) << file.str();
            EXPECT_NE(file.str().find("[DoAStep]"), std::string::npos);
        }
        g_Profiler.Shutdown();
    }
    CommandLine_Reset();
    g_Shell.gameFile.clear();
}

// The rows of a dump by name: calls per frame.
std::map<std::string, double> CallsPerFrameByRow(const std::string& dump) {
    std::map<std::string, double> rows;
    std::istringstream in(dump.substr(dump.find("CALLS/FRAME\n") + 12));
    std::string name;
    double msPerFrame, msPerCall, callsPerFrame;
    while (in >> name >> msPerFrame >> msPerCall >> callsPerFrame) rows[name] = callsPerFrame;
    return rows;
}

// The rows of the dump that -profiledump writes for a run of the program over one instance of an
// object with create (code 0), begin-step (1) and step (2) events, by name: calls per frame.
std::map<std::string, double> ProfiledRunRows(const std::string& program) {
    const ScratchFolder dir("profiler_run");
    const std::string dump = dir / "profile.txt";
    BytecodeRunOptions options;
    options.args = {"-noaudio", "-profiledump", dump, "0"};
    const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_profiled", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 1, 1}, {EVENT_STEP, 0, 2}},
                            NamedRoom("rm_profiled"));
    }), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(dump);
    std::stringstream file;
    file << in.rdbuf();
    std::map<std::string, double> rows = CallsPerFrameByRow(file.str());
    if (!rows.count("[DoAStep]")) ADD_FAILURE() << "no dump rows in\n" << file.str() << run.output;
    return rows;
}

// A step that ends the game once it has run four times.
gamedata::zasm::Code StepsFourTimes(const gamedata::zasm::Code& body) {
    using namespace gamedata::zasm;
    return Inc("self.n", 1) + body + If(Cmp(Get("self.n"), "ge", Num(4)), Do(Call("game_end")));
}

// A game whose begin-step and step events run as bytecode and call built-ins, four steps long:
// the dump holds a row for each event's code entry (by its name) and for each built-in called
// (by its registered name), beside the phases. The step calls abs and its begin step does too:
// two nodes under two parents, one row with both calls.
TEST_F(ProfilerTest, AGamesDumpHasRowsForItsCodeEntriesAndBuiltinCalls) {
    using namespace gamedata::zasm;
    const std::string program =
        ".code create\n" + Put("self.n", Num(0)) +
        ".code begin_step\n" + Do(Call("abs", {Num(-3)})) +
        ".code step\n" + StepsFourTimes(Do(Call("abs", {Num(-2)})) + Do(Call("string_length", {Str("abc")})));
    const std::map<std::string, double> rows = ProfiledRunRows(program);
    for (const char* row : {"step", "begin_step", "abs", "string_length", "game_end"})
        ASSERT_TRUE(rows.count(row)) << row << " missing";
    const double steps = rows.at("step");
    EXPECT_GT(steps, 0);
    // Calls per frame are printed to three places.
    EXPECT_NEAR(rows.at("begin_step"), steps, 0.002);
    EXPECT_NEAR(rows.at("abs"), 2 * steps, 0.002);
    EXPECT_NEAR(rows.at("string_length"), steps, 0.002);
}

// Scripts the step calls from its code, each once a step, ending in each way a call ends: a
// returned value (and a call of another script inside it), running off the end, exit, a thrown
// value the step catches, and a call of the script's function value. Each has its row with one
// call a step: a marker left open would count no call, and one closed twice would end its caller's.
TEST_F(ProfilerTest, ScriptsCalledFromCodeHaveRowsHoweverTheirCallsEnd) {
    using namespace gamedata::zasm;
    // try { scr_throw(); } catch (e) {}: the catch block at byte 4, past the first branch.
    const Code caught = Line("b try_start") + Line("pop.v.v local.e") + Line("call.i @@try_unhook@@ 0") + Line("popz.v") +
                        Line("call.i @@finish_catch@@ 0") + Line("popz.v") + Line("b try_end") + "try_start:\n" +
                        Line("push.i -1") + Line("conv.i.v") + Line("push.i 4") + Line("conv.i.v") +
                        Line("call.i @@try_hook@@ 2") + Line("popz.v") + Do(Call("scr_throw")) +
                        Line("call.i @@try_unhook@@ 0") + Line("popz.v") + "try_end:\n";
    const Code calls = Do(Call("scr_outer", {Num(2)})) + Do(Call("scr_off_end")) + Do(Call("scr_exit")) +
                       Do(script_value_calls::CallValue(script_value_calls::ScriptRef(5), {}));
    const std::string program =
        ".code create\n" + Put("self.n", Num(0)) + ".code begin_step\n" + ".code step\n" + caught + StepsFourTimes(calls) +
        ".code scr_outer args=1\n.script scr_outer\n" + Return(Call("scr_inner", {Get("arg.0")})) +
        ".code scr_inner args=1\n.script scr_inner\n" + Return(Add(Get("arg.0"), Get("arg.0"))) +
        ".code scr_off_end\n.script scr_off_end\n" + Put("self.seen", Num(1)) +
        ".code scr_exit\n.script scr_exit\n" + Exit() + Put("self.seen", Num(2)) +
        ".code scr_throw\n.script scr_throw\n" + Do(Call("@@throw@@", {Num(42)})) + ReturnZero() +
        ".code scr_method\n.script scr_method\n" + ReturnZero();
    const std::map<std::string, double> rows = ProfiledRunRows(program);
    ASSERT_TRUE(rows.count("step"));
    const double steps = rows.at("step");
    EXPECT_GT(steps, 0);
    for (const char* script : {"scr_outer", "scr_inner", "scr_off_end", "scr_exit", "scr_throw", "scr_method"}) {
        ASSERT_TRUE(rows.count(script)) << script << " has no row";
        EXPECT_NEAR(rows.at(script), steps, 0.002) << script;
    }
}

}  // namespace
