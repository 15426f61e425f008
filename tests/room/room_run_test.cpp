// Whole runs of a two-room data file, headless: the runner with a compiled script table, and
// runner-bytecode with events assembled to bytecode. The event log shows the pass order of each
// step with the deferred lists applied after every pass, the step ending at the pass that asks
// for the next room, and the run ending right after the second room's creation code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/step.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "runtime/code/code_link.h"
#include "runtime/instance/instance.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "support/bytecode_game_run.h"
#include "support/child_process.h"
#include "world/world_passes.h"

namespace room_run {

// Code indexes of the game's events.
enum Code : int32_t {
    kWalkerCreate,
    kWalkerBegin,
    kWalkerStep,
    kWalkerEnd,
    kWalkerAlarm,
    kWalkerRoomStart,
    kDoorStep,
    kRoomCode,
    kCodeCount
};

datafile::Gen8Info Header() {
    datafile::Gen8Info h;
    h.roomOrder = {0, 1};
    h.gameSpeed = 1000;  // a frame a millisecond
    h.lastInstanceId = 100000;
    return h;
}

// The objects and rooms: room 0 holds a walker and a door, room 1 a walker and creation code.
// `doorCreate` is the code of the door's create event (-1: none).
void WriteWorld(datafile::Writer& w, int32_t doorCreate = -1) {
    datafile::ObjectRecord walker;
    walker.name = "obj_walker";
    walker.events = {{EVENT_CREATE, 0, kWalkerCreate},
                     {EVENT_STEP, STEP_BEGIN, kWalkerBegin},
                     {EVENT_STEP, STEP_NORMAL, kWalkerStep},
                     {EVENT_STEP, STEP_END, kWalkerEnd},
                     {EVENT_ALARM, 0, kWalkerAlarm},
                     {EVENT_OTHER, OTHER_ROOM_START, kWalkerRoomStart}};
    datafile::ObjectRecord door;
    door.name = "obj_door";
    door.events = {{EVENT_STEP, STEP_NORMAL, kDoorStep}};
    if (doorCreate >= 0) door.events.push_back({EVENT_CREATE, 0, doorCreate});
    datafile::WriteObjects(w, {walker, door}, 17);

    datafile::RoomRecord first;
    first.name = "rm_first";
    first.speed = 1000;
    datafile::RoomInstanceRecordInfo a, b;
    a.object = 0;
    a.id = 100001;
    b.object = 1;
    b.id = 100002;
    first.instances = {a, b};
    datafile::RoomRecord second = first;
    second.name = "rm_second";
    second.creationCode = kRoomCode;
    a.id = 100003;
    second.instances = {a};
    datafile::WriteRooms(w, {first, second});
}

// ----- the compiled game -----

int g_doorSteps = 0;

void Log(const char* what, CInstance* self) {
    std::printf("%s %d\n", what, self ? self->id : -1);
}

template <int N>
void Routine(CInstance* self, CInstance*) {
    static const char* const names[] = {"create", "begin", "step", "end", "alarm", "start", "door", "room code"};
    Log(names[N], self);
    if (N == kWalkerCreate) self->Alarm(0) = 2;
    if (N == kDoorStep && ++g_doorSteps == 3) Room_GotoNext();
}

CompiledScriptEntry g_entries[kCodeCount];

template <int... N>
void FillEntries(std::integer_sequence<int, N...>) {
    ((g_entries[N] = CompiledScriptEntry{"zsl_Object_game_event", nullptr, Routine<N>}), ...);
}

void FillLink(CompiledCodeLink* link) {
    FillEntries(std::make_integer_sequence<int, kCodeCount>());
    link->entryCount = kCodeCount;
    link->scripts = g_entries;
}

void TraceStage(const char* stage) { std::printf("apply %s\n", stage); }

// The lines from the first holding `from`, without the start-up's statistics lines.
std::vector<std::string> Lines(const std::string& text, const char* from) {
    std::vector<std::string> out;
    std::stringstream in(text.substr(std::min(text.size(), text.find(from))));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind("Total memory used", 0) != 0 && line.rfind("Collision Event time", 0) != 0)
            out.push_back(line);
    return out;
}

