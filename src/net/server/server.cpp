// server.cpp - jxServer: opening, the TCP and UDP polls, accepting and the login check (the
// WebSocket upgrade is in server_websocket.cpp).
#include "net/server/server.h"

#include <algorithm>
#include <cstring>

#include "data/buffer/buffer.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "net/socket/wire.h"
#include "platform/posix/socket_posix.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

namespace {

// Each hook may be unset, so every call through this tests the function first.
Seam<DebuggerHooks> g_debuggerHooks{"Server_SetDebuggerHooks"};

// Used for sockets whose incoming bytes are gathered in a buffer of their own: the UDP listener
// and debugger connections.
IBuffer* NewGrowBuffer(int32_t size) {
    return new Buffer_Standard(size, eBuffer_Grow, 1);
}

}  // namespace

void Server_SetDebuggerHooks(const DebuggerHooks& hooks) { g_debuggerHooks = hooks; }
const DebuggerHooks& Server_DebuggerHooks() { return g_debuggerHooks; }

// Puts the socket in the first empty slot. A duplicate or a full set answers false. So does null:
// the duplicate search matches an empty slot, and a set without one is full.
bool ClientSet::Add(jxSocket* socket) {
    if (std::find(slots.begin(), slots.end(), socket) != slots.end()) return false;
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) return false;
    *free = socket;
    return true;
}

bool ClientSet::Remove(jxSocket* socket) {
    auto at = std::find(slots.begin(), slots.end(), socket);
    // Null would match an empty slot and count as removed, and RemoveClient would then lower
    // connectionCount for nothing.
    if (at == slots.end() || !socket) return false;
    *at = nullptr;
    return true;
}

jxServer::jxServer(bool isRaw) : receiveBuffer(0x10000), raw(isRaw) { Socket_Startup(); }

jxServer::~jxServer() { delete listening; }

// The id may be given before or after Open: Open copies it to the new listening socket, and this
// updates one already open.
void jxServer::SetId(int32_t serverId) {
    id = serverId;
    if (listening) listening->id = serverId;
}

// Answers 0, -1 for an unknown kind or a socket that can't be made, or the failing result of bind
// or listen. After a failed set-up `listening` is null, which makes Poll do nothing; kind, port
// and limit change only on success.
int32_t jxServer::Open(int32_t socketKind, int32_t listenPort, int32_t maximum, bool debuggerServer) {
    if (!(Socket_IsTcpKind(socketKind) || Socket_IsUdpKind(socketKind))) return -1;
    delete listening;
    listening = new jxSocket(socketKind);
    listening->debugger = debuggerServer;
    listening->id = id;
    listening->SetUp();
    if (listening->handle == kNoSocket) {
        MainConsole->Output("Error: Can't open main server socket\n");
        delete listening;
        listening = nullptr;
        return -1;
    }
    int32_t result = listening->Bind(0, listenPort);
    if (result != 0) {
        MainConsole->Output("cannot bind port ");
        delete listening;
        listening = nullptr;
        return result;
    }
    if (Socket_IsTcpKind(socketKind)) {
        result = listening->Listen(5);
        if (result != 0) {
            MainConsole->Output("cannot listen on selected port");
            delete listening;
            listening = nullptr;
            return result;
        }
    } else {
        // UDP has no accepted connections: every datagram arrives on the listening socket itself,
        // so that socket needs the receive buffer.
        listening->receiveBuffer = NewGrowBuffer(connectionBufferSize);
    }
    kind = socketKind;
    port = listenPort;
    listening->port = listenPort;
    maxConnections = maximum;
    clients = ClientSet();
    // The listening socket shares the set with the connections so that PollTcp watches it too, but
    // connectionCount leaves it out.
    clients.Add(listening);
    return 0;
}

// The count falls only when the socket really was in the set, so removing the same socket twice
// lowers it once.
bool jxServer::RemoveClient(jxSocket* socket) {
    if (!clients.Remove(socket)) return false;
    --connectionCount;
    return true;
}

void jxServer::Poll() {
    if (!listening) return;
    if (Socket_IsTcpKind(kind))
        PollTcp();
    else
        PollUdp();
}

void jxServer::RaiseConnect(jxSocket* connection, bool connected) {
    Network_PerformConnectEvent(id, connection->id, connection->port, connection->otherPort, connection->ip,
                                connected);
}

// For a connection that is not yet in the client set, the count or the socket table, so deleting
// it is the whole clean-up. The peer name is read here because Accept reads it only after these
// checks.
void jxServer::Refuse(jxSocket* connection) {
    connection->ReadPeerName();
    MainConsole->Output("Client Refused: %s\n", connection->ip);
    if (connection->SendRaw(reinterpret_cast<const uint8_t*>(kRefusal), kRefusalSize) < kRefusalSize)
        MainConsole->Output("send error");
    delete connection;
}

