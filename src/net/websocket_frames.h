// What both WebSocket sides share: the parsed address a client connects to, the one
// frame encoder, and the accept value of the opening handshake.
#pragma once

#include <cstdint>
#include <string>

struct WebSocketURL {
    enum Protocol : int32_t { Plain = 0, Secure = 1 };
    Protocol protocol = Plain;
    std::string host;                            // without brackets
    bool bracketed = false;                      // the host was an IPv6 address in brackets
    uint16_t port = 80;
    std::string path = "/";                      // always begins with "/"; the query included

    WebSocketURL() = default;
    // Parses text; throws std::runtime_error "Invalid WebSocket URL '<text>'" for text
    // that is no WebSocket address.
    WebSocketURL(const std::string& text, Protocol defaultProtocol);
    // False for text that is no WebSocket address; the default protocol holds when the
    // text has no scheme.
    bool Parse(const std::string& text, Protocol defaultProtocol);
};

namespace WebSocketUtil {

// One final frame, text or binary, masked for a client. On entry size is the capacity
// of destination; on return the frame's length, whether or not it was written. False,
// writing nothing, when the frame does not fit.
bool EncodeWSPacket(uint8_t* destination, int64_t* size, const uint8_t* payload, int64_t length, bool mask, bool text);

// The Sec-WebSocket-Accept value for a key: Base64 of SHA-1 of the key and the GUID.
std::string AcceptKey(const std::string& key);

}  // namespace WebSocketUtil
