// The settings screens of the booted game, driven by injected keys one step at a time:
// the options hub (the language changed in place and stored, every link reaching its
// room), the audio screen (toggles, choice, volumes, the music folder picked through the
// file dialog), the controls screen (key capture, Escape, defaults) and the help pages
// (turning, the live key names). The settings file is read with configparser.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/controls.h"
#include "music/music.h"
#include "race/race.h"
#include "screens_fixture.h"
#include "settings_file.h"
#include "virtual_pad.h"

namespace {

GameVar v_sel{"sel"}, v_lang{"lang"}, v_dev_mode{"dev_mode"}, v_music_on{"music_on"}, v_music_choice{"music_choice"},
    v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"}, v_custom_dir{"custom_dir"},
    v_custom_files{"custom_files"}, v_input_lock{"input_lock"}, v_bind_key{"bind_key"}, v_bind_pad{"bind_pad"},
    v_capturing{"capturing"}, v_col{"col"},
    v_profile_name{"profile_name"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"},
    v_awards{"awards"}, v_page{"page"}, v_veh{"veh"}, v_vehicle{"vehicle"}, v_name{"name"};

class OptionsScreen : public ScreenFixture {
protected:
    static CInstance* Screen() { return Find("obj_options"); }
    static int Sel() { return int(Num(Own(Screen(), v_sel))); }
    // Moves the selection down to the row, from row 0.
    static void Down(int rows)
    {
        for (int i = 0; i < rows; ++i) Tap(kDown);
    }
};

TEST_F(OptionsScreen, OpensOnTheLanguageRowWithTheInputFree)
{
    SetGlobal(v_input_lock, true);
    GoTo(kRoomOptions);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(Sel(), 0);
    EXPECT_FALSE(bool(Global(v_input_lock)));
}

// Left and right wrap over the three languages; each change is stored at once.
TEST_F(OptionsScreen, TheLanguageChangesInPlaceAndIsStored)
{
    GoTo(kRoomOptions);
    struct Case {
        int from, key, want;
    };
    const Case cases[] = {{0, kLeft, 2}, {2, kRight, 0}, {1, kRight, 2}, {1, kLeft, 0}};
    for (const Case& c : cases) {
        Script(tws_Script_lang_apply, c.from);
        s_sounds.clear();
        Tap(c.key);
        EXPECT_EQ(Num(Global(v_lang)), c.want) << c.from;
        EXPECT_EQ(SettingsValue(Ini(), "options", "lang"), std::to_string(c.want) + ".000000") << c.from;
        EXPECT_EQ(s_sounds, std::vector<int>{30}) << c.from;
        EXPECT_EQ(Current_Room, kRoomOptions);
    }
    // Left and right together cancel out: no change, no sound.
    Script(tws_Script_lang_apply, 1);
    s_sounds.clear();
    Tap({kLeft, kRight});
    EXPECT_EQ(Num(Global(v_lang)), 1);
    EXPECT_TRUE(s_sounds.empty());
}

// Every link row's Enter reaches its room with the confirm sound; back goes to the title.
TEST_F(OptionsScreen, EveryRowReachesItsRoom)
{
    const struct {
        int row, room;
    } cases[] = {{1, kRoomControls}, {2, kRoomProfile}, {3, kRoomAudio}, {4, kRoomVideo}, {5, kRoomCheats},
                 {6, kRoomAwards},   {7, kRoomHelp},    {8, kRoomCredits}, {10, kRoomTitle}};
    for (const auto& c : cases) {
        GoTo(kRoomOptions);
        Down(c.row);
        ASSERT_EQ(Sel(), c.row);
        s_sounds.clear();
        Tap(kEnter);
        Step();
        EXPECT_EQ(Current_Room, c.room) << "row " << c.row;
        EXPECT_EQ(s_sounds, std::vector<int>{33}) << "row " << c.row;
    }
    // Escape from any row goes to the title, silently; Enter on the language row stays.
    GoTo(kRoomOptions);
    Down(4);
    s_sounds.clear();
    Tap(kEscape);
    Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
    EXPECT_TRUE(s_sounds.empty());
    GoTo(kRoomOptions);
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
}

// Left and right off the language row change nothing and play nothing; Enter and Escape
// in one step ask for both rooms, and the later request, the title, is the room entered.
TEST_F(OptionsScreen, SidePressesOffTheLanguageRowAndConfirmWithBack)
{
    GoTo(kRoomOptions);
    Down(2);
    const double lang = Num(Global(v_lang));
    s_sounds.clear();
    Tap(kLeft);
    Tap(kRight);
    EXPECT_EQ(Num(Global(v_lang)), lang);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_EQ(Sel(), 2);
    Tap({kEnter, kEscape});
    Step();
    EXPECT_EQ(Current_Room, kRoomTitle);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
}

TEST_F(OptionsScreen, TheDeveloperRowTogglesAndStays)
{
    GoTo(kRoomOptions);
    Tap(kUp);
    Tap(kUp);
    ASSERT_EQ(Sel(), 9);
    const bool before = bool(Global(v_dev_mode));
    Tap(kEnter);
    Step();
    EXPECT_EQ(bool(Global(v_dev_mode)), !before);
    EXPECT_EQ(Current_Room, kRoomOptions);
    Tap(kEnter);
    EXPECT_EQ(bool(Global(v_dev_mode)), before);
}

// The vehicle's record follows the language too, not only the list of records.
TEST_F(OptionsScreen, TheCurrentVehicleTextsFollowTheLanguage)
{
    Script(tws_Script_vehicle_set, 1);
    GoTo(kRoomOptions);
    Script(tws_Script_lang_apply, 1);
    const std::string english = Text(Member(Global(v_veh), v_name));
    Tap(kLeft);
    ASSERT_EQ(Num(Global(v_lang)), 0);
    EXPECT_EQ(Text(Member(Global(v_veh), v_name)), Text(Script(tws_Script_L, "veh_green")));
    EXPECT_NE(Text(Member(Global(v_veh), v_name)), english);
    EXPECT_EQ(Num(Global(v_vehicle)), 1);
    Script(tws_Script_vehicle_set, 0);
}

// Each row shows the state of what it leads to, in its colour.
TEST_F(OptionsScreen, RowsSummariseTheSettings)
{
    GoTo(kRoomOptions);
    const struct {
        bool music, dev, cheat;
        int awards;
        const char* profile;
        std::vector<std::string> values;
    } cases[] = {
        {true, false, false, 0, "",
         {"306,30 ENGLISH FFDC8C", "306,78 MUSIC ON 96FF78", "306,126 0/8 F0D7C8", "306,174 OFF 6E78FF"}},
        {false, true, true, 8, "KAI",
         {"306,30 ENGLISH FFDC8C", "306,62 KAI F0D7C8", "306,78 MUSIC OFF 6E78FF", "306,110 1 VON 1 AKTIV 5AC8FF",
          "306,126 8/8 F0D7C8", "306,174 ON 96FF78"}},
    };
    for (const auto& c : cases) {
        SetGlobal(v_music_on, c.music);
        SetGlobal(v_dev_mode, c.dev);
        SetGlobal(v_profile_name, Str(c.profile));
        for (int i = 0; i < 5; ++i) {
            SetIndex(Global(v_cheat_found), i, c.cheat && i == 2);
            SetIndex(Global(v_cheat_on), i, c.cheat && i == 2);
        }
        for (int i = 0; i < 8; ++i) SetIndex(Global(v_awards), i, i < c.awards);
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_options_Draw_0, Screen());
        for (const std::string& value : c.values)
            EXPECT_NE(std::find(texts.begin(), texts.end(), value), texts.end()) << value;
        if (*c.profile == '\0') {
            EXPECT_NE(std::find(texts.begin(), texts.end(), "306,62 NO NAME SET F0D7C8"), texts.end());
        }
    }
    SetGlobal(v_dev_mode, false);
}

// ---------------------------------------------------------------- audio

class AudioScreen : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        SetGlobal(v_music_on, true);
        SetGlobal(v_music_choice, 0);
        SetGlobal(v_vol_music, 0.5);
        SetGlobal(v_vol_sfx, 0.9);
    }
    static CInstance* Screen() { return Find("obj_audio"); }
    static int Sel() { return int(Num(Own(Screen(), v_sel))); }
};

