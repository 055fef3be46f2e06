// The peer-to-peer backend: players, the frame loop, the room, start agreement,
// joins, drops and game states for late joiners.
#include "rollback/rollback_p2p.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {

constexpr int kNoMinimum = 0x0EFFFFFF;
constexpr int kRecommendationInterval = 240;
constexpr unsigned UDP_MSG_MAX_PLAYERS = kMaxPlayers;  // the players a peer message can name

uint32_t NowMs() { return RollbackPlatform::GetCurrentTimeMS(); }

void ResetStatus(ConnectStatus& status)
{
    status.word = 0;
    status.set_generation(-1);
    status.last_frame = -1;
}

}  // namespace

// ---------------------------------------------------------------- construction

Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, const char*, int input_size, unsigned game_id,
                                   const char* relay_host, unsigned short relay_port, long long room_id,
                                   bool manual_start, bool prefs_required)
    : _callbacks(listener),
      _sync(_local_connect_status),
      _input_size(input_size),
      _game_id(game_id),
      _relay_port(relay_port),
      _room_id(room_id),
      _manual_start(manual_start),
      _prefs_required(prefs_required)
{
    for (ConnectStatus& status : _local_connect_status) ResetStatus(status);
    std::fill(std::begin(_frame_rate_samples), std::end(_frame_rate_samples), 60);
    _udp.InitSocket(0, &_poll, this);
    if (!relay_host || !ParseAddress(relay_host, _relay_ip)) Log("Failed to parse relay address %s\n", relay_host);
    _relay = std::make_unique<UdpRelayProtocol>(&_udp, game_id, _relay_ip, relay_port, room_id, prefs_required);
    _poll.RegisterLoop(_relay.get());
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

void Peer2PeerBackend::InitEndpoint(UdpProtocol& endpoint, int queue, uint32_t ip, uint16_t port)
{
    endpoint.Init(&_udp, _poll, queue, ip, port, _local_connect_status, _start_frames, _game_id);
    endpoint.SetDisconnectTimeout(_disconnect_timeout);
    endpoint.SetDisconnectNotifyStart(_disconnect_notify_start);
    endpoint.Synchronize();
}

void Peer2PeerBackend::RaisePlayerEvent(int code, int player)
{
    Event event{};
    event.code = code;
    event.u.player.player = player;
    Raise(event);
}

int Peer2PeerBackend::AddPlayer(Player& player, int& handle)
{
    if (player.type == kPlayerSpectator) {
        if (_num_spectators == kMaxSpectators) return kResultTooManySpectators;
        if (!_synchronizing) return kResultInvalidRequest;
        // Spectators get every player's input of a frame in one record.
        if (_num_players * _input_size > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS) return kResultInvalidRequest;
        const int index = _num_spectators++;
        InitEndpoint(_spectators[index], 1000 + index, player.ip, player.port);
        return kResultOk;
    }
    if (player.player_num < 1 || player.player_num > _num_players) return kResultPlayerOutOfRange;
    handle = player.player_num - 1;
    if (player.type == kPlayerRemote) {
        _synchronizing = true;
        InitEndpoint(_endpoints[handle], handle, player.ip, player.port);
    } else {
        _local_player_handle = handle;
        _endpoints[handle].SetLocal(true);
    }
    return kResultOk;
}

// ---------------------------------------------------------------- the room

void Peer2PeerBackend::DelayedInit(unsigned num_players, unsigned local_player, unsigned connected_mask)
{
    Log("Delayed Init num_players: %u, local_player: %u.\n", num_players, local_player);
    ROLLBACK_ASSERT(num_players > 0);
    ROLLBACK_ASSERT(num_players <= UDP_MSG_MAX_PLAYERS);
    _num_players = int(num_players);
    _local_player_handle = int(local_player);
    Sync::Config config;
    config.listener = _callbacks;
    config.num_prediction_frames = 8;
    config.num_players = _num_players;
    config.input_size = _input_size;
    _sync.Init(config);
    _sync.SetFrameDelay(_local_player_handle, -1);
    _endpoints.reset(new UdpProtocol[size_t(_num_players)]);
    for (ConnectStatus& status : _local_connect_status) ResetStatus(status);
    std::fill(std::begin(_start_frames), std::end(_start_frames), 0);
    // Every player, this side's own too: its endpoint is made inactive and local below.
    for (int i = 0; i < _num_players; ++i) {
        Player player{kPlayerRemote, i + 1, _relay_ip, _relay_port};
        int handle = 0;
        AddPlayer(player, handle);
    }
    if (connected_mask) PurgeUnconnectedPeers(connected_mask);
    _endpoints[_local_player_handle].Deactivate();
    _endpoints[_local_player_handle].SetLocal(true);
    _initialized = true;
}

void Peer2PeerBackend::PurgeUnconnectedPeers(unsigned connected_mask)
{
    for (int i = 0; i < _num_players; ++i) {
        if (connected_mask & (1u << i)) continue;
        // This side's own player stays whatever the mask says: marked disconnected, it
        // would play without its inputs here while the peers play with them.
        if (i == _local_player_handle) continue;
        // A player with inputs in the game already is past a start-time purge; dropping
        // it here would skip the queue's disconnection and the re-run from its last frame.
        if (_local_connect_status[i].last_frame != -1) continue;
        Log("Disconnecting endpoint: %u.\n", unsigned(i));
        _endpoints[i].Disconnect();
        _local_connect_status[i].set_disconnected(true);
    }
}

void Peer2PeerBackend::PollRelayEvents()
{
    UdpRelayProtocol::Event event;
    while (_relay->GetEvent(event)) OnUdpRelayProtocolEvent(event);
}

void Peer2PeerBackend::OnUdpRelayProtocolEvent(UdpRelayProtocol::Event& e)
{
    Event event{};
    switch (e.type) {
        case UdpRelayProtocol::Event::kConnected: {
            // The room is already made: a second answer would make every endpoint and
            // queue anew under a running session. It is dropped.
            if (_initialized) return;
            // A room this side cannot hold, or a place outside it, would break the
            // backend's tables: the connection is refused as a rejected one, so that
            // the game stops waiting for it (the room is not known to be full).
            if (e.room_size < 1 || e.room_size > kMaxPlayers || e.player_index < 0 ||
                e.player_index >= e.room_size) {
                event.code = kEventRelayRejected;
                Raise(event);
                return;
            }
            DelayedInit(unsigned(e.room_size), unsigned(e.player_index), unsigned(e.connected_mask));
            const int f = e.late_join_frame;
            if (f >= 0) {
                _start_received = true;
                _state_received = false;
                _sync.SetStartFrame(f);
                _start_frames[_local_player_handle] = f;
                _join_frames.insert(f);
                for (int i = 0; i < _num_players; ++i) {
                    if (!(unsigned(e.connected_mask) & (1u << i))) continue;
                    _local_connect_status[i].last_frame = f - 1;
                    // A state of frame f - 1 is run forward through frame f - 1 with the
                    // inputs every other player had there: their queues take that frame
                    // too, and their links take it (ReceiveFromFrameBeforeStart).
                    const bool carried = i != _local_player_handle && f >= 1;
                    _sync.SetLastAddedFrame(i, carried ? f - 2 : f - 1);
                    _endpoints[i].SetStartState(f);
                    if (carried) _endpoints[i].ReceiveFromFrameBeforeStart();
                }
                _next_checksum_frame = f + 1;
            }
            event.code = kEventRelayConnected;
            event.u.relay_connected.local_player = _local_player_handle;
            event.u.relay_connected.num_players = _num_players;
            event.u.relay_connected.late_join_frame = f;
            Raise(event);
            return;
        }
        case UdpRelayProtocol::Event::kConnectionRejected: event.code = kEventRelayRejected; break;
        case UdpRelayProtocol::Event::kGameFull: event.code = kEventRoomFull; break;
        case UdpRelayProtocol::Event::kHighLatency: event.code = kEventHighLatency; break;
        case UdpRelayProtocol::Event::kEndGame:
            event.code = kEventGameEnded;
            memcpy(event.u.game_ended.text, e.text, kMaxEventText);
            break;
        case UdpRelayProtocol::Event::kNotSupportedProtocolVersion:
            event.code = kEventUnsupportedVersion;
            event.u.unsupported_version.reason = e.reason;
            memcpy(event.u.unsupported_version.text, e.text, kMaxEventText);
            break;
        case UdpRelayProtocol::Event::kChatMsg:
            event.code = kEventChat;
            event.u.chat.sender = e.sender;
            event.u.chat.to = e.addressee;
            memcpy(event.u.chat.text, e.text, kMaxChatText);
            break;
        case UdpRelayProtocol::Event::kPlayerPrefs:
            event.code = kEventPlayerPrefs;
            event.u.prefs.player = e.player;
            event.u.prefs.length = int(std::min<size_t>(e.data.size(), kMaxPlayerPrefs));
            memcpy(event.u.prefs.data, e.data.data(), size_t(event.u.prefs.length));
            break;
        case UdpRelayProtocol::Event::kStartGame:
            if (_synchronizing && _initialized) {
                _start_received = true;
                PurgeUnconnectedPeers(unsigned(e.mask));
                CheckInitialSync();
            }
            return;
        case UdpRelayProtocol::Event::kDropPlayer:
            // One naming no player of the room is ignored: it names no endpoint to reset.
            if (_initialized && e.player >= 0 && e.player < _num_players && ResetRemotePlayer(e.player))
                _relay->SendPlayerDropped(e.player);
            return;
        case UdpRelayProtocol::Event::kJoinPlayer: {
            const int p = e.player;
            const int frame = e.frame;
            // A join the room cannot take is dropped.
            if (!_initialized || p < 0 || p >= _num_players || p == _local_player_handle) return;
            if (_endpoints[p].IsConnected() || _endpoints[p].IsRunning()) return;
            if (frame <= _sync.GetFrameCount()) return;
            _synchronizing = true;
            ResetRemotePlayer(p);
            _local_connect_status[p].last_frame = frame - 1;
            _start_frames[p] = frame;
            _join_frames.insert(frame);
            _sync.SetLastAddedFrame(p, frame - 1);
            // The joiner's first input continues this generation: a prediction made for it
            // before it arrives is then checked like any other.
            _sync.SetLastAddedGenerationForFrame(p, _sync.GetCurrentGeneration(), frame - 1);
            _endpoints[p].SetStartState(frame);
            // The joiner may run the frame before its join frame again: it gets this
            // side's input of that frame too.
            if (frame >= 1) _endpoints[p].SendFromFrameBeforeStart();
            // Until the joiner speaks, count it as holding every input before its join frame
            // (what it will report), and every link as holding the joiner's: otherwise the
            // confirmed frame stalls until the joiner speaks, and spectators with it.
            for (int i = 0; i < _num_players; ++i) {
                if (!_local_connect_status[i].disconnected()) _endpoints[p].RaisePeerLastFrame(i, frame - 1);
                if (i != p) _endpoints[i].RaisePeerLastFrame(p, frame - 1);
            }
            return;
        }
        case UdpRelayProtocol::Event::kStateRequest:
            if (!_initialized) return;
            _requested_state_frames.insert(e.frame < 0 ? _sync.GetLastConfirmedFrame() : e.frame);
            return;
        case UdpRelayProtocol::Event::kGameState: {
            if (!_initialized || e.frame < _sync.GetFrameCount() - 1) return;
            // Nor one from ahead: loading goes back and re-runs, it cannot go forward, and
            // this side would skip inputs its peers wait for (dropped, not the assertion).
            if (e.frame > _sync.GetFrameCount()) return;
            std::vector<uint8_t> state;
            if (e.compressed) {
                unsigned char* out = nullptr;
                unsigned out_size = 0;
                if (!_callbacks->decompress_game_state(e.data.data(), unsigned(e.data.size()), out, out_size) ||
                    !out)
                    return;
                state.assign(out, out + out_size);
                _callbacks->free_buffer(out);
            } else {
                state = e.data;
            }
            if (state.empty()) return;
            _sync.SetSavedState(e.generation, e.frame, reinterpret_cast<const char*>(state.data()), int(state.size()));
            _state_received = true;
            _sync.SetStartGeneration(e.generation);
            _sync.AdjustSimulation(e.frame);
            // The queues end on the frame before a join frame's state, or, for the players
            // already in the game, one frame earlier: that entry takes the generation too, or
            // the first remote input would look like a new generation and skip the check of
            // the prediction this side already ran on (only the queue's last entry takes it).
            for (int i = 0; i < _num_players; ++i)
                for (int before = 0; before <= 2; ++before)
                    _sync.SetLastAddedGenerationForFrame(i, e.generation, e.frame - before);
            return;
        }
        default: return;
    }
    Raise(event);
}

bool Peer2PeerBackend::ResetRemotePlayer(int player)
{
    if (!_synchronizing) return false;
    _sync.ResetQueue(player);
    ResetStatus(_local_connect_status[player]);
    const int start = _start_frames[player];
    bool shared = false;
    for (int i = 0; i < _num_players; ++i) shared |= i != player && _start_frames[i] == start;
    if (!shared) _join_frames.erase(start);
    _start_frames[player] = 0;
    for (int i = 0; i < _num_players; ++i) _endpoints[i].ResetPeerConnectStatus(player);
    _endpoints[player].Reset();
    _endpoints[player].Activate(&_udp);
    _endpoints[player].Synchronize();
    return true;
}

unsigned Peer2PeerBackend::ConnectedMask() const
{
    unsigned mask = 0;
    for (int i = 0; i < _num_players; ++i)
        if (_endpoints[i].IsLocal() || _endpoints[i].IsConnected()) mask |= 1u << i;
    return mask;
}

void Peer2PeerBackend::CheckInitialSync()
{
    if (!_initialized || !_synchronizing) return;
    if ((_manual_start || _prefs_required) && !_start_received) return;
    if (!_state_received) return;
    for (int i = 0; i < _num_players; ++i) {
        const UdpProtocol& endpoint = _endpoints[i];
        if (endpoint.IsActive() && !_local_connect_status[i].disconnected() && !endpoint.IsRunning()) return;
    }
    for (int i = 0; i < _num_spectators; ++i)
        if (_spectators[i].IsActive() && !_spectators[i].IsRunning()) return;
    if (!_callbacks->is_ready_to_start()) return;
    if (!_start_received) {
        // Once: the relay resends it until the server has it.
        if (!_start_requested) _relay->SendStartGameRequest(ConnectedMask());
        _start_requested = true;
        return;
    }
    if (!_running_event_raised) {
        Event event{};
        event.code = kEventRunning;
        Raise(event);
        _running_event_raised = true;
    }
    _synchronizing = false;
}

int Peer2PeerBackend::StartGame()
{
    if (_synchronizing) _relay->SendStartGameRequest(ConnectedMask());
    return kResultOk;
}

void Peer2PeerBackend::SendGameState()
{
    while (!_requested_state_frames.empty()) {
        const int frame = *_requested_state_frames.begin();
        if (frame > _sync.GetLastSavedFrameNumber()) return;
        // A state is served once every input before it is confirmed: one run on predicted
        // inputs would put the joiner on another game, and no rollback of its own mends that.
        if (frame - 1 > _sync.GetLastConfirmedFrame()) return;
        _requested_state_frames.erase(_requested_state_frames.begin());
        // A frame that has left the ring can no longer be served.
        if (!_sync.HasSavedFrame(frame)) continue;
        Sync::SavedFrame& saved = _sync.GetSavedState(frame);
        unsigned char* out = nullptr;
        unsigned compressed_size = 0;
        if (!_callbacks->compress_game_state(saved.state, unsigned(saved.state_size), out, compressed_size) || !out)
            continue;
        ROLLBACK_ASSERT(compressed_size <= kMaxSlices * kMaxGameStateSliceSize);
        if (compressed_size > 0) _relay->SendGameState(frame, saved.generation, out, int(compressed_size), true);
        _callbacks->free_buffer(out);
    }
}

// ---------------------------------------------------------------- endpoint events

void Peer2PeerBackend::PollUdpProtocolEvents()
{
    UdpProtocol::Event event;
    for (int i = 0; i < _num_players; ++i)
        while (_endpoints[i].GetEvent(event)) OnUdpProtocolPeerEvent(event, i);
    for (int i = 0; i < _num_spectators; ++i)
        while (_spectators[i].GetEvent(event)) OnUdpProtocolSpectatorEvent(event, i);
}

void Peer2PeerBackend::OnUdpProtocolEvent(const UdpProtocol::Event& e, int player)
{
    Event event{};
    switch (e.type) {
        case UdpProtocol::Event::Connected: RaisePlayerEvent(kEventConnected, player); break;
        case UdpProtocol::Event::Synchronizing:
            event.code = kEventSynchronizing;
            event.u.synchronizing.player = player;
            event.u.synchronizing.count = e.synchronizing.count;
            event.u.synchronizing.total = e.synchronizing.total;
            Raise(event);
            break;
        case UdpProtocol::Event::Synchronized:
            RaisePlayerEvent(kEventSynchronized, player);
            CheckInitialSync();
            break;
        case UdpProtocol::Event::NetworkInterrupted:
            event.code = kEventInterrupted;
            event.u.interrupted.player = player;
            event.u.interrupted.ms_left = e.disconnect_timeout;
            Raise(event);
            break;
        case UdpProtocol::Event::NetworkResumed: RaisePlayerEvent(kEventResumed, player); break;
        default: break;
    }
}

void Peer2PeerBackend::OnUdpProtocolPeerEvent(const UdpProtocol::Event& e, int player)
{
    OnUdpProtocolEvent(e, player);
    if (e.type == UdpProtocol::Event::Disconnected) {
        DisconnectPlayer(player);
        return;
    }
    if (e.type != UdpProtocol::Event::Input || _local_connect_status[player].disconnected()) return;
    GameInput input = e.input;
    const int current_generation = _local_connect_status[player].generation();
    const int current_frame = _local_connect_status[player].last_frame;
    // An older generation may only carry on where the last input left off.
    if (!(current_generation <= input.generation || input.frame == current_frame + 1)) return;
    // An input of another size would break the queue's size check and stop the program.
    if (input.size != _input_size) return;
    const int frame = input.frame;
    const int generation = input.generation;
    _sync.AddRemoteInput(player, input);
    Log("setting remote connect status for queue %d to %d\n", player, frame);
    _local_connect_status[player].set_generation(generation);
    _local_connect_status[player].last_frame = frame;
}

void Peer2PeerBackend::OnUdpProtocolSpectatorEvent(const UdpProtocol::Event& e, int index)
{
    OnUdpProtocolEvent(e, 1000 + index);
    if (e.type == UdpProtocol::Event::Disconnected) {
        _spectators[index].Disconnect();
        RaisePlayerEvent(kEventDisconnected, 1000 + index);
    }
}

// ---------------------------------------------------------------- the frame loop

std::vector<bool> Peer2PeerBackend::GetActivePlayers(int frame) const
{
    std::vector<bool> active(size_t(_num_players), false);
    for (int i = 0; i < _num_players; ++i) {
        if (i == _local_player_handle)
            active[size_t(i)] = true;
        else if (_endpoints[i].IsRunning())
            active[size_t(i)] = _endpoints[i].StartFrame() < frame;
    }
    return active;
}

int Peer2PeerBackend::DoPoll()
{
    if (!_relay->IsConnected()) {
        _poll.Pump();
        return kResultOk;
    }
    if (_sync.InRollback()) return kResultOk;
    _poll.Pump();
    PollRelayEvents();
    if (!_initialized) return kResultOk;
    PollUdpProtocolEvents();
    if (_synchronizing) {
        CheckInitialSync();
        return kResultOk;
    }

    const int frame = _sync.GetFrameCount();
    if (_adaptive_delay && frame % 60 == 0 && _local_player_handle >= 0) {
        int rtt = int(_relay->AverageRoundTrip() * 2);
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[i].IsConnected()) rtt = std::min(rtt, _endpoints[i].RoundTripTime());
        const int base = (rtt / 2) * 60 / 1000;
        int extra = 0;
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[i].IsConnected()) extra = std::max(extra, base - _endpoints[i].RemoteFrameDelay());
        _sync.AdjustFrameDelay(_local_player_handle, base + extra);
    }

    _sync.CheckSimulation();
    SendGameState();

    SampleFrameRate(frame, NowMs());
    const int local_delay = _local_player_handle >= 0 ? _sync.GetFrameDelay(_local_player_handle) : 0;
    for (int i = 0; i < _num_players; ++i) {
        _endpoints[i].SetLocalFrameRate(AverageFrameRate());
        _endpoints[i].SetLocalFrameDelay(frame, local_delay);
    }

    const int confirmed = _num_players < 3 ? Poll2Players() : PollNPlayers();

    // With every player gone there is no confirmed frame to report or push.
    const bool any_confirmed = confirmed != kNoMinimum && confirmed >= 0;
    if (any_confirmed) {
        if (_report_checksum && _next_checksum_frame <= confirmed &&
            _next_checksum_frame <= _sync.GetLastSavedFrameNumber()) {
            int checksum = 0;
            if (_sync.TryGetChecksum(_next_checksum_frame, checksum)) {
                Log("Report checksum of confirmed frame: %i, checksum: %i.\n", _next_checksum_frame, checksum);
                _relay->SendChecksumReport(_next_checksum_frame, checksum);
            }
            if (_next_checksum_frame < _sync.GetCurrentGeneration() + 10)
                ++_next_checksum_frame;
            else
                _next_checksum_frame = (_next_checksum_frame / 60 + 1) * 60;
        }
    }
    Log("last confirmed frame in p2p backend is %d.\n", confirmed);
    if (any_confirmed) {
        const int total_min_confirmed = confirmed;
        ROLLBACK_ASSERT(total_min_confirmed != INT_MAX);
        if (_num_spectators > 0) {
            std::vector<uint8_t> all(size_t(_num_players * _input_size));
            while (_next_spectator_frame <= confirmed) {
                Log("pushing frame %d to spectators.\n", _next_spectator_frame);
                _sync.GetConfirmedInputs(all.data(), int(all.size()), _next_spectator_frame);
                GameInput input;
                input.init(all.data(), int(all.size()));
                input.generation = 0;
                input.frame = _next_spectator_frame;
                for (int i = 0; i < _num_spectators; ++i) _spectators[i].SendInput(input);
                ++_next_spectator_frame;
            }
        }
        Log("setting confirmed frame in sync to %d.\n", confirmed);
        _sync.SetLastConfirmedFrame(confirmed);
    }

    if (frame > _next_recommended_sleep) {
        _next_recommended_sleep = frame + kRecommendationInterval;
        int wait = 0;
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[i].IsRunning()) wait = std::max(wait, _endpoints[i].RecommendFrameDelay());
        if (wait > 0) {
            _total_recommended_wait += wait;
            Event event{};
            event.code = kEventTimeSync;
            event.u.timesync.frames = wait;
            Raise(event);
        }
    }
    return kResultOk;
}

