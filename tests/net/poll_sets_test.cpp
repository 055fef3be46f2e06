// The socket layer's poll set and resolver: CFD_Sets' 1024-entry add and its remove that
// moves the last entry into the gap, what poll reports per set, a server's poll set as
// clients come and go (from script), the resolver's code from a connect, ResolveToString
// and network_resolve, the connect results -1 and -5, the network connection state
// queries, the zero-time linger on the debugger's listening socket, address texts, and
// accepting, reading and datagram reads with their peers' addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/timing.h"
#include "net/socket_events.h"
#include "net/sockets.h"
#include "support/held_clock.h"
#include "support/output_capture.h"

// setsockopt made to fail for one option (suite.cmake wraps it), so that a socket whose
// options cannot all be set can be had.
namespace {
int g_failLevel = -1, g_failName = -1;
}
extern "C" int __real_setsockopt(int fd, int level, int name, const void* value, socklen_t length);
extern "C" int __wrap_setsockopt(int fd, int level, int name, const void* value, socklen_t length)
{
    if (level == g_failLevel && name == g_failName) {
        errno = EINVAL;
        return -1;
    }
    return __real_setsockopt(fd, level, name, value, length);
}

// sendto passed on, and the destinations of the datagrams sent while a test counts them
// (suite.cmake wraps it), as "address%scope".
namespace {
bool g_countSends = false;
std::vector<std::string> g_sentTo;
}
extern "C" ssize_t __real_sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length);
extern "C" ssize_t __wrap_sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length)
{
    if (g_countSends && to != nullptr && to->sa_family == AF_INET6) {
        const auto* at = reinterpret_cast<const sockaddr_in6*>(to);
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &at->sin6_addr, text, sizeof text);
        g_sentTo.push_back(std::string(text) + "%" + std::to_string(at->sin6_scope_id));
    }
    return __real_sendto(fd, data, size, flags, to, length);
}

