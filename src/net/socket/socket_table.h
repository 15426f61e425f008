// socket_table.h - the process-wide table of 1024 entries through which scripts reach sockets and
// servers by id, the networking events (asynchronous event 68, details in async_load) and the
// network update of the step.
#pragma once

#include <cstdint>

class jxSocket;
class jxServer;

constexpr int32_t kSocketTableSize = 1024;
constexpr int32_t kMaxServerConnections = 1014;
constexpr int32_t kNetworkingEvent = 68;

struct SocketTableEntry {
    bool inUse = false;
    bool serverConnection = false;
    jxSocket* socket = nullptr;
    jxServer* server = nullptr;
};

// The first free entry, now in use; -1 when all are in use.
int32_t SocketTable_Allocate();
SocketTableEntry* SocketTable_Get(int32_t id);  // an entry in use, or null
// Frees the in-use entry holding the socket and deletes its socket and server; the id or -1.
int32_t SocketTable_FreeBySocket(jxSocket* socket);
// Frees the entry, keeping its objects (a server's connection dropped by the server).
void SocketTable_Release(int32_t id);
// network_destroy's core.
void SocketTable_Destroy(int32_t id);
void SocketTable_PollServers();
// Destroys every entry (shutdown, and when the built-ins are registered).
void SocketTable_Shutdown();

// While a scope is open, deleting a socket or server waits until the outermost scope closes: an
// event script may destroy the socket or server whose read raised the event.
struct NetworkBusyScope {
    NetworkBusyScope();
    ~NetworkBusyScope();
    NetworkBusyScope(const NetworkBusyScope&) = delete;
    NetworkBusyScope& operator=(const NetworkBusyScope&) = delete;
};
void Network_DeleteSocket(jxSocket* socket);
void Network_DeleteServer(jxServer* server);

// The networking events (each performed at once on every instance that has event 7/68).
void Network_PerformConnectEvent(int32_t serverId, int32_t connectionId, int32_t port, int32_t otherPort,
                                 const char* ip, bool connected);
void Network_PerformDataEvent(int32_t socketId, int32_t buffer, int32_t size);
void Network_PerformNonBlockingConnectEvent(int32_t socketId, bool succeeded);
// A stand-in for the event pass in tests: called with async_load published, instead of the pass.
void Network_SetEventObserver(void (*observer)(int32_t map));

// The network update of a step: sockets and servers, then reliable-UDP acknowledgements and resends.
void Network_Update();
// Runs Network_Update as the step's network update (right after the begin-step pass).
void Network_Install();
