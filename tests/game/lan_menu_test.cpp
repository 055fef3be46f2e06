// The LAN menu of room 10 driven by keys as a player drives it: the address entry with
// its filter and limit, the start and back bindings (Enter and Escape by default)
// closing it under the input lock, the join's length check, the stage's wrap, hosting,
// and back; and what its draw puts on screen.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "lan_fixture.h"
#include "virtual_pad.h"

namespace {

BuiltinVar b_keyboard_string{"keyboard_string"};
GameVar v_ip_txt{"ip_txt"}, v_editing{"editing"}, v_sel{"sel"}, v_input_lock{"input_lock"}, v_bind_key{"bind_key"};

class LanMenu : public LanFixture {
protected:
    void SetUp() override
    {
        LanFixture::SetUp();
        SetGlobal(s_net_ip, Str(""));
        SetGlobal(s_net_stage, 0);
        Script(tws_Script_lang_apply, 1);
    }
    void TearDown() override
    {
        SetGlobal(s_net_ip, Str(""));
        LanFixture::TearDown();
    }
    static CInstance* Menu()
    {
        GoTo(kRoomLanMenu);
        return Find("obj_lanmenu");
    }
    static void Type(const char* text)
    {
        SetBuiltinValue(Self(), b_keyboard_string, Str(text));
        Step();
    }
    // Moves the selection down to the row.
    static void Select(int row)
    {
        for (int i = 0; i < row; ++i) Tap(kDown);
    }
};

TEST_F(LanMenu, TheAddressEntryTakesDigitsAndDotsOnly)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;   // typed text, or "<key>"
        const char* ip;
    } cases[] = {
        {"the first visit's text", {}, "192.168.1."},
        {"digits appended", {"100"}, "192.168.1.100"},
        {"letters dropped", {"abc-"}, "192.168.1."},
        {"fifteen at most", {"1234", "56"}, "192.168.1.12345"},
        {"backspace", {"7", "<8>", "<8>"}, "192.168.1"},
        {"dots", {"<8>", "<8>", "2.5"}, "192.168.2.5"},
    };
    for (const Case& c : cases) {
        CInstance* menu = Menu();
        ASSERT_NE(menu, nullptr);
        Select(1);
        Tap(kEnter);
        EXPECT_TRUE(bool(Own(menu, v_editing))) << c.name;
        EXPECT_TRUE(bool(Global(v_input_lock))) << c.name;
        for (const std::string& s : c.steps) {
            if (s.starts_with("<")) {
                Tap(std::stoi(s.substr(1)));
            } else {
                Type(s.c_str());
            }
        }
        EXPECT_EQ(Text(Own(menu, v_ip_txt)), c.ip) << c.name;
        GoTo(kRoomTitle);
    }
}

TEST_F(LanMenu, BackspaceOnAnEmptyAddressDoesNothing)
{
    CInstance* menu = Menu();
    ASSERT_NE(menu, nullptr);
    SetOwn(menu, v_ip_txt, Str(""));
    Select(1);
    Tap(kEnter);
    Tap(kBackspace);
    EXPECT_EQ(Text(Own(menu, v_ip_txt)), "");
    EXPECT_TRUE(bool(Own(menu, v_editing)));
}

// Under the input lock the shared start and back flags stay false: the entry still
// closes on Enter and on Escape, keeps its text, and the menu is not left.
TEST_F(LanMenu, EnterAndEscapeCloseTheEntryUnderTheLock)
{
    for (int key : {kEnter, kEscape}) {
        CInstance* menu = Menu();
        ASSERT_NE(menu, nullptr);
        Select(1);
        Tap(kEnter);
        Type("5");
        s_sounds.clear();
        Tap(key);
        EXPECT_FALSE(bool(Own(menu, v_editing))) << key;
        EXPECT_FALSE(bool(Global(v_input_lock))) << key;
        EXPECT_EQ(Text(Own(menu, v_ip_txt)), "192.168.1.5") << key;
        EXPECT_EQ(s_sounds, std::vector<int>{kSndMenuConfirm}) << key;
        Step();
        EXPECT_EQ(Current_Room, kRoomLanMenu) << key;
    }
}

