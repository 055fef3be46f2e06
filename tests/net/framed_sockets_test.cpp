// The runner's packet framing and connection handshake, and datagrams: the packet
// cutter over byte tables, Python peers that speak the handshake byte by byte from
// both sides, a game connected to its own server, and UDP sockets and servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debug/debugger_link.h"
#include "net/socket_events.h"
#include "support/output_capture.h"
#include "net/sockets.h"
#include "runner/command_line.h"
#include "script/code_error.h"

namespace {

// Puts each word out low byte first, whatever the byte order of the machine, so the result matches
// Python's '<I' packing. The word 12 becomes 0c 00 00 00.
std::string Words(std::initializer_list<uint32_t> words)
{
    std::string out;
    for (const uint32_t w : words)
        for (int i = 0; i < 4; ++i) out += char(w >> (8 * i));
    return out;
}

// Header of three words, then the payload: the magic number, the header's own size of 12, and the
// payload's length without the header. "hello" gives 12 + 5 = 17 bytes, and an empty payload still
// gives a 12-byte packet.
std::string Framed(const std::string& payload) { return Words({0xDEADC0DE, 12, uint32_t(payload.size())}) + payload; }

// Writes the same lowercase form as Python's bytes.hex(), so a peer's printed output can be
// compared directly. The cast to uint8_t matters where char is signed: 0xDE would otherwise widen
// to ffffffde and be cut to "ff".
std::string Hex(const std::string& bytes)
{
    std::string out;
    // Two digits and the terminating zero.
    char two[3];
    for (const char c : bytes) std::snprintf(two, sizeof two, "%02x", uint8_t(c)), out += two;
    return out;
}

// Joins the bytes of the type 3 events in order, so the borders between payloads are lost; tests
// that care about the borders collect the events themselves. The key is counted first because at()
// throws when it is absent.
std::string Received(const std::vector<Event>& events)
{
    std::string out;
    for (const Event& e : events)
        if (e.numbers.count("type") && e.numbers.at("type") == 3) out += e.bytes;
    return out;
}

// Waits for a Python peer to say it is listening.
void WaitFor(const std::string& path)
{
    // Up to 1000 tries 10 ms apart, so about ten seconds. It returns in the same way when the file
    // never appears, and the caller's own checks then have to tell.
    for (int i = 0; i < 1000; ++i) {
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            std::fclose(f);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Adds nothing to SocketSuite but a group name. The PacketCutter tests use plain TEST because they
// drive a qfSocket directly, without slots or peers.
class FramedSockets : public SocketSuite {};

// The cutter alone: each case feeds its reads in order and lists the payloads.
TEST(PacketCutter, ReadsGivePayloadsAsTheHeaderSays)
{
    const std::string hello = Framed("hello"), two = Framed("ab") + Framed("cde");
    // 112 bytes with its header. Against a limit of 50 the payload of 100 is oversize, and the
    // cutter has to skip exactly those 112 bytes to find the packet behind them.
    const std::string big = Framed(std::string(100, 'x'));
    // The third word here counts the whole packet, header included: four words are 16 bytes. In a
    // 0xDEADC0DE packet it counts the payload alone. That is why a value of 4 is malformed for
    // this kind, being less than the 12 bytes of header.
    const std::string debuggerPacket = Words({0xBE11C0DE, 44, 16, 0xAABBCCDD});
    struct Case {
        const char* name;
        int type;
        int limit;
        std::vector<std::string> reads;
        std::vector<std::string> payloads;
    };
    std::vector<std::string> oneByOne;
    for (const char c : hello) oneByOne.push_back(std::string(1, c));
    // The oversize packet is fed as 40, 40 and 32 bytes, the last joined to the next packet, so
    // skipping must carry over between reads and stop at the right byte. The header of size 16
    // costs the rest of its read, "zz" included, but the following read is cut normally. The split
    // header arrives as 7 and 6 bytes, the 13th byte already being payload.
    const Case cases[] = {
        {"one byte at a time", 0, 1000, oneByOne, {"hello"}},
        {"two packets in one read", 0, 1000, {two}, {"ab", "cde"}},
        {"an empty packet", 0, 1000, {Framed("") + Framed("z")}, {"", "z"}},
        {"oversize over three reads, then a packet", 0, 50,
         {big.substr(0, 40), big.substr(40, 40), big.substr(80) + Framed("next")}, {"next"}},
        {"oversize whole in one read", 0, 50, {big + Framed("after")}, {"after"}},
        {"header size 16 drops the read", 0, 1000, {Words({0xDEADC0DE, 16, 2}) + "zz"}, {}},
        {"then the stream goes on", 0, 1000, {Words({0xDEADC0DE, 16, 2}) + "zz", Framed("ok")}, {"ok"}},
        {"a negative length is malformed", 0, 1000, {Words({0xDEADC0DE, 12, 0xFFFFFFFF})}, {}},
        {"a debugger packet is handed on whole", 0, 1000, {debuggerPacket}, {debuggerPacket}},
        {"a debugger packet shorter than its header", 0, 1000, {Words({0xBE11C0DE, 44, 4})}, {}},
        {"a split header waits", 0, 1000, {hello.substr(0, 7), hello.substr(7, 6), hello.substr(13)}, {"hello"}},
    };
    for (const Case& c : cases) {
        // A new socket for each case, since a socket keeps an unfinished packet between reads and
        // would carry it into the next case.
        qfSocket socket(c.type, c.limit);
        std::vector<std::string> got;
        for (const std::string& read : c.reads)
            socket.UnpackTWR(reinterpret_cast<const uint8_t*>(read.data()), int(read.size()), [&](const uint8_t* p, int n) {
                // Built from pointer and length, so an empty payload is recorded as an entry of
                // its own and zero bytes inside a payload survive, as in the debugger packet.
                got.emplace_back(reinterpret_cast<const char*>(p), size_t(n));
                return true;
            });
        EXPECT_EQ(got, c.payloads) << c.name;
    }
}

TEST(PacketCutter, MalformedDataIsReportedWithTheSocket)
{
    OutputCapture output;
    qfSocket socket(eSocketType_tcp, 1000);
    // Set by hand because this socket was not taken from the slot table; the warning is expected
    // to name this number.
    socket.id = 5;
    // Wrong only in its second word: the header size is 16 where 12 is required.
    const std::string bad = Words({0xDEADC0DE, 16, 2}) + "zz";
    socket.UnpackTWR(reinterpret_cast<const uint8_t*>(bad.data()), int(bad.size()), [](const uint8_t*, int) { return true; });
    EXPECT_NE(OutputCapture::Text().find(
                  "WARNING: Discarding malformed data on socket 5 - are you mixing raw/non-raw network APIs?\n"),
              std::string::npos)
        << OutputCapture::Text();
}

// A slot index outside the table is said on the debug console and frees nothing; a
// free slot's index does nothing.
TEST_F(FramedSockets, FreeingASlotOutsideTheTableIsSaidAndChangesNothing)
{
    OutputCapture output;
    // The slot that must survive the loop: its used flag is checked after every call on another
    // index.
    const int held = AllocSocket();
    ASSERT_GE(held, 0);
    // One below the table, one past its end, and a slot inside it that is free. The last holds as
    // long as the held slot is the only one taken and is not the table's final one.
    for (const int index : {-1, kSocketSlots, held + 1}) {
        // Cleared on each turn so that the exact comparison below sees the message of one call
        // alone.
        OutputCapture::Clear();
        FreeSocket(index);
        const std::string said =
            index == held + 1 ? "" : "FreeSocket: Specified socket " + std::to_string(index) + " invalid\n";
        EXPECT_EQ(OutputCapture::Text(), said) << index;
        EXPECT_TRUE(g_SocketPool[held].used) << index;
    }
    FreeSocket(held);
    // Shows that the flag does change for a valid index, so the checks in the loop could have
    // failed.
    EXPECT_FALSE(g_SocketPool[held].used);
}

// "-networkdebug" dumps each payload handed to the game and each framed packet sent,
// 16 bytes a line; bytes that are not letters or digits show as dots.
TEST_F(FramedSockets, TheDebugSwitchDumpsPayloadsReceivedAndPacketsSent)
{
    const std::string payload = "ABCDEFGHIJKLMNOPQR-!";   // 20 bytes: two lines, the second of 4
    // Offsets are in hex, so the second line starts at 00000010, which is 16. The short line is
    // not padded: the tab follows its last byte directly.
    const std::string dump = "00000000 ::  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\t A B C D E F G H I J K L M N O P\n"
                             "00000010 ::  51 52 2d 21\t Q R . .\n";
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    struct Case {
        const char* line;
        std::string text;
    };
    // RCV comes before WRI because the payload is handed to the game before the packet is sent.
    // Both dumps are the same 20 bytes, so the 12 bytes of header added on sending do not show.
    const Case cases[] = {{"", ""}, {"-networkdebug", "RCV : " + dump + "WRI : " + dump}};
    for (const Case& c : cases) {
        OutputCapture output;
        ProcessCommandLine(c.line);
        OutputCapture::Clear();   // the banner the command line prints
        qfSocket socket(eSocketType_tcp, 1000);
        socket.id = 5;
        socket.SendDataToEvent(bytes, int(payload.size()));
        socket.SendPacket(bytes, int(payload.size()));
        EXPECT_EQ(OutputCapture::Text(), c.text) << c.line;
        // The event carries the same payload with and without the switch, so dumping must not
        // alter what the game gets.
        EXPECT_EQ(Received(TakeEvents()), payload) << c.line;
        // The flag is global and would make later cases and tests dump as well.
        g_DebugNetworkOutput = false;
        FreeCommandLine();
    }
}

// Three outcomes: a fitting header is stripped, a datagram whose header does not match its
// contents is delivered whole as if bare, and one that announces more than the limit is refused.
// The limit is tested before completeness: with a limit of 50, an announced 50 with 5 bytes
// present is delivered whole, while an announced 100 with the same 5 bytes is dropped.
TEST(PacketCutter, DatagramsAreUnwrappedOnlyWhenTheirHeaderFits)
{
    struct Case {
        std::string datagram;
        std::string payload;
        bool delivered;
    };
    const std::string eight = "12345678";
    const Case cases[] = {
        {eight, eight, true},
        {Framed("abcde"), "abcde", true},
        {Words({0xDEADC0DE, 12, 50}) + "abcde", Words({0xDEADC0DE, 12, 50}) + "abcde", true},
        {Words({0xDEADC0DE, 16, 5}) + "abcde", Words({0xDEADC0DE, 16, 5}) + "abcde", true},
        {Framed(std::string(60, 'q')), "", false},  // over the limit of 50
        {Words({0xDEADC0DE, 12, 100}) + "abcde", "", false},  // announced over the limit, not all there
        {Words({0xBE11C0DE, 44, 100}) + "abcde", "", false},
    };
    // One socket serves all the cases, so a datagram that left bytes behind would spoil the result
    // of the next.
    qfSocket socket(eSocketType_udp, 50);
    for (const Case& c : cases) {
        const uint8_t* payload = nullptr;
        int length = 0;
        const bool delivered = socket.UnpackDatagram(reinterpret_cast<const uint8_t*>(c.datagram.data()), int(c.datagram.size()), &payload, &length);
        EXPECT_EQ(delivered, c.delivered) << Hex(c.datagram);
        // The payload and length are looked at only after a delivery; for a refused datagram just
        // the return value is checked.
        if (delivered) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), size_t(length)), c.payload);
        }
    }
}

