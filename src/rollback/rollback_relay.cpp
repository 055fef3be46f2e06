// The relay protocol.
#include "rollback/rollback_relay.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {

// Talks to the relay server over a shared Udp and turns its datagrams into Events that the caller
// drains with GetEvent. OnLoopPoll drives everything: it hands over delayed input, rewrites what
// is still unacknowledged in _msg_by_id, then advances the handshake in _state. Input goes from
// OnMsg through HandleMsg, which acknowledges and drops duplicates, to HandleReliable and
// QueueEvent, where chat, start-game and preferences are put back in sequence. Outgoing messages
// wait in _msg_by_id under their id until OnMsgAck erases them. A simulated latency above zero
// routes both directions through timed queues.
uint32_t RelayNowMs() { return RollbackPlatform::GetCurrentTimeMS(); }

// Silence longer than this after a handshake ping sends _state back to 0, so the ping count begins
// again from nothing.
constexpr uint32_t kPongTimeout = 2000;
constexpr uint32_t kConnectedPingInterval = 1000;
// Minimum gap between two chat datagrams, resends included.
constexpr uint32_t kChatSpacing = 100;
// Each of these pings must be answered before the next goes out, so the room request leaves with a
// round-trip average already measured.
constexpr int kPingsBeforeRequest = 3;
constexpr uint32_t kMaxRoundTrip = 60000;  // ms

// Kept and resent until acknowledged. A frame report is not acknowledged by the server
// (it travels unreliably): kept, it would be resent on every poll for ever.
bool IsReliable(uint8_t type)
{
    // Unreliable types enter _msg_by_id when latency is simulated; this test then lets
    // ProcessSendQueue erase them after a single write.
    return type != UdpRelayMsg::Ping && type != UdpRelayMsg::Pong && type != UdpRelayMsg::MsgAck &&
           type != UdpRelayMsg::FrameReport;
}

// Ordered events share a key: chat has its own, start-game and preferences share one.
int OrderKey(int type) { return type == UdpRelayProtocol::Event::kChatMsg ? 6 : 7; }

}  // namespace

// The table is indexed by the enum value, so its order must follow Event::Type exactly, and a type
// added after kGameState needs both a name here and a new upper bound in the check.
const char* UdpRelayProtocol::EventName(int type)
{
    static const char* const names[] = {"kConnected",   "kConnectionRejected", "kGameFull",
                                        "kStartGame",   "kEndGame",            "kNotSupportedProtocolVersion",
                                        "kChatMsg",     "kPlayerPrefs",        "kHighLatency",
                                        "kDropPlayer",  "kJoinPlayer",         "kStateRequest",
                                        "kGameState"};
    return type >= 0 && type <= Event::kGameState ? names[type] : "unknown event";
}

UdpRelayProtocol::UdpRelayProtocol(Udp* udp, unsigned game_id, uint32_t ip, uint16_t port, int64_t room_id,
                                   bool prefs_required)
    : _udp(udp), _game_id(game_id), _room_id(room_id), _prefs_required(prefs_required)
{
    // ip is stored as it comes and must already be in network byte order, while port is in host
    // order and is converted here. SendsFrom compares the raw fields, so both sides stay in
    // network order.
    _server.sin_family = AF_INET;
    _server.sin_addr.s_addr = ip;
    _server.sin_port = htons(port);
}

bool UdpRelayProtocol::SendsFrom(const sockaddr_in& from) const
{
    return from.sin_addr.s_addr == _server.sin_addr.s_addr && from.sin_port == _server.sin_port;
}

// Returns 0 on success, or 13 when the text does not parse as a UUID, in which case the earlier
// token is kept. SendRoomInfoRequest copies the token into its message, so it has to be set before
// the handshake gets that far; a later change does not reach a request already queued.
int UdpRelayProtocol::SetPlayerToken(const char* token)
{
    const auto bytes = string_to_uuid_bytes(token ? token : "");
    if (!bytes) return 13;
    memcpy(_token, bytes->data(), 16);
    return 0;
}

// Picks a delay from two thirds of _latency up to just under four thirds. With _latency 90, rand()
// % 90 gives 0 to 89, so the result runs from 90 * 2 / 3 = 60 to 179 * 2 / 3 = 119. Callers check
// that _latency is above zero first, since the remainder would otherwise divide by zero.
uint32_t UdpRelayProtocol::SimulatedDelay() { return uint32_t(((_latency + rand() % _latency) * 2) / 3); }

