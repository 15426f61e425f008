// rely_test.cpp - reliable UDP over loopback: two of our sockets through a relay made here that
// drops and reorders datagrams deterministically, and a hand-written peer for damaged packets,
// duplicates, the wire size and the early acknowledgement of a full ring.
#include "net/socket/wire.h"
#include <map>

#include "net_fixture.h"

namespace {

class ReliableUdp : public NetFixture {
protected:
    void TearDown() override {
        RELY_Reset();
        NetFixture::TearDown();
    }
    static std::string Packet(uint32_t type, uint32_t sequence, const std::string& payload) {
        std::string p(12, '\0');
        Wire_WriteU32(reinterpret_cast<uint8_t*>(p.data()) + 4, type);
        Wire_WriteU32(reinterpret_cast<uint8_t*>(p.data()) + 8, sequence);
        p += payload;
        Wire_WriteU32(reinterpret_cast<uint8_t*>(p.data()),
                      RELY_Crc(reinterpret_cast<const uint8_t*>(p.data()) + 4, int32_t(p.size() - 4)));
        return p;
    }
    int ReliableSocket(int* port) {
        const int id = UdpOnFreePort(port);
        EXPECT_EQ(Number("network_set_config", {2.0, double(id)}), 0);
        return id;
    }
};

TEST_F(ReliableUdp, EverythingArrivesOnceThroughALossyReorderingRelay) {
    g_NetworkConfig.resendInterval = 0.05;
    g_NetworkConfig.ackInterval = 0.02;
    int portA = 0, portB = 0, portR = 0;
    const int a = ReliableSocket(&portA);
    const int b = ReliableSocket(&portB);
    RawPeer relay = RawPeer::Udp(&portR);
    int forwarded = 0;
    std::string held;
    int heldTo = 0;
    bool lossy = true;
    // Every fourth datagram is lost; every third is held back and sent after the next one.
    auto runRelay = [&] {
        int from = 0;
        for (std::string d = relay.ReceiveFrom(&from, 0); !d.empty() || from; d = relay.ReceiveFrom(&from, 0)) {
            const int to = from == portA ? portB : portA;
            from = 0;
            ++forwarded;
            if (lossy && forwarded % 4 == 0) continue;
            if (lossy && forwarded % 3 == 0 && held.empty()) {
                held = d;
                heldTo = to;
                continue;
            }
            relay.SendTo(to, d);
            if (!held.empty()) {
                relay.SendTo(heldTo, held);
                held.clear();
            }
        }
    };
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        const std::string text = "message " + std::to_string(i);
        const int32_t buffer = BufferWith(text);
        EXPECT_EQ(Number("network_send_udp", {double(a), "127.0.0.1", double(portR), double(buffer), double(text.size())}),
                  double(text.size()));
        Buffer_Free(buffer);
    }
    std::map<std::string, int> received;
    s_onEvent = [&](const NetEvent& ev) {
        if (ev.type == 3 && ev.id == b) ++received[ev.data];
    };
    ASSERT_TRUE(PumpUntil([&] {
        runRelay();
        return int(received.size()) == kCount;
    }, 30000));
    // Once the losses stop, the acknowledgements empty the resend list but for the latest ones in flight.
    lossy = false;
    EXPECT_TRUE(PumpUntil([&] {
        runRelay();
        return RELY_PendingResends() <= 4;
    })) << RELY_PendingResends() << " resends still pending";
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(received["message " + std::to_string(i)], 1) << i;
    EXPECT_GT(forwarded, kCount);
    EXPECT_NE(Console().find("Already received packet"), std::string::npos);  // resends of lost acknowledgements
}

