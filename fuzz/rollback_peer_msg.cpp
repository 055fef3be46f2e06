// Rollback peer datagrams as an endpoint receives them: the wire reader, the
// handshake, compressed input runs, acknowledgements and connection states, with
// the inputs handed on to a synchroniser's queue. The input is a run of datagrams,
// each a 16-bit length and a flag byte before its bytes; flag bit 0 echoes the
// endpoint's sync value and magic number so the input reaches the running state.
#include <cstdint>
#include <vector>

#include "rollback/rollback_peer.h"
#include "rollback/rollback_sync.h"
#include "support/harness.h"

using namespace Rollback;

int FuzzOneInput(const uint8_t* data, size_t size)
{
    Poll poll;
    Udp udp;
    udp.Init(&poll, nullptr);
    ConnectStatus status[kMaxPlayers];
    int start_frames[kMaxPlayers] = {};
    UdpProtocol endpoint;
    endpoint.Init(&udp, poll, 1, 0x0100007F, 9, status, start_frames, 0);
    endpoint.Synchronize();
    Sync sync(status);
    sync.Init({nullptr, 8, 2, 2});

    size_t at = 0;
    while (at + 3 <= size) {
        const size_t length = std::min<size_t>(size_t(data[at] | (data[at + 1] << 8)) % 1201, size - at - 3);
        const uint8_t flags = data[at + 2];
        std::vector<uint8_t> datagram(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        UdpMsg msg;
        if (!ReadUdpMsg(datagram.data(), int(datagram.size()), msg)) continue;
        if (flags & 1) {
            if (msg.hdr.type == UdpMsg::SyncReply) msg.u.sync_reply.random_reply = endpoint.SyncRandom();
            if (msg.hdr.type != UdpMsg::SyncReply && msg.hdr.type != UdpMsg::SyncRequest)
                msg.hdr.magic = endpoint.RemoteMagic();
        }
        endpoint.OnMsg(&msg, int(datagram.size()));
        UdpProtocol::Event event;
        while (endpoint.GetEvent(event))
            if (event.type == UdpProtocol::Event::Input) sync.AddRemoteInput(1, event.input);
        if (flags & 2) poll.Pump();
        if (flags & 4) {
            GameInput out;
            endpoint.SendInput(out);  // an empty input: only the acknowledgement fields matter
        }
    }
    return 0;
}
