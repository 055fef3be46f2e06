// The garage, the credits, the cheat entry and the awards of the booted game, driven by
// injected keys, text and mouse one step at a time: the garage's grid moves with four
// and six open vehicles, the credits' scroll rate, wrap and link clicks, the typed
// code's rules and the switches of found cheats, the awards' trophies and counter.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "platform/input/io_state.h"
#include "race/race.h"
#include "rewards/rewards.h"
#include "screens_fixture.h"
#include "script/variable_builtin.h"

namespace {

GameFunc f_window_get_width{"window_get_width"}, f_window_get_height{"window_get_height"}, f_array_length{"array_length"};
BuiltinVar b_keyboard_string{"keyboard_string"}, b_x{"x"}, b_speed{"speed"};

GameVar v_sel{"sel"}, v_open_n{"open_n"}, v_vehicle{"vehicle"}, v_cup_done{"cup_done"}, v_cheat_found{"cheat_found"},
    v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"}, v_cheat_msg_t{"cheat_msg_t"}, v_entry{"entry"},
    v_scroll{"scroll"}, v_total{"total"}, v_items{"items"}, v_kind{"kind"}, v_url{"url"}, v_y{"y"}, v_hover{"hover"},
    v_awards{"awards"}, v_touch_dbg{"touch_dbg"}, v_touch_on{"touch_on"}, v_code{"code"};

void SetFlags(const GameVar& array, std::initializer_list<bool> flags)
{
    int i = 0;
    for (bool flag : flags) SetIndex(Global(array), i++, flag);
}

// ---------------------------------------------------------------- garage

class GarageScreen : public ScreenFixture {
protected:
    static CInstance* Screen() { return Find("obj_garage"); }
    static int Sel() { return int(Num(Own(Screen(), v_sel))); }
    // Four vehicles open (no cup done, no unlocking cheat on) or all six.
    static void Open(bool all)
    {
        SetFlags(v_cup_done, {all, all, false, false});
        SetFlags(v_cheat_on, {false, false, false, false, false});
    }
};

TEST_F(GarageScreen, TheGridMovesWithFourAndSixOpen)
{
    const struct {
        bool all;
        int from, key, want;
    } cases[] = {
        {true, 2, kRight, 3}, {true, 0, kLeft, 5}, {true, 4, kDown, 1}, {true, 1, kUp, 4},
        {true, 5, kRight, 0}, {true, 3, kUp, 0},   {false, 2, kDown, 1}, {false, 0, kUp, 1},
        {false, 3, kRight, 0}, {false, 0, kLeft, 3}, {false, 3, kDown, 2},
    };
    for (const auto& c : cases) {
        Open(c.all);
        Script(tws_Script_vehicle_set, 0);
        GoTo(kRoomGarageScreen);
        ASSERT_EQ(Num(Own(Screen(), v_open_n)), c.all ? 6 : 4);
        SetOwn(Screen(), v_sel, c.from);
        s_sounds.clear();
        Tap(c.key);
        EXPECT_EQ(Sel(), c.want) << (c.all ? "six" : "four") << " open, from " << c.from << " key " << c.key;
        EXPECT_EQ(s_sounds, std::vector<int>{30});
        GoTo(kRoomTitle);
    }
}

// The highlight starts on the current vehicle; a locked one falls back to vehicle 0.
TEST_F(GarageScreen, StartSetsTheVehicleAndBackKeepsIt)
{
    Open(false);
    Script(tws_Script_vehicle_set, 5);
    GoTo(kRoomGarageScreen);
    EXPECT_EQ(Sel(), 3);
    Tap(kLeft);
    s_sounds.clear();
    Tap(kEscape);
    Step();
    EXPECT_EQ(Current_Room, kRoomSelect);
    EXPECT_EQ(Num(Global(v_vehicle)), 5);
    EXPECT_EQ(s_sounds, std::vector<int>{30});
    GoTo(kRoomGarageScreen);
    Tap(kLeft);
    s_sounds.clear();
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomSelect);
    EXPECT_EQ(Num(Global(v_vehicle)), 3);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    // The patrol car is locked with no cup done: entering falls back to vehicle 0.
    Script(tws_Script_vehicle_set, 2);
    GoTo(kRoomGarageScreen);
    EXPECT_EQ(Num(Global(v_vehicle)), 0);
    EXPECT_EQ(Sel(), 0);
    Script(tws_Script_vehicle_set, 0);
}

