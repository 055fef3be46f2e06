// A whole cup run through the booted game, headless, with the keys pressed through the
// runner as a player would: the title's RACE, the selection's START, a driving bot
// that holds the gas and steers for the middle of the real road of the first cup's
// five stages, the result screen, the name typed on the name entry, and back to the
// title. The settings file written at the end is read with Python's configparser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "race_fixture.h"
#include "settings_file.h"
#include "persist/persist.h"
#include "screens/screens.h"
#include "track/track.h"

namespace {

GameVar v_pl{"pl"}, v_x{"x"}, v_run_score{"run_score"}, v_run_time{"run_time"}, v_ending{"ending"},
    v_vehicle{"vehicle"}, v_path{"path"}, v_stage_times{"stage_times"}, v_result_ok{"result_ok"}, v_score{"score"},
    v_name{"name"}, v_profile_name{"profile_name"};
GameVar v_goal_seg{"goal_seg"}, v_pos{"pos"};
GameFunc f_array_length{"array_length"}, f_draw_enable_drawevent{"draw_enable_drawevent"};

constexpr int kLastStretch = 200;         // segments driven of each stage
BuiltinVar b_keyboard_string{"keyboard_string"};

class FrontEndPlaythrough : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        GoToRoom(kRoomTitle);
        Script(tws_Script_track_use_cup, 0);
        SetGlobal(v_profile_name, Str(""));
        for (int i = 0; i < 3; ++i) Step();      // the title room settled (a pending change done)
    }

    // One step, noting each room entered (a restarted race room counts again).
    void StepAndNote()
    {
        Step();
        CInstance* race = Race();
        if (m_rooms.empty() || Current_Room != m_rooms.back() || (race != nullptr && race != m_race))
            m_rooms.push_back(Current_Room);
        m_race = race;
    }
    void TapAndNote(int key)
    {
        Key(true, key);
        StepAndNote();
        Key(false, key);
        StepAndNote();
    }

    // The bot: gas held, steering back towards the middle whenever the car drifts off
    // it, Enter in the goal panel to move on. So that five stages take seconds, not
    // minutes, the car is set on the last stretch of each stage when its driving starts,
    // and the frames are not drawn meanwhile (the screens' pictures have tests of their own).
    void DriveUntilResult(int limit)
    {
        Call(Self(), Self(), f_draw_enable_drawevent, false);
        Key(true, kGasKey);
        CInstance *placed = nullptr, *counted = nullptr;
        for (int i = 0; i < limit && Current_Room != kRoomResult; ++i) {
            CInstance* race = Race();
            if (race != nullptr && race != counted && Num(Var(s_state)) == 0) {
                SetOwn(race, s_count_t, -0.8 + 1.0 / 120);   // the countdown has tests of its own
                counted = race;
            }
            if (race != nullptr && race != placed && Num(Var(s_state)) == 1) {
                SetMember(Global(v_pl), v_pos, Num(Global(v_goal_seg)) * 200 - kLastStretch * 200);
                placed = race;
            }
            const double x = Num(Member(Global(v_pl), v_x));
            Key(x > 0.12, kLeftKey);
            Key(x < -0.12, kRightKey);
            Key(race != nullptr && Num(Var(s_state)) == 2 && i % 8 == 0, kEnterKey);
            StepAndNote();
        }
        for (int key : {kGasKey, kLeftKey, kRightKey, kEnterKey}) Key(false, key);
        Call(Self(), Self(), f_draw_enable_drawevent, true);
    }

    // A character typed as the platform delivers it: its key goes down and the
    // character reaches keyboard_string in the same step.
    void Type(char c, int key)
    {
        const char text[2] = {c, 0};
        Key(true, key);
        SetBuiltinValue(Self(), b_keyboard_string, QFRValue(text, true));
        StepAndNote();
        Key(false, key);
    }

    std::vector<int> m_rooms;
    CInstance* m_race = nullptr;
};

double Count(const QFRValue& array)
{
    return double(Call(GameFixture::Self(), GameFixture::Self(), f_array_length, array).val);
}

