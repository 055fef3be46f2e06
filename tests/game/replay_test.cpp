// A session of the real game recorded through debug_input_record while keys drive it
// from the title through the selection into a race, saved with debug_input_save, then
// played back with debug_input_playback from the same starting point with no keys
// pressed: the rooms, the car's course, the score and the steps must come out the same.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "platform/input/input_recording.h"
#include "race_fixture.h"

namespace {

GameFunc f_record{"debug_input_record"}, f_save{"debug_input_save"}, f_playback{"debug_input_playback"};
GameVar v_x{"x"}, v_pos{"pos"}, v_speed{"speed"}, v_select_row{"select_row"};

class GameReplay : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        Start();
    }
    // The same starting point for both runs: the title settled, the first cup, the
    // selection's cup line (a screen test before may leave another line saved, and the
    // start key, still down as the selection opens, would take that line's action), a
    // fixed seed.
    static void Start()
    {
        SetGlobal(v_select_row, 0);
        GoToRoom(kRoomTitle);
        Script(tws_Script_track_use_cup, 0);
        for (int i = 0; i < 3; ++i) Step();
        InitRandom(2026);
    }
    // What one step leaves: the room and, in a race, the car's course and the run's score.
    std::string Trace() const
    {
        std::ostringstream s;
        RndState rnd;                             // the generator's draws stay in step too
        GetRndState(rnd);
        s << Current_Room << " rnd " << rnd.index << ":" << rnd.state[rnd.index];
        if (CInstance* race = Race(); race != nullptr && !IsUndefined(Player()))
            s << " state " << Num(Var(s_state)) << " pos " << Num(Member(Player(), v_pos)) << " x "
              << Num(Member(Player(), v_x)) << " speed " << Num(Member(Player(), v_speed)) << " score "
              << Num(Global(s_run_score));
        return s.str();
    }
    void StepTraced()
    {
        Step();
        m_trace.push_back(Trace());
    }
    std::vector<std::string> m_trace;
};

TEST_F(GameReplay, ARecordedRunFromTheTitleIntoARaceReplaysTheSame)
{
    constexpr int kDriveSteps = 420;
    Call(Self(), Self(), f_record, 4);
    ASSERT_TRUE(g_pInputSink->Recording());
    auto tap = [&](int key) {
        Key(true, key);
        StepTraced();
        Key(false, key);
        StepTraced();
    };
    tap(kEnterKey);                               // RACE
    ASSERT_EQ(Current_Room, kRoomSelect);
    tap(38);                                      // up to START
    tap(kEnterKey);
    ASSERT_EQ(Current_Room, kRoomRace);
    Key(true, kGasKey);
    for (int i = 0; i < kDriveSteps; ++i) {
        // Steering the way a player does, from what the screen shows.
        const double x = Race() != nullptr && !IsUndefined(Player()) ? Num(Member(Player(), v_x)) : 0;
        Key(x > 0.1 || (i / 90) % 2 == 1, kLeftKey);
        Key(x < -0.1, kRightKey);
        StepTraced();
    }
    for (int key : {kGasKey, kLeftKey, kRightKey}) Key(false, key);
    Call(Self(), Self(), f_save, Str("replay.rec"));
    EXPECT_FALSE(g_pInputSink->Recording());
    const std::vector<std::string> recorded = m_trace;
    const int frames = g_pInputSink->FrameCounter();
    ASSERT_EQ(size_t(frames), recorded.size());
    ASSERT_GT(Num(Member(Player(), v_pos)), 0) << "the car never moved";

    Step();                                       // the released keys settle
    Start();
    InitRandom(1);                                // the recording brings its own generator state
    m_trace.clear();
    Call(Self(), Self(), f_playback, Str("replay.rec"));
    ASSERT_TRUE(g_pInputSink->Playing());
    for (int i = 0; i < frames; ++i) StepTraced();
    Step();
    EXPECT_FALSE(g_pInputSink->Playing());
    ASSERT_EQ(m_trace.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(m_trace[i], recorded[i]) << "step " << i;
}

}  // namespace