// ---------------------------------------------------------------- sending

void UdpRelayProtocol::Write(const UdpRelayMsg& msg)
{
    if (!_udp) return;
    uint8_t bytes[kMaxDatagram];
    const int n = WriteUdpRelayMsg(msg, bytes);
    _udp->SendTo(reinterpret_cast<const char*>(bytes), n, 0, reinterpret_cast<const sockaddr*>(&_server),
                 sizeof _server);
}

// Takes ownership, gives the message its id and parks it in _msg_by_id, then runs the queue so
// that it leaves at once when no latency is simulated. That run also rewrites other messages that
// are due and still unacknowledged.
void UdpRelayProtocol::SendReliableMsg(std::unique_ptr<UdpRelayMsg> msg)
{
    LogMsg("relay-send", msg.get());
    msg->message_id = _next_message_id++;
    ROLLBACK_ASSERT(_msg_by_id.find(msg->message_id) == _msg_by_id.end());
    Waiting waiting;
    waiting.send_time = RelayNowMs() + (_latency > 0 ? SimulatedDelay() : 0);
    // Read before the move below, after which msg is null.
    const uint32_t id = msg->message_id;
    waiting.msg = std::move(msg);
    _msg_by_id.emplace(id, std::move(waiting));
    Log("Added msg: %u to _msg_by_id. size: %u.\n", id, unsigned(_msg_by_id.size()));
    ProcessSendQueue();
}

void UdpRelayProtocol::SendUnreliableMsg(std::unique_ptr<UdpRelayMsg> msg)
{
    if (!_udp) return;
    UdpRelayMsg now = *msg;
    // SendReliableMsg takes the message away and assigns _next_message_id to it, so the copy is
    // given that same id beforehand.
    if (_latency > 0) {
        // The send path may write and drop it at once: what goes out now is a copy.
        now.message_id = _next_message_id;
        SendReliableMsg(std::move(msg));
    }
    LogMsg("relay-send-unreliable-msg", &now);
    Write(now);
}

// Writes every message whose time has come. The map is ordered by id, so older messages go first,
// and reliable ones stay in place to be written again on the next run until OnMsgAck removes them.
void UdpRelayProtocol::ProcessSendQueue()
{
    const uint32_t now = RelayNowMs();
    for (auto it = _msg_by_id.begin(); it != _msg_by_id.end();) {
        Waiting& waiting = it->second;
        if (waiting.send_time > now) {
            ++it;
            continue;
        }
        // The oldest due chat takes the slot whenever the spacing has passed, and the rest of the
        // pass then finds a gap of 0 ms and skips. With chats 4 and 7 both due, 7 is not written
        // until 4 has been acknowledged.
        if (waiting.msg->type == UdpRelayMsg::ChatMsg) {
            // _chat_sent lets the first chat through whatever the clock reads, since
            // _last_chat_send_time means nothing before then.
            if (_chat_sent && now - _last_chat_send_time < kChatSpacing) {
                ++it;
                continue;
            }
            _last_chat_send_time = now;
            _chat_sent = true;
        }
        Write(*waiting.msg);
        // erase returns the next iterator; the erased one must not be advanced.
        if (!IsReliable(waiting.msg->type))
            it = _msg_by_id.erase(it);
        else
            ++it;
    }
}

