// The UDP layer and the peer protocol: addresses, player tokens, the datagram
// sorting, wire sizes per message type, sequence wrap-around, the sync handshake,
// time sync, and two endpoints on loopback that exchange thousands of frames of
// inputs under simulated latency and out-of-order delivery without losing one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "rollback/log_file.h"
#include "rollback/rollback_bits.h"
#include "rollback/rollback_peer.h"
#include "rollback/rollback_peer_msg.h"
#include "rollback/rollback_platform.h"
#include "rollback/rollback_udp.h"

using namespace Rollback;

namespace {

TEST(RollbackUdp, ParseAddress)
{
    uint32_t ip = 0;
    uint16_t port = 0;
    ASSERT_TRUE(ParseAddress("192.168.0.7:7000", ip, port));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&ip);
    EXPECT_EQ(b[0], 0xC0);
    EXPECT_EQ(b[1], 0xA8);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[3], 0x07);
    EXPECT_EQ(port, 7000);
    for (const char* bad : {"192.168.0.7:port", "a:b:7000", "127.0.0.1:70000", "127.0.0.1:"})
        EXPECT_FALSE(ParseAddress(bad, ip, port)) << bad;
    ASSERT_TRUE(ParseAddress("127.0.0.1:0000007000", ip, port));   // leading zeros are no larger port
    EXPECT_EQ(port, 7000);
    ASSERT_TRUE(ParseAddress("localhost:9", ip, port));
    EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(ParseAddress("127.0.0.1", ip));
}

TEST(RollbackUdp, PlayerTokens)
{
    const auto good = string_to_uuid_bytes("0123abcd-4567-89EF-0123-456789abcdef");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ((*good)[0], 0x01);
    EXPECT_EQ((*good)[3], 0xCD);
    EXPECT_EQ((*good)[15], 0xEF);
    // Hyphens anywhere, as long as 32 digits remain.
    EXPECT_TRUE(string_to_uuid_bytes("0123abcd4567--89EF0123456789abcd-e-f").has_value());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(string_to_uuid_bytes("0123abcd-4567-89EF-0123-456789abcdef0").has_value());
    EXPECT_FALSE(string_to_uuid_bytes("0123abcd-4567-89EF0123-456789abcdef0").has_value());  // 34 digits
    EXPECT_FALSE(string_to_uuid_bytes("0123abcd-4567-89EF-0123-456789abcdeg").has_value());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Wrong format: 0123abcd-4567-89EF0123-456789abcdef0"), std::string::npos);
    EXPECT_NE(out.find("wrong symbols or has invalid length"), std::string::npos);
    EXPECT_EQ(ascii_to_nibble('g'), 255);
}

struct Sorter : Udp::Callbacks {
    int peer = 0, relay = 0;
    int last_length = 0;
    void OnMsg(sockaddr_in&, UdpMsg*, int length) override
    {
        ++peer;
        last_length = length;
    }
    void OnRelayMsg(sockaddr_in&, UdpRelayMsg*, int) override { ++relay; }
};

TEST(RollbackUdp, DatagramsAreSortedByTheRelayMagic)
{
    Sorter sorter;
    Poll poll;
    Udp udp;
    udp.Init(&poll, &sorter);
    sockaddr_in from{};
    const uint8_t relay[8] = {'b', 'v', 'x', 'r', 'e', 'l', 'a', 'y'};
    udp.Dispatch(relay, 8, from);
    EXPECT_EQ(sorter.relay, 1);
    // Seven bytes are too short for the magic and too short for a peer message.
    udp.Dispatch(relay, 7, from);
    EXPECT_EQ(sorter.peer, 0);
    uint8_t keep_alive[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 1, 0};
    udp.Dispatch(keep_alive, 12, from);
    EXPECT_EQ(sorter.peer, 1);
    // A whole header of no known type, or of the invalid one, is no peer message either.
    for (const uint8_t type : {uint8_t(0), uint8_t(8), uint8_t(255)}) {
        uint8_t unknown[12] = {0, 0, 0, 0, 0, 1, 0, 0, 0, type, 1, 0};
        udp.Dispatch(unknown, 12, from);
        EXPECT_EQ(sorter.peer, 1) << int(type);
    }
    EXPECT_FALSE(poll.Pump());
}

