// "player_local" is true on one machine only: two machines running the same inputs,
// each with another local player, must still save equal states (peers compare their
// checksums), and loading a state never changes a machine's own value.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "draw/sprite.h"
#include "rollback/rollback_sync.h"
#include "script_game.h"

using namespace game;

namespace {

struct SavedState {
    std::vector<unsigned char> state;
    std::vector<unsigned char> ids;
};

SavedState Save()
{
    unsigned char* state = nullptr;
    unsigned char* extra = nullptr;
    int stateSize = 0, extraSize = 0;
    SavedState out;
    if (!Rollback::twSessionListener.save_game_state(state, stateSize, extra, extraSize)) return out;
    out.state.assign(state, state + stateSize);
    out.ids.assign(extra, extra + extraSize);
    delete[] state;
    delete[] extra;
    return out;
}

bool Load(SavedState& s, bool withIds)
{
    return Rollback::twSessionListener.load_game_state(s.state.data(), int(s.state.size()),
                                                       withIds ? s.ids.data() : nullptr,
                                                       withIds ? int(s.ids.size()) : 0);
}

// player_id -> player_local of the live player objects.
std::map<int, int> LocalFlags()
{
    std::map<int, int> out;
    for (CInstance* p : Of(PlayerObject)) {
        RValue* local = p->FindValue("player_local");
        out[int(Member(p, "player_id"))] = local == nullptr ? -1 : local->Kind() == VALUE_BOOL ? int(local->val) : -2;
    }
    return out;
}

CInstance* PlayerOf(int id)
{
    for (CInstance* p : Of(PlayerObject))
        if (int(Member(p, "player_id")) == id) return p;
    return nullptr;
}

class PlayerLocal : public ScriptGame {
protected:
    // Starts the sync-test game as the machine whose local player is `local`.
    void StartAs(int players, int local)
    {
        TearDown();
        SetUp();
        // Each machine numbers the avatar sprites it makes from its own first sprite on.
        FINALIZE_Sprite_Main();
        g_record.players = players;
        Start();
        Rollback::multiplayerVars.local_player = local;
    }
};

TEST_F(PlayerLocal, MachinesWithOtherLocalPlayersSaveEqualStates)
{
    constexpr int kFrames = 300;
    std::map<int, std::vector<uint32_t>> checksums;
    for (int local : {0, 1}) {
        SCOPED_TRACE(local);
        StartAs(2, local);
        testing::internal::CaptureStderr();
        for (int f = 0; f < kFrames; ++f) {
            DoAStep();
            const SavedState s = Save();
            ASSERT_FALSE(s.state.empty());
            checksums[local].push_back(Rollback::fletcher32_checksum(s.state.data(), s.state.size()));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("does not match"), std::string::npos);
        EXPECT_EQ(LocalFlags(), (std::map<int, int>{{0, local == 0}, {1, local == 1}}));
    }
    ASSERT_EQ(checksums[0].size(), size_t(kFrames));
    const auto differ = std::mismatch(checksums[0].begin(), checksums[0].end(), checksums[1].begin());
    EXPECT_EQ(differ.first, checksums[0].end()) << "first differing frame " << (differ.first - checksums[0].begin());
}

TEST_F(PlayerLocal, ALoadKeepsEachMachinesOwnValue)
{
    StartAs(3, 2);
    Steps(5);
    const std::map<int, int> expected{{0, 0}, {1, 0}, {2, 1}};
    ASSERT_EQ(LocalFlags(), expected);
    SavedState saved = Save();
    const std::string bytes(saved.state.begin(), saved.state.end());
    EXPECT_EQ(bytes.find("player_local"), std::string::npos);
    EXPECT_NE(bytes.find("player_id"), std::string::npos);

    // A value the game set on this machine stays through a load of its own state...
    ASSERT_NE(PlayerOf(0), nullptr);
    PlayerOf(0)->Add("player_local", true, 0);
    ASSERT_TRUE(Load(saved, true));
    EXPECT_EQ(LocalFlags(), (std::map<int, int>{{0, 1}, {1, 0}, {2, 1}}));
    PlayerOf(0)->Add("player_local", false, 0);
    // ...and the player objects a load makes afresh (a state from another machine has
    // no id list) take this machine's local player.
    ASSERT_TRUE(Load(saved, false));
    EXPECT_EQ(LocalFlags(), expected);
    Steps(5);
    EXPECT_EQ(LocalFlags(), expected);
}

}  // namespace
