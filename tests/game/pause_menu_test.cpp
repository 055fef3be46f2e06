// The race's pause menu and its cheat page, driven through their per-step input flags:
// every settings row changed and read back from the settings file with configparser,
// the audio calls of opening, resuming and giving up recorded, the cheat code typed
// through the runner's typed-text buffer, and the menu drawn once against its golden.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "music/music.h"
#include "race/race.h"
#include "rewards/rewards.h"
#include "screens_fixture.h"
#include "settings_file.h"
#include "support/suite_paths.h"

DECLARE_SCRIPT(tws_Script_race_pause_end);

namespace {

GameVar v_paused{"paused"}, v_pause_sel{"pause_sel"}, v_pause_cheats{"pause_cheats"}, v_pause_csel{"pause_csel"},
    v_pause_centry{"pause_centry"}, v_eng{"eng"}, v_filter{"filter"}, v_filter_amt{"filter_amt"},
    v_music_choice{"music_choice"}, v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_music_on{"music_on"},
    v_sfx_on{"sfx_on"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"},
    v_cheat_msg_t{"cheat_msg_t"}, v_code{"code"}, v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"},
    v_mode{"mode"}, v_rival{"rival"}, v_active{"active"};

BuiltinVar b_keyboard_string{"keyboard_string"};
GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"}, f_draw_set_alpha{"draw_set_alpha"};

enum Input { kNone = 0, kUpIn = 1, kDownIn = 2, kLeftIn = 4, kRightIn = 8, kStartIn = 16, kBackIn = 32 };

// The audio built-ins the menu calls, each logged as "name arg..." (a sound by its index).
std::vector<std::string> g_audio;
bool g_playing = true;
std::string Arg(RValue* args, int i)
{
    if (KindOf(args[i]) != VALUE_REAL && KindOf(args[i]) != VALUE_INT32 && KindOf(args[i]) != VALUE_INT64)
        return std::to_string(int(uint32_t(args[i].v64) & 0xFFFFFF));
    char number[32];
    std::snprintf(number, sizeof number, "%g", QFGetReal(args, i));
    return number;
}
template <const char* Name>
void Log(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string line = Name;
    for (int i = 0; i < argc; ++i) line += " " + Arg(args, i);
    // The effects' own gain calls (on the recorded voice -1) are not the menu's.
    if (line.rfind("audio_sound_gain -1 ", 0) != 0) g_audio.push_back(line);
    SetReal(&result, 0);
}
void IsPlaying(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, g_playing ? 1 : 0); }
constexpr char kStop[] = "audio_stop_sound", kGain[] = "audio_sound_gain", kPause[] = "audio_pause_sound",
               kResume[] = "audio_resume_sound", kStopAll[] = "audio_stop_all";

class PauseMenu : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        Script(tws_Script_lang_apply, 1);
        for (const auto& [name, routine] : Recorders()) Keep(name, routine);
        g_audio.clear();
        g_playing = true;
        SetGlobal(v_music_on, true);
        SetGlobal(v_sfx_on, true);
        SetGlobal(v_eng, -1);
        m_found.clear();
        m_on.clear();
        for (int i = 0; i < 5; ++i) {
            m_found.push_back(bool(Index(Global(v_cheat_found), i)));
            m_on.push_back(bool(Index(Global(v_cheat_on), i)));
        }
        Script(tws_Script_race_pause_begin);
        g_audio.clear();
        s_sounds.clear();
    }
    void TearDown() override
    {
        for (auto& [name, routine] : m_kept) Function_Replace(name, routine);
        m_kept.clear();
        for (int i = 0; i < 5; ++i) {
            SetIndex(Global(v_cheat_found), i, bool(m_found[i]));
            SetIndex(Global(v_cheat_on), i, bool(m_on[i]));
        }
        SetGlobal(v_paused, false);
        SetGlobal(v_cheat_msg_t, 0);
        Flags(kNone);
        ScreenFixture::TearDown();
    }

    static std::vector<std::pair<const char*, TRoutine>> Recorders()
    {
        return {{kStop, Log<kStop>},     {kGain, Log<kGain>},         {kPause, Log<kPause>},
                {kResume, Log<kResume>}, {kStopAll, Log<kStopAll>}, {"audio_is_playing", IsPlaying}};
    }
    void Keep(const char* name, TRoutine routine)
    {
        int id = -1;
        Code_Function_Find(name, &id);
        const char* found = nullptr;
        int arguments = 0;
        TRoutine original = nullptr;
        Code_Function_GET_the_function(id, &found, &original, &arguments);
        m_kept.emplace_back(name, original);
        Function_Replace(name, routine);
    }

    static void Flags(int input)
    {
        SetGlobal(v_k_up, bool(input & kUpIn));
        SetGlobal(v_k_down, bool(input & kDownIn));
        SetGlobal(v_k_left_pressed, bool(input & kLeftIn));
        SetGlobal(v_k_right_pressed, bool(input & kRightIn));
        SetGlobal(v_k_start_pressed, bool(input & kStartIn));
        SetGlobal(v_k_back_pressed, bool(input & kBackIn));
    }
    // One menu step with these inputs down.
    static void MenuStep(int input)
    {
        Flags(input);
        Script(tws_Script_race_pause_step);
        Flags(kNone);
    }
    static void Type(const char* text)
    {
        SetBuiltinValue(Self(), b_keyboard_string, Str(text));
    }
    static std::string Entry() { return Text(Global(v_pause_centry)); }

    std::vector<std::pair<const char*, TRoutine>> m_kept;
    std::vector<char> m_found, m_on;
};

