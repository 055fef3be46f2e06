// The WebSocket side of a socket: the server's upgrade login and frame cutter, the
// messages both sides send, and the start of a socket's client connection.
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/console.h"
#include "net/socket_helpers.h"
#include "net/sockets.h"
#include "net/websocket_client.h"
#include "net/websocket_frames.h"

void qfSocket::UnpackWS(const uint8_t* data, int size, const std::function<bool(const uint8_t*, int, bool)>& deliver)
{
    if (wsFrames.skip > 0) {
        const int dropped = std::min(wsFrames.skip, size);
        data += dropped;
        size -= dropped;
        wsFrames.skip -= dropped;
    }
    std::vector<uint8_t> joined;
    uint8_t* b = nullptr;
    std::vector<uint8_t> own;
    if (!wsFrames.held.empty()) {
        joined.swap(wsFrames.held);
        joined.insert(joined.end(), data, data + size);
    } else {
        joined.assign(data, data + size);  // frames are unmasked in place
    }
    b = joined.data();
    int64_t left = int64_t(joined.size());
    for (;;) {
        if (left < 2) break;
        const bool fin = (b[0] & 0x80) != 0, masked = (b[1] & 0x80) != 0;
        const int opcode = b[0] & 0x0F;
        uint64_t length = b[1] & 0x7F;
        int64_t header = 2;
        if (length == 126) {
            if (left < 4) break;
            length = uint64_t(b[2]) << 8 | b[3];
            header = 4;
        } else if (length == 127) {
            if (left < 10) break;
            length = 0;
            for (int i = 0; i < 8; ++i) length = length << 8 | b[2 + i];
            header = 10;
        }
        const int64_t keyAt = header;
        if (masked) header += 4;
        if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
            dbg_csol->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id, opcode, b[0], int(left));
            return;
        }
        // The bound holds for control frames too: none is longer than 125 bytes (RFC 6455,
        // 5.5), and one that announces more would otherwise be held without end.
        if (length > uint64_t(messageLimit)) {
            dbg_csol->Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                             (long long)length, id);
            if (left < header) break;
            if (uint64_t(left - header) >= length) {
                b += header + int64_t(length);
                left -= header + int64_t(length);
                continue;
            }
            const uint64_t still = length - uint64_t(left - header);
            wsFrames.skip = still > uint64_t(INT32_MAX) ? INT32_MAX : int(still);
            return;
        }
        if (left < header + int64_t(length)) break;
        uint8_t* payload = b + header;
        if (masked)
            for (uint64_t i = 0; i < length; ++i) payload[i] ^= b[keyAt + int64_t(i % 4)];
        const int n = int(length);
        const uint8_t first = b[0];
        b += header + n;
        left -= header + n;
        if (opcode == 9) {
            // The pong carries the ping's payload.
            std::vector<uint8_t> pong(size_t(n) + 10);
            int64_t frameSize = int64_t(pong.size());
            WebSocketUtil::EncodeWSPacket(pong.data(), &frameSize, payload, n, false, false);
            pong[0] = uint8_t((first & 0xF0) | 0x0A);
            Write(pong.data(), int(frameSize));
            continue;
        }
        if (opcode == 10) continue;
        if (opcode == 8) {
            if (n >= 2) dbg_csol->Output("Socket(%d): Connection closed, error code %d.\n", id, int(payload[0]) << 8 | payload[1]);
            else dbg_csol->Output("Socket(%d): Connection closed, no error.\n", id);
            if (!wsCloseSent) {
                // Answer the close as RFC 6455 asks: a standard peer waits for the answer
                // before it ends the connection, and would otherwise hang until it times out.
                const uint8_t close[4] = {0x88, uint8_t(n >= 2 ? 2 : 0), n >= 2 ? payload[0] : uint8_t(0), n >= 2 ? payload[1] : uint8_t(0)};
                Write(close, n >= 2 ? 4 : 2);
                wsCloseSent = true;
                // The server ends the connection first; the peer's close then frees the client.
                if (server != nullptr && fd >= 0) shutdown(fd, SHUT_WR);
            }
            return;
        }
        if (opcode == 1 || opcode == 2) wsMessageText = opcode == 1;
        if (fin && opcode != 0) {
            wsMessage.clear();
            if (!deliver(payload, n, wsMessageText)) return;
            continue;
        }
        if (opcode != 0) wsMessage.clear();
        if (wsMessage.size() + size_t(n) > size_t(messageLimit)) {
            // A message past the limit across its frames: the connection ends with 1009
            // ("message too big"); the peer's bytes are read no more.
            dbg_csol->Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                             (long long)(wsMessage.size() + size_t(n)), id);
            std::vector<uint8_t>().swap(wsMessage);
            const uint8_t close[4] = {0x88, 2, 0x03, 0xF1};
            Write(close, 4);
            wsCloseSent = true;
            if (fd >= 0) shutdown(fd, SHUT_RDWR);
            wsFrames.held.clear();
            return;
        }
        wsMessage.insert(wsMessage.end(), payload, payload + n);
        if (fin) {
            std::vector<uint8_t> message;
            message.swap(wsMessage);
            if (!deliver(message.data(), int(message.size()), wsMessageText)) return;
        }
    }
    wsFrames.held.assign(b, b + left);
}

