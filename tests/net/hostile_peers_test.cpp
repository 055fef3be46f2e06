// Hostile peers on 127.0.0.1 against every reader of network bytes that the socket
// layer has (the HTTP client's are in http_requests_test.cpp): a WebSocket server whose
// upgrade answer never ends or drips a byte a second, one that sends a message of
// continuation frames without end, a WebSocket client doing the same to the runner's
// server, a TCP peer flooding a raw socket (the LAN link's reader), a framed client
// announcing a packet past its limit, and a debugger client doing the same. Each time
// the memory the runner holds is measured while the peer works, the runner goes on
// serving, and the script (or the debugger link) sees the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "debug/debugger_link.h"
#include "net/held_bytes.h"
#include "net/socket_events.h"
#include "net/sockets.h"
#include "net/websocket_client.h"
#include "support/python_peer.h"
#include "support/suite_paths.h"

namespace {

constexpr int64_t kMiB = 1048576;

class HostilePeers : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitNetworkingFunctions();
        s_report = testing::TempDir() + "hostile_report_" + std::to_string(getpid());
        std::remove(s_report.c_str());
        s_peer = new PythonPeer(std::string(TW_TEST_DATA) + "/net/hostile_peer.py", {s_report});
    }
    static void TearDownTestSuite()
    {
        delete s_peer;
        s_peer = nullptr;
    }
    void SetUp() override { ASSERT_GT(s_peer->Port(), 0); }
    void TearDown() override
    {
        QuitNetworkingFunctions();
        TakeEvents();
        g_network_connect_timeout = 50000;
        g_network_async_connect = false;
    }

    static std::string Url(const std::string& path) { return "ws://127.0.0.1:" + std::to_string(s_peer->Port()) + path; }

    // The words the peer reported for a path (waits up to 10 s for its line).
    static std::string Reported(const std::string& path)
    {
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(s_report);
            std::string line;
            while (std::getline(in, line))
                if (line.rfind(path + " ", 0) == 0) return line.substr(path.size() + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    // Steps the network until the predicate holds, sampling the memory held.
    template <typename Pred>
    static std::vector<Event> Watch(HeldWatch& watch, Pred done, double seconds = 10)
    {
        std::vector<Event> events;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done(events) && std::chrono::steady_clock::now() < end) {
            ProcessNetworking();
            for (Event& e : TakeEvents()) events.push_back(e);
            watch.Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return events;
    }

    static inline PythonPeer* s_peer = nullptr;
    static inline std::string s_report;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The runner still talks WebSocket after a failure: an echo comes back.
void ExpectEchoWorks(const std::string& url)
{
    const int socket = int(Call("network_create_socket", {QFRValue(6.0)}).val);
    ASSERT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S(url), QFRValue(0.0)}).val, socket);
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    ASSERT_EQ(CountType(events, 4), 1);
    ASSERT_EQ(events[0].numbers.at("succeeded"), 1);
    const int buffer = Buffer("still here");
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(10.0), QFRValue(2.0)}).val, 10);
    FreeIBuffer(buffer);
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; });
    ASSERT_EQ(CountType(events, 3), 1);
    EXPECT_EQ(events[0].bytes, "still here");
    Call("network_destroy", {QFRValue(double(socket))});
}

// An upgrade answer of header lines without end: the client keeps at most a few KB of
// it and the connection fails with its event at once, long before the connect time-out;
// the waiting connect of a second socket gives -1 the same way.
TEST_F(HostilePeers, EndlessUpgradeAnswerFailsWithinAFewKilobytes)
{
    HeldWatch watch;
    const auto start = std::chrono::steady_clock::now();
    const int socket = int(Call("network_create_socket", {QFRValue(6.0)}).val);
    ASSERT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S(Url("/ws/endless-header")), QFRValue(0.0)}).val, socket);
    auto events = Watch(watch, [](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    ASSERT_EQ(CountType(events, 4), 1);
    EXPECT_EQ(events[0].numbers.at("succeeded"), 0);
    EXPECT_LT(Seconds(start), 5.0);
    EXPECT_LT(watch.Growth(), 4 * kMiB) << "held " << watch.Growth() << " bytes";
    Call("network_destroy", {QFRValue(double(socket))});
    const std::string sent = Reported("/ws/endless-header");
    ASSERT_EQ(sent.rfind("sent ", 0), 0u) << sent;
    EXPECT_GT(std::atoll(sent.c_str() + 5), RawWebSocketClient::kAnswerLimit * 4) << "the peer pushed far more than was kept";

    const int waiting = int(Call("network_create_socket", {QFRValue(6.0)}).val);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("network_connect_raw", {QFRValue(double(waiting)), S(Url("/ws/endless-header")), QFRValue(0.0)}).val, -1);
    EXPECT_LT(Seconds(again), 5.0);
    ExpectEchoWorks(Url("/ws/echo"));
}

