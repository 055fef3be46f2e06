// scr_config: the language selection (from the system, from the options screen, and the
// records rebuilt on a change) and the scenery themes: nine palette constructors,
// theme_get, and theme_set, which completes a palette for a stage (water, city skyline)
// and makes it current. The colours are in theme_palettes.inc.
#include <iterator>

#include "foundation/foundation.h"
#include "persist/persist.h"
#include "race/race.h"
#include "rewards/rewards.h"
#include "support/table_literals.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_desert);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_fjord);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_forest);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_city);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_lake);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_autumn);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_alpen);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_snow);
DECLARE_GAME_SCRIPT_ID(tws_Script_theme_palette_coast);

namespace {

GameFunc f_os_get_language{"os_get_language"}, f_string_copy{"string_copy"}, f_string_lower{"string_lower"},
    f_clamp{"clamp"}, f_variable_struct_exists{"variable_struct_exists"};

GameVar v_lang{"lang"}, v_aw_defs{"aw_defs"}, v_cheat_all{"cheat_all"}, v_theme{"theme"}, v_id{"id"},
    v_bg_far{"bg_far"}, v_bg_near{"bg_near"}, v_water_off{"water_off"}, v_shore_w{"shore_w"},
    v_water_side{"water_side"}, v_lang_from_system{"lang_from_system"}, v_lang_apply{"lang_apply"},
    v_lang_defs_rebuild{"lang_defs_rebuild"}, v_theme_get{"theme_get"}, v_theme_set{"theme_set"};

// The palette's colour fields in the constructor's argument order, then its water.
GameVar g_ColourFields[] = {GameVar("sky_top"), GameVar("sky_bot"), GameVar("sun"),     GameVar("road"),
                            GameVar("road_d"),  GameVar("grass"),   GameVar("grass_d"), GameVar("rumble"),
                            GameVar("rumble_d"), GameVar("lane"),   GameVar("fog")};
GameVar g_WaterFields[] = {GameVar("water"), GameVar("water_d"), GameVar("shore"), GameVar("shore_d")};
constexpr int kColours = int(std::size(g_ColourFields));
constexpr int kWaterColours = int(std::size(g_WaterFields));

struct ThemePalette {
    const char* id;
    int layer;                                    // alphabetical place: background sprites
    double colours[kColours];                     // in field order, sky_top to fog
};
struct ThemeWater {
    double colours[kWaterColours];                // water, water_d, shore, shore_d
    double waterOff;                              // in road half-widths from the centre line
    double shoreW;
};

#include "foundation/theme_palettes.inc"

// Palettes by their place in kPalettes.
enum { kDesert, kFjord, kForest, kCity, kLake, kAutumn, kAlpen, kSnow, kCoast };
static_assert(std::size(kPalettes) == size_t(kCoast) + 1, "nine palettes, coast last");

// What every palette constructor sets: its id, the colours from its arguments, then
// its background layers.
void FillPalette(CInstance* self, int which, int argc, QFRValue** args)
{
    const ThemePalette& palette = kPalettes[which];
    SetOwn(self, v_id, Str(palette.id));
    for (int i = 0; i < kColours; ++i) SetOwn(self, g_ColourFields[i], Arg(argc, args, i));
    SetOwn(self, v_bg_far, AssetRef(kAssetSprite, kSprBgFar + palette.layer));
    SetOwn(self, v_bg_near, AssetRef(kAssetSprite, kSprBgNear + palette.layer));
}

void SetWater(const QFRValue& palette, const double (&colours)[kWaterColours])
{
    for (int i = 0; i < kWaterColours; ++i) SetMember(palette, g_WaterFields[i], colours[i]);
}

// The palette an id selects: the first of the eight named ids equal to it, else coast.
// The case table is made on first use, as a compiled switch's.
int PaletteOf(const QFRValue& id)
{
    static const auto cases = TextCases<kCoast>([](size_t i) { return kPalettes[i].id; });
    return SQFCaseEntry::Select(id, cases.data(), int(cases.size()), kCoast);
}

}  // namespace

// ---------------------------------------------------------------- language selection

// 0 German, 2 French, 1 English for every other system language.
QFRValue& tws_Script_lang_from_system(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_from_system", 1);
    QFRValue code = Call(self, other, f_os_get_language);
    frame.line = 2;
    code = Call(self, other, f_string_lower, Call(self, other, f_string_copy, code, 1, 2));
    frame.line = 3;
    if (code == Str("de"))
        result = 0;
    else if (code == Str("fr"))
        result = 2;
    else
        result = 1;
    return result;
}

// The options screen's change of language, saved at once.
QFRValue& tws_Script_lang_apply(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_apply", 1);
    SetGlobal(v_lang, Call(self, other, f_clamp, Arg(argc, args, 0), 0, 2));
    frame.line = 2;
    Run(self, other, tws_Script_lang_cache);
    frame.line = 3;
    Run(self, other, tws_Script_lang_defs_rebuild);
    frame.line = 4;
    Run(self, other, tws_Script_save_store);
    return result;
}

// The records whose texts were looked up when they were made.
QFRValue& tws_Script_lang_defs_rebuild(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lang_defs_rebuild", 1);
    Run(self, other, tws_Script_vehicle_build);
    frame.line = 2;
    SetGlobal(v_aw_defs, Run(self, other, tws_Script_award_defs_build));
    frame.line = 3;
    SetGlobal(v_cheat_all, Run(self, other, tws_Script_cheat_defs_build));
    return result;
}

