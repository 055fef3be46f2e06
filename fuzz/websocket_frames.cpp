// WebSocket frames from both sides: a server's client cutting frames (pings answered,
// close frames, fragments, lengths over the limit), and the client side reading a
// server's upgrade answer and frames through a stream that hands out the input.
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
    InputStream(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}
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
            m_bytes = "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + WebSocketUtil::AcceptKey(value) + "\r\n\r\n" + m_rest;
        }
        return size;
    }

private:
    std::string m_rest, m_bytes;
    size_t m_at = 0;
    int m_endSeen = 0;
};

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int limit = 16 << (data[0] % 16);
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
                for (int i = 0; i < n; ++i) total += p[i];
                return true;
            });
        }
        (void)total;
    }
    close(ends[1]);

    // The client side.
    WebSocketURL url;
    url.Parse("ws://127.0.0.1/", WebSocketURL::Plain);
    RawWebSocketClient client(1, url, new InputStream(data, size), "proto");
    for (int i = 0; i < 4 && client.ProcessConnection() == 0; ++i) {
    }
    const uint8_t* message = nullptr;
    int length = 0;
    bool text = false;
    for (int i = 0; i < 64 && client.ReceiveMessage(&message, &length, &text) == 1; ++i)
        if (length > 0) (void)message[length - 1];
    uint8_t reply[3] = {1, 2, 3};
    client.SendWSPacket(reply, 3, true);
    return 0;
}