TEST_F(FrontEndPlaythrough, ACupRunGoesFromTheTitleThroughFiveStagesToTheNameEntryAndBack)
{
    // The first cup's list: an entry the run cannot beat, one it beats, an empty one.
    QFRValue list = Script(tws_Script_score_list);
    const double scores[] = {1e9, 5, 0};
    const char* names[] = {"TOP", "LOW", ""};
    for (int i = 0; i < 3; ++i) {
        SetMember(Index(list, i), v_score, scores[i]);
        SetMember(Index(list, i), v_name, Str(names[i]));
    }
    Script(tws_Script_vehicle_set, 1);

    m_rooms.push_back(Current_Room);
    TapAndNote(kEnterKey);                       // RACE
    ASSERT_EQ(Current_Room, kRoomSelect);
    Key(true, 38);                               // up: from the cup line to START
    StepAndNote();
    Key(false, 38);
    TapAndNote(kEnterKey);
    ASSERT_EQ(Current_Room, kRoomRace);

    DriveUntilResult(5 * 60 * 60);
    ASSERT_EQ(Current_Room, kRoomResult);
    EXPECT_TRUE(bool(Global(v_result_ok)));
    const double run_score = Num(Global(v_run_score)), ending = Num(Global(v_ending));
    ASSERT_GT(run_score, 5);
    ASSERT_GE(ending, 0);
    ASSERT_LE(ending, 4);

    // The route: one stage per level, ending on the goal reached.
    const QFRValue path = Global(v_path);
    ASSERT_EQ(Count(path), 5);
    for (int level = 0; level < 5; ++level)
        EXPECT_EQ(Num(Script(tws_Script_stage_level_of, Index(path, level))), level);
    EXPECT_EQ(Num(Index(path, 4)), 10 + ending);
    // Each finished stage's time was kept, and together they are the run's time.
    const QFRValue times = Global(v_stage_times);
    ASSERT_EQ(Count(times), 5);
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(Num(Index(times, i)), 1);
        sum += Num(Index(times, i));
    }
    EXPECT_NEAR(sum, Num(Global(v_run_time)), 1e-6);

    // The result screen takes no key in its first 0.7 s, then opens the name entry.
    TapAndNote(kEnterKey);
    EXPECT_EQ(Current_Room, kRoomResult);
    for (int i = 0; i < 45; ++i) StepAndNote();
    TapAndNote(kEnterKey);
    ASSERT_EQ(Current_Room, kRoomNameEntry);

    // A name ending in S, which is menu down as well: it is stored as typed, with no
    // turn of the next slot's wheel after it.
    const std::string typed = "ACE VEXRAS", stored = typed;
    for (char c : typed) Type(c, c == ' ' ? 32 : c);
    TapAndNote(kEnterKey);
    ASSERT_EQ(Current_Room, kRoomTitle);

    EXPECT_EQ(m_rooms, (std::vector<int>{kRoomTitle, kRoomSelect, kRoomRace, kRoomRace, kRoomRace, kRoomRace, kRoomRace,
                                         kRoomResult, kRoomNameEntry, kRoomTitle}));

    const std::string ini = SaveArea() + "/pelmont.ini";
    EXPECT_EQ(SettingsValue(ini, "top", "name0"), "TOP");
    EXPECT_EQ(SettingsValue(ini, "top", "name1"), stored);
    // The file keeps the score as a whole number of points.
    EXPECT_NEAR(std::stod(SettingsValue(ini, "top", "score1")), run_score, 1);
    EXPECT_EQ(std::stod(SettingsValue(ini, "top", "goal1")), ending);
    EXPECT_EQ(std::stod(SettingsValue(ini, "top", "veh1")), 1);
    EXPECT_EQ(SettingsValue(ini, "top", "name2"), "LOW");
    EXPECT_EQ(std::stod(SettingsValue(ini, "top", "score2")), 5);
    EXPECT_EQ(Num(Global(v_vehicle)), 1);
}

}  // namespace
