// Reliable datagrams against a Python peer that checks the check value with zlib,
// leaves the first packet unacknowledged to see it sent again after three seconds,
// and sends duplicated, corrupted and short datagrams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/reliable_udp.h"
#include "net/socket_events.h"
#include "net/sockets.h"

namespace {

class ReliableUdp : public testing::Test {
protected:
    static void SetUpTestSuite() { InitNetworkingFunctions(); }
    void TearDown() override
    {
        QuitNetworkingFunctions();
        TakeEvents();
    }
};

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
acks, resent = [], 0
end = time.time() + 4.5
u.settimeout(0.2)
while time.time() < end:
    try:
        d = u.recv(100)
    except socket.timeout:
        continue
    if d[4] == 2 and check(d):
        acks += [struct.unpack('<I', d[i:i+4])[0] for i in range(12, len(d), 4)]
    elif d[4] == 1 and d[8:12] == d1[8:12]:
        resent += 1
print(acks, resent)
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
    // 22 bytes on the wire, sent again after 3 s; the peer's id 7 acknowledged once,
    // its acknowledgement never acknowledged, and nothing sent again once acknowledged.
    EXPECT_EQ(peer.get(), "22 True 1 ten bytes! True 3\n[7] 0\n");
    EXPECT_EQ(RelyPendingCount(), 0);
    FreeIBuffer(buffer);
}

TEST_F(ReliableUdp, PendingPacketsGoWithTheirSocket)
{
    const int socket = int(Call("network_create_socket", {QFRValue(1.0)}).val);
    Call("network_set_config", {QFRValue(2.0), QFRValue(double(socket))});
    const int buffer = CreateBuffer(1, eBuffer_Format_Fast, 0);
    const int before = RelyPendingCount();
    // An empty payload that went is a success of size 0.
    EXPECT_EQ(Call("network_send_udp", {QFRValue(double(socket)), S("127.0.0.1"), QFRValue(9.0), QFRValue(double(buffer)), QFRValue(0.0)}).val, 0);
    EXPECT_EQ(RelyPendingCount(), before + 1);
    Call("network_destroy", {QFRValue(double(socket))});
    EXPECT_EQ(RelyPendingCount(), before);
    FreeIBuffer(buffer);
}

}  // namespace
