// Reliable datagrams against Python peers: one that checks the check value with zlib,
// leaves the first packet unacknowledged to see it sent again after three seconds, and
// sends duplicated, corrupted and short datagrams; and one written from the protocol's description
// alone, behind a relay that drops a fifth of the datagrams each way, trading a
// thousand packets each way with the runner (ReliableExchange, a ctest entry of its own).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/timing.h"
#include "net/reliable_udp.h"
#include "net/socket_helpers.h"
#include "net/socket_events.h"
#include "net/sockets.h"
#include "support/suite_paths.h"

namespace {

class ReliableUdp : public SocketSuite {};

// A datagram of the given type, id and body with its check value.
std::string Datagram(uint8_t type, uint32_t id, const std::string& body)
{
    std::string d(12, '\0');
    d[4] = char(type);
    for (int i = 0; i < 4; ++i) d[8 + i] = char(id >> (8 * i));
    d += body;
    const uint32_t crc = RelyCheckValue(reinterpret_cast<const uint8_t*>(d.data()), int(d.size()));
    for (int i = 0; i < 4; ++i) d[i] = char(crc >> (8 * i));
    return d;
}

const uint8_t* Feed(int socket, const std::string& d, int port)
{
    return RelyFilterIncomingPacket(socket, reinterpret_cast<const uint8_t*>(d.data()), int(d.size()), "127.0.0.1", port);
}

// Moves the runner's clock on, as if that many microseconds had passed.
void ClockOn(int64_t micros) { g_TimingStart -= micros; }

TEST_F(ReliableUdp, ResendAcknowledgeAndFilterWithAPythonPeer)
{
    const int port = FreePort();
    const int socket = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(port))}).val);
    ASSERT_GE(socket, 0);
    EXPECT_EQ(Call("network_set_config", {QFRValue(2.0), QFRValue(double(socket))}).val, 0);
    const std::string ready = testing::TempDir() + "rely_ready_" + std::to_string(port);
    std::remove(ready.c_str());
    auto peer = Python(R"(
import socket, struct, time, zlib
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(('127.0.0.1', 0)); u.settimeout(8)
runner = ('127.0.0.1', )" + std::to_string(port) + R"()
with open(')" + ready + R"(.tmp', 'w') as f: f.write(str(u.getsockname()[1]))
import os; os.rename(')" + ready + R"(.tmp', ')" + ready + R"(')
check = lambda d: struct.unpack('<I', d[:4])[0] == zlib.crc32(d[4:]) ^ 0xFFFFFFFF
def pkt(kind, ident, body):
    b = bytes([kind, 0, 0, 0]) + (struct.pack('<I', ident) if kind else b'') + body
    return struct.pack('<I', zlib.crc32(b) ^ 0xFFFFFFFF) + b
d1 = u.recv(100); t1 = time.time()
d2 = u.recv(100); t2 = time.time()
ident = struct.unpack('<I', d1[8:12])[0]
print(len(d1), check(d1), d1[4], d1[12:].decode(), d1 == d2, round(t2 - t1))
u.sendto(pkt(2, 900, struct.pack('<I', ident)), runner)
u.sendto(pkt(1, 7, b'first'), runner)
u.sendto(pkt(1, 7, b'first'), runner)
bad = bytearray(pkt(1, 8, b'broken')); bad[-1] ^= 1
u.sendto(bytes(bad), runner)
u.sendto(b'\x01\x02', runner)
u.sendto(pkt(1, 9, b'')[:10], runner)
u.sendto(pkt(0, 0, b'plain'), runner)
acks, seen, resent, own = [], set(), 0, 901
end = time.time() + 4.5
u.settimeout(0.2)
while time.time() < end:
    try:
        d = u.recv(100)
    except socket.timeout:
        continue
    if d[4] == 2 and check(d):
        ack = struct.unpack('<I', d[8:12])[0]
        if ack in seen:
            resent += 1
            continue
        seen.add(ack)
        acks += [struct.unpack('<I', d[i:i+4])[0] for i in range(12, len(d), 4)]
        # The runner's acknowledgement is itself acknowledged, as the protocol has it.
        u.sendto(pkt(2, own, struct.pack('<I', ack)), runner); own += 1
    elif d[4] == 1 and d[8:12] == d1[8:12]:
        resent += 1
print(acks[:3], resent)
)");
    for (int i = 0; i < 500; ++i) {
        if (FILE* f = std::fopen(ready.c_str(), "r")) {
            std::fclose(f);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    char text[16] = {};
    FILE* f = std::fopen(ready.c_str(), "r");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
    std::fclose(f);
    const int buffer = CreateBuffer(10, eBuffer_Format_Fast, 0);
    std::memcpy(GetIBuffer(buffer)->m_pData, "ten bytes!", 10);
    const uint32_t firstId = RelyNextId();
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(std::stod(text)), QFRValue(double(buffer)), QFRValue(10.0)}).val, 10);
    EXPECT_EQ(RelyNextId(), firstId + 1);
    EXPECT_EQ(RelyPendingCount(), 1);
    std::vector<Event> events;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (peer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && std::chrono::steady_clock::now() < end) {
        ProcessNetworking();
        for (Event& e : TakeEvents()) events.push_back(e);
    }
    std::vector<std::string> payloads;
    for (const Event& e : events) payloads.push_back(e.bytes);
    EXPECT_EQ(payloads, (std::vector<std::string>{"first", "plain"}));
    // 22 bytes on the wire, sent again after 3 s; the peer's acknowledgement (id 900)
    // and its data (id 7, the duplicate not again) acknowledged, then the peer's
    // acknowledgement of that acknowledgement (901), and so on, one a second each way;
    // nothing sent again once acknowledged.
    EXPECT_EQ(peer.get(), "22 True 1 ten bytes! True 3\n[900, 7, 901] 0\n");
    EXPECT_EQ(RelyPendingDataCount(), 0);
    FreeIBuffer(buffer);
}