// One-shot senders that never acknowledge our acknowledgements: each is resent a bounded number
// of times, then forgotten with everything kept for it.
TEST_F(ReliableUdp, PeersThatNeverAcknowledgeAreGivenUp) {
    g_NetworkConfig.ackInterval = 0.005;
    g_NetworkConfig.resendInterval = 0.01;
    int port = 0;
    ReliableSocket(&port);
    std::vector<RawPeer> peers;
    for (uint32_t i = 0; i < 20; ++i) {
        int peerPort = 0;
        peers.push_back(RawPeer::Udp(&peerPort));
        peers.back().SendTo(port, Packet(1, 1000 + i, "once"));
    }
    ASSERT_TRUE(PumpUntil([] { return int(EventsOfType(3).size()) == 20; }));
    EXPECT_GT(RELY_PeerCount(), 0);
    ASSERT_TRUE(PumpUntil([] { return RELY_PendingResends() == 0 && RELY_PeerCount() == 0; })) << RELY_PendingResends();
    EXPECT_NE(Console().find("after 10 resends, giving up on it"), std::string::npos);
    // Each peer got its acknowledgement once and then at most the bounded resends.
    for (RawPeer& peer : peers) {
        int datagrams = 0;
        while (peer.Readable(0)) {
            peer.ReceiveFrom(nullptr);
            ++datagrams;
        }
        EXPECT_GE(datagrams, 1);
        EXPECT_LE(datagrams, 1 + RELY_MAX_RESENDS);
    }
}

TEST_F(ReliableUdp, DamagedDuplicatedAndOversizedTraffic) {
    g_NetworkConfig.ackInterval = 100.0;  // acknowledgements only when the ring fills
    g_NetworkConfig.resendInterval = 100.0;
    int port = 0, peerPort = 0;
    const int id = ReliableSocket(&port);
    RawPeer peer = RawPeer::Udp(&peerPort);

    // A reliable send of 100 bytes is 112 bytes on the wire and answers 100.
    const int32_t buffer = BufferWith(std::string(100, 'p'));
    EXPECT_EQ(Number("network_send_udp", {double(id), "127.0.0.1", double(peerPort), double(buffer), 100.0}), 100);
    const std::string wire = peer.ReceiveFrom(nullptr);
    EXPECT_EQ(wire.size(), 112u);
    EXPECT_EQ(wire.substr(4, 4), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(RELY_PendingResends(), 1);

    struct Case {
        const char* what;
        std::string datagram;
        int events;
        const char* message;
    } cases[] = {
        {"a damaged packet", [&] { std::string p = Packet(1, 7, "hello"); p[13] ^= 1; return p; }(), 0,
         "RELY: crc on incoming packet from 127.0.0.1"},
        {"a packet too short for its header", std::string("abc"), 0, "RELY: crc on incoming packet"},
        {"an unknown type", Packet(9, 8, "x"), 0, "(unknown type).  discarding!"},
        {"a plain packet", [] { std::string p = Packet(0, 0, ""); return p; }(), 1, nullptr},
        {"a reliable packet", Packet(1, 42, "once"), 1, nullptr},
        {"the same packet again", Packet(1, 42, "once"), 0, "Already received packet 42 from 127.0.0.1"},
    };
    for (const Case& c : cases) {
        s_events.clear();
        console_.text.clear();
        peer.SendTo(port, c.datagram);
        // Handled once it has raised its event or said why it raised none.
        EXPECT_TRUE(PumpUntil([&] {
            return int(EventsOfType(3).size()) >= c.events && (!c.message || Console().find(c.message) != std::string::npos);
        })) << c.what << ": " << Console();
        EXPECT_EQ(int(EventsOfType(3).size()), c.events) << c.what;
    }
    // An acknowledgement from the peer empties our resend list.
    const uint32_t ourSequence = Wire_ReadU32(reinterpret_cast<const uint8_t*>(wire.data()) + 8);
    std::string list(4, '\0');
    Wire_WriteU32(reinterpret_cast<uint8_t*>(list.data()), ourSequence);
    peer.SendTo(port, Packet(2, 43, list));
    EXPECT_TRUE(PumpUntil([] { return RELY_PendingResends() == 0; }));

    // 254 waiting numbers are acknowledged at once, without waiting for the interval.
    for (uint32_t seq = 100; seq < 100 + 254; ++seq) peer.SendTo(port, Packet(1, seq, "n"));
    std::string ack;
    ASSERT_TRUE(PumpUntil([&] {
        for (std::string d = peer.ReceiveFrom(nullptr, 0); !d.empty(); d = peer.ReceiveFrom(nullptr, 0))
            if (d.size() > 4 && d[4] == 2) ack = d;
        return !ack.empty();
    }));
    // The list names the two earlier packets and the 252 new ones that filled the ring.
    EXPECT_EQ(ack.size(), 12u + 254 * 4);
}

}  // namespace