// One step's log up to the first pass that asked for a room change (the step pass when `leaves`).
std::vector<std::string> StepLog(bool alarm, bool leaves) {
    std::vector<std::string> log{"begin 100001", "apply begin step", "apply network", "apply time lines"};
    if (alarm) log.push_back("alarm 100001");
    for (const char* s : {"apply alarms", "apply keyboard", "apply joystick", "apply mouse"}) log.push_back(s);
    for (const char* s : {"step 100001", "door 100002", "apply step"}) log.push_back(s);
    if (leaves) return log;
    for (const char* s : {"apply motion", "apply other", "apply async", "apply collision", "end 100001", "apply end step",
                          "apply draw"})
        log.push_back(s);
    return log;
}

// The whole expected log from the first Create.
std::vector<std::string> ExpectedRun() {
    // Game start enters the first room before the main loop begins.
    std::vector<std::string> log{"create 100001", "start 100001", "**********************************.",
                                 "Entering main loop.", "**********************************."};
    for (const auto& step : {StepLog(false, false), StepLog(true, false), StepLog(false, true)})
        log.insert(log.end(), step.begin(), step.end());
    log.push_back("create 100003");
    log.push_back("room code 0");
    return log;
}

class RoomRun : public ::testing::Test {
protected:
    const ScratchFolder dir{"room_run"};
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    }
};

TEST_F(RoomRun, TheRunnerStepsTwoRoomsAndEndsAfterTheSecondRoomsCreationCode) {
    datafile::Writer w;
    datafile::WriteGen8(w, Header());
    WriteWorld(w);
    const std::string game = dir / "game.win";
    WriteBytesFile(game, w.Finish());
    const ChildResult r = RunInChild([&] {
        CodeLink_SetFill(FillLink);
        Step_SetTrace(TraceStage);
        Runner_Main({"runner", "-game", game, "-headless"});
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(r.output, "create 100001"), ExpectedRun()) << r.output;
}

// The same game assembled to bytecode and run by the runner-bytecode executable. Its events
// print on the console; the door counts its steps in an instance variable and asks for the next
// room on the third.
const char* const kAssembledGame = R"(
.code walker_create
    push.s "create"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code walker_begin
    push.s "begin"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code walker_step
    push.s "step"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code walker_end
    push.s "end"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code walker_alarm
    push.s "alarm"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code walker_room_start
    push.s "start"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code door_step
    push.s "door"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v self.count
    push.d 1
    add.d.v
    pop.v.v self.count
    push.v self.count
    push.d 3
    set.d.v eq
    bf done
    call.i room_goto_next 0
    popz.v
done:
.code room_code
    push.s "room code"
    conv.s.v
    call.i show_debug_message 1
    popz.v
.code door_create
    push.d 0
    conv.d.v
    pop.v.v self.count
)";
constexpr int32_t kDoorCreate = kCodeCount;

// The parts of the assembled game: the header's room order and speed, the world with the
// door's create event.
bytecode::GameParts AssembledParts() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        const datafile::Gen8Info game = Header();
        h.roomOrder = game.roomOrder;
        h.gameSpeed = game.gameSpeed;
    };
    parts.chunks = [](datafile::Writer& w) { WriteWorld(w, kDoorCreate); };
    return parts;
}

TEST_F(RoomRun, RunnerBytecodeStepsTheAssembledGameAndEndsAfterTheSecondRoomsCreationCode) {
    const BytecodeRun run = RunBytecodeGame(kAssembledGame, AssembledParts());
    const std::string& text = run.output;
    EXPECT_EQ(run.exitCode, 0) << text;
    const std::vector<std::string> step{"begin", "step", "door", "end"};
    std::vector<std::string> expected{"create", "start", "**********************************.", "Entering main loop.",
                                      "**********************************."};
    for (int frame = 0; frame < 2; ++frame) expected.insert(expected.end(), step.begin(), step.end());
    for (const char* line : {"begin", "step", "door", "create", "room code"}) expected.push_back(line);
    EXPECT_EQ(Lines(text, "create"), expected) << text;
}

// The compiled runner given a data file whose code it holds no routines for (the assembled game
// above, meant for runner-bytecode): every event would run as nothing and the game would never
// end, so the load stops and says why.
TEST_F(RoomRun, TheRunnerRefusesCodeEntriesItHoldsNoCompiledRoutinesFor) {
    const std::string game = dir / "game.win";
    ASSERT_TRUE(AssembleGameFile(kAssembledGame, AssembledParts(), game));
    const ChildResult r = RunInChild([&] { Runner_Main({"runner", "-game", game, "-headless"}); });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("holds compiled routines for 0 of them"), std::string::npos) << r.output;
}

}  // namespace room_run
