// Peer-to-peer sessions through a relay server written in Python from the relay
// protocol's description (tests/data/rollback/relay.py): players join a room, agree
// the start, play with rollbacks, report checksums, serve a late joiner its game
// state, and push confirmed inputs to a spectator.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "rollback/rollback_p2p.h"
#include "rollback/rollback_relay.h"
#include "rollback/rollback_spectator.h"
#include "rollback/toy_game.h"
#include "support/python_peer.h"
#include "support/suite_paths.h"

using namespace Rollback;

namespace {

constexpr int kInputSize = 2;

const char* kTokens[] = {"00000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-000000000002",
                         "00000000-0000-0000-0000-000000000003", "00000000-0000-0000-0000-000000000004"};

// One player: its session, its game, and the handle the relay gave it.
struct Peer {
    Session session;
    std::unique_ptr<toy::Game> game;
    int handle = -1;
    bool running = false;

    Peer(int num_players, int relay_port, int index)
    {
        game = std::make_unique<toy::Game>(session, num_players, kInputSize);
        EXPECT_EQ(session.start_relay(game.get(), "toy", kInputSize, 7, "127.0.0.1", uint16_t(relay_port), 1,
                                      kTokens[index], false, false),
                  0);
        session.set_report_checksum(true);
    }
    ~Peer() { session.close(); }

    Peer2PeerBackend* backend() { return dynamic_cast<Peer2PeerBackend*>(session.backend_for_tests()); }

    static uint8_t Value(int frame, int player, int byte)
    {
        return uint8_t((frame * 13 + player * 7 + byte * 3) ^ (frame >> 4));
    }

    // One turn of the game loop; stops adding frames at `last`.
    void Turn(int last)
    {
        session.idle();
        for (const Event& e : game->events) {
            if (e.code == kEventRelayConnected) handle = e.u.relay_connected.local_player;
            if (e.code == kEventRunning) running = true;
        }
        if (!running || handle < 0 || game->state.frame >= last) return;
        const int frame = game->state.frame;
        uint8_t input[kInputSize];
        for (int i = 0; i < kInputSize; ++i) input[i] = Value(frame, handle, i);
        const int added = session.add_local_input(handle, input, kInputSize);
        if (added == kResultOk) game->RunFrame();
    }
};

struct Watcher {
    Session session;
    std::unique_ptr<toy::Game> game;
    Watcher(int num_players, unsigned short local_port, unsigned short host_port)
    {
        game = std::make_unique<toy::Game>(session, num_players, kInputSize);
        char host[] = "127.0.0.1";
        EXPECT_EQ(session.start_spectating(game.get(), "toy", num_players, kInputSize, local_port, host, host_port), 0);
    }
    ~Watcher() { session.close(); }
    void Turn(int last)
    {
        session.idle();
        if (game->state.frame < last) game->RunFrame();
    }
};

unsigned short FreeUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One file per process: copies of these tests may run side by side.
std::string ReportPath(const char* name)
{
    return testing::TempDir() + "rollback_relay_" + name + "_" + std::to_string(getpid()) + ".json";
}

// A relay session started with no relay answering it, and its backend: the events a
// test hands the backend stand for the relay's answers.
Peer2PeerBackend* StartUnanswered(Session& session, toy::Game& game, const char* token)
{
    if (session.start_relay(&game, "toy", kInputSize, 7, "127.0.0.1", FreeUdpPort(), 1, token, false, false) != 0)
        return nullptr;
    return dynamic_cast<Peer2PeerBackend*>(session.backend_for_tests());
}

// The relay's answer with the room.
UdpRelayProtocol::Event Connected(int roomSize, int playerIndex, int connectedMask, int lateJoinFrame = -1)
{
    UdpRelayProtocol::Event connected;
    connected.type = UdpRelayProtocol::Event::kConnected;
    connected.room_size = roomSize;
    connected.player_index = playerIndex;
    connected.late_join_frame = lateJoinFrame;
    connected.connected_mask = connectedMask;
    return connected;
}

// The frames whose last saved state every game agrees on must all match.
int CompareSavedStates(const std::vector<const toy::Game*>& games, int from, int to)
{
    int compared = 0;
    for (int f = from; f <= to; ++f) {
        const auto first = games[0]->saved_checksums.find(f);
        if (first == games[0]->saved_checksums.end()) continue;
        for (const toy::Game* g : games) {
            const auto it = g->saved_checksums.find(f);
            if (it == g->saved_checksums.end()) continue;
            EXPECT_EQ(it->second, first->second) << "frame " << f;
            if (it->second != first->second) return compared;
        }
        ++compared;
    }
    return compared;
}

TEST(RollbackRelay, TwoPlayersAgreeOnEveryConfirmedFrame)
{
    const std::string report = ReportPath("two");
    int last_confirmed = 0;
    std::vector<std::unique_ptr<Peer>> peers;
    {
        PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py",
                         {"--room", "2", "--players", "2", "--report", report, "--seconds", "120"});
        ASSERT_GT(relay.Port(), 0);
        for (int i = 0; i < 2; ++i) peers.push_back(std::make_unique<Peer>(2, relay.Port(), i));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& p : peers) p->Turn(1000);
            if (peers[0]->game->state.frame >= 1000 && peers[1]->game->state.frame >= 1000 &&
                peers[0]->session.get_last_confirmed_frame() >= 990 && peers[1]->session.get_last_confirmed_frame() >= 990)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_EQ(peers[0]->game->state.frame, 1000);
        ASSERT_EQ(peers[1]->game->state.frame, 1000);
        EXPECT_NE(peers[0]->handle, peers[1]->handle);
        last_confirmed = std::min(peers[0]->session.get_last_confirmed_frame(), peers[1]->session.get_last_confirmed_frame());
    }
    EXPECT_GT(CompareSavedStates({peers[0]->game.get(), peers[1]->game.get()}, 0, last_confirmed), 900);
    const std::string json = ReadFile(report);
    std::remove(report.c_str());
    EXPECT_NE(json.find("\"mismatches\": []"), std::string::npos) << json.substr(0, 400);
    EXPECT_EQ(json.find("\"compared\": 0,"), std::string::npos) << json.substr(0, 400);
    Stats& stats = peers[0]->session.stats();
    EXPECT_EQ(stats.local_handle, peers[0]->handle);
    EXPECT_EQ(stats.num_peers, 1);
}

