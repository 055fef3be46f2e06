// WebSockets: addresses, the frame encoder and the accept value against RFC 6455's
// vectors, the server's frame cutter, the runner's client against a scripted server
// (opening, its request, the frames it reads, sending, blocking connects), and Python's
// websockets package as client of the runner's server and as server (plain and TLS,
// with a test CA made at test time) for the runner's client.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/console.h"
#include "net/socket_events.h"
#include "net/sockets.h"
#include "net/websocket_client.h"
#include "net/websocket_frames.h"

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values) out += char(v);
    return out;
}

TEST(WebSocketURL, ParsesAsTheRulesSay)
{
    struct Case {
        const char* text;
        WebSocketURL::Protocol fallback;
        bool valid;
        int protocol;
        const char* host;
        bool bracketed;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"ws://example.org", WebSocketURL::Plain, true, 0, "example.org", false, 80, "/"},
        {"wss://example.org/chat?room=5", WebSocketURL::Plain, true, 1, "example.org", false, 443, "/chat?room=5"},
        {"example.org:9000/a/b", WebSocketURL::Secure, true, 1, "example.org", false, 9000, "/a/b"},
        {"ws://example.org:8080", WebSocketURL::Plain, true, 0, "example.org", false, 8080, "/"},
        {"ws://[::1]:8080/", WebSocketURL::Plain, true, 0, "::1", true, 8080, "/"},
        {"ws:///host/x", WebSocketURL::Plain, true, 0, "host", false, 80, "/x"},
        {"ws://host?x", WebSocketURL::Plain, true, 0, "host?x", false, 80, "/"},
        {"ws://host:0", WebSocketURL::Plain, true, 0, "host", false, 0, "/"},
        {"http://example.org", WebSocketURL::Plain, false, 0, "", false, 0, ""},
        {"ws:///", WebSocketURL::Plain, false, 0, "", false, 0, ""},
        {"ws://host:", WebSocketURL::Plain, false, 0, "", false, 0, ""},
        {"ws://host:65536", WebSocketURL::Plain, false, 0, "", false, 0, ""},
        {"ws://host:99999999999999999999", WebSocketURL::Plain, false, 0, "", false, 0, ""},
        {"ws://[::1]x", WebSocketURL::Plain, false, 0, "", false, 0, ""},
        {"", WebSocketURL::Plain, false, 0, "", false, 0, ""},
    };
    for (const Case& c : cases) {
        WebSocketURL url;
        ASSERT_EQ(url.Parse(c.text, c.fallback), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(int(url.protocol), c.protocol) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.bracketed, c.bracketed) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
    // The constructor parses the same way and names the text it cannot parse.
    for (const Case& c : cases) {
        try {
            const WebSocketURL url(c.text, c.fallback);
            EXPECT_TRUE(c.valid) << c.text;
            EXPECT_EQ(url.host, c.host) << c.text;
            EXPECT_EQ(url.port, c.port) << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.valid) << c.text;
            EXPECT_EQ(std::string(e.what()), "Invalid WebSocket URL '" + std::string(c.text) + "'");
        }
    }
}