void UdpRelayProtocol::SendPing()
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::Ping;
    // Carries our own clock, which the pong echoes, so OnPong can compute the round trip without
    // remembering individual pings.
    msg->ping = RelayNowMs();
    _last_ping_time = RelayNowMs();
    // Handshake pings leave from state 1 and are counted. In state 4 the ping just refreshes the
    // average and must not disturb the state.
    if (_state == 1) {
        _state = 2;
        ++_pings_sent;
    }
    SendUnreliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendRoomInfoRequest()
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::RequestInfo;
    msg->game_id = int32_t(_game_id);
    msg->room_id = _room_id;
    memcpy(msg->token, _token, 16);
    msg->prefs_required = _prefs_required ? 1 : 0;
    // Fixed when the request is built, with the fraction cut off: an average of 43.7 goes out as
    // 43, and resends carry the same figure.
    msg->rtt = int32_t(_rtt_average);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendStartGameRequest(unsigned players_mask)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::StartGameRequest;
    msg->mask = int32_t(players_mask);
    // Shares counter 12 with SetPlayerPrefs, so the two kinds form one sequence: preferences
    // followed by a start request get 0 and 1. Giving either its own counter would produce
    // duplicate numbers.
    msg->sequence = int32_t(_outgoing_sequence[12]++);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SetPlayerPrefs(const char* data, unsigned size)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::PlayerPrefs;
    msg->player = -1;
    // Larger preferences are cut to kMaxPlayerPrefs, which also keeps the copy below within the
    // message.
    msg->length = int32_t(std::min<unsigned>(size, kMaxPlayerPrefs));
    if (data) memcpy(msg->data, data, size_t(msg->length));
    msg->sequence = int32_t(_outgoing_sequence[12]++);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendChatMsg(const char* text, int to)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::ChatMsg;
    msg->sender = -1;
    msg->addressee = to;
    msg->sequence = int32_t(_outgoing_sequence[11]++);
    // Longer text is cut at kRelayChatSize bytes, and strncpy then writes no terminating zero, so
    // whoever reads the field must bound the read by its size.
    if (text) strncpy(msg->text, text, kRelayChatSize);
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendChecksumReport(int frame, int checksum)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::ChecksumReport;
    msg->frame = frame;
    msg->checksum = checksum;
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendPlayerDropped(int player)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::PlayerDropped;
    msg->player = player;
    SendReliableMsg(std::move(msg));
}

void UdpRelayProtocol::SendFrameReport(int frame)
{
    auto msg = std::make_unique<UdpRelayMsg>();
    msg->type = UdpRelayMsg::FrameReport;
    msg->frame = frame;
    // A lost report is not repeated.
    SendUnreliableMsg(std::move(msg));
}

// Splits a state into numbered slices, each a reliable message with its own id and
// acknowledgement. The slices may arrive in any order, as OnStateSlice places them by index. An
// empty or negative size sends nothing.
void UdpRelayProtocol::SendGameState(int frame, int generation, const uint8_t* data, int size, bool compressed)
{
    if (size <= 0) return;
    // Rounds up so a partial tail gets its own slice. If a slice held 1000 bytes, 2500 bytes would
    // give (2500 + 999) / 1000 = 3 slices of 1000, 1000 and 500.
    const int num_slices = (size + kMaxGameStateSliceSize - 1) / kMaxGameStateSliceSize;
    // The count and index travel in one byte each, so the limit has to stay within what a uint8_t
    // can hold.
    ROLLBACK_ASSERT(num_slices < kMaxSlices);
    for (int i = 0; i < num_slices; ++i) {
        auto msg = std::make_unique<UdpRelayMsg>();
        msg->type = UdpRelayMsg::StateResponse;
        msg->compressed = compressed ? 1 : 0;
        msg->slice_count = uint8_t(num_slices);
        msg->slice_index = uint8_t(i);
        msg->length = std::min(kMaxGameStateSliceSize, size - i * kMaxGameStateSliceSize);
        msg->frame = frame;
        msg->generation = generation;
        memcpy(msg->data, data + i * kMaxGameStateSliceSize, size_t(msg->length));
        SendReliableMsg(std::move(msg));
    }
}

// ---------------------------------------------------------------- receiving

void UdpRelayProtocol::OnMsg(const UdpRelayMsg* msg)
{
    LogMsg("relay-recv", msg);
    if (_latency > 0) {
        Waiting waiting;
        waiting.send_time = RelayNowMs() + SimulatedDelay();
        // A copy, because the caller's message need not outlive this call while the queue holds it
        // until a later poll.
        waiting.msg = std::make_unique<UdpRelayMsg>(*msg);
        _receive_queue.push_back(std::move(waiting));
        return;
    }
    HandleMsg(msg);
}

