// rely.h - reliable UDP: packets with a sequence number and a CRC, kept and resent until the
// receiver acknowledges them; the receiver drops damaged packets and duplicates. Acknowledgements
// are gathered per peer and sent at most once per acknowledgement interval. A peer that leaves a
// packet unacknowledged through RELY_MAX_RESENDS resends is forgotten with all kept for it.
#pragma once

#include <cstdint>

constexpr int32_t RELY_PLAIN = 0;
constexpr int32_t RELY_RELIABLE = 1;
constexpr int32_t RELY_ACK = 2;
constexpr int32_t RELY_HEADER_SIZE = 12;
constexpr int32_t RELY_RING_SIZE = 255;
// Resends of one packet before its peer is taken as gone.
constexpr int32_t RELY_MAX_RESENDS = 10;

// CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion).
uint32_t RELY_Crc(const uint8_t* data, int32_t length);

// Sends `size` bytes of a buffer reliably: the payload bytes sent, a negative send result, or -4.
int32_t RELY_SendReliable(int32_t socketId, const char* ip, int32_t port, int32_t sourceBuffer, int32_t size);
// Where the payload of a received datagram starts, or -1 when nothing is to be delivered.
int32_t RELY_Receive(int32_t socketId, uint8_t* datagram, int32_t length, const char* ip, int32_t port);
// False when the sequence number was already received from that peer.
bool RELY_RecordReceived(int32_t socketId, const char* ip, int32_t port, uint32_t sequence);
// Removes the resend record of a sequence number; false when there is none.
bool RELY_Acknowledge(uint32_t sequence);
// The network update's part: due acknowledgements, then due resends.
void RELY_Update();
// Forgets every peer and resend record and restarts the sequence counter.
void RELY_Reset();
// For tests: records waiting for an acknowledgement, peers known.
int32_t RELY_PendingResends();
int32_t RELY_PeerCount();