TEST(WebSocketFrames, EncoderLengthsAndRfcVectors)
{
    struct Case {
        int64_t length;
        bool mask, text;
        std::string head;  // the bytes before the payload (or the key)
    };
    const Case cases[] = {
        {125, false, false, Bytes({0x82, 0x7D})},
        {126, false, false, Bytes({0x82, 0x7E, 0x00, 0x7E})},
        {65536, false, false, Bytes({0x82, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0})},
        {0, true, true, Bytes({0x81, 0x80})},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> payload(size_t(c.length), 0x5A);
        int64_t size = 0;
        EXPECT_FALSE(WebSocketUtil::EncodeWSPacket(nullptr, &size, payload.data(), c.length, c.mask, c.text));
        EXPECT_EQ(size, int64_t(c.head.size()) + c.length + (c.mask ? 4 : 0));
        std::vector<uint8_t> frame(static_cast<size_t>(size));
        ASSERT_TRUE(WebSocketUtil::EncodeWSPacket(frame.data(), &size, payload.data(), c.length, c.mask, c.text));
        EXPECT_EQ(std::string(frame.begin(), frame.begin() + long(c.head.size())), c.head) << c.length;
        if (!c.mask) {
            EXPECT_EQ(frame.back(), 0x5A);
        }
    }
    EXPECT_EQ(WebSocketUtil::AcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// The server side's cutter: RFC 6455's masked and unmasked "Hello", fragments, a ping
// answered on the socket, and an oversize message over two reads.
TEST(WebSocketFrames, ServerCutterGivesWholeMessages)
{
    const std::string masked = Bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58});
    const std::string unmasked = Bytes({0x81, 0x05}) + "Hello";
    const std::string fragments = Bytes({0x01, 0x01}) + "a" + Bytes({0x00, 0x02}) + "bc" + Bytes({0x80, 0x03}) + "def";
    const std::string big = Bytes({0x82, 0x7E, 0x00, 200}) + std::string(200, 'x');
    const std::string ping = Bytes({0x89, 0x05}) + "12345";
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> messages;  // text messages start with "T:", binary with "B:"
        std::string written;                // what the socket answered
    };
    const Case cases[] = {
        {"masked hello", {masked}, {"T:Hello"}, ""},
        {"unmasked hello", {unmasked}, {"T:Hello"}, ""},
        {"three fragments", {fragments}, {"T:abcdef"}, ""},
        {"split anywhere", {masked.substr(0, 3), masked.substr(3, 5), masked.substr(8)}, {"T:Hello"}, ""},
        {"ping", {ping + unmasked}, {"T:Hello"}, Bytes({0x8A, 0x05}) + "12345"},
        {"oversize over two reads", {big.substr(0, 50), big.substr(50) + Bytes({0x82, 0x01}) + "z"}, {"B:z"}, ""},
        {"close is answered", {Bytes({0x88, 0x02, 0x03, 0xE8})}, {}, Bytes({0x88, 0x02, 0x03, 0xE8})},
    };
    for (const Case& c : cases) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        qfSocket socket(eSocketType_ws, 100);
        socket.fd = ends[0];
        std::vector<std::string> got;
        for (const std::string& read : c.reads)
            socket.UnpackWS(reinterpret_cast<const uint8_t*>(read.data()), int(read.size()), [&](const uint8_t* p, int n, bool text) {
                got.push_back((text ? "T:" : "B:") + std::string(reinterpret_cast<const char*>(p), size_t(n)));
                return true;
            });
        EXPECT_EQ(got, c.messages) << c.name;
        char answer[64] = {};
        const ssize_t n = recv(ends[1], answer, sizeof answer, 0);
        EXPECT_EQ(std::string(answer, size_t(std::max<ssize_t>(n, 0))), c.written) << c.name;
        close(ends[1]);
    }
}

// A server's client sends a framed packet as one unmasked binary message: the 12-byte
// framing header and the payload behind a 2-byte frame header; the result is the payload's size.
TEST(WebSocketFrames, AFramedPacketToAServersClientIsOneBinaryMessage)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
    qfServer server(true);
    qfSocket client(eSocketType_ws, 100);
    client.fd = ends[0];
    client.server = &server;
    const std::string payload = "0123456789";
    EXPECT_EQ(client.SendWSPacket(reinterpret_cast<const uint8_t*>(payload.data()), int(payload.size()), true, false), 10);
    char got[64] = {};
    const ssize_t n = recv(ends[1], got, sizeof got, 0);
    EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))),
              Bytes({0x82, 22, 0xDE, 0xC0, 0xAD, 0xDE, 12, 0, 0, 0, 10, 0, 0, 0}) + payload);
    client.server = nullptr;
    close(ends[1]);
}

// A stream of the runner's client that plays a server from a script: what it sends is
// read in order, what the client writes is kept; writes take everything unless told to
// answer otherwise.
struct ScriptedStream : RawWebSocketClient::Stream {
    int connect = 1;                              // what the stream's own connection step answers
    int calls = 0;                                // connection steps taken
    std::string incoming;                         // bytes the server has sent, not yet read
    std::string written;                          // bytes the client wrote
    int writeAnswer = 1;                          // 1: take everything; else the answer of Write
    int ProcessConnection() override
    {
        ++calls;
        return connect;
    }
    int Read(uint8_t* buffer, int size) override
    {
        if (incoming.empty()) return -2;
        const int n = std::min(size, int(incoming.size()));
        std::memcpy(buffer, incoming.data(), size_t(n));
        incoming.erase(0, size_t(n));
        return n;
    }
    bool ReadWaiting() override { return !incoming.empty(); }
    int Write(const uint8_t* data, int size) override
    {
        if (writeAnswer != 1) return writeAnswer;
        written.append(reinterpret_cast<const char*>(data), size_t(size));
        return size;
    }
};

// The runner's client over a scripted stream, with what the debug console says
// collected for the scripted client's life.
struct ScriptedClient {
    ScriptedClient() { dbg_csol = &log; }
    ~ScriptedClient() { dbg_csol = before; }
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;
    static WebSocketURL Url()
    {
        WebSocketURL url;
        url.host = "127.0.0.1";
        return url;
    }
    // Up to four connection steps; the first result that is not 0.
    int Connect()
    {
        int state = 0;
        for (int i = 0; i < 4 && state == 0; ++i) state = client.ProcessConnection();
        return state;
    }
    int Receive() { return client.ReceiveMessage(&data, &length, &text); }
    std::string Message() const { return std::string(reinterpret_cast<const char*>(data), size_t(std::max(length, 0))); }

