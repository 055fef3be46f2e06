// Relay server datagrams as a player receives them: the wire reader, the ping and
// room handshake, reliable acknowledgements, the ordering of chat, start and
// preference messages, and game states reassembled from slices. The input is a run
// of datagrams, each a 16-bit length and a flag byte before its bytes; flag bit 0
// runs the protocol's poll after it.
#include <cstdint>
#include <vector>

#include "rollback/rollback_relay.h"
#include "support/harness.h"

using namespace Rollback;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    Poll poll;
    Udp udp;
    udp.Init(&poll, nullptr);
    UdpRelayProtocol relay(&udp, 7, 0x0100007F, 9, 1, false);
    relay.SetPlayerToken("00000000-0000-0000-0000-000000000001");
    relay.OnLoopPoll();

    size_t at = 0;
    while (at + 3 <= size) {
        const size_t length = std::min<size_t>(size_t(data[at] | (data[at + 1] << 8)) % 1201, size - at - 3);
        const uint8_t flags = data[at + 2];
        std::vector<uint8_t> datagram(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        UdpRelayMsg msg;
        if (!ReadUdpRelayMsg(datagram.data(), int(datagram.size()), msg)) continue;
        relay.OnMsg(&msg);
        if (flags & 1) relay.OnLoopPoll();
        UdpRelayProtocol::Event event;
        while (relay.GetEvent(event)) {
        }
    }
    return 0;
}
