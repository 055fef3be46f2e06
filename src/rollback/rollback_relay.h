// The player's side of the relay server's protocol: round-trip pings, the room
// request with the player token, the answer (room size, this player's index, a
// late-join frame), start agreement, chat, preferences, dropped and joining
// players, checksum and frame reports, and game states in slices for late joiners.
// Reliable messages are resent on every poll until the server acknowledges them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <vector>

#include "rollback/rollback_peer_msg.h"
#include "rollback/rollback_udp.h"

namespace Rollback {

class UdpRelayProtocol : public IPollSink {
public:
    struct Event {
        enum Type {
            kConnected = 0,
            kConnectionRejected = 1,
            kGameFull = 2,
            kStartGame = 3,
            kEndGame = 4,
            kNotSupportedProtocolVersion = 5,
            kChatMsg = 6,
            kPlayerPrefs = 7,
            kHighLatency = 8,
            kDropPlayer = 9,
            kJoinPlayer = 10,
            kStateRequest = 11,
            kGameState = 12,
        };
        int type = kConnected;
        int room_size = 0, player_index = 0, late_join_frame = -1, connected_mask = 0;  // kConnected
        int mask = 0;            // kStartGame
        int sequence = 0;        // ordered events
        uint8_t reason = 0;      // kNotSupportedProtocolVersion
        char text[kRelayTextSize + 1] = {};
        int sender = 0, addressee = 0;   // kChatMsg
        int player = 0, frame = 0;       // drops, joins, state requests, game states
        int generation = 0;
        bool compressed = false;
        std::vector<uint8_t> data;       // preferences or a whole game state
    };
    static const char* EventName(int type);

    UdpRelayProtocol(Udp* udp, unsigned game_id, uint32_t ip, uint16_t port, int64_t room_id, bool prefs_required);
    ~UdpRelayProtocol() override = default;

    int SetPlayerToken(const char* token);
    void SendStartGameRequest(unsigned players_mask);
    void SendChecksumReport(int frame, int checksum);
    void SendPlayerDropped(int player);
    void SendFrameReport(int frame);
    void SendGameState(int frame, int generation, const uint8_t* data, int size, bool compressed);
    void SendChatMsg(const char* text, int to);
    void SetPlayerPrefs(const char* data, unsigned size);
    void SendRoomInfoRequest();
    void SendPing();
    void SetExtraNetworkLatency(int ms) { _latency = ms; }

    void OnMsg(const UdpRelayMsg* msg);
    bool GetEvent(Event& event);
    bool OnLoopPoll() override;

    bool IsConnected() const { return _state == 4; }
    int State() const { return _state; }
    float AverageRoundTrip() const { return _rtt_average; }
    bool SendsFrom(const sockaddr_in& from) const;

private:
    struct Waiting {
        uint32_t send_time = 0;
        std::unique_ptr<UdpRelayMsg> msg;
    };
    struct Ordered {
        int sequence;
        std::shared_ptr<Event> event;
        bool operator>(const Ordered& o) const { return sequence > o.sequence; }
    };
    using OrderHeap = std::priority_queue<Ordered, std::vector<Ordered>, std::greater<Ordered>>;

    void SendReliableMsg(std::unique_ptr<UdpRelayMsg> msg);
    void SendUnreliableMsg(std::unique_ptr<UdpRelayMsg> msg);
    void ProcessSendQueue();
    void Write(const UdpRelayMsg& msg);
    void HandleMsg(const UdpRelayMsg* msg);
    void HandleReliable(const UdpRelayMsg* msg);
    void OnMsgAck(uint32_t id);
    void OnPong(uint32_t ping);
    void OnStateSlice(const UdpRelayMsg* msg);
    void QueueEvent(Event event);
    void ReleaseOrdered(int key);
    void LogMsg(const char* prefix, const UdpRelayMsg* msg) const;
    uint32_t SimulatedDelay();

    Udp* _udp;                          // not owned
    unsigned _game_id;
    sockaddr_in _server{};
    int64_t _room_id;
    bool _prefs_required;
    uint8_t _token[16] = {};
    uint32_t _next_message_id = 0;
    std::map<int, uint32_t> _expected_sequence{{6, 0}, {7, 0}};   // ordering keys
    std::map<int, uint32_t> _outgoing_sequence{{11, 0}, {12, 0}}; // chat; preferences and start requests
    uint32_t _last_chat_send_time = 0;
    bool _chat_sent = false;
    int _state = 0;                     // 0 to 4: pinging, waiting for a pong, asked, connected
    std::map<uint32_t, Waiting> _msg_by_id;
    std::deque<Waiting> _receive_queue;
    std::deque<Event> _event_queue;
    std::map<int, OrderHeap> _ordering;
    std::set<uint32_t> _seen_ids;       // reliable messages from the server already handled
    int _pings_sent = 0;
    int _pongs_received = 0;
    int _rtt_samples[10] = {};
    int _rtt_sum = 0;
    int _rtt_count = 0;
    float _rtt_average = 0;
    uint32_t _last_ping_time = 0;
    int _latency = 0;                   // simulated, ms
    int _waiting_game_state_frame = -1;
    int _slice_count = 0;
    std::vector<bool> _missing_slices;
    std::vector<std::unique_ptr<UdpRelayMsg>> _slices;
    int _received_slices = 0;
};

}  // namespace Rollback