// A Python client that speaks the handshake from the byte tables, one byte per send,
// then sends framed packets split and merged, and reads one framed packet back.
TEST_F(FramedSockets, ServerGreetsChecksTheAnswerAndCutsPackets)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {QFRValue(0.0), QFRValue(double(port)), QFRValue(4.0)}).val);
    ASSERT_GE(server, 0);
    // The peer runs beside the test and makes progress only while the test steps the server. The
    // greeting is 18 bytes, 17 characters and a zero; the answer is 16 and the acknowledgement 12.
    // The empty packet's header is split after 5 bytes, with a pause so that the halves tend to
    // arrive in separate reads. At the end the peer waits for a packet, which holds the connection
    // open until the test has sent it.
    auto peer = Python(R"(
import socket, struct, time
s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
s.settimeout(5)
greeting = b''
while len(greeting) < 18:
    greeting += s.recv(1)
for b in struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0):
    s.send(bytes([b])); time.sleep(0.002)
ack = b''
while len(ack) < 12:
    ack += s.recv(12 - len(ack))
def framed(p): return struct.pack('<III', 0xDEADC0DE, 12, len(p)) + p
for b in framed(b'hello'):
    s.send(bytes([b])); time.sleep(0.001)
s.sendall(framed(b'ab') + framed(b'cde') + framed(b'')[:5])
time.sleep(0.05)
s.sendall(framed(b'')[5:])
head = b''
while len(head) < 12:
    head += s.recv(12 - len(head))