// Start and back in one step: the highlighted vehicle is set, both sounds play, and the
// selection follows.
TEST_F(GarageScreen, StartAndBackTogetherSetTheVehicle)
{
    Open(false);
    Script(tws_Script_vehicle_set, 0);
    GoTo(kRoomGarageScreen);
    Tap(kRight);
    ASSERT_EQ(Sel(), 1);
    s_sounds.clear();
    Tap({kEnter, kEscape});
    Step();
    EXPECT_EQ(Current_Room, kRoomSelect);
    EXPECT_EQ(Num(Global(v_vehicle)), 1);
    EXPECT_EQ(s_sounds, (std::vector<int>{33, 30}));
    Script(tws_Script_vehicle_set, 0);
}

// The bars: a figure of 1.0 fills 16 of 40 pixels; below 0.6 none, above 1.6 all; the
// spin is better when lower. The motorcycle shows a long orange spin bar.
TEST_F(GarageScreen, FiguresAreBarsAndTheHintCountsTheOpenOnes)
{
    Open(false);
    Script(tws_Script_vehicle_set, 3);
    GoTo(kRoomGarageScreen);
    std::vector<std::string> bars;
    for (const auto& call : CallsDuring("draw_rectangle_colour", tws_Object_obj_garage_Draw_0, Screen()))
        if (call[4] != "0" && call.size() == 9 && call[4] == call[5] && (call[4] == "9890680" || call[4] == "5942015"))
            bars.push_back(call[0] + "," + call[1] + "-" + call[2] + "," + call[3] + " " + call[4]);
    // Bike: accel 1.12 (0.52 fill), steer 1.22 (0.62), top 0.94 (0.34), spin 1.5 (0.9).
    const std::vector<std::string> want = {
        "77,154-97.8,158 9890680", "231,154-255.8,158 9890680", "77,167-90.6,171 5942015",
        "231,167-267,171 5942015"};
    EXPECT_EQ(bars, want);
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_garage_Draw_0, Screen());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "160,212 VEHICLES 4/6   ESC = BACK, NO CHANGE A28478");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "160,180 H RAISES A HAND CCAEA0"), texts.end());
    Script(tws_Script_vehicle_set, 0);
}

// ---------------------------------------------------------------- credits

class CreditsScreen : public ScreenFixture {
protected:
    static CInstance* Screen() { return Find("obj_credits"); }
    static double Scroll() { return Num(Own(Screen(), v_scroll)); }
    // The pointer over a room pixel (the window shows the room scaled).
    static void Pointer(double x, double y, bool down)
    {
        const double sx = Num(Call(Self(), Self(), f_window_get_width)) / 320.0;
        const double sy = Num(Call(Self(), Self(), f_window_get_height)) / 224.0;
        g_MouseX = int(std::floor((x + 0.5) * sx));
        g_MouseY = int(std::floor((y + 0.5) * sy));
        if (down) g_DoMouseButton |= 1;
        else g_DoMouseButton &= ~1;
    }
};

// 18 pixels a second at 60 steps: the rate is the instance's own motion speed, so the
// runner moves the instance 18 pixels a step to the right as well.
TEST_F(CreditsScreen, ScrollsAtItsRateAndWraps)
{
    Pointer(0, 0, false);
    GoTo(kRoomCredits);
    const double x = Num(BuiltinValue(Screen(), b_x));
    const double start = Scroll();
    Steps(100);
    EXPECT_NEAR(Scroll() - start, 30.0, 1e-6);
    EXPECT_EQ(Num(BuiltinValue(Screen(), b_speed)), 18);
    EXPECT_EQ(Num(BuiltinValue(Screen(), b_x)), x + 1800);
    // Up at the start keeps 0; past the total the column starts again.
    SetOwn(Screen(), v_scroll, 5);
    Tap(kUp);
    EXPECT_EQ(Scroll(), 0);
    SetOwn(Screen(), v_scroll, Num(Own(Screen(), v_total)) - 10);
    Tap(kDown);
    EXPECT_EQ(Scroll(), 0);
    // The column: 41 lines of 584 pixels (a title of 44, headings of 32, lines and links of 12,
    // blanks of 8, as counted in the credits text), plus the room's height.
    EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, Own(Screen(), v_items))), 41);
    EXPECT_EQ(Num(Own(Screen(), v_total)), 808);
}