namespace {

class PollSets : public SocketSuite {};

// A broadcast is one IPv4 datagram, and with the socket's multicast flag on one more per
// multicast scope; the scopes are probed again only once five seconds have passed.
TEST_F(PollSets, ABroadcastReachesEveryScopeOnlyWithMulticast)
{
    qfSocket socket(eSocketType_udp, kScriptMessageLimit);
    ASSERT_EQ(socket.CreateSocket(), 0);
    const std::set<unsigned> probed = qfSocket::multicast_scopes;
    qfSocket::multicast_scopes = {2, 3, 4};
    const uint8_t data[3] = {1, 2, 3};
    const struct {
        bool multicast;
        std::vector<std::string> sent;
    } cases[] = {
        {false, {"::ffff:255.255.255.255%0"}},
        {true, {"::ffff:255.255.255.255%0", "ff02::1%2", "ff02::1%3", "ff02::1%4"}},
    };
    for (const auto& c : cases) {
        OutputCapture output;                     // a machine without a route says so
        socket.multicast = c.multicast;
        g_sentTo.clear();
        g_countSends = true;
        socket.Broadcast(9, data, int(sizeof data));
        g_countSends = false;
        EXPECT_EQ(g_sentTo, c.sent) << c.multicast;
    }
    qfSocket::multicast_scopes = probed;
    qfSocket::next_multicast_refresh = 0;
    EXPECT_TRUE(qfSocket::CheckMulticastScopes());
    EXPECT_FALSE(qfSocket::CheckMulticastScopes()) << "probed again within five seconds";
}

TEST_F(PollSets, AddRefusesThe1025thAndRemoveMovesTheLastIntoTheGap)
{
    std::vector<std::unique_ptr<qfSocket>> sockets;
    for (int i = 0; i < 1025; ++i) sockets.push_back(std::make_unique<qfSocket>());
    auto set = std::make_unique<CFD_Sets>();
    EXPECT_EQ(set->count(), 0);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(set->add(sockets[size_t(i)].get(), true, false, false)) << i;
    EXPECT_FALSE(set->add(sockets[1024].get(), true, false, false)) << "a 1025th entry";
    EXPECT_EQ(set->count(), 1024);

    CFD_Sets three;
    qfSocket a, b, c, d;
    ASSERT_TRUE(three.add(&a, true, false, false));
    ASSERT_TRUE(three.add(&b, false, true, false));
    ASSERT_TRUE(three.add(&c, false, false, true));
    EXPECT_TRUE(three.remove(&a));
    EXPECT_EQ(three.count(), 2);
    EXPECT_EQ(three.GetqfSocket(0), &c) << "the third moved into position 0";
    EXPECT_EQ(three.GetqfSocket(1), &b);
    EXPECT_EQ(three.find_idx_by_qfSocket(&c), 0);
    EXPECT_EQ(three.find_idx_by_qfSocket(&a), -1);
    EXPECT_FALSE(three.remove(&d)) << "not in the set";
    EXPECT_FALSE(three.remove(&a)) << "no longer in the set";
}

// Poll reports read and write readiness per entry; a peer's hang-up alone is no set's.
TEST_F(PollSets, PollReportsEachSetsFlag)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    qfSocket reader, writer;
    reader.fd = pair[0];
    writer.fd = pair[1];
    CFD_Sets set;
    set.add(&reader, true, false, false);
    set.add(&writer, false, true, false);
    EXPECT_EQ(set.poll(0), 1) << "only the writer is ready";
    EXPECT_FALSE(set.FDIsSet_by_qfSocket(&reader, CFD_Sets::Read));
    EXPECT_TRUE(set.FDIsSet_by_qfSocket(&writer, CFD_Sets::Write));
    EXPECT_FALSE(set.FDIsSet_by_index(1, CFD_Sets::Read));
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    EXPECT_EQ(set.poll(0), 2);
    EXPECT_TRUE(set.FDIsSet_by_index(0, CFD_Sets::Read));
    EXPECT_FALSE(set.FDIsSet_by_index(0, CFD_Sets::Exception));
    EXPECT_FALSE(set.FDIsSet_by_index(5, CFD_Sets::Read)) << "past the entries";
}

// From script: a raw server with three clients; the first leaves (its entry is taken
// by the last), the others go on talking, and the server's count follows the set.
TEST_F(PollSets, AServersPollSetFollowsItsClients)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(3.0)}).val);
    ASSERT_GE(server, 0);
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        const int s = int(Call("network_create_socket", {QFRValue(0.0)}).val);
        ASSERT_EQ(Call("network_connect_raw", {QFRValue(double(s)), S("127.0.0.1"), QFRValue(double(port))}).val, 0);
        clients.push_back(s);
    }
    auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 1) >= 3; });
    ASSERT_EQ(CountType(events, 1), 3);
    qfServer* owner = g_SocketPool[server].server;
    EXPECT_EQ(owner->pollSet->count(), 4) << "the listening socket and three clients";
    EXPECT_EQ(owner->clientCount, 3);
    Call("network_destroy", {QFRValue(double(clients[0]))});
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 2) >= 1; });
    EXPECT_EQ(CountType(events, 2), 1);
    EXPECT_EQ(owner->pollSet->count(), 3);
    EXPECT_EQ(owner->clientCount, 2);
    for (int i = 1; i < 3; ++i) {
        const int buffer = Buffer("from " + std::to_string(i));
        EXPECT_EQ(Call("network_send_raw", {QFRValue(double(clients[size_t(i)])), QFRValue(double(buffer)), QFRValue(6.0)}).val, 6);
        FreeIBuffer(buffer);
    }
    events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 3) >= 2; });
    std::vector<std::string> got;
    for (const Event& e : events)
        if (e.numbers.at("type") == 3) got.push_back(e.bytes);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"from 1", "from 2"}));
    // A fourth client fits again, and a fifth is refused with the set unchanged.
    const int fourth = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    ASSERT_EQ(Call("network_connect_raw", {QFRValue(double(fourth)), S("127.0.0.1"), QFRValue(double(port))}).val, 0);
    StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 1) >= 1; });
    EXPECT_EQ(owner->pollSet->count(), 4);
    const int fifth = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    ASSERT_EQ(Call("network_connect_raw", {QFRValue(double(fifth)), S("127.0.0.1"), QFRValue(double(port))}).val, 0);
    StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 2) >= 1; });
    EXPECT_EQ(owner->pollSet->count(), 4);
    EXPECT_EQ(owner->clientCount, 3);
}