// The entry closes on the start and back bindings as the player set them: a rebound
// key, and the pad's START and Y, which the lock hides from the shared flags; Enter and
// Escape only while they are bound.
TEST_F(LanMenu, TheBoundStartAndBackCloseTheEntry)
{
    Script(tws_Script_input_defaults);
    SetIndex(Global(v_bind_key), 7, QFRValue(74));   // start on J
    SetIndex(Global(v_bind_key), 8, QFRValue(75));   // back on K
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    Step();
    const struct {
        const char* name;
        int key;                                      // -1: a pad button instead
        int button;                                   // SDL's
    } cases[] = {{"start key", 74, -1}, {"back key", 75, -1}, {"pad START", -1, 6}, {"pad Y", -1, 3}};
    for (const auto& c : cases) {
        CInstance* menu = Menu();
        ASSERT_NE(menu, nullptr);
        Select(1);
        Tap(kEnter);
        ASSERT_TRUE(bool(Own(menu, v_editing))) << c.name;
        Type("5");
        if (c.key >= 0) {
            Tap(c.key);
        } else {
            pad.Button(c.button, true);
            Step();
            pad.Button(c.button, false);
        }
        EXPECT_FALSE(bool(Own(menu, v_editing))) << c.name;
        EXPECT_FALSE(bool(Global(v_input_lock))) << c.name;
        EXPECT_EQ(Text(Own(menu, v_ip_txt)), "192.168.1.5") << c.name;
        Step();
        EXPECT_EQ(Current_Room, kRoomLanMenu) << c.name << ": the press that closed the entry does not leave";
        GoTo(kRoomTitle);
    }
    // Enter and Escape themselves, bound to nothing now, leave the entry open.
    CInstance* menu = Menu();
    ASSERT_NE(menu, nullptr);
    Select(1);
    Tap(kEnter);
    ASSERT_TRUE(bool(Own(menu, v_editing)));
    for (int key : {kEnter, kEscape}) {
        Tap(key);
        EXPECT_TRUE(bool(Own(menu, v_editing))) << key;
    }
    GoTo(kRoomTitle);
    Script(tws_Script_input_defaults);
}

TEST_F(LanMenu, LeavingWithTheEntryOpenReleasesTheLock)
{
    Menu();
    Select(1);
    Tap(kEnter);
    ASSERT_TRUE(bool(Global(v_input_lock)));
    GoTo(kRoomTitle);
    EXPECT_FALSE(bool(Global(v_input_lock)));
}

TEST_F(LanMenu, JoinNeedsSevenCharacters)
{
    struct Case {
        const char* ip;
        int state;
        const char* msg;
    } cases[] = {
        {"1.2.3", kLanIdle, "IP ADDRESS TOO SHORT"},
        {"1.2.3.4", kLanDialing, "CONNECTING TO 1.2.3.4"},
    };
    for (const Case& c : cases) {
        CInstance* menu = Menu();
        ASSERT_NE(menu, nullptr);
        SetOwn(menu, v_ip_txt, Str(c.ip));
        Select(2);
        Tap(kEnter);
        EXPECT_EQ(Num(Global(s_net_state)), c.state) << c.ip;
        EXPECT_EQ(Text(Global(s_net_msg)), c.msg) << c.ip;
        Script(tws_Script_net_close);
        GoTo(kRoomTitle);
    }
}

