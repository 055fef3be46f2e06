// Raw TCP sockets and servers on loopback against Python's socket module as the
// peer: connect events, data both ways byte for byte, refusal of a second client,
// disconnects, background connects and a full socket table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "net/networking.h"
#include "net/sockets.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "net/socket_events.h"
#include "support/output_capture.h"

namespace {

class RawSockets : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitNetworkingFunctions();
    }
    void TearDown() override
    {
        QuitNetworkingFunctions();
        TakeEvents();
    }
};

TEST_F(RawSockets, ServerWithPythonClientsBothWaysThenRefusalAndDisconnect)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)}).val);
    ASSERT_GE(server, 0);
    // The client sends 3000 random bytes, waits for 2000 back, prints both in hex,
    // then a second client reads what the server says to it before closing.
    auto peer = Python(R"(
import os, socket, time
a = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
out = os.urandom(3000)
a.sendall(out)
back = b''
while len(back) < 2000:
    back += a.recv(4096)
b = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
b.settimeout(5)
refused = b.recv(64)
print(out.hex()); print(back.hex()); print(refused.decode())
time.sleep(0.2)
a.close()
)");
    std::vector<Event> events = StepUntil([](const std::vector<Event>& ev) {
        size_t bytes = 0;
        for (const Event& e : ev) bytes += e.bytes.size();
        return bytes >= 3000;
    });
    ASSERT_EQ(CountType(events, 1), 1);
    const Event& connected = events[0];
    EXPECT_EQ(connected.numbers.at("type"), 1);
    EXPECT_EQ(connected.numbers.at("id"), server);
    EXPECT_EQ(connected.numbers.at("port"), port);
    EXPECT_EQ(connected.texts.at("ip"), "::ffff:127.0.0.1");
    const int client = int(connected.numbers.at("socket"));
    std::string received;
    for (const Event& e : events) {
        if (e.numbers.count("type") && e.numbers.at("type") == 3) {
            EXPECT_EQ(e.numbers.at("id"), client);
            EXPECT_EQ(e.numbers.at("server"), server);
            EXPECT_EQ(e.numbers.at("size"), double(e.bytes.size()));
            EXPECT_EQ(e.bufferFormat, eBuffer_Format_Fixed);
            // what buffer_create gives, so the buffer built-ins take it as a buffer
            EXPECT_EQ(e.bufferKind, int(BufferHandle(0).Kind()));
            received += e.bytes;
        }
    }
    // 2000 bytes back, through a script buffer.
    std::string reply(2000, '\0');
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = char((i * 7919 + 13) & 0xff);
    const int buffer = CreateBuffer(2000, eBuffer_Format_Fast, 0);
    std::memcpy(GetIBuffer(buffer)->m_pData, reply.data(), reply.size());
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(client)), QFRValue(double(buffer)), QFRValue(2000.0)}).val, 2000);
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 2) > 0; });
    const std::string out = peer.get();
    char hex[3];
    std::string sentHex, replyHex;
    for (char c : received) std::snprintf(hex, sizeof hex, "%02x", uint8_t(c)), sentHex += hex;
    for (char c : reply) std::snprintf(hex, sizeof hex, "%02x", uint8_t(c)), replyHex += hex;
    EXPECT_EQ(out, sentHex + "\n" + replyHex + "\nTW:BYE\n");
    EXPECT_EQ(CountType(events, 1), 0);  // the refused client raised nothing
    ASSERT_EQ(CountType(events, 2), 1);
    EXPECT_EQ(events.back().numbers.at("socket"), client);
    EXPECT_FALSE(g_SocketPool[client].used);
    FreeIBuffer(buffer);
}

