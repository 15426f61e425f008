// The network log client in a running game, on both runners, against a real listener on the
// loopback address, port 5101: the answer "NETLOG OK" (with or without a zero byte after it)
// makes the client ready, and the player's restarts then reach the listener as lines, each
// message carrying only its own text, over the one connection the restart keeps; any other answer
// or no listener at all leaves every text on the console.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "scenario.h"

namespace {

using namespace scenario;

constexpr int kNetlogPort = 5101;

// Every running game connects to port 5101: a game of another test program on the machine would
// reach this suite's listener (and be answered in place of ours). Where the process may, the
// suite takes a loopback of its own (a network namespace of its own, its loopback brought up);
// elsewhere it shares the machine's and relies on running alone.
void UseOwnLoopback() {
    if (unshare(CLONE_NEWNET) != 0) return;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP;
        ioctl(fd, SIOCSIFFLAGS, &request);
    }
    close(fd);
}

class GameNetlog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOwnLoopback(); }
};
// The player presses R (the restart) at these of its steps. Before the first press the probe
// slows the steps down while the client is not ready, so that the listener's answer can come: a
// client that must become ready gets up to 30 s (a loaded machine can be that slow), one that
// must not gets 4 s to show that it wrongly does.
constexpr int kFirstPress = 200, kSecondPress = 220, kSteps = 230;
constexpr auto kWaitPerStepForReady = std::chrono::milliseconds(150);
constexpr auto kWaitPerStepForNotReady = std::chrono::milliseconds(20);

KeyScript TwoRestarts() {
    return Hold({}, kFirstPress) + Hold({kR}, 1) + Hold({}, kSecondPress - kFirstPress - 1) + Hold({kR}, 1) +
           Hold({}, kSteps - kSecondPress - 1);
}

bool NetlogReady() {
    game::Val ready;
    game::GetGlobal("netlog_ready", &ready.v);
    return ready.Truth();
}

// The game played with two restarts; the child reports whether the client was ready at the press.
Reading PlayTwoRestarts(Runner runner, bool expectReady) {
    Probe probe{kSteps};
    const auto wait = expectReady ? kWaitPerStepForReady : kWaitPerStepForNotReady;
    probe.onStep = [wait](int done) {
        if (done < kFirstPress && !NetlogReady()) std::this_thread::sleep_for(wait);
        if (done == kFirstPress) std::printf("VAR ready %d\n", NetlogReady() ? 1 : 0);
    };
    return RunGame(runner, TwoRestarts(), probe);
}

// A log listener on 127.0.0.1:5101 on its own thread: it accepts one connection, answers, and
// collects what arrives until the connection closes, `expected` bytes came, or the time runs out.
class Listener {
public:
    Listener(std::string answer, size_t expected) : m_answer(std::move(answer)), m_expected(expected) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kNetlogPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listening = bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_fd, 4) == 0;
        if (m_listening) m_thread = std::thread([this] { Serve(); });
    }
    ~Listener() {
        m_gameOver = true;
        if (m_thread.joinable()) m_thread.join();
        close(m_fd);
    }
    bool Listening() const { return m_listening; }
    // What the client sent; call once the game has ended.
    std::string Received() {
        m_gameOver = true;
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }

private:
    static bool Readable(int fd, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }
    void Serve() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Once the game has ended, what it sent is waiting already.
        while (!Readable(m_fd, 50))
            if (m_gameOver || std::chrono::steady_clock::now() > end) return;
        const int peer = accept(m_fd, nullptr, nullptr);
        if (peer < 0) return;
        ::send(peer, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        while (m_received.size() < m_expected && std::chrono::steady_clock::now() < end) {
            if (!Readable(peer, 50)) {
                if (m_gameOver) break;
                continue;
            }
            char bytes[256];
            const ssize_t n = recv(peer, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            m_received.append(bytes, size_t(n));
        }
        close(peer);
    }

    std::string m_answer;
    size_t m_expected;
    int m_fd = -1;
    bool m_listening = false;
    std::atomic<bool> m_gameOver{false};
    std::string m_received;
    std::thread m_thread;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string kTwoLines = "restarted \nrestarted \n";

struct AnswerCase {
    const char* name;
    std::string answer;
    bool ready;
};

TEST_F(GameNetlog, TheListenersAnswerDecidesWhetherTracesGoToTheNetworkOrTheConsole) {
    const AnswerCase cases[] = {
        {"the answer alone", "NETLOG OK", true},
        {"the answer with a zero byte after it", std::string("NETLOG OK\0", 10), true},
        {"another answer", "HELLO", false},
    };
    for (const AnswerCase& c : cases) {
        for (Runner runner : {Runner::kCompiled, Runner::kBytecode}) {
            SCOPED_TRACE(std::string(c.name) + " on " + RunnerName(runner));
            Listener listener(c.answer, kTwoLines.size());
            ASSERT_TRUE(listener.Listening()) << "port " << kNetlogPort << " is taken";
            const Reading r = PlayTwoRestarts(runner, c.ready);
            ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 3000);
            EXPECT_EQ(r.Var("ready"), c.ready ? 1 : 0) << r.output.substr(0, 3000);
            if (c.ready) {
                EXPECT_EQ(listener.Received(), kTwoLines);
                EXPECT_EQ(Count(r.output, "restarted"), 0u) << r.output.substr(0, 3000);
            } else {
                EXPECT_EQ(listener.Received(), "");
                EXPECT_EQ(Count(r.output, "restarted \n"), 2u) << r.output.substr(0, 3000);
            }
        }
    }
}

TEST_F(GameNetlog, WithoutAListenerEveryTraceGoesToTheConsole) {
    for (Runner runner : {Runner::kCompiled, Runner::kBytecode}) {
        SCOPED_TRACE(RunnerName(runner));
        const Reading r = PlayTwoRestarts(runner, false);
        ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 3000);
        EXPECT_EQ(r.Var("ready"), 0);
        EXPECT_EQ(Count(r.output, "restarted \n"), 2u) << r.output.substr(0, 3000);
    }
}

}  // namespace
