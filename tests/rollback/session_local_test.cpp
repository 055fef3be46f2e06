// Sessions without a network: the front object's forwarding, the single-player and
// sync-test backends, the checksum peers compare, and a toy deterministic game run
// for thousands of sync-test frames, with and without planted non-determinism.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rollback/rollback_backend_local.h"
#include "rollback/rollback_session.h"
#include "rollback/rollback_sync.h"
#include "rollback/toy_game.h"

using namespace Rollback;

namespace {

// Published Fletcher-32 vectors and the ones of the checksum's own definition.
TEST(RollbackChecksum, Fletcher32Vectors)
{
    // The two one-valued cases differ in their high half: bytes 01 00 give 0x0001, a lone 01 gives
    // 0x0000. An odd last byte is therefore not always the same as padding the buffer with a zero.
    struct Case {
        // A std::string built with an explicit length keeps embedded zero bytes, so "\x01\x00"
        // really is two bytes long. Words count as signed: FF FF is -1, which is 0xFFFE modulo
        // 65535, where an unsigned 0xFFFF would leave the sums unchanged.
        std::string bytes;
        uint32_t expected;
    } cases[] = {
        {"abcde", 0xF04FC729u},
        {"abcdef", 0x56502D2Au},
        {"abcdefgh", 0xEBE19591u},
        {"abc", 0xC52562C4u},
        {std::string("\x01\x00", 2), 0x00010001u},
        {std::string("\x01", 1), 0x00000001u},
        {std::string("\xFF\xFF", 2), 0xFFFEFFFEu},
        {"", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fletcher32_checksum(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
}

// Longer than one block of 360 words: the same as a plain modular Fletcher over
// positive words (a second, independent form of the sums).
TEST(RollbackChecksum, LongBuffersMatchTheModularForm)
{
    // 5001 bytes are 2500 words and one odd byte: six full blocks of 360, a partial block of 340
    // words, and the tail.
    std::vector<uint8_t> data(5001);
    // Masking with 0x7F keeps the high byte of each word below 0x80, so no word exceeds 0x7F7F.
    // Signed and unsigned readings then agree, which the unsigned reference sums below depend on.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 37 + 11) & 0x7F);  // positive words
    uint64_t s1 = 0, s2 = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        s1 = (s1 + (data[i] | (data[i + 1] << 8))) % 65535;
        s2 = (s2 + s1) % 65535;
    }
    // The loop stops at i = 5000, so the last byte is still unread. It enters as a word of its own
    // with a zero high byte.
    s1 = (s1 + data.back()) % 65535;
    s2 = (s2 + s1) % 65535;
    const uint32_t ours = fletcher32_checksum(data.data(), data.size());
    // The checksum writes a zero remainder as 0xFFFF, while the % operator yields 0, so the
    // reference is mapped before comparing.
    EXPECT_EQ(ours >> 16, s2 == 0 ? 0xFFFFu : uint32_t(s2));
    EXPECT_EQ(ours & 0xFFFF, s1 == 0 ? 0xFFFFu : uint32_t(s1));
}

// Full blocks of the largest and smallest words carry the sums past 32 bits; the
// expected values come from a Python model of the sums wrapping at 32 bits.
TEST(RollbackChecksum, SumsWrapOnLargeWords)
{
    // A wrap moves a sum by 2^32, which leaves 1 modulo 65535, so wrapped results differ from the
    // modular ones. For 360 words of 0x7FFF the modular form gives a high half of 0x8115, and the
    // expected value has 0x8114. Replacing the sums with a plain modular version would break these
    // cases.
    struct Case {
        uint16_t word;
        size_t words;
        // The odd byte counts as unsigned. After 361 words of 0x8000 the low sum is 0x7F4B, and
        // adding 255 gives the expected 0x804A; read as -1 it would give 0x7F4A.
        int odd_byte;                             // -1: even length
        uint32_t expected;
    } cases[] = {
        {0x7FFF, 360, -1, 0x8114FF4Bu},
        {0x7FFF, 720, -1, 0x0508FE97u},
        {0x8000, 360, -1, 0x8115FF4Bu},
        {0x8000, 361, 0xFF, 0x80AB804Au},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        for (size_t i = 0; i < c.words; ++i) {
            // Low byte first, the order in which the checksum's words are laid out.
            data.push_back(uint8_t(c.word & 0xFF));
            data.push_back(uint8_t(c.word >> 8));
        }
        if (c.odd_byte >= 0) data.push_back(uint8_t(c.odd_byte));
        EXPECT_EQ(fletcher32_checksum(data.data(), data.size()), c.expected) << std::hex << c.word << " x" << c.words;
    }
}

// A state received from another player replaces the saved frame's state first and its
// extra buffer after: the listener sees free, allocate, free.
TEST(RollbackSync, ReceivedStateReplacesStateThenExtra)
{
    // Logs buffer traffic as text so that the order of calls can be compared as one list. The real
    // work still goes to toy::Game, which keeps live_buffers correct.
    struct Recorder : toy::Game {
        using toy::Game::Game;
        std::vector<std::string> calls;
        unsigned char* state_buffer = nullptr;
        unsigned char* extra_buffer = nullptr;
        bool save_game_state(unsigned char*& buf, int& size, unsigned char*& extra, int& extra_size) override
        {
            toy::Game::save_game_state(buf, size, extra, extra_size);
            // Adds an extra buffer to the saved frame, so that there is one to release when the
            // received state arrives. Going through allocate_buffer keeps it in the listener's
            // count.
            extra = allocate_buffer(4);
            extra_size = 4;
            // The addresses are how free_buffer tells the two buffers apart. Only the latest save
            // is remembered, which is enough here because the test saves a single frame.
            state_buffer = buf;
            extra_buffer = extra;
            return true;
        }
        unsigned char* allocate_buffer(unsigned size) override
        {
            calls.push_back("allocate");
            return toy::Game::allocate_buffer(size);
        }
        void free_buffer(unsigned char* b) override
        {
            calls.push_back(b == state_buffer ? "free state" : b == extra_buffer ? "free extra" : "free other");
            toy::Game::free_buffer(b);
        }
    };
    Session session;
    Recorder game(session, 1, 1);
    ConnectStatus status[1];
    {
        // The inner scope destroys Sync before live_buffers is checked, and while the listener it
        // points to is still alive.
        Sync sync(status);
        Sync::Config config{};
        config.listener = &game;
        config.num_prediction_frames = 8;
        config.num_players = 1;
        config.input_size = 1;
        sync.Init(config);
        sync.SaveCurrentFrame();
        // Drops the allocations made by the save, leaving only what SetSavedState does.
        game.calls.clear();
        const char data[3] = {1, 2, 3};
        sync.SetSavedState(0, 0, data, 3);
        // There is one allocation for two frees: the received state gets a new buffer, but nothing
        // replaces the extra one, hence the null pointer checked next.
        EXPECT_EQ(game.calls, (std::vector<std::string>{"free state", "allocate", "free extra"}));
        EXPECT_EQ(sync.GetSavedState(0).extra, nullptr);
        EXPECT_EQ(sync.GetSavedState(0).state_size, 3);
    }
    EXPECT_EQ(game.live_buffers, 0);
}

TEST(RollbackSession, WithoutBackendEveryCallAnswersOne)
{
    Session s;
    Player p{kPlayerLocal, 1, 0, 0};
    int handle = 0, flags = 0;
    char buf[8] = {};
    NetworkStats ns{};
    // Elements of a braced list are evaluated left to right, so close() runs last. Both overloads
    // of set_player_prefs are covered.
    const int results[] = {
        s.add_player(p, handle), s.add_local_input(0, buf, 1), s.synchronize_input(buf, 1, flags),
        s.disconnect_player(0), s.advance_frame(), s.get_network_stats(0, ns), s.set_frame_delay(2),
        s.set_disconnect_timeout(1), s.set_disconnect_notify_start(1), s.set_report_checksum(true),
        s.use_random_input(true), s.sync_on_frame(true), s.start_game(), s.send_chat_message("hi", -1),
        s.set_player_prefs(buf, 1), s.set_player_prefs(buf, 1, 0), s.set_extra_network_latency(5), s.idle(),
        s.close(),
    };
    for (const int r : results) EXPECT_EQ(r, kResultNoBackend);
    // This call returns a frame number, not a result code, so having no backend shows as -1.
    EXPECT_EQ(s.get_last_confirmed_frame(), -1);
}

TEST(RollbackSession, StartingAnotherKindReplacesTheBackend)
{
    Session s;
    toy::Game game(s, 1, 1);
    ASSERT_EQ(s.start_singleplayer(&game, false, false), 0);
    // Kept only for the address comparison below and never dereferenced, since the second start
    // replaces this backend.
    Backend* first = s.backend_for_tests();
    ASSERT_EQ(s.start_synctest(&game, "toy", 2, 1, false, false), 0);
    EXPECT_NE(s.backend_for_tests(), first);
    EXPECT_NE(dynamic_cast<SyncTestBackend*>(s.backend_for_tests()), nullptr);
    EXPECT_EQ(s.close(), 0);
    // The first close removes the backend, so a second one gets the same answer as a session that
    // was never started.
    EXPECT_EQ(s.close(), kResultNoBackend);
    EXPECT_EQ(game.live_buffers, 0);  // the sync test's saved frames went back to the listener
}

TEST(RollbackSession, BackendDefaults)
{
    Session session;
    toy::Game game(session, 1, 1);
    SinglePlayerBackend b(&game, false, false);
    NetworkStats ns{};
    Stats st;
    // A nonzero marker, so that an UpdateStats that cleared the field would be noticed.
    st.relay_ping = 77;
    EXPECT_EQ(b.DisconnectPlayer(0), 0);
    EXPECT_EQ(b.GetNetworkStats(ns, 0), 0);
    const int unsupported[] = {b.SetFrameDelay(1),         b.SetDisconnectTimeout(1), b.SetDisconnectNotifyStart(1),
                               b.SetReportChecksum(true),  b.UseRandomInput(true),    b.SetPlayerToken("x"),
                               b.SetExtraNetworkLatency(1), b.SetPlayerPrefs(nullptr, 0, 1)};
    for (const int r : unsupported) EXPECT_EQ(r, kResultNotSupported);
    b.UpdateStats(st);
    EXPECT_EQ(st.relay_ping, 77);
}

TEST(RollbackSinglePlayer, ManualStartRaisesRunningOnceAfterStartGame)
{
    Session s;
    toy::Game game(s, 1, 1);
    // The second argument asks for a manual start: idling alone must not raise the running event,
    // and input is refused until start_game.
    s.start_singleplayer(&game, true, false);
    s.idle();
    s.idle();
    EXPECT_EQ(game.Count(kEventRunning), 0);
    uint8_t one = 1;
    EXPECT_EQ(s.add_local_input(0, &one, 1), kResultNotSynchronized);
    EXPECT_EQ(s.start_game(), 0);
    s.idle();
    // The second idle shows that the event is raised once and not on each idle.
    s.idle();
    EXPECT_EQ(game.Count(kEventRunning), 1);
}

TEST(RollbackSinglePlayer, PreferencesGateTheStart)
{
    Session s;
    toy::Game game(s, 1, 1);
    s.start_singleplayer(&game, false, true);
    std::vector<char> prefs(801, 'p');
    EXPECT_EQ(s.start_game(), kResultInvalidRequest);
    // 800 bytes is the longest accepted length. The refused 801 must not raise an event, which the
    // count of 1 below confirms.
    EXPECT_EQ(s.set_player_prefs(prefs.data(), 801), kResultPrefsTooLong);
    EXPECT_EQ(s.set_player_prefs(prefs.data(), 800), 0);
    ASSERT_EQ(game.Count(kEventPlayerPrefs), 1);
    EXPECT_EQ(game.events.back().u.prefs.length, 800);
    EXPECT_EQ(s.start_game(), 0);
    s.idle();
    EXPECT_EQ(game.Count(kEventRunning), 1);
    // Preferences are accepted only before the game runs; even a short one is refused now.
    EXPECT_EQ(s.set_player_prefs(prefs.data(), 4), kResultInvalidRequest);
}

TEST(RollbackSinglePlayer, InputsOfAFrameAreOredAndClearedAfterIt)
{
    Session s;
    toy::Game game(s, 1, 1);
    s.start_singleplayer(&game, false, false);
    Player p{kPlayerLocal, 2, 0, 0};
    int handle = -1;
    // Player numbers start at 1 and handles at 0. With one player, number 2 is out of range and
    // number 1 gets handle 0.
    EXPECT_EQ(s.add_player(p, handle), kResultPlayerOutOfRange);
    p.player_num = 1;
    EXPECT_EQ(s.add_player(p, handle), 0);
    EXPECT_EQ(handle, 0);
    s.idle();
    uint8_t a = 0x01, b = 0x02, got = 0;
    int flags = -1;
    s.add_local_input(0, &a, 1);
    s.add_local_input(0, &b, 1);
    s.synchronize_input(&got, 1, flags);
    EXPECT_EQ(got, 0x03);
    EXPECT_EQ(flags, 0);
    // Reading the inputs does not confirm a frame; advance_frame does, moving the answer from -1
    // to 0.
    EXPECT_EQ(s.get_last_confirmed_frame(), -1);
    s.advance_frame();
    EXPECT_EQ(s.get_last_confirmed_frame(), 0);
    // Nothing was added since the advance, so a leftover 0x03 here would mean that the old frame's
    // input leaked into the new one.
    s.synchronize_input(&got, 1, flags);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(s.send_chat_message("hello", 3), 0);
    EXPECT_STREQ(game.events.back().u.chat.text, "hello");
    EXPECT_EQ(game.events.back().u.chat.to, 3);
}

// Player 1's input as the test gives it; the others random while random input is on.
void RunSyncTest(toy::Game& game, int frames, bool vary_local)
{
    // Idle comes first because input is refused until the session is running. The frame number
    // restarts at 0 with each call, so varied input repeats from call to call. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    for (int f = 0; f < frames; ++f) {
        game.session.idle();
        // Room for four bytes, so input_size must not exceed 4.
        uint8_t local[4];
        for (int i = 0; i < game.input_size; ++i) local[i] = vary_local ? uint8_t(f * 7 + i) : 0x77;
        ASSERT_EQ(game.session.add_local_input(0, local, game.input_size), 0);
        ASSERT_TRUE(game.RunFrame());
    }
}

TEST(RollbackSyncTest, ToyGameRunsTenThousandFramesWithoutMismatch)
{
    for (const int players : {1, 2, 4}) {
        Session s;
        toy::Game game(s, players, 3);
        ASSERT_EQ(s.start_synctest(&game, "toy", players, 3, false, false), 0);
        testing::internal::CaptureStderr();
        RunSyncTest(game, 10000, true);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << players;
        EXPECT_TRUE(game.logged_states.empty());
        EXPECT_EQ(game.state.frame, 10000);
        // The counter covers replays only: 10000 frames played forward give 9999.
        EXPECT_EQ(game.advances, 9999);  // every frame but the first is replayed once
        EXPECT_EQ(s.get_last_confirmed_frame(), 9999);
        s.close();
        EXPECT_EQ(game.live_buffers, 0);
    }
}

TEST(RollbackSyncTest, PlantedNonDeterminismIsReportedAtItsFrame)
{
    for (const int plant : {1, 57, 4321}) {
        Session s;
        toy::Game game(s, 2, 1);
        // The mismatch is reported one frame after the plant: with 57 the message names frame 58.
        game.plant_at = plant;
        s.start_synctest(&game, "toy", 2, 1, false, false);
        testing::internal::CaptureStderr();
        RunSyncTest(game, 5000, true);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string expected = "Checksum for frame " + std::to_string(plant + 1) + " does not match saved (";
        // rfind with position 0 can match only at the very start, which makes this a starts-with
        // test.
        EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
        // A single line even when the plant is at frame 1 and thousands of frames follow.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(game.logged_states, (std::vector<std::string>{"state-original.log", "state-rollback.log"}));
        EXPECT_EQ(game.diffs, 1);
    }
}

// An input read whose buffer does not fit one frame's inputs is refused, not overrun.
TEST(RollbackLocalBackends, InputReadsThatDoNotFitAreRefused)
{
    // Larger than every size requested below, so the buffer itself always covers the read.
    std::vector<uint8_t> in(64, 0xAB);
    int flags = -1;
    {
        Session s;
        toy::Game game(s, 1, 2);
        s.start_singleplayer(&game, false, false);
        s.idle();
        EXPECT_EQ(s.synchronize_input(in.data(), 31, flags), 11);   // past the 30-byte record
        EXPECT_EQ(s.synchronize_input(in.data(), 2, flags), 0);
    }
    {
        Session s;
        toy::Game game(s, 3, 2);
        s.start_synctest(&game, "toy", 3, 2, false, false);
        s.idle();
        EXPECT_EQ(s.synchronize_input(in.data(), 5, flags), 11);    // three players need 6 bytes
        EXPECT_EQ(s.synchronize_input(in.data(), 6, flags), 0);
    }
}

TEST(RollbackSyncTest, RandomInputOnlyForOtherPlayers)
{
    struct Case {
        int players;
        bool random;
    } cases[] = {{1, true}, {3, true}, {3, false}};
    for (const Case& c : cases) {
        Session s;
        toy::Game game(s, c.players, 2);
        s.start_synctest(&game, "toy", c.players, 2, false, false);
        s.use_random_input(c.random);
        s.idle();
        bool others_changed = false;
        for (int f = 0; f < 20; ++f) {
            uint8_t local[2] = {0x12, 0x34};
            s.add_local_input(0, local, 2);
            std::vector<uint8_t> in(size_t(c.players * 2));
            int flags = 0;
            s.synchronize_input(in.data(), int(in.size()), flags);
            EXPECT_EQ(in[0], 0x12);
            EXPECT_EQ(in[1], 0x34);
            // Collected over all frames, because a random byte may happen to be zero. With one
            // player the loop has no bytes to visit and the flag stays false.
            for (size_t i = 2; i < in.size(); ++i) others_changed |= in[i] != 0;
            s.advance_frame();
        }
        EXPECT_EQ(others_changed, c.random && c.players > 1) << c.players;
    }
}

TEST(RollbackSyncTest, FramesRightAfterSyncOnFrameAreNotReplayed)
{
    Session s;
    toy::Game game(s, 1, 1);
    s.start_synctest(&game, "toy", 1, 1, false, false);
    RunSyncTest(game, 10, false);
    // The next two frames must leave this count unchanged, and the third adds one replay. The
    // difference is used so that replays from the first ten frames do not matter.
    const int before = game.advances;
    s.sync_on_frame(true);  // at frame 10
    RunSyncTest(game, 2, false);
    EXPECT_EQ(game.advances, before);
    RunSyncTest(game, 1, false);
    EXPECT_EQ(game.advances, before + 1);
}

TEST(RollbackSession, NetworkedStartsRefuseInputsThatDoNotFitAFrame)
{
    struct Case {
        const char* what;
        bool spectate;
        int players;
        int input_size;
    };
    // A frame's record holds 30 bytes for all players together: 4 players times 8 bytes is 32 and
    // is refused, though 8 alone would fit.
    const Case cases[] = {
        {"relay, no input", false, 0, 0},
        {"relay, input past the record", false, 0, 31},
        {"spectating, no players", true, 0, 1},
        {"spectating, no input", true, 2, 0},
        {"spectating, players times input past the record", true, 4, 8},
        {"spectating, one player past the record", true, 1, 31},
    };
    for (const Case& c : cases) {
        Session s;
        toy::Game game(s, 2, 1);
        ASSERT_EQ(s.start_synctest(&game, "toy", 2, 1, false, false), 0);
        char host[] = "127.0.0.1";
        // "token" is not a valid player token either, yet the expected result is
        // kResultInvalidRequest, so the input size must be checked before the token.
        const int result = c.spectate
                               ? s.start_spectating(&game, "toy", c.players, c.input_size, 0, host, 1)
                               : s.start_relay(&game, "toy", c.input_size, 7, host, 1, 1, "token", false, false);
        EXPECT_EQ(result, kResultInvalidRequest) << c.what;
        // The synctest session answers still: its player range is 1..2.
        Player p{kPlayerLocal, 3, 0, 0};
        int handle = -1;
        // Had the refused start torn down the old session, this would answer kResultNoBackend
        // instead.
        EXPECT_EQ(s.add_player(p, handle), kResultPlayerOutOfRange) << c.what;
        p.player_num = 2;
        EXPECT_EQ(s.add_player(p, handle), 0) << c.what;
    }
}

TEST(RollbackSession, ARelayStartTakesOnlyAUuidAsThePlayerToken)
{
    const struct {
        // The last token has the right length and dashes but ends in g, so a check of the shape
        // alone would let it through.
        const char* token;
        int result;
    } cases[] = {
        {"00000000-0000-0000-0000-000000000001", kResultOk},
        {"token", kResultInvalidToken},
        {"", kResultInvalidToken},
        {"00000000-0000-0000-0000-00000000000g", kResultInvalidToken},
    };
    // Keeps whatever the starts print out of the test log; the captured text is discarded.
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        Session s;
        toy::Game game(s, 2, 1);
        EXPECT_EQ(s.start_relay(&game, "toy", 1, 7, "127.0.0.1", 1, 1, c.token, false, false), c.result) << c.token;
    }
    testing::internal::GetCapturedStdout();
}

TEST(RollbackSyncTest, PlayersAndInputBounds)
{
    Session s;
    toy::Game game(s, 2, 1);
    EXPECT_EQ(s.start_synctest(&game, "toy", 2, 31, false, false), kResultInvalidRequest);
    EXPECT_EQ(s.start_synctest(&game, "toy", 0, 1, false, false), kResultInvalidRequest);
    ASSERT_EQ(s.start_synctest(&game, "toy", 2, 1, false, false), 0);
    Player p{kPlayerLocal, 3, 0, 0};
    int handle = -1;
    EXPECT_EQ(s.add_player(p, handle), kResultPlayerOutOfRange);
    p.player_num = 2;
    EXPECT_EQ(s.add_player(p, handle), 0);
    EXPECT_EQ(handle, 1);
    uint8_t bytes[4] = {};
    // The player and size are valid here; the refusal comes only from the missing first idle.
    EXPECT_EQ(s.add_local_input(0, bytes, 1), kResultNotSynchronized);
    s.idle();
    // Handles run from 0 to 1 for two players, so 2 is the first one out of range.
    EXPECT_EQ(s.add_local_input(2, bytes, 1), kResultPlayerOutOfRange);
    // The size must match the session's input size of 1, even though the buffer holds more.
    EXPECT_EQ(s.add_local_input(0, bytes, 2), kResultInvalidRequest);
    int flags = 0;
    // Two players of one byte each need 2 bytes, so a 1-byte read is refused.
    EXPECT_EQ(s.synchronize_input(bytes, 1, flags), kResultInvalidRequest);
}

}  // namespace
