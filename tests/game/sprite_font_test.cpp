// The game's sprite font and its text drawers, in the booted game: every character of
// the font's map is a glyph of one 6-pixel cell; drawing leaves the font, top and left
// alignment set; and the texts of tests/data/game/sprite_font_scene.txt ("SCORE" at
// scales 1, 2 and 3, left, centred, right-aligned and shadowed, and the map's
// two-byte characters), drawn through the game's helpers into a surface and saved by
// the runner, give the picture Pillow composed from the generated glyph strip
// (make_sprite_font_scene.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "game_fixture.h"
#include "gfx/gl_device.h"
#include "road/road.h"
#include "support/png_decode.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_draw_set_font{"draw_set_font"}, f_draw_get_font{"draw_get_font"},
    f_draw_set_halign{"draw_set_halign"}, f_draw_get_halign{"draw_get_halign"},
    f_draw_set_valign{"draw_set_valign"}, f_draw_get_valign{"draw_get_valign"}, f_font_exists{"font_exists"},
    f_string_width{"string_width"}, f_string_height{"string_height"}, f_sprite_get_height{"sprite_get_height"},
    f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"};

GameVar v_fnt{"fnt"}, v_draw_px{"draw_px"}, v_draw_px_shadow{"draw_px_shadow"};

// The font's character map as the game shows it: 62 characters, four of them two bytes.
const char* const kMapCharacters[] = {
    " ", "!", "\"", "'", "(", ")", ",", "-", ".", "/", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":",
    ";", "<", "=", ">", "?", "+", "*", "%", "\xC2\xB0", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K",
    "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "\xC3\x84", "\xC3\x96", "\xC3\x9C",
    "[", "]", "@",
};

QFRValue CallGlobal(const GameVar& name, std::initializer_list<QFRValue> args)
{
    std::vector<QFRValue> values(args);
    std::vector<QFRValue*> pointers;
    for (QFRValue& value : values) pointers.push_back(&value);
    QFRValue result;
    QFTWS_CallMethod(GameFixture::Self(), GameFixture::Self(), result, int(values.size()), Global(name),
                     pointers.data());
    return result;
}

template <class... Args>
QFRValue Builtin(const GameFunc& func, const Args&... args)
{
    return Call(GameFixture::Self(), GameFixture::Self(), func, args...);
}

QFRValue Text(const std::string& text)
{
    QFRValue value;
    QFCreateString(&value, text.c_str());
    return value;
}

class SpriteFont : public GameFixture {};

TEST_F(SpriteFont, EveryCharacterOfTheMapIsOneCellOfTheGlyphSprite)
{
    ASSERT_TRUE(bool(Builtin(f_font_exists, Global(v_fnt))));
    Builtin(f_draw_set_font, Global(v_fnt));
    const double height = Builtin(f_sprite_get_height, AssetRef(kAssetSprite, kSprFont)).val;
    std::string all;
    for (const char* ch : kMapCharacters) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(Builtin(f_string_width, Text(ch)).val, 6.0);
        EXPECT_EQ(Builtin(f_string_height, Text(ch)).val, height);
        all += ch;
    }
    EXPECT_EQ(Builtin(f_string_width, Text(all)).val, 6.0 * std::size(kMapCharacters));
}

TEST_F(SpriteFont, DrawingLeavesTheFontTopAndLeftAlignmentSet)
{
    const QFRValue undefined = Undefined();
    struct Draw {
        const GameVar& helper;
        QFRValue halign;
    };
    const Draw draws[] = {{v_draw_px, 2}, {v_draw_px, 1}, {v_draw_px_shadow, 2}, {v_draw_px_shadow, undefined}};
    for (const Draw& draw : draws) {
        SCOPED_TRACE(draw.helper.name());
        Builtin(f_draw_set_font, -1);
        Builtin(f_draw_set_halign, 1);
        Builtin(f_draw_set_valign, 2);
        CallGlobal(draw.helper, {20, 20, Str("SCORE"), 1, 0xFFFFFF, draw.halign, undefined});
        EXPECT_TRUE(Builtin(f_draw_get_font) == Global(v_fnt));
        EXPECT_EQ(Builtin(f_draw_get_halign).val, 0.0);
        EXPECT_EQ(Builtin(f_draw_get_valign).val, 0.0);
    }
}

// The red, green and blue bytes of a PNG's pixels, rows from the top (libpng decodes).
struct ScenePicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

ScenePicture ReadPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const Png png = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    ScenePicture picture;
    if (!png.ok) return picture;
    picture.width = png.width;
    picture.height = png.height;
    for (size_t i = 0; i < png.rgba.size(); i += 4) picture.rgb.insert(picture.rgb.end(), &png.rgba[i], &png.rgba[i + 3]);
    return picture;
}

TEST_F(SpriteFont, TextsGiveThePictureComposedFromTheGlyphStrip)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    const std::string data = std::string(TW_TEST_DATA) + "/game/";
    const ScenePicture want = ReadPng(data + "sprite_font_scene.png");
    ASSERT_EQ(want.width, 320);
    ASSERT_EQ(want.height, 224);

    const QFRValue surface = Builtin(f_surface_create, 320, 224);
    Builtin(f_surface_set_target, surface);
    Builtin(f_draw_clear, 0);
    std::ifstream scene(data + "sprite_font_scene.txt");
    ASSERT_TRUE(scene) << "sprite_font_scene.txt";
    for (std::string line; std::getline(scene, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        double x, y, scale, colour, align, shadow;
        std::string text;
        words >> x >> y >> scale >> colour >> align >> shadow >> std::ws;
        std::getline(words, text);
        if (shadow < 0) CallGlobal(v_draw_px, {x, y, Text(text), scale, colour, align, Undefined()});
        else CallGlobal(v_draw_px_shadow, {x, y, Text(text), scale, colour, align, shadow});
    }
    Builtin(f_surface_reset_target);
    Builtin(f_surface_save, surface, Str("sprite_font_scene.png"));
    Builtin(f_surface_free, surface);

    const ScenePicture got = ReadPng(SaveArea() + "/sprite_font_scene.png");
    ASSERT_EQ(got.width, 320);
    ASSERT_EQ(got.height, 224);
    // Glyph pixels are whole; only the shadow's 0.75 alpha may round either way.
    int off = 0;
    std::string first;
    for (size_t i = 0; i < want.rgb.size(); ++i) {
        if (std::abs(int(got.rgb[i]) - int(want.rgb[i])) <= 1) continue;
        if (off++ == 0) {
            const size_t pixel = i / 3;
            first = "first at (" + std::to_string(pixel % 320) + ", " + std::to_string(pixel / 320) + ")";
        }
    }
    EXPECT_EQ(off, 0) << first;
}

}  // namespace