    tagIConsole* const before = dbg_csol;
    TErrStreamConsole log;
    ScriptedStream* stream = new ScriptedStream;  // the client's
    RawWebSocketClient client{3, Url(), stream, ""};
    const uint8_t* data = nullptr;                // the last message handed out
    int length = 0;
    bool text = false;
};

// Any answer that begins "HTTP/1.1 101" opens the connection, whatever its headers say,
// and the frame behind it in the same read is the first message.
TEST(WebSocketClient, AnyUpgradeAnswerOpensTheConnection)
{
    const std::string frame = Bytes({0x81, 0x02}) + "hi";
    struct Case {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        {"a wrong accept key", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: bm90IHRoZSBrZXkgc2VudA==\r\n\r\n"},
        {"no headers at all", "HTTP/1.1 101 Whatever\r\n\r\n"},
        {"another upgrade, no connection upgrade", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: close\r\n\r\n"},
    };
    for (const Case& c : cases) {
        ScriptedClient s;
        s.stream->incoming = c.answer + frame;
        EXPECT_EQ(s.Connect(), 1) << c.name;
        EXPECT_EQ(s.Receive(), 1) << c.name;
        EXPECT_EQ(s.Message(), "hi") << c.name;
        EXPECT_TRUE(s.text) << c.name;
        EXPECT_STREQ(s.log.Text(), "") << c.name;
    }
}

// The plain stream over a full socket takes nothing and fails nothing, so the frame waits
// in the send queue; a socket whose peer is gone fails the write.
TEST(WebSocketClient, ThePlainStreamTakesNothingFromAFullSocketAndFailsAGoneOne)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    qfSocket socket;
    socket.fd = fds[0];
    const std::unique_ptr<RawWebSocketClient::Stream> stream(MakePlaintextStream(&socket));
    const std::vector<uint8_t> block(1 << 16, 'x');
    long taken = 0;
    int n = 0;
    while ((n = stream->Write(block.data(), int(block.size()))) > 0) taken += n;
    EXPECT_EQ(n, 0);
    EXPECT_GT(taken, 0);
    close(fds[1]);
    EXPECT_LT(stream->Write(block.data(), 1), 0);
}

// A send answers 1 while the stream takes the frame, now or later; 0 once the stream
// failed or the server closed the connection.
TEST(WebSocketClient, SendReportsAFailedStreamAndAClosedConnection)
{
    struct Case {
        const char* name;
        int writeAnswer;                          // the stream's answer of Write at the send
        bool closedFirst;                         // the server's close frame arrives first
        int sent;
        bool frameOut;                            // the frame reached the stream in the end
    };
    const Case cases[] = {
        {"taken at once", 1, false, 1, true},
        {"taken at the next write", 0, false, 1, true},
        {"the stream failed", -1, false, 0, false},
        {"closed by the server", 1, true, 0, false},
    };
    for (const Case& c : cases) {
        ScriptedClient s;
        s.stream->incoming = "HTTP/1.1 101 Switching Protocols\r\n\r\n";
        if (c.closedFirst) s.stream->incoming += Bytes({0x88, 0x02, 0x03, 0xE8});
        ASSERT_EQ(s.Connect(), 1) << c.name;
        EXPECT_EQ(s.Receive(), 0) << c.name;
        EXPECT_EQ(s.client.ConnectionClosed(), c.closedFirst) << c.name;
        s.stream->written.clear();
        s.stream->writeAnswer = c.writeAnswer;
        EXPECT_EQ(s.client.SendWSPacket(reinterpret_cast<const uint8_t*>("ok"), 2, true), c.sent) << c.name;
        if (c.writeAnswer == 0) s.stream->writeAnswer = 1;  // a failed stream stays failed
        s.Receive();                                      // writes what waits
        // A masked text frame of two bytes: 0x81, 0x82, the key, the masked payload.
        EXPECT_EQ(s.stream->written.size() == 8 && uint8_t(s.stream->written[0]) == 0x81, c.frameOut) << c.name;
    }
}

// A control frame is never longer than 125 bytes: a longer ping ends the connection with
// 1002 and is neither answered nor read past, where one of 125 bytes is answered.
TEST(WebSocketClient, AControlFrameOver125BytesClosesWith1002)
{
    struct Case {
        const char* name;
        int length;
        bool closed;
    } cases[] = {{"a ping of 125 bytes", 125, false}, {"a ping of 126 bytes", 126, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient s;
        s.stream->incoming = "HTTP/1.1 101 Switching Protocols\r\n\r\n";
        ASSERT_EQ(s.Connect(), 1);
        const std::string head = c.length <= 125 ? Bytes({0x89, c.length}) : Bytes({0x89, 0x7E, 0x00, c.length});
        s.stream->incoming += head + std::string(size_t(c.length), 'p') + Bytes({0x81, 0x02}) + "hi";
        EXPECT_EQ(s.Receive(), c.closed ? 0 : 1);
        EXPECT_EQ(s.client.ConnectionClosed(), c.closed);
        EXPECT_EQ(std::string(s.log.Text()).find("closing with 1002") != std::string::npos, c.closed) << s.log.Text();
    }
}

// What the server sends after the upgrade: a message in three frames comes out once, whole
// and as text; a close frame says on the console whether it carried a status, and ends
// the connection.
TEST(WebSocketClient, ServerFramesGiveMessagesAndCloseNotes)
{
    struct Case {
        const char* name;
        std::string frames;
        int received;                             // the result of one receive
        const char* message;                      // handed out when received is 1
        bool closed;
        const char* log;
    };
    const Case cases[] = {
        {"text, continuation, final continuation",
         Bytes({0x01, 0x01}) + "a" + Bytes({0x00, 0x02}) + "bc" + Bytes({0x80, 0x03}) + "def", 1, "abcdef", false, ""},
        {"close with 1000", Bytes({0x88, 0x02, 0x03, 0xE8}), 0, "", true, "WebSocket connection closed, error code 1000.\n"},
        {"close without a status", Bytes({0x88, 0x00}), 0, "", true, "WebSocket connection closed, no error.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient s;
        s.stream->incoming = "HTTP/1.1 101 Switching Protocols\r\n\r\n" + c.frames;
        ASSERT_EQ(s.Connect(), 1);
        EXPECT_EQ(s.Receive(), c.received);
        if (c.received == 1) {
            EXPECT_EQ(s.Message(), c.message);
            EXPECT_TRUE(s.text);
            EXPECT_EQ(s.Receive(), 0) << "handed out once";
        }
        EXPECT_EQ(s.client.ConnectionClosed(), c.closed);
        EXPECT_STREQ(s.log.Text(), c.log);
    }
}

// The request's Host line names the port unless it is 80.
TEST(WebSocketClient, TheHostLineNamesEveryPortBut80)
{
    const struct {
        uint16_t port;
        const char* line;
    } cases[] = {{80, "\r\nHost: example.org\r\n"}, {443, "\r\nHost: example.org:443\r\n"}, {8080, "\r\nHost: example.org:8080\r\n"}};
    for (const auto& c : cases) {
        WebSocketURL url;
        url.host = "example.org";
        url.port = c.port;
        auto* stream = new ScriptedStream;
        RawWebSocketClient client{3, url, stream, ""};
        EXPECT_EQ(client.ProcessConnection(), 0);
        EXPECT_NE(stream->written.find(c.line), std::string::npos) << c.port << ":\n" << stream->written;
    }
}

// A blocking connect sleeps 50 ms after every connection step, the last one too.
TEST(WebSocketClient, BlockingConnectSleepsAfterEveryStep)
{
    struct Case {
        const char* name;
        int connect;                              // the stream's own connection step
        const char* answer;
        int limit, result;
    };
    const Case cases[] = {
        {"open at the first step", 1, "HTTP/1.1 101 Switching Protocols\r\n\r\n", -1, 1},
        {"failed at the first step", 2, "", -1, 2},
        {"no time to wait", 0, "", 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedClient s;
        s.stream->connect = c.connect;
        s.stream->incoming = c.answer;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.client.BlockUntilConnectionCompletes(c.limit), c.result) << c.name;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << c.name;
        EXPECT_EQ(s.stream->calls, 1) << c.name;
    }
}

class WebSockets : public SocketSuite {};

// Python's websockets as the client of a raw server and of a framed one (the greeting,
// answer and acknowledgement each one binary message); a request split over two reads
// and header names in lower case are accepted.
TEST_F(WebSockets, PythonClientsOfTheRunnersServers)
{
    const int rawPort = FreePort(), framedPort = FreePort();
    const int raw = int(Call("network_create_server_raw", {QFRValue(6.0), QFRValue(double(rawPort)), QFRValue(4.0)}).val);
    const int framed = int(Call("network_create_server", {QFRValue(6.0), QFRValue(double(framedPort)), QFRValue(4.0)}).val);
    ASSERT_GE(raw, 0);
    ASSERT_GE(framed, 0);
    auto peer = Python(R"(
import asyncio, socket, struct, time, websockets
async def main():
    async with websockets.connect('ws://127.0.0.1:)" + std::to_string(rawPort) + R"(/') as ws:
        await ws.send('text one')
        await ws.send(b'\x00\x01binary')
        print(await ws.recv())
    async with websockets.connect('ws://127.0.0.1:)" + std::to_string(framedPort) + R"(/') as ws:
        greeting = await ws.recv()
        await ws.send(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0))
        ack = await ws.recv()
        await ws.send(struct.pack('<III', 0xDEADC0DE, 12, 6) + b'framed')
        print(greeting, ack.hex())
    # by hand: the request in two pieces, names in lower case
    s = socket.create_connection(('127.0.0.1', )" + std::to_string(rawPort) + R"())
    s.sendall(b'GET / HTTP/1.1\r\nhost: x\r\nupgrade: websocket\r\n')
    time.sleep(0.2)
    s.sendall(b'connection: keep-alive, Upgrade\r\nsec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n')
    s.settimeout(5)
    answer = b''
    while b'\r\n\r\n' not in answer:
        answer += s.recv(256)
    print(answer.split(b'\r\n')[0].decode(), answer.split(b'Sec-WebSocket-Accept: ')[1].split(b'\r\n')[0].decode())
    s.close()
asyncio.run(main())
)");
    std::vector<Event> events;
    bool replied = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && std::chrono::steady_clock::now() < end) {
        ProcessNetworking();
        for (Event& e : TakeEvents()) {
            events.push_back(e);
            if (!replied && e.numbers.at("type") == 3 && e.numbers.at("server") == raw && e.bytes == std::string("\0\1binary", 8)) {
                const int buffer = Buffer("reply");
                EXPECT_EQ(Call("network_send_raw", {QFRValue(e.numbers.at("id")), QFRValue(double(buffer)), QFRValue(5.0), QFRValue(2.0)}).val, 5);
                FreeIBuffer(buffer);
                replied = true;
            }
        }
    }
    std::vector<std::string> data;
    for (const Event& e : events)
        if (e.numbers.at("type") == 3) data.push_back(std::to_string(int(e.numbers.at("server"))) + ":" + std::to_string(int(e.numbers.at("message_type"))) + ":" + e.bytes);
    const std::vector<std::string> expected = {std::to_string(raw) + ":2:text one", std::to_string(raw) + ":1:" + std::string("\0\1binary", 8),
                                               std::to_string(framed) + ":1:framed"};
    EXPECT_EQ(data, expected);
    EXPECT_EQ(peer.get(), "reply\nb'TW:Vardle-Connect\\x00' adbeafdeebbe0df00c000000\nHTTP/1.1 101 Switching Protocols s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\n");
}

// A refused upgrade request prints the failing header line when it is read; when that
// line ends the request, the check of what was sent runs too and prints its own reason.
TEST_F(WebSockets, ARefusedUpgradeNamesTheFailingLineAndWhatWasNotSent)
{
    struct Case {
        const char* what;
        const char* request;
        std::vector<const char*> reasons;
    };
    const Case cases[] = {
        {"failing line before others", "GET / HTTP/1.1\r\nConnection: close\r\nSec-WebSocket-Key: k\r\n\r\n",
         {"'Connection' does not contain 'Upgrade'"}},
        {"failing line last, no key", "GET / HTTP/1.1\r\nConnection: close\r\n",
         {"'Connection' does not contain 'Upgrade'", "'Sec-WebSocket-Key' was not sent"}},
        {"failing line last, key sent", "GET / HTTP/1.1\r\nSec-WebSocket-Key: k\r\nConnection: Upgrade\r\nUpgrade: h2c\r\n",
         {"'Upgrade' is not 'websocket'", "'Upgrade' was not sent"}},
        {"nothing failing, no upgrade line", "GET / HTTP/1.1\r\nSec-WebSocket-Key: k\r\nConnection: Upgrade\r\n\r\n",
         {"'Upgrade' was not sent"}},
    };
    qfServer server(true);
    server.type = eSocketType_ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int slot = AllocSocket();
        ASSERT_GE(slot, 0);
        auto* client = new qfSocket(eSocketType_ws);
        client->id = slot;
        client->state = 4;
        g_SocketPool[slot].socket = client;
        g_SocketPool[slot].owner = &server;
        tagIConsole* const before = dbg_csol;
        TErrStreamConsole log;
        dbg_csol = &log;
        EXPECT_FALSE(server.ProcessWSLogin(client, c.request));
        dbg_csol = before;
        std::string expected;
        for (const char* reason : c.reasons)
            expected += "Socket(" + std::to_string(slot) + "): WS handshake failed (" + reason + ").\n";
        EXPECT_EQ(log.Text(), expected);
        EXPECT_FALSE(g_SocketPool[slot].used) << "the client is freed with its slot";
    }
}

