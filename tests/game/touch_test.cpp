// The on-screen buttons of the booted game: the mouse put into the runner's pointer
// records as its window events do and further touch points played back as recorded
// input, the runner stepped, and the input flags, the zone states and the overlay's
// pixels read back. The zones' corners are the layout's figures in GUI pixels for the
// 224- and 448-pixel-high GUI.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "gfx/gl_device.h"
#include "platform/input/io_state.h"
#include "race_fixture.h"
#include "road_draw_log.h"
#include "runner/room_draw.h"
#include "support/device_playback.h"
#include "support/png_decode.h"

namespace {

GameFunc f_display_set_gui_size{"display_set_gui_size"}, f_device_mouse_x_to_gui{"device_mouse_x_to_gui"},
    f_device_mouse_y_to_gui{"device_mouse_y_to_gui"}, f_variable_struct_set{"variable_struct_set"},
    f_variable_struct_get{"variable_struct_get"}, f_array_length{"array_length"},
    f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"};

GameVar v_touch_dbg{"touch_dbg"}, v_touch_on{"touch_on"}, v_touch_now{"touch_now"}, v_touch_prev{"touch_prev"},
    v_input_lock{"input_lock"}, v_paused{"paused"}, v_k_left{"k_left"}, v_k_right{"k_right"}, v_k_gas{"k_gas"},
    v_k_brake{"k_brake"}, v_k_horn_pressed{"k_horn_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"}, v_k_up{"k_up"}, v_k_left_pressed{"k_left_pressed"}, v_id{"id"},
    v_lab{"lab"}, v_dir{"dir"}, v_x0{"x0"}, v_y0{"y0"}, v_x1{"x1"}, v_y1{"y1"};

std::string Text(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

class Touch : public RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        m_guiWidth = g_GUI_Width;
        m_guiHeight = g_GUI_Height;
    }
    void TearDown() override
    {
        for (int d = 0; d < 5; ++d) Lift(d);
        Step();
        Script(tws_Script_touch_init);
        SetGlobal(v_input_lock, false);
        SetGlobal(v_paused, false);
        g_GUI_Width = m_guiWidth;
        g_GUI_Height = m_guiHeight;
        RaceFixture::TearDown();
    }

    // One step of the game with the touch points as they are now.
    void Step()
    {
        m_devices.Stage();
        RaceFixture::Step();
    }
    // The GUI layer's size; one step lets the GUI pass take it into its transforms.
    void Gui(int width, int height)
    {
        Call(Self(), Self(), f_display_set_gui_size, width, height);
        Step();
    }

    // Device d held down at a GUI pixel: device 0 is the mouse, 1 to 4 further touch points.
    void Put(int d, int gx, int gy)
    {
        // The middle of the GUI pixel lies inside the window pixel that shows it.
        const float cx = float(gx) + 0.5f, cy = float(gy) + 0.5f;
        const int wx = int(std::floor(gui_x_to_mouse_x(cx, cy))), wy = int(std::floor(gui_y_to_mouse_y(cx, cy)));
        if (d == 0) {
            g_MouseX = wx;
            g_MouseY = wy;
            g_DoMouseButton |= 1;
        } else {
            m_devices.Hold(d, wx, wy);
        }
    }
    void Lift(int d)
    {
        if (d == 0) g_DoMouseButton &= ~1;
        else m_devices.Lift(d);
    }
    static bool Flag(const GameVar& flag) { return bool(Global(flag)); }
    static bool Down(const char* id) { return bool(Script(tws_Script_touch_down, id)); }

    // The zone with this id in the current layout, or undefined.
    static QFRValue Zone(const char* id)
    {
        const QFRValue zones = Script(tws_Script_touch_zones);
        for (int i = 0; i < int(Call(Self(), Self(), f_array_length, zones).val); ++i)
            if (Text(Member(Index(zones, i), v_id)) == id) return Index(zones, i);
        return Undefined();
    }
    static std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        const QFRValue zones = Script(tws_Script_touch_zones);
        for (int i = 0; i < int(Call(Self(), Self(), f_array_length, zones).val); ++i)
            ids.push_back(Text(Member(Index(zones, i), v_id)));
        return ids;
    }

    int m_guiWidth = -1, m_guiHeight = -1;
    DevicePlayback m_devices;                     // touch points 1 to 4
};

TEST_F(Touch, InactiveByDefaultNothingIsSetOrKept)
{
    EXPECT_FALSE(bool(Script(tws_Script_touch_active)));
    EXPECT_FALSE(Flag(v_touch_on));
    Gui(320, 224);
    // A mark in the zone states, which an inactive step must leave alone.
    Call(Self(), Self(), f_variable_struct_set, Global(v_touch_now), "mark", true);
    Put(0, 28, 136);                              // the left arrow
    Put(1, 290, 186);                             // OK
    Step();
    EXPECT_FALSE(Flag(v_k_left));
    EXPECT_FALSE(Flag(v_k_left_pressed));
    EXPECT_FALSE(Flag(v_k_start_pressed));
    EXPECT_TRUE(Down("mark"));
    EXPECT_FALSE(Down("left"));
    // on or the F7 switch make them active.
    for (bool on : {false, true})
        for (bool dbg : {false, true}) {
            SetGlobal(v_touch_on, on ? 1 : 0);
            SetGlobal(v_touch_dbg, dbg);
            EXPECT_EQ(bool(Script(tws_Script_touch_active)), on || dbg) << on << dbg;
        }
    SetGlobal(v_touch_on, 0);
}

