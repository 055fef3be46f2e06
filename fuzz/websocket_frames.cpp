// WebSocket frames from both sides: a server's client cutting frames (pings answered,
// close frames, fragments, lengths over the limit), and the client side reading a
// server's upgrade answer and frames through a stream that hands out the input. The
// first byte's low four bits pick the message limit (16 << n); bit 4 makes the input the
// whole upgrade answer (else a true 101 answer comes first). Whatever the bytes, no
// message past the limit is handed out, a message past it across its frames ends the
// connection, the buffers stay within their bounds (the answer's few KB, the limit),
// and an answer with no blank line within its bound fails the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/sockets.h"
#include "net/websocket_client.h"
#include "support/harness.h"

namespace {

// A stream over the input: a 101 answer that accepts the key sent, then the bytes.
class InputStream : public RawWebSocketClient::Stream {
public:
    InputStream(const uint8_t* data, size_t size, bool raw) : m_rest(reinterpret_cast<const char*>(data), size), m_raw(raw) {}
    int ProcessConnection() override { return 1; }
    int Read(uint8_t* buffer, int size) override
    {
        const int n = int(std::min(m_bytes.size() - m_at, size_t(std::min(size, 997))));
        std::memcpy(buffer, m_bytes.data() + m_at, size_t(n));
        m_at += size_t(n);
        return n;
    }
    bool ReadWaiting() override { return m_at < m_bytes.size() || !m_endSeen++; }
    int Write(const uint8_t* data, int size) override
    {
        const std::string text(reinterpret_cast<const char*>(data), size_t(size));
        const size_t key = text.find("Sec-WebSocket-Key: ");
        if (key != std::string::npos && m_bytes.empty()) {
            const std::string value = text.substr(key + 19, text.find("\r\n", key) - key - 19);
            m_bytes = m_raw ? m_rest : "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + WebSocketUtil::AcceptKey(value) + "\r\n\r\n" + m_rest;
        }
        return size;
    }

private:
    std::string m_rest, m_bytes;
    bool m_raw;
    size_t m_at = 0;
    int m_endSeen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int limit = 16 << (data[0] % 16);
    const bool rawAnswer = (data[0] & 0x10) != 0;
    ++data;
    --size;

    // The server side, in reads of up to 61 bytes.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return 0;
    {
        qfSocket socket(eSocketType_ws, limit);
        socket.fd = ends[0];
        size_t total = 0;
        for (size_t at = 0; at < size; at += 61) {
            socket.UnpackWS(data + at, int(std::min<size_t>(61, size - at)), [&](const uint8_t* p, int n, bool) {
                if (n > limit) fuzz::Fail("the server handed out a message past the limit");
                for (int i = 0; i < n; ++i) total += p[i];
                return true;
            });
            if (socket.wsMessage.size() > size_t(limit)) fuzz::Fail("the server assembled past the limit");
            if (socket.wsFrames.held.size() > size_t(limit) + 14) fuzz::Fail("the server kept more than one frame");
        }
        (void)total;
    }
    close(ends[1]);

    // The client side.
    WebSocketURL url;
    url.Parse("ws://127.0.0.1/", WebSocketURL::Plain);
    RawWebSocketClient client(1, url, new InputStream(data, size, rawAnswer), "proto");
    client.SetMessageLimit(limit);
    int connection = 0;
    for (int i = 0; i < 64 && connection == 0; ++i) connection = client.ProcessConnection();
    if (client.PeakHeld() > size_t(RawWebSocketClient::kAnswerLimit)) fuzz::Fail("the answer was kept past its bound");
    if (rawAnswer && size >= size_t(RawWebSocketClient::kAnswerLimit)) {
        const std::string first(reinterpret_cast<const char*>(data), size_t(RawWebSocketClient::kAnswerLimit));
        if (first.find("\r\n\r\n") == std::string::npos && connection != 2) fuzz::Fail("an answer without end did not fail");
    }
    const uint8_t* message = nullptr;
    int length = 0;
    bool text = false;
    for (int i = 0; i < 64 && client.ReceiveMessage(&message, &length, &text) == 1; ++i) {
        if (length > limit) fuzz::Fail("the client handed out a message past the limit");
        if (length > 0) (void)message[length - 1];
    }
    if (client.PeakHeld() > size_t(RawWebSocketClient::kAnswerLimit) + 2 * size_t(limit) + 65536 + 14)
        fuzz::Fail("the client held past its bound");
    uint8_t reply[3] = {1, 2, 3};
    client.SendWSPacket(reply, 3, true);
    return 0;
}
