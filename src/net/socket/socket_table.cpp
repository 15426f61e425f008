// socket_table.cpp - the socket table, the networking events and the network update (see
// socket_table.h).
#include "net/socket/socket_table.h"

#include <algorithm>
#include <vector>

#include "data/ds/ds_tables.h"
#include "net/rely/rely.h"
#include "net/server/server.h"
#include "net/socket/socket.h"
#include "runtime/support/seam_registry.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"

namespace {

SocketTableEntry g_table[kSocketTableSize];
// Entries at and above this index were never handed out: a shutdown with no socket ever made
// (every start-up) leaves the table's pages untouched.
int32_t g_everUsed = 0;
Seam<void (*)(int32_t map)> g_observer{"Network_SetEventObserver", SeamNeed::kOptional};

// Objects whose deletion waits until the network code that is using them has returned: an event
// script may destroy the socket or server whose read raised the event.
int32_t g_busy = 0;
std::vector<jxSocket*> g_deadSockets;
std::vector<jxServer*> g_deadServers;

using BusyScope = NetworkBusyScope;

bool IdValid(int32_t id) { return id >= 0 && id < kSocketTableSize; }

// The map the networking events share, emptied for the next event. A script may have destroyed
// it, as the other asynchronous events' scripts may: the next event then makes a new one, and a
// map the script made meanwhile, which may hold the old index, stays as the script left it.
int32_t NetworkEventMap() {
    if (DsMap_Stands(g_NetworkEventMap)) {
        DsMap_Clear(g_NetworkEventMap.index);
        return g_NetworkEventMap.index;
    }
    g_NetworkEventMap = DsMap_Handle(DsMap_Create());
    return g_NetworkEventMap.index;
}

// Builds the event map with the keys `fill` adds, publishes it as async_load and runs the
// networking event on every instance that has it.
template <typename Fill>
void PerformNetworkingEvent(Fill&& fill) {
    BusyScope busy;
    const int32_t map = NetworkEventMap();
    fill(map);
    g_AsyncLoadMap = map;
    Event_ForEachInPass(EVENT_OTHER, kNetworkingEvent, Event_NextPassStamp(), [](CInstance* inst) {
        PerformEvent(inst, inst, inst->object_index, EVENT_OTHER, kNetworkingEvent);
    });
    if (g_observer) g_observer(map);
    g_AsyncLoadMap = -1;
}

}  // namespace

NetworkBusyScope::NetworkBusyScope() { ++g_busy; }

NetworkBusyScope::~NetworkBusyScope() {
    if (--g_busy > 0) return;
    std::vector<jxSocket*> sockets;
    std::vector<jxServer*> servers;
    sockets.swap(g_deadSockets);
    servers.swap(g_deadServers);
    for (jxSocket* s : sockets) delete s;
    for (jxServer* s : servers) delete s;
}

int32_t SocketTable_Allocate() {
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (g_table[i].inUse) continue;
        g_table[i] = SocketTableEntry{};
        g_table[i].inUse = true;
        g_everUsed = std::max(g_everUsed, i + 1);
        return i;
    }
    return -1;
}

SocketTableEntry* SocketTable_Get(int32_t id) {
    if (!IdValid(id) || !g_table[id].inUse) return nullptr;
    return &g_table[id];
}

void Network_DeleteSocket(jxSocket* socket) {
    if (!socket) return;
    if (g_busy > 0)
        g_deadSockets.push_back(socket);
    else
        delete socket;
}

void Network_DeleteServer(jxServer* server) {
    if (!server) return;
    if (g_busy > 0)
        g_deadServers.push_back(server);
    else
        delete server;
}

int32_t SocketTable_FreeBySocket(jxSocket* socket) {
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketTableEntry& e = g_table[i];
        if (!e.inUse || e.socket != socket) continue;
        jxSocket* s = e.socket;
        jxServer* server = e.server;
        e = SocketTableEntry{};
        Network_DeleteSocket(s);
        Network_DeleteServer(server);
        return i;
    }
    return -1;
}

void SocketTable_Release(int32_t id) {
    if (IdValid(id)) g_table[id] = SocketTableEntry{};
}