TEST(RollbackPeerMsg, WireSizesPerType)
{
    struct Case {
        UdpMsg::Type type;
        int bits;
        int size;
    } cases[] = {{UdpMsg::SyncRequest, 0, 19}, {UdpMsg::SyncReply, 0, 16}, {UdpMsg::Input, 0, 63},
                 {UdpMsg::Input, 9, 65},       {UdpMsg::QualityReport, 0, 18}, {UdpMsg::QualityReply, 0, 16},
                 {UdpMsg::KeepAlive, 0, 12},   {UdpMsg::InputAck, 0, 20}};
    for (const Case& c : cases) {
        UdpMsg msg(c.type);
        msg.u.input.num_bits = uint16_t(c.bits);
        msg.u.input.input_size = 1;
        uint8_t bytes[kMaxDatagram];
        ASSERT_EQ(WriteUdpMsg(msg, bytes), c.size) << int(c.type);
        UdpMsg back;
        EXPECT_TRUE(ReadUdpMsg(bytes, c.size, back));
        EXPECT_FALSE(ReadUdpMsg(bytes, c.size - 1, back)) << int(c.type);
    }
    UdpMsg huge(UdpMsg::Input);
    uint8_t bytes[kMaxDatagram] = {};
    huge.u.input.num_bits = 4095;
    huge.u.input.input_size = 1;
    ASSERT_GT(WriteUdpMsg(huge, bytes), 0);
    bytes[12 + 48] = 0x00;  // 4096 bits: refused
    bytes[12 + 49] = 0x10;
    UdpMsg back;
    EXPECT_FALSE(ReadUdpMsg(bytes, kMaxDatagram, back));
}

// An input message with bits must name an input size both sides can hold (1 to 30
// bytes): decoded with none, or with more than an input holds, the bits would be read
// into inputs of no size or past their bytes. Without bits the size is not used.
TEST(RollbackPeerMsg, InputBitsNeedAnInputSizeBothSidesCanHold)
{
    const struct {
        int bits, size;
        bool read;
    } cases[] = {{9, 0, false}, {9, 31, false}, {9, 255, false}, {9, 1, true}, {9, 30, true}, {0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, input size " << c.size);
        UdpMsg msg(UdpMsg::Input);
        msg.u.input.num_bits = uint16_t(c.bits);
        msg.u.input.input_size = uint8_t(c.size);
        uint8_t bytes[kMaxDatagram] = {};
        const int size = WriteUdpMsg(msg, bytes);
        ASSERT_GT(size, 0);
        UdpMsg back;
        EXPECT_EQ(ReadUdpMsg(bytes, size, back), c.read);
    }
}

// Two endpoints, each with its own socket and poll loop, on loopback.
struct Side : Udp::Callbacks {
    Poll poll;
    Udp udp;
    UdpProtocol endpoint;
    ConnectStatus status[kMaxPlayers];
    std::vector<UdpProtocol::Event> events;
    Side() { udp.InitSocket(0, &poll, this); }
    void OnMsg(sockaddr_in& from, UdpMsg* msg, int length) override
    {
        if (endpoint.HandlesMsg(from, msg)) endpoint.OnMsg(msg, length);
    }
    void Pump()
    {
        poll.Pump();
        UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) events.push_back(e);
    }
    int Count(int type) const
    {
        int n = 0;
        for (const auto& e : events) n += e.type == type;
        return n;
    }
};

void Link(Side& a, Side& b)
{
    a.endpoint.Init(&a.udp, a.poll, 1, htonl(INADDR_LOOPBACK), b.udp.BoundPort(), a.status, nullptr, 0);
    b.endpoint.Init(&b.udp, b.poll, 0, htonl(INADDR_LOOPBACK), a.udp.BoundPort(), b.status, nullptr, 0);
    a.endpoint.Synchronize();
    b.endpoint.Synchronize();
}

bool PumpUntil(Side& a, Side& b, const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        a.Pump();
        b.Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
}

TEST(RollbackPeer, SyncHandshakeEventsInOrder)
{
    Side a, b;
    Link(a, b);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.endpoint.IsRunning() && b.endpoint.IsRunning(); }, 5000));
    for (Side* s : {&a, &b}) {
        ASSERT_EQ(s->events.size(), 6u);
        EXPECT_EQ(s->events[0].type, UdpProtocol::Event::Connected);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(s->events[size_t(i)].type, UdpProtocol::Event::Synchronizing);
            EXPECT_EQ(s->events[size_t(i)].synchronizing.count, i);
            EXPECT_EQ(s->events[size_t(i)].synchronizing.total, 5);
        }
        EXPECT_EQ(s->events[5].type, UdpProtocol::Event::Synchronized);
    }
}