// An upgrade answer dripping a byte a second: the connect time-out (1.5 s here, set by
// the script) ends it with the failed-connect event.
TEST_F(HostilePeers, DrippingUpgradeAnswerEndsAtTheConnectTimeOut)
{
    Call("network_set_config", {QFRValue(0.0), QFRValue(1500.0)});
    HeldWatch watch;
    const auto start = std::chrono::steady_clock::now();
    const int socket = int(Call("network_create_socket", {QFRValue(6.0)}).val);
    ASSERT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S(Url("/ws/drip-header")), QFRValue(0.0)}).val, socket);
    auto events = Watch(watch, [](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    ASSERT_EQ(CountType(events, 4), 1);
    EXPECT_EQ(events[0].numbers.at("succeeded"), 0);
    EXPECT_GT(Seconds(start), 1.4);
    EXPECT_LT(Seconds(start), 4.0);
    EXPECT_LT(watch.Growth(), 4 * kMiB);
    ExpectEchoWorks(Url("/ws/echo"));
}

// A message of continuation frames without end: past the socket's limit (1 MiB, set by
// the script) the client closes with status 1009; a script's own socket raises no
// disconnect for it.
TEST_F(HostilePeers, EndlessContinuationFramesCloseWith1009)
{
    const int socket = int(Call("network_create_socket", {QFRValue(6.0)}).val);
    Call("network_set_config", {QFRValue(8.0), QFRValue(double(socket)), QFRValue(double(kMiB))});
    HeldWatch watch;
    ASSERT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S(Url("/ws/endless-message")), QFRValue(0.0)}).val, socket);
    const auto closed = [socket] {
        const qfSocket* s = g_SocketPool[socket].socket;
        return s != nullptr && s->wsClient != nullptr && s->wsClient->ConnectionClosed();
    };
    int after = 0;
    auto events = Watch(watch, [&](const std::vector<Event>& ev) { return CountType(ev, 4) > 1 || (closed() && ++after > 40); });
    ASSERT_TRUE(closed()) << "the client ends the connection";
    ASSERT_EQ(CountType(events, 4), 1);
    EXPECT_EQ(events[0].numbers.at("succeeded"), 1);
    EXPECT_EQ(CountType(events, 3), 0) << "no part of the message reaches the script";
    EXPECT_EQ(CountType(events, 2), 0);
    const qfSocket* s = g_SocketPool[socket].socket;
    EXPECT_LE(s->wsClient->PeakHeld(), size_t(kMiB + 2 * 65536 + 64)) << "the client's buffers";
    EXPECT_LT(watch.Growth(), 16 * kMiB) << "held " << watch.Growth() << " bytes";
    Call("network_destroy", {QFRValue(double(socket))});
    const std::string result = Reported("/ws/endless-message");
    EXPECT_EQ(result.rfind("close 1009 sent ", 0), 0u) << result;
    EXPECT_GT(std::atoll(result.c_str() + 16), kMiB) << result;
    ExpectEchoWorks(Url("/ws/echo"));
}