// ---------------------------------------------------------------- palette constructors

QFRValue& tws_Script_theme_palette_desert(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_desert", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_desert));
    FillPalette(self, kDesert, argc, args);
    return result;
}

QFRValue& tws_Script_theme_palette_fjord(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_fjord", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_fjord));
    FillPalette(self, kFjord, argc, args);
    return result;
}

QFRValue& tws_Script_theme_palette_forest(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_forest", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_forest));
    FillPalette(self, kForest, argc, args);
    return result;
}

QFRValue& tws_Script_theme_palette_city(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_city", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_city));
    FillPalette(self, kCity, argc, args);
    return result;
}

// The lake has water of its own: four more colour arguments and its strip widths.
QFRValue& tws_Script_theme_palette_lake(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_lake", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_lake));
    FillPalette(self, kLake, argc, args);
    frame.line = 2;
    for (int i = 0; i < kWaterColours; ++i) SetOwn(self, g_WaterFields[i], Arg(argc, args, kColours + i));
    SetOwn(self, v_water_off, kLakeWater.waterOff);
    SetOwn(self, v_shore_w, kLakeWater.shoreW);
    return result;
}

QFRValue& tws_Script_theme_palette_autumn(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_autumn", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_autumn));
    FillPalette(self, kAutumn, argc, args);
    return result;
}

QFRValue& tws_Script_theme_palette_alpen(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_alpen", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_alpen));
    FillPalette(self, kAlpen, argc, args);
    return result;
}

QFRValue& tws_Script_theme_palette_snow(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_snow", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_snow));
    FillPalette(self, kSnow, argc, args);
    return result;
}

QFRValue& tws_Script_theme_palette_coast(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_palette_coast", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_palette_coast));
    FillPalette(self, kCoast, argc, args);
    return result;
}

// ---------------------------------------------------------------- themes

namespace {

// Each palette is a literal of its own, in palette order; no global names them.
const LiteralConstructor kConstructors[] = {
    LiteralConstructor(tws_Script_theme_palette_desert), LiteralConstructor(tws_Script_theme_palette_fjord),
    LiteralConstructor(tws_Script_theme_palette_forest), LiteralConstructor(tws_Script_theme_palette_city),
    LiteralConstructor(tws_Script_theme_palette_lake),   LiteralConstructor(tws_Script_theme_palette_autumn),
    LiteralConstructor(tws_Script_theme_palette_alpen),  LiteralConstructor(tws_Script_theme_palette_snow),
    LiteralConstructor(tws_Script_theme_palette_coast)};
static_assert(std::size(kConstructors) == std::size(kPalettes));

}  // namespace

// A new palette of the theme id; coast for any value that names none of the others.
QFRValue& tws_Script_theme_get(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_get", 1);
    const int which = PaletteOf(Arg(argc, args, 0));
    frame.line = 2;
    const double* c = kPalettes[which].colours;
    if (which == kLake) {
        const double* w = kLakeWater.colours;
        result = New(self, other, kConstructors[kLake], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                     c[10], w[0], w[1], w[2], w[3]);
    } else {
        result = New(self, other, kConstructors[which], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                     c[10]);
    }
    return result;
}

// The theme's palette completed for a stage: its water side, the city skyline of its
// landmark as the far layer, and water where the stage has some; made current.
QFRValue& tws_Script_theme_set(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_set", 1);
    QFRValue waterSide = Arg(argc, args, 1), feature = Arg(argc, args, 2);
    if (IsUndefined(waterSide)) waterSide = 0;
    if (IsUndefined(feature)) feature = Str("");
    frame.line = 3;
    QFRValue palette = Run(self, other, tws_Script_theme_get, Arg(argc, args, 0));
    frame.line = 4;
    SetMember(palette, v_water_side, waterSide);
    frame.line = 5;
    const QFRValue skyline = Run(self, other, tws_Script_city_skyline, feature);
    if (skyline >= QFRValue(0)) SetMember(palette, v_bg_far, skyline);
    frame.line = 7;
    if (waterSide == 2) {
        SetMember(palette, v_water_off, kBothSidesWaterOff);
        SetMember(palette, v_shore_w, kBothSidesShoreW);
    }
    frame.line = 11;
    if (waterSide != 0 && !bool(Call(self, other, f_variable_struct_exists, palette, "water"))) {
        SetWater(palette, kDefaultWater.colours);
        if (waterSide != 2) {
            SetMember(palette, v_water_off, kDefaultWater.waterOff);
            SetMember(palette, v_shore_w, kDefaultWater.shoreW);
        }
    }
    frame.line = 20;
    SetGlobal(v_theme, palette);
    result = palette;
    return result;
}

QFRValue& tws_GlobalScript_scr_config(SCRIPT_PARAMS)
{
    BindGlobal(v_lang_from_system, tws_Script_lang_from_system);
    BindGlobal(v_lang_apply, tws_Script_lang_apply);
    BindGlobal(v_lang_defs_rebuild, tws_Script_lang_defs_rebuild);
    BindGlobal(v_theme_get, tws_Script_theme_get);
    BindGlobal(v_theme_set, tws_Script_theme_set);
    return result;
}