// A peer that comes back (a program started again, with a magic number of its own) is
// synchronised again once this side resets its endpoint for it, as a late join does: the
// reset keeps the old peer's magic number, and the new one's reply to this side's sync
// request teaches it the new number.
TEST(RollbackPeer, AResetEndpointSynchronisesWithAPeerThatCameBack)
{
    Side a, b;
    Link(a, b);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.endpoint.IsRunning() && b.endpoint.IsRunning(); }, 5000));
    b.endpoint.Reset();
    const uint16_t aPort = a.udp.BoundPort();
    b.endpoint.Init(&b.udp, b.poll, 0, htonl(INADDR_LOOPBACK), aPort, b.status, nullptr, 0);
    b.endpoint.Synchronize();
    a.endpoint.Reset();
    a.endpoint.Activate(&a.udp);
    a.endpoint.Synchronize();
    EXPECT_TRUE(PumpUntil(a, b, [&] { return a.endpoint.IsRunning() && b.endpoint.IsRunning(); }, 5000));
}

TEST(RollbackPeer, TimeSyncRecommendation)
{
    struct Case {
        int value;
        int expected;
    } cases[] = {{3, 3}, {2, 0}, {12, 9}};
    for (const Case& c : cases) {
        TimeSync sync;
        GameInput in;
        in.init(nullptr, 1);
        for (int f = 0; f < 40; ++f) {
            in.frame = f;
            sync.add_local_frames_ahead(in, c.value);
        }
        EXPECT_EQ(sync.recommend_frame_wait_duration(true), c.expected);
    }
    TimeSync mixed;  // an average of 2.4 recommends nothing
    GameInput in;
    in.init(nullptr, 1);
    for (int f = 0; f < 40; ++f) {
        in.frame = f;
        mixed.add_local_frames_ahead(in, f < 16 ? 3 : 2);
    }
    EXPECT_EQ(mixed.recommend_frame_wait_duration(false), 0);

    // An input of a frame before 0 lands in the rings' first slots, not before them.
    TimeSync early;
    for (int f = 0; f < 40; ++f) {
        in.frame = f;
        early.add_local_frames_ahead(in, 3);
    }
    in.frame = -1;
    early.add_local_frames_ahead(in, -40);
    EXPECT_EQ(early.recommend_frame_wait_duration(true), 0) << "the -40 replaced frame 0's 3";
}

// Each side sends its frames while no more than `window` ahead of what it received;
// every input must arrive once, in order, with its bytes.
void Exchange(int frames, int window, int timeout_ms)
{
    Side a, b;
    Link(a, b);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.endpoint.IsRunning() && b.endpoint.IsRunning(); }, 20000));
    a.events.clear();
    b.events.clear();
    auto value = [](int side, int frame) { return uint8_t((frame * 73 + side * 29) ^ (frame >> 3)); };
    int sent[2] = {0, 0};
    std::vector<int> received[2];
    Side* sides[2] = {&a, &b};
    bool ok = true;
    const bool done = PumpUntil(
        a, b,
        [&] {
            for (int s = 0; s < 2; ++s) {
                Side& side = *sides[s];
                for (const auto& e : side.events) {
                    if (e.type != UdpProtocol::Event::Input) continue;
                    const int expected_frame = int(received[s].size());
                    if (e.input.frame != expected_frame || e.input.bits[0] != value(1 - s, expected_frame) ||
                        e.input.size != 2 || e.input.bits[1] != 0x5A)
                        ok = false;
                    received[s].push_back(e.input.frame);
                }
                side.events.clear();
                while (sent[s] < frames && sent[s] - int(received[s].size()) < window) {
                    GameInput in;
                    const uint8_t bytes[2] = {value(s, sent[s]), 0x5A};
                    in.init(bytes, 2);
                    in.generation = 0;
                    in.frame = sent[s]++;
                    side.endpoint.SendInput(in);
                }
            }
            return int(received[0].size()) == frames && int(received[1].size()) == frames;
        },
        timeout_ms);
    EXPECT_TRUE(done) << received[0].size() << " and " << received[1].size() << " of " << frames;
    EXPECT_TRUE(ok);
}