// The runner's framed client over a scripted stream: one binary message that holds
// several packets gives a data event for each of them, in order, in the same step.
TEST_F(WebSockets, AFramedMessageDeliversEveryPacketItHolds)
{
    const auto word = [](uint32_t v) { return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); };
    struct Case {
        const char* what;
        std::vector<std::string> packets;
    };
    const Case cases[] = {
        {"two packets", {"first", "second!"}},
        {"three, the middle one empty", {"a", "", "ccc"}},
        {"one packet", {"alone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        for (const std::string& p : c.packets) message += word(kPacketMagic) + word(kPacketHeader) + word(uint32_t(p.size())) + p;
        ASSERT_LT(message.size(), 126u);
        auto* stream = new ScriptedStream;
        stream->incoming = "HTTP/1.1 101 Switching Protocols\r\n\r\n" + Bytes({0x82, int(message.size())}) + message;
        const int slot = AllocSocket();
        ASSERT_GE(slot, 0);
        auto* socket = new qfSocket(eSocketType_ws);
        socket->id = slot;
        socket->wsClient = new RawWebSocketClient(slot, ScriptedClient::Url(), stream, "");
        g_SocketPool[slot].socket = socket;
        int state = 0;
        for (int i = 0; i < 4 && state == 0; ++i) state = socket->wsClient->ProcessConnection();
        ASSERT_EQ(state, 1);
        EXPECT_EQ(socket->ReadAndProcessDataStream(nullptr), 1);
        std::vector<std::string> delivered;
        for (const Event& e : TakeEvents())
            if (e.numbers.at("type") == 3) {
                EXPECT_EQ(e.numbers.at("id"), slot);
                EXPECT_EQ(e.numbers.at("message_type"), 1);
                delivered.push_back(e.bytes);
            }
        EXPECT_EQ(delivered, c.packets);
    }
}

// Python's websockets as the server of the runner's client: the path and sub-protocol
// arrive, text goes both ways, the server's ping gets its pong, and its close an answer.
TEST_F(WebSockets, RunnersClientOfAPythonServer)
{
    const std::string ready = testing::TempDir() + "ws_server_" + std::to_string(getpid());
    std::remove(ready.c_str());
    auto peer = Python(R"(
import asyncio, time, websockets
async def handler(ws, path):
    print(path, ws.request_headers.get('Sec-WebSocket-Protocol'), ws.request_headers.get('User-Agent'))
    message = await ws.recv()
    await ws.send('echo ' + message)
    pong = await ws.ping(b'ping!')
    await asyncio.wait_for(pong, 5)
    print('pong')
    start = time.time()
    await ws.close(1000)
    print('closed', time.time() - start < 2)
    done.set_result(True)
async def main():
    global done
    done = asyncio.get_running_loop().create_future()
    # The runner's client answers no close frame and leaves the descriptor to the script:
    # the close ends by the time-out.
    async with websockets.serve(handler, '127.0.0.1', 0, close_timeout=0.4) as server:
        with open(')" + ready + R"(.tmp', 'w') as f: f.write(str(server.sockets[0].getsockname()[1]))
        import os; os.rename(')" + ready + R"(.tmp', ')" + ready + R"(')
        await asyncio.wait_for(done, 10)
asyncio.run(main())
)");
    const int port = ReadyPort(ready);
    ASSERT_GT(port, 0);
    const int socket = int(Call("network_create_socket", {QFRValue(6.0)}).val);
    Call("network_set_config", {QFRValue(5.0), QFRValue(double(socket)), S("chat.v1")});
    EXPECT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S("ws://127.0.0.1:" + std::to_string(port) + "/room/7?x=1"), QFRValue(0.0)}).val, socket);
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    ASSERT_EQ(CountType(events, 4), 1);
    EXPECT_EQ(events[0].numbers.at("succeeded"), 1);
    const int buffer = Buffer("hi there");
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(8.0), QFRValue(2.0)}).val, 8);
    events = StepPastTheEnd(peer);
    ASSERT_GE(CountType(events, 3), 1);
    EXPECT_EQ(events[0].bytes, "echo hi there");
    EXPECT_EQ(events[0].numbers.at("message_type"), 2);
    EXPECT_EQ(CountType(events, 2), 0);  // the server's close raises nothing on a script's own socket
    EXPECT_EQ(peer.get(), "/room/7?x=1 chat.v1 Tarnwick\npong\nclosed True\n");
    // A send on the closed connection fails.
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(8.0), QFRValue(2.0)}).val, -1);
    FreeIBuffer(buffer);
}