int Peer2PeerBackend::Poll2Players()
{
    int total_min_confirmed = kNoMinimum;
    for (int i = 0; i < _num_players; ++i) {
        bool peer_connected = true;
        int ignore = 0;
        if (_endpoints[i].IsRunning()) peer_connected = _endpoints[i].GetPeerConnectStatus(i, &ignore);
        if (!_local_connect_status[i].disconnected())
            total_min_confirmed = std::min(_local_connect_status[i].last_frame, total_min_confirmed);
        Log("  local endp: connected = %d, last_received = %d, total_min_confirmed = %d.\n",
            !_local_connect_status[i].disconnected(), _local_connect_status[i].last_frame, total_min_confirmed);
        if (!peer_connected && !_local_connect_status[i].disconnected()) {
            Log("disconnecting i %d by remote request.\n", i);
            DisconnectPlayerQueue(i, total_min_confirmed);
        }
        Log("  total_min_confirmed = %d.\n", total_min_confirmed);
    }
    return total_min_confirmed;
}

int Peer2PeerBackend::PollNPlayers()
{
    int total_min_confirmed = kNoMinimum;
    for (int queue = 0; queue < _num_players; ++queue) {
        bool queue_connected = true;
        int queue_min_confirmed = INT_MAX;
        Log("considering queue %d.\n", queue);
        for (int i = 0; i < _num_players; ++i) {
            if (!_endpoints[i].IsRunning()) {
                Log("  endpoint %d: ignoring... not running.\n", i);
                continue;
            }
            int last_received = 0;
            const bool connected = _endpoints[i].GetPeerConnectStatus(queue, &last_received);
            queue_connected = queue_connected && connected;
            queue_min_confirmed = std::min(last_received, queue_min_confirmed);
            Log("  endpoint %d: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", i, connected,
                last_received, queue_min_confirmed);
        }
        if (!_local_connect_status[queue].disconnected())
            queue_min_confirmed = std::min(_local_connect_status[queue].last_frame, queue_min_confirmed);
        Log("  local endp: connected = %d, last_received = %d, queue_min_confirmed = %d.\n",
            !_local_connect_status[queue].disconnected(), _local_connect_status[queue].last_frame, queue_min_confirmed);
        // A queue this side has disconnected reads as zero past its last frame: it holds
        // nothing back, even while peers that never saw it still call it connected.
        if (queue_connected) {
            if (!_local_connect_status[queue].disconnected())
                total_min_confirmed = std::min(queue_min_confirmed, total_min_confirmed);
        } else if (!_local_connect_status[queue].disconnected() ||
                   _local_connect_status[queue].last_frame > queue_min_confirmed) {
            Log("disconnecting queue %d by remote request.\n", queue);
            DisconnectPlayerQueue(queue, queue_min_confirmed);
        }
        Log("  total_min_confirmed = %d.\n", total_min_confirmed);
    }
    return total_min_confirmed;
}