// A click on a link opens its exact target; the hovered link is highlighted.
TEST_F(CreditsScreen, AClickOnALinkOpensItsTarget)
{
    Pointer(0, 0, false);
    GoTo(kRoomCredits);
    const QFRValue items = Own(Screen(), v_items);
    const struct {
        int item;
        const char* url;
    } cases[] = {{22, "https://example.com/kobalt"}, {29, "https://www.openstreetmap.org/copyright"}};
    for (const auto& c : cases) {
        const QFRValue link = Index(items, c.item);
        ASSERT_EQ(Text(Member(link, v_kind)), "link");
        EXPECT_EQ(Text(Member(link, v_url)), c.url);
        // Its top 100 pixels down after the next step's 0.3.
        SetOwn(Screen(), v_scroll, 224 + Num(Member(link, v_y)) - 100.3);
        Pointer(160, 104, false);
        Step();
        ASSERT_EQ(Num(Own(Screen(), v_hover)), c.item);
        s_urls.clear();
        s_sounds.clear();
        Pointer(160, 104, true);
        Step();
        Pointer(160, 104, false);
        EXPECT_EQ(s_urls, std::vector<std::string>{c.url});
        EXPECT_EQ(s_sounds, std::vector<int>{33});
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_credits_Draw_0, Screen());
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "160,213 CLICK OPENS THE BROWSER FFEB96");
    }
    // Under the bottom bar a link does not answer.
    const QFRValue link = Index(items, 22);
    SetOwn(Screen(), v_scroll, 224 + Num(Member(link, v_y)) - 215.3);
    Pointer(160, 219, false);
    Step();
    EXPECT_EQ(Num(Own(Screen(), v_hover)), -1);
    Pointer(0, 0, false);
    Tap(kEscape);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
}

// ---------------------------------------------------------------- cheats

class CheatsScreen : public ScreenFixture {
protected:
    static CInstance* Screen() { return Find("obj_cheats"); }
    static std::string Entry() { return Text(Own(Screen(), v_entry)); }
    static void Type(const char* text)
    {
        QFRValue value = Str(text);
        Variable_SetBuiltIn_Direct(Self(), b_keyboard_string.id(), ARRAY_INDEX_NO_INDEX, &value);
        Step();
    }
};

TEST_F(CheatsScreen, TheCodeFieldTakesThirteenCapitals)
{
    GoTo(kRoomCheats);
    const struct {
        const char* typed;
        const char* want;
    } cases[] = {{"abc-1 x", "ABC-1 X"}, {"abcdefghijklmn", "ABCDEFGHIJKLM"}, {"a.b,c!", "ABC"}, {"", ""},
                 {"0123456789-z", "0123456789-Z"}};
    for (const auto& c : cases) {
        SetOwn(Screen(), v_entry, Str(""));
        Type(c.typed);
        EXPECT_EQ(Entry(), c.want) << c.typed;
    }
    // Backspace takes the last character; on an empty field it does nothing.
    SetOwn(Screen(), v_entry, Str("AB"));
    Tap(kBackspace);
    EXPECT_EQ(Entry(), "A");
    Tap(kBackspace);
    Tap(kBackspace);
    EXPECT_EQ(Entry(), "");
    // Back with text clears it; the second back leaves.
    Type("xy");
    Tap(kEscape);
    Step();
    EXPECT_EQ(Entry(), "");
    EXPECT_EQ(Current_Room, kRoomCheats);
    Tap(kEscape);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
}