magic, size, n = struct.unpack('<III', head)
body = b''
while len(body) < n:
    body += s.recv(n - len(body))
print(greeting.hex()); print(ack.hex()); print(hex(magic), size, body.decode())
s.close()
)");
    // Four payloads are sent, the last of them empty, and the empty one must raise an event too or
    // this wait runs out.
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) >= 4; });
    // Asserted, not just expected, because the next lines read the first event and would go out of
    // range on an empty list.
    ASSERT_EQ(CountType(events, 1), 1);
    const int client = int(events[0].numbers.at("socket"));
    EXPECT_EQ(events[0].numbers.at("id"), server);
    // The IPv4 address in its IPv6-mapped form, which is how an IPv6 socket that also takes IPv4
    // connections sees its client.
    EXPECT_EQ(events[0].texts.at("ip"), "::ffff:127.0.0.1");
    std::vector<std::string> payloads;
    for (const Event& e : events)
        if (e.numbers.at("type") == 3) {
            payloads.push_back(e.bytes);
            EXPECT_EQ(e.numbers.at("server"), server);
            EXPECT_EQ(e.numbers.at("id"), client);
        }
    EXPECT_EQ(payloads, (std::vector<std::string>{"hello", "ab", "cde", ""}));
    const int buffer = Buffer("pong!");
    // The result counts the header: 12 + 5 = 17.
    EXPECT_EQ(Call("network_send_packet", {QFRValue(double(client)), QFRValue(double(buffer)), QFRValue(5.0)}).val, 17);
    // The peer closes after reading this packet, and the type 2 event is the server noticing that.
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 2) > 0; });
    EXPECT_EQ(CountType(events, 2), 1);
    // The length 18 is given because a string built from the literal alone would stop before the
    // zero byte and lose it from the expected greeting.
    EXPECT_EQ(peer.get(), Hex(std::string("TW:Vardle-Connect\0", 18)) + "\n" + Hex(Words({0xDEAFBEAD, 0xF00DBEEB, 12})) +
                              "\n0xdeadc0de 12 pong!\n");
    FreeIBuffer(buffer);
}