// The joiner's game state is that of its join frame, or of the frame before (then the
// joiner runs that frame again, and hears of its own join as it ends).
// latency: ms added to every message of the second player once it plays, so that the
// first player (who serves the state) runs ahead of that player's inputs.
void PlayWithALateJoiner(bool stateBeforeJoin, int latency = 0)
{
    constexpr int kFrames = 3000;
    const std::string report = ReportPath(stateBeforeJoin ? (latency ? "four_late" : "four_before") : "four");
    std::vector<std::unique_ptr<Peer>> peers;
    std::unique_ptr<Watcher> watcher;
    int joined_at = -1;
    int last_confirmed = 0;
    {
        PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py",
                         {"--room", "4", "--players", "3", "--join-frame", "500", "--report", report, "--seconds",
                          "240", stateBeforeJoin ? "--state-before-join" : "--players=3"});
        ASSERT_GT(relay.Port(), 0);
        for (int i = 0; i < 3; ++i) peers.push_back(std::make_unique<Peer>(4, relay.Port(), i));
        const unsigned short watcher_port = FreeUdpPort();
        Player spectator{kPlayerSpectator, 0, htonl(INADDR_LOOPBACK), watcher_port};
        int unused = -1;
        ASSERT_EQ(peers[0]->session.add_player(spectator, unused), 0);
        watcher = std::make_unique<Watcher>(4, watcher_port, peers[0]->backend()->LocalPort());

        // The starters wait at frame 450 until the joiner is connected. The relay sends the
        // join (for frame 500 or later) to every starter before it answers the joiner, so each
        // starter has it queued before it passes that frame: however slow the machine, none is
        // past the join frame when its join arrives (which it would then drop, as it must,
        // and go on without the joiner while the others wait for it).
        constexpr int kHoldFrame = 450;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(200);
        while (std::chrono::steady_clock::now() < end) {
            const bool joined = peers.size() == 4 && peers[3]->handle >= 0;
            if (latency > 0 && peers[1]->game->state.frame == 100) peers[1]->session.set_extra_network_latency(latency);
            for (size_t i = 0; i < peers.size(); ++i) peers[i]->Turn(i == 3 || joined ? kFrames : kHoldFrame);
            watcher->Turn(kFrames);
            if (peers.size() == 3 && peers[0]->game->state.frame >= 400)
                peers.push_back(std::make_unique<Peer>(4, relay.Port(), 3));
            bool done = watcher->game->state.frame >= kFrames;
            for (auto& p : peers) done = done && p->game->state.frame >= kFrames;
            if (done) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        for (auto& p : peers) EXPECT_EQ(p->game->state.frame, kFrames) << p->handle;
        EXPECT_EQ(watcher->game->state.frame, kFrames);
        ASSERT_EQ(peers.size(), 4u);
        for (const Event& e : peers[0]->game->events)
            if (e.code == kEventPlayerJoined) joined_at = e.u.joined.frame;
        last_confirmed = kFrames;
        for (auto& p : peers) last_confirmed = std::min(last_confirmed, p->session.get_last_confirmed_frame());
    }
    EXPECT_GE(joined_at, 500);
    EXPECT_EQ(peers[3]->handle, 3);
    // A join is raised for every player whose start frame it is, the joiner's own too,
    // as the frame before ends: the joiner runs that frame only from a state before it.
    int own_join = -1;
    for (const Event& e : peers[3]->game->events)
        if (e.code == kEventPlayerJoined && e.u.joined.player == 3) own_join = e.u.joined.frame;
    EXPECT_EQ(own_join, stateBeforeJoin ? joined_at : -1);
    // Everyone, the spectator included, agrees on every frame from the start...
    std::vector<const toy::Game*> starters{peers[0]->game.get(), peers[1]->game.get(), peers[2]->game.get(),
                                           watcher->game.get()};
    EXPECT_GT(CompareSavedStates(starters, 0, last_confirmed), kFrames - 100);
    const std::string json = ReadFile(report);
    std::remove(report.c_str());
    // ...and the late joiner agrees from its join frame on, also when it ran the frame
    // before again (its peers' links to it carry their inputs of that frame).
    EXPECT_GT(CompareSavedStates({peers[0]->game.get(), peers[3]->game.get()}, joined_at, last_confirmed),
              kFrames - joined_at - 100);
    EXPECT_NE(json.find("\"mismatches\": []"), std::string::npos) << json.substr(0, 400);
    EXPECT_EQ(json.find("\"state_slices\": 0,"), std::string::npos) << json.substr(0, 400);
    EXPECT_EQ(json.find("\"compared\": 0,"), std::string::npos) << json.substr(0, 400);
}