TEST_F(AudioScreen, TheChoiceWrapsAndIsStored)
{
    GoTo(kRoomAudio);
    ASSERT_EQ(Sel(), 0);
    Tap(kDown);
    const struct {
        int from, key, want;
    } cases[] = {{0, kLeft, 4}, {4, kRight, 0}, {2, kRight, 3}, {1, kLeft, 0}};
    for (const auto& c : cases) {
        SetGlobal(v_music_choice, c.from);
        s_sounds.clear();
        Tap(c.key);
        EXPECT_EQ(Num(Global(v_music_choice)), c.want) << c.from;
        EXPECT_EQ(SettingsValue(Ini(), "options", "musicpick"), std::to_string(c.want) + ".000000") << c.from;
        // The move itself is the confirm sound (the music is not heard here).
        EXPECT_NE(std::find(s_sounds.begin(), s_sounds.end(), 33), s_sounds.end()) << c.from;
    }
    // With the music off the choice and the volume ignore left and right.
    SetGlobal(v_music_on, false);
    SetGlobal(v_music_choice, 2);
    Tap(kRight);
    EXPECT_EQ(Num(Global(v_music_choice)), 2);
    Tap(kDown);
    Tap(kRight);
    EXPECT_EQ(Num(Global(v_vol_music)), 0.5);
}