// The debugger link's server: its connection takes no slot and raises no event; the
// handshake marks the debugger connected, debugger packets go to the debugger link and
// anything else is dropped, and leaving marks it disconnected.
TEST_F(FramedSockets, TheDebuggersConnectionIsTheDebuggerLinks)
{
    const int port = FreePort();
    // Made directly and not through network_create_server, so the test has to call Process itself
    // for anything to be accepted or read.
    qfServer server(false);
    ASSERT_EQ(server.Init(eSocketType_tcp, port, 1, true), 0);
    // Sends one debugger packet, whose length of 16 is 12 bytes of header and 4 of "ping", then an
    // ordinary framed one to be dropped. The pause before closing gives the loop below time to see
    // the connected state.
    auto peer = Python(R"(
import socket, struct, time
s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
s.settimeout(5)
greeting = b''
while len(greeting) < 18:
    greeting += s.recv(18 - len(greeting))
s.sendall(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 16, 0))
ack = b''
while len(ack) < 12:
    ack += s.recv(12 - len(ack))
s.sendall(struct.pack('<III', 0xBE11C0DE, 44, 16) + b'ping')
s.sendall(struct.pack('<III', 0xDEADC0DE, 12, 2) + b'no')
time.sleep(0.3)
print(ack.hex())
s.close()
)");
    bool connected = false;
    for (int i = 0; i < 3000; ++i) {
        server.Process();
        // Latched, because not connected is also the state at the start: only a change from
        // connected to not connected ends the loop early. Otherwise it gives up after 3000 turns
        // of 2 ms, about six seconds.
        connected = connected || DebuggerIsConnected();
        if (connected && !DebuggerIsConnected()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(connected);
    EXPECT_FALSE(DebuggerIsConnected());
    EXPECT_EQ(server.clientCount, 0);
    EXPECT_TRUE(server.debuggerClients.empty());
    // The packet "no" is framed just as a game's would be, and still must not reach the game as an
    // event.
    EXPECT_EQ(TakeEvents().size(), 0u);
    EXPECT_EQ(peer.get(), Hex(Words({0xDEAFBEAD, 0xF00DBEEB, 12})) + "\n");
}

// A debugger connection that answers the greeting wrongly, or that cannot be greeted,
// is closed and forgotten at once: it holds no slot, so nothing else would ever free
// its place in the count, and it never reaches the disconnect path.
TEST_F(FramedSockets, AFailedDebuggerConnectionIsClosedAndForgotten)
{
    struct Case {
        const char* name;
        const char* peer;    // after connecting as s
        bool acceptAfterPeer;  // the peer is done before the server first looks
        const char* message;
        const char* peerSees;
    };
    // The wrong answer differs only in its third word, 17 for 16, and the peer prints b'' whether
    // it sees an orderly close or a reset. In the other case, lingering with a time of zero makes
    // close send a reset, so the connection is already dead when the server tries to greet it.
    const Case cases[] = {
        {"a wrong answer", R"(
g = b''
while len(g) < 18:
    g += s.recv(18)
s.sendall(struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 17, 0))
try:
    print(s.recv(64))
except ConnectionResetError:
    print(b'')
)",
         false, "ERROR: login failed\n", "b''\n"},
        {"reset before its greeting", R"(
s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
s.close()
time.sleep(0.1)
)",
         true, "send error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = FreePort();
        qfServer server(false);
        ASSERT_EQ(server.Init(eSocketType_tcp, port, 1, true), 0);
        OutputCapture output;
        auto peer = Python(std::string(R"(
import socket, struct, time
s = socket.create_connection(('127.0.0.1', )") + std::to_string(port) + R"())
s.settimeout(5)
)" + c.peer);
        // Waits until the reset has been sent, including the peer's own pause, before the first
        // call of Process. Accepting any earlier could let the greeting go out successfully.
        if (c.acceptAfterPeer) peer.wait();
        // The wait on the peer also paces the loop: up to 500 turns of 2 ms, about a second. When
        // the peer is already done, the loop body does not run at all.
        for (int i = 0; i < 500 && peer.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready; ++i)
            server.Process();
        // For the reset case these are the first looks the server takes, so accepting and the
        // failed greeting happen here.
        for (int i = 0; i < 20; ++i) server.Process();
        EXPECT_EQ(peer.get(), c.peerSees);
        EXPECT_NE(OutputCapture::Text().find(c.message), std::string::npos) << OutputCapture::Text();
        // The absence of this word is the sign that the connection was dropped without passing
        // through the disconnect path.
        EXPECT_EQ(OutputCapture::Text().find("Disconnected"), std::string::npos) << OutputCapture::Text();
        EXPECT_EQ(server.clientCount, 0);
        EXPECT_TRUE(server.debuggerClients.empty());
        EXPECT_FALSE(DebuggerIsConnected());
    }
}