TEST_F(PauseMenu, OpeningSilencesTheCarAndResumingWakesTheSiren)
{
    SetGlobal(v_paused, false);
    SetGlobal(v_eng, 7);
    Script(tws_Script_race_pause_begin);
    EXPECT_TRUE(bool(Global(v_paused)));
    EXPECT_EQ(int(Num(Global(v_pause_sel))), 0);
    EXPECT_FALSE(bool(Global(v_pause_cheats)));
    EXPECT_EQ(g_audio, (std::vector<std::string>{"audio_stop_sound 36", "audio_sound_gain 7 0 0", "audio_pause_sound 35"}));
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    // Nothing playing: nothing stopped, muted or paused.
    g_audio.clear();
    g_playing = false;
    Script(tws_Script_race_pause_begin);
    EXPECT_TRUE(g_audio.empty());
    g_audio.clear();
    s_sounds.clear();
    Script(tws_Script_race_pause_end);
    EXPECT_FALSE(bool(Global(v_paused)));
    EXPECT_EQ(g_audio, std::vector<std::string>{"audio_resume_sound 35"});
    EXPECT_EQ(s_sounds, std::vector<int>{33});
}

// Each settings row: the value after one input, the sound and the value stored at once.
TEST_F(PauseMenu, SettingsRowsStepWrapClampAndAreStored)
{
    struct Case {
        int row;
        GameVar* global;
        double from;
        int input;
        double want;
        int sound;
        const char* section;
        const char* key;
    };
    const Case cases[] = {
        {1, &v_filter, 0, kLeftIn, 5, 33, "video", "filter"},
        {1, &v_filter, 5, kRightIn, 0, 33, "video", "filter"},
        {1, &v_filter, 5, kStartIn, 0, 33, "video", "filter"},
        {1, &v_filter, 2, kStartIn, 3, 33, "video", "filter"},
        {2, &v_filter_amt, 0.2, kLeftIn, 0.1, 30, "video", "filteramt"},
        {2, &v_filter_amt, 0.1, kLeftIn, 0.1, 30, "video", "filteramt"},
        {2, &v_filter_amt, 1, kRightIn, 1, 30, "video", "filteramt"},
        {2, &v_filter_amt, 0.5, kRightIn, 0.6, 30, "video", "filteramt"},
        {3, &v_music_choice, 0, kLeftIn, 4, 33, "options", "musicpick"},
        {3, &v_music_choice, 4, kRightIn, 0, 33, "options", "musicpick"},
        {4, &v_vol_music, 0, kLeftIn, 0, 30, "options", "volmusic"},
        {4, &v_vol_music, 1, kRightIn, 1, 30, "options", "volmusic"},
        {4, &v_vol_music, 0.3, kRightIn, 0.4, 30, "options", "volmusic"},
        {5, &v_vol_sfx, 0.1, kLeftIn, 0, 0, "options", "volsfx"},
        {5, &v_vol_sfx, 1, kRightIn, 1, 33, "options", "volsfx"},
        {5, &v_vol_sfx, 0.7, kLeftIn, 0.6, 33, "options", "volsfx"},
    };
    for (const Case& c : cases) {
        SetGlobal(v_filter, 1);
        SetGlobal(*c.global, c.from);
        SetGlobal(v_pause_sel, c.row);
        s_sounds.clear();
        MenuStep(c.input);
        EXPECT_NEAR(Num(Global(*c.global)), c.want, 1e-9) << c.key << " from " << c.from;
        const std::string stored = SettingsValue(Ini(), c.section, c.key);
        EXPECT_NEAR(std::stod(stored == "<none>" ? "-1" : stored), c.want, 1e-6) << c.key << " from " << c.from;
        // At effects volume 0 the confirm sound is not heard at all.
        EXPECT_EQ(s_sounds, c.sound != 0 ? std::vector<int>{c.sound} : std::vector<int>{}) << c.key << " from " << c.from;
        EXPECT_TRUE(bool(Global(v_paused)));
    }
}