TEST_F(CheatsScreen, AnUnknownCodeIsAWarning)
{
    SetGlobal(v_cheat_msg_t, 0);
    GoTo(kRoomCheats);
    Type("zz top");
    Tap(kEnter);
    EXPECT_EQ(Entry(), "");
    EXPECT_EQ(Text(Global(v_cheat_msg)), "UNKNOWN CODE");
    EXPECT_EQ(Num(Global(v_cheat_msg_t)), 3.5);
    Step();
    EXPECT_NEAR(Num(Global(v_cheat_msg_t)), 3.5 - 1.0 / 60, 1e-9);
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_cheats_Draw_0, Screen());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "160,180 UNKNOWN CODE 788CFF"), texts.end());
    SetGlobal(v_cheat_msg_t, 0);
}

// Enter on an empty field puts the empty text up for 3.5 s: a message still showing goes,
// nothing new comes and nothing sounds.
TEST_F(CheatsScreen, AnEmptyCodeClearsTheMessageSilently)
{
    GoTo(kRoomCheats);
    SetGlobal(v_cheat_msg, Str("UNKNOWN CODE"));
    SetGlobal(v_cheat_msg_t, 2.0);
    s_sounds.clear();
    Tap(kEnter);
    EXPECT_EQ(Text(Global(v_cheat_msg)), "");
    EXPECT_EQ(Num(Global(v_cheat_msg_t)), 3.5);
    EXPECT_TRUE(s_sounds.empty());
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_cheats_Draw_0, Screen());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "160,180 UNKNOWN CODE 788CFF"), texts.end());
    SetGlobal(v_cheat_msg_t, 0);
}

// Each of Enter, left and right switches a found cheat once; Enter together with left or
// right in one step switches it twice, so it ends as it was, with two sounds.
TEST_F(CheatsScreen, AFoundCheatSwitchesOncePerAction)
{
    SetFlags(v_cheat_found, {false, true, false, true, false});
    SetFlags(v_cheat_on, {false, false, false, true, false});
    GoTo(kRoomCheats);
    Tap(kDown);
    ASSERT_EQ(Num(Own(Screen(), v_sel)), 1);
    const struct {
        std::vector<int> keys;
        bool want;
    } cases[] = {{{kEnter}, true}, {{kLeft}, false}, {{kRight}, true}, {{kEnter, kRight}, true}, {{kEnter, kLeft}, true}};
    for (const auto& c : cases) {
        s_sounds.clear();
        for (int key : c.keys) Press(true, key);
        Step();
        for (int key : c.keys) Press(false, key);
        EXPECT_EQ(bool(Index(Global(v_cheat_on), 1)), c.want) << c.keys.size() << " keys";
        EXPECT_EQ(s_sounds, std::vector<int>(c.keys.size(), 33)) << c.keys.size() << " keys";
    }
    EXPECT_TRUE(bool(Index(Global(v_cheat_on), 3))) << "the other found cheat stays as it was";
    // Two found cheats: code row, two cheat rows, back row at 56 + 2 * 26.
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_cheats_Draw_0, Screen());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "26,108 BACK DCC3B4"), texts.end());
}

// Every cheat's code typed key by key, as a keyboard sends it, fits the field and is
// found. W and S type their letter and then, as menu up and down, leave the code row:
// the player comes back with the other arrow to go on typing.
TEST_F(CheatsScreen, EveryCodeCanBeTypedKeyByKey)
{
    const QFRValue defs = Script(tws_Script_cheat_defs);
    for (int i = 0; i < 5; ++i) {
        SetFlags(v_cheat_found, {false, false, false, false, false});
        GoTo(kRoomCheats);
        const std::string code = Text(Member(Index(defs, i), v_code));
        for (char ch : code) {
            const std::string typed(1, char(std::tolower(static_cast<unsigned char>(ch))));
            QFRValue text = Str(typed.c_str());
            Variable_SetBuiltIn_Direct(Self(), b_keyboard_string.id(), ARRAY_INDEX_NO_INDEX, &text);
            Tap(ch);
            if (ch == 'S' || ch == 'W') {
                ASSERT_EQ(Num(Own(Screen(), v_sel)), 1) << code << " at " << ch;   // no cheat found: 1 is back
                Tap(ch == 'S' ? kUp : kDown);
            }
            ASSERT_EQ(Num(Own(Screen(), v_sel)), 0) << code << " at " << ch;
        }
        EXPECT_EQ(Entry(), code);
        Tap(kEnter);
        EXPECT_TRUE(bool(Index(Global(v_cheat_found), i))) << code;
    }
    // Off the code row W moves the selection as well, and its letter, typed while the
    // selection is elsewhere, never reaches the field.
    SetFlags(v_cheat_found, {false, false, false, false, false});
    GoTo(kRoomCheats);
    Tap(kDown);
    Step();
    ASSERT_EQ(Num(Own(Screen(), v_sel)), 1);
    QFRValue w = Str("w");
    Variable_SetBuiltIn_Direct(Self(), b_keyboard_string.id(), ARRAY_INDEX_NO_INDEX, &w);
    Tap('W');
    Step();
    EXPECT_EQ(Num(Own(Screen(), v_sel)), 0) << "W is up on the back row";
    EXPECT_EQ(Entry(), "");
    SetGlobal(v_cheat_msg_t, 0);
}

