// websocket_test.cpp - WebSocket over loopback: our client against our server (raw and with the
// engine handshake, blocking and non-blocking), and a hand-written peer for what a client of
// another program sends: the upgrade request, masked and fragmented frames, pings, and requests
// and frames that must be refused, an upgrade request split over reads; and Python's websockets
// package as a real peer that closes the connection.
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/text/base64.h"
#include "net/socket/wire.h"
#include "net_fixture.h"

namespace {

// Runs servers and clients on loopback through the engine's named network functions and checks the
// events and console text that come back. A test starts a server on a free port, connects either
// an engine socket or a RawPeer that sends hand-made bytes, then pumps until the awaited event is
// in s_events. Type 1 events announce a connection, type 3 events carry received data, and type 4
// events give the outcome of a non-blocking connect. Events and console text pile up during a
// test, so loops clear them wherever an old entry could satisfy a new wait.
class WebSocket : public NetFixture {
protected:
    // Builds a frame as a client must send it, with a mask. The buffer is sized for header plus
    // payload before writing, so "abc" takes 6 + 3 = 9 bytes. The size call and the write call
    // must agree that a mask is present.
    static std::string MaskedFrame(int opcode, const std::string& payload, bool final = true) {
        std::vector<uint8_t> out(Wire_FrameHeaderSize(payload.size(), true) + payload.size());
        const uint8_t mask[4] = {0xA1, 0xB2, 0xC3, 0xD4};
        Wire_WriteFrame(out.data(), opcode, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), mask);
        // The top bit of the first byte marks the last frame of a message. Clearing it turns 0x81,
        // a final text frame, into 0x01, so the receiver has to wait for a continuation.
        if (!final) out[0] &= 0x7F;
        return {out.begin(), out.end()};
    }
    // Each header passed in must end with its own CRLF; the CRLF added here is the blank line that
    // ends the request.
    static std::string Upgrade(const std::string& headers) { return "GET /chat HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n"; }
    // The key is the protocol's published sample, so the accept value is known in advance.
    // Connection holds a list, which makes the server look for Upgrade inside it instead of
    // comparing the whole value.
    static constexpr const char* kGoodHeaders =
        "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n";
};

TEST_F(WebSocket, OurClientAndServerExchangeMessagesBothWays) {
    for (bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
        s_events.clear();
        g_NetworkConfig.nonBlockingConnect = nonBlocking;
        int port = 0;
        const int server = ServerOnFreePort("network_create_server_raw", 6, 4, &port);
        ASSERT_GE(server, 0);
        const int client = int(Number("network_create_socket", {6.0}));
        // The call returns 0 in both modes. In non-blocking mode that does not yet mean connected;
        // the type 4 event reports the outcome.
        EXPECT_EQ(Number("network_connect_raw", {double(client), "127.0.0.1", double(port)}), 0);
        // Non-blocking mode waits for both events in one condition, so the test does not depend on
        // which end reports first.
        ASSERT_TRUE(PumpUntil([&] { return !EventsOfType(1).empty() && (!nonBlocking || !EventsOfType(4).empty()); }));
        if (nonBlocking) {
            EXPECT_EQ(EventsOfType(4)[0].succeeded, 1);
        }
        // This is the server's socket for the accepted client, and it must be read before the loop
        // below clears the events.
        const int connection = EventsOfType(1)[0].socket;
        // The sizes 2, 300 and 70000 need the three length forms of a frame header: 7 bits up to
        // 125, 16 bits up to 65535, and 64 bits above that.
        for (const std::string& payload : {std::string("hi"), std::string(300, 'm'), std::string(70000, 'L')}) {
            s_events.clear();
            const int32_t buffer = BufferWith(payload);
            EXPECT_GT(Number("network_send_raw", {double(client), double(buffer), double(payload.size())}), 0);
            ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
            // Data is reported under the accepted connection's id, not under that of the listening
            // server.
            EXPECT_EQ(EventsOfType(3)[0].id, connection);
            EXPECT_EQ(EventsOfType(3)[0].data, payload);
            // Without this clear, the wait for the reply would end at once on the event of the
            // first direction.
            s_events.clear();
            EXPECT_GT(Number("network_send_packet", {double(connection), double(buffer), double(payload.size())}), 0);
            ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
            EXPECT_EQ(EventsOfType(3)[0].id, client);
            EXPECT_EQ(EventsOfType(3)[0].data, payload);
        }
        Number("network_destroy", {double(client)});
        Number("network_destroy", {double(server)});
    }
}

