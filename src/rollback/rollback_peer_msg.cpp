// Reading and writing the peer and relay wire messages.
#include "rollback/rollback_peer_msg.h"

#include <algorithm>
#include <cstring>

namespace Rollback {

namespace {

// Low byte first by shifting, so the bytes come out the same on any host byte order and out needs
// no alignment: 0x1234 is stored as 34 12. The message fields sit at odd offsets such as 5 and 45,
// which a direct integer store could not rely on.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; left as int, a top byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32); }

// Four 8-byte connect status entries (0 to 31), four 32-bit fields (32 to 47), the 16-bit bit
// count at 48 and the input size at 50: 32 + 16 + 2 + 1 = 51. The offsets are written out as
// numbers below, so another kMaxPlayers would need all of them moved.
constexpr int kInputFixed = 51;  // input payload before its bit stream

}  // namespace

// ---------------------------------------------------------------- peer messages

int UdpMsg::PayloadSize() const
{
    switch (hdr.type) {
        case SyncRequest: return 7;
        case SyncReply: return 4;
        // Rounds the bit count up to whole bytes: 10 bits take (10 + 7) / 8 = 2, which makes a
        // payload of 53.
        case Input: return kInputFixed + (u.input.num_bits + 7) / 8;
        case QualityReport: return 6;
        case QualityReply: return 4;
        case KeepAlive: return 0;
        case InputAck: return 8;
        // The -1 turns PacketSize into 11, one less than the header, and that is how WriteUdpMsg
        // recognises a type it cannot send.
        default: return -1;
    }
}

bool ReadUdpMsg(const uint8_t* data, int length, UdpMsg& msg)
{
    if (!data || length < kUdpHeaderSize) return false;
    // The old content is dropped before parsing, so a false return from here on leaves msg changed
    // and perhaps half filled; use it only after true.
    msg = UdpMsg();
    msg.hdr.game_id = Get32(data);
    msg.hdr.dest_slot = data[4];
    msg.hdr.magic = Get16(data + 5);
    msg.hdr.sequence_number = Get16(data + 7);
    // Header bytes 10 and 11 are not looked at, though WriteUdpMsg fills them with fixed values.
    msg.hdr.type = data[9];
    const uint8_t* p = data + kUdpHeaderSize;
    // The checks below are lower bounds: a payload longer than its type needs is accepted and the
    // surplus ignored.
    const int payload = length - kUdpHeaderSize;
    switch (msg.hdr.type) {
        case UdpMsg::SyncRequest:
            if (payload < 7) return false;
            msg.u.sync_request.random_request = Get32(p);
            return true;
        case UdpMsg::SyncReply:
            if (payload < 4) return false;
            msg.u.sync_reply.random_reply = Get32(p);
            return true;
        case UdpMsg::Input: {
            // The fixed part has to be present before num_bits can be read; the variable part gets
            // its own check once the count is known.
            if (payload < kInputFixed) return false;
            auto& in = msg.u.input;
            for (int i = 0; i < kMaxPlayers; ++i) {
                in.peer_connect_status[i].word = Get32(p + i * 8);
                in.peer_connect_status[i].last_frame = int32_t(Get32(p + i * 8 + 4));
            }
            in.generation = int32_t(Get32(p + 32));
            in.start_frame = Get32(p + 36);
            in.ack_generation = int32_t(Get32(p + 40));
            in.ack_frame_and_disconnect = int32_t(Get32(p + 44));
            in.num_bits = Get16(p + 48);
            in.input_size = p[50];
            // Keeps the copy below inside in.bits: the largest count let through, 4095, rounds up
            // to 512 bytes, exactly the array's size.
            if (in.num_bits >= MAX_COMPRESSED_BITS) return false;
            const int bytes = (in.num_bits + 7) / 8;
            if (payload < kInputFixed + bytes) return false;
            // Bits need an input size both sides can hold.
            if (in.num_bits && (in.input_size < 1 || in.input_size > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS))
                return false;
            memcpy(in.bits, p + kInputFixed, size_t(bytes));
            return true;
        }
        case UdpMsg::QualityReport:
            if (payload < 6) return false;
            // The cast back to int8_t restores the sign, so a byte of 0xFF reads as -1.
            msg.u.quality_report.frame_rate = int8_t(p[0]);
            msg.u.quality_report.frame_delay = int8_t(p[1]);
            msg.u.quality_report.ping = Get32(p + 2);
            return true;
        case UdpMsg::QualityReply:
            if (payload < 4) return false;
            msg.u.quality_reply.pong = Get32(p);
            return true;
        case UdpMsg::KeepAlive: return true;
        case UdpMsg::InputAck:
            if (payload < 8) return false;
            msg.u.input_ack.ack_generation = int32_t(Get32(p));
            // Only the low 31 bits are the frame, so ack_frame never comes out negative:
            // 0x80000005 reads as 5. The writer applies the same mask.
            msg.u.input_ack.ack_frame = int32_t(Get32(p + 4) & 0x7FFFFFFFu);
            return true;
        default: return false;
    }
}

int WriteUdpMsg(const UdpMsg& msg, uint8_t* out)
{
    const int size = msg.PacketSize();
    // Runs before out is touched. An unknown type arrives here with size 11 and is refused, as is
    // a message too large for the caller's buffer.
    if (size < kUdpHeaderSize || size > kMaxDatagram) return -1;
    // Clears just the bytes that will be sent; the rest of out keeps its old content.
    memset(out, 0, size_t(size));
    Put32(out, msg.hdr.game_id);
    out[4] = msg.hdr.dest_slot;
    Put16(out + 5, msg.hdr.magic);
    Put16(out + 7, msg.hdr.sequence_number);
    out[9] = msg.hdr.type;
    out[10] = 1;
    out[11] = 0;
    uint8_t* p = out + kUdpHeaderSize;
    switch (msg.hdr.type) {
        case UdpMsg::SyncRequest: Put32(p, msg.u.sync_request.random_request); break;
        case UdpMsg::SyncReply: Put32(p, msg.u.sync_reply.random_reply); break;
        case UdpMsg::Input: {
            const auto& in = msg.u.input;
            for (int i = 0; i < kMaxPlayers; ++i) {
                Put32(p + i * 8, in.peer_connect_status[i].word);
                Put32(p + i * 8 + 4, uint32_t(in.peer_connect_status[i].last_frame));
            }
            Put32(p + 32, uint32_t(in.generation));
            Put32(p + 36, in.start_frame);
            Put32(p + 40, uint32_t(in.ack_generation));
            Put32(p + 44, uint32_t(in.ack_frame_and_disconnect));
            Put16(p + 48, in.num_bits);
            p[50] = in.input_size;
            memcpy(p + kInputFixed, in.bits, size_t((in.num_bits + 7) / 8));
            break;
        }
        case UdpMsg::QualityReport:
            p[0] = uint8_t(msg.u.quality_report.frame_rate);
            p[1] = uint8_t(msg.u.quality_report.frame_delay);
            Put32(p + 2, msg.u.quality_report.ping);
            break;
        case UdpMsg::QualityReply: Put32(p, msg.u.quality_reply.pong); break;
        case UdpMsg::InputAck:
            Put32(p, uint32_t(msg.u.input_ack.ack_generation));
            Put32(p + 4, uint32_t(msg.u.input_ack.ack_frame) & 0x7FFFFFFFu);
            break;
        // KeepAlive ends up here: it has no payload, so the 12 header bytes are the whole message.
        default: break;
    }
    return size;
}

// ---------------------------------------------------------------- relay messages

bool IsRelayDatagram(const uint8_t* data, int length)
{
    // More than 7 means at least the 8 bytes compared. A datagram of 8 to 15 bytes passes although
    // the relay header is 16 long; the reader below copes by skipping the fields that are cut off.
    return data && length > 7 && memcmp(data, kRelayMagic, 8) == 0;
}

namespace {

// Field readers that leave a field alone when the datagram does not reach it.
struct Cursor {
    const uint8_t* data;
    int length;
    // Callers pass small constant offsets, so the sum cannot overflow. The number readers are all
    // or nothing: a 4-byte field with 3 bytes left stays unchanged.
    bool has(int at, int width) const { return at + width <= length; }
    void u8(int at, uint8_t& v) const { if (has(at, 1)) v = data[at]; }
    void i32(int at, int32_t& v) const { if (has(at, 4)) v = int32_t(Get32(data + at)); }
    void i64(int at, int64_t& v) const { if (has(at, 8)) v = int64_t(Get64(data + at)); }
    void u64(int at, uint64_t& v) const { if (has(at, 8)) v = Get64(data + at); }
    void bytes(int at, void* out, int n) const
    {
        // Unlike the number readers, this one copies whatever part arrived: with length 20, at 17
        // and n 256, it copies 3 bytes. An offset past the end gives a negative difference, which
        // the max turns into no copy.
        const int avail = std::max(0, std::min(n, length - at));
        if (avail > 0) memcpy(out, data + at, size_t(avail));
    }
};

}  // namespace

bool ReadUdpRelayMsg(const uint8_t* data, int length, UdpRelayMsg& msg)
{
    if (!IsRelayDatagram(data, length)) return false;
    const Cursor c{data, length};
    // msg is not reset first, so a datagram that ends before byte 11 is parsed by the type msg
    // already held; a fresh UdpRelayMsg has type 0 and goes to the default case.
    c.u8(11, msg.type);
    if (c.has(12, 4)) msg.message_id = Get32(data + 12);
    switch (msg.type) {
        case UdpRelayMsg::RequestInfo:
            c.i32(16, msg.game_id);
            c.i64(20, msg.room_id);
            c.bytes(28, msg.token, 16);
            c.u8(44, msg.prefs_required);
            c.i32(45, msg.rtt);
            break;
        case UdpRelayMsg::ConnectionRejected:
            c.u8(16, msg.reason);
            // The text may fill all 256 bytes without a closing zero, so it has to be printed or
            // copied with a bound.
            c.bytes(17, msg.text, kRelayTextSize);
            break;
        case UdpRelayMsg::ResponseInfo:
            c.u8(16, msg.room_size);
            c.u8(17, msg.player_index);
            c.i32(18, msg.late_join_frame);
            c.i32(22, msg.connected_mask);
            break;
        case UdpRelayMsg::Ping:
        case UdpRelayMsg::Pong: c.u64(16, msg.ping); break;
        case UdpRelayMsg::MsgAck: c.i32(16, msg.ack_id); break;
        case UdpRelayMsg::StartGameRequest:
        case UdpRelayMsg::StartGame:
            c.i32(16, msg.mask);
            c.i32(20, msg.sequence);
            break;
        case UdpRelayMsg::EndGame: c.bytes(16, msg.text, kRelayTextSize); break;
        case UdpRelayMsg::ChecksumReport:
            c.i32(16, msg.frame);
            c.i32(20, msg.checksum);
            break;
        case UdpRelayMsg::ChatMsg:
            c.i32(16, msg.sender);
            c.i32(20, msg.addressee);
            c.i32(24, msg.sequence);
            c.bytes(28, msg.text, kRelayChatSize);
            break;
        case UdpRelayMsg::PlayerPrefs:
            c.i32(16, msg.player);
            c.i32(20, msg.sequence);
            c.i32(24, msg.length);
            // Clamped before it serves as a copy size: -5 becomes 0, and a huge value becomes the
            // most that is kept. It remains the announced length, even when fewer bytes arrived.
            msg.length = std::clamp(msg.length, 0, int(kMaxPlayerPrefs));
            c.bytes(28, msg.data, msg.length);
            break;
        case UdpRelayMsg::DropPlayer:
        case UdpRelayMsg::PlayerDropped: c.i32(16, msg.player); break;
        case UdpRelayMsg::JoinPlayer: {
            // This message carries the player in one byte while the field is 32 bits wide, hence
            // the temporary. It starts at 0, so a datagram cut off here sets player 0 instead of
            // leaving the field alone.
            uint8_t player = 0;
            c.u8(16, player);
            msg.player = player;
            c.i32(17, msg.frame);
            break;
        }
        case UdpRelayMsg::FrameReport:
        case UdpRelayMsg::StateRequested: c.i32(16, msg.frame); break;
        case UdpRelayMsg::StateResponse:
            c.u8(16, msg.compressed);
            c.u8(17, msg.slice_count);
            c.u8(18, msg.slice_index);
            c.i32(19, msg.length);
            c.i32(23, msg.frame);
            c.i32(27, msg.generation);
            msg.length = std::clamp(msg.length, 0, int(kMaxGameStateSliceSize));
            c.bytes(31, msg.data, msg.length);
            break;
        // An unknown type still returns true, with only type and message_id read; the caller has
        // to check the type.
        default: break;
    }
    return true;
}

int WriteUdpRelayMsg(const UdpRelayMsg& msg, uint8_t* out)
{
    // Clears the full kMaxDatagram whatever the message's size, so a buffer cut to the expected
    // length is not enough.
    memset(out, 0, kMaxDatagram);
    memcpy(out, kRelayMagic, 8);
    // Bytes 8 to 10 are constants; ReadUdpRelayMsg goes straight from the magic to the type at 11.
    out[8] = 1;
    out[9] = 8;
    out[10] = 0;
    out[11] = msg.type;
    Put32(out + 12, msg.message_id);
    switch (msg.type) {
        case UdpRelayMsg::RequestInfo:
            Put32(out + 16, uint32_t(msg.game_id));
            Put64(out + 20, uint64_t(msg.room_id));
            memcpy(out + 28, msg.token, 16);
            out[44] = msg.prefs_required;
            Put32(out + 45, uint32_t(msg.rtt));
            return 49;
        case UdpRelayMsg::ConnectionRejected:
            out[16] = msg.reason;
            // Text goes out at its full fixed width however short it is, so this message is 17 +
            // 256 = 273 bytes.
            memcpy(out + 17, msg.text, kRelayTextSize);
            return 17 + kRelayTextSize;
        case UdpRelayMsg::ResponseInfo:
            out[16] = msg.room_size;
            out[17] = msg.player_index;
            Put32(out + 18, uint32_t(msg.late_join_frame));
            Put32(out + 22, uint32_t(msg.connected_mask));
            return 26;
        case UdpRelayMsg::Ping:
        case UdpRelayMsg::Pong: Put64(out + 16, msg.ping); return 24;
        case UdpRelayMsg::MsgAck: Put32(out + 16, uint32_t(msg.ack_id)); return 20;
        case UdpRelayMsg::StartGameRequest:
        case UdpRelayMsg::StartGame:
            Put32(out + 16, uint32_t(msg.mask));
            Put32(out + 20, uint32_t(msg.sequence));
            return 24;
        case UdpRelayMsg::EndGame: memcpy(out + 16, msg.text, kRelayTextSize); return 16 + kRelayTextSize;
        case UdpRelayMsg::ChecksumReport:
            Put32(out + 16, uint32_t(msg.frame));
            Put32(out + 20, uint32_t(msg.checksum));
            return 24;
        case UdpRelayMsg::ChatMsg:
            Put32(out + 16, uint32_t(msg.sender));
            Put32(out + 20, uint32_t(msg.addressee));
            Put32(out + 24, uint32_t(msg.sequence));
            memcpy(out + 28, msg.text, kRelayChatSize);
            return 28 + kRelayChatSize;
        case UdpRelayMsg::PlayerPrefs: {
            // The clamped count is both written and copied, so the length on the wire matches the
            // bytes that follow even if msg.length was out of range.
            const int n = std::clamp(msg.length, 0, int(kMaxPlayerPrefs));
            Put32(out + 16, uint32_t(msg.player));
            Put32(out + 20, uint32_t(msg.sequence));
            Put32(out + 24, uint32_t(n));
            memcpy(out + 28, msg.data, size_t(n));
            return 28 + n;
        }
        case UdpRelayMsg::DropPlayer:
        case UdpRelayMsg::PlayerDropped: Put32(out + 16, uint32_t(msg.player)); return 20;
        case UdpRelayMsg::JoinPlayer:
            // Only the low byte is sent, so player numbers must stay within 0 to 255.
            out[16] = uint8_t(msg.player);
            Put32(out + 17, uint32_t(msg.frame));
            return 21;
        case UdpRelayMsg::FrameReport:
        case UdpRelayMsg::StateRequested: Put32(out + 16, uint32_t(msg.frame)); return 20;
        case UdpRelayMsg::StateResponse: {
            // A full slice makes 31 + 1000 = 1031 bytes, which fits in kMaxDatagram.
            const int n = std::clamp(msg.length, 0, int(kMaxGameStateSliceSize));
            out[16] = msg.compressed;
            out[17] = msg.slice_count;
            out[18] = msg.slice_index;
            Put32(out + 19, uint32_t(n));
            Put32(out + 23, uint32_t(msg.frame));
            Put32(out + 27, uint32_t(msg.generation));
            memcpy(out + 31, msg.data, size_t(n));
            return 31 + n;
        }
        // There is no error value here, unlike WriteUdpMsg: an unknown type yields a bare 16-byte
        // header.
        default: return kRelayHeaderSize;
    }
}

}  // namespace Rollback