// A wrong answer, and a client that leaves before answering: no event, the slot free.
TEST_F(FramedSockets, WrongAnswerOrEarlyLeaveFreesTheClientSilently)
{
    const int port = FreePort();
    // Room for one client, so a place that the first connection failed to give back would be
    // missing for the second.
    const int server = int(Call("network_create_server", {QFRValue(0.0), QFRValue(double(port)), QFRValue(1.0)}).val);
    ASSERT_GE(server, 0);
    // Two connections in turn: the first answers with 17 in the third word and must then read an
    // end of stream, the second reads the greeting and leaves without a word.
    auto peer = Python(R"(
import socket, struct, time
for answer in (struct.pack('<IIII', 0xCAFEBABE, 0xDEADB00B, 17, 0), None):
    s = socket.create_connection(('127.0.0.1', )" + std::to_string(port) + R"())
    s.settimeout(5)
    g = b''
    while len(g) < 18:
        g += s.recv(18)
    if answer: s.sendall(answer)
    time.sleep(0.3)
    print(s.recv(64) if answer else b'')
    s.close()
    time.sleep(0.2)
)");
    // Stepped by hand against a deadline because the expected result is no event at all, which
    // leaves nothing to wait for except the peer's end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<Event> events;
    while (peer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && std::chrono::steady_clock::now() < end) {
        ProcessNetworking();
        for (Event& e : TakeEvents()) events.push_back(e);
    }
    // One more pass after the peer has finished, for a close that the last turn of the loop had
    // not yet seen.
    ProcessNetworking();
    for (Event& e : TakeEvents()) events.push_back(e);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(peer.get(), "b''\nb''\n");  // the wrong answer's connection was closed
    EXPECT_EQ(g_SocketPool[server].server->clientCount, 0);
    // Only the server's own slot may still be in use; a client slot left behind by either
    // connection shows up here with its index.
    for (int i = 0; i < kSocketSlots; ++i) EXPECT_TRUE(i == server || !g_SocketPool[i].used) << i;
}

