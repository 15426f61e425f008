// Whole headless runs of runner-bytecode that host a port again after connections on it were
// closed: the closed connections keep the port in the kernel's wait state for a while, which must
// not stop a server or a socket bound to a chosen local port from taking it again, in the same run
// or the next. A port a live listener holds is still refused, with the bind's retry told.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "net/net_fixture.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum PortReuseCode : int32_t { kPortReuseCreate, kPortReuseStep, kPortReuseNetworking };

Code SayId(const char* what, const Code& id) {
    return Do(Call("show_debug_message", {Add(Str(std::string("port:") + what + " "), Call("string", {id}))}));
}
Code AsyncKey(const char* key) { return Call("ds_map_find_value", {Get("self.@async_load"), Str(key)}); }

// Hosts `port` and binds a socket to `localPort`. The first run then connects that socket and one
// more to its own server and, in the next step, closes both connections (the one from the chosen
// local port leaves first, the server closes the other first), destroys everything, hosts and
// binds the same ports again, and tries a second server on the port the new one holds. The lines
// it prints start with "port:".
std::string PortReuseProgram(int port, int localPort, bool firstRun) {
    const Code p = Num(port), local = Num(localPort);
    const Code host = Put("global.server", Call("network_create_server", {Num(0), p, Num(4)})) +
                      SayId("host", Get("global.server")) +
                      Put("global.bound", Call("network_create_socket_ext", {Num(0), local})) +
                      SayId("bound", Get("global.bound"));
    const Code connect = Put("global.other", Call("network_create_socket", {Num(0)})) +
                         Do(Call("network_connect", {Get("global.bound"), Str("127.0.0.1"), p})) +
                         Do(Call("network_connect", {Get("global.other"), Str("127.0.0.1"), p}));
    const Code closeAndHostAgain =
        Do(Call("network_destroy", {Get("global.bound")})) + Do(Call("network_destroy", {Get("global.fromBound")})) +
        Do(Call("network_destroy", {Get("global.fromOther")})) + Do(Call("network_destroy", {Get("global.other")})) +
        Do(Call("network_destroy", {Get("global.server")})) +
        SayId("again", Call("network_create_server", {Num(0), p, Num(4)})) +
        SayId("rebound", Call("network_create_socket_ext", {Num(0), local})) +
        SayId("taken", Call("network_create_server", {Num(0), p, Num(4)}));
    const Code firstStep = firstRun ? host + connect : host + Do(Call("game_end"));
    // A connection that never came ends the run with exit code 3 instead of holding the suite.
    const Code step = Inc("global.steps", 1) + If(Cmp(Get("global.steps"), "eq", Num(1)), firstStep) +
                      If(Cmp(Get("global.steps"), "eq", Num(2)), closeAndHostAgain + Do(Call("game_end"))) +
                      If(Cmp(Get("global.steps"), "gt", Num(1000)), Do(Call("game_end", {Num(3)})));
    // The server's connect events tell which of its connections came from the bound socket.
    const Code networking = If(
        Cmp(AsyncKey("type"), "eq", Num(1)),
        If(Cmp(AsyncKey("other_port"), "eq", local), Put("global.fromBound", AsyncKey("socket")),
           Put("global.fromOther", AsyncKey("socket"))));
    return ".code create\n" + Put("global.steps", Num(0)) + ".code step\n" + step + ".code networking\n" + networking;
}

// The game's lines without their "port:" (a failed host's console text ends with no line break,
// so its line may come after it).
std::vector<std::string> PortLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("port:"); at != std::string::npos) lines.push_back(line.substr(at + 5));
    return lines;
}

BytecodeRun RunPortReuseGame(int port, int localPort, bool firstRun) {
    const bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_host",
                                {{EVENT_CREATE, 0, kPortReuseCreate}, {EVENT_STEP, 0, kPortReuseStep},
                                 {EVENT_OTHER, kNetworkingEvent, kPortReuseNetworking}},
                                NamedRoom("rm_host"));
        },
        200);
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    return RunBytecodeGame(PortReuseProgram(port, localPort, firstRun), parts, options);
}

TEST(PortReuseRun, ClosedConnectionsLeaveTheirPortsToTheSameRunAndTheNext) {
    // Two ports free now: the server's, and the local port the bound socket connects from.
    int port = 0, localPort = 0;
    RawPeer::Listen(&port).Close();
    RawPeer::Closed(&localPort).Close();

    const BytecodeRun first = RunPortReuseGame(port, localPort, true);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    // Every id as the table hands them out: nothing is left over from the destroyed ones.
    EXPECT_EQ(PortLines(first.output),
              (std::vector<std::string>{"host 0", "bound 1", "again 0", "rebound 1", "taken -1"}))
        << first.output;
    // Only the server on the port the live one holds fails, and says so in the bind's order.
    const std::string& out = first.output;
    const size_t failed = out.find("): Can't bind port\n");
    const size_t retry = out.find("Setting SO_REUSEADDR and retrying...", failed);
    const size_t failedAgain = out.find("): Can't bind port even with SO_REUSEADDR\n", retry);
    EXPECT_NE(failedAgain, std::string::npos) << out;
    EXPECT_EQ(out.find("): Can't bind port\n", failed + 1), std::string::npos) << out;

    const BytecodeRun second = RunPortReuseGame(port, localPort, false);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(PortLines(second.output), (std::vector<std::string>{"host 0", "bound 1"})) << second.output;
    EXPECT_EQ(second.output.find("Can't bind port"), std::string::npos) << second.output;
}

}  // namespace