// A server that sends pongs without pause never completes a message: one step reads at
// most kReadPerStep bytes of them and returns, the next step reads again.
TEST(HostileStream, EndlessPongsAreReadAStepAtATime)
{
    struct Flood : RawWebSocketClient::Stream {
        std::string answer;
        int64_t served = 0;
        int ProcessConnection() override { return 1; }
        int Write(const uint8_t* data, int size) override
        {
            const std::string request(reinterpret_cast<const char*>(data), size_t(size));
            const size_t at = request.find("Sec-WebSocket-Key: ");
            if (at != std::string::npos && answer.empty()) {
                const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
                answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: " + WebSocketUtil::AcceptKey(key) + "\r\n\r\n";
            }
            return size;
        }
        bool ReadWaiting() override { return true; }
        int Read(uint8_t* buffer, int size) override
        {
            if (!answer.empty()) {
                const int n = std::min(size, int(answer.size()));
                std::memcpy(buffer, answer.data(), size_t(n));
                answer.erase(0, size_t(n));
                return n;
            }
            // Pongs of 125 bytes, one after another, cut wherever the read ends.
            for (int i = 0; i < size; ++i) {
                const int64_t at = (served + i) % 127;
                buffer[i] = at == 0 ? 0x8A : at == 1 ? 0x7D : 0x00;
            }
            served += size;
            return size;
        }
    };
    auto* flood = new Flood;
    WebSocketURL url;
    url.host = "127.0.0.1";
    RawWebSocketClient client(0, url, flood, "");
    int state = 0;
    for (int i = 0; i < 4 && state == 0; ++i) state = client.ProcessConnection();
    ASSERT_EQ(state, 1);
    const uint8_t* data = nullptr;
    int length = 0;
    bool text = false;
    for (int step = 1; step <= 2; ++step) {
        client.NewStep();
        EXPECT_EQ(client.ReceiveMessage(&data, &length, &text), 0);
        EXPECT_FALSE(client.ConnectionClosed());
        EXPECT_GE(flood->served, int64_t(step) * RawWebSocketClient::kReadPerStep) << "step " << step;
        EXPECT_LT(flood->served, int64_t(step) * RawWebSocketClient::kReadPerStep + 65536) << "step " << step;
    }
}

// The same from a client of the runner's WebSocket server: past a client's 4 MiB limit
// the server closes with 1009 and raises the disconnect.
TEST_F(HostilePeers, ServerClosesAnEndlessMessageWith1009)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(6.0), QFRValue(double(port)), QFRValue(4.0)}).val);
    ASSERT_GE(server, 0);
    HeldWatch watch;
    auto peer = Python(R"(
import socket, struct, threading
s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
s.settimeout(5)
s.sendall(b'GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n')
answer = b''
while b'\r\n\r\n' not in answer:
    answer += s.recv(1024)
status = []
def listen():
    data = answer.split(b'\r\n\r\n', 1)[1]
    try:
        while len(data) < 4:
            data += s.recv(16)
        status.append(struct.unpack('>H', data[2:4])[0] if data[0] == 0x88 else -data[0])
    except OSError:
        status.append(-1)
threading.Thread(target=listen, daemon=True).start()
piece = b'x' * 65536
head = lambda op: bytes([op, 0xFF]) + struct.pack('>Q', len(piece)) + b'\0\0\0\0'
sent = 0
try:
    s.sendall(head(0x01) + piece)
    while sent < (64 << 20):
        s.sendall(head(0x00) + piece)
        sent += len(piece)
except OSError:
    pass
import time
for _ in range(50):
    if status: break
    time.sleep(0.1)
print(status[0] if status else 'none', sent > (4 << 20))
)");
    auto events = Watch(watch, [&](const std::vector<Event>& ev) {
        return CountType(ev, 2) > 0 && peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    }, 20);
    EXPECT_EQ(CountType(events, 1), 1);
    EXPECT_EQ(CountType(events, 3), 0);
    EXPECT_EQ(CountType(events, 2), 1);
    EXPECT_EQ(peer.get(), "1009 True\n");
    EXPECT_LT(watch.Growth(), 24 * kMiB) << "held " << watch.Growth() << " bytes";
}