TEST_F(Touch, ZonesSpanTheirScaledCorners)
{
    EnterRace(0, 0, 0);
    struct Case {
        int width, height;
        const char* id;
        const char* label;
        int dir;
        double x0, y0, x1, y1;
    };
    for (const Case& c : {Case{320, 224, "gas", "GAS", 0, 268, 158, 314, 214},
                          Case{640, 448, "gas", "GAS", 0, 536, 316, 628, 428},
                          Case{400, 224, "brake", "BRAKE", 0, 296, 158, 342, 214},
                          Case{320, 224, "horn", "HORN", 0, 216, 98, 262, 152},
                          Case{320, 224, "reset", "RESET", 0, 268, 40, 314, 92},
                          Case{320, 224, "back", "PAUSE", 0, 262, 8, 314, 36},
                          Case{640, 448, "back", "PAUSE", 0, 524, 16, 628, 72},
                          Case{320, 224, "up", "", 1, 34, 58, 78, 106},
                          Case{640, 448, "down", "", 2, 68, 332, 156, 428},
                          Case{320, 224, "left", "", 3, 6, 112, 50, 160},
                          Case{320, 224, "right", "", 4, 62, 112, 106, 160}}) {
        Call(Self(), Self(), f_display_set_gui_size, c.width, c.height);
        const QFRValue zone = Zone(c.id);
        ASSERT_FALSE(IsUndefined(zone)) << c.id;
        EXPECT_EQ(Text(Member(zone, v_lab)), c.label) << c.id;
        EXPECT_EQ(double(Member(zone, v_dir).val), c.dir) << c.id;
        EXPECT_EQ(double(Member(zone, v_x0).val), c.x0) << c.id << " at " << c.height;
        EXPECT_EQ(double(Member(zone, v_y0).val), c.y0) << c.id << " at " << c.height;
        EXPECT_EQ(double(Member(zone, v_x1).val), c.x1) << c.id << " at " << c.height;
        EXPECT_EQ(double(Member(zone, v_y1).val), c.y1) << c.id << " at " << c.height;
    }
    EXPECT_EQ(Ids(), (std::vector<std::string>{"up", "left", "right", "down", "gas", "brake", "drift", "horn",
                                                "reset", "back"}));
}

TEST_F(Touch, MenusAndThePausedRaceShowOkAndBack)
{
    SetGlobal(v_touch_dbg, true);
    Gui(320, 224);
    const std::vector<std::string> menu{"up", "left", "right", "down", "gas", "back"};
    EXPECT_EQ(Ids(), menu);
    EXPECT_EQ(Text(Member(Zone("gas"), v_lab)), "OK");
    EXPECT_EQ(Text(Member(Zone("back"), v_lab)), "BACK");
    EnterRace(0, 0, 0);
    SetGlobal(v_paused, true);
    EXPECT_EQ(Ids(), menu);
    // The race's brake button is not there while paused: touching where it was sets nothing.
    Put(1, 310 - 58 - 10, 190);
    Step();
    EXPECT_FALSE(Down("brake"));
    EXPECT_FALSE(Flag(v_k_brake));
    EXPECT_FALSE(bool(Call(Self(), Self(), f_variable_struct_get, Global(v_touch_now), "brake")));
}

TEST_F(Touch, PointsOnTheBorderAreInside)
{
    SetGlobal(v_touch_dbg, true);
    Gui(320, 224);
    struct Case {
        int x, y;
        bool inside;                              // the left arrow: x 6 to 50, y 112 to 160
    };
    for (const Case& c : {Case{6, 112, true}, Case{50, 160, true}, Case{6, 160, true}, Case{50, 112, true},
                          Case{5, 112, false}, Case{51, 160, false}, Case{6, 111, false}, Case{50, 161, false}}) {
        for (int d : {0, 3}) {
            Put(d, c.x, c.y);
            Step();
            ASSERT_EQ(double(Call(Self(), Self(), f_device_mouse_x_to_gui, d).val), c.x) << d;
            ASSERT_EQ(double(Call(Self(), Self(), f_device_mouse_y_to_gui, d).val), c.y) << d;
            EXPECT_EQ(Down("left"), c.inside) << c.x << "," << c.y << " device " << d;
            EXPECT_EQ(Flag(v_k_left), c.inside) << c.x << "," << c.y << " device " << d;
            Lift(d);
            Step();
            EXPECT_FALSE(Down("left"));
        }
    }
}