void SocketTable_Destroy(int32_t id) {
    SocketTableEntry* e = SocketTable_Get(id);
    if (!e) return;
    jxSocket* socket = e->socket;
    jxServer* server = e->server;
    *e = SocketTableEntry{};
    if (server) {
        // Its connections stay in the table as plain sockets, no longer read by anyone.
        for (SocketTableEntry& other : g_table) {
            if (!other.inUse || !other.serverConnection || !other.socket) continue;
            if (!server->RemoveClient(other.socket)) continue;
            other.serverConnection = false;
            other.socket->server = nullptr;
        }
        server->listening->connectionState = CONNECTION_DISCONNECTED;
        jxSocket* listening = server->listening;
        server->listening = nullptr;  // the server stops polling at once
        Network_DeleteSocket(listening);
        Network_DeleteServer(server);
    }
    if (socket) {
        for (SocketTableEntry& other : g_table)
            if (other.inUse && other.server) other.server->RemoveClient(socket);
        socket->Close();
        socket->connectionState = CONNECTION_DISCONNECTED;
        Network_DeleteSocket(socket);
    }
}

void SocketTable_PollServers() {
    BusyScope busy;
    for (int32_t i = 0; i < g_everUsed; ++i)
        if (g_table[i].inUse && g_table[i].server) g_table[i].server->Poll();
}

void SocketTable_Shutdown() {
    for (int32_t i = 0; i < g_everUsed; ++i) SocketTable_Destroy(i);
    RELY_Reset();
}

void Network_SetEventObserver(void (*observer)(int32_t map)) { g_observer = observer; }

void Network_PerformConnectEvent(int32_t serverId, int32_t connectionId, int32_t port, int32_t otherPort,
                                 const char* ip, bool connected) {
    PerformNetworkingEvent([&](int32_t map) {
        DsMap_AddRealLocked(map, "type", connected ? 1 : 2);
        DsMap_AddRealLocked(map, "id", serverId);
        DsMap_AddRealLocked(map, "socket", connectionId);
        DsMap_AddRealLocked(map, "port", port);
        DsMap_AddRealLocked(map, "other_port", otherPort);
        DsMap_AddStringLocked(map, "ip", ip);
    });
}

void Network_PerformDataEvent(int32_t socketId, int32_t buffer, int32_t size) {
    const char* ip = "";
    int32_t port = 0;
    if (SocketTableEntry* e = SocketTable_Get(socketId)) {
        const jxSocket* from = e->server ? e->server->listening : e->socket;
        if (from) {
            ip = from->ip;
            port = from->port;
        }
    }
    PerformNetworkingEvent([&](int32_t map) {
        DsMap_AddRealLocked(map, "type", 3);
        DsMap_AddRealLocked(map, "id", socketId);
        DsMap_AddRealLocked(map, "buffer", buffer);
        DsMap_AddRealLocked(map, "size", size);
        DsMap_AddStringLocked(map, "ip", ip);
        DsMap_AddRealLocked(map, "port", port);
    });
}

void Network_PerformNonBlockingConnectEvent(int32_t socketId, bool succeeded) {
    const char* ip = "";
    int32_t port = 0;
    if (SocketTableEntry* e = SocketTable_Get(socketId); e && e->socket) {
        ip = e->socket->ip;
        port = e->socket->port;
    }
    PerformNetworkingEvent([&](int32_t map) {
        DsMap_AddRealLocked(map, "type", 4);
        DsMap_AddRealLocked(map, "socket", socketId);
        DsMap_AddRealLocked(map, "id", socketId);
        DsMap_AddRealLocked(map, "succeeded", succeeded ? 1 : 0);
        DsMap_AddStringLocked(map, "ip", ip);
        DsMap_AddRealLocked(map, "port", port);
    });
}

void Network_Update() {
    BusyScope busy;
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        // Each step reads the entry afresh: an event script may have changed the table.
        SocketTableEntry* e = SocketTable_Get(id);
        if (!e) continue;
        if (jxSocket* s = e->socket) {
            s->CheckConnect();
            e = SocketTable_Get(id);
            if (!e || e->socket != s) continue;
        }
        if (!e->server) {
            jxSocket* s = e->socket;
            if (!s || s->readBuffer.empty() || e->serverConnection || s->server || s->accepted || s->connecting ||
                s->handshakeRunning)
                continue;
            if (Socket_IsTcpKind(s->kind))
                s->ReadTcp(nullptr);
            else if (Socket_IsUdpKind(s->kind))
                s->ReadUdp();
        } else {
            e->server->Poll();
        }
    }
    RELY_Update();
}