// A raw TCP peer flooding a socket (what the LAN link reads): each step reads no more
// than was waiting when it began, so no delivery is larger than the kernel's buffer
// (a few MiB at most), the memory held stays small, and everything arrives in order.
TEST_F(HostilePeers, AFloodOnARawSocketIsReadAStepAtATime)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)}).val);
    ASSERT_GE(server, 0);
    const int64_t total = 32 * kMiB;
    auto peer = Python(R"(
import socket
s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
piece = b'z' * 65536
for _ in range()" + std::to_string(total / 65536) + R"():
    s.sendall(piece)
s.close()
print('sent')
)");
    HeldWatch watch;
    int64_t received = 0, largest = 0;
    bool allZ = true, gone = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!gone && std::chrono::steady_clock::now() < end) {
        ProcessNetworking();
        for (const Event& e : TakeEvents()) {
            if (e.numbers.at("type") == 2) gone = true;
            if (e.numbers.at("type") != 3) continue;
            received += int64_t(e.bytes.size());
            largest = std::max(largest, int64_t(e.bytes.size()));
            allZ = allZ && e.bytes.find_first_not_of('z') == std::string::npos;
        }
        watch.Sample();
    }
    EXPECT_EQ(peer.get(), "sent\n");
    EXPECT_EQ(received, total);
    EXPECT_TRUE(allZ);
    EXPECT_TRUE(gone) << "the peer's leaving is seen";
    EXPECT_LE(largest, 8 * kMiB) << "one step's read";
    EXPECT_LT(watch.Growth(), 32 * kMiB) << "held " << watch.Growth() << " bytes";
}

// A framed client that announces a packet past its 4 MiB limit and sends it: the packet
// is skipped as it streams in, never held, and the next packet is delivered.
TEST_F(HostilePeers, AnOversizePacketIsSkippedAsItArrives)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)}).val);
    ASSERT_GE(server, 0);
    auto peer = Python(R"(
import socket, struct
s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
s.settimeout(10)
greeting = b''
while len(greeting) < 18:
    greeting += s.recv(18 - len(greeting))
s.sendall(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0))
ack = b''
while len(ack) < 12:
    ack += s.recv(12 - len(ack))
size = 48 << 20
s.sendall(struct.pack('<III', 0xDEADC0DE, 12, size))
piece = b'y' * 65536
for _ in range(size // 65536):
    s.sendall(piece)
s.sendall(struct.pack('<III', 0xDEADC0DE, 12, 5) + b'after')
s.recv(1)
print('done')
)");
    HeldWatch watch;
    auto events = Watch(watch, [](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; }, 60);
    ASSERT_EQ(CountType(events, 3), 1);
    for (const Event& e : events) {
        if (e.numbers.at("type") == 3) {
            EXPECT_EQ(e.bytes, "after");
        }
    }
    EXPECT_LT(watch.Growth(), 24 * kMiB) << "held " << watch.Growth() << " bytes";
    Call("network_destroy", {QFRValue(double(server))});
    EXPECT_EQ(peer.get(), "done\n");
}

// The debugger link's reader: a debugger packet announcing 64 MiB (its connection's limit
// is 4 MiB) is skipped as it streams in; the link stays up until the client goes.
TEST_F(HostilePeers, TheDebuggerReaderSkipsAnOversizePacket)
{
    const int port = FreePort();
    qfServer server(false);
    ASSERT_EQ(server.Init(eSocketType_tcp, port, 1, true), 0);
    auto peer = Python(R"(
import socket, struct
s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
s.settimeout(10)
greeting = b''
while len(greeting) < 18:
    greeting += s.recv(18 - len(greeting))
s.sendall(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0))
ack = b''
while len(ack) < 12:
    ack += s.recv(12 - len(ack))
size = 64 << 20
s.sendall(struct.pack('<III', 0xBE11C0DE, 44, size))
piece = b'w' * 65536
for _ in range(size // 65536 - 1):
    s.sendall(piece)
s.close()
print('done')
)");
    HeldWatch watch;
    bool connected = false, stillConnected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        server.Process();
        watch.Sample();
        connected = connected || DebuggerIsConnected();
        if (peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready && !stillConnected) stillConnected = DebuggerIsConnected();
        if (connected && !DebuggerIsConnected()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(connected);
    EXPECT_FALSE(DebuggerIsConnected()) << "the client's leaving ends the link";
    EXPECT_EQ(server.clientCount, 0);
    EXPECT_LT(watch.Growth(), 24 * kMiB) << "held " << watch.Growth() << " bytes";
    EXPECT_EQ(peer.get(), "done\n");
}

}  // namespace