TEST(RollbackPeer, ExchangeWithoutLoss)
{
    Exchange(2000, 64, 20000);
}

TEST(RollbackPeer, ExchangeUnderDelayAndOutOfOrderWithoutLoss)
{
    setenv("rollback_network_delay", "100", 1);
    setenv("rollback_oop_percent", "20", 1);
    Exchange(5000, 120, 120000);
    unsetenv("rollback_network_delay");
    unsetenv("rollback_oop_percent");
}

}  // namespace

namespace {

// An endpoint with no socket, brought to the running state by answering its own
// sync requests; messages are then fed to it directly.
struct Bench {
    Poll poll;
    Udp udp;
    ConnectStatus status[kMaxPlayers];
    int start_frames[kMaxPlayers] = {};
    UdpProtocol endpoint;
    uint16_t seq = 0;
    Bench()
    {
        udp.Init(&poll, nullptr);
        endpoint.Init(&udp, poll, 1, 0x0100007F, 9, status, start_frames, 0);
        endpoint.Synchronize();
        for (int i = 0; i < 5; ++i) {
            UdpMsg reply(UdpMsg::SyncReply);
            reply.hdr.magic = 0x4242;
            reply.u.sync_reply.random_reply = endpoint.SyncRandom();
            endpoint.OnMsg(&reply, reply.PacketSize());
        }
    }
    // Inputs of one byte for frames start.., each coded against the one before (the
    // first of a generation against zero, as the receiver decodes it).
    void SendInputs(uint16_t sequence, int start, const std::vector<uint8_t>& values, bool firstOfGeneration = false)
    {
        UdpMsg msg(UdpMsg::Input);
        msg.hdr.magic = 0x4242;
        msg.hdr.sequence_number = sequence;
        msg.u.input.generation = 0;
        msg.u.input.start_frame = uint32_t(start);
        msg.u.input.input_size = 1;
        msg.u.input.ack_frame_and_disconnect = -2;
        BitVectorWriter writer(msg.u.input.bits, MAX_COMPRESSED_BITS - 1);
        GameInput prev;
        prev.init(nullptr, 1);
        prev.bits[0] = uint8_t(start > 0 && !firstOfGeneration ? start - 1 : 0);  // frame f holds the byte f
        for (const uint8_t v : values) {
            GameInput cur;
            cur.init(&v, 1);
            GameInputCompressor::EncodeGameInput(cur, prev, writer);
            prev = cur;
        }
        msg.u.input.num_bits = uint16_t(writer.GetOffset());
        endpoint.OnMsg(&msg, msg.PacketSize());
    }
    std::vector<int> InputFrames()
    {
        std::vector<int> frames;
        UdpProtocol::Event e;
        while (endpoint.GetEvent(e)) {
            if (e.type != UdpProtocol::Event::Input) continue;
            EXPECT_EQ(e.input.bits[0], uint8_t(e.input.frame)) << e.input.frame;
            frames.push_back(e.input.frame);
        }
        return frames;
    }
};

}  // namespace

// Forty unacknowledged inputs of 30 changing bytes code to far more than one message
// holds: the first messages carry the run's start, and the rest follows as the peer
// acknowledges, every input arriving once, in order.
TEST(RollbackPeer, ARunTooLongForOneMessageArrivesWhole)
{
    Side a, b;
    Link(a, b);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.endpoint.IsRunning() && b.endpoint.IsRunning(); }, 20000));
    b.events.clear();
    auto value = [](int frame, int i) { return uint8_t(frame * 31 + i * 7 + (frame & 1) * 0x80); };
    for (int f = 0; f < 40; ++f) {
        uint8_t bytes[30];
        for (int i = 0; i < 30; ++i) bytes[i] = value(f, i);
        GameInput in;
        in.init(bytes, 30);
        in.generation = 0;
        in.frame = f;
        a.endpoint.SendInput(in);
    }
    std::vector<int> frames;
    bool bytesOk = true;
    ASSERT_TRUE(PumpUntil(a, b, [&] {
        for (const auto& e : b.events) {
            if (e.type != UdpProtocol::Event::Input) continue;
            for (int i = 0; i < 30; ++i) bytesOk = bytesOk && e.input.bits[i] == value(e.input.frame, i);
            frames.push_back(e.input.frame);
        }
        b.events.clear();
        return frames.size() >= 40;
    }, 20000)) << frames.size();
    for (int f = 0; f < 40; ++f) EXPECT_EQ(frames[size_t(f)], f);
    EXPECT_TRUE(bytesOk);
}

