// A whole headless run of runner-bytecode hosting a handshake server while a flood of peers
// connects and resets at once: each of them is gone before the server greets it. They must leave
// nothing behind in the running process: an ordinary client that comes after them is greeted and
// logs in, the game can still make a socket of its own, and the process holds the descriptors it
// held before the flood.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "net/net_fixture.h"
#include "net/reset_flood.h"
#include "net/socket/wire.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

extern char** environ;

namespace {

using namespace gamedata::zasm;

enum FloodCode : int32_t { kFloodCreate, kFloodNetworking };

Code FloodSay(const char* what, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str(std::string("flood:") + what + " "), Call("string", {value}))}));
}
Code FloodAsyncKey(const char* key) { return Call("ds_map_find_value", {Get("self.@async_load"), Str(key)}); }

// Hosts a handshake server on the port. A client that logs in makes the game create a socket of
// its own (and destroy it again); the client's leaving ends the game.
std::string FloodProgram(int port) {
    const Code create = Put("global.server", Call("network_create_server", {Num(0), Num(port), Num(1014)})) +
                        FloodSay("host", Get("global.server"));
    const Code networking =
        If(Cmp(FloodAsyncKey("type"), "eq", Num(1)),
           Put("global.made", Call("network_create_socket", {Num(0)})) + FloodSay("socket", Get("global.made")) +
               Do(Call("network_destroy", {Get("global.made")}))) +
        If(Cmp(FloodAsyncKey("type"), "eq", Num(2)), Do(Call("game_end")));
    return ".code create\n" + create + ".code networking\n" + networking;
}

// runner-bytecode playing a game in the background, headless and sealed from the test's display,
// its output in a file: the test reads the running process while it plays.
class BackgroundGameRun {
public:
    BackgroundGameRun(const std::string& source, const bytecode::GameParts& parts) : m_dir("reset_flood") {
        const std::string game = m_dir / "game.win";
        if (!AssembleGameFile(source, parts, game)) return;
        const std::string exe =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "ASAN_OPTIONS" &&
                name != "XDG_DATA_HOME")
                env.push_back(entry);
        }
        env.push_back("ASAN_OPTIONS=detect_leaks=1");
        env.push_back("XDG_DATA_HOME=" + m_dir.Path().string());
        std::vector<std::string> args = {exe, "-game", game, "-headless"};
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        m_out = m_dir / "out.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            close(out);
            execve(exe.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        m_pid = pid;
    }
    ~BackgroundGameRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    BackgroundGameRun(const BackgroundGameRun&) = delete;
    BackgroundGameRun& operator=(const BackgroundGameRun&) = delete;

    pid_t Pid() const { return m_pid; }
    std::string Output() const {
        std::ifstream in(m_out);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool OutputHas(const std::string& text) const { return Output().find(text) != std::string::npos; }
    // The run's exit code once it ended within the time; 124 (and the run stopped) otherwise.
    int Wait(int seconds) {
        int status = 0;
        const bool ended = WaitUntilHolds([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, seconds * 1000);
        if (!ended) return 124;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    ScratchFolder m_dir;
    std::string m_out;
    pid_t m_pid = -1;
};

TEST(ResetFloodRun, PeersResetBeforeTheirGreetingLeaveNoSocketsBehind) {
    constexpr int kPeers = 1100;  // more than the socket table's 1024 entries
    int port = 0;
    RawPeer::Listen(&port).Close();
    bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            datafile::RoomRecord room = NamedRoom("rm_host");
            room.speed = 10000;  // the server takes one connection a step: steps come quickly
            WriteOneObjectWorld(
                w, "obj_host",
                {{EVENT_CREATE, 0, kFloodCreate}, {EVENT_OTHER, kNetworkingEvent, kFloodNetworking}}, room);
        },
        10000);
    BackgroundGameRun run(FloodProgram(port), parts);
    ASSERT_GT(run.Pid(), 0);
    // The server listens (a sanitizer build may take a while to start).
    ASSERT_TRUE(WaitUntilHolds([&] { return ListenQueueLength(port) == 0; }, 30000)) << run.Output();
    ASSERT_TRUE(WaitUntilHolds([&] { return run.OutputHas("flood:host 0\n"); })) << run.Output();
    // What the process holds once its start is over: right after it, a look may still catch a
    // descriptor held for a moment.
    const int before = SettledDescriptors(run.Pid());
    ASSERT_GT(before, 0) << "the descriptors never settled\n" << run.Output();

    ASSERT_EQ(ResetFlood(port, kPeers), kPeers) << run.Output();

    RawPeer client = RawPeer::Connect(port);
    ASSERT_TRUE(client.Valid());
    ASSERT_EQ(client.ReceiveExactly(kGreetingSize), std::string(kGreeting, kGreetingSize));
    std::string login(kLoginBlockSize, '\0');
    Wire_WriteLoginBlock(reinterpret_cast<uint8_t*>(login.data()));
    client.Send(login);
    const std::string reply = client.ReceiveExactly(kLoginReplySize);
    EXPECT_TRUE(Wire_IsLoginReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
    // The table holds the server, the client's connection and the game's new socket: nothing of
    // the flood.
    EXPECT_TRUE(WaitUntilHolds([&] { return run.OutputHas("flood:socket "); })) << run.Output();
    EXPECT_TRUE(run.OutputHas("flood:socket 2\n")) << run.Output();
    // Only the client's connection is added to what the process held before the flood.
    int now = 0;
    EXPECT_TRUE(WaitUntilHolds([&] { return (now = OpenDescriptors(run.Pid())) == before + 1; }, 30000))
        << "before the flood " << before << ", now " << now;

    client.Close();
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
    const std::string out = run.Output();
    EXPECT_NE(out.find("send error"), std::string::npos) << "no greeting failed: the flood missed its mark";
    EXPECT_EQ(out.find("Client Refused"), std::string::npos);
}

}  // namespace