// Inputs a row does not take: nothing changes and nothing sounds.
TEST_F(PauseMenu, RowsThatDoNotActStaySilent)
{
    struct Case {
        int row, input;
        bool music, sfx;
        int filter;
    };
    const Case cases[] = {{0, kLeftIn, true, true, 1},  {2, kRightIn, true, true, 0}, {2, kStartIn, true, true, 2},
                          {3, kRightIn, false, true, 1}, {4, kLeftIn, false, true, 1}, {5, kRightIn, true, false, 1},
                          {6, kRightIn, true, true, 1}, {7, kLeftIn, true, true, 1},  {1, kLeftIn | kRightIn, true, true, 1}};
    for (const Case& c : cases) {
        SetGlobal(v_music_on, c.music);
        SetGlobal(v_sfx_on, c.sfx);
        SetGlobal(v_filter, c.filter);
        SetGlobal(v_filter_amt, 0.5);
        SetGlobal(v_music_choice, 2);
        SetGlobal(v_vol_music, 0.5);
        SetGlobal(v_vol_sfx, 0.5);
        SetGlobal(v_pause_sel, c.row);
        s_sounds.clear();
        MenuStep(c.input);
        EXPECT_TRUE(s_sounds.empty()) << "row " << c.row;
        EXPECT_EQ(Num(Global(v_filter)), c.filter) << "row " << c.row;
        EXPECT_EQ(Num(Global(v_filter_amt)), 0.5) << "row " << c.row;
        EXPECT_EQ(Num(Global(v_music_choice)), 2) << "row " << c.row;
        EXPECT_EQ(Num(Global(v_vol_music)), 0.5) << "row " << c.row;
        EXPECT_EQ(Num(Global(v_vol_sfx)), 0.5) << "row " << c.row;
        EXPECT_TRUE(bool(Global(v_paused))) << "row " << c.row;
        EXPECT_FALSE(bool(Global(v_pause_cheats))) << "row " << c.row;
    }
}

TEST_F(PauseMenu, NavigationWrapsAndBackResumes)
{
    MenuStep(kUpIn);
    EXPECT_EQ(Num(Global(v_pause_sel)), 7);
    MenuStep(kDownIn);
    EXPECT_EQ(Num(Global(v_pause_sel)), 0);
    EXPECT_EQ(s_sounds, (std::vector<int>{30, 30}));
    // Back resumes from any row; start on row 0 resumes too.
    for (int row : {0, 3, 5, 7}) {
        SetGlobal(v_paused, true);
        SetGlobal(v_pause_sel, row);
        MenuStep(kBackIn);
        EXPECT_FALSE(bool(Global(v_paused))) << row;
    }
    SetGlobal(v_paused, true);
    SetGlobal(v_pause_sel, 0);
    MenuStep(kStartIn);
    EXPECT_FALSE(bool(Global(v_paused)));
    // Start with back on the cheats row opens the page and stays paused.
    SetGlobal(v_paused, true);
    SetGlobal(v_pause_sel, 6);
    MenuStep(kStartIn | kBackIn);
    EXPECT_TRUE(bool(Global(v_paused)));
    EXPECT_TRUE(bool(Global(v_pause_cheats)));
}

TEST_F(PauseMenu, GivingUpStopsEverySoundAndLeavesForTheTitle)
{
    GoTo(kRoomOptions);
    SetGlobal(v_paused, true);
    SetGlobal(v_pause_sel, 7);
    s_sounds.clear();
    g_audio.clear();
    MenuStep(kStartIn | kBackIn);
    EXPECT_FALSE(bool(Global(v_paused)));
    EXPECT_EQ(g_audio, std::vector<std::string>{"audio_stop_all"});
    EXPECT_TRUE(s_sounds.empty());
    Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
}

// A chase given up takes its rival out of play, as the chase's end does; giving up any
// other run leaves the rival record as it is (a LAN link closes it itself).
TEST_F(PauseMenu, GivingUpAChaseTakesItsRivalOutOfPlay)
{
    const QFRValue mode = Global(v_mode);
    for (const auto& [run, activeAfter] : {std::pair{kModeChase, false}, std::pair{kModeCup, true}}) {
        GoTo(kRoomOptions);
        SetGlobal(v_mode, run);
        SetMember(Global(v_rival), v_active, true);
        SetGlobal(v_paused, true);
        SetGlobal(v_pause_sel, 7);
        MenuStep(kStartIn);
        EXPECT_EQ(bool(Member(Global(v_rival), v_active)), activeAfter) << run;
        Step();
        EXPECT_EQ(Current_Room, kRoomTitle) << run;
    }
    SetMember(Global(v_rival), v_active, false);
    SetGlobal(v_mode, mode);
}