TEST(RollbackRelay, ThreePlayersASpectatorAndALateJoiner) { PlayWithALateJoiner(false); }
TEST(RollbackRelay, ALateJoinerFromTheStateBeforeItsJoinFrame) { PlayWithALateJoiner(true); }
// The state served is one every input of the frames before it has confirmed, not one run
// on predictions of the slow player's inputs.
TEST(RollbackRelay, ALateJoinerGetsAConfirmedStateFromAPlayerAhead) { PlayWithALateJoiner(true, 30); }

// A late joiner (frame 500) loads a game state of its frame or of the frame before; an
// older one is dropped, and so is one from ahead, which a load and re-run cannot reach.
TEST(RollbackRelay, AJoinerLoadsOnlyAStateItCanRunFrom)
{
    struct Case {
        int frame;
        bool loaded;
    };
    for (const Case& c : {Case{498, false}, Case{499, true}, Case{500, true}, Case{510, false}}) {
        SCOPED_TRACE(c.frame);
        Session session;
        toy::Game game(session, 2, kInputSize);
        // No relay answers: the events below stand for its answers.
        auto* backend = StartUnanswered(session, game, kTokens[1]);
        ASSERT_NE(backend, nullptr);
        UdpRelayProtocol::Event connected = Connected(2, 1, 3, 500);
        backend->OnUdpRelayProtocolEvent(connected);
        ASSERT_EQ(backend->FrameCount(), 500);
        toy::State sent;
        sent.frame = c.frame;
        sent.x[0] = 77;
        UdpRelayProtocol::Event state;
        state.type = UdpRelayProtocol::Event::kGameState;
        state.frame = c.frame;
        state.compressed = false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&sent);
        state.data.assign(bytes, bytes + sizeof sent);
        backend->OnUdpRelayProtocolEvent(state);
        EXPECT_EQ(game.loads, c.loaded ? 1 : 0);
        EXPECT_EQ(game.state.x[0], c.loaded ? 77 : 0);
        // Loaded, the joiner stands on the state's frame (the frame before is run once
        // the game runs); dropped, it waits on its join frame for a state it can use.
        EXPECT_EQ(backend->FrameCount(), c.loaded ? c.frame : 500);
        session.close();
    }
}