// Under touch control the on-screen keyboard is asked for on entry and put away at the
// end; without it neither.
TEST_F(CheatsScreen, TheVirtualKeyboardFollowsTouchControl)
{
    GoTo(kRoomCheats);
    const bool was_dbg = bool(Global(v_touch_dbg)), was_on = bool(Global(v_touch_on));
    SetGlobal(v_touch_on, false);
    for (bool touch : {true, false}) {
        SetGlobal(v_touch_dbg, touch);
        const Calls shown = CallsDuring("keyboard_virtual_show", tws_Object_obj_cheats_Create_0, Screen());
        const Calls hidden = CallsDuring("keyboard_virtual_hide", tws_Object_obj_cheats_CleanUp_0, Screen());
        if (touch) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], (std::vector<std::string>{"0", "0", "3", "0"}));
            EXPECT_EQ(hidden.size(), 1u);
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(hidden.empty());
        }
    }
    SetGlobal(v_touch_dbg, was_dbg);
    SetGlobal(v_touch_on, was_on);
}

// ---------------------------------------------------------------- awards

class AwardsScreen : public ScreenFixture {};

TEST_F(AwardsScreen, LockedTrophiesAndTheCounter)
{
    const struct {
        std::initializer_list<bool> got;
        const char* counter;
        const char* frames;
    } cases[] = {
        {{false, false, false, false, false, false, false, false}, "312,2 0/8 C3A596", "8 8 8 8 8 8 8 8"},
        {{true, false, true, false, false, false, false, true}, "312,2 3/8 C3A596", "0 8 2 8 8 8 8 7"},
        {{true, true, true, true, true, true, true, true}, "312,2 8/8 C3A596", "0 1 2 3 4 5 6 7"},
    };
    GoTo(kRoomAwards);
    for (const auto& c : cases) {
        SetFlags(v_awards, c.got);
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_awards_Draw_0, Find("obj_awards"));
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[1], c.counter);
        std::string frames;
        for (const auto& call : CallsDuring("draw_sprite_ext", tws_Object_obj_awards_Draw_0, Find("obj_awards"))) {
            EXPECT_EQ(call[0], "138");
            frames += (frames.empty() ? "" : " ") + call[1];
        }
        EXPECT_EQ(frames, c.frames);
    }
    s_sounds.clear();
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
}

}  // namespace

// ---------------------------------------------------------------- chase menu

