// The relay protocol on its own: rejection reasons, ordered delivery of chat and
// start messages, duplicates, and game states reassembled from slices in any order.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rollback/log_file.h"
#include "rollback/rollback_peer_msg.h"
#include "rollback/rollback_relay.h"
#include "rollback/rollback_session.h"
#include "rollback/toy_game.h"

using namespace Rollback;

namespace {

struct Harness {
    Poll poll;
    Udp udp;  // no socket: what is sent is only counted
    UdpRelayProtocol relay{&udp, 7, 0x0100007F, 9, 1, false};
    Harness()
    {
        udp.Init(&poll, nullptr);
        EXPECT_EQ(relay.SetPlayerToken("00000000-0000-0000-0000-000000000001"), 0);
        // Three pings answered, then the room request.
        for (int i = 0; i < 8 && relay.State() != 3; ++i) {
            relay.OnLoopPoll();
            UdpRelayMsg pong;
            pong.type = UdpRelayMsg::Pong;
            relay.OnMsg(&pong);
        }
    }
    std::vector<UdpRelayProtocol::Event> Events()
    {
        std::vector<UdpRelayProtocol::Event> out;
        UdpRelayProtocol::Event e;
        while (relay.GetEvent(e)) out.push_back(e);
        return out;
    }
};

TEST(RollbackRelayProtocol, HandshakeAndRejectionReasons)
{
    struct Case {
        uint8_t reason;
        int event;
    } cases[] = {{2, UdpRelayProtocol::Event::kConnectionRejected},
                 {3, UdpRelayProtocol::Event::kConnectionRejected},
                 {5, UdpRelayProtocol::Event::kConnectionRejected},
                 {4, UdpRelayProtocol::Event::kNotSupportedProtocolVersion},
                 {6, UdpRelayProtocol::Event::kHighLatency},
                 {0, UdpRelayProtocol::Event::kGameFull}};
    for (const Case& c : cases) {
        Harness h;
        ASSERT_EQ(h.relay.State(), 3);
        UdpRelayMsg msg;
        msg.type = UdpRelayMsg::ConnectionRejected;
        msg.message_id = 1;
        msg.reason = c.reason;
        strcpy(msg.text, "come back later");
        h.relay.OnMsg(&msg);
        const auto events = h.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.event) << int(c.reason);
        if (c.reason == 4) {
            EXPECT_STREQ(events[0].text, "come back later");
        }
        EXPECT_TRUE(h.relay.IsConnected());
    }
}

TEST(RollbackRelayProtocol, OrderedMessagesAndDuplicates)
{
    Harness h;
    auto chat = [&](uint32_t id, int sequence, const char* text) {
        UdpRelayMsg msg;
        msg.type = UdpRelayMsg::ChatMsg;
        msg.message_id = id;
        msg.sequence = sequence;
        strcpy(msg.text, text);
        h.relay.OnMsg(&msg);
    };
    chat(10, 1, "second");
    EXPECT_TRUE(h.Events().empty());
    chat(11, 0, "first");
    chat(11, 0, "first");  // resent by the server: acknowledged again, not delivered again
    chat(12, 0, "stale");  // a new id with an old sequence: dropped by the ordering
    const auto events = h.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[0].text, "first");
    EXPECT_STREQ(events[1].text, "second");
}

// A message the server sends again (our acknowledgement was lost) is acknowledged again
// and acted on once, whatever its kind.
TEST(RollbackRelayProtocol, AResentMessageIsAckedAgainAndHandledOnce)
{
    struct Case {
        uint8_t type;
        int event;
    };
    const Case cases[] = {{UdpRelayMsg::DropPlayer, UdpRelayProtocol::Event::kDropPlayer},
                          {UdpRelayMsg::JoinPlayer, UdpRelayProtocol::Event::kJoinPlayer},
                          {UdpRelayMsg::StateRequested, UdpRelayProtocol::Event::kStateRequest},
                          {UdpRelayMsg::EndGame, UdpRelayProtocol::Event::kEndGame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Harness h;
        UdpRelayMsg msg;
        msg.type = c.type;
        msg.message_id = 30;
        msg.player = 1;
        msg.frame = 700;
        const uint32_t before = h.udp.packets_sent;
        h.relay.OnMsg(&msg);
        h.relay.OnMsg(&msg);
        EXPECT_EQ(h.udp.packets_sent, before + 2) << "one acknowledgement each time";
        const auto events = h.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.event);
    }
}