// Entries are served by position with the count read anew: a client that leaves has the
// last entry moved into its place, and that entry, though ready, waits for the next step.
TEST_F(PollSets, AnEntryMovedIntoAServedPlaceWaitsForTheNextStep)
{
    const int port = FreePort();
    const int server = int(Call("network_create_server_raw", {QFRValue(0.0), QFRValue(double(port)), QFRValue(3.0)}).val);
    ASSERT_GE(server, 0);
    qfServer* owner = g_SocketPool[server].server;
    std::vector<std::unique_ptr<qfSocket>> peers;
    std::vector<int> slots;   // in the order accepted: positions 1, 2, 3 of the poll set
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<qfSocket>(eSocketType_tcp, kScriptMessageLimit));
        ASSERT_EQ(peers.back()->Connect("127.0.0.1", port), 0);
        const auto events = StepUntil([](const std::vector<Event>& ev) { return CountType(ev, 1) >= 1; });
        ASSERT_EQ(CountType(events, 1), 1);
        slots.push_back(int(events[0].numbers.at("socket")));
    }
    ASSERT_EQ(owner->pollSet->count(), 4);
    peers[0]->Close();
    ASSERT_EQ(peers[1]->Write(reinterpret_cast<const uint8_t*>("bb"), 2), 2);
    ASSERT_EQ(peers[2]->Write(reinterpret_cast<const uint8_t*>("cc"), 2), 2);
    int ready = 0;
    for (int i = 0; i < 400 && ready < 3; ++i, usleep(5000)) ready = owner->pollSet->poll(0);
    ASSERT_EQ(ready, 3) << "the hang-up and both writes are waiting";

    const auto served = [](const std::vector<Event>& events) {
        std::vector<std::pair<int, std::string>> got;   // (type, client slot and bytes)
        for (const Event& e : events) {
            const int type = int(e.numbers.at("type"));
            const int slot = int(e.numbers.count("socket") != 0 ? e.numbers.at("socket") : e.numbers.at("id"));
            got.emplace_back(type, std::to_string(slot) + ":" + e.bytes);
        }
        return got;
    };
    ProcessNetworking();
    using Served = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(served(TakeEvents()), (Served{{2, std::to_string(slots[0]) + ":"}, {3, std::to_string(slots[1]) + ":bb"}}))
        << "the third client moved into the first's place, already passed";
    EXPECT_EQ(owner->pollSet->GetqfSocket(1), g_SocketPool[slots[2]].socket);
    ProcessNetworking();
    EXPECT_EQ(served(TakeEvents()), (Served{{3, std::to_string(slots[2]) + ":cc"}}));
    EXPECT_EQ(owner->clientCount, 2);
}