// The frame rate the endpoints are given is the average of the last ten samples, one
// every 30 frames, each the frames since the last sample over the milliseconds since
// it. A sample over no elapsed millisecond is not taken: its rate has no int.
TEST(RollbackRelay, FrameRateSamplesSkipAnIntervalOfNoTime)
{
    Session session;
    toy::Game game(session, 2, kInputSize);
    auto* backend = StartUnanswered(session, game, kTokens[0]);
    ASSERT_NE(backend, nullptr);
    struct Case {
        int frame;
        uint32_t now;
        int average;                                 // of the ten samples afterwards
    };
    const Case cases[] = {
        {30, 1000, 60},       // the first sample only starts the clock
        {45, 1100, 60},       // not a 30th frame
        {60, 1250, 66},       // 30 frames in 250 ms: 120, beside nine of 60
        {60, 1300, 66},       // the same frame again
        {90, 1250, 66},       // no time passed: no sample
        {120, 1500, 72},      // 30 frames since 90, in 250 ms: 120
        {150, 1625, 90},      // 240
    };
    for (const Case& c : cases) {
        backend->SampleFrameRate(c.frame, c.now);
        EXPECT_EQ(backend->AverageFrameRate(), c.average) << c.frame << " at " << c.now;
    }
    session.close();
}

// Requests the backend cannot serve are refused before they reach its tables: a player
// handle outside the room, a sync on a frame before the room (and its players) is
// known, and a drop or join naming no player of the room.
TEST(RollbackRelay, RequestsOutsideTheRoomAreRefused)
{
    Session session;
    toy::Game game(session, 2, kInputSize);
    auto* backend = StartUnanswered(session, game, kTokens[0]);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(session.sync_on_frame(false), kResultNotSynchronized);
    EXPECT_EQ(session.sync_on_frame(true), kResultNotSynchronized);
    for (const int handle : {0, 4, -1}) EXPECT_EQ(session.disconnect_player(handle), kResultPlayerOutOfRange) << handle;
    UdpRelayProtocol::Event connected = Connected(2, 0, 3);
    backend->OnUdpRelayProtocolEvent(connected);
    ASSERT_EQ(backend->NumPlayers(), 2);
    for (const int handle : {2, 4, 1000, -1})
        EXPECT_EQ(session.disconnect_player(handle), kResultPlayerOutOfRange) << handle;
    // The server's drop or join of a player the room does not have is ignored.
    for (const auto type : {UdpRelayProtocol::Event::kDropPlayer, UdpRelayProtocol::Event::kJoinPlayer}) {
        for (const int player : {2, 1000, -1}) {
            UdpRelayProtocol::Event e;
            e.type = type;
            e.player = player;
            e.frame = 50;
            backend->OnUdpRelayProtocolEvent(e);
        }
    }
    EXPECT_EQ(backend->NumPlayers(), 2);
    session.close();
}

