// socket_tcp_test.cpp - TCP over loopback through the built-ins: raw connections to a plain
// listener (the network log client's path), framed packets between our client and our server
// with the engine handshake, raw servers, full servers and failed logins.
#include "net_fixture.h"

namespace {

class SocketTcp : public NetFixture {};

TEST_F(SocketTcp, RawClientTalksToAPlainListenerBothWays) {
    int port = 0;
    RawPeer listener = RawPeer::Listen(&port);
    g_NetworkConfig.nonBlockingConnect = true;  // as the network log client starts
    const int id = int(Number("network_create_socket", {0.0}));
    ASSERT_GE(id, 0);
    EXPECT_EQ(Number("network_connect_raw", {double(id), "127.0.0.1", double(port)}), 0);
    RawPeer peer = listener.Accept();
    ASSERT_TRUE(peer.Valid());
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(4).empty(); }));
    EXPECT_EQ(EventsOfType(4)[0].succeeded, 1);
    EXPECT_EQ(EventsOfType(4)[0].socket, id);

    // Lines go out exactly as written: no header, no terminator added.
    const int32_t buffer = BufferWith("restarted \n");
    EXPECT_EQ(Number("network_send_raw", {double(id), double(buffer), 11.0}), 11);
    EXPECT_EQ(peer.ReceiveExactly(11), "restarted \n");

    // The listener's answer arrives as one data event with the bytes in a buffer.
    peer.Send(std::string("NETLOG OK\0", 10));
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    const NetEvent ev = EventsOfType(3)[0];
    EXPECT_EQ(ev.id, id);
    EXPECT_EQ(ev.data, std::string("NETLOG OK\0", 10));
    EXPECT_EQ(ev.ip, "127.0.0.1");
    EXPECT_EQ(ev.port, port);
    // The event's buffer is gone once the event is over.
    EXPECT_EQ(Buffer_Get(ev.buffer), nullptr);
}

TEST_F(SocketTcp, BlockingRawConnectAndItsFailures) {
    int port = 0;
    RawPeer listener = RawPeer::Listen(&port);
    const int id = int(Number("network_create_socket", {0.0}));
    EXPECT_EQ(Number("network_connect_raw", {double(id), "localhost", double(port)}), 0);
    RawPeer peer = listener.Accept();
    ASSERT_TRUE(peer.Valid());
    // A raw read that does not start with the packet header is one event of its size.
    peer.Send(std::string(100, 'z'));
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].size, 100);

    // A closed port: the blocking connect fails at once, and so does a send on the socket.
    int closedPort = 0;
    const RawPeer closed = RawPeer::Closed(&closedPort);
    const int second = int(Number("network_create_socket", {0.0}));
    EXPECT_EQ(Number("network_connect_raw", {double(second), "127.0.0.1", double(closedPort)}), -1);
    const int32_t buffer = BufferWith("x");
    EXPECT_LT(Number("network_send_raw", {double(second), double(buffer), 1.0}), 0);

    // A non-blocking connect to a closed port reports failure once the time-out has passed.
    g_NetworkConfig.nonBlockingConnect = true;
    g_NetworkConfig.connectTimeoutMs = 50;
    const int third = int(Number("network_create_socket", {0.0}));
    EXPECT_EQ(Number("network_connect_raw", {double(third), "127.0.0.1", double(closedPort)}), 0);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(4).empty(); }));
    EXPECT_EQ(EventsOfType(4)[0].succeeded, 0);
    EXPECT_EQ(EventsOfType(4)[0].id, third);
}

TEST_F(SocketTcp, FramedPacketsBetweenOurClientAndServerWithTheHandshake) {
    int port = 0;
    const int server = ServerOnFreePort("network_create_server", 0, 4, &port);
    ASSERT_GE(server, 0);
    const int client = int(Number("network_create_socket", {0.0}));
    // The blocking connect runs the handshake; the server is polled while the client waits.
    EXPECT_EQ(Number("network_connect", {double(client), "127.0.0.1", double(port)}), 0);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    const NetEvent connected = EventsOfType(1)[0];
    EXPECT_EQ(connected.id, server);
    EXPECT_EQ(connected.port, port);
    EXPECT_EQ(connected.ip, "127.0.0.1");
    const int connection = connected.socket;
    EXPECT_NE(Console().find("synchronous handshake step 2 completed"), std::string::npos);

    // Both ways, sizes from empty to past the read buffer.
    for (const std::string& payload : {std::string(), std::string("ping"), std::string(60000, 'q')}) {
        s_events.clear();
        const int32_t buffer = BufferWith(payload);
        EXPECT_EQ(Number("network_send_packet", {double(client), double(buffer), double(payload.size())}),
                  double(payload.size() + 12));
        ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); })) << payload.size();
        EXPECT_EQ(EventsOfType(3)[0].id, connection);
        EXPECT_EQ(EventsOfType(3)[0].data, payload);
        s_events.clear();
        EXPECT_EQ(Number("network_send_packet", {double(connection), double(buffer), double(payload.size())}),
                  double(payload.size() + 12));
        ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
        EXPECT_EQ(EventsOfType(3)[0].id, client);
        EXPECT_EQ(EventsOfType(3)[0].data, payload);
    }

    // A send never reads past its buffer, whatever size it is given.
    s_events.clear();
    const int32_t small = BufferWith("abc");
    EXPECT_EQ(Number("network_send_packet", {double(client), double(small), 1000.0}), 15);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].data, "abc");

    // The client leaves: the server reports the disconnect with the same keys.
    s_events.clear();
    Number("network_destroy", {double(client)});
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(2).empty(); }));
    EXPECT_EQ(EventsOfType(2)[0].socket, connection);
    EXPECT_EQ(SocketTable_Get(connection), nullptr);
}