// A listening socket fails to open only without a descriptor: one whose options could
// not all be set still binds and listens, its descriptor non-blocking.
TEST_F(PollSets, AListenerFailsOnlyWithoutADescriptor)
{
    const struct {
        const char* what;
        int level, name;
    } cases[] = {
        {"every option set", -1, -1},
        {"no delay refused", IPPROTO_TCP, TCP_NODELAY},
        {"linger refused", SOL_SOCKET, SO_LINGER},
        {"read time-out refused", SOL_SOCKET, SO_RCVTIMEO},
    };
    for (const auto& c : cases) {
        OutputCapture output;
        qfServer server(false);
        const int port = FreePort();
        g_failLevel = c.level;
        g_failName = c.name;
        const int result = server.Init(eSocketType_tcp, port, 4);
        g_failLevel = g_failName = -1;
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(OutputCapture::Text().find("Can't open main server socket"), std::string::npos) << c.what;
        ASSERT_NE(server.listener, nullptr) << c.what;
        EXPECT_NE(fcntl(server.listener->fd, F_GETFL) & O_NONBLOCK, 0) << c.what;
        qfSocket peer(eSocketType_tcp, kScriptMessageLimit);
        EXPECT_EQ(peer.Connect("127.0.0.1", port), 0) << c.what << ": it listens";
    }
    // A type that makes no descriptor still fails with the message.
    OutputCapture output;
    qfServer server(false);
    EXPECT_EQ(server.Init(3, FreePort(), 4), -1);
    EXPECT_NE(OutputCapture::Text().find("Error: Can't open main server socket\n"), std::string::npos)
        << OutputCapture::Text();
    EXPECT_EQ(server.listener, nullptr);
}

// The resolver's own code, made positive (glibc's are negative), from a waiting raw
// connect; a background connect gives -1 as it has nothing to report later. The name
// has a blank, which the resolver refuses without asking any server.
TEST_F(PollSets, AHostThatDoesNotResolveGivesTheResolversCode)
{
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int code = getaddrinfo("bad name!", nullptr, &hints, &found);
    ASSERT_NE(code, 0);
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    EXPECT_EQ(Call("network_connect_raw", {QFRValue(double(socket)), S("bad name!"), QFRValue(80.0)}).val, std::abs(code));
    EXPECT_GT(std::abs(code), 0);
    EXPECT_EQ(qfSocket::m_LastError, std::abs(code));
    EXPECT_EQ(Call("network_connect", {QFRValue(double(socket)), S("bad name!"), QFRValue(80.0)}).val, -1);
    EXPECT_EQ(Call("network_connect_raw_async", {QFRValue(double(socket)), S("bad name!"), QFRValue(80.0)}).val, -1);
    EXPECT_EQ(Call("network_connect_async", {QFRValue(double(socket)), S("bad name!"), QFRValue(80.0)}).val, -1);
    const int udp = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    const int buffer = Buffer("x");
    EXPECT_EQ(Call("network_send_udp_raw", {QFRValue(double(udp)), S("bad name!"), QFRValue(80.0), QFRValue(double(buffer)), QFRValue(1.0)}).val, -1);
    FreeIBuffer(buffer);
}

TEST_F(PollSets, ResolveToStringAndNetworkResolve)
{
    const auto text = [](const char* name) {
        const std::unique_ptr<char[]> t = qfSocket::ResolveToString(name);
        return t != nullptr ? std::string(t.get()) : std::string("<null>");
    };
    EXPECT_EQ(text("localhost"), "127.0.0.1");
    EXPECT_EQ(text("127.0.0.1"), "127.0.0.1") << "an IPv4-only answer reads dotted";
    EXPECT_EQ(text("::1"), "::1");
    EXPECT_EQ(text("bad name!"), "<null>");
    QFRValue r = Call("network_resolve", {S("localhost")});
    EXPECT_EQ(std::string(QFGetString(&r, 0)), "127.0.0.1");
    r = Call("network_resolve", {S("bad name!")});
    EXPECT_EQ(std::string(QFGetString(&r, 0)), "");
    sockaddr_in6 address{};
    ASSERT_TRUE(qfSocket::Resolve("127.0.0.1", &address));
    EXPECT_TRUE(IN6_IS_ADDR_V4MAPPED(&address.sin6_addr)) << "::ffff:127.0.0.1";
}

