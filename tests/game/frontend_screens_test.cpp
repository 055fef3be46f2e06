// The run's screens in the booted game, entered as the game enters them and driven with
// keys through the runner: what each screen shows (its picture against a golden PNG
// beside this suite's data, within a tolerance), the selection's lines and the run it
// starts, the result screen's ways on, and the name entry's typing and letter wheel.
//
// TW_UPDATE_GOLDENS=1 writes the pictures over the goldens instead of comparing; look at
// them before committing: they are what a player sees first.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtin_hooks.h"
#include "persist/persist.h"
#include "race_fixture.h"
#include "screens/screens.h"
#include "support/png_decode.h"
#include "track/track.h"
#include "support/suite_paths.h"

extern bool g_GraphicsInitialised;

namespace {

namespace fs = std::filesystem;

BuiltinVar b_application_surface{"application_surface"}, b_keyboard_string{"keyboard_string"};
GameFunc f_surface_save{"surface_save"}, f_array_length{"array_length"};
GameVar v_mode{"mode"}, v_cup{"cup"}, v_select_row{"select_row"}, v_difficulty{"difficulty"},
    v_stage_pick{"stage_pick"}, v_result_ok{"result_ok"}, v_ending{"ending"}, v_run_score{"run_score"},
    v_run_time{"run_time"}, v_run_dist{"run_dist"}, v_crashes{"crashes"}, v_path{"path"}, v_cur_stage{"cur_stage"},
    v_new_veh{"new_veh"}, v_name_mode{"name_mode"}, v_profile_name{"profile_name"},
    v_score{"score"}, v_name{"name"}, v_stage_times{"stage_times"}, v_chars{"chars"}, v_cur{"cur"},
    v_sel{"sel"}, v_diff{"diff"}, v_pick{"pick"}, v_rank{"rank"}, v_segs{"segs"}, v_pl{"pl"}, v_pos{"pos"},
    v_speed{"speed"}, v_dev_mode{"dev_mode"}, v_dev_file{"dev_file"}, v_chase_over{"chase_over"},
    v_chase_rams{"chase_rams"};

enum Key { kBackspace = 8, kEnter = 13, kEscape = 27, kLeft = 37, kUp = 38, kRight = 39, kDown = 40 };

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Picture ReadPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const Png png = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    Picture picture;
    if (png.ok) picture = {png.width, png.height, png.rgba};
    return picture;
}

std::string Text(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

class FrontEndScreens : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        Script(tws_Script_track_use_cup, 0);
        SetGlobal(v_profile_name, Str(""));
    }
    void TearDown() override
    {
        SetGlobal(v_dev_mode, false);
        RaceFixture::TearDown();
    }

    // The room entered afresh (through another room when it is the current one), then
    // `steps` more steps.
    static void Enter(int room, int steps)
    {
        if (Current_Room == room) GoToRoom(room == kRoomTitle ? kRoomOptions : kRoomTitle);
        GoToRoom(room);
        for (int i = 0; i < steps; ++i) Step();
    }

    // The screen's own instance (the first of the room's that is not persistent).
    static CInstance* Screen(const char* object)
    {
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->m_pObject != nullptr && std::strcmp(i->m_pObject->m_pName, object) == 0) return i;
        return nullptr;
    }

    // The picture of the last frame against the golden of that name.
    static void ExpectPicture(const std::string& name)
    {
        const std::string file = name + ".png";
        Call(Self(), Self(), f_surface_save, BuiltinValue(Self(), b_application_surface), Str(file.c_str()));
        const std::string shot = SaveArea() + "/" + file, golden = std::string(TW_TEST_DATA) + "/game/frontend/" + file;
        if (std::getenv("TW_UPDATE_GOLDENS") != nullptr) {
            fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
            return;
        }
        const Picture got = ReadPng(shot), want = ReadPng(golden);
        ASSERT_EQ(got.width, 320) << shot;
        ASSERT_EQ(got.height, 224) << shot;
        ASSERT_EQ(want.width, 320) << golden;
        ASSERT_EQ(want.height, 224) << golden;
        // Pixels may move a little between GL drivers; a screen that changed does not.
        int off = 0;
        for (size_t p = 0; p < got.rgba.size(); p += 4) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got.rgba[p + c]) - int(want.rgba[p + c])));
            if (worst > 48) ++off;
        }
        EXPECT_LT(off, 320 * 224 * 2 / 100) << name << ": " << off << " pixels differ from the golden";
    }

    // The first cup's list: an entry no test run beats, then two small ones.
    static void SetScoreList()
    {
        QFRValue list = Script(tws_Script_score_list);
        const double scores[] = {1e9, 5, 4};
        const char* names[] = {"TOP", "LOW", "LEAST"};
        for (int i = 0; i < 3; ++i) {
            SetMember(Index(list, i), v_score, scores[i]);
            SetMember(Index(list, i), v_name, Str(names[i]));
        }
    }

    // A cup run that reached goal C with 123456 points, as the race leaves it.
    static void SetGoalRun()
    {
        SetGlobal(v_mode, kModeCup);
        SetGlobal(v_result_ok, true);
        SetGlobal(v_ending, 2);
        SetGlobal(v_run_score, 123456);
        SetGlobal(v_run_time, 75.34);
        SetGlobal(v_run_dist, 75.34 * 9000);
        SetGlobal(v_crashes, 2);
        SetGlobal(v_path, Array(Self(), Self(), 0, 2, 4, 7, 12));
        SetGlobal(v_cur_stage, 12);
        SetGlobal(v_new_veh, -1);
    }

    static void Type(const char* text)
    {
        SetBuiltinValue(Self(), b_keyboard_string, Str(text));
        Step();
    }
};