// A server that refuses the upgrade: its status line and body lines are logged once the
// body is whole (a Content-Length of digits), or once the server closes (a length that
// is no number, or has a blank after its digits), and the connect fails.
TEST_F(WebSockets, ARefusedUpgradeIsLoggedWithItsBody)
{
    const std::string ready = testing::TempDir() + "ws_refuser_" + std::to_string(getpid());
    std::remove(ready.c_str());
    auto peer = Python(R"(
import os, socket, time
srv = socket.socket()
srv.bind(('127.0.0.1', 0))
srv.listen(2)
with open(')" + ready + R"(.tmp', 'w') as f: f.write(str(srv.getsockname()[1]))
os.rename(')" + ready + R"(.tmp', ')" + ready + R"(')
for answer, rest, close in ((b'HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot', b' here!', False),
                            (b'HTTP/1.1 403 Forbidden\r\nContent-Length: nine\r\n\r\nno', b' entry\n', True),
                            (b'HTTP/1.1 410 Gone\r\nContent-Length: 3 \r\n\r\nabc', b'def\n', True)):
    c, _ = srv.accept()
    request = b''
    while b'\r\n\r\n' not in request:
        request += c.recv(1024)
    c.sendall(answer)
    time.sleep(0.3)
    c.sendall(rest)
    if close:
        c.close()
    else:
        time.sleep(1)
        c.close()
print('done')
)");
    const int port = ReadyPort(ready);
    ASSERT_GT(port, 0);
    tagIConsole* const before = dbg_csol;
    TErrStreamConsole log;
    dbg_csol = &log;
    std::vector<int> sockets;
    for (int i = 0; i < 3; ++i) {
        const int socket = int(Call("network_create_socket", {QFRValue(6.0)}).val);
        sockets.push_back(socket);
        EXPECT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S("ws://127.0.0.1:" + std::to_string(port) + "/"), QFRValue(0.0)}).val, socket);
        const auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
        ASSERT_EQ(CountType(events, 4), 1);
        EXPECT_EQ(events[0].numbers.at("succeeded"), 0);
    }
    dbg_csol = before;
    const std::string text = log.Text();
    const std::string first = "Socket(" + std::to_string(sockets[0]) + "): ", second = "Socket(" + std::to_string(sockets[1]) + "): ";
    EXPECT_NE(text.find(first + "HTTP/1.1 404 Not Found\n" + first + "not here!\n"), std::string::npos) << text;
    EXPECT_NE(text.find(second + "HTTP/1.1 403 Forbidden\n" + second + "no entry\n"), std::string::npos) << text;
    const std::string third = "Socket(" + std::to_string(sockets[2]) + "): ";
    EXPECT_NE(text.find(third + "HTTP/1.1 410 Gone\n" + third + "abcdef\n"), std::string::npos) << text;
    EXPECT_EQ(peer.get(), "done\n");
}