TEST_F(RawSockets, BackgroundConnectReportsItsOutcome)
{
    struct Case {
        bool listening;
        double succeeded;
    };
    for (const Case c : {Case{true, 1.0}, Case{false, 0.0}}) {
        const int port = FreePort();
        std::future<std::string> peer;
        const std::string ready = testing::TempDir() + "listening_" + std::to_string(port);
        std::remove(ready.c_str());
        if (c.listening) {
            peer = Python(R"(
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', )" + std::to_string(port) + R"()); s.listen(1)
open(')" + ready + R"(', 'w').close()
c, _ = s.accept(); data = b''
while len(data) < 5:
    data += c.recv(16)
c.sendall(data[::-1]); c.close()
)");
            // Connect only once the listener is up.
            for (int i = 0; i < 1000; ++i) {
                if (FILE* f = std::fopen(ready.c_str(), "r")) {
                    std::fclose(f);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
        ASSERT_GE(socket, 0);
        EXPECT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(port))}).val, socket);
        auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
        ASSERT_EQ(CountType(events, 4), 1) << c.listening;
        EXPECT_EQ(events[0].numbers.at("succeeded"), c.succeeded);
        EXPECT_EQ(events[0].numbers.at("socket"), socket);
        EXPECT_EQ(events[0].numbers.at("port"), port);
        EXPECT_EQ(events[0].texts.at("ip"), "::ffff:127.0.0.1") << "the address connected to, as IPv6 text";
        if (c.listening) {
            const int buffer = CreateBuffer(5, eBuffer_Format_Fast, 0);
            std::memcpy(GetIBuffer(buffer)->m_pData, "hello", 5);
            EXPECT_EQ(Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(5.0)}).val, 5);
            // The host closing raises nothing on the client: a script's own socket stays,
            // silent, until the script destroys it.
            events = StepPastTheEnd(peer);
            std::string got;
            for (const Event& e : events) {
                got += e.bytes;
                if (e.numbers.at("type") == 3) {
                    EXPECT_EQ(e.numbers.count("server"), 0u);
                    EXPECT_EQ(e.texts.at("ip"), "::ffff:127.0.0.1");
                }
            }
            EXPECT_EQ(got, "olleh");
            EXPECT_EQ(CountType(events, 2), 0);
            EXPECT_TRUE(g_SocketPool[socket].used);
            FreeIBuffer(buffer);
            peer.get();
        }
        Call("network_destroy", {QFRValue(double(socket))});
        EXPECT_FALSE(g_SocketPool[socket].used);
    }
}

// A connect the kernel refuses at once (TCP to a multicast address is unreachable)
// fails the call in every form: a background connect has nothing left to report.
TEST_F(RawSockets, AnImmediateRefusalFailsEveryConnectForm)
{
    for (const char* name : {"network_connect_raw", "network_connect_raw_async", "network_connect", "network_connect_async"}) {
        const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
        ASSERT_GE(socket, 0);
        OutputCapture capture;
        EXPECT_EQ(Call(name, {QFRValue(double(socket)), S("224.0.0.1"), QFRValue(80.0)}).val, -1) << name;
        EXPECT_NE(OutputCapture::Text().find("Connection to 224.0.0.1 failed"), std::string::npos) << name;
        for (int i = 0; i < 5; ++i) ProcessNetworking();
        EXPECT_EQ(CountType(TakeEvents(), 4), 0) << name << ": no connect event follows";
        Call("network_destroy", {QFRValue(double(socket))});
    }
}

