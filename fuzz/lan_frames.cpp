// The LAN link's receiver on arbitrary bytes from the peer: the game is booted once and
// every input is handed to net_receive in deliveries of a size its first byte picks, on
// the host's side or the guest's. Whatever arrives (a frame of length 0 stops the
// reading for good), the receive store never holds more than one unfinished frame and
// one delivery, a closed link holds nothing, and the link's state is one of its six.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "net/net.h"
#include "track/track.h"
#include "support/game_harness.h"

namespace {

GameVar v_net_state{"net_state"}, v_net_host{"net_host"}, v_net_rx_len{"net_rx_len"}, v_net_peer{"net_peer"},
    v_cup{"cup"};

void Require(bool ok, const char* what)
{
    if (!ok) fuzz::Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::BootGameWithOwnSaveArea("fuzz_lan_frames");
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    CInstance* self = fuzz::GameSelf();
    Run(self, self, tws_Script_net_close);
    Run(self, self, tws_Script_track_use_cup, 0);
    SetGlobal(v_cup, 0);
    SetGlobal(v_net_host, (data[0] & 0x80) != 0);
    SetGlobal(v_net_state, kLanConnected);
    const size_t chunk = (data[0] & 0x7F) + 1;
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        const int buffer = CreateBuffer(int(n), eBuffer_Format_Fast, 0);
        IBuffer* b = GetIBuffer(buffer);
        std::memcpy(b->m_pData, data + at, n);
        b->m_UsedSize = int(n);
        Run(self, self, tws_Script_net_receive, double(buffer), double(n));
        FreeIBuffer(buffer);
        const QFRValue state = Global(v_net_state), held = Global(v_net_rx_len);
        Require(state >= kLanIdle && state <= kLanEnded, "the link is in one of its states");
        // One unfinished frame (its length is a u16) and what the last delivery brought.
        Require(held >= 0 && held <= 2 + 0xFFFF + double(chunk), "the store holds at most one unfinished frame");
        Require(state != kLanIdle || held == 0, "a closed link holds no bytes");
        Require(Global(v_net_peer) == -1, "no peer appears from received bytes");
        // A closed link has no peer: the link object hands it no more deliveries.
        if (state == kLanIdle) break;
    }
    return 0;
}