// The client side against a Python server: a good one whose acknowledgement comes
// with the first packet in the same send, a greeting without its zero byte, and an
// acknowledgement with the wrong size word.
TEST_F(FramedSockets, BackgroundConnectRunsTheHandshake)
{
    struct Case {
        const char* name;
        const char* greeting;
        int ackSize;
        double succeeded;
    };
    // The size only changes the acknowledgement's third word; 12 bytes are sent either way. A
    // packet with "abc" follows it in both cases, so the refused acknowledgement also checks that
    // nothing behind it is delivered.
    const Case cases[] = {
        {"good", "b'TW:Vardle-Connect\\0'", 12, 1},
        {"greeting without its zero", "b'TW:Vardle-Connect'", 12, 0},
        {"acknowledgement of size 16", "b'TW:Vardle-Connect\\0'", 16, 0},
    };
    g_network_connect_timeout = 1000;
    for (const Case& c : cases) {
        const int port = FreePort();
        const std::string ready = testing::TempDir() + "twr_listening_" + std::to_string(port);
        // A file left by an earlier run on the same port would make the wait return before this
        // peer is listening.
        std::remove(ready.c_str());
        // The ready file is made only after listen, so the connect below finds the port open. The
        // acknowledgement and the first packet go out in one send of 27 bytes, 12 and 15: a client
        // that read more than the acknowledgement must keep the rest for the packet cutter, or
        // "abc" is lost.
        auto peer = Python(std::string(R"(
import socket, struct, time
l = socket.socket(socket.AF_INET6); l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(('::', )") + std::to_string(port) + R"()); l.listen(1)
open(')" + ready + R"(', 'w').close()
c, _ = l.accept(); c.settimeout(3)
for b in )" + c.greeting + R"(:
    c.send(bytes([b])); time.sleep(0.002)
answer = b''
try:
    while len(answer) < 16:
        more = c.recv(16 - len(answer))
        if not more: break
        answer += more
except Exception:
    pass
print(answer.hex())
if len(answer) == 16:
    c.sendall(struct.pack('<III', 0xDEAFBEAD, 0xF00DBEEB, )" + std::to_string(c.ackSize) + R"() + struct.pack('<III', 0xDEADC0DE, 12, 3) + b'abc')
time.sleep(0.5)
c.close()
)");
        WaitFor(ready);
        const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
        // The background form returns the socket's own number; whether the connection succeeded
        // comes later, in the type 4 event.
        EXPECT_EQ(Call("network_connect_async", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(port))}).val, socket);
        // A failure ends the wait at once, a success only when data has come as well. The count is
        // tested first, so the first event is read only when there is one.
        auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0 && (ev[0].numbers.at("succeeded") == 0 || CountType(ev, 3) > 0); });
        ASSERT_EQ(CountType(events, 4), 1) << c.name;
        EXPECT_EQ(events[0].numbers.at("succeeded"), c.succeeded) << c.name;
        EXPECT_EQ(Received(events), c.succeeded == 1 ? "abc" : "") << c.name;
        const std::string answer = peer.get();
        // For the greeting without its zero the peer's output is not pinned down; where the
        // greeting was right, the full 16-byte answer is required.
        if (c.succeeded == 1 || c.ackSize == 16) {
            EXPECT_EQ(answer, Hex(Words({0xCAFEBABE, 0xDEADB00B, 16, 0})) + "\n") << c.name;
        }
        Call("network_destroy", {QFRValue(double(socket))});
    }
}

// A game that is both server and client of itself: the waiting connect serves the
// server meanwhile, and framed packets go both ways.
TEST_F(FramedSockets, GameConnectsToItsOwnServer)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server", {QFRValue(0.0), QFRValue(double(port)), QFRValue(2.0)}).val);
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    ASSERT_GE(server, 0);
    // This call waits for the handshake, whose other end is in the same thread. If it did not
    // serve the server while waiting, neither side could go on; the connection event is therefore
    // already there when it returns.
    EXPECT_EQ(Call("network_connect", {QFRValue(double(socket)), S("localhost"), QFRValue(double(port))}).val, 0);
    auto events = TakeEvents();
    ASSERT_EQ(CountType(events, 1), 1);
    const int client = int(events[0].numbers.at("socket"));
    const int there = Buffer("to the server"), back = Buffer("and back");
    // 13 bytes of text and 12 of header make 25; the reply below is 8 + 12 = 20.
    EXPECT_EQ(Call("network_send_packet", {QFRValue(double(socket)), QFRValue(double(there)), QFRValue(13.0)}).val, 25);
    EXPECT_EQ(Call("network_send_packet", {QFRValue(double(client)), QFRValue(double(back)), QFRValue(8.0)}).val, 20);
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) >= 2; });
    // Sorted by the receiving socket because the two directions may arrive in either order.
    // Appending means a payload delivered twice would show as doubled text.
    std::map<int, std::string> by;
    for (const Event& e : events)
        if (e.numbers.at("type") == 3) by[int(e.numbers.at("id"))] += e.bytes;
    EXPECT_EQ(by[client], "to the server");
    EXPECT_EQ(by[socket], "and back");
    FreeIBuffer(there);
    FreeIBuffer(back);
}

// Datagrams both ways with a Python peer: framed and bare sends, and what a socket
// and a datagram server deliver of framed, bare and badly framed datagrams; an empty
// one delivers nothing and holds up none behind it.
TEST_F(FramedSockets, DatagramsWithAPythonPeer)
{
    const int port = FreePort(), serverPort = FreePort();
    const int socket = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(port))}).val);
    const int server = int(Call("network_create_server", {QFRValue(1.0), QFRValue(double(serverPort)), QFRValue(1.0)}).val);
    ASSERT_GE(socket, 0);
    ASSERT_GE(server, 0);
    const std::string ready = testing::TempDir() + "udp_ready_" + std::to_string(port);
    std::remove(ready.c_str());
    // The peer writes its port number into the ready file, then receives two datagrams before
    // sending any. Each target gets four: one correctly framed, one empty, and two more that are
    // bare or whose header does not fit. For example, the header with 9 announces one byte more
    // than the 8 of "datagram".
    auto peer = Python(R"(
import socket, struct
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0)); u.settimeout(5)
open(')" + ready + R"(', 'w').write(str(u.getsockname()[1]))
got = [u.recv(100).hex(), u.recv(100).hex()]
h = lambda n: struct.pack('<III', 0xDEADC0DE, 12, n)
for d in (h(5) + b'abcde', b'', b'12345678', h(50) + b'abcde'):
    u.sendto(d, ('127.0.0.1', )" + std::to_string(port) + R"())
