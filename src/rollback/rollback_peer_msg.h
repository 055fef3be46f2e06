// The wire forms of the two rollback protocols, read only after every length and
// count was checked: the peer messages (a 12-byte header and a payload by type)
// and the relay messages ("bvxrelay", three fixed bytes, type, id, payload).
// Multi-byte fields are little-endian.
#pragma once

#include <cstdint>

#include "rollback/rollback_sync.h"

namespace Rollback {

// ---------------------------------------------------------------- peer messages

constexpr int kMaxDatagram = 1200;  // bytes received or sent at most
constexpr int kUdpHeaderSize = 12;
constexpr int MAX_COMPRESSED_BITS = 4096;

struct UdpMsg {
    enum Type : uint8_t {
        Invalid = 0,
        SyncRequest = 1,
        SyncReply = 2,
        Input = 3,
        QualityReport = 4,
        QualityReply = 5,
        KeepAlive = 6,
        InputAck = 7,
    };
    struct {
        uint32_t game_id;       // on relayed messages byte 0 is the sender's slot
        uint8_t dest_slot;
        uint16_t magic;
        uint16_t sequence_number;
        uint8_t type;
    } hdr{};
    union {
        struct { uint32_t random_request; } sync_request;
        struct { uint32_t random_reply; } sync_reply;
        struct {
            ConnectStatus peer_connect_status[kMaxPlayers];
            int32_t generation;
            uint32_t start_frame;
            int32_t ack_generation;
            int32_t ack_frame_and_disconnect;  // ack frame * 2 + disconnect-requested bit
            uint16_t num_bits;
            uint8_t input_size;
            uint8_t bits[MAX_COMPRESSED_BITS / 8];
        } input;
        struct { int8_t frame_rate; int8_t frame_delay; uint32_t ping; } quality_report;
        struct { uint32_t pong; } quality_reply;
        struct { int32_t ack_generation; int32_t ack_frame; } input_ack;
    } u{};

    UdpMsg() = default;
    explicit UdpMsg(Type type) { hdr.type = type; }
    int PayloadSize() const;  // -1 for a type that has none
    int PacketSize() const { return kUdpHeaderSize + PayloadSize(); }
};

// The datagram's bytes into a message; false (and nothing trusted) when the length,
// type, bit count or input size does not hold together.
bool ReadUdpMsg(const uint8_t* data, int length, UdpMsg& msg);
// The message's bytes (PacketSize of them) into out, which holds kMaxDatagram.
int WriteUdpMsg(const UdpMsg& msg, uint8_t* out);

// ---------------------------------------------------------------- relay messages

constexpr char kRelayMagic[8] = {'b', 'v', 'x', 'r', 'e', 'l', 'a', 'y'};
constexpr int kRelayHeaderSize = 16;
constexpr int kMaxGameStateSliceSize = 1000;
constexpr int kMaxSlices = 256;
constexpr int kRelayTextSize = 256;
constexpr int kRelayChatSize = 128;

struct UdpRelayMsg {
    enum Type : uint8_t {
        RequestInfo = 1,
        ConnectionRejected = 2,
        ResponseInfo = 3,
        Ping = 4,
        Pong = 5,
        MsgAck = 6,
        StartGameRequest = 7,
        StartGame = 8,
        EndGame = 9,
        ChecksumReport = 10,
        ChatMsg = 11,
        PlayerPrefs = 12,
        DropPlayer = 13,
        PlayerDropped = 14,
        JoinPlayer = 15,
        FrameReport = 16,
        StateRequested = 17,
        StateResponse = 18,
    };
    uint8_t type = 0;
    uint32_t message_id = 0;
    // Payload fields, named after the message types that carry them.
    int32_t game_id = 0;
    int64_t room_id = 0;
    uint8_t token[16] = {};
    uint8_t prefs_required = 0;
    int32_t rtt = 0;
    uint8_t reason = 0;
    char text[kRelayTextSize] = {};     // rejection and end-game text; chat text in its first 128
    uint8_t room_size = 0;
    uint8_t player_index = 0;
    int32_t late_join_frame = -1;
    int32_t connected_mask = 0;
    uint64_t ping = 0;
    int32_t ack_id = 0;
    int32_t mask = 0;
    int32_t sequence = 0;
    int32_t frame = 0;
    int32_t checksum = 0;
    int32_t sender = 0;
    int32_t addressee = 0;
    int32_t player = 0;
    int32_t length = 0;                 // preferences or slice bytes
    uint8_t data[kMaxPlayerPrefs > kMaxGameStateSliceSize ? kMaxPlayerPrefs : kMaxGameStateSliceSize] = {};
    uint8_t compressed = 0;
    uint8_t slice_count = 0;
    uint8_t slice_index = 0;
    int32_t generation = 0;
};

bool IsRelayDatagram(const uint8_t* data, int length);
// A short datagram leaves later fields as they were; lengths are capped at their
// fields' sizes. False when it is not a relay datagram at all.
bool ReadUdpRelayMsg(const uint8_t* data, int length, UdpRelayMsg& msg);
int WriteUdpRelayMsg(const UdpRelayMsg& msg, uint8_t* out);  // out holds kMaxDatagram

}  // namespace Rollback
