// The backend of a viewer: a direct link to one host, which pushes every confirmed
// frame's inputs of all players; they are acknowledged and handed to the game one
// frame at a time. A spectator adds no input and never rolls back.
//
// The ring holds 64 frames from the next one to hand out. The host's confirmed frame
// may leap further ahead than that (a stall, then a burst): frames past the ring are
// not taken from the link and stay unacknowledged, so the host sends them again once
// there is room, rather than one overwriting a frame not yet handed out.
#pragma once

#include "rollback/rollback_peer.h"
#include "rollback/rollback_session.h"
#include "rollback/rollback_udp.h"

namespace Rollback {

class SpectatorBackend : public Backend, public Udp::Callbacks {
public:
    static constexpr int kRingSize = 64;

    SpectatorBackend(SessionListener* listener, const char* game_name, unsigned short local_port, int num_players,
                     int input_size, const char* host_address, unsigned short host_port);
    ~SpectatorBackend() override = default;

    int DoPoll() override;
    int AddPlayer(Player&, int&) override { return kResultNotSupported; }
    int AddLocalInput(int, void*, int) override { return kResultOk; }
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int DisconnectPlayer(int) override { return kResultNotSupported; }
    int GetNetworkStats(NetworkStats&, int) override { return kResultNotSupported; }
    int SetFrameDelay(int) override { return kResultNotSupported; }
    int SetDisconnectTimeout(int) override { return kResultNotSupported; }
    int SetDisconnectNotifyStart(int) override { return kResultNotSupported; }

    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override;
    unsigned short LocalPort() const { return _udp.BoundPort(); }

private:
    void PollUdpProtocolEvents();
    void StoreInput(const GameInput& input);

    Poll _poll;                   // first: outlives its sinks
    SessionListener* _callbacks;
    Udp _udp;
    UdpProtocol _host;
    bool _synchronizing = true;
    int _input_size;
    int _num_players;
    int _next_input_to_send = 0;
    GameInput _inputs[kRingSize];  // frame f at f mod 64
};

}  // namespace Rollback
