// reset_flood.h - peers that connect to a listening port and reset the connection at once, sent in
// batches no larger than the listen queue, and how many connections wait in the listen queue of
// the process serving the port (support/process_watch.h reads the descriptors it holds).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/process_watch.h"

// Connects to the loopback port and closes with a zero linger time, so that the far end gets a
// reset before it could say anything; false when the connect failed.
inline bool ConnectAndReset(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(fd);
    return connected;
}

// Connections that wait in the listen queue of the socket listening on the port (the kernel
// shows a listener's accept queue as its receive queue); -1 while nothing listens there.
inline int ListenQueueLength(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (state != "0A" || local.size() < 5 || local.compare(local.size() - 5, 5, suffix) != 0) continue;
        const size_t colon = queues.find(':');
        return colon == std::string::npos ? -1 : int(std::stoul(queues.substr(colon + 1), nullptr, 16));
    }
    return -1;
}

// `peers` connections reset at once, five at a time (a listen backlog of 5 holds them all): each
// batch waits until the server has taken every connection off the queue, so that none is held
// back in the kernel. The number sent before a connect failed or a batch was never taken.
inline int ResetFlood(int port, int peers) {
    constexpr int kBatch = 5;
    int sent = 0;
    while (sent < peers) {
        for (int i = 0; i < kBatch && sent < peers; ++i, ++sent)
            if (!ConnectAndReset(port)) return sent;
        if (!WaitUntilHolds([port] { return ListenQueueLength(port) == 0; })) return sent;
    }
    return sent;
}
