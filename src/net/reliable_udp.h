// Reliable datagrams: a 12-byte header with a check value and a packet
// id, a resend list of packets not yet acknowledged, and per peer the ids received,
// acknowledged once a second. Acknowledgements are reliable packets of their own: each
// one takes a packet id, waits in the resend list, and is itself acknowledged by the
// peer, so two peers that have exchanged anything go on trading one acknowledgement
// a second each way, as the protocol has it. One set of lists for the whole process.
//
// A packet nobody acknowledges is sent again every three seconds for as long as the
// sends succeed, and peer records last as long as the process. A destroyed socket
// takes its packets and peers with it: left behind, they would go out from (and count
// against) whatever socket takes its slot next. A datagram shorter than its header is
// dropped.
#pragma once

#include <cstdint>

struct qfSocket;
struct SRelyAck;

constexpr int kRelyHeader = 12;

// The check value of a datagram: the CRC-32 register over offsets 4 to the end,
// without the final inversion (CRC-32/JAMCRC).
uint32_t RelyCheckValue(const uint8_t* datagram, int size);

// Sends size bytes as one reliable packet from the socket of a slot and queues it for
// resending. The send's result less the 12 header bytes when that result, taken as
// unsigned, is above 12 (the payload size); otherwise -4. A failed send (-1) so gives -13.
int RelySendReliable(int socket, const char* address, int port, const uint8_t* data, int size);
// The payload inside a received datagram, or null to drop it.
const uint8_t* RelyFilterIncomingPacket(int socket, const uint8_t* data, int size, const char* address, int port);
// Acknowledgements due and at most one successful resend; once per networking step.
void RelyTick();
// Drops what a socket has pending and its peers, as the socket goes.
void RelyForgetSocket(const qfSocket* socket);

// 1 when the id is new from that peer (recorded as pending), 0 for a duplicate.
int RelyAckAdd(int socket, const char* address, int port, uint32_t id);
// A new buffer (format 3) holding the peer's pending ids as u32 values in ring order,
// or -1 when nothing is pending. The caller frees it.
int RelyAckBuildPacket(const SRelyAck& record);
// Sends an acknowledgement listing the ids of the buffer, as a reliable packet of type
// 2 with the next packet id, and queues it for resending; the send's result.
int RelySendAckPacket(int socket, const char* address, int port, int idsBuffer);

// For tests: the next packet id, the packets waiting for acknowledgement (all, and data
// only), the peers, and a peer's record (null when there is none).
uint32_t RelyNextId();
int RelyPendingCount();
int RelyPendingDataCount();
int RelyPeerCount();
uint32_t RelyOldestPendingId();                  // the next id when nothing waits
const SRelyAck* RelyFindPeer(int socket, const char* address, int port);