TEST_F(SocketTcp, RawServerReportsAtAcceptAndPassesBytesThrough) {
    int port = 0;
    const int server = ServerOnFreePort("network_create_server_raw", 0, 4, &port);
    ASSERT_GE(server, 0);
    RawPeer peer = RawPeer::Connect(port);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    const int connection = EventsOfType(1)[0].socket;
    EXPECT_EQ(EventsOfType(1)[0].otherPort > 0, true);
    peer.Send("plain bytes");
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].data, "plain bytes");
    EXPECT_EQ(EventsOfType(3)[0].id, connection);
    // A framed packet from a plain peer is unwrapped.
    s_events.clear();
    peer.Send(Framed("inside") + Framed("second"));
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(3).size() == 2; }));
    EXPECT_EQ(EventsOfType(3)[0].data, "inside");
    EXPECT_EQ(EventsOfType(3)[1].data, "second");
    const int32_t buffer = BufferWith("reply");
    EXPECT_EQ(Number("network_send_raw", {double(connection), double(buffer), 5.0}), 5);
    EXPECT_EQ(peer.ReceiveExactly(5), "reply");
}

TEST_F(SocketTcp, FullServerRefusesAndAWrongLoginRaisesNothing) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server", 0, 2, &port), 0);
    std::vector<RawPeer> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(RawPeer::Connect(port));
        // Each is answered before the next comes, so that the third is the one refused.
        EXPECT_TRUE(PumpUntil([&] { return peers.back().Readable(0); })) << i;
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(peers[i].ReceiveExactly(18), std::string("ZP:Kilnar-Connect\0", 18));
    EXPECT_EQ(peers[2].ReceiveExactly(6), "ZP:BYE");
    EXPECT_TRUE(PumpUntilClosed(peers[2]));
    EXPECT_NE(Console().find("Client Refused: 127.0.0.1"), std::string::npos);

    // A wrong login block, with more packets behind it in the same read: no reply, the message
    // once, no event, and the connection is dropped (once).
    peers[0].Send(Framed("not a login") + Framed("more") + Framed("and more"));
    EXPECT_TRUE(PumpUntilClosed(peers[0]));
    PumpFor(20);
    const std::string text = Console();
    const size_t first = text.find("ERROR: login failed\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("ERROR: login failed\n", first + 1), std::string::npos);
    EXPECT_TRUE(s_events.empty());
    // Its place is free again.
    RawPeer late = RawPeer::Connect(port);
    EXPECT_EQ(PumpReceive(late, 18), std::string("ZP:Kilnar-Connect\0", 18));
}

TEST_F(SocketTcp, DestroyingAServerKeepsItsConnectionsButNoLongerReadsThem) {
    int port = 0;
    const int server = ServerOnFreePort("network_create_server_raw", 0, 4, &port);
    ASSERT_GE(server, 0);
    RawPeer peer = RawPeer::Connect(port);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    const int connection = EventsOfType(1)[0].socket;
    Number("network_destroy", {double(server)});
    ASSERT_NE(SocketTable_Get(connection), nullptr);
    EXPECT_FALSE(SocketTable_Get(connection)->serverConnection);
    s_events.clear();
    peer.Send("unread");
    PumpFor(30);
    EXPECT_TRUE(s_events.empty());
    // It still sends.
    const int32_t buffer = BufferWith("still here");
    EXPECT_EQ(Number("network_send_raw", {double(connection), double(buffer), 10.0}), 10);
    EXPECT_EQ(peer.ReceiveExactly(10), "still here");
}

}  // namespace