// The rows that need the music or the effects are greyed while those are off; the
// second hint follows the row and the choice.
TEST_F(AudioScreen, DisabledRowsAndTheHint)
{
    GoTo(kRoomAudio);
    const struct {
        bool music, sfx;
        int sel, choice;
        std::vector<std::string> lines;
    } cases[] = {
        {true, true, 0, 0, {"26,52 MUSIC CHOICE DCC3B4", "306,52 MATCHING THE STAGE F0D7C8", "160,212 EVERY STAGE HAS ITS OWN TRACK A28478"}},
        {false, true, 0, 2, {"26,52 MUSIC CHOICE 8A746C", "306,52 SUNSET DRIVE 8A746C", "26,70 MUSIC VOLUME 8A746C",
                             "306,34 OFF 6E78FF", "160,212 ONE TRACK ON EVERY STAGE A28478"}},
        {true, false, 3, 1, {"26,106 EFFECT VOLUME 8A746C", "160,212 ENGINE, TYRES, HORN, SIREN, CRASH A28478"}},
        {true, true, 1, 4, {"160,212 ENTER PICKS THE MUSIC FOLDER (CLICK ANY FILE IN IT) A28478"}},
        {true, true, 4, 4, {"160,212 ENGINE, TYRES, HORN, SIREN, CRASH A28478"}},
        {true, true, 5, 4, {"160,212 ONE TRACK ON EVERY STAGE A28478", "26,124 BACK A0F0FF"}},
    };
    for (const auto& c : cases) {
        SetGlobal(v_music_on, c.music);
        SetGlobal(v_sfx_on, c.sfx);
        SetGlobal(v_music_choice, c.choice);
        SetOwn(Screen(), v_sel, c.sel);
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_audio_Draw_0, Screen());
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
    }
    SetGlobal(v_sfx_on, true);
}

// Volumes step by 0.1 and stay within 0 and 1; a step at a limit still stores and sounds.
TEST_F(AudioScreen, VolumesStepAndClamp)
{
    GoTo(kRoomAudio);
    Tap(kDown);
    Tap(kDown);
    ASSERT_EQ(Sel(), 2);
    SetGlobal(v_vol_music, 0.95);
    s_sounds.clear();
    Tap(kRight);
    EXPECT_DOUBLE_EQ(Num(Global(v_vol_music)), 1);
    EXPECT_EQ(s_sounds, std::vector<int>{30});
    SetGlobal(v_vol_music, 0.3);
    Tap(kLeft);
    EXPECT_NEAR(Num(Global(v_vol_music)), 0.2, 1e-9);
    EXPECT_EQ(SettingsValue(Ini(), "options", "volmusic"), "0.200000");
    // The effect volume, two rows down, sounds with the confirm sound.
    Tap(kDown);
    Tap(kDown);
    ASSERT_EQ(Sel(), 4);
    SetGlobal(v_vol_sfx, 0.05);
    s_sounds.clear();
    Tap(kLeft);
    EXPECT_DOUBLE_EQ(Num(Global(v_vol_sfx)), 0);
    SetGlobal(v_vol_sfx, 0.5);
    s_sounds.clear();
    Tap(kRight);
    EXPECT_NEAR(Num(Global(v_vol_sfx)), 0.6, 1e-9);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
}

