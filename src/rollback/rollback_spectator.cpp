// The spectator backend.
#include "rollback/rollback_spectator.h"

#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

// Feeds a viewing game with the inputs of all players, received from one host. DoPoll pumps the
// socket, OnMsg passes datagrams to the link, and PollUdpProtocolEvents turns the link's events
// into listener callbacks or stores inputs in the ring. SyncInput then takes them out in strict
// frame order. `_next_input_to_send` ties these together: it picks the slot to read, bounds what
// StoreInput accepts and moves the link's receive limit. Nothing is handed out until the link
// reports that it is synchronized.
SpectatorBackend::SpectatorBackend(SessionListener* listener, const char*, unsigned short local_port,
                                   int num_players, int input_size, const char* host_address,
                                   unsigned short host_port)
    : _callbacks(listener), _input_size(input_size), _num_players(num_players)
{
    for (GameInput& input : _inputs) input.init(nullptr, 1);
    _udp.InitSocket(local_port, &_poll, this);
    uint32_t ip = 0;
    if (!host_address || !ParseAddress(host_address, ip)) Log("Failed to parse host address %s\n", host_address);
    _host.Init(&_udp, _poll, 0, ip, host_port, nullptr, nullptr, 0);
    // The last frame the empty ring can take is 63, matching StoreInput's range for next frame 0;
    // SyncInput moves this limit up by one with each frame handed out.
    _host.SetReceiveLimit(kRingSize - 1);
    _host.Synchronize();
}

int SpectatorBackend::DoPoll()
{
    _poll.Pump();
    PollUdpProtocolEvents();
    return kResultOk;
}

int SpectatorBackend::SyncInput(void* values, int size, int& disconnect_flags)
{
    if (_synchronizing) return kResultNotSynchronized;
    const GameInput& input = _inputs[_next_input_to_send % kRingSize];
    // The slot still holds an older frame, so the wanted one has not arrived: with next frame 70,
    // slot 6 may still hold frame 6. The caller can try again after another poll, since nothing
    // has advanced.
    if (input.frame < _next_input_to_send) return kResultPredictionBarrier;
    if (input.frame > _next_input_to_send) return kResultLostInput;
    ROLLBACK_ASSERT(size >= _input_size * _num_players);
    const int bytes = _input_size * _num_players;
    if (!values || bytes > int(sizeof input.bits)) return kResultInvalidRequest;
    memcpy(values, input.bits, size_t(bytes));
    disconnect_flags = 0;
    ++_next_input_to_send;
    // Handing out a frame frees its slot, so the link may now deliver one frame more. After frame
    // 0 the limit becomes 64, which reuses slot 0.
    _host.SetReceiveLimit(_next_input_to_send + kRingSize - 1);
    return kResultOk;
}

int SpectatorBackend::IncrementFrame()
{
    // SyncInput has already advanced the counter, so the frame just finished is one less.
    Log("End of frame (%d)...\n", _next_input_to_send - 1);
    DoPoll();
    PollUdpProtocolEvents();
    return kResultOk;
}

void SpectatorBackend::PollUdpProtocolEvents()
{
    UdpProtocol::Event e;
    while (_host.GetEvent(e)) {
        Event event{};
        switch (e.type) {
            case UdpProtocol::Event::Connected:
                event.code = kEventConnected;
                event.u.player.player = 0;
                _callbacks->on_event(event);
                break;
            case UdpProtocol::Event::Synchronizing:
                event.code = kEventSynchronizing;
                event.u.synchronizing.player = 0;
                event.u.synchronizing.count = e.synchronizing.count;
                event.u.synchronizing.total = e.synchronizing.total;
                _callbacks->on_event(event);
                break;
            case UdpProtocol::Event::Synchronized:
                // Only the first synchronization is reported; later ones would announce a running
                // game again.
                if (!_synchronizing) break;
                event.code = kEventSynchronized;
                event.u.player.player = 0;
                _callbacks->on_event(event);
                event = Event{};
                event.code = kEventRunning;
                _callbacks->on_event(event);
                // Cleared after both callbacks, so a SyncInput call made from inside them still
                // gets kResultNotSynchronized.
                _synchronizing = false;
                break;
            case UdpProtocol::Event::Input:
                _host.SendInputAck();
                StoreInput(e.input);
                break;
            case UdpProtocol::Event::Disconnected:
                event.code = kEventDisconnected;
                event.u.player.player = 0;
                _callbacks->on_event(event);
                break;
            case UdpProtocol::Event::NetworkInterrupted:
                event.code = kEventInterrupted;
                event.u.interrupted.player = 0;
                event.u.interrupted.ms_left = e.disconnect_timeout;
                _callbacks->on_event(event);
                break;
            case UdpProtocol::Event::NetworkResumed:
                event.code = kEventResumed;
                event.u.player.player = 0;
                _callbacks->on_event(event);
                break;
            default: break;
        }
    }
}

void SpectatorBackend::StoreInput(const GameInput& input)
{
    // A frame handed out already (sent again under a new generation) must not take the
    // place of one still waiting; one past the ring never arrives (the link holds it back).
    if (input.frame < _next_input_to_send || input.frame >= _next_input_to_send + kRingSize) {
        Log("Spectator dropping input of frame %d outside the ring (next %d).\n", input.frame, _next_input_to_send);
        return;
    }
    // The range check leaves one possible frame per slot, so this overwrites only a frame already
    // handed out or a repeat of the same one.
    _inputs[input.frame % kRingSize] = input;
}

void SpectatorBackend::OnMsg(sockaddr_in& from, UdpMsg* msg, int length)
{
    if (_host.HandlesMsg(from, msg)) _host.OnMsg(msg, length);
}

}  // namespace Rollback