void Peer2PeerBackend::SampleFrameRate(int frame, uint32_t now)
{
    if (frame % 30 != 0 || frame <= _last_sampled_frame) return;
    // A sample over no elapsed millisecond is not taken: its rate would be infinite, and
    // an infinite rate has no int.
    if (_last_sampled_frame >= 0 && now != _last_sampled_time) {
        _frame_rate_samples[_frame_rate_sample_count % 10] =
            int(double(frame - _last_sampled_frame) * 1000.0 / double(now - _last_sampled_time));
        ++_frame_rate_sample_count;
    }
    _last_sampled_frame = frame;
    _last_sampled_time = now;
}

int Peer2PeerBackend::AverageFrameRate() const
{
    int sum = 0;
    for (const int sample : _frame_rate_samples) sum += sample;
    return sum / 10;
}

void Peer2PeerBackend::DisconnectPlayerQueue(int queue, int sync_to)
{
    const int frame = _sync.GetFrameCount();
    _endpoints[queue].Disconnect();
    Log("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: %d).\n",
        queue, _local_connect_status[queue].last_frame, sync_to, frame);
    _local_connect_status[queue].set_disconnected(true);
    _local_connect_status[queue].last_frame = sync_to;
    // A peer may report a disconnect at a frame that has left the saved ring: there is
    // no state to load, and loading the slot would stop at the ring's check; nothing is
    // re-run then.
    if (sync_to >= 0 && sync_to < frame && _sync.HasSavedFrame(sync_to)) {
        Log("adjusting simulation to account for the fact that %d disconnected @ %d.\n", queue, sync_to);
        _sync.AdjustSimulation(sync_to);
        Log("finished adjusting simulation.\n");
    }
    RaisePlayerEvent(kEventDisconnected, queue);
    CheckInitialSync();
}