// Typing on the cheat page: capitals, the allowed characters, thirteen at most, backspace
// after the typed text; W and S type their letter and move the selection as well.
TEST_F(PauseMenu, TheCheatPageTakesTypedCodes)
{
    for (int i = 0; i < 5; ++i) SetIndex(Global(v_cheat_found), i, false);
    SetGlobal(v_pause_sel, 6);
    MenuStep(kStartIn);
    ASSERT_TRUE(bool(Global(v_pause_cheats)));
    struct Case {
        const char* typed;
        bool backspace;
        const char* want;
    };
    const Case cases[] = {
        {"abc", false, "ABC"},           {"d!e\xc3\xa9-f", false, "ABCDE-F"}, {"1234567", false, "ABCDE-F123456"},
        {"x", true, "ABCDE-F12345"},     {"", true, "ABCDE-F1234"},
    };
    for (const Case& c : cases) {
        // The runner marks a key as newly down in the step that follows its press.
        if (c.backspace) Press(true, kBackspace), Step();
        Type(c.typed);
        MenuStep(kNone);
        if (c.backspace) Press(false, kBackspace), Step();
        EXPECT_EQ(Entry(), c.want) << c.typed;
        EXPECT_EQ(Num(Global(v_pause_csel)), 0) << c.typed;
    }
    // Typed W and S also raise up and down (no cheat found: rows 0 and back row 1).
    struct Move {
        const char* typed;
        int input;
        const char* want;
        int sel;
    };
    const Move moves[] = {
        {"w", kUpIn, "ABCDE-F1234W", 1},  {"q", kNone, "ABCDE-F1234W", 1},   // lost off the entry row
        {"", kDownIn, "ABCDE-F1234W", 0}, {"s", kDownIn, "ABCDE-F1234WS", 1},
        {"", kUpIn, "ABCDE-F1234WS", 0},
    };
    for (const Move& m : moves) {
        Type(m.typed);
        MenuStep(m.input);
        EXPECT_EQ(Entry(), m.want) << m.typed;
        EXPECT_EQ(Num(Global(v_pause_csel)), m.sel) << m.typed;
    }
    // Back empties the entry, a second back leaves the page.
    MenuStep(kBackIn);
    EXPECT_EQ(Entry(), "");
    EXPECT_TRUE(bool(Global(v_pause_cheats)));
    MenuStep(kBackIn);
    EXPECT_FALSE(bool(Global(v_pause_cheats)));
    EXPECT_EQ(Num(Global(v_pause_sel)), 6);
}

// A code with a W in it is typed, found and switched on; its switch toggles and is
// stored at once; the answer runs out after 3.5 s of steps. A fourteenth letter is dropped.
TEST_F(PauseMenu, ACodeIsFoundSwitchedAndItsAnswerFades)
{
    for (int i = 0; i < 5; ++i) SetIndex(Global(v_cheat_found), i, false);
    SetGlobal(v_pause_sel, 6);
    MenuStep(kStartIn);
    Type("harvestmoonlyx");
    MenuStep(kDownIn);
    EXPECT_EQ(Entry(), "HARVESTMOONLY");
    EXPECT_EQ(Num(Global(v_pause_csel)), 1) << "the S moved down";
    MenuStep(kUpIn);
    MenuStep(kBackIn);
    ASSERT_EQ(Entry(), "");
    Type("moltenclaw");
    MenuStep(kUpIn);
    ASSERT_EQ(Num(Global(v_pause_csel)), 1) << "the W moved up to the back row";
    MenuStep(kDownIn);
    ASSERT_EQ(Num(Global(v_pause_csel)), 0);
    ASSERT_EQ(Entry(), "MOLTENCLAW");
    MenuStep(kStartIn);
    EXPECT_EQ(Entry(), "");
    EXPECT_TRUE(bool(Index(Global(v_cheat_found), 3)));
    EXPECT_TRUE(bool(Index(Global(v_cheat_on), 3)));
    EXPECT_NE(Text(Global(v_cheat_msg)), "");
    EXPECT_NEAR(Num(Global(v_cheat_msg_t)), 3.5, 1e-9);
    // Row 1 is the found cheat: left and right together switch it once, stored at once.
    MenuStep(kDownIn);
    ASSERT_EQ(Num(Global(v_pause_csel)), 1);
    s_sounds.clear();
    MenuStep(kRightIn | kLeftIn);
    EXPECT_FALSE(bool(Index(Global(v_cheat_on), 3)));
    EXPECT_EQ(SettingsValue(Ini(), "cheat", "moltenclaw_on"), "0.000000");
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    MenuStep(kStartIn);
    EXPECT_TRUE(bool(Index(Global(v_cheat_on), 3)));
    EXPECT_EQ(SettingsValue(Ini(), "cheat", "moltenclaw_on"), "1.000000");
    // The back row follows the found cheat; start there returns to the menu page.
    MenuStep(kDownIn);
    ASSERT_EQ(Num(Global(v_pause_csel)), 2);
    MenuStep(kStartIn);
    EXPECT_FALSE(bool(Global(v_pause_cheats)));
    int steps = 4;
    while (Num(Global(v_cheat_msg_t)) > 0 && steps < 1000) {
        MenuStep(kNone);
        ++steps;
    }
    EXPECT_NEAR(steps, 3.5 * 60, 2);
}

