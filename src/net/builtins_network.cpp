// builtins_network.cpp - the network built-ins: sockets and servers by id through the socket
// table, sends from buffers, name resolution and the network configuration. Refused calls and
// missing sockets or buffers answer -1.
#include "net/builtins_network.h"

#include <cstdio>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/builtins/builtin_table.h"
#include "net/rely/rely.h"
#include "net/server/server.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "platform/posix/socket_posix.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Every handler shares this signature. The two instance parameters stay unnamed because no handler
// here reads them, and handlers that ignore argc cast it to void to keep the compiler quiet.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

constexpr int32_t kBuiltinReadBuffer = 0x10000;

void Report(const char* message) { Error_Report(message, false); }

// An entry can hold a plain socket or a server. For a server's id this yields the listening
// socket, so sends and timeouts accept server ids as well. Callers must handle null, which comes
// back for an unknown id or an entry with neither.
jxSocket* SocketOf(int32_t id) {
    SocketTableEntry* e = SocketTable_Get(id);
    if (!e) return nullptr;
    return e->socket ? e->socket : (e->server ? e->server->listening : nullptr);
}

// The bytes a send may take from a buffer: never more than the buffer holds.
bool BufferBytes(int32_t index, int32_t size, const uint8_t** data, int32_t* length) {
    // On false neither output is written, so callers must return before reading data or length.
    IBuffer* b = Buffer_Get(index);
    if (!b) return false;
    // A negative size becomes 0 and an oversized one is cut to m_size: with a 100-byte buffer, -5
    // gives 0 and 250 gives 100. Neither is refused.
    if (size < 0) size = 0;
    if (size > b->m_size) size = b->m_size;
    *data = b->m_data;
    *length = size;
    return true;
}

// A new table entry holding a socket of the kind; -1 (with the report) when none can be made.
int32_t CreateSocket(int32_t kind) {
    Socket_Startup();
    // Tested before the table is touched, so a refused kind uses up no id.
    if (kind == SOCKET_BLUETOOTH) {
        Report("Error: Bluetooth not yet implemented");
        return -1;
    }
    int32_t id = SocketTable_Allocate();
    if (id < 0) {
        Report("Cannot allocate any more sockets");
        return -1;
    }
    // The table entry takes the socket over, and from then on it goes away through its id. No
    // system handle is made here; callers that need one at once call CreateHandle themselves.
    auto* s = new jxSocket(kind);
    s->id = id;
    s->AllocateReadBuffer(kBuiltinReadBuffer);
    SocketTable_Get(id)->socket = s;
    return id;
}

BUILTIN(F_NETWORK_Create_Socket) {
    (void)argc;
    int32_t kind = JXGI32(args, 0);
    int32_t id = CreateSocket(kind);
    // UDP kinds get their handle now, since they can send without a connect call first. For other
    // kinds this call makes none.
    if (id >= 0 && Socket_IsUdpKind(kind)) {
        jxSocket* s = SocketOf(id);
        s->CreateHandle();
        if (kind == SOCKET_UDP) PlatformSocket_SetNonBlocking(s->handle, true);
    }
    Value_SetReal(result, id);
}

BUILTIN(F_NETWORK_Create_Socket_Ext) {
    (void)argc;
    int32_t kind = JXGI32(args, 0);
    int32_t port = JXGI32(args, 1);
    int32_t id = CreateSocket(kind);
    if (id >= 0) {
        jxSocket* s = SocketOf(id);
        // Unlike the plain create call, the handle is made for every kind, because the bind below
        // needs one.
        s->CreateHandle();
        if (kind == SOCKET_UDP) PlatformSocket_SetNonBlocking(s->handle, true);
        // Kind 3 skips both the handle test and the bind, so its id is answered without the port
        // being used.
        if (kind != 3 && (s->handle == kNoSocket || s->Bind(0, port) != 0)) {
            // A failed bind must not keep its table slot. The socket goes with the entry, so s may
            // not be used after this.
            SocketTable_Destroy(id);
            id = -1;
        }
    }
    Value_SetReal(result, id);
}