// A test CA made at test time, and certificates it signed for localhost and for
// wrong.example (<dir>/<host>.pem and .key); the folder's name.
std::string MakeTestCertificates(const char* name)
{
    const std::string dir = testing::TempDir() + name + std::to_string(getpid());
    const std::string make = "set -e; mkdir -p " + dir + "; cd " + dir +
                             "; openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 -subj /CN=TestCA 2>/dev/null"
                             "; for h in localhost wrong.example; do"
                             " openssl req -newkey rsa:2048 -nodes -keyout $h.key -out $h.csr -subj /CN=$h 2>/dev/null;"
                             " printf 'subjectAltName=DNS:%s' $h > $h.ext;"
                             " openssl x509 -req -in $h.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $h.pem -days 1 -extfile $h.ext 2>/dev/null; done";
    return std::system(make.c_str()) == 0 ? dir : std::string();
}

// TLS: a test CA made for the test and trusted through SSL_CERT_FILE; a server with a
// certificate for this host talks, one with a certificate for another host is refused.
TEST_F(WebSockets, SecureClientVerifiesTheServer)
{
    const std::string dir = MakeTestCertificates("ws_tls_");
    ASSERT_FALSE(dir.empty());
    setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
    struct Case {
        const char* certificate;
        double succeeded;
    };
    for (const Case c : {Case{"localhost", 1}, Case{"wrong.example", 0}}) {
        const std::string ready = dir + "/ready_" + c.certificate;
        auto peer = Python(R"(
import asyncio, ssl, websockets, os
async def handler(ws, path):
    await ws.send('secure ' + await ws.recv())
    await asyncio.sleep(0.5)
async def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(')" + dir + "/" + c.certificate + ".pem', '" + dir + "/" + c.certificate + R"(.key')
    async with websockets.serve(handler, '127.0.0.1', 0, ssl=context) as server:
        with open(')" + ready + R"(.tmp', 'w') as f: f.write(str(server.sockets[0].getsockname()[1]))
        os.rename(')" + ready + R"(.tmp', ')" + ready + R"(')
        await asyncio.sleep(4)
asyncio.run(main())
)");
        const int port = ReadyPort(ready);
        ASSERT_GT(port, 0);
        const int socket = int(Call("network_create_socket", {QFRValue(7.0)}).val);
        // A plain address on a secure socket is upgraded to TLS.
        Call("network_connect_raw_async", {QFRValue(double(socket)), S("ws://localhost:" + std::to_string(port) + "/"), QFRValue(0.0)});
        auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
        ASSERT_EQ(CountType(events, 4), 1) << c.certificate;
        EXPECT_EQ(events[0].numbers.at("succeeded"), c.succeeded) << c.certificate;
        if (c.succeeded == 1) {
            const int buffer = Buffer("hello");
            Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(5.0), QFRValue(2.0)});
            events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; });
            ASSERT_EQ(CountType(events, 3), 1);
            EXPECT_EQ(events[0].bytes, "secure hello");
            FreeIBuffer(buffer);
        }
        Call("network_destroy", {QFRValue(double(socket))});
        peer.get();
    }
    unsetenv("SSL_CERT_FILE");
}