int Peer2PeerBackend::DisconnectPlayer(int handle)
{
    // A handle outside the room names no connect status to read.
    if (handle < 0 || handle >= _num_players) return kResultPlayerOutOfRange;
    if (_local_connect_status[handle].disconnected()) return kResultPlayerDisconnected;
    const int frame = _sync.GetFrameCount();
    if (handle == _local_player_handle) {
        Log("Disconnecting local player %d at frame %d by user request.\n", handle, frame);
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[i].IsActive()) DisconnectPlayerQueue(i, frame);
    } else {
        Log("Disconnecting queue %d at frame %d by user request.\n", handle, _local_connect_status[handle].last_frame);
        DisconnectPlayerQueue(handle, _local_connect_status[handle].last_frame);
    }
    return kResultOk;
}

int Peer2PeerBackend::AddLocalInput(int handle, void* values, int size)
{
    if (_sync.InRollback()) return kResultInRollback;
    if (_synchronizing) return kResultNotSynchronized;
    // Only the local player's input of the game's size: another player's would go into
    // that player's queue and out to the peers as this side's, and every peer drops an
    // input of another size.
    if (handle != _local_player_handle || handle < 0) return kResultPlayerOutOfRange;
    if (size != _input_size || !values) return kResultInvalidRequest;
    const int frame = _sync.GetFrameCount();
    GameInput input;
    input.init(values, size);
    std::vector<GameInput> queued;
    const int result = _sync.AddLocalInput(handle, input, GetActivePlayers(frame), &queued);
    if (result != kResultOk) return result;
    if (!queued.empty()) {
        const GameInput& last = queued.back();
        Log("setting local connect status for local queue %d to (%d, %d).\n", handle, last.generation, last.frame);
        _local_connect_status[handle].set_generation(last.generation);
        _local_connect_status[handle].last_frame = last.frame;
        for (const GameInput& q : queued)
            for (int i = 0; i < _num_players; ++i)
                if (i != handle && _endpoints[i].IsRunning()) _endpoints[i].SendInput(q);
        if (frame % 60 == 0) _relay->SendFrameReport(last.frame);
    }
    return kResultOk;
}

