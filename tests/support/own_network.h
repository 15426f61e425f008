// own_network.h - keeps a test program that runs the game out of reach of anything else on the
// machine. Every running game connects to its log listener at 127.0.0.1:5101 and, once something
// there answers "NETLOG OK", sends its traces there instead of to the console: a listener of
// another program would take the very lines the tests read (and the netlog suite's listener would
// take other games' lines). The program moves into a network namespace of its own with its
// loopback up; the games it forks or starts inherit it. Where the machine refuses that, ctest runs
// every such program under one resource lock (it sets RUNNER_SHARED_LOOPBACK_LOCKED then), and
// the program checks that nothing outside answers on the port. Anything else fails the program:
// a silent fall-back would hide the fault again.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace own_network {

constexpr uint16_t kGameLogPort = 5101;

// Moves the process into a new network namespace and brings its loopback up; "" when done, else
// why not.
inline std::string TakeOwnLoopback() {
    if (unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = std::string("reading the loopback's flags: ") + std::strerror(errno);
    } else {
        request.ifr_flags |= IFF_UP;
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = std::string("bringing the loopback up: ") + std::strerror(errno);
    }
    close(fd);
    return error;
}

// Whether something accepts connections on 127.0.0.1:port as this process sees it.
inline bool SomethingListensOn(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return connected;
}

// Set by ctest on the programs that run the game when it holds them under one lock.
inline bool CtestHoldsThePortLock() {
    const char* locked = std::getenv("RUNNER_SHARED_LOOPBACK_LOCKED");
    return locked && std::strcmp(locked, "1") == 0;
}

// Fails the whole program, before any test, when it could not shut the outside out.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string why = TakeOwnLoopback();
        if (why.empty()) {
            // A fresh namespace has nothing listening: a listener here means the move did not happen.
            ASSERT_FALSE(SomethingListensOn(kGameLogPort)) << "a listener answers on port 5101 inside the own network";
            return;
        }
        ASSERT_TRUE(CtestHoldsThePortLock())
            << "could not take a network of its own (" << why
            << ") and runs without ctest's lock on the game's log port: anything listening on 127.0.0.1:5101 would "
               "take the game's traces";
        ASSERT_FALSE(SomethingListensOn(kGameLogPort))
            << "could not take a network of its own (" << why
            << ") and something else listens on 127.0.0.1:5101: it would take the game's traces";
    }
};

}  // namespace own_network
