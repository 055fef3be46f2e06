// The script game under the replacement step in sync-test mode: every frame is saved,
// re-run from the saved state and its checksum compared; a mismatch is reported on
// the standard error by the session. Also: draw events' random numbers stay apart
// from the simulation's, and the start event reaches the scripts once.
#include <gtest/gtest.h>

#include <map>

#include "script_game.h"

using namespace game;

namespace {

struct Snapshot {
    std::vector<std::pair<float, float>> players;
    std::vector<double> scores;
    int shots = 0;
};

Snapshot Take()
{
    Snapshot s;
    for (CInstance* p : Of(PlayerObject)) {
        s.players.emplace_back(p->i_x, p->i_y);
        s.scores.push_back(Member(p, "score"));
    }
    s.shots = int(Of(Shot).size());
    return s;
}

class SyncTestGame : public ScriptGame {};

TEST_F(SyncTestGame, RunsTenThousandFramesWithoutAChecksumMismatch)
{
    for (int players : {2, 3, 4}) {
        SCOPED_TRACE(players);
        TearDown();
        SetUp();
        g_record.players = players;
        g_record.draw_random = true;
        Start();
        testing::internal::CaptureStderr();
        Steps(10000);                             // the first step starts the game and runs frame 0
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.find("does not match"), std::string::npos) << errors.substr(0, 2000);
        EXPECT_EQ(Rollback::current_frame, 10000);
        EXPECT_EQ(GetCurrentRollbackFrame(), 10000);
        EXPECT_TRUE(GetInRollbackMultiplayer());
        ASSERT_EQ(int(Of(PlayerObject).size()), players);
        // Every player object read its input in every frame run, re-runs included.
        EXPECT_GE(g_record.inputs_read, players * 10000);
        EXPECT_GT(g_record.draws, 0);
        // The remote players' random input moved them and made them fire.
        const Snapshot s = Take();
        EXPECT_NE(s.players[1], s.players[0]);
        ASSERT_EQ(g_record.started.size(), 1u);
        EXPECT_EQ(g_record.started[0].id, 0);
        EXPECT_EQ(g_record.started[0].param,
                  "num_players=" + std::to_string(players) + " player_id=0 first_start=1 late_join=0");
        // The statistics see what the last save held: the players and the live shots.
        ASSERT_NE(Rollback::multiplayer, nullptr);
        EXPECT_GE(Rollback::multiplayer->stats().instance_count, players);
        EXPECT_GT(Rollback::multiplayer->stats().instance_bytes, 0);
    }
}

TEST_F(SyncTestGame, DrawEventsRandomNumbersDoNotChangeTheSimulation)
{
    std::map<bool, Snapshot> runs;
    for (bool drawRandom : {false, true}) {
        TearDown();
        SetUp();
        g_record.players = 3;
        g_record.draw_random = drawRandom;
        Start();
        testing::internal::CaptureStderr();
        Steps(400);
        // Were the draw stage to draw from the simulation's numbers, re-run frames would differ.
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("does not match"), std::string::npos);
        EXPECT_GT(g_record.draws, 0);
        runs[drawRandom] = Take();
    }
    EXPECT_EQ(runs[true].players, runs[false].players);
    EXPECT_EQ(runs[true].scores, runs[false].scores);
    EXPECT_EQ(runs[true].shots, runs[false].shots);
}

// Shots destroy themselves: each stays provisionally dead only until its frame is
// confirmed, then leaves the room.
TEST_F(SyncTestGame, DestroyedManagedInstancesGoOnceTheirFrameIsConfirmed)
{
    g_record.players = 2;
    Start();
    testing::internal::CaptureStderr();
    Steps(2000);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("does not match"), std::string::npos);
    int pending = 0;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        if ((i->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) == 0) continue;
        ++pending;
        EXPECT_GE(i->m_DestroyFrame, GetConfirmedRollbackFrame());
    }
    EXPECT_LE(pending, 4);   // two frames' shots at most
    EXPECT_LE(Run_Room->m_Active.m_Count, 2 + 2 * 7 + pending);   // the controller, players and live shots
}

TEST_F(SyncTestGame, PlayerObjectsCarryTheirRecords)
{
    g_record.players = 3;
    Start();
    Steps(2);
    const std::vector<CInstance*> players = Of(PlayerObject);
    ASSERT_EQ(players.size(), 3u);
    std::vector<std::string> seen;
    for (CInstance* p : players)
        seen.push_back(Describe(p, {"player_name", "player_id", "player_local", "player_type", "player_user_id",
                                    "player_avatar_url"}));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "player_name=player 0 player_id=0 player_local=1 player_type=User player_user_id= player_avatar_url=",
                        "player_name=player 1 player_id=1 player_local=0 player_type=Guest player_user_id= player_avatar_url=",
                        "player_name=player 2 player_id=2 player_local=0 player_type=Guest player_user_id= player_avatar_url="}));
    for (CInstance* p : players) {
        EXPECT_NE(p->m_Instflags & INSTFLAG_MANAGED, 0u);
        EXPECT_EQ(p->FindValue("player_prefs")->Kind(), uint32_t(VALUE_UNDEFINED));
    }
}

}  // namespace
