// A room change while a sync-test game runs: the frame that asks for it is agreed
// with sync on frame, the room changes in step, the player objects are made again in
// the new room and the start event comes again, and no frame's re-run differs.
#include <gtest/gtest.h>

#include <algorithm>

#include "builtins/game_control.h"
#include "script_game.h"

using namespace game;

namespace {

class RoomChange : public ScriptGame {
protected:
    static void SetUpTestSuite()
    {
        ScriptGame::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("room_goto", &id)) InitGameControlFunctions();
    }
    void SetUp() override
    {
        ScriptGame::SetUp();
        // Rooms started from their resources: both have the player layer.
        ASSERT_EQ(Room_Add(), 1);
        for (int room : {0, 1}) CLayerManager::AddLayer(Room_Data(room), 0, "Instances");
    }
};

TEST_F(RoomChange, SyncTestChangesRoomsWithoutAMismatch)
{
    g_record.players = 3;
    g_record.room_changes = {{200, 1}, {400, 0}};
    Start();
    controller->m_Instflags |= INSTFLAG_PERSISTENT;   // it hears the start events in every room
    testing::internal::CaptureStderr();
    Steps(300);
    EXPECT_EQ(Current_Room, 1);
    EXPECT_EQ(int(Of(PlayerObject).size()), 3);
    Steps(300);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("does not match"), std::string::npos) << errors.substr(0, 2000);
    EXPECT_EQ(Current_Room, 0);
    EXPECT_EQ(Rollback::current_frame, 600);
    // One player object per player, each made in this room for its player.
    const std::vector<CInstance*> players = Of(PlayerObject);
    ASSERT_EQ(players.size(), 3u);
    std::vector<int> ids;
    for (CInstance* p : players) ids.push_back(int(Member(p, "player_id")));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(g_record.started.size(), 3u);
    EXPECT_EQ(g_record.started[0].param, "num_players=3 player_id=0 first_start=1 late_join=0");
    for (size_t k = 1; k < 3; ++k) EXPECT_EQ(g_record.started[k].param, "num_players=3 player_id=0 first_start=0 late_join=0");
    const std::string out = capture.Text();
    EXPECT_NE(out.find("Success sync_on_frame: 200, change room to 1."), std::string::npos);
    EXPECT_NE(out.find("Success sync_on_frame: 400, change room to 0."), std::string::npos);
}

}  // namespace