void UdpRelayProtocol::HandleMsg(const UdpRelayMsg* msg)
{
    switch (msg->type) {
        // Acknowledgements, pings and pongs return here without being acknowledged themselves;
        // answering an acknowledgement with another would never end.
        case UdpRelayMsg::MsgAck: OnMsgAck(uint32_t(msg->ack_id)); return;
        case UdpRelayMsg::Pong: OnPong(uint32_t(msg->ping)); return;
        case UdpRelayMsg::Ping: return;
        default: break;
    }
    // Acknowledged every time, handled once: a message the server sends again because
    // our acknowledgement was lost is still one message (a drop, join, state request or
    // end of game acted on twice would reset a joining player or send a state again).
    auto ack = std::make_unique<UdpRelayMsg>();
    ack->type = UdpRelayMsg::MsgAck;
    ack->ack_id = int32_t(msg->message_id);
    LogMsg("relay-send-msg-ack", ack.get());
    SendUnreliableMsg(std::move(ack));
    // insert reports false for an id already present, which marks a resend. This has to follow the
    // acknowledgement above, or the server would keep resending.
    if (!_seen_ids.insert(msg->message_id).second) return;
    HandleReliable(msg);
}

// Erasing an absent id does nothing, so a repeated acknowledgement is harmless.
void UdpRelayProtocol::OnMsgAck(uint32_t id) { _msg_by_id.erase(id); }

void UdpRelayProtocol::OnPong(uint32_t ping)
{
    // A pong echoing no recent ping of ours says nothing about the round trip.
    const uint32_t elapsed = RelayNowMs() - ping;
    if (elapsed > kMaxRoundTrip) return;
    const int sample = int(elapsed);
    // The last ten samples form a ring with a running sum, so the new sample replaces the one in
    // its slot. Slots start at zero, which makes the subtraction harmless during the first ten.
    // Samples of 40 and 60 give 100 / 2 = 50; the eleventh overwrites slot 0.
    const int slot = _rtt_count % 10;
    _rtt_sum += sample - _rtt_samples[slot];
    _rtt_samples[slot] = sample;
    ++_rtt_count;
    _rtt_average = float(_rtt_sum) / float(std::min(_rtt_count, 10));
    // Back to state 1, where the next poll either pings again or sends the room request.
    if (_state == 2) {
        ++_pongs_received;
        _state = 1;
    }
}

void UdpRelayProtocol::HandleReliable(const UdpRelayMsg* msg)
{
    Event event;
    switch (msg->type) {
        case UdpRelayMsg::ConnectionRejected:
            if (_state != 3) return;
            // A rejection leads to state 4 just as an acceptance does, so the queued event, not
            // the state, tells the caller which answer came.
            _state = 4;
            switch (msg->reason) {
                case 2:
                case 3:
                case 5: event.type = Event::kConnectionRejected; break;
                case 4:
                    event.type = Event::kNotSupportedProtocolVersion;
                    event.reason = 4;
                    memcpy(event.text, msg->text, kRelayTextSize);
                    break;
                case 6: event.type = Event::kHighLatency; break;
                default: event.type = Event::kGameFull; break;
            }
            break;
        case UdpRelayMsg::ResponseInfo:
            if (_state != 3) return;
            _state = 4;
            event.type = Event::kConnected;
            event.room_size = msg->room_size;
            event.player_index = msg->player_index;
            event.late_join_frame = msg->late_join_frame;
            event.connected_mask = msg->connected_mask;
            break;
        case UdpRelayMsg::StartGame:
            event.type = Event::kStartGame;
            event.mask = msg->mask;
            event.sequence = msg->sequence;
            break;
        case UdpRelayMsg::EndGame:
            event.type = Event::kEndGame;
            // event.text starts zeroed and is one byte longer than kRelayTextSize, so the copy
            // stays terminated even when the field is full.
            memcpy(event.text, msg->text, kRelayTextSize);
            break;
        case UdpRelayMsg::ChatMsg:
            event.type = Event::kChatMsg;
            event.sender = msg->sender;
            event.addressee = msg->addressee;
            event.sequence = msg->sequence;
            memcpy(event.text, msg->text, kRelayChatSize);
            break;
        case UdpRelayMsg::PlayerPrefs:
            event.type = Event::kPlayerPrefs;
            event.player = msg->player;
            event.sequence = msg->sequence;
            // The length comes from the network: a negative one becomes 0 and an oversized one
            // kMaxPlayerPrefs, so the read stays inside msg->data.
            event.data.assign(msg->data, msg->data + std::clamp(msg->length, 0, int(kMaxPlayerPrefs)));
            break;
        case UdpRelayMsg::DropPlayer:
            event.type = Event::kDropPlayer;
            event.player = msg->player;
            break;
        case UdpRelayMsg::JoinPlayer:
            event.type = Event::kJoinPlayer;
            event.player = msg->player;
            event.frame = msg->frame;
            break;
        case UdpRelayMsg::StateRequested:
            event.type = Event::kStateRequest;
            event.frame = msg->frame;
            break;
        case UdpRelayMsg::StateResponse: OnStateSlice(msg); return;
        default: return;
    }
    QueueEvent(std::move(event));
}