void jxServer::Accept() {
    int handle = listening->Accept(nullptr, nullptr);
    if (handle == kNoSocket) return;
    auto* connection = new jxSocket(handle, kind, true);
    connection->server = this;
    connection->accepted = true;
    // The limit is tested after the system accept, so the refused peer can still be sent the
    // refusal. With a maximum of 2, the third connection is refused.
    if (connectionCount >= maxConnections) {
        Refuse(connection);
        return;
    }
    // Debugger connections take no socket table entry and keep id -1; Disconnect and Drop
    // therefore skip the table release for them.
    if (listening->debugger) {
        connection->debugger = true;
        connection->id = -1;
    } else {
        int32_t entry = SocketTable_Allocate();
        if (entry < 0) {
            Refuse(connection);
            return;
        }
        SocketTableEntry* e = SocketTable_Get(entry);
        e->socket = connection;
        e->serverConnection = true;
        connection->id = entry;
    }
    // Counted and listed before the greeting is sent, because Drop undoes both if that send fails.
    ++connectionCount;
    clients.Add(connection);
    connection->ReadPeerName();
    MainConsole->Output("Client(%d) Connected: %s\n", connection->id, connection->ip);
    connection->port = port;
    // Accepted handles are made non-blocking so that a slow peer never stalls the step.
    PlatformSocket_SetNonBlocking(handle, true);
    // Three ways on from here: a plain connection is greeted and must answer with a login block, a
    // WebSocket waits for its upgrade whether raw or not, and any other raw connection counts as
    // connected at once. Only the last raises its connect event here; OnClientData raises it for a
    // greeted one after the login.
    if (!raw && kind != SOCKET_WEBSOCKET) {
        connection->connectionState = CONNECTION_GREETED;
        if (connection->SendRaw(reinterpret_cast<const uint8_t*>(kGreeting), kGreetingSize) < kGreetingSize) {
            // A peer gone before its greeting (a reset at once, say) must not keep its handle and
            // its table entry: it leaves as a failed login does.
            MainConsole->Output("send error");
            Drop(connection);
            return;
        }
    }
    if (connection->debugger) connection->receiveBuffer = NewGrowBuffer(connectionBufferSize);
    if (kind == SOCKET_WEBSOCKET) {
        connection->connectionState = CONNECTION_AWAITING_UPGRADE;
    } else if (raw) {
        connection->connectionState = CONNECTION_CONNECTED;
        RaiseConnect(connection, true);
    }
}

// Ends a connection whose stream is over. The debugger hook runs first, while the connection is
// still open and listed; the script event runs last, after the table entry is released.
void jxServer::Disconnect(jxSocket* connection) {
    MainConsole->Output("Client(%d) Disconnected: %s\n", connection->id, connection->ip);
    if (connection->debugger && g_debuggerHooks.disconnected) g_debuggerHooks.disconnected(connection);
    // Saved before the state is overwritten below. The disconnect event goes only to connections
    // that reached CONNECTION_CONNECTED, so one that ends before its login raises none. The test
    // relies on the order of the state values.
    const int32_t previous = connection->connectionState;
    RemoveClient(connection);
    connection->Close();
    connection->connectionState = CONNECTION_DISCONNECTED;
    if (connection->debugger) {
        Network_DeleteSocket(connection);
        return;
    }
    // The event is raised after the socket is given up, so all it needs is copied out beforehand.
    // The copy takes 64 bytes, so the socket's ip field must be at least that long.
    const int32_t connectionId = connection->id;
    const int32_t connectionPort = connection->port, peerPort = connection->otherPort;
    char peer[64];
    std::memcpy(peer, connection->ip, sizeof peer);
    SocketTable_Release(connectionId);
    Network_DeleteSocket(connection);
    if (previous >= CONNECTION_CONNECTED)
        Network_PerformConnectEvent(id, connectionId, connectionPort, peerPort, peer, false);
}

// Ends a connection that failed its greeting or login. Unlike Disconnect it raises no event and
// calls no hook, since no connect was ever announced.
void jxServer::Drop(jxSocket* connection) {
    // Later packets of the same read find it dropped: it must not leave the table twice.
    if (connection->connectionState == CONNECTION_DISCONNECTED) return;
    connection->connectionState = CONNECTION_DISCONNECTED;
    RemoveClient(connection);
    if (!connection->debugger) SocketTable_Release(connection->id);
    Network_DeleteSocket(connection);
}