for d in (h(8) + b'datagram', b'', h(9) + b'datagram', struct.pack('<III', 0xBE11C0DE, 44, 12) + b'datagram'):
    u.sendto(d, ('127.0.0.1', )" + std::to_string(serverPort) + R"())
print(' '.join(got))
)");
    WaitFor(ready);
    std::string peerPort;
    // The file can be seen before its text has been written out, so existing is not enough: an
    // empty read is retried, up to 100 times 10 ms apart.
    for (int i = 0; i < 100 && peerPort.empty(); ++i) {
        if (FILE* f = std::fopen(ready.c_str(), "r")) {
            char text[16] = {};
            if (std::fgets(text, sizeof text, f) != nullptr) peerPort = text;
            std::fclose(f);
        }
        if (peerPort.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int buffer = Buffer("udp!");
    // The framed send counts its header, 12 + 4 = 16, and the raw one below only the 4 bytes. The
    // peer prints them in the order received, so the framed one has to go first.
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(std::stod(peerPort)), QFRValue(double(buffer)), QFRValue(4.0)}).val, 16);
    EXPECT_EQ(Call("network_send_udp_raw", {QFRValue(double(socket)), S("localhost"), QFRValue(std::stod(peerPort)), QFRValue(double(buffer)), QFRValue(4.0)}).val, 4);
    // Eight datagrams are sent and the two empty ones raise nothing, which leaves six.
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) >= 6; });
    std::vector<std::pair<int, std::string>> got;
    for (const Event& e : events) {
        ASSERT_EQ(e.numbers.at("type"), 3);
        got.emplace_back(int(e.numbers.at("id")), e.bytes);
        // Plain IPv4 here, unlike the mapped form a TCP client shows. There is no connection
        // behind a datagram, so the event names the sender's address and port and has no server
        // entry, even when a server received it.
        EXPECT_EQ(e.texts.at("ip"), "127.0.0.1");
        EXPECT_EQ(e.numbers.at("port"), std::stod(peerPort));
        EXPECT_EQ(e.numbers.count("server"), 0u);
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {socket, "abcde"}, {socket, "12345678"}, {socket, Words({0xDEADC0DE, 12, 50}) + "abcde"},
        {server, "datagram"}, {server, Words({0xDEADC0DE, 12, 9}) + "datagram"},
        {server, Words({0xBE11C0DE, 44, 12}) + "datagram"}};
    // Each socket's datagrams in the order they were sent; the two sockets' may come in
    // either order, as the steps happen to meet them.
    std::stable_sort(got.begin(), got.end(), [&](const auto& a, const auto& b) {
        // True sorts before false, so the socket's entries come first. The sort is stable, which
        // keeps the order within each receiver and so still checks it.
        return (a.first == socket) > (b.first == socket);
    });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(peer.get(), Hex(Framed("udp!")) + " " + Hex("udp!") + "\n");
    FreeIBuffer(buffer);
}

