// The UDP peer protocol and time sync.
#include "rollback/rollback_peer.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "rollback/rollback_bits.h"
#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {

// Number of request and reply round trips that must succeed before Syncing gives way to Running.
// The first four are reported as Synchronizing with counts 1 to 4, and the fifth raises
// Synchronized instead.
constexpr int kNumSyncPackets = 5;
// This and the intervals below are in milliseconds. They are compared as "last + interval < now",
// so an action falls due just after its interval has passed, on the next poll pass.
constexpr uint32_t kSyncRetryInterval = 2000;
constexpr uint32_t kRunningRetryInterval = 200;
constexpr uint32_t kKeepAliveInterval = 200;
constexpr uint32_t kQualityReportInterval = 1000;
constexpr uint32_t kNetworkStatsInterval = 1000;
constexpr uint32_t kShutdownTimer = 5000;
constexpr int kUdpHeaderOverhead = 28;  // IP and UDP headers per packet

uint32_t PeerNowMs() { return RollbackPlatform::GetCurrentTimeMS(); }

// The most one coded input can take: flag, mode, the whole input and a terminator.
int WorstCodedBits(int size) { return 1 + 2 + size * 8 + 1; }

}  // namespace

// ---------------------------------------------------------------- time sync

TimeSync::TimeSync()
{
    // Empty slots count as zero in the average, which divides by 40 from the start. A lead seen on
    // only a few frames is therefore damped: 20 samples of 6 average to 3.
    std::fill(std::begin(_local), std::end(_local), 0);
    for (GameInput& input : _last_inputs) input.init(nullptr, 1);
}

void TimeSync::add_local_frames_ahead(const GameInput& input, int frames_ahead)
{
    // A frame before 0 takes the first slots: its remainder would index before both rings.
    const int frame = input.frame < 0 ? 0 : input.frame;
    // The two rings keep the last 10 inputs and the last 40 leads. A frame number picks its slot
    // by remainder, so frame 43 overwrites the lead stored for frame 3.
    _last_inputs[frame % 10] = input;
    _local[frame % 40] = frames_ahead;
}

// Averages the 40 stored leads and turns them into a number of frames to wait. An average that
// rounds below 3 gives 0 and the answer is capped at 9. A sum of 100 is 2.5, which rounds to 3 and
// is returned, while a sum of 99 rounds to 2 and gives 0.
int TimeSync::recommend_frame_wait_duration(bool require_idle_input)
{
    int sum = 0;
    for (const int v : _local) sum += v;
    const int r = int(std::lround(float(sum) / 40.0f));
    if (r < 3) return 0;
    if (!require_idle_input) return std::min(r, 9);
    // With idle input required, the other nine stored inputs must match slot 0. A single
    // difference cancels the wait, whatever the average says.
    for (int i = 1; i < 10; ++i) {
        if (!_last_inputs[i].equal(_last_inputs[0], true)) {
            Log("iteration %d:  rejecting due to input stuff at position %d...!!!\n", r, i);
            return 0;
        }
    }
    return std::min(r, 9);
}

// ---------------------------------------------------------------- endpoint life

UdpProtocol::UdpProtocol()
{
    // The simulated network settings are read once per endpoint. Reset does not touch them, so
    // they hold for every later use of the object.
    _send_latency = RollbackPlatform::GetConfigInt("rollback_network_delay");
    _oop_percent = RollbackPlatform::GetConfigInt("rollback_oop_percent");
    Reset();
}

UdpProtocol::~UdpProtocol()
{
    // The poll was given a pointer to this object in Init, so it has to forget it before the
    // memory goes away.
    if (_poll) _poll->Unregister(this);
}

// Clears queues, counters and per-player statuses for a new link. The socket, the poll
// registration and events still waiting to be fetched are left as they are. Frame fields go to -1,
// meaning that no frame has been sent, received or acknowledged.
void UdpProtocol::Reset()
{
    _send_queue.clear();
    _receive_queue.clear();
    _oo_packet.msg.reset();
    _connected = false;
    _start_frame = -1;
    _first_sent_frame = -1;
    _first_received_frame = -1;
    _round_trip_time = 0;
    _packets_sent = 0;
    _bytes_sent = 0;
    _kbps_sent = 0;
    _stats_start_time = 0;
    _local_frame_advantage = 0;
    // 60 stands in for both rates until real figures arrive. The remote one is replaced by the
    // peer's first quality report and feeds the estimate in SetLocalFrameDelay.
    _local_frame_rate = 60;
    _remote_frame_rate = 60;
    _local_frame_delay = 0;
    _remote_frame_delay = 0;
    _last_input_received_time = 0;
    _disconnect_notify_sent = false;
    _disconnect_event_sent = false;
    _next_send_seq = 0;
    _next_recv_seq = 0;
    _last_send_time = 0;
    _last_recv_time = 0;
    _sync_request_time = 0;
    _shutdown_timeout = 0;
    _pending_output.clear();
    _last_sent_input.init(nullptr, 1);
    _last_received_input.init(nullptr, 1);
    _last_acked_input.init(nullptr, 1);
    for (int i = 0; i < kMaxPlayers; ++i) ResetPeerConnectStatus(i);
}