TEST_F(Touch, HeldZonesHoldAndNewTouchesGiveOneEdge)
{
    struct Case {
        bool race;
        int x, y;                                 // a point of the zone, GUI 320 x 224
        const GameVar* held;                      // true in every step, or null
        const GameVar* edge;                      // true only in the first step
    };
    for (const Case& c : {Case{true, 290, 186, &v_k_gas, &v_k_start_pressed},
                          Case{false, 28, 136, &v_k_left, &v_k_left_pressed},
                          Case{true, 28, 136, &v_k_left, &v_k_left_pressed},
                          Case{true, 84, 136, &v_k_right, nullptr},
                          Case{false, 56, 80, nullptr, &v_k_up},
                          Case{true, 290, 20, nullptr, &v_k_back_pressed},
                          Case{true, 240, 120, nullptr, &v_k_horn_pressed}}) {
        if (c.race) EnterRace(0, 0, 0);
        else GoToRoom(kRoomTitle);
        SetGlobal(v_touch_dbg, true);
        Gui(320, 224);
        Put(2, c.x, c.y);
        for (int step = 0; step < 3; ++step) {
            Step();
            if (c.held != nullptr) {
                EXPECT_TRUE(Flag(*c.held)) << c.x << "," << c.y << " step " << step;
            }
            if (c.edge != nullptr) {
                EXPECT_EQ(Flag(*c.edge), step == 0) << c.x << "," << c.y << " step " << step;
            }
            if (c.race && c.edge == &v_k_back_pressed) break;      // the pause menu takes over
        }
        Lift(2);
        Step();
        SetGlobal(v_paused, false);
    }
}

TEST_F(Touch, TheLockStopsMenuEdgesButNotGasOrHorn)
{
    EnterRace(0, 0, 0);
    SetGlobal(v_touch_dbg, true);
    Gui(320, 224);
    SetGlobal(v_input_lock, true);
    Put(0, 56, 80);                               // up
    Put(1, 290, 186);                             // gas
    Put(4, 240, 120);                             // horn
    Step();
    EXPECT_TRUE(Down("up"));
    EXPECT_FALSE(Flag(v_k_up));
    EXPECT_TRUE(Flag(v_k_gas));
    EXPECT_FALSE(Flag(v_k_start_pressed));
    EXPECT_TRUE(Flag(v_k_horn_pressed));
    Step();
    EXPECT_TRUE(Flag(v_k_gas));
    EXPECT_FALSE(Flag(v_k_horn_pressed));
}

// The label's scale: 1 while the GUI height is below 815 (s x 0.55 below 2), 2 from 815.
TEST_F(Touch, TheLabelScaleStepsAt815)
{
    SetGlobal(v_touch_dbg, true);
    struct Case {
        int height;
        const char* scale;
    };
    for (const Case& c : {Case{224, "1"}, Case{448, "1"}, Case{814, "1"}, Case{815, "2"}, Case{1120, "2"}}) {
        Call(Self(), Self(), f_display_set_gui_size, 320, c.height);
        RoadDrawLog log(false);
        Script(tws_Script_touch_draw);
        int labels = 0;
        for (const std::string& line : log.Lines()) {
            if (line.rfind("draw_text_transformed_colour", 0) != 0) continue;
            ++labels;
            // After the quoted text: the x scale.
            const size_t end = line.find('"', line.find('"') + 1);
            EXPECT_EQ(line.substr(end + 2, line.find(' ', end + 2) - end - 2), c.scale) << c.height << ": " << line;
        }
        EXPECT_GT(labels, 0) << c.height;
    }
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// The overlay drawn over white into a 320 x 224 surface the runner saves as PNG.
Picture DrawOverlay(const char* file)
{
    CInstance* self = GameFixture::Self();
    const QFRValue surface = Call(self, self, f_surface_create, 320, 224);
    Call(self, self, f_surface_set_target, surface);
    Call(self, self, f_draw_clear, 0xFFFFFF);
    GameFixture::Script(tws_Script_touch_draw);
    Call(self, self, f_surface_reset_target);
    Call(self, self, f_surface_save, surface, Str(file));
    Call(self, self, f_surface_free, surface);
    std::ifstream in(GameFixture::SaveArea() + "/" + file, std::ios::binary);
    const Png png = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    Picture picture;
    if (!png.ok) return picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.rgba = png.rgba;
    return picture;
}

TEST_F(Touch, AZoneIsFilledBlackAtItsAlpha)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    SetGlobal(v_touch_dbg, true);
    Call(Self(), Self(), f_display_set_gui_size, 320, 224);
    EXPECT_EQ(DrawOverlay("touch_none.png").width, 320);
    // The up arrow touched: its fill is darker; the left arrow is not.
    Call(Self(), Self(), f_variable_struct_set, Global(v_touch_now), "up", true);
    const Picture picture = DrawOverlay("touch_overlay.png");
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 224);
    struct Case {
        int x, y;                                 // inside the fill, off the outline and the arrow
        double alpha;
    };
    for (const Case& c : {Case{40, 64, 0.55}, Case{12, 118, 0.28}, Case{300, 200, 0.28}, Case{0, 0, 0}}) {
        const double expected = 255 * (1 - c.alpha);       // black over white
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(picture.At(c.x, c.y)[channel], expected, 1.0) << c.x << "," << c.y;
    }
}

}  // namespace