TEST_F(WebSocket, EngineHandshakeRunsInsideFrames) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server", 6, 4, &port), 0);
    const int client = int(Number("network_create_socket", {6.0}));
    EXPECT_EQ(Number("network_connect", {double(client), "127.0.0.1", double(port)}), 0);
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    EXPECT_NE(Console().find("synchronous WebSocket handshake completed"), std::string::npos);
    const int32_t buffer = BufferWith("after login");
    // 11 is the length of "after login". The event must hold just these bytes, with nothing of the
    // frame or the handshake in front.
    Number("network_send_packet", {double(client), double(buffer), 11.0});
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3)[0].data, "after login");
}

TEST_F(WebSocket, HandWrittenClientGetsTheAcceptValueAndItsFramesJoined) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 6, 4, &port), 0);
    RawPeer peer = RawPeer::Connect(port);
    peer.Send(Upgrade(kGoodHeaders));
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
    const std::string reply = peer.Receive();
    // rfind with position 0 can match only at the start, so this is a starts-with check.
    EXPECT_EQ(reply.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u);
    EXPECT_NE(reply.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"), std::string::npos);

    // A message in three frames with a ping between them: one event, and the pong carries the ping's bytes.
    peer.Send(MaskedFrame(WS_TEXT, "abc", false) + MaskedFrame(WS_PING, "p1") + MaskedFrame(WS_CONTINUATION, "def", false) +
              MaskedFrame(WS_CONTINUATION, "ghi"));
    ASSERT_TRUE(PumpUntil([] { return !EventsOfType(3).empty(); }));
    EXPECT_EQ(EventsOfType(3).size(), 1u);
    EXPECT_EQ(EventsOfType(3)[0].data, "abcdefghi");
    // 0x8A is the final bit 0x80 plus the pong opcode 0xA, and 0x02 is a length of 2 with the mask
    // bit clear.
    EXPECT_EQ(peer.ReceiveExactly(4), std::string("\x8a\x02p1", 4));  // server frames are not masked
}

TEST_F(WebSocket, BadUpgradeRequestsAreRefusedWithTheirReason) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 6, 4, &port), 0);
    // Each request breaks one of the reported rules, so the console reason shows which check
    // refused it. No row sends a version header, yet none of the expected reasons mentions it.
    struct Case {
        std::string request;
        const char* reason;
    } cases[] = {
        {Upgrade("Upgrade: websocket\r\nConnection: Upgrade\r\n"), "'Sec-WebSocket-Key' was not sent"},
        {Upgrade("upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n"), "'Upgrade' was not sent"},
        {Upgrade("Upgrade: h2c\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n"), "'Upgrade' is not 'websocket'"},
        {Upgrade("Upgrade: websocket\r\nConnection: close\r\nSec-WebSocket-Key: a2V5\r\n"),
         "'Connection' does not contain 'Upgrade'"},
        {"PUT / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that a reason printed for an earlier request cannot match.
        console_.text.clear();
        RawPeer peer = RawPeer::Connect(port);
        peer.Send(c.request);
        EXPECT_TRUE(PumpUntilConsoleHas(std::string("WS handshake failed (") + c.reason + ")")) << Console();
        EXPECT_TRUE(PumpUntilClosed(peer)) << c.reason;
    }
    // The events are not cleared in the loop, so this covers all the cases: no refused peer was
    // ever announced as a connection.
    EXPECT_TRUE(s_events.empty());
}