// A pong whose echoed time is not one of the last minute (from the future, or long
// past) says nothing of the round trip: taken in, it wrapped to a sample of billions.
TEST(RollbackRelayProtocol, APongEchoingNoRecentPingLeavesTheRoundTripAlone)
{
    Harness h;
    const float before = h.relay.AverageRoundTrip();
    const uint32_t now = RollbackPlatform::GetCurrentTimeMS();
    for (uint32_t ping : {now + 5000, now - 120000}) {
        SCOPED_TRACE(ping);
        UdpRelayMsg pong;
        pong.type = UdpRelayMsg::Pong;
        pong.ping = ping;
        h.relay.OnMsg(&pong);
        EXPECT_EQ(h.relay.AverageRoundTrip(), before);
    }
}

// A type this side has no handler for (0, the checksum report, or above the last) is
// still acknowledged, so the server stops sending it again, and then ignored.
TEST(RollbackRelayProtocol, AMessageOfNoKnownTypeIsAckedAndIgnored)
{
    for (const uint8_t type : {uint8_t(0), uint8_t(10), uint8_t(19), uint8_t(255)}) {
        SCOPED_TRACE(int(type));
        Harness h;
        UdpRelayMsg msg;
        msg.type = type;
        msg.message_id = 41;
        const uint32_t before = h.udp.packets_sent;
        h.relay.OnMsg(&msg);
        EXPECT_EQ(h.udp.packets_sent, before + 1) << "its acknowledgement";
        EXPECT_TRUE(h.Events().empty());
        EXPECT_EQ(h.relay.State(), 3);
    }
}

// With a simulated latency an unreliable message goes out at once and also through the
// delayed path, which writes it once when it is due (here at once: a latency of 1 ms
// delays by nothing) and then lets it go.
TEST(RollbackRelayProtocol, WithALatencyAnUnreliableMessageAlsoGoesOutAtOnce)
{
    Harness h;
    UdpRelayMsg ack;
    ack.type = UdpRelayMsg::MsgAck;
    ack.ack_id = 0;  // the room request: nothing else is waiting
    h.relay.OnMsg(&ack);
    h.relay.SetExtraNetworkLatency(1);
    const uint32_t before = h.udp.packets_sent;
    h.relay.SendFrameReport(5);
    EXPECT_EQ(h.udp.packets_sent, before + 2);
    const uint32_t after = h.udp.packets_sent;
    h.relay.OnLoopPoll();
    EXPECT_EQ(h.udp.packets_sent, after) << "the frame report is not sent again";
}

TEST(RollbackRelayProtocol, GameStateFromSlicesInAnyOrder)
{
    Harness h;
    std::vector<uint8_t> state(2500);
    for (size_t i = 0; i < state.size(); ++i) state[i] = uint8_t(i * 7 + (i >> 8));
    const int order[] = {2, 0, 0, 1};
    uint32_t id = 20;
    for (const int slice : order) {
        UdpRelayMsg msg;
        msg.type = UdpRelayMsg::StateResponse;
        msg.message_id = id++;
        msg.slice_count = 3;
        msg.slice_index = uint8_t(slice);
        msg.length = slice == 2 ? 500 : 1000;
        msg.frame = 600;
        msg.generation = 4;
        msg.compressed = 1;
        memcpy(msg.data, state.data() + slice * 1000, size_t(msg.length));
        h.relay.OnMsg(&msg);
    }
    const auto events = h.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, UdpRelayProtocol::Event::kGameState);
    EXPECT_EQ(events[0].frame, 600);
    EXPECT_EQ(events[0].generation, 4);
    EXPECT_TRUE(events[0].compressed);
    EXPECT_EQ(events[0].data, state);
}

// A late joiner may be served a state more than once (a second join, a state for a
// later frame): each whole transfer is raised with its own frame and bytes.
TEST(RollbackRelayProtocol, ASecondTransferOfAnotherFrameIsReassembledToo)
{
    Harness h;
    uint32_t id = 30;
    const struct { int frame; uint8_t fill; } transfers[] = {{120, 0x11}, {240, 0x22}};
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.frame);
        for (uint8_t slice = 0; slice < 2; ++slice) {
            UdpRelayMsg msg;
            msg.type = UdpRelayMsg::StateResponse;
            msg.message_id = id++;
            msg.slice_count = 2;
            msg.slice_index = slice;
            msg.length = slice == 0 ? 1000 : 40;
            msg.frame = t.frame;
            msg.generation = 1;
            memset(msg.data, t.fill, size_t(msg.length));
            h.relay.OnMsg(&msg);
        }
        const auto events = h.Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, UdpRelayProtocol::Event::kGameState);
        EXPECT_EQ(events[0].frame, t.frame);
        EXPECT_EQ(events[0].data, std::vector<uint8_t>(1040, t.fill));
    }
}