int Peer2PeerBackend::SyncInput(void* values, int size, int& disconnect_flags)
{
    if (_synchronizing) return kResultNotSynchronized;
    if (!values) return kResultInvalidRequest;
    if (_join_frames.count(_sync.GetFrameCount() + 1) && SyncOnFrame(false) != kResultOk)
        return kResultSyncOnFrameNotReached;
    disconnect_flags = _sync.SynchronizeInputs(values, size);
    return kResultOk;
}

int Peer2PeerBackend::SyncOnFrame(bool new_generation)
{
    // Before the room is known there is no player to sync on: the failed sync would
    // leave a rerun of frame 0 behind, and the game's first poll would load a frame that
    // was never saved.
    if (!_initialized) return kResultNotSynchronized;
    if (!_sync.SyncOnFrame(new_generation, GetActivePlayers(_sync.GetFrameCount())))
        return kResultSyncOnFrameNotReached;
    if (new_generation) {
        const int generation = _sync.GetCurrentGeneration();
        for (int i = 0; i < _num_players; ++i) {
            if (i == _local_player_handle || !_endpoints[i].IsRunning()) continue;
            if (_local_connect_status[i].generation() != generation)
                _local_connect_status[i].last_frame = _sync.GetFrameCount();
            _endpoints[i].OnNewGeneration(generation);
        }
        _next_checksum_frame = generation;
    }
    return kResultOk;
}

