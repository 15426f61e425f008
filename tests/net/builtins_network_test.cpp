// builtins_network_test.cpp - the network built-ins' refusals and the networking events as
// scripts see them: their errors and -1 results, the event buffer's lifetime, a destroyed
// async_load map (the next event gets a new one), and scripts that destroy the socket or server whose read raised the event.
#include "net_fixture.h"

namespace {

class NetworkBuiltins : public NetFixture {};

TEST_F(NetworkBuiltins, RefusedCallsReportAndAnswerMinusOne) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        double result;
        const char* error;
    } cases[] = {
        {"network_create_socket", {2.0}, -1, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {0.0, 0.0, 1015.0}, -1,
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0.0, 0.0, 0.0}, -1, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server_raw", {2.0, 0.0, 4.0}, -1, "Error: Bluetooth not yet implemented"},
        {"network_set_config", {99.0, 0.0}, -1, "network_set_config : unknown parameter"},
        {"network_connect", {-1.0, "127.0.0.1", 80.0}, 0, "Illegal socket index"},
        {"network_connect", {1024.0, "127.0.0.1", 80.0}, 0, "Illegal socket index"},
        {"network_connect_raw", {500.0, "127.0.0.1", 80.0}, 0, "Illegal socket index"},
        {"network_send_raw", {7.0, 0.0, 1.0}, -1, ""},
        {"network_send_udp", {7.0, "127.0.0.1", 1.0, 0.0, 1.0}, -1, ""},
    };
    for (const Case& c : cases) {
        double result = -999;
        std::vector<ValueDesc> descs;
        for (const Arg& a : c.args) descs.push_back(a.desc);
        EXPECT_EQ(ReportOf([&] { result = Number(c.name, descs); }), c.error) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    EXPECT_EQ(ReportOf([] { Call("network_connect", {0.0, "x"}); }), "Illegal argument count");
    // 1014 connections is the largest maximum a server takes.
    int port = 0;
    EXPECT_GE(ServerOnFreePort("network_create_server", 0, 1014, &port), 0);
    // A missing buffer for a broadcast is named.
    const int udp = int(Number("network_create_socket", {1.0}));
    EXPECT_EQ(ReportOf([&] { Number("network_send_broadcast", {double(udp), 9.0, 55.0, 1.0}); }), "Illegal Buffer ID");
}

TEST_F(NetworkBuiltins, TheTableFillsAndFreesItsEntries) {
    std::vector<int> ids;
    for (int i = 0; i < kSocketTableSize; ++i) ids.push_back(int(Number("network_create_socket", {0.0})));
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), kSocketTableSize - 1);
    double full = 0;
    EXPECT_EQ(ReportOf([&] { full = Number("network_create_socket", {0.0}); }), "Cannot allocate any more sockets");
    EXPECT_EQ(full, -1);
    Number("network_destroy", {5.0});
    EXPECT_EQ(Number("network_create_socket", {0.0}), 5);
}

TEST_F(NetworkBuiltins, UdpDatagramsWithAndWithoutTheHeader) {
    int portA = 0, portB = 0;
    const int a = UdpOnFreePort(&portA);
    const int b = UdpOnFreePort(&portB);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // A second socket on a taken port fails to bind and leaves no entry behind.
    EXPECT_EQ(Number("network_create_socket_ext", {1.0, double(portA)}), -1);
    const int32_t buffer = BufferWith("datagram!");
    EXPECT_EQ(Number("network_send_udp", {double(a), "127.0.0.1", double(portB), double(buffer), 9.0}), 21);
    EXPECT_EQ(Number("network_send_udp_raw", {double(a), "localhost", double(portB), double(buffer), 4.0}), 4);
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(3).size() == 2; }));
    EXPECT_EQ(EventsOfType(3)[0].data, "datagram!");
    EXPECT_EQ(EventsOfType(3)[1].data, "data");
    EXPECT_EQ(EventsOfType(3)[0].id, b);
    EXPECT_EQ(EventsOfType(3)[0].port, portA);

    // A datagram whose header announces more than it carries delivers only what came.
    int peerPort = 0;
    RawPeer peer = RawPeer::Udp(&peerPort);
    std::string lying = Framed("short");
    lying[8] = '\x40';
    s_events.clear();
    peer.SendTo(portB, lying);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].data, "short");
}

TEST_F(NetworkBuiltins, EventsOwnTheirBufferAndSurviveScriptsThatDestroyThings) {
    int port = 0;
    const int server = ServerOnFreePort("network_create_server_raw", 0, 4, &port);
    ASSERT_GE(server, 0);
    RawPeer peer = RawPeer::Connect(port);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    const int connection = EventsOfType(1)[0].socket;

    // A script that destroys async_load: the next event comes with a new map, quietly.
    s_onEvent = [](const NetEvent&) { DsMap_Destroy(g_AsyncLoadMap); };
    peer.Send("one");
    ASSERT_TRUE(PumpUntil([] { return EventsOfType(3).size() == 1; }));
    s_onEvent = nullptr;
    EXPECT_EQ(ReportOf([&] {
                  peer.Send("two");
                  PumpUntil([] { return s_events.size() >= 3; });
              }),
              "");
    ASSERT_EQ(EventsOfType(3).size(), 2u);
    EXPECT_EQ(EventsOfType(3)[1].data, "two");

    // A script that destroys the connection and then the server in the middle of a read with two packets.
    g_NetworkEventMap = {};
    s_events.clear();
    s_onEvent = [&](const NetEvent& ev) {
        if (ev.type != 3) return;
        Number("network_destroy", {double(connection)});
        Number("network_destroy", {double(server)});
    };
    peer.Send(Framed("first") + Framed("second"));
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    PumpFor(20);
    EXPECT_EQ(SocketTable_Get(connection), nullptr);
    EXPECT_EQ(SocketTable_Get(server), nullptr);
}

}  // namespace