TEST_F(AudioScreen, TogglesAndLeaving)
{
    GoTo(kRoomAudio);
    // Music: each of left, right and Enter toggles once.
    for (int key : {kLeft, kRight, kEnter}) {
        const bool before = bool(Global(v_music_on));
        Tap(key);
        EXPECT_EQ(bool(Global(v_music_on)), !before) << key;
    }
    SetGlobal(v_music_on, true);
    // Effects off plays nothing, on plays the confirm sound.
    Tap(kDown);
    Tap(kDown);
    Tap(kDown);
    ASSERT_EQ(Sel(), 3);
    s_sounds.clear();
    Tap(kEnter);
    EXPECT_FALSE(bool(Global(v_sfx_on)));
    EXPECT_TRUE(s_sounds.empty());
    Tap(kRight);
    EXPECT_TRUE(bool(Global(v_sfx_on)));
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    EXPECT_EQ(SettingsValue(Ini(), "options", "sfx"), "1.000000");
    // Back row: Enter leaves with the confirm sound.
    Tap(kDown);
    Tap(kDown);
    s_sounds.clear();
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
}

// Enter on the own-music choice opens the file-open panel (a stand-in zenity first on
// PATH, which records its arguments and answers as told): a cancelled panel changes
// nothing; a picked file's folder, outside the save area, becomes the music folder and
// its music files are found.
TEST_F(AudioScreen, ThePickedFilesFolderBecomesTheMusicFolder)
{
    const std::string root = std::filesystem::path(SaveArea()).parent_path().parent_path().string() + "/audio_pick";
    const std::string dir = root + "/own music", bin = root + "/bin";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(bin);
    for (const char* file : {"a.ogg", "b.wav", "c.txt"}) std::ofstream(dir + "/" + file) << "x";
    std::ofstream(bin + "/zenity") << "#!/bin/sh\necho \"$@\" >> '" << root << "/args'\n"
                                   << "[ -s '" << root << "/answer' ] || exit 1\ncat '" << root << "/answer'\n";
    std::filesystem::permissions(bin + "/zenity", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    const auto panelArgs = [&] {
        std::vector<std::string> lines;
        std::ifstream in(root + "/args");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    const std::string filter = "--file-selection --file-filter=*.ogg *.wav *.mp3";
    GoTo(kRoomAudio);
    Tap(kDown);
    SetGlobal(v_music_choice, 4);
    SetGlobal(v_custom_dir, Str(""));
    s_sounds.clear();
    Tap(kEnter);
    EXPECT_EQ(panelArgs(), std::vector<std::string>{filter});
    EXPECT_EQ(Text(Global(v_custom_dir)), "");
    EXPECT_TRUE(s_sounds.empty());
    std::ofstream(root + "/answer") << dir << "/b.wav\n";
    Tap(kEnter);
    EXPECT_EQ(panelArgs(), (std::vector<std::string>{filter, filter}));
    EXPECT_EQ(Text(Global(v_custom_dir)), dir);
    EXPECT_EQ(SettingsValue(Ini(), "audio", "eigener_ordner"), dir);
    EXPECT_EQ(Num(Call(Self(), Self(), s_array_length, Global(v_custom_files))), 2);
    EXPECT_NE(std::find(s_sounds.begin(), s_sounds.end(), 33), s_sounds.end());
    // The choice's value counts the files found.
    EXPECT_EQ(Text(Script(tws_Script_music_choice_name)), Text(Script(tws_Script_L, "pick_custom")) + " (2)");
    // On another choice Enter opens nothing.
    SetGlobal(v_music_choice, 1);
    Tap(kEnter);
    EXPECT_EQ(panelArgs().size(), 2u);
    setenv("PATH", path.c_str(), 1);
    Script(tws_Script_music_custom_free);
    SetGlobal(v_custom_dir, Str(""));
    SetGlobal(v_custom_files, Array(Self(), Self()));
    std::filesystem::remove_all(root);
}

// ---------------------------------------------------------------- controls

const double kDefaultKeys[9] = {37, 39, 90, 88, 32, 82, 72, 13, 27};
const double kDefaultPads[9] = {32783, 32784, 32769, 32771, 32774, 32777, 32773, 32778, 32772};

class ControlsScreen : public ScreenFixture {
protected:
    void TearDown() override
    {
        Script(tws_Script_input_defaults);
        ScreenFixture::TearDown();
    }
    static CInstance* Screen() { return Find("obj_controls"); }
    static int Sel() { return int(Num(Own(Screen(), v_sel))); }
    static double KeyOf(int action) { return Num(Index(Global(v_bind_key), action)); }
    static double PadOf(int action) { return Num(Index(Global(v_bind_pad), action)); }
};

// Enter on an action waits for a key, which is bound, stored and ends the wait; while
// waiting nothing moves and the input is locked.
TEST_F(ControlsScreen, AKeyIsCapturedAndStored)
{
    Script(tws_Script_input_defaults);
    GoTo(kRoomControls);
    Tap(kDown);
    Tap(kDown);
    ASSERT_EQ(Sel(), 2);
    Tap(kEnter);
    Step();
    EXPECT_TRUE(bool(Own(Screen(), v_capturing)));
    EXPECT_TRUE(bool(Global(v_input_lock)));
    s_sounds.clear();
    Tap('W');
    Step();
    EXPECT_FALSE(bool(Own(Screen(), v_capturing)));
    EXPECT_FALSE(bool(Global(v_input_lock)));
    EXPECT_EQ(KeyOf(2), 'W');
    EXPECT_EQ(Sel(), 2) << "the bound key did not also move the menu";
    EXPECT_EQ(s_sounds, std::vector<int>{33});
    EXPECT_EQ(SettingsValue(Ini(), "keys", "k_gas"), "87.000000");
    // A key bound to another action already: both keep it.
    Tap(kDown);
    Tap(kEnter);
    Tap('W');
    Step();
    EXPECT_EQ(KeyOf(2), 'W');
    EXPECT_EQ(KeyOf(3), 'W');
}

TEST_F(ControlsScreen, EscapeCancelsBothCaptures)
{
    Script(tws_Script_input_defaults);
    GoTo(kRoomControls);
    Tap(kEnter);
    Step();
    ASSERT_TRUE(bool(Own(Screen(), v_capturing)));
    s_sounds.clear();
    Tap(kEscape);
    Step();
    EXPECT_FALSE(bool(Own(Screen(), v_capturing)));
    EXPECT_EQ(KeyOf(0), 37);
    EXPECT_TRUE(s_sounds.empty());
    EXPECT_EQ(Current_Room, kRoomControls) << "Escape in a capture does not leave";
    // The pad column: without a pad only Escape ends the wait; keys do nothing.
    Tap(kRight);
    EXPECT_EQ(Num(Own(Screen(), v_col)), 1);
    Tap(kEnter);
    Step();
    Tap('Q');
    Step();
    EXPECT_TRUE(bool(Own(Screen(), v_capturing)));
    Tap(kEscape);
    Step();
    EXPECT_FALSE(bool(Own(Screen(), v_capturing)));
    EXPECT_EQ(PadOf(0), 32783);
    EXPECT_EQ(Current_Room, kRoomControls);
}

TEST_F(ControlsScreen, RestoringTheDefaultsAndLeaving)
{
    GoTo(kRoomControls);
    SetIndex(Global(v_bind_key), 4, 70);
    SetIndex(Global(v_bind_pad), 4, 32770);
    Tap(kUp);
    Tap(kUp);
    ASSERT_EQ(Sel(), 9);
    // Left and right on the special rows leave the column alone.
    Tap(kRight);
    EXPECT_EQ(Num(Own(Screen(), v_col)), 0);
    Tap(kEnter);
    Step();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(KeyOf(i), kDefaultKeys[i]) << i;
        EXPECT_EQ(PadOf(i), kDefaultPads[i]) << i;
    }
    EXPECT_EQ(SettingsValue(Ini(), "keys", "k_drift"), "32.000000");
    EXPECT_EQ(Sel(), 9);
    // Up from row 0 is row 10; Enter there leaves.
    Tap(kDown);
    ASSERT_EQ(Sel(), 10);
    Tap(kDown);
    EXPECT_EQ(Sel(), 0);
    Tap(kUp);
    Tap(kEnter);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
}

// In the pad column a pad button is bound by its code, 32769 to 32784; the hint names
// the pad.
TEST_F(ControlsScreen, APadButtonIsCapturedByItsCode)
{
    Script(tws_Script_input_defaults);
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    GoTo(kRoomControls);
    Tap(kRight);
    ASSERT_EQ(Num(Own(Screen(), v_col)), 1);
    // SDL's buttons of the pad's layout and the codes they are bound as.
    const struct {
        int button;
        double code;
    } cases[] = {{0, 32769}, {1, 32770}, {2, 32771}, {3, 32772}, {9, 32773}, {10, 32774},
                 {4, 32777}, {6, 32778}, {7, 32779}, {8, 32780}, {11, 32781}, {12, 32782}, {13, 32783}, {14, 32784}};
    for (const auto& c : cases) {
        Tap(kEnter);
        Step();
        ASSERT_TRUE(bool(Own(Screen(), v_capturing))) << c.button;
        pad.Button(c.button, true);
        Step();
        pad.Button(c.button, false);
        Step();
        EXPECT_FALSE(bool(Own(Screen(), v_capturing))) << c.button;
        EXPECT_EQ(PadOf(0), c.code) << c.button;
        char stored[32];
        std::snprintf(stored, sizeof stored, "%f", c.code);
        EXPECT_EQ(SettingsValue(Ini(), "keys", "p_left"), stored) << c.button;
        EXPECT_EQ(Sel(), 0) << "the bound button did not also move the menu";
    }
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_controls_Draw_0, Screen());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "160,212 TEST PAD 2 A28478");
}