int Peer2PeerBackend::IncrementFrame()
{
    const int frame = _sync.GetFrameCount();
    Log("End of frame (%d)...\n", frame);
    if (_join_frames.count(frame + 1)) {
        for (int i = 0; i < _num_players; ++i) {
            if (_start_frames[i] != frame + 1) continue;
            Event event{};
            event.code = kEventPlayerJoined;
            event.u.joined.player = i;
            event.u.joined.frame = frame + 1;
            Raise(event);
        }
        _join_frames.erase(frame + 1);
    }
    _sync.IncrementFrame();
    DoPoll();
    return kResultOk;
}

// ---------------------------------------------------------------- settings and statistics

int Peer2PeerBackend::GetNetworkStats(NetworkStats& stats, int handle)
{
    stats = NetworkStats{};
    if (handle < 0 || handle >= _num_players) return kResultPlayerOutOfRange;
    _endpoints[handle].GetNetworkStats(stats);
    return kResultOk;
}

int Peer2PeerBackend::SetFrameDelay(int frames)
{
    if (frames < 0) {
        _adaptive_delay = true;
        return kResultOk;
    }
    _adaptive_delay = false;
    if (_initialized && _local_player_handle >= 0) _sync.SetFrameDelay(_local_player_handle, frames);
    return kResultOk;
}

