// server.h - jxServer: a listening TCP, WebSocket or UDP endpoint with up to 1014 connections,
// polled once per step. It accepts and greets connections, checks their login, upgrades
// WebSocket connections, reads their data and reports connects, disconnects and data as
// networking events.
#pragma once

#include <cstdint>
#include <vector>

class jxSocket;

// The sockets a server watches: the listening socket first, then its connections.
struct ClientSet {
    static constexpr int32_t kCapacity = 1024;
    std::vector<jxSocket*> slots = std::vector<jxSocket*>(kCapacity, nullptr);
    // Adds to the first free slot; false when full or already there.
    bool Add(jxSocket* socket);
    bool Remove(jxSocket* socket);
};

// What a debugger server's connections hand to the remote debugger (installed by the debugger).
struct DebuggerHooks {
    void (*connected)(jxSocket* connection) = nullptr;
    void (*disconnected)(jxSocket* connection) = nullptr;
    void (*packet)(jxSocket* connection, const uint8_t* data, int32_t length) = nullptr;
};
void Server_SetDebuggerHooks(const DebuggerHooks& hooks);
const DebuggerHooks& Server_DebuggerHooks();

class jxServer {
public:
    explicit jxServer(bool raw);
    ~jxServer();
    jxServer(const jxServer&) = delete;
    jxServer& operator=(const jxServer&) = delete;

    void SetId(int32_t id);
    // 0 when listening; -1 (or the failing call's result) otherwise.
    int32_t Open(int32_t kind, int32_t port, int32_t maxConnections, bool debuggerServer);
    bool RemoveClient(jxSocket* socket);
    void Poll();
    void OnClientData(jxSocket* connection, const uint8_t* data, int32_t length);
    void HandleWebSocketUpgrade(jxSocket* connection, const uint8_t* data, int32_t length);

    jxSocket* listening = nullptr;
    ClientSet clients;
    std::vector<uint8_t> receiveBuffer;
    int32_t connectionBufferSize = 0x20000;
    int32_t id = -1;
    bool raw;
    int32_t kind = 0;
    int32_t port = 0;
    int32_t maxConnections = 1014;
    int32_t connectionCount = 0;

private:
    void PollTcp();
    void PollUdp();
    void Accept();
    void Refuse(jxSocket* connection);
    // A connection that failed its greeting, login or upgrade: out of the set and the table,
    // deleted (after the poll), no event.
    void Drop(jxSocket* connection);
    void Disconnect(jxSocket* connection);
    void RaiseConnect(jxSocket* connection, bool connected);
};