// The connect built-ins on a datagram socket fix its peer, without a handshake: the
// waiting forms give 0, the background forms the socket and then the connect event,
// and afterwards the kernel hands the socket only its peer's datagrams.
TEST_F(RawSockets, ConnectBuiltInsFixTheDatagramSocketsPeer)
{
    const struct {
        const char* name;
        bool async;
    } cases[] = {{"network_connect", false}, {"network_connect_raw", false}, {"network_connect_async", true},
                 {"network_connect_raw_async", true}};
    for (const auto& c : cases) {
        const int port = FreePort(), strangerPort = FreePort();
        const int peer = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(port))}).val);
        const int stranger = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(strangerPort))}).val);
        const int socket = int(Call("network_create_socket", {QFRValue(1.0)}).val);
        ASSERT_GE(peer, 0);
        ASSERT_GE(stranger, 0);
        ASSERT_GE(socket, 0);
        Code_Error_Occured = false;
        const double result = Call(c.name, {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(port))}).val;
        EXPECT_FALSE(Code_Error_Occured) << c.name;
        EXPECT_EQ(result, c.async ? socket : 0) << c.name;
        if (c.async) {
            const auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
            ASSERT_EQ(CountType(events, 4), 1) << c.name;
            EXPECT_EQ(events[0].numbers.at("succeeded"), 1) << c.name;
            EXPECT_EQ(events[0].numbers.at("socket"), socket) << c.name;
        }
        const int hello = Buffer("hello");
        EXPECT_EQ(Call("network_send_udp_raw", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(port)),
                                                QFRValue(double(hello)), QFRValue(5.0)}).val, 5) << c.name;
        auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; });
        ASSERT_EQ(CountType(events, 3), 1) << c.name;
        EXPECT_EQ(events[0].numbers.at("id"), peer) << c.name;
        EXPECT_EQ(events[0].bytes, "hello") << c.name;
        const int from = int(events[0].numbers.at("port"));
        // The stranger writes first; only the peer's answer reaches the socket.
        const int stray = Buffer("stray"), answer = Buffer("answer");
        Call("network_send_udp_raw", {QFRValue(double(stranger)), S("127.0.0.1"), QFRValue(double(from)), QFRValue(double(stray)), QFRValue(5.0)});
        Call("network_send_udp_raw", {QFRValue(double(peer)), S("127.0.0.1"), QFRValue(double(from)), QFRValue(double(answer)), QFRValue(6.0)});
        events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; });
        ASSERT_EQ(CountType(events, 3), 1) << c.name;
        EXPECT_EQ(events[0].numbers.at("id"), socket) << c.name;
        EXPECT_EQ(events[0].bytes, "answer") << c.name;
        for (const int b : {hello, stray, answer}) FreeIBuffer(b);
        for (const int id : {peer, stranger, socket}) Call("network_destroy", {QFRValue(double(id))});
    }
}

// A connect makes a descriptor only for a socket that has none: a connected stream
// socket connected again stays on its one connection (what the second connect call
// answers is the platform's), and a datagram socket made with its own port keeps that
// port through a second connect.
TEST_F(RawSockets, AConnectKeepsTheDescriptorTheSocketHolds)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(4.0)}).val);
    const int stream = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    ASSERT_GE(server, 0);
    ASSERT_GE(stream, 0);
    for (int i = 0; i < 2; ++i) Call("network_connect_raw", {QFRValue(double(stream)), S("127.0.0.1"), QFRValue(double(port))});
    int more = 0;
    const auto seen = StepUntil([&](const std::vector<Event>& ev) { return CountType(ev, 1) > 0 && ++more > 40; });
    EXPECT_EQ(CountType(seen, 1), 1) << "one connection reached the server";
    EXPECT_EQ(CountType(seen, 2), 0) << "and it was not dropped";
    for (const int id : {stream, server}) Call("network_destroy", {QFRValue(double(id))});

    const int peerPort = FreePort(), ownPort = FreePort();
    const int peer = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(peerPort))}).val);
    const int own = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(ownPort))}).val);
    ASSERT_GE(peer, 0);
    ASSERT_GE(own, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Call("network_connect_raw", {QFRValue(double(own)), S("127.0.0.1"), QFRValue(double(peerPort))}).val, 0) << i;
    const int hello = Buffer("hello");
    EXPECT_EQ(Call("network_send_udp_raw", {QFRValue(double(own)), S("127.0.0.1"), QFRValue(double(peerPort)),
                                            QFRValue(double(hello)), QFRValue(5.0)}).val, 5);
    const auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) > 0; });
    ASSERT_EQ(CountType(events, 3), 1);
    EXPECT_EQ(events[0].numbers.at("id"), peer);
    EXPECT_EQ(events[0].numbers.at("port"), ownPort) << "sent from the port the socket was made with";
    FreeIBuffer(hello);
    for (const int id : {peer, own}) Call("network_destroy", {QFRValue(double(id))});
}