// Every cheat's code, typed as the player types it (W and S raising up and down as well,
// and the player coming back to the entry row after each), fits the entry and is found.
TEST_F(PauseMenu, EveryCodeCanBeTypedAndFound)
{
    const QFRValue defs = Script(tws_Script_cheat_defs);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) SetIndex(Global(v_cheat_found), j, false);
        SetGlobal(v_pause_sel, 6);
        MenuStep(kStartIn);
        const std::string code = Text(Member(Index(defs, i), v_code));
        std::string lower = code;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        for (char ch : lower) {
            Type(std::string(1, ch).c_str());
            MenuStep(ch == 'w' ? kUpIn : ch == 's' ? kDownIn : kNone);
            if (ch == 'w' || ch == 's') MenuStep(ch == 'w' ? kDownIn : kUpIn);
            ASSERT_EQ(Num(Global(v_pause_csel)), 0) << code;
        }
        EXPECT_EQ(Entry(), code);
        EXPECT_EQ(Num(Global(v_pause_csel)), 0) << code;
        MenuStep(kStartIn);
        EXPECT_TRUE(bool(Index(Global(v_cheat_found), i))) << code;
        MenuStep(kBackIn);
        ASSERT_FALSE(bool(Global(v_pause_cheats)));
    }
}

// The menu over a plain frozen picture (the veil darkens it to 38%), read back as a PNG.
TEST_F(PauseMenu, TheMenuPageLooksAsItsGolden)
{
    for (int i = 0; i < 5; ++i) SetIndex(Global(v_cheat_found), i, false);
    SetGlobal(v_filter, 0);
    SetGlobal(v_filter_amt, 1);
    SetGlobal(v_music_choice, 0);
    SetGlobal(v_vol_music, 0.7);
    SetGlobal(v_vol_sfx, 0.5);
    SetGlobal(v_pause_sel, 4);
    const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
    Call(Self(), Self(), f_surface_set_target, surface);
    Call(Self(), Self(), f_draw_clear, 0x3070C0);
    Call(Self(), Self(), f_draw_set_alpha, 1);
    Script(tws_Script_race_pause_draw);
    Call(Self(), Self(), f_surface_reset_target);
    Call(Self(), Self(), f_surface_save, surface, Str("pause_menu.png"));
    Call(Self(), Self(), f_surface_free, surface);
    const std::string shot = SaveArea() + "/pause_menu.png", golden = std::string(TW_TEST_DATA) + "/game/pause_menu.png";
    if (std::getenv("TW_UPDATE_GOLDEN") != nullptr)
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    };
    const Png got = read(shot), want = read(golden);
    ASSERT_TRUE(got.ok && want.ok);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // The veil over the cleared colour: 0xC07030 at 38% is (0x49, 0x2A, 0x12) in RGB.
    const uint8_t* corner = &got.rgba[(size_t(223) * got.width + 0) * 4];
    EXPECT_NEAR(corner[0], 0xC0 * 0.38, 3);
    EXPECT_NEAR(corner[1], 0x70 * 0.38, 3);
    EXPECT_NEAR(corner[2], 0x30 * 0.38, 3);
    int off = 0;
    for (size_t p = 0; p + 3 < got.rgba.size(); p += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(got.rgba[p + c] - want.rgba[p + c]) > 40) {
                ++off;
                break;
            }
    EXPECT_LE(off, 320 * 224 / 200) << off << " pixels differ";
}

}  // namespace
