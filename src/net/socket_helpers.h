// What the socket table's code and the framing code share inside the network layer.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

struct qfSocket;

inline uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Reads what is there; false when the peer closed or the connection failed.
bool ReadStream(qfSocket* socket, std::vector<uint8_t>& out);
// More than the connect time-out has passed since start (microseconds).
bool Expired(int64_t start, int64_t now);
