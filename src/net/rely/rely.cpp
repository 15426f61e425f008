// rely.cpp - reliable UDP (see rely.h).
#include "net/rely/rely.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "net/socket/wire.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

namespace {

struct Peer {
    std::string ip;
    int32_t port = 0;
    int32_t socketId = -1;
    uint32_t ring[RELY_RING_SIZE] = {};
    int32_t acknowledged = 0;  // position of the first number waiting for an acknowledgement
    int32_t head = 0;          // where the next number goes
    int32_t filled = 0;        // ring entries holding a number (a duplicate is looked for among them)
    uint64_t lastAck = 0;
};

struct Resend {
    uint32_t sequence = 0;
    int32_t buffer = -1;  // owned: the whole packet
    std::string ip;
    int32_t port = 0;
    int32_t socketId = -1;
    uint64_t sent = 0;
    int32_t resends = 0;
};

uint32_t g_sequence = 1;
std::list<Peer> g_peers;
std::list<Resend> g_resends;

// Keeps a sent packet (its buffer) to be sent again until it is acknowledged.
void RELY_QueueResend(int32_t socketId, const char* ip, int32_t port, int32_t packetBuffer, uint32_t sequence) {
    g_resends.push_back(Resend{sequence, packetBuffer, ip, port, socketId, Timing_Time()});
}

int32_t Waiting(const Peer& p) {
    int32_t n = p.head - p.acknowledged;
    return n < 0 ? n + RELY_RING_SIZE : n;
}

// A raw datagram on a socket of the table: the send result, -1 when the id is not in use.
int32_t SendDatagram(int32_t socketId, const char* ip, int32_t port, const uint8_t* data, int32_t length) {
    SocketTableEntry* e = SocketTable_Get(socketId);
    if (!e || !e->socket) return -1;
    return e->socket->SendTo(ip, port, data, length, false);
}

// Builds, sends and keeps a packet of type `type` around the payload; the send result.
int32_t SendPacket(int32_t socketId, const char* ip, int32_t port, int32_t type, const uint8_t* payload,
                   int32_t size) {
    const uint32_t sequence = g_sequence++;
    int32_t index = Buffer_Create(size + RELY_HEADER_SIZE, eBuffer_Fast, 1);
    IBuffer* b = Buffer_Get(index);
    if (!b) return -4;
    uint8_t* p = b->m_data;
    Wire_WriteU32(p, 0);
    Wire_WriteU32(p + 4, uint32_t(type));
    Wire_WriteU32(p + 8, sequence);
    if (size > 0) std::memcpy(p + RELY_HEADER_SIZE, payload, size_t(size));
    Wire_WriteU32(p, RELY_Crc(p + 4, size + RELY_HEADER_SIZE - 4));
    int32_t sent = SendDatagram(socketId, ip, port, p, size + RELY_HEADER_SIZE);
    RELY_QueueResend(socketId, ip, port, index, sequence);
    return sent;
}

// The sequence numbers waiting for acknowledgement, as 32-bit words; empty when none wait.
std::vector<uint8_t> RELY_BuildAckList(const Peer& p) {
    std::vector<uint8_t> list;
    for (int32_t i = p.acknowledged; i != p.head; i = (i + 1) % RELY_RING_SIZE) {
        uint8_t word[4];
        Wire_WriteU32(word, p.ring[i]);
        list.insert(list.end(), word, word + 4);
    }
    return list;
}

// An acknowledgement packet carrying the list, sent and kept for resending like any other.
int32_t RELY_SendAck(int32_t socketId, const char* ip, int32_t port, const std::vector<uint8_t>& list) {
    return SendPacket(socketId, ip, port, RELY_ACK, list.data(), int32_t(list.size()));
}

void RELY_FlushAcks(Peer& p) {
    if (Waiting(p) == 0) return;
    RELY_SendAck(p.socketId, p.ip.c_str(), p.port, RELY_BuildAckList(p));
    p.acknowledged = p.head;
    p.lastAck = Timing_Time();
}

Peer* FindPeer(int32_t socketId, const char* ip, int32_t port) {
    for (Peer& p : g_peers)
        if (p.socketId == socketId && p.port == port && p.ip == ip) return &p;
    return nullptr;
}

}  // namespace