TEST_F(LanMenu, TheStageWrapsOnlyOnItsRow)
{
    struct Case {
        int row;
        double from;
        int key;
        double to;
    } cases[] = {
        {3, 0, kLeft, 14}, {3, 14, kRight, 0}, {3, 5, kRight, 6}, {0, 5, kRight, 5}, {1, 5, kLeft, 5},
    };
    for (const Case& c : cases) {
        SetGlobal(s_net_stage, c.from);
        Menu();
        Select(c.row);
        Tap(c.key);
        EXPECT_EQ(Num(Global(s_net_stage)), c.to) << c.row << " " << c.from << " " << c.key;
        GoTo(kRoomTitle);
    }
    SetGlobal(s_net_stage, 40);
    Menu();
    EXPECT_EQ(Num(Global(s_net_stage)), 14) << "clamped on entry";
}

TEST_F(LanMenu, StartOnEachRow)
{
    struct Case {
        int row;
        int room;        // where the menu is a step later
        int state;
        const char* msg;
    } cases[] = {
        {0, kRoomLanMenu, kLanWaiting, "WAITING FOR PLAYER"},
        {3, kRoomLanMenu, kLanIdle, ""},
        {4, kRoomTitle, kLanIdle, ""},
    };
    for (const Case& c : cases) {
        SetGlobal(s_net_msg, Str(""));
        Menu();
        Select(c.row);
        s_sounds.clear();
        Tap(kEnter);
        Step();
        EXPECT_EQ(Current_Room, c.room) << c.row;
        EXPECT_EQ(Num(Global(s_net_state)), c.state) << c.row;
        EXPECT_EQ(Text(Global(s_net_msg)), c.msg) << c.row;
        EXPECT_EQ(s_sounds.front(), kSndMenuConfirm) << c.row;
        Script(tws_Script_net_close);
        GoTo(kRoomTitle);
    }
}

TEST_F(LanMenu, BackClosesTheLinkAndLeaves)
{
    Menu();
    Tap(kEnter);  // host
    ASSERT_EQ(Num(Global(s_net_state)), kLanWaiting);
    Tap(kEscape);
    Step();
    EXPECT_EQ(Num(Global(s_net_state)), kLanIdle);
    EXPECT_EQ(Current_Room, kRoomTitle);
}

// The texts the draw puts on screen in each link state, as "x,y text colour".
TEST_F(LanMenu, TheDrawShowsTheLinkState)
{
    struct Case {
        const char* name;
        int state;
        bool host;
        const char* msg;
        std::vector<std::string> expect;   // texts that must be among those drawn
        std::vector<std::string> absent;
    } cases[] = {
        {"first visit", kLanIdle, false, "",
         {"306,52 192.168.1. ", "26,70 JOIN DCC3B4", "14,140 CONNECTION FFDC78", "14,151 NOT CONNECTED C3A596"},
         {"WAITING"}},
        {"hosting", kLanWaiting, true, "WAITING FOR PLAYER",
         {"306,34 WAITING FOR PLAYER ", "14,151 WAITING FOR PLAYER C3A596", "26,88 STAGE DCC3B4"},
         {"26,70 JOIN DCC3B4"}},
        {"connected guest", kLanConnected, false, "CONNECTED GAST", {"14,151 CONNECTED GAST 96FF78"},
         {"26,34 HOST A RACE A0F0FF", "26,88 STAGE DCC3B4"}},
    };
    for (const Case& c : cases) {
        CInstance* menu = Menu();
        ASSERT_NE(menu, nullptr);
        SetGlobal(s_net_state, c.state);
        SetGlobal(s_net_host, c.host);
        SetGlobal(s_net_msg, Str(c.msg));
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_lanmenu_Draw_0, menu);
        std::string all;
        for (const std::string& t : texts) all += t + "\n";
        for (const std::string& want : c.expect)
            EXPECT_NE(all.find(want), std::string::npos) << c.name << ": " << want << "\n" << all;
        for (const std::string& not_there : c.absent)
            EXPECT_EQ(all.find(not_there), std::string::npos) << c.name << ": " << not_there << "\n" << all;
        EXPECT_NE(all.find("160,212 PORT 26550 "), std::string::npos) << all;
        SetGlobal(s_net_state, kLanIdle);
        GoTo(kRoomTitle);
    }
}

}  // namespace
