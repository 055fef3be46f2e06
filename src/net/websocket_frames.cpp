// WebSocket addresses and frames (RFC 6455).
#include "net/websocket_frames.h"

#include <cstring>
#include <stdexcept>

#include "core/sha1.h"
#include "core/timing.h"
#include "data/base64.h"

WebSocketURL::WebSocketURL(const std::string& text, Protocol defaultProtocol)
{
    // The constructor is the throwing form of Parse, so an object built this way holds an address
    // that parsed.
    if (!Parse(text, defaultProtocol)) throw std::runtime_error("Invalid WebSocket URL '" + text + "'");
}

// Fields are assigned as the text is read, so a false return can leave some of them already
// changed.
bool WebSocketURL::Parse(const std::string& text, Protocol defaultProtocol)
{
    size_t at = 0;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::string name = text.substr(0, scheme);
        if (name == "ws") protocol = Plain;
        else if (name == "wss") protocol = Secure;
        else return false;
        at = text.find_first_not_of('/', scheme + 3);
        if (at == std::string::npos) return false;
    } else {
        protocol = defaultProtocol;
    }
    bracketed = false;
    // Brackets keep the colons of an IPv6 address out of the port search below: "[::1]:8080" gives
    // host "::1" and port 8080. Empty text reads the string's terminator here and fails at the
    // empty host check.
    const size_t close = text[at] == '[' ? text.find(']', at) : std::string::npos;
    if (close != std::string::npos) {
        host = text.substr(at + 1, close - at - 1);
        bracketed = true;
        at = close + 1;
    } else {
        const size_t end = text.find_first_of(":/", at);
        host = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end;
    }
    if (host.empty()) return false;
    if (at < text.size() && text[at] == ':') {
        ++at;
        uint64_t value = 0;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + uint64_t(text[at] - '0');
            if (value > 65535) return false;  // also stops a long run of digits overflowing
            ++at;
            ++digits;
        }
        if (digits == 0) return false;
        port = uint16_t(value);
    } else {
        port = protocol == Secure ? 443 : 80;
    }
    if (at >= text.size()) {
        path = "/";
        return true;
    }
    if (text[at] != '/') return false;
    path = text.substr(at);
    return true;
}

namespace WebSocketUtil {

// Called with a null destination it only stores the needed size and returns false; Queue uses this
// to grow its buffer before the encoding call.
bool EncodeWSPacket(uint8_t* destination, int64_t* size, const uint8_t* payload, int64_t length, bool mask, bool text)
{
    // A 200-byte payload needs the 4-byte header, sent as 126, 0, 200 after the opcode byte;
    // masking makes the frame 208 bytes.
    const int header = length < 126 ? 2 : (length < 65536 ? 4 : 10);
    const int64_t total = header + length + (mask ? 4 : 0);
    const int64_t capacity = *size;
    *size = total;
    if (total > capacity || destination == nullptr) return false;
    // The top bit marks a final frame, so each message goes out whole. Queue overwrites this byte
    // for control frames.
    destination[0] = text ? 0x81 : 0x82;
    if (length < 126) {
        destination[1] = uint8_t(length);
    } else if (length < 65536) {
        destination[1] = 126;
        destination[2] = uint8_t(length >> 8);
        destination[3] = uint8_t(length);
    } else {
        destination[1] = 127;
        for (int i = 0; i < 8; ++i) destination[2 + i] = uint8_t(uint64_t(length) >> (8 * (7 - i)));
    }
    uint8_t* body = destination + header;
    if (!mask) {
        if (length > 0) std::memcpy(body, payload, size_t(length));
        return true;
    }
    // Set only now, because the length code above assigns the whole byte.
    destination[1] |= 0x80;
    const uint32_t key = uint32_t(Timing_Time());
    for (int i = 0; i < 4; ++i) body[i] = uint8_t(key >> (8 * i));
    // The four key bytes precede the payload and repeat over it, so payload byte 5 is XORed with
    // key byte 1.
    for (int64_t i = 0; i < length; ++i) body[4 + i] = payload[i] ^ body[i % 4];
    return true;
}

std::string AcceptKey(const std::string& key)
{
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const unsigned char*>(joined.data()), unsigned(joined.size()));
    SHA1Result(&context);
    char digest[20];
    // The digest words are unpacked high byte first: byte 5 is word 1 shifted right by 16.
    for (int i = 0; i < 20; ++i) digest[i] = char(context.Message_Digest[i / 4] >> (8 * (3 - i % 4)));
    // Twenty bytes encode to 28 base64 characters, which leaves room for the terminator.
    char text[32];
    base64_encode(digest, 20, text, sizeof text);
    return text;
}

}  // namespace WebSocketUtil