TEST_F(ReliableUdp, PendingPacketsGoWithTheirSocket)
{
    const int socket = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    Call("network_set_config", {QFRValue(2.0), QFRValue(double(socket))});
    const int buffer = CreateBuffer(1, eBuffer_Format_Fast, 0);
    const int before = RelyPendingCount();
    // The send's result less the header when above 12, else -4: an empty payload went
    // as 12 bytes and gives -4; a send that failed (-1, no such host) gives -13.
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(9.0), QFRValue(double(buffer)), QFRValue(0.0)}).val, -4);
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("bad name!"), QFRValue(9.0), QFRValue(double(buffer)), QFRValue(1.0)}).val, -13);
    EXPECT_EQ(RelyPendingCount(), before + 2) << "both wait to be sent again";
    Call("network_destroy", {QFRValue(double(socket))});
    EXPECT_EQ(RelyPendingCount(), before);
    FreeIBuffer(buffer);
}

// A queued packet keeps its datagram in a buffer of the buffer table, where a script's
// next buffer_create sees it taken; a packet whose buffer a script deletes is dropped at
// its next resend.
TEST_F(ReliableUdp, QueuedPacketsHoldTheirDatagramsInBuffers)
{
    const int socket = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    ASSERT_GE(socket, 0);
    Call("network_set_config", {QFRValue(2.0), QFRValue(double(socket))});
    const int payload = CreateBuffer(4, eBuffer_Format_Fast, 1);
    std::memcpy(GetIBuffer(payload)->m_pData, "four", 4);
    std::set<int> existing;
    for (int i = 0; i < g_BufferCount; ++i)
        if (GetIBuffer(i) != nullptr) existing.insert(i);
    const int before = RelyPendingCount();
    const uint32_t id = RelyNextId();
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(9.0), QFRValue(double(payload)), QFRValue(4.0)}).val, 4);
    std::vector<int> made;
    for (int i = 0; i < g_BufferCount; ++i)
        if (GetIBuffer(i) != nullptr && existing.count(i) == 0) made.push_back(i);
    ASSERT_EQ(made.size(), 1u) << "the queued datagram takes one buffer";
    const IBuffer* held = GetIBuffer(made[0]);
    ASSERT_EQ(held->m_UsedSize, 16);
    EXPECT_EQ(held->m_pData[4], 1) << "a reliable data packet";
    EXPECT_EQ(ReadU32(held->m_pData + 8), id);
    EXPECT_EQ(std::memcmp(held->m_pData + 12, "four", 4), 0);
    EXPECT_EQ(RelyPendingCount(), before + 1);
    FreeIBuffer(made[0]);
    // A buffer the script makes next may take the freed slot: it is the script's.
    const int reuse = CreateBuffer(16, eBuffer_Format_Fast, 1);
    ClockOn(3100000);
    RelyTick();
    EXPECT_EQ(RelyPendingCount(), before) << "dropped at its resend";
    EXPECT_NE(GetIBuffer(reuse), nullptr) << "the script's buffer stays";
    FreeIBuffer(reuse);
    Call("network_destroy", {QFRValue(double(socket))});
    FreeIBuffer(payload);
}