TEST(RollbackRelayProtocol, BadSlicesAreDropped)
{
    Harness h;
    UdpRelayMsg msg;
    msg.type = UdpRelayMsg::StateResponse;
    msg.message_id = 1;
    msg.slice_count = 2;
    msg.slice_index = 5;  // past the count
    msg.length = 10;
    msg.frame = 3;
    h.relay.OnMsg(&msg);
    msg.message_id = 2;
    msg.slice_index = 0;
    msg.frame = 4;  // another transfer's frame
    h.relay.OnMsg(&msg);
    EXPECT_TRUE(h.Events().empty());
}

// In a child with the log on: an end-game and a chat message whose texts fill their
// fields, each read from its datagram into a message holding other bytes after them.
void ReceiveTextsThatFillTheirFields(const std::string& dir)
{
    setenv("rollback_log", "true", 1);
    setenv("rollback_log_file", "true", 1);
    if (chdir(dir.c_str()) != 0) _exit(3);
    Harness h;
    auto header = [](uint8_t* out, uint8_t type, uint32_t id) {
        std::memcpy(out, "bvxrelay\x01\x08\x00", 11);
        out[11] = type;
        std::memcpy(out + 12, &id, 4);
    };
    uint8_t endGame[16 + kRelayTextSize];
    header(endGame, UdpRelayMsg::EndGame, 1);
    std::memset(endGame + 16, 'E', kRelayTextSize);
    UdpRelayMsg ended;
    ended.room_size = 'R';     // the field after the text in the message
    ended.player_index = 'R';
    if (!ReadUdpRelayMsg(endGame, int(sizeof endGame), ended)) _exit(4);
    h.relay.OnMsg(&ended);

    uint8_t chat[28 + kRelayChatSize];
    header(chat, UdpRelayMsg::ChatMsg, 2);
    const int32_t fields[3] = {2, -1, 0};   // sender, addressee, sequence
    std::memcpy(chat + 16, fields, sizeof fields);
    std::memset(chat + 28, 'C', kRelayChatSize);
    UdpRelayMsg said;
    std::memset(said.text, 'X', sizeof said.text);  // a longer text read into it before
    if (!ReadUdpRelayMsg(chat, int(sizeof chat), said)) _exit(5);
    h.relay.OnMsg(&said);
    _exit(0);
}

// The server's texts fill their fields on the wire and need not end in a zero: each is
// logged up to its field's end, and nothing after it in the message is printed with it.
TEST(RollbackRelayProtocolDeath, TextsThatFillTheirFieldsAreLoggedWithinThem)
{
    const std::string dir = rollback_log_file::LogFolder("rollback_relay_texts");
    EXPECT_EXIT(ReceiveTextsThatFillTheirFields(dir), testing::ExitedWithCode(0), "");
    const std::string log = rollback_log_file::OnlyLogFile(dir);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.find(" : relay-recv end-game (message: " + std::string(kRelayTextSize, 'E') + ").\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" : relay-recv chat-msg (content: " + std::string(kRelayChatSize, 'C') + ", src: 2, dest: -1).\n"),
              std::string::npos)
        << log;
}

// A relay server on a loopback port of its own. Each round of Serve reads every datagram
// waiting: the test's look at it comes first (true: taken, no answer); then pings get
// their pongs and the first room request the answer of a room of roomSize, every player
// connected.
class FakeRelay {
public:
    explicit FakeRelay(int roomSize) : m_roomSize(roomSize)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        m_ok = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
               getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &len) == 0;
        m_port = ntohs(at.sin_port);
        if (m_ok) fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~FakeRelay()
    {
        if (m_fd >= 0) close(m_fd);
    }
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;
    bool Ok() const { return m_ok; }
    uint16_t Port() const { return m_port; }
    bool Answered() const { return m_answered; }
    // Starts the session's game through this server, as the three tests all do.
    int Start(Session& session, toy::Game& game) const
    {
        return session.start_relay(&game, "toy", 1, 7, "127.0.0.1", m_port, 1, "00000000-0000-0000-0000-000000000001",
                                   false, false);
    }

    template <class Look>
    void Serve(Look look)
    {
        uint8_t in[kMaxDatagram];
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        for (ssize_t n; (n = recvfrom(m_fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &from_len)) > 0;) {
            if (look(in, int(n))) continue;
            UdpRelayMsg msg;
            if (!ReadUdpRelayMsg(in, int(n), msg)) continue;
            UdpRelayMsg reply;
            if (msg.type == UdpRelayMsg::Ping) {
                reply.type = UdpRelayMsg::Pong;
                reply.ping = msg.ping;
            } else if (msg.type == UdpRelayMsg::RequestInfo && !m_answered) {
                reply.type = UdpRelayMsg::ResponseInfo;
                reply.message_id = 1;
                reply.room_size = m_roomSize;
                reply.player_index = 0;
                reply.late_join_frame = -1;
                reply.connected_mask = (1 << m_roomSize) - 1;
                m_answered = true;
            } else {
                continue;
            }
            uint8_t out[kMaxDatagram];
            const int size = WriteUdpRelayMsg(reply, out);
            sendto(m_fd, out, size_t(size), 0, reinterpret_cast<sockaddr*>(&from), from_len);
        }
    }
    void Serve()
    {
        Serve([](const uint8_t*, int) { return false; });
    }