// Only the relay server speaks the relay protocol: the same end of game from any other
// sender is not heard (no acknowledgement goes to the server), from the server it is.
TEST(RollbackRelay, RelayMessagesFromAnotherSenderAreNotHeard)
{
    auto bound = [] {
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return s;
    };
    auto portOf = [](int s) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    };
    const int server = bound(), stranger = bound();
    Session session;
    toy::Game game(session, 2, kInputSize);
    ASSERT_EQ(session.start_relay(&game, "toy", kInputSize, 7, "127.0.0.1", portOf(server), 1, kTokens[0], false, false), 0);
    auto* backend = dynamic_cast<Peer2PeerBackend*>(session.backend_for_tests());
    ASSERT_NE(backend, nullptr);

    UdpRelayMsg end;
    end.type = UdpRelayMsg::EndGame;
    end.message_id = 77;
    uint8_t bytes[kMaxDatagram];
    const int size = WriteUdpRelayMsg(end, bytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(backend->LocalPort());
    // The acknowledgements of message 77 the server has been sent since the last look.
    auto acks = [&] {
        for (int i = 0; i < 3; ++i) backend->DoPoll();
        int count = 0;
        uint8_t in[kMaxDatagram];
        for (ssize_t n; (n = recv(server, in, sizeof in, 0)) > 0;) {
            UdpRelayMsg got;
            if (ReadUdpRelayMsg(in, int(n), got) && got.type == UdpRelayMsg::MsgAck && got.ack_id == 77) ++count;
        }
        return count;
    };
    acks();
    ASSERT_EQ(sendto(stranger, bytes, size_t(size), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), size);
    EXPECT_EQ(acks(), 0);
    ASSERT_EQ(sendto(server, bytes, size_t(size), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), size);
    EXPECT_EQ(acks(), 1);
    session.close();
    close(server);
    close(stranger);
}

// A room answer the backend cannot hold (no players, more than four, a place outside
// the room) is refused as a rejected connection and makes no endpoints; a second answer
// once the room is made changes nothing.
TEST(RollbackRelay, RoomAnswersOutsideTheRoomAreRefusedAndASecondIsDropped)
{
    const struct {
        int room_size, player_index;
    } refused[] = {{0, 0}, {5, 0}, {2, 2}, {4, 4}, {3, -1}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << "room " << r.room_size << ", index " << r.player_index);
        Session session;
        toy::Game game(session, 2, kInputSize);
        auto* backend = StartUnanswered(session, game, kTokens[0]);
        ASSERT_NE(backend, nullptr);
        UdpRelayProtocol::Event connected = Connected(r.room_size, r.player_index, 0xF);
        backend->OnUdpRelayProtocolEvent(connected);
        EXPECT_EQ(game.Count(kEventRelayRejected), 1);
        EXPECT_EQ(game.Count(kEventRoomFull), 0);
        EXPECT_EQ(game.Count(kEventRelayConnected), 0);
        EXPECT_EQ(backend->NumPlayers(), 0);
        EXPECT_EQ(session.sync_on_frame(false), kResultNotSynchronized);
        session.close();
    }

    Session session;
    toy::Game game(session, 2, kInputSize);
    auto* backend = StartUnanswered(session, game, kTokens[0]);
    ASSERT_NE(backend, nullptr);
    UdpRelayProtocol::Event connected = Connected(2, 0, 3);
    backend->OnUdpRelayProtocolEvent(connected);
    ASSERT_EQ(game.Count(kEventRelayConnected), 1);
    UdpRelayProtocol::Event again = connected;
    again.room_size = 3;
    again.player_index = 2;
    again.connected_mask = 7;
    backend->OnUdpRelayProtocolEvent(again);
    EXPECT_EQ(game.Count(kEventRelayConnected), 1);
    EXPECT_EQ(game.Count(kEventRelayRejected), 0);
    EXPECT_EQ(backend->NumPlayers(), 2);
    EXPECT_EQ(backend->LocalPlayer(), 0);
    session.close();
}

