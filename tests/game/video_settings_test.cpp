// The video settings in the booted game: the filters' texts; the settings screen (room 16)
// stepping through the cases of its table — selection first, then the change, applied to
// the window, saved and sounded; its rows as drawn; the one persistent view object in
// front of every room; and the shader filters' pass, whose copy of the frame is what the
// window shows because the runner's own drawing of the frame is off while it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/instance.h"
#include "hud_draw_log.h"
#include "race_fixture.h"
#include "road/road.h"
#include "music/music.h"
#include "persist/persist.h"
#include "road_draw_log.h"
#include "settings_file.h"
#include "support/suite_paths.h"

// Plays the settings screen without real input: a test writes the settings globals and key flags,
// calls the screen's Step or Draw event function directly, and compares the globals, the logged
// built-in calls and the settings file with a table. The fixture brackets each test, keeping four
// settings globals beforehand and putting them back afterwards, since the event code changes
// shared game state. Tests of the view object and of the window run whole frames instead, because
// what they check depends on the runner's own drawing or on room changes.
void tws_Object_obj_video_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_video_Draw_0(CInstance* self, CInstance* other);

namespace {

GameFunc f_application_surface_is_draw_enabled{"application_surface_is_draw_enabled"}, f_screen_save{"screen_save"};
GameVar v_win_scale{"win_scale"}, v_fullscreen{"fullscreen"}, v_filter{"filter"}, v_filter_amt{"filter_amt"},
    v_sel{"sel"}, v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"}, v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"},
    v_shader_ok{"shader_ok"}, v_uni_snes_amt{"uni_snes_amt"}, v_uni_gb_amt{"uni_gb_amt"};
BuiltinVar b_depth{"depth"}, b_persistent{"persistent"};

constexpr int kRoomVideo = 16;

// The two overloads go opposite ways: this one builds a runtime string to pass to a built-in, the
// other reads a runtime value back for comparison.
QFRValue Text(const char* text)
{
    QFRValue value;
    QFCreateString(&value, text);
    return value;
}

// The null check comes first because a std::string must not be built from a null pointer; such a
// value compares as empty text.
std::string Text(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "";
}

// Walks the current room's active list and returns the first instance whose object has this name,
// or null when there is no room or no match. The result belongs to the room it was found in, so
// look it up again after each GoToRoom.
CInstance* Find(const char* object)
{
    if (Run_Room == nullptr) return nullptr;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr && std::strcmp(i->m_pObject->m_pName, object) == 0)
            return i;
    return nullptr;
}

// The same walk as Find, but carried to the end of the list, so that a second instance shows up;
// without a room the count is 0.
int Count(const char* object)
{
    int n = 0;
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
        if (i->m_pObject != nullptr && i->m_pObject->m_pName != nullptr && std::strcmp(i->m_pObject->m_pName, object) == 0)
            ++n;
    return n;
}

// A number of section "video" of the settings file as configparser reads it.
double Stored(const std::string& key)
{
    const std::string text = SettingsValue(GameFixture::SaveArea() + "/pelmont.ini", "video", key);
    try {
        // A value may be stored in quotes. Only the opening one has to go, because stod stops at
        // the first character that is not part of the number: "3.5" in quotes becomes 3.5 followed
        // by a quote and reads as 3.5.
        return std::stod(text.front() == '"' ? text.substr(1) : text);
    } catch (const std::exception&) {
        // stod throws when no number can be read. The failure then names key and text, and -1,
        // which no case expects, lets the test go on to its other checks.
        ADD_FAILURE() << "video." << key << " = " << text;
        return -1;
    }
}

class VideoSettings : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        // A screen test before may leave a key's pressed flag up: the steps here read
        // the flags the cases set, and no input step runs between.
        ReleaseKeys();
        m_scale = Global(v_win_scale).asReal();
        m_full = bool(Global(v_fullscreen));
        m_filter = Global(v_filter).asReal();
        m_amt = Global(v_filter_amt).asReal();
    }
    void TearDown() override
    {
        // The globals go back before save_store runs, so that it works on the restored settings
        // and not on those of the last case.
        ReleaseKeys();
        SetGlobal(v_win_scale, m_scale);
        SetGlobal(v_fullscreen, m_full);
        SetGlobal(v_filter, m_filter);
        SetGlobal(v_filter_amt, m_amt);
        Script(tws_Script_save_store);
        RaceFixture::TearDown();
    }
    static void ReleaseKeys()
    {
        for (const GameVar* key : {&v_k_up, &v_k_down, &v_k_left_pressed, &v_k_right_pressed, &v_k_start_pressed,
                                   &v_k_back_pressed})
            SetGlobal(*key, false);
    }
    // Filled by SetUp and written back by TearDown; the initial values are overwritten before a
    // test body runs.
    double m_scale = 3, m_filter = 0, m_amt = 1;
    bool m_full = false;
};