// The -1 set first is the answer of every early return. Client counts from 1 to
// kMaxServerConnections inclusive pass, and all argument checks come before an id is taken.
void CreateServer(RValue* result, RValue* args, bool raw) {
    Value_SetReal(result, -1);
    int32_t kind = JXGI32(args, 0);
    int32_t port = JXGI32(args, 1);
    int32_t maximum = JXGI32(args, 2);
    Socket_Startup();
    if (maximum > kMaxServerConnections) {
        char text[128];
        std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                      kMaxServerConnections);
        Report(text);
        return;
    }
    if (maximum < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (kind == SOCKET_BLUETOOTH) {
        Report("Error: Bluetooth not yet implemented");
        return;
    }
    int32_t id = SocketTable_Allocate();
    if (id < 0) {
        Report("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new jxServer(raw);
    SocketTable_Get(id)->server = server;
    server->SetId(id);
    if (server->Open(kind, port, maximum, false) != 0) {
        // The id is given up before the server is deleted, and the result stays -1.
        SocketTable_Release(id);
        delete server;
        return;
    }
    server->SetId(id);
    Value_SetReal(result, id);
}

// The two server calls differ only in the raw flag handed to the jxServer constructor.
BUILTIN(F_NETWORK_Create_Server) { (void)argc; CreateServer(result, args, false); }
BUILTIN(F_NETWORK_Create_Server_Raw) { (void)argc; CreateServer(result, args, true); }

// The socket of a connect call: ids are checked before any socket is touched.
jxSocket* ConnectTarget(int32_t id) {
    if (id < 0) {
        Report("Illegal socket index");
        return nullptr;
    }
    SocketTableEntry* e = SocketTable_Get(id);
    // Only an entry with its own socket will do. A server's id is refused here, although SocketOf
    // would accept it, because a listening socket cannot connect out.
    if (!e || !e->socket) {
        Report("Illegal socket index");
        return nullptr;
    }
    return e->socket;
}

BUILTIN(F_NETWORK_Connect) {
    Value_SetReal(result, 0);
    // Registered with -1 as its argument count, so the count is checked here before any argument
    // is read. Refusals in this call answer 0.
    if (argc != 3) {
        Report("Illegal argument count");
        return;
    }
    const int32_t id = JXGI32(args, 0);
    // Copied, because scripts run by events during the connect could invalidate the argument's
    // text.
    const std::string host = JXGS(args, 1);
    const int32_t port = JXGI32(args, 2);
    Socket_Startup();
    NetworkBusyScope busy;  // a connect may raise events whose scripts destroy this socket
    // Looked up only after the arguments are converted and the busy scope is open, so the pointer
    // is covered for as long as it is used.
    jxSocket* s = ConnectTarget(id);
    if (!s) return;
    Value_SetReal(result, s->ConnectWithHandshake(host.c_str(), port, true));
}

BUILTIN(F_NETWORK_Connect_Raw) {
    (void)argc;
    Value_SetReal(result, 0);
    const int32_t id = JXGI32(args, 0);
    const std::string host = JXGS(args, 1);
    const int32_t port = JXGI32(args, 2);
    Socket_Startup();
    NetworkBusyScope busy;  // a connect may raise events whose scripts destroy this socket
    jxSocket* s = ConnectTarget(id);
    if (!s) return;
    // A WebSocket goes through ConnectWithHandshake even in the raw call, with false where
    // network_connect passes true. Other kinds use the plain Connect.
    if (s->kind == SOCKET_WEBSOCKET)
        Value_SetReal(result, s->ConnectWithHandshake(host.c_str(), port, false));
    else
        Value_SetReal(result, s->Connect(host.c_str(), port));
}

void Send(RValue* result, RValue* args, bool withHeader) {
    Value_SetReal(result, -1);
    jxSocket* s = SocketOf(JXGI32(args, 0));
    const uint8_t* data;
    int32_t length;
    if (!s) return;
    const int32_t buffer = JXGI32(args, 1);
    if (!BufferBytes(buffer, JXGI32(args, 2), &data, &length)) return;
    int32_t sent;
    // WebSocket data is framed in both forms and the header choice is passed along. Other kinds
    // pick between SendPacket and SendRaw.
    if (s->kind == SOCKET_WEBSOCKET)
        sent = s->SendWebSocketFrame(data, length, withHeader);
    else
        sent = withHeader ? s->SendPacket(data, length) : s->SendRaw(data, length);
    Value_SetReal(result, sent);
}

BUILTIN(F_NETWORK_Send_Packet) { (void)argc; Send(result, args, true); }
BUILTIN(F_NETWORK_Send_Raw) { (void)argc; Send(result, args, false); }

BUILTIN(F_NETWORK_Send_Broadcast) {
    (void)argc;
    Value_SetReal(result, -1);
    const int32_t id = JXGI32(args, 0);
    const int32_t port = JXGI32(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    Socket_Startup();
    jxSocket* s = SocketOf(id);
    const uint8_t* data;
    int32_t length;
    // The buffer is checked before the socket, so a bad buffer is reported even when the socket is
    // missing too. A missing socket alone answers -1 without a report.
    if (!BufferBytes(arg2, arg3, &data, &length)) {
        Report("Illegal Buffer ID");
        return;
    }
    if (!s) return;
    int32_t sent = s->SendBroadcast(port, data, length);
    // Success answers the payload length, not the sender's own count: for 40 bytes, any result of
    // 0 or more answers 40, while a negative one is passed on.
    Value_SetReal(result, sent < 0 ? sent : length);
}

void SendUdp(RValue* result, RValue* args, bool withHeader) {
    Value_SetReal(result, -1);
    const int32_t id = JXGI32(args, 0);
    jxSocket* s = SocketOf(id);
    const char* host = JXGS(args, 1);
    int32_t port = JXGI32(args, 2);
    int32_t buffer = JXGI32(args, 3);
    const uint8_t* data;
    int32_t length;
    if (!s || !BufferBytes(buffer, JXGI32(args, 4), &data, &length)) return;
    // The reliable path needs both the header form and a socket switched on through
    // network_set_config option 2. It takes the socket id and buffer index instead of pointers,
    // with the length already clamped.
    if (withHeader && s->reliableUdp) {
        Value_SetReal(result, RELY_SendReliable(id, host, port, buffer, length));
        return;
    }
    Value_SetReal(result, s->SendTo(host, port, data, length, withHeader));
}

BUILTIN(F_NETWORK_Send_UDP) { (void)argc; SendUdp(result, args, true); }
BUILTIN(F_NETWORK_Send_UDP_Raw) { (void)argc; SendUdp(result, args, false); }

BUILTIN(F_NETWORK_Resolve) {
    (void)argc;
    const char* host = JXGS(args, 0);
    Socket_Startup();
    uint32_t ip = 0;
    char text[64] = "";
    // When the name does not resolve, text stays empty and the script gets an empty string.
    if (Socket_Resolve(host, &ip)) Socket_FormatIp(ip, text, sizeof text);
    Value_SetString(result, text);
}

BUILTIN(F_NETWORK_Destroy) {
    (void)argc;
    Value_SetReal(result, 0);
    // The answer is 0 whether or not the id was in use.
    SocketTable_Destroy(JXGI32(args, 0));
}

BUILTIN(F_NETWORK_Set_Timeout) {
    (void)argc;
    Value_SetReal(result, 0);
    // A missing socket leaves the answer at 0.
    jxSocket* s = SocketOf(JXGI32(args, 0));
    if (s) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        Value_SetReal(result, s->SetTimeouts(arg1, arg2));
    }
}

BUILTIN(F_NETWORK_Set_Config) {
    (void)argc;
    Value_SetReal(result, 0);
    const int32_t option = JXGI32(args, 0);
    // Options 0 and 1 change settings shared by all sockets; 2, 3 and 4 take a socket id as the
    // second argument.
    switch (option) {
        case 0: g_NetworkConfig.connectTimeoutMs = JXGI32(args, 1); break;
        case 1: g_NetworkConfig.nonBlockingConnect = JXGB(args, 1); break;
        case 2:
        case 3:
            // Option 2 switches reliable sending on and 3 switches it off. Unknown ids and server
            // ids are passed over, still answering 0.
            if (SocketTableEntry* e = SocketTable_Get(JXGI32(args, 1)); e && e->socket)
                e->socket->reliableUdp = option == 2;
            break;
        case 4:
            if (SocketTableEntry* e = SocketTable_Get(JXGI32(args, 1)); e && e->socket)
                Value_SetReal(result, e->socket->SetLinger(true));
            break;
        default:
            Report("network_set_config : unknown parameter");
            Value_SetReal(result, -1);
    }
}

// The number is the argument count of each call; -1 leaves the check to the handler, as
// F_NETWORK_Connect does.
constexpr BuiltinEntry kNetworkBuiltins[] = {
    {"network_create_socket", F_NETWORK_Create_Socket, 1},
    {"network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2},
    {"network_create_server", F_NETWORK_Create_Server, 3},
    {"network_create_server_raw", F_NETWORK_Create_Server_Raw, 3},
    {"network_connect", F_NETWORK_Connect, -1},
    {"network_connect_raw", F_NETWORK_Connect_Raw, 3},
    {"network_send_packet", F_NETWORK_Send_Packet, 3},
    {"network_send_raw", F_NETWORK_Send_Raw, 3},
    {"network_send_broadcast", F_NETWORK_Send_Broadcast, 4},
    {"network_send_udp", F_NETWORK_Send_UDP, 5},
    {"network_send_udp_raw", F_NETWORK_Send_UDP_Raw, 5},
    {"network_resolve", F_NETWORK_Resolve, 1},
    {"network_destroy", F_NETWORK_Destroy, 1},
    {"network_set_timeout", F_NETWORK_Set_Timeout, 3},
    {"network_set_config", F_NETWORK_Set_Config, 2},
};

}  // namespace

void Network_RegisterBuiltins() {
    // Emptying the table first means that registering again starts without sockets, and ids handed
    // out earlier no longer stand.
    SocketTable_Shutdown();
    Builtins_AddTable<kNetworkBuiltins>();
}

#undef BUILTIN
