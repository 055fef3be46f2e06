// The HUD's timers in a running race: pop-ups are kept from x = -500 on, age by the step
// time and leave on the update that ends their 0.9 s (the 54th at 1/60 s), keeping the
// order of the rest; the chase's hit message is counted down by its drawing, 1/60 a
// frame, paused or not, and race steps leave it alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race_fixture.h"
#include "road/hud.h"

namespace {

// Calls the HUD's timer scripts directly with chosen step times and reads the outcome back from
// the globals they work on. The pop-up tests first put an empty list in place, so that Texts gives
// only their own entries, in list order. The chase test switches mode between no chase and 3.
GameVar v_popups{"popups"}, v_t{"t"}, v_txt{"txt"}, v_x{"x"}, v_chase_bump{"chase_bump"}, v_paused{"paused"},
    v_mode{"mode"};

class HudTiming : public RaceFixture {
protected:
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        const QFRValue list = Global(v_popups);
        for (int i = 0; i < int(Call(Self(), Self(), s_array_length, list).val); ++i) {
            const char* text = Member(Index(list, i), v_txt);
            // A null text becomes an empty one, as a std::string must not be built from a null
            // pointer.
            texts.push_back(text != nullptr ? text : "");
        }
        return texts;
    }
};

TEST_F(HudTiming, PopupsAreKeptFromMinus500On)
{
    EnterRace(0, 0, 0);
    SetGlobal(v_popups, Array(Self(), Self()));
    const struct {
        double x;
        const char* text;
    } cases[] = {{-1000, "A"}, {-500.5, "B"}, {-500, "C"}, {0, "D"}, {319, "E"}};
    for (const auto& c : cases) Script(tws_Script_hud_popup, c.x, 100, c.text);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"C", "D", "E"}));
    // Entry 0 is C, the first one kept, with its full life still ahead.
    EXPECT_DOUBLE_EQ(double(Member(Index(Global(v_popups), 0), v_t).val), 0.9);
}

TEST_F(HudTiming, PopupsLeaveOnThe54thUpdateAndTheRestKeepTheirOrder)
{
    EnterRace(0, 0, 0);
    SetGlobal(v_popups, Array(Self(), Self()));
    Script(tws_Script_hud_popup, 10, 100, "FRESH");
    // 53 steps use up about 0.8833 s of the 0.9 and leave one step's worth, 0.0167 s, which the
    // next update takes.
    for (int i = 1; i <= 53; ++i) Script(tws_Script_hud_popups_update, 1.0 / 60);
    EXPECT_EQ(Texts(), std::vector<std::string>{"FRESH"}) << "after 53 updates";
    Script(tws_Script_hud_popups_update, 1.0 / 60);
    EXPECT_TRUE(Texts().empty()) << "after 54 updates";

    for (const char* text : {"OLD", "SHORT", "NEW"}) Script(tws_Script_hud_popup, 10, 100, text);
    // SHORT, in the middle, falls to -0.01 and leaves. NEW moves into its place at index 1, and
    // its 0.88 shows that the removal made the update neither skip it nor age it twice.
    SetMember(Index(Global(v_popups), 1), v_t, 0.01);
    Script(tws_Script_hud_popups_update, 0.02);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"OLD", "NEW"}));
    EXPECT_NEAR(double(Member(Index(Global(v_popups), 1), v_t).val), 0.88, 1e-12);
    Script(tws_Script_hud_popups_update, 5);
    EXPECT_TRUE(Texts().empty()) << "a step longer than every life";
}

TEST_F(HudTiming, TheHitMessageCountsDrawnFramesNotRaceSteps)
{
    EnterRace(0, 0, 0);
    SkipCountdown();
    SetGlobal(v_chase_bump, 1.4);
    Script(tws_Script_hud_chase);
    EXPECT_DOUBLE_EQ(double(Global(v_chase_bump).val), 1.4) << "no chase: drawn, it is left alone";
    SetGlobal(v_mode, 3);
    for (int i = 0; i < 24; ++i) Script(tws_Script_hud_popups_update, 1.0 / 60);
    EXPECT_DOUBLE_EQ(double(Global(v_chase_bump).val), 1.4) << "the steps' ageing leaves it alone";
    SetGlobal(v_paused, true);
    // 1.4 - 24/60 = 1.0; the 60 draws further down take off the last 1.0.
    for (int i = 0; i < 24; ++i) Script(tws_Script_hud_chase);
    EXPECT_NEAR(double(Global(v_chase_bump).val), 1.0, 1e-9) << "24 frames at full strength, paused too";
    SetGlobal(v_paused, false);
    for (int i = 0; i < 60; ++i) Script(tws_Script_hud_chase);
    EXPECT_LE(double(Global(v_chase_bump).val), 1e-9) << "gone 84 frames after the ram";
    // Compared with itself and not with 0, because 84 subtractions of 1/60 need not end exactly
    // there.
    const double left = double(Global(v_chase_bump).val);
    Script(tws_Script_hud_chase);
    EXPECT_EQ(double(Global(v_chase_bump).val), left) << "at 0 or below, no change";
    SetGlobal(v_mode, 0);
}

}  // namespace