TEST_F(WebSocket, AnUpgradeRequestSplitOverReadsIsTakenAndAnEndlessOneRefused) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 6, 4, &port), 0);
    const std::string request = Upgrade(kGoodHeaders);
    for (size_t cut : {size_t(2), size_t(30), request.size() - 1}) {
        SCOPED_TRACE(cut);
        s_events.clear();
        RawPeer peer = RawPeer::Connect(port);
        peer.Send(request.substr(0, cut));
        // The first part alone is no request yet: nothing is answered or refused.
        PumpFor(50);
        EXPECT_TRUE(EventsOfType(1).empty());
        EXPECT_EQ(Console().find("WS handshake failed"), std::string::npos) << Console();
        peer.Send(request.substr(cut));
        ASSERT_TRUE(PumpUntil([] { return !EventsOfType(1).empty(); }));
        // 34 is the length of the status line with its CRLF.
        EXPECT_EQ(PumpReceive(peer, 34), "HTTP/1.1 101 Switching Protocols\r\n");
    }
    // Header lines that never end are refused once they pass the cap.
    console_.text.clear();
    RawPeer endless = RawPeer::Connect(port);
    endless.Send("GET / HTTP/1.1\r\n");
    // Each line is 10 + 1000 + 2 = 1012 bytes, so with the 16-byte request line the server is
    // offered 20256 bytes and never a blank line.
    for (int i = 0; i < 20; ++i) endless.Send("X-Filler: " + std::string(1000, 'f') + "\r\n");
    EXPECT_TRUE(PumpUntilConsoleHas("WS handshake failed (request too large)")) << Console();
    EXPECT_TRUE(PumpUntilClosed(endless));
}

// A real client: the upgrade, a message, and a close that our side answers with its own close
// frame (the client's closing handshake completes instead of timing out).
TEST_F(WebSocket, ARealClientsCloseIsAnsweredWithACloseFrame) {
    int port = 0;
    ASSERT_GE(ServerOnFreePort("network_create_server_raw", 6, 4, &port), 0);
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/ws_peer_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string script = std::string(folder) + "/peer.py", out = std::string(folder) + "/out.txt";
    // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the child starts.
    std::ofstream(script) << "import asyncio, sys, websockets\n"
                             "async def main():\n"
                             "    async with websockets.connect('ws://127.0.0.1:' + sys.argv[1] + '/', close_timeout=5) as ws:\n"
                             "        await ws.send(b'from python')\n"
                             "        await ws.close(code=1000)\n"
                             "        print('close', ws.close_rcvd.code if ws.close_rcvd else 'none', flush=True)\n"
                             "asyncio.run(main())\n";
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen(out.c_str(), "w", stdout)) _exit(126);
        // The system's interpreter, which the Debian package of websockets serves.
        execl("/usr/bin/python3", "python3", script.c_str(), std::to_string(port).c_str(), nullptr);
        // Reached only if execl fails. _exit leaves without running the exit handlers or flushing
        // the stdio buffers copied from the test process.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // The server runs only while we pump, so a blocking waitpid would leave the child without
    // answers. WNOHANG returns 0 while the child is still running, which keeps the loop going.
    const bool ended = PumpUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000);
    if (!ended) {
        kill(child, SIGKILL);
        // The killed child still has to be reaped, or it would stay behind as a zombie.
        waitpid(child, &status, 0);
    }
    std::ifstream in(out);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the assertions, because a failing ASSERT returns from the test and would
    // leave the folder behind.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the peer failed (python3-websockets missing?) " << printed;
    // The script prints "none" if it received no close frame, so this line proves that ours
    // arrived and carried code 1000.
    EXPECT_EQ(printed, "close 1000\n");
    ASSERT_FALSE(EventsOfType(3).empty());
    EXPECT_EQ(EventsOfType(3)[0].data, "from python");
}

TEST_F(WebSocket, ClientRefusesAServerThatDoesNotProveItReadTheKey) {
    int port = 0;
    RawPeer listener = RawPeer::Listen(&port);
    // The blocking connect below waits for the server's answer on this thread, so the fake server
    // needs a thread of its own.
    std::thread fake([&] {
        RawPeer c = listener.Accept();
        c.Receive();
        // The reply is a proper 101 with the expected headers; only the accept value does not
        // follow from the client's key.
        c.Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: bm90IHRoZSByaWdodCB2YWx1ZQ==\r\n\r\n");
        c.ClosedByPeer();
    });
    const int client = int(Number("network_create_socket", {6.0}));
    EXPECT_EQ(Number("network_connect_raw", {double(client), "127.0.0.1", double(port)}), -1);
    EXPECT_NE(Console().find("synchronous WebSocket handshake failed"), std::string::npos);
    // The checks before this are EXPECTs, which do not return. Leaving the test with the thread
    // still joinable would end the whole process.
    fake.join();
}

}  // namespace