int qfSocket::SendWSPacket(const uint8_t* data, int size, bool framed, bool text)
{
    if (server == nullptr && wsClient == nullptr) return -1;
    std::vector<uint8_t> message;
    if (framed) {
        message.resize(kPacketHeader);
        WriteU32(message.data(), kPacketMagic);
        WriteU32(message.data() + 4, kPacketHeader);
        WriteU32(message.data() + 8, uint32_t(size));
    }
    message.insert(message.end(), data, data + size);
    if (wsClient != nullptr) return wsClient->SendWSPacket(message.data(), int(message.size()), text) == 1 ? size : -1;
    int64_t frameSize = 0;
    WebSocketUtil::EncodeWSPacket(nullptr, &frameSize, message.data(), int64_t(message.size()), false, text);
    std::vector<uint8_t> frame(static_cast<size_t>(frameSize));
    WebSocketUtil::EncodeWSPacket(frame.data(), &frameSize, message.data(), int64_t(message.size()), false, text);
    return Write(frame.data(), int(frame.size())) == int(frame.size()) ? size : -1;
}

void qfSocket::StartWSConnection()
{
    if (connecting || wsConnecting || wsClient != nullptr || wsURL.empty()) return;
    WebSocketURL url;
    url.Parse(wsURL, type == eSocketType_wss ? WebSocketURL::Secure : WebSocketURL::Plain);
    if (type == eSocketType_wss) url.protocol = WebSocketURL::Secure;
    if (port != 0) url.port = uint16_t(port);
    RawWebSocketClient::Stream* stream = url.protocol == WebSocketURL::Secure ? MakeSSLStream(this, url.host) : MakePlaintextStream(this);
    wsClient = new RawWebSocketClient(id, url, stream, wsProtocol);
    wsConnecting = true;
}

bool qfServer::ProcessWSLogin(qfSocket* socket, const std::string& request)
{
    const char* reason = nullptr;
    std::string key;
    bool connection = false, upgrade = false;
    if (request.size() < 4 || request.compare(0, 3, "GET") != 0) {
        reason = "first packet isn't a HTTP request";
        std::string dump = "Request data:";
        char one[8];
        for (const char c : request) {
            const uint8_t u = uint8_t(c);
            std::snprintf(one, sizeof one, u >= 32 && u < 127 ? " %c" : " %02x", u);
            dump += one;
        }
        dbg_csol->Output("%s\n", dump.c_str());
    } else {
        // Read as HTTP and RFC 6455 have it: names and tokens without case, blanks around
        // values. A standard client sending "connection: upgrade" would be refused else.
        for (size_t at = 0; at < request.size() && reason == nullptr;) {
            const size_t end = request.find_first_of("\r\n", at);
            if (end == std::string::npos) break;
            const std::string line = request.substr(at, end - at);
            at = end + (request.compare(end, 2, "\r\n") == 0 ? 2 : 1);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = line.substr(0, colon);
            const size_t start = line.find_first_not_of(" \t", colon + 1);
            const std::string value = start == std::string::npos ? std::string() : line.substr(start);
            std::string lower = value;
            for (char& c : lower) c = char(std::tolower(uint8_t(c)));
            if (strcasecmp(name.c_str(), "Sec-WebSocket-Key") == 0) {
                key = value;
            } else if (strcasecmp(name.c_str(), "Connection") == 0) {
                connection = lower.find("upgrade") != std::string::npos;
                if (!connection) reason = "'Connection' does not contain 'Upgrade'";
            } else if (strcasecmp(name.c_str(), "Upgrade") == 0) {
                upgrade = lower.compare(0, 9, "websocket") == 0;
                if (!upgrade) reason = "'Upgrade' is not 'websocket'";
            }
            // A failing line is reported as it is read; when it ends the request, the
            // check of what was sent below still runs and reports too.
            if (reason != nullptr && at >= request.size()) {
                dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", socket->id, reason);
                reason = nullptr;
            }
        }
        if (reason == nullptr) {
            if (key.empty()) reason = "'Sec-WebSocket-Key' was not sent";
            else if (!connection) reason = "'Connection' was not sent";
            else if (!upgrade) reason = "'Upgrade' was not sent";
        }
    }
    if (reason != nullptr) {
        dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", socket->id, reason);
        FreeSocket(socket);
        return false;
    }
    const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                 WebSocketUtil::AcceptKey(key) + "\r\n\r\n";
    socket->Write(reinterpret_cast<const uint8_t*>(response.data()), int(response.size()));
    dbg_csol->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", socket->id);
    if (raw) {
        socket->state = 2;
        ThrowConnectingSocketNetworkEvent(id, socket->id, socket->port, socket->otherPort, socket->ip.c_str(), true);
    } else {
        socket->state = 1;
        socket->SendWSPacket(kGreeting, int(sizeof kGreeting), false, false);
    }
    return true;
}
