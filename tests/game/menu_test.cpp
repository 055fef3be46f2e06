// The menu widgets of the booted game: the background bands, the selection bar and the
// row grid, drawn through the game's functions into a surface the runner saves as PNG,
// then read back pixel by pixel; and the row selection's moves with the move sound.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/rvalue_convert.h"
#include "game_fixture.h"
#include "gfx/gl_device.h"
#include "screens/screens.h"
#include "script/code_function.h"
#include "support/png_decode.h"

namespace {

GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"};

GameVar v_k_up{"k_up"}, v_k_down{"k_down"}, v_sfx_on{"sfx_on"}, v_vol_sfx{"vol_sfx"};

template <class... Args>
QFRValue Builtin(const GameFunc& func, const Args&... args)
{
    return Call(GameFixture::Self(), GameFixture::Self(), func, args...);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The pixel as the runtime's colour integer (0xBBGGRR).
    int At(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return p[0] | p[1] << 8 | p[2] << 16;
    }
};

Picture ReadPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const Png png = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    Picture picture;
    if (!png.ok) return picture;
    picture.width = png.width;
    picture.height = png.height;
    picture.rgba = png.rgba;
    return picture;
}

// The screen a menu draws: background, title, four rows (row 1 selected, row 3 an
// on/off row) and two hint lines.
Picture DrawMenu()
{
    const QFRValue surface = Builtin(f_surface_create, 320, 224);
    Builtin(f_surface_set_target, surface);
    Builtin(f_draw_clear, 0);
    GameFixture::Script(tws_Script_menu_bg);
    GameFixture::Script(tws_Script_menu_title, "AUDIO", "SETTINGS");
    GameFixture::Script(tws_Script_menu_row, 0, "MUSIC", "ON", 1, false,
                        GameFixture::Script(tws_Script_menu_onoff, true));
    GameFixture::Script(tws_Script_menu_row, 1, "VOLUME", "*****-----", 1);
    GameFixture::Script(tws_Script_menu_row, 2, "EFFECTS", "OFF", 1, true);
    GameFixture::Script(tws_Script_menu_row, 9, "BACK", "", 1);
    GameFixture::Script(tws_Script_menu_hint, "UP/DOWN: CHOOSE", "ESC: BACK");
    Builtin(f_surface_reset_target);
    Builtin(f_surface_save, surface, Str("menu_widgets.png"));
    Builtin(f_surface_free, surface);
    return ReadPng(GameFixture::SaveArea() + "/menu_widgets.png");
}

class Menu : public GameFixture {};

TEST_F(Menu, TheBandsAndTheSelectionBarHaveTheirColours)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    const Picture picture = DrawMenu();
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 224);
    // Band colours where no text lies: the left edge.
    EXPECT_EQ(picture.At(0, 0), 0x341612);
    EXPECT_EQ(picture.At(2, 26), 0x341612);
    EXPECT_EQ(picture.At(0, 223), 0x4E1E30);
    EXPECT_EQ(picture.At(319, 200), 0x4E1E30);
    // The selection bar of row 1 (y 52): x 8 to 312, y 48 to 64, fading left to right.
    EXPECT_EQ(picture.At(8, 48), 0x683826);
    EXPECT_EQ(picture.At(8, 63), 0x683826);
    EXPECT_EQ(picture.At(311, 48), 0x4C261C);
    EXPECT_EQ(picture.At(311, 63), 0x4C261C);
    EXPECT_NE(picture.At(7, 52), 0x683826);
    EXPECT_NE(picture.At(8, 47), 0x683826);
}

// Each row's label starts at its grid line: the first glyph row with label pixels.
TEST_F(Menu, RowsLieOnTheirGrid)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    const Picture picture = DrawMenu();
    ASSERT_EQ(picture.width, 320);
    const std::pair<int, int> rows[] = {{34, 0xDCC3B4}, {52, 0xA0F0FF}, {70, 0x8A746C}, {196, 0xDCC3B4}};
    for (auto [y, colour] : rows) {
        int first = -1;
        for (int row = y - 8; row < y + 12 && first < 0; ++row) {
            for (int x = 26; x < 120; ++x) {
                if (picture.At(x, row) == colour) {
                    first = row;
                    break;
                }
            }
        }
        EXPECT_EQ(first, y) << "label colour " << std::hex << colour;
    }
    EXPECT_EQ(Script(tws_Script_menu_row, 9, "X", "", 0).val, 196);
    EXPECT_EQ(Script(tws_Script_menu_row_at, 17, "X", "", false).val, 17);
}

// ---------------------------------------------------------------- navigation

std::vector<std::string> g_played;
void RecordPlay(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_played.push_back(std::to_string(uint32_t(args[0].v64) & 0xFFFFFF) + " " + std::to_string(QFGetInt32(args, 1)) +
                       " " + std::to_string(QFGetInt32(args, 2)));
    SetReal(&result, -1);
}

TEST_F(Menu, NavigationWrapsAndPlaysTheMoveSound)
{
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("audio_play_sound", &id));
    const char* name = nullptr;
    TRoutine original = nullptr;
    int arguments = 0;
    Code_Function_GET_the_function(id, &name, &original, &arguments);
    Function_Replace("audio_play_sound", RecordPlay);
    SetGlobal(v_sfx_on, true);
    SetGlobal(v_vol_sfx, 0.9);
    struct Case {
        int sel, count;
        bool up, down;
        int want, sounds;
    };
    const Case cases[] = {
        {0, 5, true, false, 4, 1}, {4, 5, false, true, 0, 1}, {2, 5, false, false, 2, 0},
        {0, 1, true, false, 0, 1}, {0, 1, false, true, 0, 1}, {3, 5, true, true, 3, 2},
    };
    for (const Case& c : cases) {
        g_played.clear();
        SetGlobal(v_k_up, c.up);
        SetGlobal(v_k_down, c.down);
        EXPECT_EQ(Script(tws_Script_menu_navigate, c.sel, c.count).val, c.want) << c.sel << " of " << c.count;
        EXPECT_EQ(g_played, std::vector<std::string>(c.sounds, "30 6 0"));
    }
    // Without effect gain nothing plays, and the selection still moves.
    SetGlobal(v_vol_sfx, 0);
    g_played.clear();
    SetGlobal(v_k_up, true);
    SetGlobal(v_k_down, false);
    EXPECT_EQ(Script(tws_Script_menu_navigate, 1, 3).val, 0);
    EXPECT_TRUE(g_played.empty());
    SetGlobal(v_k_up, false);
    SetGlobal(v_vol_sfx, 0.9);
    Function_Replace("audio_play_sound", original);
}

}  // namespace
