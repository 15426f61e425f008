// hostile_peer_test.cpp - peers that try to hurt a server: a WebSocket frame claiming 4 GB, a
// packet header claiming a negative length, a peer that sends one byte at a time, and a flood of
// connections. Each is refused or bounded.
#include "net/server/server.h"
#include "net/reset_flood.h"
#include "net/socket/wire.h"
#include "net_fixture.h"

namespace {

class HostilePeer : public NetFixture {};

TEST_F(HostilePeer, LengthsNoPeerCouldSendCloseTheConnection) {
    int wsPort = 0, tcpPort = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 6, 4, &wsPort), 0);
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 0, 4, &tcpPort), 0);
    RawPeer ws = RawPeer::Connect(wsPort);
    ws.Send("GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n\r\n");
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(1).size() == 1; }));
    ws.Receive();
    // A masked binary frame announcing 4 GB, then a little of it.
    std::string frame("\x82\xff\x00\x00\x00\x01\x00\x00\x00\x00\x01\x02\x03\x04", 14);
    frame.append(1000, 'x');
    ws.Send(frame);
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(2).size() == 1; }));
    EXPECT_TRUE(ws.ClosedByPeer());

    RawPeer tcp = RawPeer::Connect(tcpPort);
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(1).size() == 2; }));
    std::string header(12, '\0');
    Wire_WritePacketHeader(reinterpret_cast<uint8_t*>(header.data()), -20);
    tcp.Send(header + "tail");
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(2).size() == 2; }));
    EXPECT_TRUE(tcp.ClosedByPeer());
    EXPECT_TRUE(EventsOfType(3).empty());
}

TEST_F(HostilePeer, OneByteAtATimeIsHeldBoundedAndDeliveredOnce) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 0, 4, &port), 0);
    RawPeer peer = RawPeer::Connect(port);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    const int connection = EventsOfType(1)[0].socket;
    const std::string packet = Framed("slowly, slowly");
    for (char c : packet) {
        peer.Send(std::string(1, c));
        PumpFor(5);
        ASSERT_LE(SocketTable_Get(connection)->socket->stream.PendingBytes(), packet.size());
    }
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3).size(), 1u);
    EXPECT_EQ(EventsOfType(3)[0].data, "slowly, slowly");

    // On a handshake server a login block that trickles in is a failed login, not a wait.
    int strict = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server", 0, 4, &strict), 0);
    RawPeer slow = RawPeer::Connect(strict);
    EXPECT_EQ(PumpReceive(slow, 18).size(), 18u);
    slow.Send("\x58");
    EXPECT_TRUE(PumpUntilConsoleHas("ERROR: login failed"));
    EXPECT_TRUE(PumpUntilClosed(slow));
}

TEST_F(HostilePeer, AFloodOfConnectionsIsRefusedPastTheMaximum) {
    int port = 0;
    const int server = ServerOnFreePort("network_create_server", 0, 4, &port);
    ASSERT_GE(server, 0);
    std::vector<RawPeer> flood;
    for (int i = 0; i < 60; ++i) {
        flood.push_back(RawPeer::Connect(port));
        // One accept per poll: the server takes each connection off the listen queue before the
        // next comes, so that the queue never fills (a connect to a full one waits in the kernel).
        EXPECT_TRUE(PumpUntil([port] { return ListenQueueLength(port) == 0; })) << i;
    }
    // Every connection that came through is answered once the server has got to it.
    int greeted = 0, refused = 0;
    for (RawPeer& p : flood) {
        if (!p.Valid()) continue;
        std::string first = PumpReceive(p, 18);
        greeted += first == std::string("ZP:Kilnar-Connect\0", 18);
        refused += first == "ZP:BYE";
    }
    EXPECT_EQ(greeted, 4);
    EXPECT_GE(refused, 50);
    EXPECT_EQ(SocketTable_Get(server)->server->connectionCount, 4);
    // The table holds the server and its four connections, nothing of the refused ones.
    int inUse = 0;
    for (int id = 0; id < kSocketTableSize; ++id) inUse += SocketTable_Get(id) != nullptr;
    EXPECT_EQ(inUse, 5);
}

}  // namespace