void jxServer::PollTcp() {
    // The working set: the sockets watched now, so that connections added or removed during the
    // walk do not move it.
    std::vector<int> handles;
    std::vector<jxSocket*> watched;
    // One more than the count, for the listening socket.
    handles.reserve(size_t(connectionCount) + 1);
    watched.reserve(size_t(connectionCount) + 1);
    for (jxSocket* s : clients.slots)
        if (s && s->handle != kNoSocket) {
            // Both vectors grow together, so index i names the same socket in handles, watched and
            // readable.
            handles.push_back(s->handle);
            watched.push_back(s);
        }
    std::vector<uint8_t> readable(handles.size());
    int ready = PlatformSocket_PollReadable(handles.data(), int32_t(handles.size()), readable.data());
    if (ready == 0) return;
    if (ready < 0) Socket_ReportError(PlatformSocket_LastError());
    for (size_t i = 0; i < watched.size(); ++i) {
        if (!listening) return;  // destroyed by an event script
        if (!readable[i]) continue;
        jxSocket* s = watched[i];
        // A script run by an earlier event may have removed this connection or the server itself.
        if (std::find(clients.slots.begin(), clients.slots.end(), s) == clients.slots.end()) continue;
        if (s == listening) {
            // Takes one connection per poll; others stay queued in the system until a later one.
            Accept();
            continue;
        }
        if (!s->ReadTcp(this)) Disconnect(s);
    }
}

// Reads until no datagram is left, handing each to OnClientData.
void jxServer::PollUdp() {
    jxSocket* s = listening;
    for (;;) {
        int32_t pending = s->BytesAvailable();
        if (pending < 0) break;
        // Zero bytes pending means either an empty queue or an empty datagram at its head; the
        // wait with no time-out tells them apart. Without it an empty datagram would end the loop
        // on every poll and hold up those behind it.
        if (pending == 0 && !(PlatformSocket_Wait(s->handle, true, false, 0) & PLATFORM_SOCKET_READABLE)) break;
        // Grows by at least 0x8000: from 0x10000, 0x10001 pending bytes give 0x18000, while
        // 0x20000 give exactly 0x20000.
        if (size_t(pending) > receiveBuffer.size()) receiveBuffer.resize(receiveBuffer.size() + 0x8000 > size_t(pending)
                                                                             ? receiveBuffer.size() + 0x8000
                                                                             : size_t(pending));
        uint32_t sender = 0;
        int32_t senderPort = 0;
        int got = PlatformSocket_ReceiveFrom(s->handle, receiveBuffer.data(), int32_t(receiveBuffer.size()), &sender,
                                             &senderPort);
        if (got < 0) break;
        Socket_FormatIp(sender, s->ip, sizeof s->ip);
        // UDP peers have no socket object, so the sender's address is kept on the listening socket
        // and each datagram overwrites the last one's.
        s->port = s->otherPort = senderPort;
        // The handler gets its own copy, so it does not depend on receiveBuffer staying unchanged
        // while scripts run.
        std::vector<uint8_t> datagram(receiveBuffer.begin(), receiveBuffer.begin() + got);
        OnClientData(s, datagram.data(), got);
        if (!listening) break;  // the server was destroyed by the event
    }
}

// Routes incoming bytes by connection state. UDP has no handshake and goes straight to delivery;
// on TCP, bytes for a connection already dropped match no branch and are ignored.
void jxServer::OnClientData(jxSocket* connection, const uint8_t* data, int32_t length) {
    const int32_t state = connection->connectionState;
    const bool udp = Socket_IsUdpKind(kind);
    if (!udp && state == CONNECTION_AWAITING_UPGRADE) {
        HandleWebSocketUpgrade(connection, data, length);
        return;
    }
    if (!udp && state == CONNECTION_GREETED) {
        if (!Wire_IsLoginBlock(data, size_t(length))) {
            MainConsole->Output("ERROR: login failed\n");
            Drop(connection);
            return;
        }
        uint8_t reply[kLoginReplySize];
        Wire_WriteLoginReply(reply);
        connection->SendMessage(reply, kLoginReplySize);
        // Set before the hook or event runs, so code called from there already finds the
        // connection connected. The login block itself is not delivered as data.
        connection->connectionState = CONNECTION_CONNECTED;
        if (connection->debugger) {
            if (g_debuggerHooks.connected) g_debuggerHooks.connected(connection);
        } else {
            RaiseConnect(connection, true);
        }
        return;
    }
    if (udp || state == CONNECTION_CONNECTED) {
        if (connection->debugger && Wire_IsDebuggerHeader(data, size_t(length))) {
            // Rewound so that each debugger packet starts at the beginning of the buffer.
            if (connection->receiveBuffer) connection->receiveBuffer->Seek(0, 0);
            if (g_debuggerHooks.packet) g_debuggerHooks.packet(connection, data, length);
            return;
        }
        if (connection->debugger && !udp) {
            // A debugger connection speaks nothing but debugger packets: anything else ends it
            // (through the end of the stream the next read sees, so the debugger is told).
            MainConsole->Output("Debugger connection sent bytes that are no debugger packet, closing\n");
            PlatformSocket_Shutdown(connection->handle);
            return;
        }
        connection->ReceivePacket(data, length);
    }
}