TEST_F(FrontEndScreens, EachScreenShowsWhatAPlayerSeesFirst)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    Enter(kRoomTitle, 100);                         // past the start banner, the marker shown
    ExpectPicture("title");

    SetGlobal(v_mode, kModeCup);
    SetGlobal(v_select_row, 0);
    SetGlobal(v_difficulty, 1);
    Enter(kRoomSelect, 130);
    ExpectPicture("select_race");

    SetGlobal(v_mode, kModeSingle);
    SetGlobal(v_stage_pick, 4);
    SetGlobal(v_select_row, 3);
    Enter(kRoomSelect, 130);
    ExpectPicture("select_stage");

    SetScoreList();
    SetGoalRun();
    Enter(kRoomResult, 10);
    ExpectPicture("result_goal");

    SetGlobal(v_result_ok, false);
    SetGlobal(v_ending, -1);
    SetGlobal(v_path, Array(Self(), Self(), 0, 1));
    SetGlobal(v_cur_stage, 1);
    Enter(kRoomResult, 50);
    ExpectPicture("result_game_over");

    SetGoalRun();
    SetGlobal(v_mode, kModeSingle);
    SetGlobal(v_ending, -1);
    SetGlobal(v_path, Array(Self(), Self(), 4));
    SetGlobal(v_cur_stage, 4);
    Enter(kRoomResult, 50);
    ExpectPicture("result_stage_clear");

    SetGlobal(v_mode, kModeChase);
    SetGlobal(v_chase_over, 1);
    SetGlobal(v_chase_rams, 3);
    Enter(kRoomResult, 50);
    ExpectPicture("result_chase_won");
    SetGlobal(v_mode, kModeCup);

    SetScoreList();
    SetGoalRun();
    SetGlobal(v_name_mode, 0);
    SetGlobal(v_profile_name, Str("ACE"));
    Enter(kRoomNameEntry, 10);
    ExpectPicture("name_entry");
}

// The title drives the current cup's first stage at its fixed speed, from the road's
// start with the backgrounds' offsets at 0, and jumps back near the start before the end.
TEST_F(FrontEndScreens, TheTitleDrivesTheCupsFirstStage)
{
    Enter(kRoomTitle, 0);
    const double segments = Num(Call(Self(), Self(), f_array_length, Global(v_segs)));
    EXPECT_GT(segments, 100);
    EXPECT_EQ(Num(Member(Global(v_pl), v_speed)), 6240);
    const double start = Num(Member(Global(v_pl), v_pos));
    EXPECT_LT(start, 6240.0 / 60 * 2 + 1e-6);
    for (int i = 0; i < 30; ++i) Step();
    EXPECT_NEAR(Num(Member(Global(v_pl), v_pos)) - start, 6240.0 / 60 * 30, 1e-6);
    SetMember(Global(v_pl), v_pos, (segments - 90) * 200 - 1);
    Step();
    Step();
    EXPECT_NEAR(Num(Member(Global(v_pl), v_pos)), 800 + 6240.0 / 60, 1e-6);
}