private:
    int m_fd = -1;
    int m_roomSize;
    uint16_t m_port = 0;
    bool m_ok = false;
    bool m_answered = false;
};

// The backend hands on the relay's events only once the relay is connected: the poll
// in which the room answer arrives only pumps, and the next one raises 1009.
TEST(RollbackRelayBackend, TheRoomAnswerIsHandledAtTheNextPoll)
{
    FakeRelay relay(2);
    ASSERT_TRUE(relay.Ok());
    Session session;
    toy::Game game(session, 2, 1);
    ASSERT_EQ(relay.Start(session, game), 0);
    // Answer every ping with a pong until the room is asked for, then answer the room.
    for (int round = 0; round < 400 && !relay.Answered(); ++round) {
        session.idle();
        relay.Serve();
        usleep(2000);
    }
    ASSERT_TRUE(relay.Answered());
    usleep(2000);
    session.idle();   // takes the answer in: the relay is connected now
    EXPECT_EQ(game.Count(kEventRelayConnected), 0);
    session.idle();
    EXPECT_EQ(game.Count(kEventRelayConnected), 1);
    session.close();
}

// Once every link runs, the start-game request goes to the server once: the relay
// resends that one message until it is acknowledged, so the polls after it make no
// new requests (each new one would be a second start for the server to agree on).
TEST(RollbackRelayBackend, TheStartGameRequestIsMadeOnce)
{
    FakeRelay relay(1);
    ASSERT_TRUE(relay.Ok());
    Session session;
    toy::Game game(session, 1, 1);
    ASSERT_EQ(relay.Start(session, game), 0);
    // A room of this side alone: nothing to synchronise with, so the start is asked for
    // as soon as the room is known. The request is never acknowledged.
    std::vector<uint32_t> requests;   // message ids, each once
    int sent = 0, rounds_after = 0;
    for (int round = 0; round < 400 && rounds_after < 40; ++round) {
        session.idle();
        relay.Serve([&](const uint8_t* in, int n) {
            UdpRelayMsg msg;
            if (!ReadUdpRelayMsg(in, n, msg) || msg.type != UdpRelayMsg::StartGameRequest) return false;
            ++sent;
            if (std::find(requests.begin(), requests.end(), msg.message_id) == requests.end())
                requests.push_back(msg.message_id);
            return true;
        });
        if (!requests.empty()) ++rounds_after;
        usleep(2000);
    }
    ASSERT_TRUE(relay.Answered());
    EXPECT_GT(sent, 1) << "the relay resends the request it was not told the server has";
    EXPECT_EQ(requests.size(), 1u);
    session.close();
}

// Once the room is known every player gets an endpoint that synchronises through the
// relay, this side's own too (which is then made inactive): the relay sees a sync
// request for each slot of the room.
TEST(RollbackRelayBackend, EveryPlayerOfTheRoomIsAddedThroughTheRelay)
{
    FakeRelay relay(2);
    ASSERT_TRUE(relay.Ok());
    Session session;
    toy::Game game(session, 2, 1);
    ASSERT_EQ(relay.Start(session, game), 0);
    bool slots[2] = {false, false};
    for (int round = 0; round < 400 && !(slots[0] && slots[1]); ++round) {
        session.idle();
        relay.Serve([&](const uint8_t* in, int n) {
            if (n < 12 || std::memcmp(in, "bvxrelay", 8) == 0) return false;
            if (in[9] == 1 && in[4] < 2) slots[in[4]] = true;   // a sync request and its slot
            return true;
        });
        usleep(2000);
    }
    EXPECT_TRUE(slots[0]);   // this side's own player
    EXPECT_TRUE(slots[1]);
    session.close();
}

}  // namespace
