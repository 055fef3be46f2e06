// One endpoint's link to one other participant (a remote player or a spectator):
// a few sync round trips, then this side's inputs streamed compressed until the
// peer acknowledges them, the peers' views of every player's connection merged,
// round trips and frame advantage measured, keep-alives, interruption and
// disconnection. TimeSync recommends waits when this side runs ahead. Bad networks
// can be simulated ("rollback_network_delay" ms, "rollback_oop_percent").
#pragma once

#include <climits>
#include <deque>
#include <memory>

#include "rollback/rollback_game_input.h"
#include "rollback/rollback_peer_msg.h"
#include "rollback/rollback_session.h"
#include "rollback/rollback_udp.h"

namespace Rollback {

class TimeSync {
public:
    TimeSync();
    void add_local_frames_ahead(const GameInput& input, int frames_ahead);
    int recommend_frame_wait_duration(bool require_idle_input);

private:
    int _local[40];
    GameInput _last_inputs[10];
};

class UdpProtocol : public IPollSink {
public:
    struct Event {
        enum Type {
            Connected = 0,
            Synchronizing = 1,
            Synchronized = 2,
            Input = 3,
            Disconnected = 4,
            NetworkInterrupted = 5,
            NetworkResumed = 6,
        };
        int type = Connected;
        struct { int total, count; } synchronizing{};
        GameInput input;
        int disconnect_timeout = 0;   // ms left until disconnection
    };

    UdpProtocol();
    ~UdpProtocol() override;
    UdpProtocol(const UdpProtocol&) = delete;
    UdpProtocol& operator=(const UdpProtocol&) = delete;

    void Init(Udp* udp, Poll& poll, int queue, uint32_t ip, uint16_t port, ConnectStatus* status,
              int* start_frames, unsigned game_id);
    void Synchronize();
    void SetStartState(int frame);
    // A late joiner may be given the state of the frame before its join frame and run
    // that frame again: the link between it and a player already in the game then also
    // carries that player's input of the frame before the start frame (sent by the
    // player, taken by the joiner). The start frame, which says when the peer plays, stays.
    void SendFromFrameBeforeStart();
    void ReceiveFromFrameBeforeStart();
    void ResetPeerConnectStatus(int player);
    // The peer is known to hold that player's inputs up to frame (at least).
    void RaisePeerLastFrame(int player, int frame);
    void SendInput(const GameInput& input);
    void SendInputAck();
    void OnNewGeneration(int generation);
    void Disconnect();
    void Reset();
    void Deactivate() { _udp = nullptr; }
    void Activate(Udp* udp) { _udp = udp; }

    bool GetEvent(Event& event);
    bool HandlesMsg(const sockaddr_in& from, const UdpMsg* msg) const;
    void OnMsg(const UdpMsg* msg, int length);
    bool GetPeerConnectStatus(int player, int* last_frame) const;
    void GetNetworkStats(NetworkStats& stats) const;
    void SetLocalFrameDelay(int local_frame, int local_delay);
    int RecommendFrameDelay();
    void SetDisconnectTimeout(int ms) { _disconnect_timeout = ms; }
    void SetDisconnectNotifyStart(int ms) { _disconnect_notify_start = ms; }
    void SetSendLatency(int ms) { _send_latency = ms; }
    void SetLocalFrameRate(int rate) { _local_frame_rate = rate; }
    // Inputs past this frame are neither taken nor acknowledged, so the peer sends them
    // again later: a receiver with a bounded buffer asks again rather than losing them.
    void SetReceiveLimit(int last_frame) { _receive_limit = last_frame; }

    bool IsActive() const { return _udp != nullptr; }
    bool IsConnected() const { return _connected; }
    bool IsRunning() const { return _current_state == Running; }
    bool IsSynchronized() const { return _current_state == Running; }
    bool IsLocal() const { return _local; }
    void SetLocal(bool on) { _local = on; }
    int Queue() const { return _queue; }
    int StartFrame() const { return _start_frame; }
    int RoundTripTime() const { return _round_trip_time; }
    int RemoteFrameRate() const { return _remote_frame_rate; }
    int RemoteFrameDelay() const { return _remote_frame_delay; }
    int LocalFrameAdvantage() const { return _local_frame_advantage; }
    int LastReceivedFrame() const { return _last_received_input.frame; }
    size_t PendingOutput() const { return _pending_output.size(); }
    // What a peer must echo and carry: lets fuzzing reach past the handshake.
    uint32_t SyncRandom() const { return _sync.random; }
    uint16_t RemoteMagic() const { return _remote_magic_number; }