// Binds the endpoint to a socket, a queue and a peer address. The ip is stored as given, so it
// must already be in network byte order, while the port is converted here. Only the pointers to
// the status array and start frames are kept. Both are read again on later sends and receives, so
// they must outlive the endpoint's use of them.
void UdpProtocol::Init(Udp* udp, Poll& poll, int queue, uint32_t ip, uint16_t port, ConnectStatus* status,
                       int* start_frames, unsigned game_id)
{
    _udp = udp;
    _queue = queue;
    _local_connect_status = status;
    _start_frames = start_frames;
    _game_id = game_id;
    _peer_addr = {};
    _peer_addr.sin_family = AF_INET;
    _peer_addr.sin_port = htons(port);
    _peer_addr.sin_addr.s_addr = ip;
    // Zero is excluded because OnSyncRequest reads a remote magic number of 0 as "peer not known
    // yet".
    do {
        _magic_number = uint16_t(rand());
    } while (_magic_number == 0);
    // Init can run again on the same object. Registering only when the poll changes keeps the
    // endpoint from being registered twice with one poll.
    if (_poll != &poll) {
        if (_poll) _poll->Unregister(this);
        _poll = &poll;
        poll.RegisterLoop(this);
    }
}

// Starts, or restarts, the handshake. It needs Init first, because without a socket it returns and
// the state does not change.
void UdpProtocol::Synchronize()
{
    if (!_udp) return;
    _current_state = Syncing;
    _sync.roundtrips_remaining = kNumSyncPackets;
    _sync.received_request = false;
    SendSyncRequest();
}

// Makes the link begin at the given frame in both directions. The "last" frames go one below it,
// because the receiver accepts only last + 1 and the sender asserts that the first pending frame
// follows the last acknowledged one. For 100 they become 99, and inputs before 100 are neither
// sent nor taken.
void UdpProtocol::SetStartState(int frame)
{
    _start_frame = frame;
    _first_sent_frame = frame;
    _first_received_frame = frame;
    _last_received_input.frame = frame - 1;
    _last_sent_input.frame = frame - 1;
    _last_acked_input.frame = frame - 1;
}

// Moves only the sending side one frame earlier. It works from _start_frame, so SetStartState must
// come first: with a start of 100, sending begins at 99 and the last sent and acknowledged frames
// become 98.
void UdpProtocol::SendFromFrameBeforeStart()
{
    _first_sent_frame = _start_frame - 1;
    _last_sent_input.frame = _first_sent_frame - 1;
    _last_acked_input.frame = _first_sent_frame - 1;
}

// The receiving counterpart: after a start of 100, frame 99 is the first one accepted. It also
// relies on SetStartState having run.
void UdpProtocol::ReceiveFromFrameBeforeStart()
{
    _first_received_frame = _start_frame - 1;
    _last_received_input.frame = _first_received_frame - 1;
}

void UdpProtocol::ResetPeerConnectStatus(int player)
{
    _peer_connect_status[player] = ConnectStatus{};
    _peer_connect_status[player].last_frame = -1;
}

// Leaves the link without dropping the socket at once. For five more seconds the poll still pumps
// both queues, and then OnLoopPoll clears _udp, after which the endpoint handles and sends
// nothing.
void UdpProtocol::Disconnect()
{
    _connected = false;
    _current_state = Disconnected;
    _shutdown_timeout = PeerNowMs() + kShutdownTimer;
}

// Hands out events oldest first and returns false when none are left, leaving the argument
// untouched. Callers can loop until it fails.
bool UdpProtocol::GetEvent(Event& event)
{
    if (_event_queue.empty()) return false;
    event = _event_queue.front();
    _event_queue.pop_front();
    return true;
}

void UdpProtocol::QueueEvent(const Event& event)
{
    if (event.type == Event::Synchronized) Log("%s (event: Synchronized).\n", "Queuing event");
    _event_queue.push_back(event);
}

// Can only move the known frame forward, so an older value passed here has no effect.
void UdpProtocol::RaisePeerLastFrame(int player, int frame)
{
    ConnectStatus& status = _peer_connect_status[player];
    status.last_frame = std::max(status.last_frame, frame);
}

// The frame is filled in even when the result is false, so the last frame of a disconnected player
// can still be read.
bool UdpProtocol::GetPeerConnectStatus(int player, int* last_frame) const
{
    *last_frame = _peer_connect_status[player].last_frame;
    return !_peer_connect_status[player].disconnected();
}