// The selection's lines: up and down cycle over the menu lines and the start line,
// left and right change the line's value (the traffic clamped, cup and stage wrapped).
TEST_F(FrontEndScreens, TheSelectionMovesOverItsLinesAndChangesTheirValues)
{
    struct Case {
        int mode, row;                 // the title's mode, the line saved from an earlier visit
        std::vector<int> keys;
        int sel, diff, pick, cup;
    } cases[] = {
        {kModeCup, 0, {kUp}, 3, 1, 0, 0},                 // up on the cup line: the start line
        {kModeCup, 3, {kDown}, 0, 1, 0, 0},               // down on the start line: the cup line
        {kModeCup, 4, {}, 3, 1, 0, 0},                    // a saved line past the start line
        {kModeCup, 1, {kRight, kRight, kRight}, 1, 2, 0, 0},
        {kModeCup, 1, {kLeft, kLeft}, 1, 0, 0, 0},
        {kModeCup, 2, {kLeft, kRight}, 2, 1, 0, 0},       // the vehicle line changes nothing
        {kModeCup, 0, {kLeft}, 0, 1, 0, 3},               // the cup wraps backwards
        {kModeSingle, 3, {kLeft}, 3, 1, 14, 0},           // the stage wraps backwards
        {kModeSingle, 3, {kRight, kRight}, 3, 1, 2, 0},
        {kModeSingle, 0, {kUp}, 4, 1, 0, 0},              // the start line is line 4 here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " row " + std::to_string(c.row));
        Script(tws_Script_track_use_cup, 0);
        SetGlobal(v_mode, c.mode);
        SetGlobal(v_select_row, c.row);
        SetGlobal(v_difficulty, 1);
        SetGlobal(v_stage_pick, 0);
        Enter(kRoomSelect, 1);
        for (int key : c.keys) Tap(key);
        CInstance* screen = Screen("obj_select");
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(Num(Own(screen, v_sel)), c.sel);
        EXPECT_EQ(Num(Own(screen, v_diff)), c.diff);
        EXPECT_EQ(Num(Own(screen, v_pick)), c.pick);
        EXPECT_EQ(Num(Global(v_cup)), c.cup);
    }
}

// START sets the run's globals: a race from stage 0, a single stage from the pick.
TEST_F(FrontEndScreens, StartSetsTheRunAndEntersTheRace)
{
    for (int mode : {kModeCup, kModeSingle}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        SetGlobal(v_mode, mode);
        SetGlobal(v_difficulty, 1);
        SetGlobal(v_select_row, mode == kModeSingle ? 3 : 1);
        SetGlobal(v_stage_pick, 0);
        SetGlobal(v_run_score, 999);
        SetGlobal(v_stage_times, Array(Self(), Self(), 1, 2));
        Enter(kRoomSelect, 1);
        Tap(mode == kModeSingle ? kRight : kLeft);      // stage 1, or light traffic
        Tap(kDown);
        if (mode == kModeCup) Tap(kDown);               // past the vehicle line
        Tap(kEnter);
        for (int i = 0; i < 3 && Current_Room != kRoomRace; ++i) Step();
        ASSERT_EQ(Current_Room, kRoomRace);
        const int first = mode == kModeSingle ? 1 : 0;
        EXPECT_EQ(Num(Global(v_cur_stage)), first);
        EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, Global(v_path))), 1);
        EXPECT_EQ(Num(Index(Global(v_path), 0)), first);
        EXPECT_EQ(Num(Global(v_difficulty)), mode == kModeSingle ? 1 : 0);
        EXPECT_EQ(Num(Global(v_stage_pick)), first);
        EXPECT_EQ(Num(Global(v_select_row)), 0);
        EXPECT_EQ(Num(Global(v_run_score)), 0);
        EXPECT_EQ(Num(Global(v_ending)), -1);
        EXPECT_FALSE(bool(Global(v_result_ok)));
        EXPECT_EQ(Num(Call(Self(), Self(), f_array_length, Global(v_stage_times))), 0);
        GoToRoom(kRoomTitle);
    }
}