// A background connect that wanted the handshake leaves nothing behind: the same
// socket's raw background connect to a raw server (which never greets) is connected at
// once, and says so as every background connect does.
TEST_F(RawSockets, ARawBackgroundConnectWantsNoHandshakeAfterAFramedOne)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(4.0)}).val);
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    ASSERT_GE(server, 0);
    ASSERT_GE(socket, 0);
    g_network_connect_timeout = 300;
    ASSERT_EQ(Call("network_connect_async", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(port))}).val, socket);
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    ASSERT_EQ(CountType(events, 4), 1);
    EXPECT_EQ(events.back().numbers.at("succeeded"), 0) << "no greeting comes from a raw server";
    OutputCapture output;
    ASSERT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(port))}).val, socket);
    EXPECT_NE(OutputCapture::Text().find("ConnectWrap with g_network_async_connect setting handshake state to 0 " + std::to_string(socket) + "\n"),
              std::string::npos)
        << OutputCapture::Text();
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    std::vector<double> outcomes;
    for (const Event& e : events)
        if (e.numbers.at("type") == 4) outcomes.push_back(e.numbers.at("succeeded"));
    EXPECT_EQ(outcomes, std::vector<double>{1});
    for (const int id : {socket, server}) Call("network_destroy", {QFRValue(double(id))});
}

// Clients that are all waiting when a step begins are accepted one a step, each
// with its own connect event in its own step.
TEST_F(RawSockets, AServerAcceptsOneWaitingClientAStep)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(8.0)}).val);
    ASSERT_GE(server, 0);
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(uint16_t(port));
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        clients.push_back(fd);
    }
    std::vector<int> perStep;
    for (int step = 0; step < 4; ++step) {
        ProcessNetworking();
        perStep.push_back(CountType(TakeEvents(), 1));
    }
    EXPECT_EQ(perStep, (std::vector<int>{1, 1, 1, 0}));
    for (const int fd : clients) close(fd);
}

// A client's last bytes and its going are told a step apart: the read that finds the
// bytes delivers them, and the next one, finding nothing, ends the connection.
TEST_F(RawSockets, AClientsLastBytesComeAStepBeforeItsDisconnect)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)}).val);
    ASSERT_GE(server, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(uint16_t(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(send(fd, "last words", 10, 0), 10);
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::vector<int>> perStep;        // the event types of each step
    for (int step = 0; step < 4; ++step) {
        ProcessNetworking();
        std::vector<int> types;
        for (const Event& e : TakeEvents()) types.push_back(int(e.numbers.at("type")));
        perStep.push_back(types);
    }
    EXPECT_EQ(perStep, (std::vector<std::vector<int>>{{1}, {3}, {2}, {}}));
    Call("network_destroy", {QFRValue(double(server))});
}

// A host that ends a game closes its clients first, so their connections wait out
// TIME_WAIT on its port: hosting again on that port must work at once, not a minute on.
TEST_F(RawSockets, AServerHostsAgainAtOnceOnThePortItsClientsLeft)
{
    const int port = FreePort();
    const QFRValue create[] = {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)};
    const int server = int(Call("network_create_server_raw", {create[0], create[1], create[2]}).val);
    ASSERT_GE(server, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(uint16_t(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    int connects = 0;
    for (int i = 0; i < 500 && connects == 0; ++i) {
        ProcessNetworking();
        connects += CountType(TakeEvents(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(connects, 1);
    Call("network_destroy", {QFRValue(double(server))});
    char byte;
    EXPECT_EQ(read(fd, &byte, 1), 0) << "the host closed first";
    close(fd);
    const int again = int(Call("network_create_server_raw", {create[0], create[1], create[2]}).val);
    EXPECT_GE(again, 0);
    if (again >= 0) Call("network_destroy", {QFRValue(double(again))});
}

// A send is one call to the kernel: what it took, or -1 when it took nothing. The peer
// reads nothing until told, so the first send is cut short and the second finds no room.
TEST_F(RawSockets, SendRawSendsWhatTheKernelTakesOnce)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)}).val);
    ASSERT_GE(server, 0);
    constexpr int kSize = 8 << 20;
    const std::string go = testing::TempDir() + "send_raw_go_" + std::to_string(port);
    std::remove(go.c_str());
    auto peer = Python(R"(
import os, socket, time
a = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
a.settimeout(20)
while not os.path.exists(')" + go + R"('):
    time.sleep(0.01)
got = bytearray()
while True:
    chunk = a.recv(1 << 20)
    if not chunk: break
    got += chunk
expected = bytes((i * 31 + 7) & 0xff for i in range(len(got)))
print(len(got), got == expected)
)");
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 1) > 0; });
    ASSERT_EQ(CountType(events, 1), 1);
    const int client = int(events[0].numbers.at("socket"));
    const int buffer = CreateBuffer(kSize, eBuffer_Format_Fast, 0);
    uint8_t* bytes = GetIBuffer(buffer)->m_pData;
    for (int i = 0; i < kSize; ++i) bytes[i] = uint8_t((i * 31 + 7) & 0xff);
    const double sent = Call("network_send_raw", {QFRValue(double(client)), QFRValue(double(buffer)), QFRValue(double(kSize))}).val;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, kSize) << "the kernel takes less than 8 MB at once";
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(client)), QFRValue(double(buffer)), QFRValue(1.0)}).val, -1)
        << "no room: nothing is queued";
    std::fclose(std::fopen(go.c_str(), "w"));
    Call("network_destroy", {QFRValue(double(client))});
    EXPECT_EQ(peer.get(), std::to_string(int(sent)) + " True\n") << "exactly the bytes the first send took";
    std::remove(go.c_str());
    FreeIBuffer(buffer);
}