// A port nobody listens on gives -1; an address that never answers (a listener whose
// queue is full drops the request) gives -5 after the connect time-out, set by script.
TEST_F(PollSets, AddressTexts)
{
    const auto v6 = [](const char* text, uint32_t scope) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &a.sin6_addr);
        a.sin6_scope_id = scope;
        sockaddr_storage out{};
        std::memcpy(&out, &a, sizeof a);
        return out;
    };
    sockaddr_storage v4{};
    reinterpret_cast<sockaddr_in*>(&v4)->sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.7", &reinterpret_cast<sockaddr_in*>(&v4)->sin_addr);
    sockaddr_storage local{};
    local.ss_family = AF_UNIX;
    const struct {
        sockaddr_storage address;
        int size;
        bool ok;
        const char* text;
    } cases[] = {
        {v4, 64, true, "192.0.2.7"},
        {v6("::ffff:10.1.2.3", 0), 64, true, "10.1.2.3"},
        {v6("2001:db8::5", 9), 64, true, "2001:db8::5"},
        {v6("fe80::1", 4), 64, true, "fe80::1%4"},
        {v6("febf::1", 12), 64, true, "febf::1%12"},
        {v6("fe80::1", 4), 8, false, ""},          // no room for the scope
        {local, 64, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[64];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(qfSocket::SockaddrGetIP(reinterpret_cast<const sockaddr*>(&c.address), text, c.size), c.ok);
        EXPECT_STREQ(text, c.text);
    }
}

// A listening socket's Accept hands out a descriptor that a socket is made around;
// ResolveIP then gives the peer's address and port, and Read what it sent. A datagram
// read gives its sender's address and port.
TEST_F(PollSets, AcceptedDescriptorsAndDatagramsNameTheirPeers)
{
    qfSocket listener(eSocketType_tcp, kClientMessageLimit);
    ASSERT_EQ(listener.CreateSocket(), 0);
    const int port = FreePort();
    ASSERT_EQ(listener.Bind(port), 0);
    ASSERT_EQ(listener.Listen(4), 0);
    qfSocket caller(eSocketType_tcp, kScriptMessageLimit);
    ASSERT_EQ(caller.Connect("127.0.0.1", port), 0);
    sockaddr_in6 own{};
    socklen_t length = sizeof own;
    getsockname(caller.fd, reinterpret_cast<sockaddr*>(&own), &length);
    int accepted = -1;
    for (int i = 0; i < 200 && accepted < 0; ++i, usleep(5000)) accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    qfSocket client(accepted, eSocketType_tcp, kClientMessageLimit, true);
    EXPECT_EQ(client.fd, accepted);
    EXPECT_EQ(client.receiveBuffer.size(), 4096u);
    EXPECT_EQ(client.ResolveIP(), 0);
    EXPECT_EQ(client.ip, "::ffff:127.0.0.1");
    EXPECT_EQ(client.otherPort, ntohs(own.sin6_port));
    ASSERT_EQ(caller.Write(reinterpret_cast<const uint8_t*>("hi"), 2), 2);
    char got[16] = {};
    int n = -1;
    for (int i = 0; i < 200 && n < 0; ++i, usleep(5000)) n = client.Read(got, int(sizeof got), MSG_DONTWAIT);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(got, "hi");
    caller.Close();
    for (int i = 0; i < 200 && n != 0; ++i, usleep(5000)) n = client.Read(got, int(sizeof got), MSG_DONTWAIT);
    EXPECT_EQ(n, 0) << "the end of the stream";

    qfSocket receiver(eSocketType_udp, kScriptMessageLimit), sender(eSocketType_udp, kScriptMessageLimit);
    ASSERT_EQ(receiver.CreateSocket(), 0);
    ASSERT_EQ(sender.CreateSocket(), 0);
    const int datagramPort = FreePort();
    ASSERT_EQ(receiver.Bind(datagramPort), 0);
    ASSERT_EQ(sender.Bind(0), 0);
    length = sizeof own;
    getsockname(sender.fd, reinterpret_cast<sockaddr*>(&own), &length);
    ASSERT_EQ(sender.SendTo("127.0.0.1", datagramPort, reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    const char* from = nullptr;
    int fromPort = -1;
    n = -1;
    for (int i = 0; i < 200 && n < 0; ++i, usleep(5000)) n = receiver.ReadFrom(got, int(sizeof got), MSG_DONTWAIT, &from, &fromPort);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, ntohs(own.sin6_port));
    EXPECT_EQ(receiver.ReadFrom(got, int(sizeof got), MSG_DONTWAIT, &from, &fromPort), -1) << "nothing more waiting";
}

TEST_F(PollSets, RefusedAndTimedOutConnects)
{
    const int socket = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    EXPECT_EQ(Call("network_connect_raw", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(1.0)}).val, -1);

    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(full, 0), 0);
    socklen_t length = sizeof address;
    getsockname(full, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    // Fill the accept queue (never accepted) until a connect hangs.
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(f);
    }
    Call("network_set_config", {QFRValue(0.0), QFRValue(1000.0)});
    const int waiting = int(Call("network_create_socket", {QFRValue(0.0)}).val);
    // The connect's wait is timed on a held clock: it lasts what the script set.
    HoldClock();
    EXPECT_EQ(Call("network_connect_raw", {QFRValue(double(waiting)), S("127.0.0.1"), QFRValue(double(port))}).val, -5);
    const std::chrono::nanoseconds waited = HeldTime();
    ReleaseClock();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 1000);
    for (const int f : fillers) close(f);
    close(full);
}