// Players missing from the room's mask are disconnected, but never this side's own
// (it would play without its inputs while the peers play with them), nor a player
// whose inputs are in the game already (a late joiner's start mask of the first start).
TEST(RollbackRelay, APurgeSparesTheLocalPlayerAndPlayersAlreadyPlaying)
{
    const struct {
        const char* name;
        int late_join_frame;
        int start_mask;                      // a start-game event after the answer; 0 none
        int expected[3];                     // disconnect_player's answer per player
    } cases[] = {
        {"the answer's mask leaves out this side", -1, 0,
         {kResultOk, kResultOk, kResultPlayerDisconnected}},
        {"a start mask leaves out this side", -1, 1 << 1 | 1 << 2,
         {kResultOk, kResultOk, kResultOk}},
        {"a late joiner's start mask leaves out a player", 500, 1 << 1,
         {kResultOk, kResultOk, kResultOk}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        toy::Game game(session, 3, kInputSize);
        auto* backend = StartUnanswered(session, game, kTokens[0]);
        ASSERT_NE(backend, nullptr);
        UdpRelayProtocol::Event connected = Connected(3, 0, c.start_mask != 0 ? 7 : 1 << 1, c.late_join_frame);
        backend->OnUdpRelayProtocolEvent(connected);
        ASSERT_EQ(backend->NumPlayers(), 3);
        if (c.start_mask != 0) {
            UdpRelayProtocol::Event start;
            start.type = UdpRelayProtocol::Event::kStartGame;
            start.mask = c.start_mask;
            backend->OnUdpRelayProtocolEvent(start);
        }
        // Players 1 and 2 first: disconnecting this side's own player ends every queue.
        for (const int player : {2, 1, 0})
            EXPECT_EQ(session.disconnect_player(player), c.expected[player]) << "player " << player;
        session.close();
    }
}

// Only the local player's input of the game's input size is taken: another player's
// would go into that player's queue and out to the peers as this side's, and one of
// another size is dropped by every peer. A refused input leaves the game as it was.
TEST(RollbackRelay, OnlyTheLocalPlayersInputOfTheInputSizeIsAdded)
{
    PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py", {"--room", "2", "--players", "2", "--seconds", "60"});
    ASSERT_GT(relay.Port(), 0);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 2; ++i) peers.push_back(std::make_unique<Peer>(2, relay.Port(), i));
    auto run = [&](int last) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end &&
               (peers[0]->game->state.frame < last || peers[1]->game->state.frame < last)) {
            for (auto& p : peers) p->Turn(last);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };
    run(60);
    ASSERT_EQ(peers[0]->game->state.frame, 60);
    Peer& p = *peers[0];
    const int other = peers[1]->handle;
    uint8_t input[kInputSize + 1] = {1, 2, 3};
    struct Case {
        int handle;
        int size;
        int result;
    };
    const Case cases[] = {
        {other, kInputSize, kResultPlayerOutOfRange},
        {-1, kInputSize, kResultPlayerOutOfRange},
        {4, kInputSize, kResultPlayerOutOfRange},
        {p.handle, kInputSize - 1, kResultInvalidRequest},
        {p.handle, kInputSize + 1, kResultInvalidRequest},
    };
    const int frame = p.backend()->FrameCount();
    for (const Case& c : cases)
        EXPECT_EQ(p.session.add_local_input(c.handle, input, c.size), c.result) << c.handle << " size " << c.size;
    EXPECT_EQ(p.backend()->FrameCount(), frame);
    // The game goes on and both sides agree on it.
    run(240);
    EXPECT_EQ(peers[0]->game->state.frame, 240);
    EXPECT_EQ(peers[1]->game->state.frame, 240);
    const int confirmed = std::min(peers[0]->session.get_last_confirmed_frame(), peers[1]->session.get_last_confirmed_frame());
    EXPECT_GT(CompareSavedStates({peers[0]->game.get(), peers[1]->game.get()}, 0, confirmed), 100);
}

// A state that compresses past what the slices can carry breaks the library's invariant:
// the serving player stops at the check instead of leaving the joiner waiting for a
// state that never comes.
TEST(RollbackRelayDeath, AStateTooLargeToServeStopsTheServingPlayer)
{
    EXPECT_EXIT(
        {
            PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py",
                             {"--room", "2", "--players", "1", "--join-frame", "100", "--seconds", "60"});
            if (relay.Port() <= 0) _exit(3);
            Peer host(2, relay.Port(), 0);
            host.game->compressed_size = kMaxSlices * kMaxGameStateSliceSize + 1;
            std::unique_ptr<Peer> joiner;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (std::chrono::steady_clock::now() < end) {
                host.Turn(joiner && joiner->handle >= 0 ? 400 : 50);
                if (joiner) joiner->Turn(400);
                if (!joiner && host.game->state.frame >= 50) joiner = std::make_unique<Peer>(2, relay.Port(), 1);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            _exit(0);
        },
        testing::KilledBySignal(SIGABRT), "Assertion: compressed_size <= kMaxSlices \\* kMaxGameStateSliceSize");
}