// In a child with the log on: a link that has just started running makes its first
// pass, which starts the bandwidth clock.
void MakeTheFirstRunningPass(const std::string& dir)
{
    setenv("rollback_log", "true", 1);
    setenv("rollback_log_file", "true", 1);
    if (chdir(dir.c_str()) != 0) _exit(3);
    Bench b;
    if (!b.endpoint.IsRunning()) _exit(4);
    b.endpoint.OnLoopPoll();
    NetworkStats stats{};
    b.endpoint.GetNetworkStats(stats);
    _exit(stats.kbps_sent == 0 ? 0 : 5);
}

// The bandwidth is averaged from the link's first running pass, which has no time to
// divide by: it logs no "Network Stats" line, where timed from the program's start it
// would report the bytes so far over time the link was not there.
TEST(RollbackPeerDeath, TheFirstRunningPassLogsNoBandwidth)
{
    const std::string dir = rollback_log_file::LogFolder("rollback_peer_first_pass");
    EXPECT_EXIT(MakeTheFirstRunningPass(dir), testing::ExitedWithCode(0), "");
    const std::string log = rollback_log_file::OnlyLogFile(dir);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find("Network Stats"), std::string::npos) << log;
}

TEST(RollbackPeer, OverlappingRunsApplyOnlyNewFrames)
{
    Bench b;
    ASSERT_TRUE(b.endpoint.IsRunning());
    b.InputFrames();
    b.SendInputs(1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(b.InputFrames().size(), 13u);
    b.SendInputs(2, 10, {10, 11, 12, 13, 14});
    EXPECT_EQ(b.InputFrames(), (std::vector<int>{13, 14}));
    // A run that starts past the next frame cannot be decoded: nothing applied.
    b.SendInputs(3, 20, {20, 21});
    EXPECT_TRUE(b.InputFrames().empty());
}

// A late joiner's link to a player already in the game also takes that player's input
// of the frame before the join frame; the peer still plays from the join frame.
TEST(RollbackPeer, ALinkCanTakeTheFrameBeforeItsStart)
{
    struct Case {
        bool frameBefore;             // ReceiveFromFrameBeforeStart
        int start;                    // of the run sent
        std::vector<int> applied;
    };
    const Case cases[] = {
        {false, 499, {}},
        {false, 500, {500, 501, 502}},
        {true, 498, {}},
        {true, 499, {499, 500, 501, 502}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame before " << c.frameBefore << ", run from " << c.start);
        Bench b;
        ASSERT_TRUE(b.endpoint.IsRunning());
        b.InputFrames();
        b.endpoint.SetStartState(500);
        if (c.frameBefore) b.endpoint.ReceiveFromFrameBeforeStart();
        std::vector<uint8_t> values;
        for (int f = c.start; f <= 502; ++f) values.push_back(uint8_t(f));
        b.SendInputs(1, c.start, values, true);
        EXPECT_EQ(b.InputFrames(), c.applied);
        EXPECT_EQ(b.endpoint.StartFrame(), 500);
    }
}

TEST(RollbackPeer, SequenceNumbersWrapAround)
{
    Bench b;
    b.InputFrames();
    b.SendInputs(0x7000, 0, {0});
    EXPECT_EQ(b.InputFrames(), (std::vector<int>{0}));
    b.SendInputs(0xE000, 0, {0});
    b.SendInputs(0xFFFA, 0, {0, 1});
    EXPECT_EQ(b.InputFrames(), (std::vector<int>{1}));
    b.SendInputs(0x0005, 0, {0, 1, 2});  // 11 later, across the wrap
    EXPECT_EQ(b.InputFrames(), (std::vector<int>{2}));
    b.SendInputs(0xFFFA, 0, {0, 1, 2, 3});  // older again: dropped
    EXPECT_TRUE(b.InputFrames().empty());
}

// Which endpoint a datagram is for: relayed ones by the slot in byte 0, direct ones by
// the sender's address; a host's spectator links are direct even in a relayed game, as
// no slot byte can name a spectator's queue of 1000 and up.
TEST(RollbackPeer, MessagesAreClaimedBySlotOrBySender)
{
    Side side;
    constexpr uint16_t kPeerPort = 40123;
    sockaddr_in peer{}, stranger{};
    peer.sin_family = stranger.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(kPeerPort);
    stranger.sin_addr.s_addr = htonl(0x0A000001);
    stranger.sin_port = htons(kPeerPort);
    struct Case {
        const char* name;
        int queue;
        unsigned game_id;                         // 0: direct addressing
        uint32_t slot_word;                       // bytes 0-3 of the datagram
        bool from_peer;
        bool claimed;
    };
    const Case cases[] = {
        {"relayed, its slot, any sender", 1, 77, 1, false, true},
        {"relayed, another slot", 1, 77, 2, true, false},
        {"relayed, the slot in byte 0 only", 1, 77, 0x4D01, false, true},
        {"direct, from the peer", 1, 0, 5, true, true},
        {"direct, from a stranger", 1, 0, 1, false, false},
        {"spectator of a relayed game, from it", 1000, 77, 0, true, true},
        {"spectator of a relayed game, from a stranger", 1000, 77, 0, false, false},
    };
    for (const Case& c : cases) {
        UdpProtocol endpoint;
        endpoint.Init(&side.udp, side.poll, c.queue, htonl(INADDR_LOOPBACK), kPeerPort, side.status, nullptr,
                      c.game_id);
        UdpMsg msg(UdpMsg::KeepAlive);
        msg.hdr.game_id = c.slot_word;
        EXPECT_EQ(endpoint.HandlesMsg(c.from_peer ? peer : stranger, &msg), c.claimed) << c.name;
    }
}

TEST(RollbackPeer, WrongSyncReplyDoesNotCount)
{
    Poll poll;
    Udp udp;
    udp.Init(&poll, nullptr);
    UdpProtocol endpoint;
    endpoint.Init(&udp, poll, 1, 0x0100007F, 9, nullptr, nullptr, 0);
    endpoint.Synchronize();
    UdpMsg reply(UdpMsg::SyncReply);
    reply.u.sync_reply.random_reply = endpoint.SyncRandom() ^ 1;
    endpoint.OnMsg(&reply, reply.PacketSize());
    UdpProtocol::Event e;
    EXPECT_FALSE(endpoint.GetEvent(e));
    EXPECT_FALSE(endpoint.IsConnected());
}

// A message queued for a link without a destination is a broken invariant: it stops at
// the queue entry that holds it, before any byte goes out.
TEST(RollbackPeerDeath, AMessageWithoutADestinationStops)
{
    EXPECT_EXIT(
        {
            Poll poll;
            Udp udp;
            udp.Init(&poll, nullptr);
            UdpProtocol endpoint;
            endpoint.Init(&udp, poll, 1, 0, 9, nullptr, nullptr, 0);
            endpoint.Synchronize();
            _exit(0);
        },
        testing::KilledBySignal(SIGABRT), "Assertion: entry\\.dest_addr\\.sin_addr\\.s_addr @");
}

// Pending output that does not follow the last acknowledged input of its generation is a
// broken invariant: the stop names the condition as the sender states it.
TEST(RollbackPeerDeath, PendingOutputAfterAGapStops)
{
    EXPECT_EXIT(
        {
            Bench b;
            GameInput in;
            const uint8_t byte = 0;
            in.init(&byte, 1);
            in.generation = 0;
            in.frame = 0;
            b.endpoint.SendInput(in);
            UdpMsg ack(UdpMsg::InputAck);
            ack.hdr.magic = 0x4242;
            ack.hdr.sequence_number = 1;
            ack.u.input_ack.ack_generation = 0;
            ack.u.input_ack.ack_frame = 0;
            b.endpoint.OnMsg(&ack, ack.PacketSize());
            in.frame = 5;
            b.endpoint.SendInput(in);
            _exit(0);
        },
        testing::KilledBySignal(SIGABRT),
        "Assertion: last\\.frame == -1 \\|\\| last\\.generation != first_pending\\.generation \\|\\| "
        "\\(last\\.frame \\+ 1\\) == first_pending\\.frame @");
}