void UdpProtocol::GetNetworkStats(NetworkStats& stats) const
{
    stats.send_queue_len = int(_pending_output.size());
    stats.ping = _round_trip_time;
    stats.kbps_sent = _kbps_sent;
    stats.local_frame_advantage = _local_frame_advantage;
}

// Estimates how many frames this side is ahead of the peer, positive meaning ahead. The peer's
// frame is the last one received plus what it has probably run since. With frame 600 received 100
// ms ago, a 60 ms round trip and rate 60, 130 ms give 7 frames, so 607. Local frame 610 gets 1
// frame for half the trip, giving 611 and an advantage of 4.
void UdpProtocol::SetLocalFrameDelay(int local_frame, int local_delay)
{
    _local_frame_delay = local_delay;
    // Without any received input there is no remote frame to measure from. The delay has already
    // been stored for the quality reports, and the old advantage stays.
    if (_last_input_received_time == 0) return;
    const int half = _round_trip_time / 2;
    const uint32_t elapsed = PeerNowMs() - _last_input_received_time + uint32_t(half);
    const uint32_t product = elapsed * uint32_t(_remote_frame_rate);
    const int64_t remote_frame = int64_t(_last_received_input.frame) + int64_t(product / 1000);
    // The subtraction is done in 64 bits and clamped afterwards, because extreme frame numbers
    // from a peer could overflow an int.
    const int64_t advantage = (int64_t(half) * 60 / 1000 + local_frame) - remote_frame;
    _local_frame_advantage = int(std::clamp<int64_t>(advantage, INT32_MIN, INT32_MAX));
}

int UdpProtocol::RecommendFrameDelay() { return _timesync.recommend_frame_wait_duration(false); }

// ---------------------------------------------------------------- sending

uint32_t UdpProtocol::SimulatedDelay()
{
    const int l = _send_latency;
    // The latency must be above zero, since it is the divisor of the remainder. Both callers test
    // that first. The result runs from two thirds to about four thirds of the setting: 90 gives 60
    // to 119 ms.
    return uint32_t(((l + rand() % l) * 2) / 3);
}

// Every outgoing message passes through here to be counted and given its magic and sequence
// number. It joins the queue and the queue is pumped at once, so without simulated latency it
// leaves during this call.
void UdpProtocol::SendMsg(std::unique_ptr<UdpMsg> msg)
{
    LogMsg("send", msg.get());
    ++_packets_sent;
    _bytes_sent += msg->PacketSize();
    _last_send_time = PeerNowMs();
    msg->hdr.magic = _magic_number;
    // Numbered when queued, not when sent. A message held back by the out-of-order simulation thus
    // arrives with an older number than those that overtook it, as real reordering would show.
    msg->hdr.sequence_number = _next_send_seq++;
    QueueEntry entry;
    entry.queue_time = PeerNowMs();
    entry.dest_addr = _peer_addr;
    entry.msg = std::move(msg);
    _send_queue.push_back(std::move(entry));
    PumpSendQueue();
}

// Fills in the routing fields just before the message is turned into bytes. A result of zero or
// less from the writer means nothing is sent.
void UdpProtocol::SendNow(const sockaddr_in& dest, UdpMsg& msg)
{
    if (!_udp) return;
    msg.hdr.game_id = _game_id;
    msg.hdr.dest_slot = uint8_t(_queue & 0xFF);
    uint8_t bytes[kMaxDatagram];
    const int n = WriteUdpMsg(msg, bytes);
    if (n > 0)
        _udp->SendTo(reinterpret_cast<const char*>(bytes), n, 0, reinterpret_cast<const sockaddr*>(&dest),
                     sizeof dest);
}

void UdpProtocol::PumpSendQueue()
{
    while (!_send_queue.empty()) {
        QueueEntry& entry = _send_queue.front();
        // Stopping at the first entry that is not due keeps the queue in order. The delay is drawn
        // afresh on each attempt, so an entry's wait is not fixed when it is queued.
        if (_send_latency > 0 && PeerNowMs() < entry.queue_time + SimulatedDelay()) break;
        // Only one message is held back at a time, and while it waits the rest go out normally.
        // Its extra delay depends on the latency: a setting of 50 gives 0 to 1499 ms.
        if (_oop_percent > 0 && !_oo_packet.msg && rand() % 100 < _oop_percent) {
            const uint32_t delay = uint32_t(rand() % (_send_latency * 10 + 1000));
            Log("creating rogue oop (seq: %d  delay: %d)\n", entry.msg->hdr.sequence_number, int(delay));
            _oo_packet.send_time = PeerNowMs() + delay;
            _oo_packet.dest_addr = entry.dest_addr;
            // The message moves out of the entry, so the log line above has to read its sequence
            // number first. The emptied entry is then popped like a sent one.
            _oo_packet.msg = std::move(entry.msg);
        } else {
            ROLLBACK_ASSERT(entry.dest_addr.sin_addr.s_addr);
            SendNow(entry.dest_addr, *entry.msg);
        }
        _send_queue.pop_front();
    }
    if (_oo_packet.msg && _oo_packet.send_time < PeerNowMs()) {
        Log("sending rogue oop!");
        // Sent as a queue entry is, so it fails the same check under the same name.
        const auto& entry = _oo_packet;
        ROLLBACK_ASSERT(entry.dest_addr.sin_addr.s_addr);
        SendNow(entry.dest_addr, *entry.msg);
        _oo_packet.msg.reset();
    }
}