int Peer2PeerBackend::SetDisconnectTimeout(int ms)
{
    _disconnect_timeout = ms;
    for (int i = 0; i < _num_players; ++i)
        if (_endpoints[i].IsActive()) _endpoints[i].SetDisconnectTimeout(ms);
    return kResultOk;
}

int Peer2PeerBackend::SetDisconnectNotifyStart(int ms)
{
    _disconnect_notify_start = ms;
    for (int i = 0; i < _num_players; ++i)
        if (_endpoints[i].IsActive()) _endpoints[i].SetDisconnectNotifyStart(ms);
    return kResultOk;
}

int Peer2PeerBackend::SetReportChecksum(bool on)
{
    _report_checksum = on;
    return kResultOk;
}

int Peer2PeerBackend::SendChatMsg(const char* text, int to)
{
    _relay->SendChatMsg(text, to);
    return kResultOk;
}

int Peer2PeerBackend::SetPlayerPrefs(char* data, unsigned size)
{
    if (!_prefs_required) return kResultInvalidRequest;
    if (_synchronizing) {
        if (size > unsigned(kMaxPlayerPrefs)) return kResultPrefsTooLong;
        _relay->SetPlayerPrefs(data, size);
    }
    return kResultOk;
}

int Peer2PeerBackend::SetPlayerToken(const char* token) { return _relay->SetPlayerToken(token); }

