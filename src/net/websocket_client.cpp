// The WebSocket client and its plain and TLS streams. The TLS engine runs over a memory
// BIO pair: the socket's bytes are pumped in and its output pumped out by hand, so the
// engine never touches the non-blocking socket itself.
#include "net/websocket_client.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/console.h"
#include "core/timing.h"
#include "core/tw_assert.h"
#include "data/base64.h"
#include "net/sockets.h"

const char* const WebSocketClient::DEFAULT_USER_AGENT = "Tarnwick";

namespace {

constexpr int kReadChunk = 65536;
constexpr int kTlsBuffer = 65536;

int PrintError(const char* line, size_t, void*)
{
    dbg_csol->Output("%s\n", line);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- the plain stream

class RawWebSocketClientPlaintextStream : public RawWebSocketClient::Stream {
public:
    explicit RawWebSocketClientPlaintextStream(qfSocket* socket) : m_socket(socket) {}
    int ProcessConnection() override { return 1; }
    int Read(uint8_t* buffer, int size) override
    {
        for (;;) {
            const ssize_t n = recv(m_socket->fd, buffer, size_t(size), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;  // nothing yet
            return int(n);
        }
    }
    bool ReadWaiting() override
    {
        // The end of the stream counts as waiting, so that the read sees it.
        pollfd p{m_socket->fd, POLLIN, 0};
        return m_socket->fd >= 0 && poll(&p, 1, 0) == 1;
    }
    int Write(const uint8_t* data, int size) override
    {
        const int n = m_socket->Write(data, size);
        // A full socket takes nothing now, as the TLS stream has it: counted as a failed
        // send, the frame still queued would go out and a script's retry with it.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        return n;
    }

private:
    qfSocket* m_socket;
};

// ---------------------------------------------------------------- the TLS stream

class RawWebSocketClientSSLStream : public RawWebSocketClient::Stream {
public:
    // Every TLS stream shares one client context: the first makes it, the last frees it.
    RawWebSocketClientSSLStream(qfSocket* socket, const std::string& host) : m_socket(socket), m_host(host)
    {
        if (m_ssl_ctx == nullptr) {
            // Only streams that hold the context are counted (a failed context counts
            // none), so a missing context means no stream holds one.
            TW_ASSERT(m_ssl_count == 0);
            m_ssl_ctx = SSL_CTX_new(TLS_client_method());
            if (m_ssl_ctx == nullptr) {
                // No TLS for the streams of this context: their connections fail, the program goes on.
                dbg_csol->Output("Unable to create SSL_CTX.\n");
                ERR_print_errors_cb(PrintError, nullptr);
            } else {
                SSL_CTX_set_default_verify_paths(m_ssl_ctx);
            }
        }
        m_counted = m_ssl_ctx != nullptr;
        if (m_counted) ++m_ssl_count;
    }
    ~RawWebSocketClientSSLStream() override
    {
        if (m_network != nullptr) BIO_free(m_network);
        if (m_ssl != nullptr) SSL_free(m_ssl);
        if (!m_counted) return;
        TW_ASSERT(m_ssl_count > 0);
        if (--m_ssl_count == 0) {
            SSL_CTX_free(m_ssl_ctx);
            m_ssl_ctx = nullptr;
        }
    }
    RawWebSocketClientSSLStream(const RawWebSocketClientSSLStream&) = delete;
    RawWebSocketClientSSLStream& operator=(const RawWebSocketClientSSLStream&) = delete;

    int ProcessConnection() override
    {
        if (m_ssl == nullptr) {
            m_start = Timing_Time();
            return InitiateConnection();
        }
        const int64_t now = Timing_Time();
        if (now - m_start >= int64_t(g_network_connect_timeout) * 1000) {
            dbg_csol->Output("Socket(%d): SSL handshake expired (start=%lld, now=%lld).\n", m_socket->id, (long long)m_start, (long long)now);
            return 2;
        }
        PumpIncoming();
        ERR_clear_error();
        const int r = SSL_connect(m_ssl);
        if (r == 1) {
            PumpOutgoing();
            return 1;
        }
        const int error = SSL_get_error(m_ssl, r);
        if (r < 0 && (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)) {
            PumpOutgoing();
            return 0;
        }
        dbg_csol->Output("Socket(%d): SSL handshake failed.\n", m_socket->id);
        ERR_print_errors_cb(PrintError, nullptr);
        return 2;
    }

    int Read(uint8_t* buffer, int size) override
    {
        if (m_ssl == nullptr) {
            dbg_csol->Output("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n");
            return -1;
        }
        PumpIncoming();
        const int n = SSL_read(m_ssl, buffer, size);
        PumpOutgoing();
        if (n > 0) return n;
        const int error = SSL_get_error(m_ssl, n);
        if (error == SSL_ERROR_WANT_READ && !m_ended) return -2;  // nothing yet
        return n < 0 ? n : 0;
    }

    bool ReadWaiting() override
    {
        if (m_ssl == nullptr) return false;
        PumpIncoming();
        if (SSL_pending(m_ssl) > 0) return true;
        uint8_t scratch[4];
        SSL_peek(m_ssl, scratch, sizeof scratch);
        PumpOutgoing();
        return SSL_pending(m_ssl) > 0 || m_ended;
    }

    int Write(const uint8_t* data, int size) override
    {
        if (m_ssl == nullptr || m_socket->fd < 0) return -1;
        PumpOutgoing();
        const int n = SSL_write(m_ssl, data, size);
        if (n > 0) PumpOutgoing();
        if (n > 0) return n;
        const int error = SSL_get_error(m_ssl, n);
        return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }

private:
    int InitiateConnection()
    {
        if (m_ssl_ctx == nullptr) return 2;       // the shared context could not be made
        TW_ASSERT(m_ssl == NULL);
        m_ssl = SSL_new(m_ssl_ctx);
        if (m_ssl == nullptr) {
            dbg_csol->Output("Socket(%d): Unable to create SSL instance.\n", m_socket->id);
            return 2;
        }
        const char* failure = nullptr;
        BIO* internal = nullptr;
        if (SSL_set_tlsext_host_name(m_ssl, m_host.c_str()) != 1) {
            failure = "Socket(%d): Unable to set SSL connection hostname.\n";
        } else {
            SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
            X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (X509_VERIFY_PARAM_set1_host(param, m_host.c_str(), 0) != 1)
                failure = "Socket(%d): Unable to set X509 host for cerificate verification.\n";
            else if (BIO_new_bio_pair(&internal, kTlsBuffer, &m_network, kTlsBuffer) != 1)
                failure = "Socket(%d): Unable to create BIO pair for SSL connection.\n";
        }
        if (failure != nullptr) {
            dbg_csol->Output(failure, m_socket->id);
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return 2;
        }
        SSL_set_bio(m_ssl, internal, internal);
        // A send the pair cannot take whole is retried from the send queue, which may
        // have moved by then.
        SSL_set_mode(m_ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        m_incoming.clear();
        m_outgoing.clear();
        return 0;
    }

    void PumpIncoming()
    {
        for (bool moved = true; moved;) {
            moved = false;
            if (!m_incoming.empty()) {
                const int n = BIO_write(m_network, m_incoming.data(), int(m_incoming.size()));
                if (n > 0) {
                    m_incoming.erase(m_incoming.begin(), m_incoming.begin() + n);
                    moved = true;
                }
            }
            if (m_incoming.size() < size_t(kTlsBuffer) && m_socket->fd >= 0) {
                uint8_t chunk[16384];
                const size_t room = std::min(sizeof chunk, size_t(kTlsBuffer) - m_incoming.size());
                const ssize_t n = recv(m_socket->fd, chunk, room, 0);
                if (n > 0) {
                    m_incoming.insert(m_incoming.end(), chunk, chunk + n);
                    moved = true;
                } else if (n == 0) {
                    m_ended = true;
                }
            }
        }
    }

    // What the socket does not take now waits in the outgoing buffer: a byte of the TLS
    // stream dropped here would break the connection.
    void PumpOutgoing()
    {
        for (bool moved = true; moved;) {
            moved = false;
            if (!m_outgoing.empty() && m_socket->fd >= 0) {
                const int n = m_socket->Write(m_outgoing.data(), int(m_outgoing.size()));
                if (n > 0) {
                    m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + n);
                    moved = true;
                }
            }
            if (m_outgoing.size() < size_t(kTlsBuffer)) {
                uint8_t chunk[16384];
                const size_t room = std::min(sizeof chunk, size_t(kTlsBuffer) - m_outgoing.size());
                const int n = BIO_read(m_network, chunk, int(room));
                if (n > 0) {
                    m_outgoing.insert(m_outgoing.end(), chunk, chunk + n);
                    moved = true;
                }
            }
        }
    }

    qfSocket* m_socket;
    std::string m_host;
    SSL* m_ssl = nullptr;
    BIO* m_network = nullptr;                    // the pair's end the socket's bytes go through
    std::vector<uint8_t> m_incoming;             // read from the socket, not yet in the pair
    std::vector<uint8_t> m_outgoing;             // taken from the pair, not yet on the socket
    bool m_ended = false;                        // the socket's peer closed
    int64_t m_start = 0;                         // microseconds

    static SSL_CTX* m_ssl_ctx;                    // shared by every TLS stream
    static int m_ssl_count;                       // the streams using it
    bool m_counted = false;                       // this stream holds the context
};

SSL_CTX* RawWebSocketClientSSLStream::m_ssl_ctx = nullptr;
int RawWebSocketClientSSLStream::m_ssl_count = 0;

namespace {

bool StartsWith(const std::vector<uint8_t>& bytes, size_t size, const char* text)
{
    const size_t n = std::strlen(text);
    return size >= n && std::memcmp(bytes.data(), text, n) == 0;
}

// The value of a header in an answer's header block, names compared without case.
bool HeaderValue(const std::string& block, const char* name, std::string* value)
{
    size_t at = block.find("\r\n");
    const size_t n = std::strlen(name);
    while (at != std::string::npos && at + 2 < block.size()) {
        const size_t line = at + 2, end = block.find("\r\n", line);
        if (end == std::string::npos) break;
        if (end - line > n && strncasecmp(block.c_str() + line, name, n) == 0) {
            size_t v = line + n;
            while (v < end && (block[v] == ' ' || block[v] == '\t')) ++v;
            if (v < end && block[v] == ':') {
                ++v;
                while (v < end && (block[v] == ' ' || block[v] == '\t')) ++v;
                *value = block.substr(v, end - v);   // up to the line's end: a blank there is part of it
                return true;
            }
        }
        at = end;
    }
    return false;
}

}  // namespace

RawWebSocketClient::Stream* MakePlaintextStream(qfSocket* socket) { return new RawWebSocketClientPlaintextStream(socket); }
RawWebSocketClient::Stream* MakeSSLStream(qfSocket* socket, const std::string& host)
{
    return new RawWebSocketClientSSLStream(socket, host);
}

// ---------------------------------------------------------------- the client

RawWebSocketClient::RawWebSocketClient(int socketId, const WebSocketURL& url, Stream* stream, const std::string& subProtocol)
    : m_socketId(socketId), m_url(url), m_stream(stream), m_subProtocol(subProtocol)
{
}

RawWebSocketClient::~RawWebSocketClient() { delete m_stream; }

int RawWebSocketClient::ProcessConnection()
{
    if (!m_streamReady) {
        const int r = m_stream->ProcessConnection();
        if (r != 1) return r;
        m_streamReady = true;
    }
    if (!m_requestSent) {
        uint8_t nonce[16];
        const uint64_t a = uint64_t(Timing_Time()), b = uint64_t(Timing_Time());
        for (int i = 0; i < 8; ++i) nonce[i] = uint8_t(a >> (8 * i)), nonce[8 + i] = uint8_t(b >> (8 * i));
        char key[32];
        base64_encode(reinterpret_cast<const char*>(nonce), 16, key, sizeof key);
        std::string request = "GET " + m_url.path + " HTTP/1.1\r\n";
        request += m_url.port == 80 ? "Host: " + m_url.host + "\r\n" : "Host: " + m_url.host + ":" + std::to_string(m_url.port) + "\r\n";
        request += std::string("User-Agent: ") + DEFAULT_USER_AGENT + "\r\n";
        request += "Upgrade: websocket\r\nConnection: Upgrade\r\n";
        request += std::string("Sec-WebSocket-Key: ") + key + "\r\nSec-WebSocket-Version: 13\r\n";
        if (!m_subProtocol.empty()) request += "Sec-WebSocket-Protocol: " + m_subProtocol + "\r\n";
        request += "\r\n";
        if (m_stream->Write(reinterpret_cast<const uint8_t*>(request.data()), int(request.size())) < int(request.size())) return 2;
        m_requestSent = true;
    }
    if (!m_stream->ReadWaiting()) return 0;
    // Never more than the answer's limit is kept: bytes past it stay in the stream.
    const size_t fill = m_received.size();
    const int room = kAnswerLimit - int(fill);
    if (room > 0) {
        m_received.resize(fill + size_t(room));
        const int n = m_stream->Read(m_received.data() + fill, room);
        m_received.resize(fill + size_t(std::max(n, 0)));
        if (n <= 0 && n != -2) m_streamEnded = true;   // -2: nothing yet, the stream goes on
        NoteHeld();
    }
    const std::string text(m_received.begin(), m_received.end());
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (m_received.size() >= size_t(kAnswerLimit)) {
            dbg_csol->Output("Socket(%d): WebSocket handshake answer has no end within %d bytes, failing.\n", m_socketId, kAnswerLimit);
            return 2;
        }
        return m_streamEnded ? 2 : 0;
    }
    const std::string block = text.substr(0, end + 2);
    if (StartsWith(m_received, m_received.size(), "HTTP/1.1 101")) {
        m_open = true;
        m_received.erase(m_received.begin(), m_received.begin() + long(end + 4));
        return 1;
    }
    std::string length;
    std::string body = text.substr(end + 4);
    // A refusal's body is waited for only while it fits in the answer's limit; the
    // answer is a failure either way.
    const bool full = m_received.size() >= size_t(kAnswerLimit);
    // A length is decimal digits only: any other value gives no length.
    if (HeaderValue(block, "Content-Length", &length) && !length.empty() &&
        length.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long long announced = std::strtoull(length.c_str(), nullptr, 10);
        if (body.size() < announced && !full) return m_streamEnded ? 2 : 0;
        if (body.size() > announced) body.resize(size_t(announced));
    } else if (!m_streamEnded && !full) {
        return 0;
    }
    dbg_csol->Output("Socket(%d): %s\n", m_socketId, text.substr(0, text.find("\r\n")).c_str());
    for (size_t at = 0; at < body.size();) {
        const size_t next = body.find('\n', at);
        dbg_csol->Output("Socket(%d): %s\n", m_socketId, body.substr(at, next == std::string::npos ? std::string::npos : next - at).c_str());
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return 2;
}

int RawWebSocketClient::BlockUntilConnectionCompletes(int milliseconds)
{
    const int64_t start = Timing_Time();
    for (;;) {
        const int r = ProcessConnection();
        Timing_Sleep(50000, false);
        if (r != 0) return r;
        if (milliseconds >= 0 && Timing_Time() - start >= int64_t(milliseconds) * 1000) return 0;
    }
}

void RawWebSocketClient::Queue(uint8_t opcodeByte, const uint8_t* payload, int size)
{
    int64_t needed = 0;
    WebSocketUtil::EncodeWSPacket(nullptr, &needed, payload, size, true, false);
    const size_t at = m_sendQueue.size();
    m_sendQueue.resize(at + size_t(needed));
    WebSocketUtil::EncodeWSPacket(m_sendQueue.data() + at, &needed, payload, size, true, false);
    m_sendQueue[at] = opcodeByte;
}

bool RawWebSocketClient::FlushQueue()
{
    if (m_sendQueue.empty()) return true;
    const int n = m_stream->Write(m_sendQueue.data(), int(m_sendQueue.size()));
    if (n < 0) return false;
    m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + n);
    return true;
}

int RawWebSocketClient::SendWSPacket(const uint8_t* data, int size, bool text)
{
    if (m_closed) return 0;
    Queue(text ? 0x81 : 0x82, data, size);
    return FlushQueue() ? 1 : 0;
}

bool RawWebSocketClient::Unpack()
{
    for (;;) {
        const size_t have = m_received.size();
        if (have < 2) return false;
        const uint8_t* b = m_received.data();
        const bool fin = (b[0] & 0x80) != 0, masked = (b[1] & 0x80) != 0;
        const int opcode = b[0] & 0x0F;
        uint64_t length = b[1] & 0x7F;
        size_t header = 2;
        if (length == 126) {
            if (have < 4) return false;
            length = uint64_t(b[2]) << 8 | b[3];
            header = 4;
        } else if (length == 127) {
            if (have < 10) return false;
            length = 0;
            for (int i = 0; i < 8; ++i) length = length << 8 | b[2 + i];
            header = 10;
        }
        if (opcode >= 8 && length > 125) {
            // A control frame is never longer (RFC 6455, 5.5).
            Fail(1002, "control frame of %llu bytes is longer than 125", length);
            return false;
        }
        // A message past the limit, in one frame or across its continuation frames,
        // ends the connection before its bytes are kept.
        const uint64_t total = (opcode == 0 ? uint64_t(m_message.size()) : 0) + length;
        if ((opcode <= 2 && total > uint64_t(std::max(m_messageLimit, 0))) || length > uint64_t(kScriptMessageLimit)) {
            Fail(1009, "message of at least %llu bytes is past the limit", total);
            return false;
        }
        const size_t keyAt = header;
        if (masked) header += 4;
        if (have < header + length) return false;
        uint8_t* payload = m_received.data() + header;
        if (masked)
            for (uint64_t i = 0; i < length; ++i) payload[i] ^= m_received[keyAt + i % 4];
        bool complete = false;
        switch (opcode) {
        case 9:
            // Masked and echoing the ping's data, queued after what waits: a server closes
            // on an unmasked client frame (RFC 6455, 5.1), and matches a pong to its ping
            // by that data (5.5.3).
            Queue(uint8_t((b[0] & 0xF0) | 0x0A), payload, int(length));
            FlushQueue();
            break;
        case 10: break;
        case 8:
            if (length < 2) dbg_csol->Output("WebSocket connection closed, no error.\n");
            else dbg_csol->Output("WebSocket connection closed, error code %d.\n", int(payload[0]) << 8 | payload[1]);
            // Answered with its status: the server holds the connection open until the
            // answer comes (RFC 6455, 5.5.1), and without one it ends only at its time-out.
            Queue(0x88, payload, int(std::min<uint64_t>(length, 2)));
            FlushQueue();
            m_closed = true;
            return false;
        case 1:
        case 2:
            m_messageText = opcode == 1;
            m_message.assign(payload, payload + length);
            complete = fin;
            NoteHeld();
            break;
        case 0:
            m_message.insert(m_message.end(), payload, payload + length);
            complete = fin;
            NoteHeld();
            break;
        default: dbg_csol->Output("Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", opcode, b[0], int(length)); break;
        }
        m_received.erase(m_received.begin(), m_received.begin() + long(header + length));
        if (complete) {
            m_messageComplete = true;
            return true;
        }
    }
}

int RawWebSocketClient::ReceiveMessage(const uint8_t** data, int* length, bool* text)
{
    if (!m_open) {
        dbg_csol->Output("WARNING: RawWebSocketClient::ReceiveMessage() called before handshake completed\n");
        return 0;
    }
    if (m_messageComplete) {
        m_message.clear();
        m_messageComplete = false;
    }
    FlushQueue();
    if (m_closed) return 0;
    for (;;) {
        if (Unpack()) {
            *data = m_message.data();
            *length = int(m_message.size());
            *text = m_messageText;
            return 1;
        }
        if (m_closed || m_readThisStep >= kReadPerStep || !m_stream->ReadWaiting()) return 0;
        const size_t fill = m_received.size();
        m_received.resize(fill + kReadChunk);
        const int n = m_stream->Read(m_received.data() + fill, kReadChunk);
        m_received.resize(fill + size_t(std::max(n, 0)));
        // A read that finds nothing yet (no bytes on the socket, no whole TLS record) is
        // no end of the stream: taken as one, it dropped a live connection.
        if (n == -2) return 0;
        if (n <= 0) {
            m_closed = true;
            return 0;
        }
        m_readThisStep += n;
        NoteHeld();
    }
}

void RawWebSocketClient::Fail(uint16_t status, const char* why, uint64_t bytes)
{
    char text[128];
    std::snprintf(text, sizeof text, why, (unsigned long long)bytes);
    dbg_csol->Output("Socket(%d): WebSocket %s (limit %d bytes), closing with %d.\n", m_socketId, text, m_messageLimit, int(status));
    const uint8_t payload[2] = {uint8_t(status >> 8), uint8_t(status)};
    Queue(0x88, payload, 2);
    FlushQueue();
    m_closed = true;
    m_message.clear();
    m_message.shrink_to_fit();
    m_received.clear();
    m_received.shrink_to_fit();
}

void RawWebSocketClient::NoteHeld() { m_peakHeld = std::max(m_peakHeld, m_received.size() + m_message.size()); }