uint32_t RELY_Crc(const uint8_t* data, int32_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

int32_t RELY_SendReliable(int32_t socketId, const char* ip, int32_t port, int32_t sourceBuffer, int32_t size) {
    IBuffer* source = Buffer_Get(sourceBuffer);
    if (!source || size < 0) return -4;
    // Never more than the source buffer holds.
    if (size > source->m_size) size = source->m_size;
    int32_t sent = SendPacket(socketId, ip, port, RELY_RELIABLE, source->m_data, size);
    if (sent > RELY_HEADER_SIZE) return sent - RELY_HEADER_SIZE;
    if (sent < 0) return sent;
    return -4;
}

bool RELY_RecordReceived(int32_t socketId, const char* ip, int32_t port, uint32_t sequence) {
    Peer* p = FindPeer(socketId, ip, port);
    if (!p) {
        g_peers.emplace_back();
        p = &g_peers.back();
        p->ip = ip;
        p->port = port;
        p->socketId = socketId;
        p->lastAck = Timing_Time();
    } else {
        for (int32_t i = 0; i < p->filled; ++i)
            if (p->ring[i] == sequence) {
                MainConsole->Output("Already received packet %d from %s:%d\n", int32_t(sequence), ip, port);
                return false;
            }
    }
    p->ring[p->head] = sequence;
    p->head = (p->head + 1) % RELY_RING_SIZE;
    if (p->filled < RELY_RING_SIZE) ++p->filled;
    if (Waiting(*p) >= RELY_RING_SIZE - 1) RELY_FlushAcks(*p);
    return true;
}

bool RELY_Acknowledge(uint32_t sequence) {
    for (auto it = g_resends.begin(); it != g_resends.end(); ++it) {
        if (it->sequence != sequence) continue;
        Buffer_Free(it->buffer);
        g_resends.erase(it);
        return true;
    }
    return false;
}

int32_t RELY_Receive(int32_t socketId, uint8_t* datagram, int32_t length, const char* ip, int32_t port) {
    // Shorter than a CRC and a type: nothing to check, nothing to deliver.
    if (length < 8 || RELY_Crc(datagram + 4, length - 4) != Wire_ReadU32(datagram)) {
        MainConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
        return -1;
    }
    const int32_t type = datagram[4];
    if (type == RELY_PLAIN) return 8;
    if ((type == RELY_RELIABLE || type == RELY_ACK) && length < RELY_HEADER_SIZE) {
        MainConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
        return -1;
    }
    if (type == RELY_RELIABLE) {
        if (!RELY_RecordReceived(socketId, ip, port, Wire_ReadU32(datagram + 8))) return -1;
        return RELY_HEADER_SIZE;
    }
    if (type == RELY_ACK) {
        if (!RELY_RecordReceived(socketId, ip, port, Wire_ReadU32(datagram + 8))) return -1;
        const int32_t count = (length - RELY_HEADER_SIZE) / 4;
        for (int32_t i = 0; i < count; ++i) RELY_Acknowledge(Wire_ReadU32(datagram + RELY_HEADER_SIZE + 4 * i));
        return -1;
    }
    MainConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
    return -1;
}

namespace {

// A peer that has not acknowledged a packet after the most resends is taken as gone: every
// packet kept for it and its record are dropped, so vanished or hostile peers cost no memory.
void GiveUpOnPeer(const Resend& last) {
    MainConsole->Output("RELY: no acknowledgement from %s:%d after %d resends, giving up on it\n", last.ip.c_str(),
                        last.port, RELY_MAX_RESENDS);
    g_resends.remove_if([&](const Resend& r) {
        if (r.socketId != last.socketId || r.port != last.port || r.ip != last.ip) return false;
        Buffer_Free(r.buffer);
        return true;
    });
    g_peers.remove_if([&](const Peer& p) { return p.socketId == last.socketId && p.port == last.port && p.ip == last.ip; });
}

}  // namespace

void RELY_Update() {
    const uint64_t now = Timing_Time();
    for (Peer& p : g_peers)
        if (float(now - p.lastAck) / 1000000.0f > g_NetworkConfig.ackInterval && Waiting(p) > 0) RELY_FlushAcks(p);
    // Records re-stamped in this pass go to the tail: each record is looked at once per update.
    const uint64_t due = uint64_t(g_NetworkConfig.resendInterval * 1000000.0);
    for (size_t left = g_resends.size(); left > 0 && Timing_Time() - g_resends.front().sent > due; --left) {
        Resend r = g_resends.front();
        if (r.resends >= RELY_MAX_RESENDS) {
            GiveUpOnPeer(r);  // removes this record with the peer's others
            left = g_resends.size() + 1;
            continue;
        }
        g_resends.pop_front();
        IBuffer* b = Buffer_Get(r.buffer);
        int32_t sent = b ? SendDatagram(r.socketId, r.ip.c_str(), r.port, b->m_data, b->m_size) : -1;
        if (!b || sent < 0) {
            if (b) Buffer_Free(r.buffer);
            continue;
        }
        r.sent = Timing_Time();
        ++r.resends;
        g_resends.push_back(r);
    }
}

void RELY_Reset() {
    for (Resend& r : g_resends) Buffer_Free(r.buffer);
    g_resends.clear();
    g_peers.clear();
    g_sequence = 1;
}

int32_t RELY_PendingResends() { return int32_t(g_resends.size()); }
int32_t RELY_PeerCount() { return int32_t(g_peers.size()); }