void UdpProtocol::SendSyncRequest()
{
    // Each request replaces the expected number, so only a reply to the latest request counts.
    // Replies to earlier ones fail the comparison in OnSyncReply.
    _sync.random = uint32_t(rand() & 0xFFFF);
    auto msg = std::make_unique<UdpMsg>(UdpMsg::SyncRequest);
    msg->u.sync_request.random_request = _sync.random;
    _sync_request_time = PeerNowMs();
    SendMsg(std::move(msg));
}

// Queues one local input and sends the whole unacknowledged run again. Repeating the run lets a
// later message make up for a lost one. Inputs offered before the link is Running, or before its
// first frame, are not kept.
void UdpProtocol::SendInput(const GameInput& input)
{
    if (!_udp || _current_state != Running || input.frame < _first_sent_frame) return;
    _timesync.add_local_frames_ahead(input, _local_frame_advantage);
    _pending_output.push_back(input);
    SendPendingOutput();
}

// Sends as many pending inputs as fit, each coded as a change from the one before. With nothing
// pending it still carries the acknowledgement and the connection statuses, which is why the poll
// can use it as a periodic resend.
void UdpProtocol::SendPendingOutput()
{
    auto msg = std::make_unique<UdpMsg>(UdpMsg::Input);
    auto& in = msg->u.input;
    if (!_pending_output.empty()) {
        const GameInput& first_pending = _pending_output.front();
        in.generation = first_pending.generation;
        in.start_frame = uint32_t(first_pending.frame);
        in.input_size = uint8_t(first_pending.size);
        // Coding starts from the last input the peer acknowledged, because that is one it surely
        // holds. With 9 acknowledged and 10 to 12 pending, 10 is coded against 9, 11 against 10
        // and 12 against 11.
        GameInput last = _last_acked_input;
        if (last.generation == first_pending.generation) {
            ROLLBACK_ASSERT(last.frame == -1 || last.generation != first_pending.generation ||
                            (last.frame + 1) == first_pending.frame);
        } else {
            // Across generations there is no shared previous input, so both sides start from
            // cleared bits. OnInput does the same when it sees a new generation, and the two must
            // stay in step or decoding gives wrong inputs.
            last.clear_bits();
        }
        last.size = first_pending.size;
        BitVectorWriter writer(in.bits, MAX_COMPRESSED_BITS - 1);
        for (const GameInput& pending : _pending_output) {
            // The message has a single generation field, so a run ends where the generation
            // changes. The rest goes out once this part has been acknowledged.
            if (pending.generation != first_pending.generation) break;
            // A run too long for one message goes out in parts as the peer acknowledges.
            if (int(writer.GetOffset()) + WorstCodedBits(pending.size) > MAX_COMPRESSED_BITS - 1) break;
            GameInputCompressor::EncodeGameInput(pending, last, writer);
            last = pending;
            _last_sent_input = pending;
        }
        in.num_bits = uint16_t(writer.GetOffset());
    }
    // Every input message also acknowledges what was received, with the frame shifted up one bit
    // to make room for the disconnect flag. Frame 100 travels as 200, or as 201 with the flag set,
    // and OnInput shifts it back.
    in.ack_generation = _last_received_input.generation;
    // The frame travels in 31 bits beside the flag (a peer may have sent any frame).
    in.ack_frame_and_disconnect =
        int32_t(uint32_t(_last_received_input.frame) * 2u + (_current_state == Disconnected ? 1u : 0u));
    if (_local_connect_status)
        memcpy(in.peer_connect_status, _local_connect_status, sizeof in.peer_connect_status);
    SendMsg(std::move(msg));
}

// Acknowledges received input without sending any, for when there is no local input to carry the
// acknowledgement.
void UdpProtocol::SendInputAck()
{
    auto msg = std::make_unique<UdpMsg>(UdpMsg::InputAck);
    msg->u.input_ack.ack_generation = _last_received_input.generation;
    msg->u.input_ack.ack_frame = _last_received_input.frame & 0x7FFFFFFF;
    SendMsg(std::move(msg));
}