    bool OnLoopPoll() override;

private:
    enum State { Syncing = 0, Running = 2, Disconnected = 3 };
    struct QueueEntry {
        uint32_t queue_time = 0;
        sockaddr_in dest_addr{};
        std::unique_ptr<UdpMsg> msg;
    };

    void SendMsg(std::unique_ptr<UdpMsg> msg);
    void PumpSendQueue();
    void PumpReceiveQueue();
    void SendNow(const sockaddr_in& dest, UdpMsg& msg);
    void SendSyncRequest();
    void SendPendingOutput();
    void QueueEvent(const Event& event);
    void HandleMsg(const UdpMsg* msg);
    void LogMsg(const char* prefix, const UdpMsg* msg) const;
    void PopAcknowledged(int ack_generation, int ack_frame);
    uint32_t SimulatedDelay();

    bool OnInvalid(const UdpMsg* msg);
    bool OnSyncRequest(const UdpMsg* msg);
    bool OnSyncReply(const UdpMsg* msg);
    bool OnInput(const UdpMsg* msg);
    bool OnQualityReport(const UdpMsg* msg);
    bool OnQualityReply(const UdpMsg* msg);
    bool OnKeepAlive(const UdpMsg* msg);
    bool OnInputAck(const UdpMsg* msg);

    Udp* _udp = nullptr;                   // not owned; null when inactive
    Poll* _poll = nullptr;                 // registered with, to leave on destruction
    sockaddr_in _peer_addr{};
    uint16_t _magic_number = 0;
    uint16_t _remote_magic_number = 0;
    int _queue = -1;                       // player index, or 1000 + spectator index
    bool _local = false;
    bool _connected = false;
    int _start_frame = -1;
    int _first_sent_frame = -1;            // the start frame, or the frame before (SendFromFrameBeforeStart)
    int _first_received_frame = -1;        // likewise for inputs taken from the peer
    int _send_latency = 0;                 // ms
    int _oop_percent = 0;
    struct {
        uint32_t send_time = 0;
        sockaddr_in dest_addr{};
        std::unique_ptr<UdpMsg> msg;
    } _oo_packet;
    std::deque<QueueEntry> _send_queue;
    std::deque<QueueEntry> _receive_queue;
    int _round_trip_time = 0;
    int _packets_sent = 0;
    int _bytes_sent = 0;
    int _kbps_sent = 0;
    uint32_t _stats_start_time = 0;
    ConnectStatus* _local_connect_status = nullptr;  // the backend's four entries
    ConnectStatus _peer_connect_status[kMaxPlayers];
    int* _start_frames = nullptr;                    // the backend's four, or null
    State _current_state = Syncing;
    struct {
        uint32_t roundtrips_remaining = 0;
        uint32_t random = 0;
        bool received_request = false;
    } _sync;
    struct {
        uint32_t last_quality_report_time = 0;
        uint32_t last_network_stats_interval = 0;
        uint32_t last_input_packet_recv_time = 0;     // the input timer
    } _running;
    int _local_frame_advantage = 0;
    int _local_frame_rate = 60;
    int _remote_frame_rate = 60;
    int _local_frame_delay = 0;
    int _remote_frame_delay = 0;
    std::deque<GameInput> _pending_output;
    GameInput _last_received_input;
    int _receive_limit = INT_MAX;          // last frame taken from the peer
    uint32_t _last_input_received_time = 0;
    GameInput _last_sent_input;
    GameInput _last_acked_input;
    uint32_t _last_send_time = 0;
    uint32_t _last_recv_time = 0;
    uint32_t _sync_request_time = 0;
    uint32_t _shutdown_timeout = 0;
    int _disconnect_timeout = 0;
    int _disconnect_notify_start = 0;
    bool _disconnect_notify_sent = false;
    bool _disconnect_event_sent = false;
    uint16_t _next_send_seq = 0;
    uint16_t _next_recv_seq = 0;
    TimeSync _timesync;
    std::deque<Event> _event_queue;
    unsigned _game_id = 0;
};

}  // namespace Rollback