// Both bits are the combined-use error whatever else the value holds; a value above 3
// without both is the invalid-options one.
TEST_F(RawSockets, SendRawOptionsErrorsSayWhichIsWrong)
{
    const char* const combined = "network_send_raw() - Invalid combined use of network_send_binary and network_send_text";
    const char* const invalid = "network_send_raw() - Invalid 'options' parameter";
    const struct {
        double options;
        const char* text;
    } cases[] = {{3, combined}, {7, combined}, {11, combined}, {4, invalid}, {5, invalid}, {6, invalid}, {8, invalid}};
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    const int buffer = Buffer("abcd");
    for (const auto& c : cases) {
        ErrorCapture errors;
        const std::string report = errors.During([&] {
            Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(4.0), QFRValue(c.options)});
        });
        EXPECT_NE(report.find(c.text), std::string::npos) << c.options << ": " << report;
    }
    FreeIBuffer(buffer);
}

TEST_F(RawSockets, SendRawOptionsOnAPlainSocketAreRefused)
{
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    g_SocketPool[socket].socket->raw = true;
    const int buffer = CreateBuffer(4, eBuffer_Format_Fast, 0);
    for (const double options : {1.0, 2.0, 3.0, 4.0}) {
        g_fSuppressErrors = true;
        Code_Error_Occured = false;
        EXPECT_EQ(Call("network_send_raw", {QFRValue(double(socket)), QFRValue(double(buffer)), QFRValue(4.0), QFRValue(options)}).val, -1)
            << options;
        EXPECT_TRUE(Code_Error_Occured) << options;
        g_fSuppressErrors = false;
    }
    Code_Error_Occured = false;
    FreeIBuffer(buffer);
}

TEST_F(RawSockets, FullTableRefusesAndReusesTheLowestFreeSlot)
{
    for (int i = 0; i < kSocketSlots; ++i) ASSERT_EQ(Call("network_create_socket", {QFRValue(0.0)}).val, i);
    g_fSuppressErrors = true;
    EXPECT_EQ(Call("network_create_socket", {QFRValue(0.0)}).val, -1);
    EXPECT_EQ(AllocSocket(), -1);
    g_fSuppressErrors = false;
    Call("network_destroy", {QFRValue(7.0)});
    EXPECT_EQ(Call("network_create_socket", {QFRValue(0.0)}).val, 7);
}