namespace {

GameVar v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_mode{"mode"}, v_cur_stage{"cur_stage"},
    v_path{"path"}, v_rival{"rival"}, v_spr{"spr"}, v_k_start_pressed{"k_start_pressed"};

class ChaseMenuScreen : public ScreenFixture {
protected:
    void TearDown() override
    {
        SetGlobal(v_chase_side, 0);
        SetGlobal(v_chase_stage, 0);
        SetGlobal(v_mode, 0);
        Script(tws_Script_vehicle_set, 0);
        ScreenFixture::TearDown();
    }
    static CInstance* Screen() { return Find("obj_chasemenu"); }
};

TEST_F(ChaseMenuScreen, SideAndStageChangeInPlace)
{
    const struct {
        double stored, opens;
    } opening[] = {{15, 14}, {40, 14}, {-3, 0}, {7, 7}};
    for (const auto& c : opening) {
        SetGlobal(v_chase_stage, c.stored);
        GoTo(kRoomChaseMenu);
        EXPECT_EQ(Num(Global(v_chase_stage)), c.opens) << c.stored;
        EXPECT_EQ(Num(Own(Screen(), v_sel)), 0);
        GoTo(kRoomTitle);
    }
    GoTo(kRoomChaseMenu);
    // Left and right both switch the side.
    for (int key : {kLeft, kRight, kRight}) {
        const double side = Num(Global(v_chase_side));
        s_sounds.clear();
        Tap(key);
        EXPECT_EQ(Num(Global(v_chase_side)), 1 - side);
        EXPECT_EQ(s_sounds, std::vector<int>{30});
    }
    Tap(kDown);
    const struct {
        double from;
        int key;
        double want;
    } stages[] = {{0, kLeft, 14}, {14, kRight, 0}, {3, kRight, 4}};
    for (const auto& c : stages) {
        SetGlobal(v_chase_stage, c.from);
        Tap(c.key);
        EXPECT_EQ(Num(Global(v_chase_stage)), c.want) << c.from;
    }
    // Start on the stage row: the confirm sound and nothing more; back leaves silently.
    s_sounds.clear();
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomChaseMenu);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    s_sounds.clear();
    Tap(kEscape);
    Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
    EXPECT_TRUE(s_sounds.empty());
}

// The panel shows the side's vehicle in its first frame; start on the start row
// sets the chase run up for that side and asks for the race room.
TEST_F(ChaseMenuScreen, TheSidesVehicleAndTheStart)
{
    const struct {
        int side;
        const char* sprite;
        double vehicle, rival_sprite;
    } cases[] = {{0, "62", 5, 32}, {1, "32", 2, 62}};
    for (const auto& c : cases) {
        SetGlobal(v_chase_side, c.side);
        SetGlobal(v_chase_stage, 6);
        GoTo(kRoomChaseMenu);
        const Calls sprites = CallsDuring("draw_sprite_ext", tws_Object_obj_chasemenu_Draw_0, Screen());
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0][0], c.sprite);
        EXPECT_EQ(sprites[0][1], "0");
        SetOwn(Screen(), v_sel, 2);
        SetGlobal(v_k_start_pressed, true);
        tws_Object_obj_chasemenu_Step_0(Screen(), Screen());
        SetGlobal(v_k_start_pressed, false);
        EXPECT_EQ(New_Room.load(), kRoomRace);
        EXPECT_EQ(Num(Global(v_mode)), 3);
        EXPECT_EQ(Num(Global(v_cur_stage)), 6);
        EXPECT_EQ(Num(Index(Global(v_path), 0)), 6);
        EXPECT_EQ(Num(Global(v_vehicle)), c.vehicle);
        EXPECT_TRUE(Member(Global(v_rival), v_spr) == QFRValue(c.rival_sprite)) << c.side;
        // Stay in the menu: the later request wins.
        Call(Self(), Self(), s_room_goto, AssetRef(kAssetRoom, kRoomTitle));
        Step();
        SetGlobal(v_mode, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------- title

namespace {

GameVar v_bm_url{"bm_url"}, v_like_msg{"like_msg"}, v_title_mode{"mode"};

class TitleScreen : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        m_url = Global(v_bm_url);
        g_MouseX = g_MouseY = 0;                  // the pointer rests away from the icon
    }
    void TearDown() override
    {
        SetGlobal(v_bm_url, m_url);
        SetGlobal(v_title_mode, 0);
        ScreenFixture::TearDown();
    }
    // A title made afresh, with or without a social-page link.
    static void Enter(const char* url)
    {
        SetGlobal(v_bm_url, Str(url));
        GoTo(kRoomOptions);
        GoTo(kRoomTitle);
    }
    static CInstance* Screen() { return Find("obj_title"); }
    static int Sel() { return int(Num(Own(Screen(), v_sel))); }
    QFRValue m_url;
};