// The game hands over a buffer for every player's input; a shorter one is the caller's
// fault and stops at the synchroniser's check.
TEST(RollbackRelayDeath, AShortInputBufferStopsAtTheCheck)
{
    EXPECT_EXIT(
        {
            PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py",
                             {"--room", "1", "--players", "1", "--seconds", "60"});
            if (relay.Port() <= 0) _exit(3);
            Peer host(1, relay.Port(), 0);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (std::chrono::steady_clock::now() < end && host.game->state.frame < 5) {
                host.Turn(5);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            uint8_t input[kInputSize] = {};
            int flags = 0;
            _exit(10 + host.session.synchronize_input(input, kInputSize - 1, flags));
        },
        testing::KilledBySignal(SIGABRT), "Assertion: size >= _config.num_players \\* _config.input_size @");
}

// A player told by another that a third disconnected at a frame long gone (frame 0, at
// frame 100 and on) disconnects it without re-running from there: that frame's state has
// left the saved ring, and loading it would stop the program at the ring's check.
TEST(RollbackRelayDeath, ADisconnectAtAFrameNoLongerSavedReRunsNothing)
{
    EXPECT_EXIT(
        {
            PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py",
                             {"--room", "3", "--players", "3", "--seconds", "60", "--forge-drop", "1,0,2,100"});
            if (relay.Port() <= 0) _exit(3);
            std::vector<std::unique_ptr<Peer>> peers;
            for (int i = 0; i < 3; ++i) peers.push_back(std::make_unique<Peer>(3, relay.Port(), i));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (std::chrono::steady_clock::now() < end && peers[0]->game->state.frame < 300) {
                for (auto& p : peers) p->Turn(300);
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            const int gone = peers[2]->handle;
            bool dropped = false;
            for (const Event& e : peers[0]->game->events) dropped |= e.code == kEventDisconnected && e.u.player.player == gone;
            _exit(peers[0]->game->state.frame < 300 ? 4 : dropped ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RollbackRelay, APlayerWhoStopsAnsweringIsInterruptedThenDropped)
{
    PythonPeer relay(std::string(TW_TEST_DATA) + "/rollback/relay.py", {"--room", "2", "--players", "2", "--seconds", "60"});
    ASSERT_GT(relay.Port(), 0);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 2; ++i) {
        peers.push_back(std::make_unique<Peer>(2, relay.Port(), i));
        EXPECT_EQ(peers.back()->session.set_disconnect_timeout(1000), 0);
        EXPECT_EQ(peers.back()->session.set_disconnect_notify_start(300), 0);
    }
    auto run = [&](int last, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && peers[0]->game->state.frame < last) {
            for (auto& p : peers) p->Turn(last);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    };
    run(200, 30);
    ASSERT_EQ(peers[0]->game->state.frame, 200);
    const int gone = peers[1]->handle;
    peers.pop_back();  // stops answering
    run(600, 30);
    EXPECT_EQ(peers[0]->game->state.frame, 600);
    int interrupted = -1, dropped = -1;
    for (size_t i = 0; i < peers[0]->game->events.size(); ++i) {
        const Event& e = peers[0]->game->events[i];
        if (e.code == kEventInterrupted && e.u.interrupted.player == gone && interrupted < 0) {
            interrupted = int(i);
            EXPECT_EQ(e.u.interrupted.ms_left, 700);
        }
        if (e.code == kEventDisconnected && e.u.player.player == gone) dropped = int(i);
    }
    EXPECT_GE(interrupted, 0);
    EXPECT_GT(dropped, interrupted);
    EXPECT_EQ(peers[0]->session.disconnect_player(gone), kResultPlayerDisconnected);
}

}  // namespace