void UdpRelayProtocol::OnStateSlice(const UdpRelayMsg* msg)
{
    // A frame of -1 means no transfer is under way. The first slice to arrive, whatever its index,
    // fixes the frame and slice count that the others must match.
    if (_waiting_game_state_frame == -1) {
        if (msg->slice_count == 0) return;
        _waiting_game_state_frame = msg->frame;
        _slice_count = msg->slice_count;
        _received_slices = 0;
        _missing_slices.assign(size_t(_slice_count), true);
        _slices.clear();
        _slices.resize(size_t(_slice_count));
    }
    // Slices of another transfer, or that do not fit this one, are dropped.
    if (msg->frame != _waiting_game_state_frame || msg->slice_count != _slice_count ||
        msg->slice_index >= _slice_count)
        return;
    if (!_missing_slices[msg->slice_index]) return;
    _missing_slices[msg->slice_index] = false;
    _slices[msg->slice_index] = std::make_unique<UdpRelayMsg>(*msg);
    // Counting is enough to detect completion because repeated indexes were turned away above.
    if (++_received_slices < _slice_count) return;

    Event event;
    event.type = Event::kGameState;
    // These header fields are taken from whichever slice completed the set, so the sender must put
    // the same values in all of them.
    event.compressed = msg->compressed != 0;
    event.frame = msg->frame;
    event.generation = msg->generation;
    int total = 0;
    for (const auto& slice : _slices) total += slice->length;
    // Slices are laid at fixed strides and the buffer is then cut to the summed length. This works
    // because SendGameState fills every slice but the last; a short one in the middle would leave
    // a gap and lose bytes at the end.
    event.data.assign(size_t(_slice_count) * kMaxGameStateSliceSize, 0);
    for (int i = 0; i < _slice_count; ++i)
        memcpy(event.data.data() + size_t(i) * kMaxGameStateSliceSize, _slices[size_t(i)]->data,
               size_t(_slices[size_t(i)]->length));
    event.data.resize(size_t(total));
    // Ready for a later transfer: a second state for another frame (a later join) would
    // otherwise be dropped slice by slice as another transfer's.
    _waiting_game_state_frame = -1;
    _slices.clear();
    QueueEvent(std::move(event));
}

void UdpRelayProtocol::QueueEvent(Event event)
{
    Log("%s (event: %s).\n", "relay-event", EventName(event.type));
    if (event.type == Event::kStartGame || event.type == Event::kChatMsg || event.type == Event::kPlayerPrefs) {
        const int key = OrderKey(event.type);
        // Read before the event is moved into the heap entry, which keeps the number for sorting.
        const int sequence = event.sequence;
        _ordering[key].push({sequence, std::make_shared<Event>(std::move(event))});
        ReleaseOrdered(key);
        return;
    }
    _event_queue.push_back(std::move(event));
}

// Moves events from the heap to _event_queue while their numbers are consecutive. If 1 arrives
// while 0 is expected it is held; once 0 comes, both are released and 2 is expected next. Numbers
// below the expected one were already delivered and are discarded.
void UdpRelayProtocol::ReleaseOrdered(int key)
{
    OrderHeap& heap = _ordering[key];
    // A reference, so the increment below is kept for the next call.
    uint32_t& expected = _expected_sequence[key];
    while (!heap.empty()) {
        // Copied because pop destroys the heap's own entry; the shared pointer keeps the event
        // alive and the copy cheap.
        const Ordered top = heap.top();
        if (uint32_t(top.sequence) < expected) {
            heap.pop();
            continue;
        }
        if (uint32_t(top.sequence) > expected) break;
        heap.pop();
        _event_queue.push_back(*top.event);
        ++expected;
    }
}

bool UdpRelayProtocol::GetEvent(Event& event)
{
    // The caller's event is left untouched when nothing is queued, so the return value must be
    // checked.
    if (_event_queue.empty()) return false;
    event = std::move(_event_queue.front());
    _event_queue.pop_front();
    return true;
}

// ---------------------------------------------------------------- the poll

