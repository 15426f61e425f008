// event_made_containers_run_test.cpp - whole headless runs of runner-bytecode whose event scripts
// destroy the map (async_load) and the buffer the runtime made for their event and make their own,
// which take the freed index (and for a buffer often the freed memory too). After the event the
// runtime frees only what it made: the script's map and buffer stay whole. The events: the System
// event the start posts, a Dialog event, and networking data events from a peer over loopback.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gamedata/asm_text.h"
#include "net/net_fixture.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace event_made_containers_run {

using namespace gamedata::zasm;

enum MadeCode : int32_t { kMadeInit, kMadeStep, kMadeEvent };

constexpr double kBufferFixed = 0, kBufferU32 = 5, kDsTypeMap = 1;

// 1 or 0 as a value.
Code Same(const Code& a, const Code& b) { return Cmp(a, "eq", b) + Line("conv.b.v"); }
Code AsyncKey(const char* key) { return Call("ds_map_find_value", {Get("self.@async_load"), Str(key)}); }
Code Say(const std::string& label, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str("made:" + label + " "), Call("string", {value}))}));
}

// Destroys async_load and makes global.<name> in its place, holding who = "<name>"; global.<name>_was
// keeps the index async_load had.
Code ReplaceEventMap(const std::string& name) {
    return Put("global." + name + "_was", Get("self.@async_load")) + Do(Call("ds_map_destroy", {Get("self.@async_load")})) +
           Put("global." + name, Call("ds_map_create")) +
           Do(Call("ds_map_add", {Get("global." + name), Str("who"), Str(name)}));
}

// "<name> <exists> <who> <took the event map's index>".
Code SayMap(const std::string& name) {
    const Code map = Get("global." + name);
    return Say(name, Add(Add(Add(Add(Call("string", {Call("ds_exists", {map, Num(kDsTypeMap)})}), Str(" ")),
                                 Call("string", {Call("ds_map_find_value", {map, Str("who")})})),
                             Str(" ")),
                         Call("string", {Same(map, Get("global." + name + "_was"))})));
}

std::vector<std::string> MadeLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : LinesStartingWith(output, "made:")) lines.push_back(line.substr(5));
    return lines;
}

bytecode::GameParts MadeParts(int32_t eventSub, int32_t secondSub = -1) {
    return OneRoomGameParts(
        [=](datafile::Writer& w) {
            std::vector<datafile::ObjectEventRecord> events = {{EVENT_STEP, 0, kMadeStep}, {EVENT_OTHER, eventSub, kMadeEvent}};
            if (secondSub >= 0) events.push_back({EVENT_OTHER, secondSub, kMadeEvent});
            WriteOneObjectWorld(w, "obj_made", events, NamedRoom("rm_made"));
        },
        1000);
}

TEST(EventMadeContainersRun, AMapAScriptMadeInPlaceOfAsyncLoadOutlivesTheEvent) {
    // The System event at the start (the audio system's status) and the Dialog event of a message
    // shown in the second step each replace their map; the step after the Dialog event shows both
    // maps. A run without the Dialog event ends with exit code 3 instead of holding the suite.
    const Code isSystem = Cmp(Call("ds_map_exists", {Get("self.@async_load"), Str("event_type")}), "eq", Num(1));
    const Code system = If(Cmp(AsyncKey("event_type"), "eq", Str("audio_system_status")), ReplaceEventMap("mm1"));
    const Code event = If(isSystem, system, ReplaceEventMap("mm2") + Put("global.dialog_step", Get("global.steps")));
    const Code step = Inc("global.steps", 1) +
                      If(Cmp(Get("global.steps"), "eq", Num(2)), Do(Call("show_message_async", {Str("hi")}))) +
                      If(And(Cmp(Get("global.dialog_step"), "gt", Num(0)), Cmp(Get("global.steps"), "gt", Get("global.dialog_step"))),
                         SayMap("mm1") + SayMap("mm2") + Do(Call("game_end"))) +
                      If(Cmp(Get("global.steps"), "gt", Num(20000)), Do(Call("game_end", {Num(3)})));
    const std::string program = ".code init\n.glob\n" + Put("global.steps", Num(0)) + Put("global.dialog_step", Num(0)) +
                                ".code step\n" + step + ".code event\n" + event;
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, MadeParts(75, 63), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(MadeLines(run.output), (std::vector<std::string>{"mm1 1 mm1 1", "mm2 1 mm2 1"})) << run.output;
}

TEST(EventMadeContainersRun, ABufferAndAMapAScriptMadeInANetworkingEventOutliveIt) {
    // The peer sends four bytes, waits for the game's answer, then sends four more. In the first
    // data event the game deletes the payload and makes a buffer of its own, destroys async_load
    // and makes a map of its own, and answers with its buffer's bytes; in the second it shows both.
    int port = 0;
    RawPeer listener = RawPeer::Listen(&port);
    std::string answer;
    std::thread peer([&] {
        RawPeer connection = listener.Accept(60000);
        if (!connection.Valid()) return;
        connection.Send("AAAA");
        answer = connection.ReceiveExactly(4, 60000);
        connection.Send("BBBB");
        connection.ClosedByPeer(60000);
    });
    const Code first =
        Put("global.buf_was", AsyncKey("buffer")) + Do(Call("buffer_delete", {AsyncKey("buffer")})) +
        Put("global.nb", Call("buffer_create", {Num(8), Num(kBufferFixed), Num(1)})) +
        Do(Call("buffer_poke", {Get("global.nb"), Num(0), Num(kBufferU32), Num(0x37373737)})) + ReplaceEventMap("mm") +
        Do(Call("network_send_raw", {Get("global.sock"), Get("global.nb"), Num(4)}));
    const Code second = Say("payload", AsyncKey("size")) + SayMap("mm") +
                        Say("buffer", Add(Add(Call("string", {Call("buffer_exists", {Get("global.nb")})}), Str(" ")),
                                          Call("string", {Same(Get("global.nb"), Get("global.buf_was"))}))) +
                        Put("global.done", Num(1));
    const Code event = If(Cmp(AsyncKey("type"), "eq", Num(3)),
                          Inc("global.data", 1) + If(Cmp(Get("global.data"), "eq", Num(1)), first, second));
    // After the second event the game reads its buffer once more and ends; a run without both
    // events ends with exit code 3 instead of holding the suite.
    const Code step = Inc("global.steps", 1) +
                      If(Cmp(Get("global.done"), "eq", Num(1)),
                         Say("bytes", Call("buffer_peek", {Get("global.nb"), Num(0), Num(kBufferU32)})) + Do(Call("game_end"))) +
                      If(Cmp(Get("global.steps"), "gt", Num(20000)), Do(Call("game_end", {Num(3)})));
    const Code init = Put("global.steps", Num(0)) + Put("global.data", Num(0)) + Put("global.done", Num(0)) +
                      Put("global.sock", Call("network_create_socket", {Num(0)})) +
                      Do(Call("network_connect_raw", {Get("global.sock"), Str("127.0.0.1"), Num(port)}));
    const std::string program = ".code init\n.glob\n" + init + ".code step\n" + step + ".code event\n" + event;
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, MadeParts(kNetworkingEvent), options);
    listener.Close();
    peer.join();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(answer, "7777");
    EXPECT_EQ(MadeLines(run.output),
              (std::vector<std::string>{"payload 4", "mm 1 mm 1", "buffer 1 1", "bytes " + std::to_string(0x37373737)}))
        << run.output;
}

}  // namespace event_made_containers_run