// What Linux needs of a server's clients: IPv6 and IPv4 clients on one dual-stack
// socket, accepted sockets that never block the step, and a peer that resets the
// connection while the game still sends to it ends nothing but that connection.
TEST_F(RawSockets, DualStackClientsNonBlockingAndAResetPeer)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(2.0)}).val);
    ASSERT_GE(server, 0);
    const std::string ready = testing::TempDir() + "reset_" + std::to_string(port);
    std::remove(ready.c_str());
    auto peer = Python(R"(
import socket, struct, time, os
six = socket.create_connection(('::1', )" + std::to_string(port) + R"())
four = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
while not os.path.exists(')" + ready + R"('):
    time.sleep(0.01)
# an abortive close: the game's next send meets a reset connection
four.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
four.close()
six.settimeout(5)
print(six.recv(5), flush=True)
# stay connected a moment, so the reset peer's disconnect is the only one seen
time.sleep(1)
)");
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 1) >= 2; });
    ASSERT_EQ(CountType(events, 1), 2);
    std::map<std::string, int> client;  // address text -> slot
    for (const Event& e : events) client[e.texts.at("ip")] = int(e.numbers.at("socket"));
    ASSERT_EQ(client.count("::1"), 1u);
    ASSERT_EQ(client.count("::ffff:127.0.0.1"), 1u);
    for (const auto& [ip, slot] : client)
        EXPECT_NE(fcntl(g_SocketPool[slot].socket->fd, F_GETFL) & O_NONBLOCK, 0) << ip;
    std::fclose(std::fopen(ready.c_str(), "w"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without MSG_NOSIGNAL these sends would raise SIGPIPE and end the test process.
    const int buffer = CreateBuffer(65536, eBuffer_Format_Fast, 0);
    for (int i = 0; i < 8; ++i)
        Call("network_send_raw", {QFRValue(double(client["::ffff:127.0.0.1"])), QFRValue(double(buffer)), QFRValue(65536.0)});
    std::memcpy(GetIBuffer(buffer)->m_pData, "alive", 5);
    EXPECT_EQ(Call("network_send_raw", {QFRValue(double(client["::1"])), QFRValue(double(buffer)), QFRValue(5.0)}).val, 5);
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 2) > 0; });
    ASSERT_EQ(CountType(events, 2), 1);
    for (const Event& e : events) {
        if (e.numbers.at("type") == 2) {
            EXPECT_EQ(e.texts.at("ip"), "::ffff:127.0.0.1");
        }
    }
    EXPECT_EQ(peer.get(), "b'alive'\n");
    FreeIBuffer(buffer);
}

}  // namespace

namespace {

// A loopback client of the port, connected by the test itself.
int LoopbackClient(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A server destroyed with its clients connected frees their slots with its own, and
// raises no disconnect for any of them.
TEST_F(RawSockets, DestroyingAServerFreesItsClientsSlotsSilently)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(4.0)}).val);
    ASSERT_GE(server, 0);
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        fds.push_back(LoopbackClient(port));
        ASSERT_GE(fds.back(), 0);
    }
    const std::vector<Event> connected = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 1) >= 3; });
    ASSERT_EQ(CountType(connected, 1), 3);
    std::vector<int> clients;
    for (const Event& e : connected) clients.push_back(int(e.numbers.at("socket")));
    Call("network_destroy", {QFRValue(double(server))});
    for (int step = 0; step < 5; ++step) ProcessNetworking();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_FALSE(g_SocketPool[server].used);
    for (const int client : clients) EXPECT_FALSE(g_SocketPool[client].used) << client;
    for (const int fd : fds) close(fd);
}

// With every slot of the table in use, a server's new client is sent the refusal and
// closed; the server counts no client and nothing is raised.
TEST_F(RawSockets, AServerWithNoSlotLeftRefusesItsClient)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(4.0)}).val);
    ASSERT_GE(server, 0);
    g_fSuppressErrors = true;
    while (Call("network_create_socket", {QFRValue(0.0)}).val >= 0) {
    }
    g_fSuppressErrors = false;
    const int fd = LoopbackClient(port);
    ASSERT_GE(fd, 0);
    for (int step = 0; step < 5; ++step) ProcessNetworking();
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char answer[16] = {};
    std::string got;
    for (ssize_t n; (n = recv(fd, answer, sizeof answer, 0)) > 0;) got.append(answer, size_t(n));
    EXPECT_EQ(got, "TW:BYE") << "the refusal, then the end of the stream";
    EXPECT_EQ(g_SocketPool[server].server->clientCount, 0);
    EXPECT_TRUE(TakeEvents().empty());
    close(fd);
}

}  // namespace