// ---------------------------------------------------------------- help

class HelpScreen : public ScreenFixture {
protected:
    static int Page() { return int(Num(Own(Find("obj_help"), v_page))); }
};

TEST_F(HelpScreen, PagesTurnBothWaysAndWrap)
{
    GoTo(kRoomHelp);
    ASSERT_EQ(Page(), 0);
    const struct {
        int key, want;
    } steps[] = {{kLeft, 2}, {kRight, 0}, {kRight, 1}, {kDown, 2}, {kDown, 0}, {kUp, 2}};
    for (const auto& s : steps) {
        s_sounds.clear();
        Tap(s.key);
        EXPECT_EQ(Page(), s.want) << s.key;
        EXPECT_EQ(s_sounds, std::vector<int>{30});
    }
    s_sounds.clear();
    Tap(kEscape);
    Step();
    EXPECT_EQ(Current_Room, kRoomOptions);
    EXPECT_EQ(s_sounds, std::vector<int>{33});
}

// The key placeholders take the names of the keys bound now.
TEST_F(HelpScreen, TheLinesNameTheBoundKeys)
{
    const struct {
        int action;
        double key;
        const char* first_line;
    } cases[] = {
        {-1, 0, "16,38 >LEFT/RIGHT STEERS, Z GAS, X BRAKE 78E2FF"},
        {2, 0, "16,38 >LEFT/RIGHT STEERS, - GAS, X BRAKE 78E2FF"},
        {0, 'A', "16,38 >A/RIGHT STEERS, Z GAS, X BRAKE 78E2FF"},
        {3, 113, "16,38 >LEFT/RIGHT STEERS, Z GAS, F2 BRAKE 78E2FF"},
    };
    GoTo(kRoomHelp);
    for (const auto& c : cases) {
        Script(tws_Script_input_defaults);
        if (c.action >= 0) SetIndex(Global(v_bind_key), c.action, c.key);
        const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_help_Draw_0, Find("obj_help"));
        ASSERT_GE(texts.size(), 9u);
        EXPECT_EQ(texts[2], c.first_line);
    }
    Script(tws_Script_input_defaults);
    const std::vector<std::string> texts = TextsDrawn(tws_Object_obj_help_Draw_0, Find("obj_help"));
    const std::vector<std::string> want = {
        "160,2 HELP 78E2FF",
        "160,20 DRIVING B4988C",
        "16,38 >LEFT/RIGHT STEERS, Z GAS, X BRAKE 78E2FF",
        "16,58 GEARS SHIFT AUTOMATICALLY - F4DED2",
        "16,78 LO PULLS AWAY, HI RUNS FASTER ON TOP. F4DED2",
        "16,98 >SPACE IS THE TURBO. IT CHARGES WHILE 78E2FF",
        "16,118 DRIVING AND GIVES TEN SECONDS OF PUSH. F4DED2",
        "16,138 A CRASH DOES NOT EMPTY IT. F4DED2",
        "160,202 LEFT/RIGHT TO PAGE C3A596",
        "160,212 ENTER = BACK A28478",
    };
    EXPECT_EQ(texts, want);
}

}  // namespace
