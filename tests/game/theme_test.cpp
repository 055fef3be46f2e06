// The scenery themes of the booted game: every palette colour decoded to red, green and
// blue against the components the palettes are described with (theme_colours.inc, made
// by make_theme_colours.py), the background layers, the id rules of theme_get, and
// theme_set's water, skyline and defaults for a stage. Also the system language's
// mapping, with the platform's answer replaced for the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/rvalue_convert.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "script/code_function.h"

namespace {

GameFunc f_variable_struct_exists{"variable_struct_exists"}, f_variable_struct_names_count{"variable_struct_names_count"};

GameVar v_theme{"theme"}, v_id{"id"}, v_bg_far{"bg_far"}, v_bg_near{"bg_near"}, v_water_side{"water_side"},
    v_water_off{"water_off"}, v_shore_w{"shore_w"}, v_sky_top{"sky_top"}, v_sky_bot{"sky_bot"}, v_sun{"sun"},
    v_road{"road"}, v_road_d{"road_d"}, v_grass{"grass"}, v_grass_d{"grass_d"}, v_rumble{"rumble"},
    v_rumble_d{"rumble_d"}, v_lane{"lane"}, v_fog{"fog"}, v_water{"water"}, v_water_d{"water_d"},
    v_shore{"shore"}, v_shore_d{"shore_d"};

// Links the field names written in the colour rows to the handles Member needs: eleven colours of
// every palette, then the four water and shore colours. A new field in the rows needs an entry
// here.
const std::map<std::string, const GameVar*> kFields = {
    {"sky_top", &v_sky_top}, {"sky_bot", &v_sky_bot}, {"sun", &v_sun},         {"road", &v_road},
    {"road_d", &v_road_d},   {"grass", &v_grass},     {"grass_d", &v_grass_d}, {"rumble", &v_rumble},
    {"rumble_d", &v_rumble_d}, {"lane", &v_lane},     {"fog", &v_fog},         {"water", &v_water},
    {"water_d", &v_water_d}, {"shore", &v_shore},     {"shore_d", &v_shore_d},
};

struct ColourRow {
    const char* theme;                            // "" for the default water
    const char* field;
    int red, green, blue;
};
// The included file supplies bare initialisers in the order of ColourRow's members, with no macro
// in between.
const ColourRow kColours[] = {
#include "data/game/theme_colours.inc"
};

std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

// The sprite index of a sprite reference; -1 for the real -1; -1000 for anything else.
int SpriteOf(const QFRValue& value)
{
    // The top byte of the reference's type tells the kind of asset. A plain number such as 4 is
    // not accepted as sprite 4 but gives -1000, so a palette that stores an index in place of a
    // reference fails its test.
    if (value.kind == VALUE_REF && (uint32_t(RefType(value)) >> 24) == kAssetSprite) return RefIndex(value);
    if (value.kind == VALUE_REAL && value.val == -1) return -1;
    return -1000;
}

// Asks by name whether the field exists at all, which reading its value could not tell apart from
// a field that is there but undefined.
bool Has(const QFRValue& palette, const char* field)
{
    return bool(Call(GameFixture::Self(), GameFixture::Self(), f_variable_struct_exists, palette, field));
}

class Theme : public GameFixture {
protected:
    // The boot's scenery, as the other tests find it.
    void TearDown() override { Script(tws_Script_theme_set, "coast", 0); }
};

TEST_F(Theme, EveryColourDecodesToItsComponents)
{
    // 107 is what nine palettes with 11 colours each, the lake's four water colours and the four
    // default ones come to: 99 + 4 + 4.
    EXPECT_EQ(std::size(kColours), 107u);
    for (const ColourRow& row : kColours) {
        SCOPED_TRACE(std::string(row.theme) + "." + row.field);
        // The default water is what a palette without its own gets beside water.
        const QFRValue palette = *row.theme != '\0' ? Script(tws_Script_theme_get, row.theme)
                                                    : Script(tws_Script_theme_set, "desert", -1);
        // A field name missing from kFields makes at() throw, so a misspelt row fails the test
        // instead of being passed over.
        const QFRValue colour = Member(palette, *kFields.at(row.field));
        // The kind is settled first, because val is only meaningful for a real; the range and
        // whole-number checks then make the cast to an integer below exact.
        ASSERT_EQ(colour.kind, VALUE_REAL);
        ASSERT_GE(colour.val, 0);
        ASSERT_LE(colour.val, 16777215);
        ASSERT_EQ(colour.val, double(int64_t(colour.val))) << "a colour is a whole number";
        const int64_t n = int64_t(colour.val);
        // Red is the lowest byte and blue the highest. The desert's road, 7763066, is 0x76747A:
        // red 122, green 116, blue 118. The shifts below bind tighter than the mask, so they need
        // no brackets.
        EXPECT_EQ(n & 0xFF, row.red);
        EXPECT_EQ(n >> 8 & 0xFF, row.green);
        EXPECT_EQ(n >> 16 & 0xFF, row.blue);
    }
}

TEST_F(Theme, EachPaletteHasItsIdLayersAndOnlyTheLakeItsOwnWater)
{
    struct Case {
        const char* id;
        int far, near;
        int fields;                               // id, 11 colours, 2 layers, lake's water
    };
    // The far layers are sprites 0 to 8 and the near ones 9 to 17, both in alphabetical order of
    // the ids, so near is far plus 9 in each row. The lake has 20 fields: the usual 14, four water
    // colours, water_off and shore_w.
    const Case cases[] = {
        {"desert", 4, 13, 14}, {"fjord", 5, 14, 14}, {"forest", 6, 15, 14}, {"city", 2, 11, 14}, {"lake", 7, 16, 20},
        {"autumn", 1, 10, 14}, {"alpen", 0, 9, 14},  {"snow", 8, 17, 14},   {"coast", 3, 12, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QFRValue palette = Script(tws_Script_theme_get, c.id);
        EXPECT_EQ(AsText(Member(palette, v_id)), c.id);
        EXPECT_EQ(SpriteOf(Member(palette, v_bg_far)), c.far);
        EXPECT_EQ(SpriteOf(Member(palette, v_bg_near)), c.near);
        // The exact count also catches a field too many, which the checks by name would miss.
        EXPECT_EQ(Call(Self(), Self(), f_variable_struct_names_count, palette).val, c.fields);
        EXPECT_EQ(Has(palette, "water"), c.fields == 20);
        // water_side belongs to the stage, not the theme: theme_set adds it, and theme_get must
        // not.
        EXPECT_FALSE(Has(palette, "water_side"));
    }
    const QFRValue lake = Script(tws_Script_theme_get, "lake");
    EXPECT_EQ(Member(lake, v_water_off).val, 1.55);
    EXPECT_EQ(Member(lake, v_shore_w).val, 0.38);
}

TEST_F(Theme, AnyOtherIdGivesTheCoast)
{
    QFRValue notAnId = Script(tws_Script_theme_get, 3);
    EXPECT_EQ(AsText(Member(notAnId, v_id)), "coast");
    EXPECT_EQ(AsText(Member(Script(tws_Script_theme_get), v_id)), "coast");
    // Ids match exactly: another case, a trailing space or an empty string is already a different
    // id. "coast" itself is in the list as the plain case.
    for (const char* id : {"coast", "Coast", "DESERT", "", "lake ", "night"}) {
        EXPECT_EQ(AsText(Member(Script(tws_Script_theme_get, id), v_id)), "coast") << id;
    }
}

TEST_F(Theme, EveryCallBuildsAFreshPalette)
{
    const QFRValue a = Script(tws_Script_theme_get, "desert"), b = Script(tws_Script_theme_get, "desert");
    ASSERT_NE(a.pObj, b.pObj);
    // Writing to one palette must leave the other at the desert's own road colour; a palette
    // shared between calls would carry the 1 into later ones.
    SetMember(a, v_road, 1);
    EXPECT_EQ(Member(a, v_road).val, 1);
    EXPECT_EQ(Member(b, v_road).val, 7763066);
}

TEST_F(Theme, SetCompletesThePaletteForTheStage)
{
    // Which water the finished palette should have: no water fields at all, the lake's own
    // colours, or the default colours that theme_set fills in.
    enum Water { kNone, kLakes, kDefault };
    struct Case {
        const char* id;
        std::optional<QFRValue> side, feature;    // nullopt: left out
        // The side stored in the palette, which is 0 both when the argument is left out and when
        // it is passed as undefined.
        double expectedSide;
        Water water;
        double waterOff, shoreW;                  // for stages with water fields
        int far, near;
    };
    const QFRValue undefined = Undefined();
    // Side 0 adds no water, yet the lake keeps its own. Side 2 sets 1.12 and 0.1 even over the
    // lake's own figures; the other sides with water have 1.55 and 0.38. The features "hamburg"
    // and "oeresund" replace only the far layer, with sprites 100 and 108, while "neon",
    // "glockner" and the capitalised "Hamburg" leave the theme's own.
    const Case cases[] = {
        {"lake", QFRValue(0), {}, 0, kLakes, 1.55, 0.38, 7, 16},
        {"lake", QFRValue(-1), {}, -1, kLakes, 1.55, 0.38, 7, 16},
        {"lake", QFRValue(2), {}, 2, kLakes, 1.12, 0.1, 7, 16},
        {"desert", QFRValue(-1), {}, -1, kDefault, 1.55, 0.38, 4, 13},
        {"desert", QFRValue(1), {}, 1, kDefault, 1.55, 0.38, 4, 13},
        {"desert", QFRValue(2), {}, 2, kDefault, 1.12, 0.1, 4, 13},
        {"forest", {}, {}, 0, kNone, 0, 0, 6, 15},
        {"forest", undefined, undefined, 0, kNone, 0, 0, 6, 15},
        {"city", QFRValue(1), Str("hamburg"), 1, kDefault, 1.55, 0.38, 100, 11},
        {"coast", QFRValue(2), Str("oeresund"), 2, kDefault, 1.12, 0.1, 108, 12},
        {"city", QFRValue(0), Str("neon"), 0, kNone, 0, 0, 2, 11},
        {"alpen", QFRValue(0), Str("glockner"), 0, kNone, 0, 0, 0, 9},
        {"snow", QFRValue(0), Str("Hamburg"), 0, kNone, 0, 0, 8, 17},
        // Neither 0 nor 2: stored as given, with the one-sided water.
        {"coast", QFRValue(5), {}, 5, kDefault, 1.55, 0.38, 3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.expectedSide));
        QFRValue palette;
        // Three separate calls, because leaving an argument out and passing undefined are
        // different cases. Arguments go by position, so a case with a feature must also give a
        // side, or the feature is not passed on.
        if (!c.side)
            palette = Script(tws_Script_theme_set, c.id);
        else if (!c.feature)
            palette = Script(tws_Script_theme_set, c.id, *c.side);
        else
            palette = Script(tws_Script_theme_set, c.id, *c.side, *c.feature);
        EXPECT_EQ(Member(palette, v_water_side).val, c.expectedSide);
        EXPECT_EQ(SpriteOf(Member(palette, v_bg_far)), c.far);
        EXPECT_EQ(SpriteOf(Member(palette, v_bg_near)), c.near);
        if (c.water == kNone) {
            // The fields must be absent, not just zero, since Has asks whether they exist.
            EXPECT_FALSE(Has(palette, "water"));
            EXPECT_FALSE(Has(palette, "water_off"));
            EXPECT_FALSE(Has(palette, "shore_w"));
        } else {
            // One water and one shore colour are enough to tell the two sets apart; the colour
            // test above compares all four of each.
            EXPECT_EQ(Member(palette, v_water).val, c.water == kLakes ? 11562028 : 11034662);
            EXPECT_EQ(Member(palette, v_shore_d).val, c.water == kLakes ? 9616072 : 9879244);
            EXPECT_EQ(Member(palette, v_water_off).val, c.waterOff);
            EXPECT_EQ(Member(palette, v_shore_w).val, c.shoreW);
        }
        // The palette made current is the very struct returned.
        EXPECT_EQ(Global(v_theme).pObj, palette.pObj);
    }
}

TEST_F(Theme, TheCurrentPaletteIsSharedWithTheCaller)
{
    const QFRValue palette = Script(tws_Script_theme_set, "autumn", 1, "bordeaux");
    // The write goes through the returned value and is read back through the global, so a caller
    // that changes its palette changes the current scenery too.
    SetMember(palette, v_lane, 42);
    EXPECT_EQ(Member(Global(v_theme), v_lane).val, 42);
}

// The platform's language replaced by each case's code for one call.
const char* g_SystemLanguage = "";
// Has the signature of the runtime's built-in functions, so it can take the place of one; the
// answer goes into result, and the instances and arguments are ignored.
void FakeLanguage(RValue& result, CInstance*, CInstance*, int, RValue*) { QFCreateString(&result, g_SystemLanguage); }

TEST_F(Theme, TheSystemLanguageMapsToGermanFrenchOrEnglish)
{
    int id = -1;
    // Stops the test while nothing has been replaced yet, so there is nothing to put back.
    ASSERT_TRUE(Code_Function_Find("os_get_language", &id));
    const char* name = nullptr;
    TRoutine original = nullptr;
    int arguments = 0;
    // The routine must be fetched before the replacement, or original would hold the fake and the
    // last line could not restore the real one.
    Code_Function_GET_the_function(id, &name, &original, &arguments);
    Function_Replace("os_get_language", FakeLanguage);
    // The first two letters decide, in either case, so "deu" is German. A single letter or a
    // leading space is not enough and gives 1, English, like any other language.
    const std::pair<const char*, double> cases[] = {
        {"de", 0}, {"DE", 0}, {"De", 0}, {"deu", 0}, {"fr", 2}, {"FR", 2}, {"fR", 2},
        {"en", 1}, {"es", 1}, {"", 1},   {"d", 1},   {"f", 1},  {" de", 1},
    };
    for (auto [code, expected] : cases) {
        g_SystemLanguage = code;
        const QFRValue language = Script(tws_Script_lang_from_system);
        // EXPECT and not ASSERT inside this loop: a failed ASSERT would return at once and leave
        // the fake in place for the tests that follow.
        EXPECT_EQ(language.kind, VALUE_REAL) << code;
        EXPECT_EQ(language.val, expected) << code;
    }
    Function_Replace("os_get_language", original);
}

}  // namespace
