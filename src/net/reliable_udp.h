// Reliable datagrams: a 12-byte header with a check value and a packet id, a resend
// list of packets not yet acknowledged, and per peer the ids received, acknowledged
// once a second. One set of lists for the whole process.
#pragma once

#include <cstdint>

struct qfSocket;

constexpr int kRelyHeader = 12;
constexpr int kRelyMaxResends = 10;              // a packet nobody acknowledges goes after this many
constexpr int64_t kRelyPeerIdle = 60000000;      // microseconds: a silent peer with nothing pending is forgotten

// The check value of a datagram: the CRC-32 register over offsets 4 to the end,
// without the final inversion.
uint32_t RelyCheckValue(const uint8_t* datagram, int size);

// Sends size bytes as one reliable packet from the socket of a slot; the payload size
// when it went, else a negative result.
int RelySendReliable(int socket, const char* address, int port, const uint8_t* data, int size);
// The payload inside a received datagram, or null to drop it.
const uint8_t* RelyFilterIncomingPacket(int socket, const uint8_t* data, int size, const char* address, int port);
// Acknowledgements due and at most one resend; once per networking step.
void RelyTick();
// Drops what a socket has pending and its peers, as the socket goes.
void RelyForgetSocket(const qfSocket* socket);

// For tests: the next packet id, the packets waiting for acknowledgement, the peers.
uint32_t RelyNextId();
int RelyPendingCount();
int RelyPeerCount();