// Drops pending inputs that the new generation replaces. The generation number is compared with
// frame numbers, so it acts as the frame where the new generation begins. For 120, old entries for
// 118 and 119 stay and 120 onwards are erased. The scan stops at the first entry already of the
// new generation.
void UdpProtocol::OnNewGeneration(int generation)
{
    Log("OnNewGeneration generation: %d.\n", generation);
    _last_acked_input.clear_bits();
    for (auto it = _pending_output.begin(); it != _pending_output.end();) {
        if (it->generation == generation) break;
        if (it->frame >= generation) {
            Log("Throwing away old generation pending output frame (%d, %d)\n", it->generation, it->frame);
            it = _pending_output.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- receiving

bool UdpProtocol::HandlesMsg(const sockaddr_in& from, const UdpMsg* msg) const
{
    if (!_udp) return false;
    // Relayed messages name their sender's slot; spectators talk to us directly, and no
    // slot byte could name their queues (1000 and up): by slot they would never be heard.
    if (_game_id && _queue < 1000) return int(msg->hdr.game_id & 0xFF) == _queue;
    // Otherwise the sender is recognised by address and port. Both sides are in network byte
    // order, so they compare without conversion.
    return _peer_addr.sin_addr.s_addr == from.sin_addr.s_addr && _peer_addr.sin_port == from.sin_port;
}

void UdpProtocol::OnMsg(const UdpMsg* msg, int)
{
    if (_send_latency <= 0) {
        HandleMsg(msg);
        return;
    }
    QueueEntry entry;
    // Here queue_time holds the moment the message falls due, delay included. In the send queue
    // the same field holds the moment of queueing.
    entry.queue_time = PeerNowMs() + SimulatedDelay();
    // The message belongs to the caller, so one that is handled later needs its own copy.
    entry.msg = std::make_unique<UdpMsg>(*msg);
    _receive_queue.push_back(std::move(entry));
}

void UdpProtocol::PumpReceiveQueue()
{
    for (auto it = _receive_queue.begin(); it != _receive_queue.end();) {
        // Entries not yet due are stepped over instead of ending the loop. A message with a
        // shorter delay can overtake an earlier one, which simulates reordering on arrival.
        if (PeerNowMs() < it->queue_time) {
            ++it;
            continue;
        }
        // The message leaves the queue before it is handled, so the loop does not depend on what
        // the handler does with that entry.
        std::unique_ptr<UdpMsg> msg = std::move(it->msg);
        it = _receive_queue.erase(it);
        HandleMsg(msg.get());
        if (!_udp) break;
    }
}

// Filters a message, passes it to its handler, and counts it as a sign of life only if the handler
// accepts it.
void UdpProtocol::HandleMsg(const UdpMsg* msg)
{
    const uint8_t type = msg->hdr.type;
    // Sync messages skip both checks, because the peer's magic number is learned only when the
    // handshake completes.
    if (type != UdpMsg::SyncRequest && type != UdpMsg::SyncReply) {
        if (msg->hdr.magic != _remote_magic_number) {
            LogMsg("recv rejecting", msg);
            return;
        }
        // The 16-bit difference wraps, so order survives the counter's overflow. After 65535,
        // number 2 gives 3 and passes; after 10, number 9 gives 65535 and is dropped. A repeat of
        // the last number gives 0 and passes, so handlers must cope with duplicates.
        const uint16_t skipped = uint16_t(msg->hdr.sequence_number - _next_recv_seq);
        if (skipped > 0x8000) {
            Log("dropping out of order packet (seq: %d, last seq:%d)\n", msg->hdr.sequence_number, _next_recv_seq);
            return;
        }
    }
    _next_recv_seq = msg->hdr.sequence_number;
    LogMsg("recv", msg);
    bool handled = false;
    switch (type) {
        case UdpMsg::SyncRequest: handled = OnSyncRequest(msg); break;
        case UdpMsg::SyncReply: handled = OnSyncReply(msg); break;
        case UdpMsg::Input: handled = OnInput(msg); break;
        case UdpMsg::QualityReport: handled = OnQualityReport(msg); break;
        case UdpMsg::QualityReply: handled = OnQualityReply(msg); break;
        case UdpMsg::KeepAlive: handled = OnKeepAlive(msg); break;
        case UdpMsg::InputAck: handled = OnInputAck(msg); break;
        default: handled = OnInvalid(msg); break;
    }
    // A refused message does not refresh the receive time, so it cannot put off the interruption
    // notice or the disconnect timeout.
    if (!handled) return;
    _last_recv_time = PeerNowMs();
    // Pairs each interruption notice with one resume event. Clearing the flag lets a later silence
    // be reported again.
    if (_disconnect_notify_sent && _current_state == Running) {
        Event event;
        event.type = Event::NetworkResumed;
        QueueEvent(event);
        _disconnect_notify_sent = false;
    }
}

bool UdpProtocol::OnInvalid(const UdpMsg*) { return false; }

// Answers in both Syncing and Running, because a peer may still be finishing its handshake when
// this side is done. Until a remote magic number is known, any sender is answered.
bool UdpProtocol::OnSyncRequest(const UdpMsg* msg)
{
    if (_current_state == Disconnected) {
        Log("Ignoring sync request as current_state is Disconnected.\n");
        return false;
    }
    if (_remote_magic_number != 0 && msg->hdr.magic != _remote_magic_number) {
        Log("Ignoring sync request from unknown endpoint (%d != %d).\n", msg->hdr.magic, _remote_magic_number);
        return false;
    }
    auto reply = std::make_unique<UdpMsg>(UdpMsg::SyncReply);
    reply->u.sync_reply.random_reply = msg->u.sync_request.random_request;
    SendMsg(std::move(reply));
    if (_current_state == Syncing && !_sync.received_request) {
        _sync.received_request = true;
        // The peer's first request shows that it is now listening. Zeroing the time makes the next
        // poll pass send our request again instead of waiting out the two-second retry.
        _sync_request_time = 0;
    }
    return true;
}

bool UdpProtocol::OnSyncReply(const UdpMsg* msg)
{
    if (_current_state != Syncing) {
        Log("Ignoring SyncReply while not synching.\n");
        // A late reply from the known peer changes nothing here, but it still counts as traffic
        // from a live link.
        return msg->hdr.magic == _remote_magic_number;
    }
    if (msg->u.sync_reply.random_reply != _sync.random) {
        Log("sync reply %d != %d.  Keep looking...\n", int(msg->u.sync_reply.random_reply), int(_sync.random));
        return false;
    }
    if (!_connected) {
        Event event;
        event.type = Event::Connected;
        QueueEvent(event);
        _connected = true;
    }
    Log("Checking sync state (%d round trips remaining).\n", int(_sync.roundtrips_remaining));
    // Taken before the decrement so that the progress count starts at 1: with 5 remaining the
    // event says 1, with 2 remaining it says 4.
    const int before = int(_sync.roundtrips_remaining);
    if (--_sync.roundtrips_remaining == 0) {
        Log("Synchronized!\n");
        Event event;
        event.type = Event::Synchronized;
        QueueEvent(event);
        _current_state = Running;
        // Makes frame 0 the next one expected. A different start has to be set after this point,
        // since a received frame set earlier is overwritten here.
        _last_received_input.frame = -1;
        _remote_magic_number = msg->hdr.magic;
    } else {
        Event event;
        event.type = Event::Synchronizing;
        event.synchronizing.total = kNumSyncPackets;
        event.synchronizing.count = kNumSyncPackets + 1 - before;
        QueueEvent(event);
        SendSyncRequest();
    }
    return true;
}

// Takes in the peer's view of all players, then new inputs, then its acknowledgement of ours. A
// malformed or too early input block returns false before the acknowledgement is read.
bool UdpProtocol::OnInput(const UdpMsg* msg)
{
    const auto& in = msg->u.input;
    if (in.ack_frame_and_disconnect & 1) {
        // The same flag guards the timeout in OnLoopPoll, so the owner gets one disconnect event
        // whichever cause comes first.
        if (_current_state != Disconnected && !_disconnect_event_sent) {
            Log("Disconnecting endpoint on remote request.\n");
            Event event;
            event.type = Event::Disconnected;
            QueueEvent(event);
            _disconnect_event_sent = true;
        }
    } else {
        for (int i = 0; i < kMaxPlayers; ++i) {
            const ConnectStatus& remote = in.peer_connect_status[i];
            ConnectStatus& mine = _peer_connect_status[i];
            // A disconnect is adopted only when the frame known for that player has reached the
            // player's start frame. With a start of 300 and a known frame of 250 the report is
            // ignored. Once set, the mark is not removed by later messages.
            if (!_start_frames || mine.last_frame >= _start_frames[i])
                mine.set_disconnected(mine.disconnected() || remote.disconnected());
            // A newer generation replaces the frame even if it is lower, because play may have
            // restarted from an earlier point. Otherwise the frame only rises, so a late message
            // cannot take it back.
            if (remote.generation() > mine.generation()) {
                mine.set_generation(remote.generation());
                mine.last_frame = remote.last_frame;
            } else {
                mine.last_frame = std::max(mine.last_frame, remote.last_frame);
            }
        }
    }

    if (in.num_bits) {
        // Every frame a message can carry (at most one a bit) must be countable: a start
        // near the top of the frame numbers is malformed.
        if (uint64_t(in.start_frame) + in.num_bits > uint64_t(INT_MAX)) return false;
        const int start_frame = int(in.start_frame);
        if (start_frame < _first_received_frame) return false;  // from before this link began: dropped
        _last_received_input.size = in.input_size;
        // The first frame of a new generation is coded against cleared bits. Setting the last
        // frame to start - 1 makes that frame the next one expected.
        if (in.generation != _last_received_input.generation) {
            _last_received_input.generation = in.generation;
            _last_received_input.frame = start_frame - 1;
            _last_received_input.clear_bits();
        }
        BitVectorReader reader(in.bits, in.num_bits);
        int current_frame = start_frame;
        bool applied = false;
        while (reader.HasMore()) {
            // A gap after the last frame received cannot be decoded: the rest waits for a resend.
            if (current_frame > _last_received_input.frame + 1) break;
            // So does what the receiver has no room for yet; it stays unacknowledged.
            if (current_frame > _receive_limit) break;
            // Frames already held are still decoded, because the bits have no index and the reader
            // must pass over them. If 12 was the last and the message holds 10 to 14, the first
            // three are skipped, and 13 then applies to the stored 12.
            const bool use = current_frame == _last_received_input.frame + 1;
            if (!GameInputCompressor::DecodeGameInput(_last_received_input, reader, use)) break;
            if (use) {
                _last_received_input.frame = current_frame;
                _running.last_input_packet_recv_time = PeerNowMs();
                applied = true;
                if (LogEnabled()) {
                    char text[400];
                    _last_received_input.desc(text, sizeof text);
                    Log("Sending frame (%d, %d) to queue %d (%s).\n", _last_received_input.generation,
                        _last_received_input.frame, _queue, text);
                }
                Event event;
                event.type = Event::Input;
                event.input = _last_received_input;
                QueueEvent(event);
            } else {
                Log("Skipping past frame:(%d, %d) current is (%d, %d).\n", in.generation, current_frame,
                    _last_received_input.generation, _last_received_input.frame);
            }
            ++current_frame;
        }
        // Only new frames move this time. If resends did too, SetLocalFrameDelay would take an old
        // frame for a fresh one and place the peer too far back.
        if (applied) _last_input_received_time = PeerNowMs();
    }
    PopAcknowledged(in.ack_generation, in.ack_frame_and_disconnect >> 1);
    return true;
}

// Removes everything up to the acknowledged position, ordered by generation first and frame
// second. An acknowledgement of generation 120, frame 125 clears all older generations and stops
// at 126. A repeated or older acknowledgement removes nothing.
void UdpProtocol::PopAcknowledged(int ack_generation, int ack_frame)
{
    while (!_pending_output.empty()) {
        const GameInput& front = _pending_output.front();
        if (!(front.generation < ack_generation || (front.generation == ack_generation && front.frame <= ack_frame)))
            break;
        Log("Throwing away acked pending output frame (%d, %d)\n", front.generation, front.frame);
        // Becomes the base for the next coded run. The copy must precede the pop, since front
        // refers to the element being removed.
        _last_acked_input = front;
        _pending_output.pop_front();
    }
}

bool UdpProtocol::OnInputAck(const UdpMsg* msg)
{
    PopAcknowledged(msg->u.input_ack.ack_generation, msg->u.input_ack.ack_frame);
    return true;
}

bool UdpProtocol::OnQualityReport(const UdpMsg* msg)
{
    auto reply = std::make_unique<UdpMsg>(UdpMsg::QualityReply);
    // The timestamp goes back unread. The peer compares it with its own clock, so the two clocks
    // need not agree.
    reply->u.quality_reply.pong = msg->u.quality_report.ping;
    SendMsg(std::move(reply));
    _remote_frame_rate = msg->u.quality_report.frame_rate;
    _remote_frame_delay = msg->u.quality_report.frame_delay;
    return true;
}

bool UdpProtocol::OnQualityReply(const UdpMsg* msg)
{
    // The pong is our own earlier time, and the unsigned subtraction stays right when the
    // millisecond counter wraps.
    _round_trip_time = int(PeerNowMs() - msg->u.quality_reply.pong);
    return true;
}

// Returning true is all that is needed: HandleMsg then refreshes the receive time.
bool UdpProtocol::OnKeepAlive(const UdpMsg*) { return true; }

// ---------------------------------------------------------------- the poll

bool UdpProtocol::OnLoopPoll()
{
    if (!_udp) return true;
    // Arrived messages are handled before the clock is read, so the timeouts below take them into
    // account.
    PumpReceiveQueue();
    if (!_udp) return true;
    PumpSendQueue();
    const uint32_t now = PeerNowMs();
    switch (_current_state) {
        case Syncing:
            if (_sync_request_time == 0 || _sync_request_time + kSyncRetryInterval < now) {
                Log("No luck syncing after %d ms... Re-queueing sync packet.\n", int(kSyncRetryInterval));
                SendSyncRequest();
            }
            break;
        case Running: {
            if (!_running.last_input_packet_recv_time ||
                _running.last_input_packet_recv_time + kRunningRetryInterval < now) {
                Log("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
                    _last_received_input.frame, _last_sent_input.frame);
                SendPendingOutput();
                // Stamped on a resend as well as on new input. Without this, a silent peer would
                // trigger a resend on every pass instead of about every 200 ms.
                _running.last_input_packet_recv_time = now;
            }
            if (!_running.last_quality_report_time ||
                _running.last_quality_report_time + kQualityReportInterval < now) {
                auto msg = std::make_unique<UdpMsg>(UdpMsg::QualityReport);
                msg->u.quality_report.ping = now;
                msg->u.quality_report.frame_rate = int8_t(_local_frame_rate);
                msg->u.quality_report.frame_delay = int8_t(_local_frame_delay);
                SendMsg(std::move(msg));
                _running.last_quality_report_time = now;
            }
            if (!_running.last_network_stats_interval ||
                _running.last_network_stats_interval + kNetworkStatsInterval < now) {
                // The rate is averaged from the session's first running pass, not from the
                // clock's start (the program's load): time spent before the session would
                // otherwise read as idle bandwidth, in the log and in the script's figures.
                // That first pass has no time to divide by, so it logs nothing.
                if (!_stats_start_time) _stats_start_time = now;
                const float seconds = float(now - _stats_start_time) / 1000.0f;
                if (seconds > 0) {
                    // Headers count towards the rate. 100 packets with 10000 bytes add 2800, and
                    // over 10 seconds that is 1.25 KB per second, stored as 1.
                    const float total = float(_bytes_sent + _packets_sent * kUdpHeaderOverhead);
                    const float kbps = total / seconds / 1024;
                    _kbps_sent = int(kbps);
                    Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    "
                        "UDP Overhead: %.2f %%.\n",
                        double(kbps), _packets_sent, double(float(_packets_sent) / seconds),
                        double(total / 1024.0f),
                        double(_bytes_sent ? float(_packets_sent * kUdpHeaderOverhead) * 100.0f / float(_bytes_sent) : 0));
                }
                _running.last_network_stats_interval = now;
            }
            // Any message sent above has already renewed the send time, so a keep-alive goes out
            // only when the link was otherwise quiet.
            if (_last_send_time && _last_send_time + kKeepAliveInterval < now) {
                Log("Sending keep alive packet\n");
                SendMsg(std::make_unique<UdpMsg>(UdpMsg::KeepAlive));
            }
            // Setting either limit to zero turns the notice off. The event carries the time left
            // before the disconnect: 5000 and 750 give 4250 ms.
            if (_disconnect_timeout && _disconnect_notify_start && !_disconnect_notify_sent &&
                _last_recv_time + uint32_t(_disconnect_notify_start) < now) {
                Log("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n",
                    _disconnect_notify_start);
                Event event;
                event.type = Event::NetworkInterrupted;
                event.disconnect_timeout = _disconnect_timeout - _disconnect_notify_start;
                QueueEvent(event);
                _disconnect_notify_sent = true;
            }
            // This only queues the event. The state stays Running until Disconnect is called, so
            // acting on the event is up to whoever reads it.
            if (_disconnect_timeout && _last_recv_time + uint32_t(_disconnect_timeout) < now &&
                !_disconnect_event_sent) {
                Log("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", _disconnect_timeout);
                Event event;
                event.type = Event::Disconnected;
                QueueEvent(event);
                _disconnect_event_sent = true;
            }
            break;
        }
        case Disconnected:
            if (_shutdown_timeout < now) {
                Log("Shutting down udp connection.\n");
                // From here the null socket makes every entry point return early. The poll
                // registration stays, so the object can be set up again with Init.
                _udp = nullptr;
                _shutdown_timeout = UINT32_MAX;
            }
            break;
    }
    return true;
}

void UdpProtocol::LogMsg(const char* prefix, const UdpMsg* msg) const
{
    if (!LogEnabled()) return;
    switch (msg->hdr.type) {
        case UdpMsg::SyncRequest: Log("%s sync-request (%d).\n", prefix, int(msg->u.sync_request.random_request)); break;
        case UdpMsg::SyncReply: Log("%s sync-reply (%d).\n", prefix, int(msg->u.sync_reply.random_reply)); break;
        case UdpMsg::Input:
            Log("%s game-compressed-input (%d, %d) (+ %d bits).\n", prefix, msg->u.input.generation,
                int(msg->u.input.start_frame), msg->u.input.num_bits);
            break;
        case UdpMsg::QualityReport: Log("%s quality report.\n", prefix); break;
        case UdpMsg::QualityReply: Log("%s quality reply.\n", prefix); break;
        case UdpMsg::KeepAlive: Log("%s keep alive.\n", prefix); break;
        case UdpMsg::InputAck: Log("%s input ack.\n", prefix); break;
        default: break;
    }
}

}  // namespace Rollback
