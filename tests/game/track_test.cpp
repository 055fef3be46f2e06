// The track state of the booted game: the cups table as the track reads it, the current
// cup and its shared stage arrays, the cup and theme accessors, the city skylines (keys
// and sprites from make_skyline_sprites.py) and the run's start time for each mode and
// difficulty.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "core/rvalue_convert.h"
#include "cups/cups.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "track/track.h"

namespace {

GameFunc f_array_length{"array_length"}, f_variable_struct_names_count{"variable_struct_names_count"};

// The stage_ names are globals holding the current cup's arrays; names, themes, water, features,
// hills and shapes are the matching fields of a cup's record, and the clamping test pairs the two.
GameVar v_cups{"cups"}, v_cup{"cup"}, v_stage_names{"stage_names"}, v_stage_themes{"stage_themes"},
    v_stage_water{"stage_water"}, v_stage_features{"stage_features"}, v_stage_hills{"stage_hills"},
    v_stage_shapes{"stage_shapes"}, v_goal_letters{"goal_letters"}, v_theme_names{"theme_names"}, v_name{"name"},
    v_desc{"desc"}, v_names{"names"}, v_themes{"themes"}, v_water{"water"}, v_features{"features"},
    v_hills{"hills"}, v_shapes{"shapes"}, v_step{"step"}, v_curves{"curves"}, v_slopes{"slopes"}, v_id{"id"},
    v_mode{"mode"}, v_difficulty{"difficulty"};

struct SkylineRow {
    const char* key;
    int sprite;
};
// The included text lands between the braces, so it may hold nothing but rows for SkylineRow. The
// compiler takes the length from it, and the first test pins that length.
const SkylineRow kSkylines[] = {
#include "data/game/skyline_sprites.inc"
};

// A null from the conversion becomes a marker text, because building a std::string from a null
// pointer is undefined. A value of the wrong kind then shows up readably in the failed comparison.
std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

double Length(const QFRValue& array) { return Call(GameFixture::Self(), GameFixture::Self(), f_array_length, array).val; }

// Reduces an answer to one int while still checking its kind. A reference whose top type byte is
// the sprite kind gives its index, and the real -1 stays -1. Anything else gives -1000, so a plain
// real 12 or an undefined value passes neither for a sprite nor for "no skyline".
int SpriteOf(const QFRValue& value)
{
    if (value.kind == VALUE_REF && (uint32_t(RefType(value)) >> 24) == kAssetSprite) return RefIndex(value);
    if (value.kind == VALUE_REAL && value.val == -1) return -1;
    return -1000;
}

std::string Lower(std::string text)
{
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class Track : public CupStateFixture {};

TEST_F(Track, EverySkylineCityHasItsSpriteAndNothingElseHasOne)
{
    ASSERT_EQ(std::size(kSkylines), 35u);
    for (const SkylineRow& row : kSkylines) EXPECT_EQ(SpriteOf(Script(tws_Script_city_skyline, row.key)), row.sprite) << row.key;
    // Landmarks of no city with a skyline, near misses, and values of other kinds.
    for (const char* key : {"neon", "glockner", "bordeaux", "monaco", "salzburg", "lissabon", "sevilla", "beach",
                            "mesa", "harbor", "", "Hamburg", "HAMBURG", "hamburg ", "wien2", "city"}) {
        EXPECT_EQ(SpriteOf(Script(tws_Script_city_skyline, key)), -1) << '"' << key << '"';
    }
    EXPECT_EQ(SpriteOf(Script(tws_Script_city_skyline, 100)), -1);
    EXPECT_EQ(SpriteOf(Script(tws_Script_city_skyline)), -1);
}

TEST_F(Track, BigCitiesNightAndThemeLabels)
{
    // This list is separate from the skylines: neon counts as big here, though the test above
    // expects no sprite for it.
    const std::set<std::string> big = {"berlin", "frankfurt", "duesseldorf", "hamburg", "stuttgart", "neon",
                                       "stockholm", "kopenhagen", "oslo", "helsinki", "goeteborg", "malmoe",
                                       "paris", "mailand", "barcelona", "wien"};
    // The set joins the big cities, each skyline key and some near misses, dropping duplicates.
    // Each key is then checked in both directions: "berlin" must be big, while "Berlin" is not in
    // the list and must answer false.
    std::set<std::string> keys(big);
    for (const SkylineRow& row : kSkylines) keys.insert(row.key);
    for (const char* other : {"", "NEON", "beach", "glockner", "Berlin"}) keys.insert(other);
    for (const std::string& key : keys) {
        const QFRValue isBig = Script(tws_Script_city_is_big, key.c_str());
        // The kind is checked apart from the value, since a real 1 or 0 would convert to the same
        // bool.
        EXPECT_EQ(isBig.kind, VALUE_BOOL) << key;
        EXPECT_EQ(bool(isBig), big.count(key) == 1) << key;
    }
    EXPECT_FALSE(bool(Script(tws_Script_city_is_big, 3)));

    for (auto [id, night] : {std::pair{"city", true}, {"coast", false}, {"City", false}, {"snow", false}}) {
        EXPECT_EQ(bool(Script(tws_Script_theme_is_night, id)), night) << id;
    }
    EXPECT_FALSE(bool(Script(tws_Script_theme_is_night)));

    // Matches the nine ids looped over below, so a theme added to the global without being listed
    // here fails at this count.
    EXPECT_EQ(Call(Self(), Self(), f_variable_struct_names_count, Global(v_theme_names)).val, 9);
    for (const char* id : {"coast", "desert", "forest", "city", "snow", "lake", "autumn", "fjord", "alpen"}) {
        const std::string key = std::string("theme_") + id;
        EXPECT_EQ(AsText(Script(tws_Script_theme_label, id)), AsText(Script(tws_Script_L, key.c_str()))) << id;
        // If both lookups above gave back the bare key, they would still be equal. This line tells
        // a real text from the key, such as "theme_coast", coming back unchanged.
        EXPECT_NE(AsText(Script(tws_Script_theme_label, id)), key) << "the table has no text for " << key;
    }
    // An id that names no theme shows as itself.
    EXPECT_EQ(AsText(Script(tws_Script_theme_label, "night")), "night");
}

TEST_F(Track, TheCurrentCupIsClampedAndSharesTheRecordsArrays)
{
    EXPECT_EQ(Script(tws_Script_cup_count).val, 4);
    struct Case {
        double asked, current;
        const char *first, *last;
    };
    // With four cups the valid indices are 0 to 3: 7 comes down to 3 and -2 up to 0. 3.5 is above
    // the top as well, so clamping alone already gives 3, and the case says nothing about
    // fractions inside the range.
    const Case cases[] = {{7, 3, "AMSTERDAM", "ROM"},    {-2, 0, "CORAL BEACH", "CAPE LIGHT"},
                          {2, 2, "OERESUND", "HELSINKI"}, {1, 1, "HAMBURG", "DUESSELDORF"},
                          {3.5, 3, "AMSTERDAM", "ROM"}};
    const GameVar* shared[][2] = {{&v_stage_names, &v_names},       {&v_stage_themes, &v_themes},
                                  {&v_stage_water, &v_water},       {&v_stage_features, &v_features},
                                  {&v_stage_hills, &v_hills},       {&v_stage_shapes, &v_shapes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The global cup and the stage arrays below are read only after this call, which sets
        // them. The cases run one after another, each starting from the cup the previous one left.
        Script(tws_Script_track_use_cup, c.asked);
        EXPECT_EQ(Global(v_cup).val, c.current);
        const QFRValue record = Index(Global(v_cups), c.current);
        // Compares array pointers, not contents. The globals must be the record's own arrays, so a
        // copy with equal elements would fail.
        for (auto [global, field] : shared) EXPECT_EQ(Global(*global).pArray, Member(record, *field).pArray) << global->name();
        EXPECT_EQ(AsText(Index(Global(v_stage_names), 0)), c.first);
        EXPECT_EQ(AsText(Index(Global(v_stage_names), 14)), c.last);
        // Omitted or negative: the current cup.
        EXPECT_EQ(AsText(Script(tws_Script_cup_name)), AsText(Member(record, v_name)));
        EXPECT_EQ(AsText(Script(tws_Script_cup_name, -1)), AsText(Member(record, v_name)));
        EXPECT_EQ(AsText(Script(tws_Script_cup_desc)), AsText(Script(tws_Script_cup_desc, c.current)));
        // An index names its cup whatever the current one.
        EXPECT_EQ(AsText(Script(tws_Script_cup_name, 2)), "NORDICS");
    }
}

TEST_F(Track, CupNamesAreStoredAndDescriptionsLookedUp)
{
    const char* names[] = {"USA", "GERMANY", "NORDICS", "EUROPE"};
    const char* descKeys[] = {"cup_usa_desc", "cup_ger_desc", "cup_nor_desc", "cup_eur_desc"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(AsText(Script(tws_Script_cup_name, i)), names[i]);
        // The record keeps the lookup key, not the text; cup_desc has to put that key through L,
        // which the next check compares.
        EXPECT_EQ(AsText(Member(Index(Global(v_cups), i), v_desc)), descKeys[i]);
        EXPECT_EQ(AsText(Script(tws_Script_cup_desc, i)), AsText(Script(tws_Script_L, descKeys[i])));
        EXPECT_NE(AsText(Script(tws_Script_cup_desc, i)), descKeys[i]) << "the table has no text for it";
    }
    EXPECT_EQ(Length(Global(v_goal_letters)), 5);
    // Builds the expected letter from the index: i = 0 gives "A" and i = 4 gives "E".
    for (int i = 0; i < 5; ++i) EXPECT_EQ(AsText(Index(Global(v_goal_letters), i)), std::string(1, char('A' + i)));
}

// What the cups' descriptions say of their stages, checked on a new table.
TEST_F(Track, TheCupsTableHoldsEveryStage)
{
    const QFRValue cups = Script(tws_Script_cups_table);
    ASSERT_EQ(Length(cups), 4);
    EXPECT_NE(cups.pArray, Global(v_cups).pArray) << "every call builds a new table";
    // The records inside must be new as well; a fresh outer array around the same cup structs
    // would not be enough.
    EXPECT_NE(Index(cups, 0).pObj, Index(Global(v_cups), 0).pObj);

    struct Cup {
        const char* water;                        // water side per stage: L left, - none, R right, B both
        const char* first;
        const char* last;
        // Falls below 15 when a cup uses a stage name more than once, as the second row does with
        // 11.
        int distinctNames;
        int plainHills;                           // stages of hill factor 1
    };
    const Cup expected[] = {
        {"L-L--L--LL---BL", "CORAL BEACH", "CAPE LIGHT", 15, 15},
        {"RL-LLL--------L", "HAMBURG", "DUESSELDORF", 11, 15},
        {"BRLRLRLRRL-RLLR", "OERESUND", "HELSINKI", 15, 15},
        {"R-RR-RLR-RL-BR-", "AMSTERDAM", "ROM", 15, 7},
    };
    // Filled cup by cup in the loop and kept beyond it, because the comparison between cups needs
    // all four sets complete.
    std::set<std::string> allNames[4], allFeatures[4];
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const QFRValue cup = Index(cups, c);
        const QFRValue names = Member(cup, v_names), themes = Member(cup, v_themes), water = Member(cup, v_water),
                       features = Member(cup, v_features), hills = Member(cup, v_hills), shapes = Member(cup, v_shapes);
        // Stops the test before the loops index up to 14, so an array of the wrong length is
        // reported here instead of being read past its end.
        for (const QFRValue* array : {&names, &themes, &water, &features, &hills, &shapes}) ASSERT_EQ(Length(*array), 15);
        EXPECT_EQ(AsText(Index(names, 0)), expected[c].first);
        EXPECT_EQ(AsText(Index(names, 14)), expected[c].last);
        int plainHills = 0;
        for (int s = 0; s < 15; ++s) {
            SCOPED_TRACE(s);
            const std::string name = AsText(Index(names, s)), feature = AsText(Index(features, s));
            allNames[c].insert(name);
            allFeatures[c].insert(feature);
            const double side = Index(water, s).val;
            // Turns the number into the letter used in the expected rows: -1 gives L, 0 gives -, 1
            // gives R and any other value gives B. One-character strings keep a failure readable.
            EXPECT_EQ(std::string(1, "L-RB"[side == -1 ? 0 : side == 0 ? 1 : side == 1 ? 2 : 3]),
                      std::string(1, expected[c].water[s]));
            const double hill = Index(hills, s).val;
            EXPECT_GE(hill, 1);
            // Together with the lower bound this pins the first three cups to exactly 1; only the
            // last may range up to 1.35. Its row expects 7 plain stages, which leaves 8 with a
            // factor above 1.
            EXPECT_LE(hill, c == 3 ? 1.35 : 1);
            plainHills += hill == 1;
            // The steepest of EUROPE: the Grossglockner and Salzburg.
            if (c == 3) {
                // Holds in both directions: stages 4 and 9 must have the top factor, and no other
                // stage may reach it.
                EXPECT_EQ(hill == 1.35, s == 4 || s == 9);
            }
            // Every theme id names a palette of its own.
            const QFRValue theme = Index(themes, s);
            // Comparing the returned palette's id with the id asked for catches a theme that would
            // be answered with another theme's palette.
            EXPECT_EQ(AsText(Member(Script(tws_Script_theme_get, theme), v_id)), AsText(theme));
            // Outside the USA a landmark is its stage's city, the Grossglockner aside.
            if (c > 0 && name != "GROSSGLOCKNER") {
                // For example, the stage "HAMBURG" must carry the landmark "hamburg". The excepted
                // stage's own key is checked after the loop.
                EXPECT_EQ(feature, Lower(name));
            }
            const QFRValue shape = Index(shapes, s);
            EXPECT_EQ(Member(shape, v_step).val, 25);
            EXPECT_EQ(Member(shape, v_curves).kind, VALUE_ARRAY);
            EXPECT_EQ(Member(shape, v_slopes).kind, VALUE_ARRAY);
        }
        EXPECT_EQ(int(allNames[c].size()), expected[c].distinctNames);
        EXPECT_EQ(plainHills, expected[c].plainHills);
    }
    EXPECT_EQ(AsText(Index(Member(Index(cups, 3), v_features), 4)), "glockner");
    // No stage name or landmark is shared between cups.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
            // Looking from one side is enough, since a shared name is found from either set, and b
            // starting at a + 1 visits each pair of cups once.
            for (const std::string& name : allNames[a]) EXPECT_EQ(allNames[b].count(name), 0u) << name;
            for (const std::string& key : allFeatures[a]) EXPECT_EQ(allFeatures[b].count(key), 0u) << key;
        }
    // The USA's fourteen landscape keys have no skyline.
    EXPECT_EQ(allFeatures[0].size(), 14u);
    // Fourteen distinct keys over fifteen stages mean that exactly one key serves two stages.
    for (const std::string& key : allFeatures[0]) EXPECT_EQ(SpriteOf(Script(tws_Script_city_skyline, key.c_str())), -1) << key;
}

TEST_F(Track, TheRunStartsWithTheDifficultysTime)
{
    struct Case {
        double mode, difficulty;
        double slice, start;
    };
    // Modes 0 and 1 follow the difficulty here, while mode 2 gives 16 and 18 even with difficulty
    // 2. Difficulty 1.000001 differs from 1 by a millionth and still gives 14; 1.5 and -1 match
    // neither 0 nor 1 and get the 13 of difficulty 2. In each row the start is the slice plus 2.
    const Case cases[] = {
        {0, 0, 16, 18}, {0, 1, 14, 16}, {0, 2, 13, 15},
        // A LAN race counts as difficulty 0.
        {2, 2, 16, 18}, {2, 1, 16, 18}, {1, 2, 13, 15},
        // Equal within the runtime's epsilon, or else the third case.
        {0, 1.000001, 14, 16}, {0, 1.5, 13, 15}, {0, -1, 13, 15}, {0, 0.000005, 16, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.difficulty));
        // The two scripts take no arguments and read the mode and difficulty from globals, so both
        // must be set before either call.
        SetGlobal(v_mode, c.mode);
        SetGlobal(v_difficulty, c.difficulty);
        EXPECT_EQ(Script(tws_Script_stage_time_slice).val, c.slice);
        EXPECT_EQ(Script(tws_Script_stage_time_start).val, c.start);
    }
}

}  // namespace