int Peer2PeerBackend::SetExtraNetworkLatency(int ms)
{
    for (int i = 0; i < _num_players; ++i)
        if (_endpoints[i].IsRunning()) _endpoints[i].SetSendLatency(ms);
    _relay->SetExtraNetworkLatency(ms);
    return kResultOk;
}

void Peer2PeerBackend::UpdateStats(Stats& stats)
{
    if (_num_players == 0) return;
    const uint32_t now = NowMs();
    if (_stats_snapshot.time == 0) {
        _stats_snapshot = {now ? now : 1, _udp.packets_sent, _udp.packets_received, _udp.bytes_sent,
                           _udp.bytes_received};
        return;
    }
    const uint32_t elapsed = now - _stats_snapshot.time;
    if (elapsed < 500) return;
    stats.send_kbps = (_udp.bytes_sent - _stats_snapshot.bytes_sent) * 8 / elapsed;
    stats.recv_kbps = (_udp.bytes_received - _stats_snapshot.bytes_received) * 8 / elapsed;
    stats.packets_sent_per_sec = (_udp.packets_sent - _stats_snapshot.packets_sent) * 1000 / elapsed;
    stats.packets_recv_per_sec = (_udp.packets_received - _stats_snapshot.packets_received) * 1000 / elapsed;
    stats.average_frame_rate = AverageFrameRate();
    stats.total_rollback_frames = _sync.TotalRollbackFrames();
    stats.rejected_inputs = _sync.RejectedInputs();
    stats.local_frame_delay = _local_player_handle >= 0 ? _sync.GetFrameDelay(_local_player_handle) : 0;
    stats.total_wait_frames = _total_recommended_wait;
    stats.relay_ping = int(_relay->AverageRoundTrip());
    stats.local_handle = _local_player_handle;
    stats.ResizePeers(_num_players - 1);
    int n = 0;
    for (int i = 0; i < _num_players && n < stats.num_peers; ++i) {
        if (!_endpoints[i].IsActive()) continue;
        stats.peers[n++] = {i, _endpoints[i].LocalFrameAdvantage(), _endpoints[i].RoundTripTime(),
                            _endpoints[i].RemoteFrameRate(), _endpoints[i].RemoteFrameDelay()};
    }
    _stats_snapshot = {now, _udp.packets_sent, _udp.packets_received, _udp.bytes_sent, _udp.bytes_received};
}

// ---------------------------------------------------------------- datagrams

void Peer2PeerBackend::OnMsg(sockaddr_in& from, UdpMsg* msg, int length)
{
    // Players speak through the relay; spectators speak to us directly.
    if (_relay->SendsFrom(from)) {
        for (int i = 0; i < _num_players; ++i) {
            if (_endpoints[i].HandlesMsg(from, msg)) {
                _endpoints[i].OnMsg(msg, length);
                return;
            }
        }
        return;
    }
    for (int i = 0; i < _num_spectators; ++i) {
        if (_spectators[i].HandlesMsg(from, msg)) {
            _spectators[i].OnMsg(msg, length);
            return;
        }
    }
}

void Peer2PeerBackend::OnRelayMsg(sockaddr_in& from, UdpRelayMsg* msg, int)
{
    // Only the server speaks the relay protocol: a datagram in its framing from anyone
    // else could drop players, end the game or pass a state, and is not heard.
    if (!_relay->SendsFrom(from)) return;
    Log("Received relay msg: %u, type: %u.\n", msg->message_id, unsigned(msg->type));
    _relay->OnMsg(msg);
}

}  // namespace Rollback
