// The networked backend: joins a room on the relay server, makes one peer endpoint
// per player (all addressed through the relay), synchronises with every peer,
// feeds local inputs to the peers and remote inputs to the synchroniser, works out
// the frame every player has confirmed, rolls back on wrong predictions, adapts the
// local frame delay, recommends waits, reports checksums, serves game states to
// late joiners, lets players join and drop, and pushes confirmed inputs to up to
// 32 spectators.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "rollback/rollback_peer.h"
#include "rollback/rollback_relay.h"
#include "rollback/rollback_session.h"
#include "rollback/rollback_sync.h"
#include "rollback/rollback_udp.h"

namespace Rollback {

class Peer2PeerBackend : public Backend, public Udp::Callbacks {
public:
    Peer2PeerBackend(SessionListener* listener, const char* game_name, int input_size, unsigned game_id,
                     const char* relay_host, unsigned short relay_port, long long room_id, bool manual_start,
                     bool prefs_required);
    ~Peer2PeerBackend() override;

    int DoPoll() override;
    int AddPlayer(Player& player, int& handle) override;
    int AddLocalInput(int handle, void* values, int size) override;
    int SyncInput(void* values, int size, int& disconnect_flags) override;
    int IncrementFrame() override;
    int DisconnectPlayer(int handle) override;
    int GetNetworkStats(NetworkStats& stats, int handle) override;
    int SetFrameDelay(int frames) override;
    int SetDisconnectTimeout(int ms) override;
    int SetDisconnectNotifyStart(int ms) override;
    int SetReportChecksum(bool on) override;
    int SyncOnFrame(bool new_generation) override;
    int StartGame() override;
    int SendChatMsg(const char* text, int to) override;
    int SetPlayerPrefs(char* data, unsigned size) override;
    using Backend::SetPlayerPrefs;
    int SetPlayerToken(const char* token) override;
    int SetExtraNetworkLatency(int ms) override;
    int GetLastConfirmedFrame() override { return _sync.GetLastConfirmedFrame(); }
    void UpdateStats(Stats& stats) override;

    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override;
    void OnRelayMsg(sockaddr_in& from, UdpRelayMsg* msg, int length) override;

    unsigned short LocalPort() const { return _udp.BoundPort(); }
    int NumPlayers() const { return _num_players; }
    int LocalPlayer() const { return _local_player_handle; }
    int FrameCount() const { return _sync.GetFrameCount(); }
    // One relay event, as the poll hands it over (tests hand them over directly).
    void OnUdpRelayProtocolEvent(UdpRelayProtocol::Event& event);
    // The poll's frame-rate sample at frame (every 30th) and time now (ms), and the
    // average of the last ten samples that the endpoints are given.
    void SampleFrameRate(int frame, uint32_t now);
    int AverageFrameRate() const;

private:
    void DelayedInit(unsigned num_players, unsigned local_player, unsigned connected_mask);
    void PollRelayEvents();
    void PollUdpProtocolEvents();
    void OnUdpProtocolEvent(const UdpProtocol::Event& event, int player);
    void OnUdpProtocolPeerEvent(const UdpProtocol::Event& event, int player);
    void OnUdpProtocolSpectatorEvent(const UdpProtocol::Event& event, int index);
    bool ResetRemotePlayer(int player);
    void PurgeUnconnectedPeers(unsigned connected_mask);
    void CheckInitialSync();
    void SendGameState();
    int Poll2Players();
    int PollNPlayers();
    void DisconnectPlayerQueue(int queue, int sync_to);
    std::vector<bool> GetActivePlayers(int frame) const;
    unsigned ConnectedMask() const;
    void Raise(const Event& event) { _callbacks->on_event(event); }
    void RaisePlayerEvent(int code, int player);
    void InitEndpoint(UdpProtocol& endpoint, int queue, uint32_t ip, uint16_t port);

    // Declared first so that it outlives every sink registered with it.
    Poll _poll;
    SessionListener* _callbacks;
    ConnectStatus _local_connect_status[kMaxPlayers];
    Sync _sync;
    Udp _udp;
    std::unique_ptr<UdpRelayProtocol> _relay;
    UdpProtocol _spectators[kMaxSpectators];
    int _num_spectators = 0;
    std::unique_ptr<UdpProtocol[]> _endpoints;
    int _input_size;
    bool _synchronizing = true;
    bool _initialized = false;
    bool _running_event_raised = false;
    int _num_players = 0;
    int _next_recommended_sleep = 0;
    int _total_recommended_wait = 0;
    int _next_spectator_frame = 0;
    int _next_checksum_frame = 0;
    bool _report_checksum = false;
    int _disconnect_timeout = 5000;
    int _disconnect_notify_start = 750;
    unsigned _game_id;
    uint32_t _relay_ip = 0;
    uint16_t _relay_port;
    struct {
        uint32_t time = 0;
        uint32_t packets_sent = 0, packets_received = 0, bytes_sent = 0, bytes_received = 0;
    } _stats_snapshot;
    int _local_player_handle = -1;
    [[maybe_unused]] long long _room_id;          // the relay protocol sends its own copy
    bool _manual_start;
    bool _prefs_required;
    bool _start_received = false;
    bool _start_requested = false;     // our start-game request went out
    bool _state_received = true;
    bool _adaptive_delay = false;
    int _frame_rate_samples[10];
    int _frame_rate_sample_count = 0;
    int _last_sampled_frame = -1;
    uint32_t _last_sampled_time = 0;
    std::set<int> _requested_state_frames;
    int _start_frames[kMaxPlayers] = {};
    std::set<int> _join_frames;
};

}  // namespace Rollback