bool UdpRelayProtocol::OnLoopPoll()
{
    if (!_udp) return true;
    const uint32_t now = RelayNowMs();
    // The whole queue is scanned, not just its front, because each message has its own random
    // delay and a later one may be due first.
    for (auto it = _receive_queue.begin(); it != _receive_queue.end();) {
        if (it->send_time > now) {
            ++it;
            continue;
        }
        std::unique_ptr<UdpRelayMsg> msg = std::move(it->msg);
        // Removed before handling, so the iterator is already on the next entry. Nothing called
        // from HandleMsg may add to _receive_queue, as push_back would invalidate it.
        it = _receive_queue.erase(it);
        HandleMsg(msg.get());
    }
    // Runs after the delayed input so that acknowledgements just handled spare their messages
    // another resend.
    ProcessSendQueue();
    switch (_state) {
        case 0:
            _pings_sent = 0;
            _pongs_received = 0;
            // Must precede SendPing, which counts the ping and moves on to state 2 only from state
            // 1.
            _state = 1;
            SendPing();
            break;
        case 1:
            if (_pings_sent < kPingsBeforeRequest) {
                SendPing();
            } else {
                SendRoomInfoRequest();
                _state = 3;
            }
            break;
        case 2:
            if (now - _last_ping_time > kPongTimeout) _state = 0;
            break;
        // No timer is needed here: the room request sits in _msg_by_id and is resent until
        // acknowledged, and HandleReliable leaves this state when the answer arrives.
        case 3: break;
        case 4:
            if (now - _last_ping_time > kConnectedPingInterval) SendPing();
            break;
        default: break;
    }
    return true;
}

void UdpRelayProtocol::LogMsg(const char* prefix, const UdpRelayMsg* msg) const
{
    if (!LogEnabled()) return;
    switch (msg->type) {
        case UdpRelayMsg::RequestInfo: Log("%s request-info (%d).\n", prefix, msg->game_id); break;
        case UdpRelayMsg::ConnectionRejected: Log("%s connection-rejected.\n", prefix); break;
        case UdpRelayMsg::ResponseInfo:
            Log("%s response-info room_size: %d, you: %d.\n", prefix, msg->room_size, msg->player_index);
            break;
        case UdpRelayMsg::Ping: Log("%s ping (%d).\n", prefix, int(msg->ping)); break;
        case UdpRelayMsg::Pong: Log("%s pong (%d).\n", prefix, int(msg->ping)); break;
        case UdpRelayMsg::MsgAck: Log("%s msg-ack (%d).\n", prefix, msg->ack_id); break;
        case UdpRelayMsg::StartGameRequest: Log("%s start-game-request (peers: %d).\n", prefix, msg->mask); break;
        case UdpRelayMsg::StartGame: Log("%s start-game (peers: %d).\n", prefix, msg->mask); break;
        // The texts fill their fields and need not end in a zero: printed within them.
        case UdpRelayMsg::EndGame: Log("%s end-game (message: %.256s).\n", prefix, msg->text); break;
        case UdpRelayMsg::ChatMsg:
            Log("%s chat-msg (content: %.128s, src: %d, dest: %d).\n", prefix, msg->text, msg->sender, msg->addressee);
            break;
        case UdpRelayMsg::PlayerPrefs:
            Log("%s player-prefs (player: %d, length: %d).\n", prefix, msg->player, msg->length);
            break;
        case UdpRelayMsg::DropPlayer: Log("%s drop-player (player: %d).\n", prefix, msg->player); break;
        case UdpRelayMsg::PlayerDropped: Log("%s player-dropped (player: %d).\n", prefix, msg->player); break;
        case UdpRelayMsg::JoinPlayer:
            Log("%s join-player (player: %d, frame: %d).\n", prefix, msg->player, msg->frame);
            break;
        case UdpRelayMsg::FrameReport: Log("%s frame-report (frame: %d).\n", prefix, msg->frame); break;
        case UdpRelayMsg::StateRequested: Log("%s state-requested (frame: %d).\n", prefix, msg->frame); break;
        case UdpRelayMsg::StateResponse:
            Log("%s state-response (frame: %d, generation: %d, is_compressed: %d, length: %d).\n", prefix, msg->frame,
                msg->generation, msg->compressed, msg->length);
            break;
        default: Log("Unknown UdpRelayMsg type: %u.\n", unsigned(msg->type)); break;
    }
}

}  // namespace Rollback
