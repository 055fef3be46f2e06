// A LAN duel in the race room: the stage clock ends it as it ends any run (and the other
// side still wins at its goal), the car that crosses the goal line tells the other
// machine at once, and the result screen names the
// duel's outcome and the other driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hud_draw_log.h"
#include "lan_fixture.h"
#include "race/race.h"
#include "runner/room_main.h"

namespace {

GameVar v_goal_seg{"goal_seg"}, v_state{"state"}, v_time_left{"time_left"}, v_count_t{"count_t"},
    v_result_ok{"result_ok"}, v_net_result{"net_result"};

class LanRace : public LanFixture {
protected:
    void TearDown() override
    {
        GoTo(kRoomTitle);
        LanFixture::TearDown();
    }

    static CInstance* Race()
    {
        if (Run_Room == nullptr || Current_Room != kRoomRace) return nullptr;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr &&
                std::strcmp(i->m_pObject->m_pName, "obj_race") == 0)
                return i;
        return nullptr;
    }

    // A duel against the paired peer, from the lobby's end to the first driving step.
    void BeginDuel(const char* rival)
    {
        PairAsPeer();
        SetGlobal(s_net_name, Owned(rival));
        SetGlobal(s_net_state, kLanConnected);
        SetGlobal(s_net_stage, 0);
        Script(tws_Script_net_race_begin);
        ASSERT_TRUE(StepUntil([] { return Race() != nullptr; }, 20));
        SetOwn(Race(), v_count_t, -0.8 + 1.0 / 120);
        ASSERT_TRUE(StepUntil([] { return Own(Race(), v_state) == 1; }, 3));
    }

    // The kinds of the frames the peer has read, in order.
    std::vector<int> PeerKinds() const
    {
        const std::string bytes = PeerReads();
        std::vector<int> kinds;
        for (size_t at = 0; at + 3 <= bytes.size();) {
            const size_t length = size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8;
            kinds.push_back(uint8_t(bytes[at + 2]));
            at += 2 + length;
        }
        return kinds;
    }

    // The texts one drawn step of the current room writes.
    static std::string DrawnTexts()
    {
        HudDrawLog log;
        Step();
        std::string texts;
        for (const std::string& line : log.Lines())
            if (line.rfind("draw_text_transformed_colour", 0) == 0) {
                const size_t open = line.find('"'), close = line.rfind('"');
                if (open != std::string::npos && close > open) texts += line.substr(open + 1, close - open - 1) + "|";
            }
        return texts;
    }
};

// The clock ends a duel as it ends any run: the side whose time is up coasts to the
// result screen without a finish, and falls silent. The other side still has its
// outcome: its rival never finished, so crossing the line wins.
TEST_F(LanRace, TheClockEndsADuelAndTheOtherSideWinsAtItsGoal)
{
    BeginDuel("RIVAL");
    PeerReads();
    SetOwn(Race(), v_time_left, 0.05);
    ASSERT_TRUE(StepUntil([] { return Own(Race(), v_state) == 3; }, 10)) << "the clock ran out";
    EXPECT_EQ(Num(Own(Race(), v_time_left)), 0);
    ASSERT_TRUE(StepUntil([] { return Current_Room == kRoomResult; }, 600));
    EXPECT_FALSE(bool(Global(v_result_ok)));
    const std::vector<int> kinds = PeerKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kLanFinish), 0) << "time up is no finish";
    EXPECT_EQ(Num(Global(v_net_result)), 0);

    // The other side: a rival that timed out sends nothing more.
    Script(tws_Script_net_close);
    BeginDuel("RIVAL");
    SetOwn(Race(), v_time_left, 100);
    Steps(int(60 * (kLanSilenceLimit + 1)));
    ASSERT_NE(Race(), nullptr);
    EXPECT_EQ(Num(Own(Race(), v_state)), 1) << "still driving";
    SetMember(Global(s_pl), s_pos, Num(Global(v_goal_seg)) * 200 - 20);
    SetMember(Global(s_pl), s_speed, 9000);
    Step();
    ASSERT_EQ(Num(Own(Race(), v_state)), 2) << "over the line";
    EXPECT_EQ(Num(Global(v_net_result)), 1) << "the rival never finished";
    ASSERT_TRUE(StepUntil([] { return Current_Room == kRoomResult; }, 1500));
    EXPECT_TRUE(bool(Global(v_result_ok)));
    Steps(2);
    EXPECT_NE(DrawnTexts().find("YOU WIN"), std::string::npos);
}

// Whoever crosses the line first wins: the finish goes out in the crossing step, before
// the outro and the goal panel, and the result screen shows the duel's end.
TEST_F(LanRace, TheGoalLineSendsTheFinishAndTheResultNamesTheDuel)
{
    const struct {
        bool rival_first;    // the other machine's finish arrived before our crossing
        double net_result;   // 1 we won, 2 the rival did
        const char* outcome;
    } cases[] = {
        {false, 1, "YOU WIN"},
        {true, 2, "YOU LOSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        Script(tws_Script_net_close);
        BeginDuel("RIVAL");
        if (c.rival_first) Deliver(Frame("finish_83250"));
        PeerReads();
        SetMember(Global(s_pl), s_pos, Num(Global(v_goal_seg)) * 200 - 20);
        SetMember(Global(s_pl), s_speed, 9000);
        Step();
        ASSERT_EQ(Num(Own(Race(), v_state)), 2) << "over the line";
        const std::vector<int> kinds = PeerKinds();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kLanFinish), kinds.end()) << "finish sent at the line";
        EXPECT_EQ(Num(Global(s_net_result)), c.net_result);
        EXPECT_EQ(Num(Global(s_net_state)), kLanEnded);
        ASSERT_TRUE(StepUntil([] { return Current_Room == kRoomResult; }, 1500));
        EXPECT_TRUE(bool(Global(v_result_ok)));
        const std::vector<int> later = PeerKinds();
        EXPECT_EQ(std::count(later.begin(), later.end(), kLanFinish), 0) << "one finish a duel";
        Steps(2);
        const std::string texts = DrawnTexts();
        EXPECT_NE(texts.find("STAGE CLEAR"), std::string::npos) << texts;
        EXPECT_NE(texts.find(c.outcome), std::string::npos) << texts;
        EXPECT_NE(texts.find("AGAINST RIVAL"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("GAME OVER"), std::string::npos) << texts;
    }
}

// Back in a duel leaves for the title screen and closes the link on the way: the other
// machine reads the bye at once, and the connection ends.
TEST_F(LanRace, BackInADuelSaysByeAndClosesTheLink)
{
    constexpr int kEscape = 27;
    BeginDuel("RIVAL");
    PeerReads();
    Press(true, kEscape);
    Step();
    Press(false, kEscape);
    ASSERT_TRUE(StepUntil([] { return Current_Room == kRoomTitle; }, 3));
    const std::vector<int> kinds = PeerKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kLanBye), 1);
    EXPECT_TRUE(PeerClosed());
    EXPECT_EQ(Num(Global(s_net_state)), kLanIdle);
    EXPECT_EQ(Num(Global(s_net_peer)), -1);
}

}  // namespace
