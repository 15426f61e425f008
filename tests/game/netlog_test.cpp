// The network log client in a running game, on both runners, against a real listener on the
// loopback address, port 5101: the answer "NETLOG OK" (with or without a zero byte after it)
// makes the client ready, and the player's restarts then reach the listener as lines, each
// message carrying only its own text, over the one connection the restart keeps; any other answer
// or no listener at all leaves every text on the console.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "scenario.h"

namespace {

using namespace scenario;

constexpr int kNetlogPort = 5101;

// The program runs in a network of its own (own_network_test.cpp): no game of another program
// reaches this suite's listener, and no listener elsewhere answers its games.
class GameNetlog : public ::testing::Test {};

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

// Whether a listener runs and, when one does, whether its answer must make the client ready.
enum class Expect { kReady, kNotReady, kNoListener };

// The game played with two restarts; the child reports whether the client was ready at the press.
// Without a listener nothing can answer, so the steps need not wait for an answer.
Reading PlayTwoRestarts(Runner runner, Expect expect) {
    Probe probe{kSteps};
    const auto wait = expect == Expect::kReady      ? kWaitPerStepForReady
                      : expect == Expect::kNotReady ? kWaitPerStepForNotReady
                                                    : std::chrono::milliseconds(0);
    probe.onStep = [wait](int done) {
        if (done < kFirstPress && wait.count() > 0 && !NetlogReady()) std::this_thread::sleep_for(wait);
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
            const Reading r = PlayTwoRestarts(runner, c.ready ? Expect::kReady : Expect::kNotReady);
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
        const Reading r = PlayTwoRestarts(runner, Expect::kNoListener);
        ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 3000);
        EXPECT_EQ(r.Var("ready"), 0);
        EXPECT_EQ(Count(r.output, "restarted \n"), 2u) << r.output.substr(0, 3000);
    }
}

// No listener runs when the game starts, so its first connect fails; the listener started then is
// reached at the next restart, and the restart after that goes to it.
TEST_F(GameNetlog, AListenerStartedAfterTheGameIsReachedAtTheNextRestart) {
    constexpr int kListenerAt = 10, kFirst = 20, kSecond = 220;
    const KeyScript keys = Hold({}, kFirst) + Hold({kR}, 1) + Hold({}, kSecond - kFirst - 1) + Hold({kR}, 1) + Hold({}, 9);
    for (Runner runner : {Runner::kCompiled, Runner::kBytecode}) {
        SCOPED_TRACE(RunnerName(runner));
        // The game asks for the listener through one pipe and waits on the other until it listens.
        int ask[2], listening[2];
        ASSERT_EQ(pipe(ask), 0);
        ASSERT_EQ(pipe(listening), 0);
        std::unique_ptr<Listener> listener;
        std::thread starter([&] {
            char c;
            if (read(ask[0], &c, 1) != 1) return;
            listener = std::make_unique<Listener>("NETLOG OK", std::strlen("restarted \n"));
            (void)!write(listening[1], "L", 1);
        });
        Probe probe{kSecond + 9};
        probe.onStep = [&](int done) {
            if (done == kListenerAt) {
                std::printf("VAR ready_before %d\n", NetlogReady() ? 1 : 0);
                char c;
                if (write(ask[1], "A", 1) != 1 || read(listening[0], &c, 1) != 1) std::printf("NO LISTENER\n");
            }
            if (done > kFirst && done < kSecond && !NetlogReady()) std::this_thread::sleep_for(kWaitPerStepForReady);
            if (done == kSecond) std::printf("VAR ready %d\n", NetlogReady() ? 1 : 0);
        };
        const Reading r = RunGame(runner, keys, probe);
        close(ask[1]);  // a game that never asked leaves the starter nothing to wait for
        starter.join();
        for (int fd : {ask[0], listening[0], listening[1]}) close(fd);
        ASSERT_EQ(r.exitCode, 0) << r.output.substr(0, 3000);
        ASSERT_TRUE(listener && listener->Listening()) << "port " << kNetlogPort << " is taken";
        EXPECT_EQ(r.Var("ready_before"), 0);
        EXPECT_EQ(r.Var("ready"), 1) << r.output.substr(0, 3000);
        EXPECT_EQ(listener->Received(), "restarted \n");
        EXPECT_EQ(Count(r.output, "restarted \n"), 1u) << r.output.substr(0, 3000);
    }
}

}  // namespace