// The result screen waits 0.7 s, then leads on: a ranked cup run to the name entry,
// anything else to the title.
TEST_F(FrontEndScreens, TheResultLeadsOnAfterItsPause)
{
    struct Case {
        int mode;
        bool ok;
        double score;
        int rank, room;
        const char* logged;            // the result screen's developer-log line, "" for none
    } cases[] = {
        {kModeCup, true, 123456, 1, kRoomNameEntry, ""},
        // beats no entry: handed to the online scores at once
        {kModeCup, true, 3, -1, kRoomTitle, "  obj_result: Lauf ohne lokalen Platz, melde als NO NAME\r\n"},
        {kModeCup, false, 123456, -1, kRoomTitle, ""},    // the clock ran out
        {kModeSingle, true, 123456, -1, kRoomTitle, ""},  // single stages are not ranked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " score " + std::to_string(c.score));
        SetScoreList();
        SetGoalRun();
        SetGlobal(v_mode, c.mode);
        SetGlobal(v_result_ok, c.ok);
        SetGlobal(v_run_score, c.score);
        SetGlobal(v_dev_mode, true);
        SetGlobal(v_dev_file, Str(""));
        Enter(kRoomResult, 1);
        SetGlobal(v_dev_mode, false);
        std::string log;
        if (!Text(Global(v_dev_file)).empty()) {
            std::ifstream in(SaveArea() + "/" + Text(Global(v_dev_file)), std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::string lines;                                // the log's lines without their time stamps
        for (size_t at = log.find("\r\n"); at != std::string::npos && at + 2 < log.size(); at = log.find("\r\n", at + 2)) {
            const size_t end = log.find("\r\n", at + 2);
            const std::string line = log.substr(at + 2, end - at);
            if (line.size() > 19 && line.compare(19, 2, "  ") == 0) lines += line.substr(19);
        }
        // Then the online client's own line, if any.
        if (*c.logged != 0) EXPECT_EQ(lines.substr(0, std::strlen(c.logged)), c.logged);
        else EXPECT_EQ(lines.find("obj_result"), std::string::npos) << lines;
        EXPECT_EQ(Num(Own(Screen("obj_result"), v_rank)), c.rank);
        Tap(kEnter);                                      // too early: ignored
        EXPECT_EQ(Current_Room, kRoomResult);
        for (int i = 0; i < 42; ++i) Step();
        Tap(kEnter);
        for (int i = 0; i < 2 && Current_Room == kRoomResult; ++i) Step();
        EXPECT_EQ(Current_Room, c.room);
        EXPECT_EQ(Num(Global(v_new_veh)), -1);
        GoToRoom(kRoomTitle);
    }
}

// The name entry's slots after typed text and keys, in the order of the step.
TEST_F(FrontEndScreens, TheNameEntryTypesAndTurnsItsWheel)
{
    struct Case {
        const char* driver;            // the driver name the slots start with
        std::vector<std::string> steps;  // each step: typed text, or "<key>" for a key
        const char* slots;             // the sixteen slots joined
        int cur;
    } cases[] = {
        {"", {}, "                ", 0},
        {"ABCDEFGHIJKLMNOPQRST", {}, "ABCDEFGHIJKLMNOP", 0},
        {"", {"ace_"}, "ACE             ", 3},                  // lower case taken, "_" dropped
        {"", {"abcdefghijklmnopqrst"}, "ABCDEFGHIJKLMNOT", 15},   // the rest overwrite the last slot
        {"", {"abcde", "<8>"}, "ABCD            ", 4},           // backspace blanks the slot before
        {"", {"<8>"}, "                ", 0},
        {"", {"<37>"}, "                ", 15},                  // left wraps to the last slot
        {"", {"<40>"}, "A               ", 0},                   // down on a blank: A
        {"", {"<38>"}, "?               ", 0},                   // up on a blank: ?
        {"?", {"<40>"}, "                ", 0},                  // down on ?: a blank
        // W and S are menu up and down as well: typed, they are letters only, and the
        // slot after them stays as it was
        {"", {"ws"}, "WS              ", 2},
        {"", {"s"}, "S               ", 1},
        {"", {"s", "w", "a", "w"}, "SWAW            ", 4},
        {"", {"s", "<40>"}, "SA              ", 1},           // the arrow still turns the wheel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("driver '") + c.driver + "'");
        SetGlobal(v_name_mode, 1);
        SetGlobal(v_profile_name, Str(c.driver));
        Enter(kRoomNameEntry, 1);
        for (const std::string& s : c.steps) {
            if (s.starts_with("<")) {
                Tap(std::stoi(s.substr(1)));
            } else {
                for (char ch : s) Key(true, std::toupper(static_cast<unsigned char>(ch)));
                Type(s.c_str());
                for (char ch : s) Key(false, std::toupper(static_cast<unsigned char>(ch)));
            }
        }
        CInstance* screen = Screen("obj_name");
        ASSERT_NE(screen, nullptr);
        std::string slots;
        for (int i = 0; i < 16; ++i) slots += Text(Index(Own(screen, v_chars), i));
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(Num(Own(screen, v_cur)), c.cur);
    }
}

// Confirming in score mode enters the run under the trimmed name, or under the language's
// no-name text when every slot is blank, and leaves the driver name as it was.
TEST_F(FrontEndScreens, TheScoreEntryNamesTheRunAndKeepsTheDriverName)
{
    const std::string noName = Text(Script(tws_Script_L, "noname_entry"));
    const struct {
        const char* driver;
        const char* typed;
        std::string entry;
    } cases[] = {{"", "", noName}, {"KAI", " ace ", "ACE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SetScoreList();
        SetGoalRun();
        SetGlobal(v_name_mode, 0);
        SetGlobal(v_profile_name, Str(c.driver));
        Enter(kRoomNameEntry, 1);
        if (*c.typed != 0) Type(c.typed);
        Tap(kEnter);
        for (int i = 0; i < 2 && Current_Room == kRoomNameEntry; ++i) Step();
        EXPECT_EQ(Current_Room, kRoomTitle);
        EXPECT_EQ(Text(Member(Index(Script(tws_Script_score_list), 1), v_name)), c.entry);
        EXPECT_EQ(Num(Member(Index(Script(tws_Script_score_list), 1), v_score)), 123456);
        EXPECT_EQ(Text(Global(v_profile_name)), c.driver);
    }
}

// The calls that stop every sound and play one, in order, while one lives.
class SoundOrder : public BuiltinHooks<SoundOrder> {
public:
    static constexpr std::array<const char*, 2> kNames = {"audio_stop_all", "audio_play_sound"};
    std::vector<std::string> calls;

private:
    friend class BuiltinHooks<SoundOrder>;
    bool Runs(size_t) const { return true; }
    void Record(size_t index, int argc, RValue* args)
    {
        std::string line = kNames[index];
        if (argc > 0) line += ' ' + DrawArgText(static_cast<const QFRValue&>(args[0]));
        calls.push_back(line);
    }
};

// The chime of a stored score entry starts after everything was stopped, so it is
// heard over the change to the title rather than cut in the step it starts.
TEST_F(FrontEndScreens, TheScoreEntryChimeIsNotCut)
{
    SetScoreList();
    SetGoalRun();
    SetGlobal(v_name_mode, 0);
    Enter(kRoomNameEntry, 1);
    SoundOrder order;
    Tap(kEnter);
    for (int i = 0; i < 2 && Current_Room == kRoomNameEntry; ++i) Step();
    ASSERT_EQ(Current_Room, kRoomTitle);
    std::string calls;
    for (const std::string& c : order.calls) calls += c + "\n";
    const size_t chime = calls.rfind("audio_play_sound 23\n");
    ASSERT_NE(chime, std::string::npos) << calls;
    EXPECT_EQ(calls.find("audio_stop_all", chime), std::string::npos) << calls;
}

// Confirming in profile mode stores the trimmed name as the driver name.
TEST_F(FrontEndScreens, TheProfileNameIsTrimmedAndStored)
{
    SetGlobal(v_name_mode, 1);
    SetGlobal(v_profile_name, Str(""));
    Enter(kRoomNameEntry, 1);
    Type(" a b ");
    Tap(kEnter);
    for (int i = 0; i < 2 && Current_Room == kRoomNameEntry; ++i) Step();
    EXPECT_EQ(Current_Room, kRoomProfile);
    EXPECT_EQ(Text(Global(v_profile_name)), "A B");
}

}  // namespace