// A secure message far larger than the socket takes at once, to a TLS peer that reads
// nothing for two seconds (a small receive window): the bytes the socket refuses wait
// for later steps, and the peer gets the message whole.
TEST_F(WebSockets, SecureClientKeepsWhatTheSocketCannotTakeYet)
{
    const std::string dir = MakeTestCertificates("ws_tls_slow_");
    ASSERT_FALSE(dir.empty());
    setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
    const std::string ready = dir + "/ready";
    auto peer = Python(R"(
import base64, hashlib, os, socket, ssl, struct, time
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(')" + dir + "/localhost.pem', '" + dir + R"(/localhost.key')
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
listener.bind(('127.0.0.1', 0)); listener.listen(1)
with open(')" + ready + R"(.tmp', 'w') as f: f.write(str(listener.getsockname()[1]))
os.rename(')" + ready + R"(.tmp', ')" + ready + R"(')
listener.settimeout(10)
conn, _ = listener.accept()
conn.settimeout(10)
s = context.wrap_socket(conn, server_side=True)
data = b''
while b'\r\n\r\n' not in data:
    data += s.recv(4096)
key = [l.split(b':', 1)[1].strip() for l in data.split(b'\r\n') if l.lower().startswith(b'sec-websocket-key')][0]
accept = base64.b64encode(hashlib.sha1(key + b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest())
s.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ' + accept + b'\r\n\r\n')
held = data.split(b'\r\n\r\n', 1)[1]
def message():
    global held
    while True:
        if len(held) >= 2:
            n, h = held[1] & 127, 2
            if n == 126: h = 4
            if n == 127: h = 10
            if len(held) >= h + 4:
                if n == 126: n = struct.unpack('>H', held[2:4])[0]
                if n == 127: n = struct.unpack('>Q', held[2:10])[0]
                if len(held) >= h + 4 + n:
                    k, body = held[h:h + 4], held[h + 4:h + 4 + n]
                    held = held[h + 4 + n:]
                    mask = (k * (n // 4 + 1))[:n]
                    return (int.from_bytes(body, 'big') ^ int.from_bytes(mask, 'big')).to_bytes(n, 'big')
        piece = s.recv(1 << 20)
        if not piece: raise SystemExit('closed')
        held += piece
def send(text):
    s.sendall(bytes([0x81, len(text)]) + text)
send(b'secure ' + message())
time.sleep(2)
big = message()
send(b'%d %d' % (len(big), sum(big) % 65521))
time.sleep(0.5)
)");
    const int port = ReadyPort(ready);
    ASSERT_GT(port, 0);
    const int socket = int(Call("network_create_socket", {QFRValue(7.0)}).val);
    Call("network_connect_raw_async", {QFRValue(double(socket)), S("wss://localhost:" + std::to_string(port) + "/"), QFRValue(0.0)});
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    ASSERT_EQ(CountType(events, 4), 1);
    ASSERT_EQ(events[0].numbers.at("succeeded"), 1);
    const int hello = Buffer("hello");
    Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(hello)), QFRValue(5.0), QFRValue(2.0)});
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; });
    ASSERT_EQ(CountType(events, 3), 1);
    EXPECT_EQ(events[0].bytes, "secure hello");
    std::string big(8000000, '\0');
    long sum = 0;
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251), sum += long(i * 7 % 251);
    const int large = Buffer(big);
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(large)), QFRValue(double(big.size())), QFRValue(1.0)}).val,
              double(big.size()));
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0 || CountType(ev, 2) > 0; });
    ASSERT_EQ(CountType(events, 3), 1);
    EXPECT_EQ(events[0].bytes, std::to_string(big.size()) + " " + std::to_string(sum % 65521));
    for (const int b : {hello, large}) FreeIBuffer(b);
    Call("network_destroy", {QFRValue(double(socket))});
    peer.get();
    unsetenv("SSL_CERT_FILE");
}

}  // namespace