// Acknowledgement lists: the pending ids in ring order, -1 when none is pending; the
// 254th pending id sends the acknowledgement at once.
TEST_F(ReliableUdp, AcknowledgementListsAndTheFullRing)
{
    const int port = FreePort();
    const int socket = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(double(port))}).val);
    ASSERT_GE(socket, 0);
    const auto feed = [&](uint32_t id) { return Feed(socket, Datagram(1, id, "x"), 9); };
    EXPECT_NE(feed(5), nullptr);
    EXPECT_NE(feed(6), nullptr);
    EXPECT_EQ(feed(5), nullptr) << "a duplicate is dropped";
    const SRelyAck* record = RelyFindPeer(socket, "127.0.0.1", 9);
    ASSERT_NE(record, nullptr);
    const int list = RelyAckBuildPacket(*record);
    ASSERT_GE(list, 0);
    IBuffer* b = GetIBuffer(list);
    ASSERT_EQ(b->m_UsedSize, 8);
    EXPECT_EQ(std::memcmp(b->m_pData, "\x05\0\0\0\x06\0\0\0", 8), 0);
    FreeIBuffer(list);
    // 252 more make 254 pending: the acknowledgement goes at once (to a port on this machine
    // that nothing answers) and nothing is pending after it.
    const int queued = RelyPendingCount();
    for (uint32_t id = 100; id < 352; ++id) feed(id);
    EXPECT_EQ(RelyAckBuildPacket(*RelyFindPeer(socket, "127.0.0.1", 9)), -1);
    EXPECT_EQ(RelyPendingCount(), queued + 1) << "the acknowledgement waits in the resend list";
    // A duplicate of an id already acknowledged is dropped and not acknowledged again.
    EXPECT_EQ(feed(200), nullptr);
    EXPECT_EQ(RelyAckBuildPacket(*RelyFindPeer(socket, "127.0.0.1", 9)), -1);
}

// Nothing gives up: a packet nobody acknowledges goes out again every three seconds
// for as long as the sends succeed, and a peer's record outlives any quiet spell. An
// acknowledgement takes the listed packet off the resend list whichever socket it
// arrived on.
TEST_F(ReliableUdp, UnansweredPacketsAndQuietPeersStay)
{
    const int socket = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    ASSERT_GE(socket, 0);
    Call("network_set_config", {QFRValue(2.0), QFRValue(double(socket))});
    // The destination: a socket of the test's own that counts what reaches it.
    const int target = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(target, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(target, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(target, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const int buffer = Buffer("x");
    const int before = RelyPendingDataCount();
    const uint32_t id = RelyNextId();
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(ntohs(at.sin_port))), QFRValue(double(buffer)), QFRValue(1.0)}).val, 1);
    constexpr int kTicks = 25;
    for (int i = 0; i < kTicks; ++i) {
        ClockOn(3100000);
        RelyTick();
    }
    int arrived = 0;
    char datagram[64];
    while (recv(target, datagram, sizeof datagram, 0) == 13) ++arrived;
    close(target);
    EXPECT_EQ(arrived, 1 + kTicks) << "sent once and again on every tick past three seconds";
    EXPECT_EQ(RelyPendingDataCount(), before + 1);
    // A peer heard from once is still known after a long quiet spell.
    EXPECT_NE(Feed(socket, Datagram(1, 70, "y"), 9), nullptr);
    ClockOn(3600000000LL);
    RelyTick();
    RelyTick();
    EXPECT_NE(RelyFindPeer(socket, "127.0.0.1", 9), nullptr);
    EXPECT_EQ(Feed(socket, Datagram(1, 70, "y"), 9), nullptr) << "and its ids are still known";
    // The acknowledgement of the packet, arriving on another socket.
    const int other = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    ASSERT_GE(other, 0);
    std::string list(4, '\0');
    for (int i = 0; i < 4; ++i) list[size_t(i)] = char(id >> (8 * i));
    EXPECT_EQ(Feed(other, Datagram(2, 5000, list), 9), nullptr);
    EXPECT_EQ(RelyPendingDataCount(), before);
    FreeIBuffer(buffer);
}

