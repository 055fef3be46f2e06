// Reliable datagrams as they arrive: the check value, the types, the acknowledged id
// lists and the peers' id rings. An odd first byte makes the check value right, so
// that the input reaches past it.
#include <cstdint>
#include <vector>

#include "net/reliable_udp.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool fix = (data[0] & 1) != 0;
    std::vector<uint8_t> datagram(data + 1, data + size);
    if (fix && datagram.size() >= 4) {
        const uint32_t crc = RelyCheckValue(datagram.data(), int(datagram.size()));
        for (int i = 0; i < 4; ++i) datagram[size_t(i)] = uint8_t(crc >> (8 * i));
    }
    // Several datagrams from one peer: the input cut in pieces of its own choosing.
    const size_t piece = datagram.empty() ? 1 : 8 + datagram[0] % 64;
    for (size_t at = 0; at < datagram.size(); at += piece) {
        const int n = int(std::min(piece, datagram.size() - at));
        RelyFilterIncomingPacket(-1, datagram.data() + at, n, "127.0.0.1", 9);
    }
    RelyFilterIncomingPacket(-1, datagram.data(), int(datagram.size()), "127.0.0.1", 9);
    RelyTick();
    return 0;
}