TEST_F(VideoSettings, EachFilterHasItsLabelAndDescription)
{
    // The last three rows are numbers that match no filter. 2.5 must give OFF too, so the scripts
    // may not round it to 2 or 3.
    const struct {
        double filter;
        const char *label, *desc;
    } cases[] = {
        {0, "OFF", "UNTOUCHED IMAGE"},
        {1, "CRT", "CURVE, LINES, SHADOW MASK, VIGNETTE"},
        {2, "SCANLINES", "LINES ONLY, NO CURVED IMAGE"},
        {3, "LCD", "CELL GRID LIKE A HANDHELD"},
        {4, "16-BIT", "COLOURS SNAPPED LIKE 16-BIT CONSOLES"},
        {5, "DOT MATRIX", "FOUR SHADES OF GREEN AND A GRID"},
        {6, "OFF", "UNTOUCHED IMAGE"},
        {-1, "OFF", "UNTOUCHED IMAGE"},
        {2.5, "OFF", "UNTOUCHED IMAGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        SetGlobal(v_filter, c.filter);
        EXPECT_EQ(Text(Script(tws_Script_video_filter_label)), c.label);
        EXPECT_EQ(Text(Script(tws_Script_video_filter_desc)), c.desc);
        EXPECT_EQ(Text(Script(tws_Script_video_filter_name)), std::string("FILTER: ") + c.label);
    }
}

TEST_F(VideoSettings, TheScreenMovesFirstThenChangesAppliesSavesAndSounds)
{
    GoToRoom(kRoomVideo);
    CInstance* screen = Find("obj_video");
    ASSERT_NE(screen, nullptr);
    // A newly entered screen starts on the first row. The rows are 0 size, 1 full screen, 2
    // filter, 3 strength and 4 back.
    EXPECT_EQ(Own(screen, v_sel).asReal(), 0);
    // One bit for each key, so a case can press several at once: D | R is 2 + 8 = 10, and testing
    // it against U gives 0.
    enum : unsigned { U = 1, D = 2, L = 4, R = 8, OK = 16, BACK = 32 };
    // Each case holds the state before the step, the keys, the state after it and the exact calls
    // in order. Window sizes are 320 x 224 times the scale, so 3.5 gives 1120 x 784.
    const struct {
        const char* name;
        int sel;
        double scale;
        bool full;
        double filter, amt;
        unsigned keys;
        int selAfter;
        double scaleAfter;
        bool fullAfter;
        double filterAfter, amtAfter;
        // An empty list means that the step must make none of the logged calls, not even a sound.
        std::vector<std::string> calls;
    } cases[] = {
        {"bigger", 0, 3, false, 0, 1, R, 0, 4, false, 0, 1,
         {"window_set_size 1280 896", "window_center", "audio_play_sound 30 6 0"}},
        {"5 stays 5", 0, 5, false, 0, 1, R, 0, 5, false, 0, 1,
         {"window_set_size 1600 1120", "window_center", "audio_play_sound 30 6 0"}},
        {"1 stays 1", 0, 1, false, 0, 1, L, 0, 1, false, 0, 1,
         {"window_set_size 320 224", "window_center", "audio_play_sound 30 6 0"}},
        {"a stored 2.5 steps to 3.5", 0, 2.5, false, 0, 1, R, 0, 3.5, false, 0, 1,
         {"window_set_size 1120 784", "window_center", "audio_play_sound 30 6 0"}},
        {"size ignored in full screen", 0, 3, true, 0, 1, R | OK, 0, 3, true, 0, 1, {}},
        {"full screen on", 1, 3, false, 0, 1, OK, 1, 3, true, 0, 1,
         {"window_set_fullscreen 1", "audio_play_sound 33 6 0"}},
        {"full screen off resizes", 1, 2, true, 0, 1, L, 1, 2, false, 0, 1,
         {"window_set_size 640 448", "window_center", "audio_play_sound 33 6 0"}},
        {"left from 0 is 5", 2, 3, false, 0, 1, L, 2, 3, false, 5, 1, {"audio_play_sound 33 6 0"}},
        {"confirm steps forward", 2, 3, false, 5, 1, OK, 2, 3, false, 0, 1, {"audio_play_sound 33 6 0"}},
        {"right", 2, 3, false, 2, 1, R, 2, 3, false, 3, 1, {"audio_play_sound 33 6 0"}},
        {"left and right cancel", 2, 3, false, 2, 1, L | R, 2, 3, false, 2, 1, {}},
        {"left and right with confirm", 2, 3, false, 2, 1, L | R | OK, 2, 3, false, 3, 1, {"audio_play_sound 33 6 0"}},
        {"strength with the filter off", 3, 3, false, 0, 1, R, 3, 3, false, 0, 1, {}},
        {"strength 1 stays 1", 3, 3, false, 1, 1, R, 3, 3, false, 1, 1, {"audio_play_sound 30 6 0"}},
        {"strength 0.1 stays 0.1", 3, 3, false, 1, 0.1, L, 3, 3, false, 1, 0.1, {"audio_play_sound 30 6 0"}},
        {"back row", 4, 3, false, 0, 1, OK, 4, 3, false, 0, 1, {"audio_play_sound 33 6 0", "room_goto 5"}},
        {"back action", 2, 3, false, 0, 1, BACK, 2, 3, false, 0, 1, {"room_goto 5"}},
        {"up wraps", 0, 3, false, 0, 1, U, 4, 3, false, 0, 1, {"audio_play_sound 30 6 0"}},
        {"down then right", 0, 3, false, 0, 1, D | R, 1, 3, true, 0, 1,
         {"audio_play_sound 30 6 0", "window_set_fullscreen 1", "audio_play_sound 33 6 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every setting, the selection and all six flags are written for each case, so nothing
        // carries over from the case before.
        SetGlobal(v_win_scale, c.scale);
        SetGlobal(v_fullscreen, c.full);
        SetGlobal(v_filter, c.filter);
        SetGlobal(v_filter_amt, c.amt);
        SetOwn(screen, v_sel, c.sel);
        SetGlobal(v_k_up, (c.keys & U) != 0);
        SetGlobal(v_k_down, (c.keys & D) != 0);
        SetGlobal(v_k_left_pressed, (c.keys & L) != 0);
        SetGlobal(v_k_right_pressed, (c.keys & R) != 0);
        SetGlobal(v_k_start_pressed, (c.keys & OK) != 0);
        SetGlobal(v_k_back_pressed, (c.keys & BACK) != 0);
        // A new log for each case, opened after the state is set, so that it holds this step's
        // calls alone.
        HudDrawLog log;
        tws_Object_obj_video_Step_0(screen, screen);
        EXPECT_EQ(log.Lines(), c.calls);
        EXPECT_EQ(Own(screen, v_sel).asReal(), c.selAfter);
        EXPECT_DOUBLE_EQ(Global(v_win_scale).asReal(), c.scaleAfter);
        EXPECT_EQ(bool(Global(v_fullscreen)), c.fullAfter);
        EXPECT_DOUBLE_EQ(Global(v_filter).asReal(), c.filterAfter);
        // Strengths are decimal tenths, which a double cannot hold exactly, hence a tolerance.
        EXPECT_NEAR(Global(v_filter_amt).asReal(), c.amtAfter, 1e-9);
        // The file is compared only where a setting's row acted. After a step without calls it may
        // still hold an earlier case's values: "right" stores filter 3, and "left and right
        // cancel" then runs with filter 2. Leaving the screen or merely moving to the back row is
        // left out as well.
        if (!c.calls.empty() && c.calls.back() != "room_goto 5" && c.selAfter != 4) {
            EXPECT_DOUBLE_EQ(Stored("scale"), c.scaleAfter);
            EXPECT_DOUBLE_EQ(Stored("filter"), c.filterAfter);
            EXPECT_NEAR(Stored("filteramt"), c.amtAfter, 1e-9);
            EXPECT_DOUBLE_EQ(Stored("fullscreen"), c.fullAfter ? 1 : 0);
        }
    }
}

TEST_F(VideoSettings, NinePressesOfLeftBringTheStrengthToOneStar)
{
    GoToRoom(kRoomVideo);
    CInstance* screen = Find("obj_video");
    ASSERT_NE(screen, nullptr);
    // A filter must be on, because the strength row ignores left and right while the filter is 0.
    SetGlobal(v_filter, 2);
    SetGlobal(v_filter_amt, 1);
    SetOwn(screen, v_sel, 3);
    SetGlobal(v_k_left_pressed, true);
    // The event is called directly and no input step lowers the flag in between, so each of the
    // nine calls sees a fresh press.
    for (int i = 0; i < 9; ++i) tws_Object_obj_video_Step_0(screen, screen);
    SetGlobal(v_k_left_pressed, false);
    EXPECT_NEAR(Global(v_filter_amt).asReal(), 0.1, 1e-9);
    EXPECT_EQ(Text(Script(tws_Script_vol_bar, Global(v_filter_amt))), "*---------");
}

TEST_F(VideoSettings, TheRowsShowTheSettings)
{
    GoToRoom(kRoomVideo);
    CInstance* screen = Find("obj_video");
    ASSERT_NE(screen, nullptr);
    // At scale 3 the size row reads 320 * 3 by 224 * 3, or a dash in full screen. Strength 0 draws
    // ten dashes, and 0.5 draws five stars and five dashes.
    const struct {
        bool full;
        double filter;
        std::vector<std::string> texts;   // the rows' values and the hint lines, in drawing order
    } cases[] = {
        {false, 0, {"960X672", "OFF", "OFF", "----------", "LEFT/RIGHT CHANGE", "UNTOUCHED IMAGE"}},
        {true, 4, {"-", "ON", "16-BIT", "*****-----", "LEFT/RIGHT CHANGE", "COLOURS SNAPPED LIKE 16-BIT CONSOLES"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        SetGlobal(v_win_scale, 3);
        SetGlobal(v_fullscreen, c.full);
        SetGlobal(v_filter, c.filter);
        SetGlobal(v_filter_amt, c.filter == 0 ? 0 : 0.5);
        SetOwn(screen, v_sel, 2);
        HudDrawLog log;
        tws_Object_obj_video_Draw_0(screen, screen);
        // The texts drawn at full alpha in a colour (not the shadows), in order.
        std::vector<std::string> drawn;
        for (const std::string& line : log.Lines()) {
            // Keeps lines that begin with this call's name and drops those with four black corner
            // colours at alpha 0.75.
            if (line.rfind("draw_text_transformed_colour", 0) != 0 || line.find(" 0 0 0 0 0.75 ") != std::string::npos)
                continue;
            // The text is what stands between the first two quotes of the logged line.
            const size_t open = line.find('"'), close = line.find('"', open + 1);
            drawn.push_back(line.substr(open + 1, close - open - 1));
        }
        // The index only moves forward, so other labels drawn in between are passed over, while a
        // text drawn only before its predecessor runs to the end and fails.
        size_t at = 0;
        for (const std::string& text : c.texts) {
            while (at < drawn.size() && drawn[at] != text) ++at;
            EXPECT_LT(at, drawn.size()) << "not drawn in order: " << text;
        }
    }
}

TEST_F(VideoSettings, OneViewObjectStaysInFrontThroughRoomChanges)
{
    for (int room : {kRoomVideo, kRoomRace, kRoomOptions, kRoomTitle}) {
        SCOPED_TRACE(room);
        GoToRoom(room);
        Step();
        // A persistent instance travels along into the next room, so a room that created its own
        // would make this 2.
        EXPECT_EQ(Count("obj_view"), 1);
        CInstance* view = Find("obj_view");
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(bool(BuiltinValue(view, b_persistent)));
        // Lower depths are drawn later, so this large negative one puts the object over the rest
        // of the room.
        EXPECT_EQ(BuiltinValue(view, b_depth).asReal(), -100000);
    }
}

TEST_F(VideoSettings, TheShaderFiltersPassIsWhatTheWindowShows)
{
    ASSERT_TRUE(bool(Global(v_shader_ok))) << "shaders 1 and 4 compile and link on Mesa";
    // A uniform the shader does not have gives the handle -1, so 0 or more means it was found.
    EXPECT_GE(Global(v_uni_snes_amt).asReal(), 0);
    EXPECT_GE(Global(v_uni_gb_amt).asReal(), 0);
    // Filter 4 runs shader 4 and filter 5 runs shader 1; -1 marks the filters without a shader
    // pass, among them the unknown 6.
    const struct {
        double filter, amt;
        int shader;
        bool pass;
    } cases[] = {{4, 1, 4, true}, {5, 0.5, 1, true}, {0, 1, -1, false}, {2, 1, -1, false}, {3, 1, -1, false},
                 {1, 1, -1, false}, {6, 1, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        SetGlobal(v_filter, c.filter);
        SetGlobal(v_filter_amt, c.amt);
        {
            // The log lives in this inner block, so it is gone before the whole frames below run.
            HudDrawLog log;
            Script(tws_Script_video_post_draw);
            if (c.pass) {
                // An assertion, because the lines are indexed next and a shorter log would be read
                // past its end.
                ASSERT_GE(log.Lines().size(), 6u);
                EXPECT_EQ(log.Lines()[0], "shader_set " + std::to_string(c.shader));
                const double uniform = Global(c.shader == 4 ? v_uni_snes_amt : v_uni_gb_amt).asReal();
                char expected[80];
                std::snprintf(expected, sizeof expected, "shader_set_uniform_f %.10g %.10g", uniform, c.amt);
                EXPECT_EQ(log.Lines()[1], expected);
                // With blending off the frame's pixels replace those of the window instead of
                // mixing with them; it must be on again afterwards for later drawing.
                EXPECT_EQ(log.Lines()[2], "gpu_set_blendenable 0");
                // Only the call's name is compared, as its arguments depend on the surface and the
                // window.
                EXPECT_EQ(log.Lines()[3].rfind("draw_surface_stretched ", 0), 0u) << log.Lines()[3];
                EXPECT_EQ(log.Lines()[4], "gpu_set_blendenable 1");
                EXPECT_EQ(log.Lines()[5], "shader_reset");
            } else {
                // Without a pass the script may only switch the runner's drawing of the frame; no
                // call at all passes too.
                for (const std::string& line : log.Lines())
                    EXPECT_EQ(line.rfind("application_surface_draw_enable", 0), 0u) << line;
            }
        }
        // Whole frames: while the pass runs the runner does not cover it.
        Step();
        Step();
        EXPECT_EQ(bool(Call(Self(), Self(), f_application_surface_is_draw_enabled)), !c.pass);
    }
}

TEST_F(VideoSettings, TheWindowShowsTheShaderPassesColours)
{
    // The window read back after whole frames of the settings screen, clock held: with the
    // pass off (no filter, or filter 5's grid alone when the shaders are taken as missing)
    // and on; check_filter_frame.py applies each filter's rule to every pixel of the first.
    FixedClock clock(1000);
    GoToRoom(kRoomVideo);
    // Runs two frames so that changed settings reach the window, saves it, and returns the full
    // path for the checker.
    auto shot = [&](const char* name) {
        Step();
        Step();
        Call(Self(), Self(), f_screen_save, Text(name));
        return SaveArea() + "/" + name;
    };
    for (const int filter : {4, 5}) {
        for (const double amount : {1.0, 0.5}) {
            SCOPED_TRACE(std::to_string(filter) + " at " + std::to_string(amount));
            SetGlobal(v_filter_amt, amount);
            // The first picture must differ from the second by the shader alone. Filter 4 is
            // compared with no filter, but filter 5 also draws a grid, so it stays on and only its
            // shader is held back.
            SetGlobal(v_filter, filter == 4 ? 0 : 5);
            SetGlobal(v_shader_ok, false);
            const std::string base = shot("window_base.png");
            SetGlobal(v_shader_ok, true);
            SetGlobal(v_filter, filter);
            const std::string out = shot("window_pass.png");
            char args[64];
            std::snprintf(args, sizeof args, " window %d %g ", filter, amount);
            std::string reply = Shell("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/game/hud/check_filter_frame.py" +
                                      std::string(args) + base + " " + out);
            while (!reply.empty() && reply.back() == '\n') reply.pop_back();
            EXPECT_EQ(reply, "ok");
        }
    }
    // TearDown puts back the four settings but not this flag, so the test itself leaves it true.
    SetGlobal(v_shader_ok, true);
}

}  // namespace