class ReliableExchange : public ReliableUdp {};

// A thousand reliable packets each way with a peer written in Python from the protocol's description,
// through a relay that drops a fifth of the datagrams in each direction (seeded). Both
// sides deliver each packet exactly once; once the exchange is over (and the relay
// drops nothing more), the two sides go on trading one acknowledgement a second each
// way, as the protocol has it, and neither sends any acknowledgement, or any data, twice.
TEST_F(ReliableExchange, AThousandPacketsEachWayAtOneFifthLoss)
{
    const int kCount = 1000;
    // A port the system picks: this test runs beside the rest of the suite's process.
    const int socket = int(Call("network_create_socket_ext", {QFRValue(1.0), QFRValue(0.0)}).val);
    ASSERT_GE(socket, 0);
    sockaddr_in6 bound{};
    socklen_t boundLength = sizeof bound;
    ASSERT_EQ(getsockname(g_SocketPool[socket].socket->fd, reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
    const int port = ntohs(bound.sin6_port);
    Call("network_set_config", {QFRValue(2.0), QFRValue(double(socket))});
    const std::string ready = testing::TempDir() + "rely_relay_" + std::to_string(getpid()) + "_" + std::to_string(port);
    std::remove(ready.c_str());
    auto peer = Python("import runpy, sys\nsys.argv = ['rely_peer.py', '" + std::to_string(port) + "', '" + ready + "', '" +
                       std::to_string(kCount) + "', '0.2', '95']\nrunpy.run_path('" + std::string(TW_TEST_DATA) +
                       "/net/rely_peer.py', run_name='__main__')\n");
    const int relay = ReadyPort(ready);
    ASSERT_GT(relay, 0);
    std::map<std::string, int> got;
    int sent = 0, wrong = 0;
    const auto start = std::chrono::steady_clock::now();
    while (peer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(170)) {
        // The test's flow control, as the peer's: new packets only within 200 ids of the
        // oldest unacknowledged, so no duplicate outlives the receiver's 255-id memory.
        while (sent < kCount && RelyNextId() - RelyOldestPendingId() < 200) {
            const int buffer = Buffer("r" + std::to_string(sent));
            const int n = int(std::to_string(sent).size()) + 1;
            EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(double(relay)), QFRValue(double(buffer)), QFRValue(double(n))}).val, n);
            FreeIBuffer(buffer);
            ++sent;
        }
        ProcessNetworking();
        for (const Event& e : TakeEvents()) {
            if (e.numbers.count("type") && e.numbers.at("type") == 3) ++got[e.bytes];
            else ++wrong;
        }
    }
    const std::string report = peer.get();
    std::printf("peer's report: %s", report.c_str());
    EXPECT_EQ(sent, kCount);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(int(got.size()), kCount) << "every one of the peer's packets arrived";
    int twice = 0;
    for (const auto& [payload, n] : got) twice += n > 1;
    EXPECT_EQ(twice, 0) << "none was delivered twice";
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(got.count("p" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(RelyPendingDataCount(), 0) << "all of the runner's packets acknowledged";
    for (const char* expected : {"\"phase\": \"observe\"", "\"expected\": true", "\"unique\": 1000", "\"delivered\": 1000",
                                 "\"pending_data\": 0", "\"bad\": 0"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
    // In the quiet window after the exchange: acknowledgements each way, none of them
    // (and no data) sent twice.
    for (const char* direction : {"\"to_peer\": {", "\"to_runner\": {"}) {
        const size_t at = report.find(direction);
        ASSERT_NE(at, std::string::npos) << direction;
        const std::string part = report.substr(at, report.find('}', at) - at);
        EXPECT_NE(part.find("\"acks_resent\": 0"), std::string::npos) << part;
        EXPECT_NE(part.find("\"data\": 0"), std::string::npos) << part;
        EXPECT_EQ(part.find("\"acks\": 0,"), std::string::npos) << "the exchange of acknowledgements goes on: " << part;
    }
}

}  // namespace