// The seven entries wrap; a configured link adds the icon as an eighth place, reached
// by going up from the first entry. Up and down in one step cancel, each with its sound.
TEST_F(TitleScreen, TheLinkIconIsOneMorePlaceOnlyWithALink)
{
    const struct {
        const char* url;
        int above_first;
    } cases[] = {{"", 6}, {"https://example.com/page", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Enter(c.url);
        ASSERT_EQ(Sel(), 0);
        s_sounds.clear();
        Tap(kUp);
        EXPECT_EQ(Sel(), c.above_first);
        Tap(kDown);
        EXPECT_EQ(Sel(), 0);
        EXPECT_EQ(s_sounds, (std::vector<int>{30, 30}));
        s_sounds.clear();
        Tap({kUp, kDown});
        EXPECT_EQ(Sel(), 0);
        EXPECT_EQ(s_sounds, (std::vector<int>{30, 30}));
    }
}

// Confirming the icon opens the link with the confirm sound and the note, and the title
// stays; confirming an entry leaves it.
TEST_F(TitleScreen, ConfirmingTheIconOpensTheLinkAndStays)
{
    Enter("https://example.com/page");
    Tap(kUp);
    ASSERT_EQ(Sel(), 7);
    s_sounds.clear();
    s_urls.clear();
    Tap(kEnter);
    EXPECT_EQ(s_urls, std::vector<std::string>{"https://example.com/page"});
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    EXPECT_EQ(Num(Own(Screen(), v_like_msg)), 2.6);
    Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
    const struct {
        int entry;
        double mode;
    } entries[] = {{0, 0}, {1, 1}};
    for (const auto& e : entries) {
        Enter("");
        SetGlobal(v_title_mode, 5);
        for (int i = 0; i < e.entry; ++i) Tap(kDown);
        Tap(kEnter);
        Step();
        EXPECT_EQ(Current_Room, kRoomSelect) << e.entry;
        EXPECT_EQ(Num(Global(v_title_mode)), e.mode) << e.entry;
    }
}

}  // namespace

// ---------------------------------------------------------------- result

void tws_Object_obj_result_Draw_0(CInstance* self, CInstance* other);  // the link record's

namespace {

GameVar v_net_result{"net_result"}, v_net_name{"net_name"}, v_result_ok{"result_ok"}, v_run_time{"run_time"},
    v_run_dist{"run_dist"}, v_new_veh{"new_veh"};
GameFunc f_string{"string"};

class ResultScreen : public ScreenFixture {
protected:
    void TearDown() override
    {
        SetGlobal(v_mode, 0);
        SetGlobal(v_net_name, Str(""));
        ScreenFixture::TearDown();
    }
    static std::string L(const char* key) { return Text(Script(tws_Script_L, key)); }
};

// A LAN duel lost against a named opponent: the clear block, YOU LOSE in its colour, the
// opponent's name and the not-ranked footer; a run time of 0 averages over 0.1 s. Start,
// after the pause, closes the link and leaves for the title in the cup mode.
TEST_F(ResultScreen, ALostLanDuelAgainstANamedOpponent)
{
    SetGlobal(v_mode, 2);
    SetGlobal(v_result_ok, true);
    SetGlobal(v_net_result, 0);
    SetGlobal(v_net_name, Str("BOB"));
    SetGlobal(v_cur_stage, 3);
    SetGlobal(v_path, Array(Self(), Self(), 3));
    SetGlobal(v_run_time, 0);
    SetGlobal(v_run_dist, 90);
    SetGlobal(v_new_veh, -1);
    GoTo(kRoomResult);
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_result_Draw_0, Find("obj_result"));
    const auto drawn = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(drawn("160,10 " + L("res_clear") + " 78E2FF"));
    EXPECT_TRUE(drawn("160,138 " + L("lan_lost") + " 788CFF"));
    EXPECT_TRUE(drawn("160,158 " + L("lan_versus") + " BOB DCC3B4"));
    EXPECT_TRUE(drawn("160,216 " + L("res_not_ranked") + " 8CA0BE"));
    const std::string average = L("hud_avg") + Text(Call(Self(), Self(), f_string, Script(tws_Script_speed_kmh, 900)));
    bool averaged = false;
    for (const std::string& text : texts) averaged |= text.rfind("160,194 ", 0) == 0 && text.find(average) != std::string::npos;
    EXPECT_TRUE(averaged) << "the distance over 0.1 s: " << average;
    Steps(45);
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
    EXPECT_EQ(Num(Global(v_mode)), 0);
}

}  // namespace