// A background connect's time-out runs from when its connection was started, after the
// name lookup: only then is its start recorded. A blocking connect and a name that does
// not resolve leave it as it was.
TEST_F(PollSets, ABackgroundConnectRecordsItsStartOnceStarted)
{
    qfSocket listener(eSocketType_tcp, kClientMessageLimit);
    ASSERT_EQ(listener.CreateSocket(), 0);
    const int port = FreePort();
    ASSERT_EQ(listener.Bind(port), 0);
    ASSERT_EQ(listener.Listen(4), 0);
    const struct { const char* what; const char* host; bool async; bool resolves; bool recorded; } cases[] = {
        {"a blocking connect", "127.0.0.1", false, true, false},
        {"a name that does not resolve", "bad name!", true, false, false},
        {"a background connect", "127.0.0.1", true, true, true},
    };
    HoldClock();
    AdvanceClock(std::chrono::seconds(3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_network_async_connect = c.async;
        qfSocket caller(eSocketType_tcp, kScriptMessageLimit);
        caller.connectStart = -7;
        const int result = caller.Connect(c.host, port);
        if (c.resolves) EXPECT_EQ(result, 0);
        else EXPECT_GT(result, 0) << "the resolver's code";
        EXPECT_EQ(caller.connectStart, c.recorded ? Timing_Time() : -7);
        EXPECT_EQ(caller.connecting, c.async && c.resolves);
    }
    ReleaseClock();
}

TEST_F(PollSets, NetworkConnectionStateQueriesAgree)
{
    const int state = qfSocket::GetNetworkConnectionState();
    EXPECT_TRUE(state == 0 || state == 2);
    EXPECT_EQ(qfSocket::RequestNetworkConnection(true), state);
    EXPECT_EQ(qfSocket::RequestNetworkConnection(false), state);
    EXPECT_EQ(qfSocket::RequestNetworkConnectionSync(), state);
}

// The debugger's listening socket lingers for no time; a script's server's does not linger.
TEST_F(PollSets, TheDebuggersListenerLingersForNoTime)
{
    const auto lingerOf = [](int fd) {
        linger l{-1, -1};
        socklen_t length = sizeof l;
        getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &length);
        return std::to_string(l.l_onoff != 0) + "/" + std::to_string(l.l_linger);
    };
    qfServer debugger(false);
    ASSERT_EQ(debugger.Init(eSocketType_tcp, FreePort(), 1, true), 0);
    EXPECT_EQ(lingerOf(debugger.listener->fd), "1/0");
    qfServer plain(false);
    ASSERT_EQ(plain.Init(eSocketType_tcp, FreePort(), 1, false), 0);
    EXPECT_EQ(lingerOf(plain.listener->fd), "0/0");
}

}  // namespace