// The built-ins' checks, each with errors suppressed: what they return and whether
// they raised an error.
TEST_F(FramedSockets, BuiltinChecks)
{
    const int tcp = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    const int udp = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    // The waiting and the background raw connect get a socket each, so that the first attempt
    // cannot affect the second.
    const int raw = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    const int rawAsync = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    const int buffer = Buffer("data");
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        double result;
        bool error;
    };
    // Bad calls fall into two groups. A wrong argument count, a negative socket number, a server
    // type or client count out of range or a bad buffer raises an error. A send on the wrong kind
    // of socket, or a waiting connect that fails, just returns -1. The background raw connect
    // returns its socket number even though nothing is expected to answer on port 1.
    const Case cases[] = {
        {"network_connect", {QFRValue(double(tcp)), S("127.0.0.1")}, -1, true},
        {"network_connect_async", {QFRValue(double(tcp)), S("127.0.0.1")}, -1, true},
        {"network_connect", {QFRValue(-1.0), S("127.0.0.1"), QFRValue(1.0)}, -1, true},
        {"network_connect_async", {QFRValue(-1.0), S("127.0.0.1"), QFRValue(1.0)}, -1, true},
        // The raw forms take any count: a fourth argument is ignored.
        {"network_connect_raw", {QFRValue(double(raw)), S("127.0.0.1"), QFRValue(1.0), QFRValue(0.0)}, -1, false},
        {"network_connect_raw_async", {QFRValue(double(rawAsync)), S("127.0.0.1"), QFRValue(1.0), QFRValue(0.0)}, double(rawAsync), false},
        {"network_create_server", {QFRValue(0.0), QFRValue(0.0), QFRValue(1015.0)}, -1, true},
        {"network_create_server", {QFRValue(0.0), QFRValue(0.0), QFRValue(0.0)}, -1, true},
        {"network_create_server", {QFRValue(7.0), QFRValue(0.0), QFRValue(1.0)}, -1, true},
        {"network_create_server", {QFRValue(2.0), QFRValue(0.0), QFRValue(1.0)}, -1, true},
        {"network_create_socket", {QFRValue(2.0)}, -1, true},
        {"network_set_config", {QFRValue(9.0)}, -1, true},
        {"network_set_config", {QFRValue(2.0), QFRValue(5000.0)}, 0, false},
        {"network_send_udp", {QFRValue(double(tcp)), S("127.0.0.1"), QFRValue(9.0), QFRValue(double(buffer)), QFRValue(4.0)}, -1, false},
        {"network_send_udp", {QFRValue(1023.0), S("127.0.0.1"), QFRValue(9.0), QFRValue(double(buffer)), QFRValue(4.0)}, -1, false},
        {"network_send_packet", {QFRValue(double(udp)), QFRValue(double(buffer)), QFRValue(4.0)}, -1, false},
        {"network_send_broadcast", {QFRValue(double(tcp)), QFRValue(9.0), QFRValue(double(buffer)), QFRValue(4.0)}, -1, false},
        {"network_send_broadcast", {QFRValue(double(udp)), QFRValue(9.0), QFRValue(-5.0), QFRValue(4.0)}, -1, true},
        {"network_set_timeout", {QFRValue(1000.0), QFRValue(5.0), QFRValue(5.0)}, 0, false},
        {"network_set_timeout", {QFRValue(double(udp)), QFRValue(250.0), QFRValue(250.0)}, 0, false},
        {"network_create_socket_ext", {QFRValue(4.0), QFRValue(0.0)}, -1, false},
    };
    for (const Case& c : cases) {
        // Suppressed so that an expected error is only recorded in the flag and the loop can go
        // on. The flag is cleared before each call, since one case's error would otherwise count
        // for the next.
        g_fSuppressErrors = true;
        Code_Error_Occured = false;
        EXPECT_EQ(Call(c.name, c.args).val, c.result) << c.name;
        EXPECT_EQ(Code_Error_Occured, c.error) << c.name;
        g_fSuppressErrors = false;
    }
    Code_Error_Occured = false;
    // Type 3 is made but never bound: its slot is kept.
    const int unbound = int(Call("network_create_socket_ext", {QFRValue(3.0), QFRValue(0.0)}).val);
    EXPECT_GE(unbound, 0);
    Call("network_destroy", {QFRValue(double(unbound))});
    // 1014 clients are accepted, one fewer than the 1015 refused in the table, so the two together
    // fix the upper limit.
    const int server = int(Call("network_create_server", {QFRValue(0.0), QFRValue(double(FreePort())), QFRValue(1014.0)}).val);
    EXPECT_GE(server, 0);
    // The value was set by the network_set_timeout case in the table; its return of 0 alone would
    // not show that the socket had taken it.
    EXPECT_EQ(g_SocketPool[udp].socket->readTimeout, 250);
    FreeIBuffer(buffer);
}

}  // namespace

namespace {

// A framed background connect to a port nobody listens on reports its failure once.
TEST_F(FramedSockets, ABackgroundConnectNobodyAnswersFailsOnce)
{
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    ASSERT_GE(socket, 0);
    // Starting succeeds although the port has no listener; the failure can only be reported
    // through the event.
    EXPECT_EQ(Call("network_connect_async", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(FreePort()))}).val, socket);
    std::vector<Event> events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 4) > 0; });
    int more = 0;
    // The condition counts its own calls and holds on the 41st, which keeps the networking running
    // well past the first report. The events so far are handed in, so a second report would be
    // added to the same list.
    events = StepUntil([&](const std::vector<Event>&) { return ++more > 40; }, std::move(events));
    ASSERT_EQ(CountType(events, 4), 1);
    EXPECT_EQ(events[0].numbers.at("succeeded"), 0);
    EXPECT_EQ(events[0].numbers.at("socket"), socket);
    // Counts events of every type, so a stray disconnect after the failed connect would be caught
    // as well.
    EXPECT_EQ(events.size(), 1u);
    Call("network_destroy", {QFRValue(double(socket))});
}

}  // namespace
