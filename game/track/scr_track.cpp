// scr_track: the track state (the cups table, the current cup and its stage arrays, the
// goal letters, the theme name keys) with the accessors around it. The unit's stage
// record and stage rules live in scr_stage.cpp; its global script binds them too.
#include <iterator>

#include "cups/cups.h"
#include "foundation/foundation.h"
#include "support/table_literals.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_theme_name_keys);

namespace {

GameFunc f_clamp{"clamp"}, f_array_length{"array_length"}, f_variable_struct_get{"variable_struct_get"};

GameVar v_cups{"cups"}, v_cup{"cup"}, v_stage_names{"stage_names"}, v_stage_themes{"stage_themes"},
    v_stage_water{"stage_water"}, v_stage_features{"stage_features"}, v_stage_hills{"stage_hills"},
    v_stage_shapes{"stage_shapes"}, v_goal_letters{"goal_letters"}, v_theme_names{"theme_names"},
    v_theme_name_keys{"theme_name_keys"}, v_name{"name"}, v_desc{"desc"}, v_names{"names"}, v_themes{"themes"},
    v_water{"water"}, v_features{"features"}, v_hills{"hills"}, v_shapes{"shapes"},
    v_track_init{"track_init"}, v_track_use_cup{"track_use_cup"},
    v_cup_count{"cup_count"}, v_cup_name{"cup_name"}, v_cup_desc{"cup_desc"}, v_theme_label{"theme_label"},
    v_theme_is_night{"theme_is_night"}, v_city_skyline{"city_skyline"}, v_city_is_big{"city_is_big"},
    // stage rules (scr_stage.cpp)
    v_stage_record{"stage_record"}, v_stage_get{"stage_get"}, v_stage_level_of{"stage_level_of"},
    v_stage_level_start{"stage_level_start"}, v_stage_next{"stage_next"}, v_stage_time_share{"stage_time_share"},
    v_stage_time_slice{"stage_time_slice"}, v_stage_time_start{"stage_time_start"},
    v_stage_score_mult{"stage_score_mult"}, v_difficulty_names{"difficulty_names"},
    v_difficulty_name{"difficulty_name"}, v_traffic_count_for_level{"traffic_count_for_level"},
    v_traffic_count{"traffic_count"};

#include "track/city_tables.inc"

// theme_name_keys: each theme id's field holds the text key of the theme's name.
GameVar g_ThemeNameFields[] = {GameVar("coast"), GameVar("desert"), GameVar("forest"),
                               GameVar("city"),  GameVar("snow"),   GameVar("lake"),
                               GameVar("autumn"), GameVar("fjord"), GameVar("alpen")};
const char* const kThemeNameKeys[] = {"theme_coast", "theme_desert", "theme_forest",
                                      "theme_city",  "theme_snow",   "theme_lake",
                                      "theme_autumn", "theme_fjord", "theme_alpen"};
static_assert(std::size(g_ThemeNameFields) == std::size(kThemeNameKeys));

const char* const kGoalLetters[] = {"A", "B", "C", "D", "E"};

// An optional cup index: omitted, undefined or negative selects the current cup.
QFRValue CupOrCurrent(int argc, QFRValue** args)
{
    QFRValue i = Arg(argc, args, 0);
    if (IsUndefined(i)) i = -1;
    if (i < QFRValue(0)) i = Global(v_cup);
    return i;
}

}  // namespace

QFRValue& tws_Script_theme_name_keys(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_name_keys", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_theme_name_keys));
    for (size_t i = 0; i < std::size(g_ThemeNameFields); ++i) SetOwn(self, g_ThemeNameFields[i], Str(kThemeNameKeys[i]));
    return result;
}

QFRValue& tws_Script_track_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_init", 1);
    SetGlobal(v_cups, Run(self, other, tws_Script_cups_table));
    frame.line = 2;
    QFRValue letters[std::size(kGoalLetters)];
    for (size_t i = 0; i < std::size(kGoalLetters); ++i) letters[i] = Str(kGoalLetters[i]);
    SetGlobal(v_goal_letters, ConstantArray(self, letters));
    frame.line = 3;
    SetGlobal(v_theme_names, New(self, other, v_theme_name_keys));
    frame.line = 4;
    Run(self, other, tws_Script_track_use_cup, 0);
    return result;
}

// The six stage globals share the cup record's own arrays.
QFRValue& tws_Script_track_use_cup(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_use_cup", 1);
    SetGlobal(v_cup, Call(self, other, f_clamp, Arg(argc, args, 0), 0, Run(self, other, tws_Script_cup_count) - 1));
    frame.line = 2;
    const QFRValue cup = Index(Global(v_cups), Global(v_cup));
    SetGlobal(v_stage_names, Member(cup, v_names));
    SetGlobal(v_stage_themes, Member(cup, v_themes));
    SetGlobal(v_stage_water, Member(cup, v_water));
    SetGlobal(v_stage_features, Member(cup, v_features));
    SetGlobal(v_stage_hills, Member(cup, v_hills));
    SetGlobal(v_stage_shapes, Member(cup, v_shapes));
    return result;
}

QFRValue& tws_Script_cup_count(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cup_count", 1);
    result = Call(self, other, f_array_length, Global(v_cups));
    return result;
}

// The cup's name as stored: cup names are not looked up as text keys.
QFRValue& tws_Script_cup_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cup_name", 1);
    const QFRValue i = CupOrCurrent(argc, args);
    frame.line = 3;
    result = Member(Index(Global(v_cups), i), v_name);
    return result;
}

QFRValue& tws_Script_cup_desc(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cup_desc", 1);
    const QFRValue i = CupOrCurrent(argc, args);
    frame.line = 3;
    result = Run(self, other, tws_Script_L, Member(Index(Global(v_cups), i), v_desc));
    return result;
}

// An id that names no theme shows as itself, as L shows a key it lacks.
QFRValue& tws_Script_theme_label(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_label", 1);
    const QFRValue id = Arg(argc, args, 0);
    QFRValue key = Call(self, other, f_variable_struct_get, Global(v_theme_names), id);
    frame.line = 2;
    result = IsUndefined(key) ? id : Run(self, other, tws_Script_L, key);
    return result;
}

// The city theme is the one night theme.
QFRValue& tws_Script_theme_is_night(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_theme_is_night", 1);
    result = QFRValue(Arg(argc, args, 0) == Str("city"));
    return result;
}

// The skyline sprite of a city key; -1 for a key that names no city with a skyline.
QFRValue& tws_Script_city_skyline(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_city_skyline", 1);
    static const auto cases =
        TextCases<std::size(kSkylineKeys)>([](size_t i) { return kSkylineKeys[i]; });
    const int city = SQFCaseEntry::Select(Arg(argc, args, 0), cases.data(), int(cases.size()), -1);
    result = city < 0 ? QFRValue(-1) : AssetRef(kAssetSprite, kSprSkylineFirst + city);
    return result;
}

QFRValue& tws_Script_city_is_big(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_city_is_big", 1);
    static const auto cases =
        TextCases<std::size(kBigCityKeys)>([](size_t i) { return kBigCityKeys[i]; });
    result = QFRValue(SQFCaseEntry::Select(Arg(argc, args, 0), cases.data(), int(cases.size()), -1) >= 0);
    return result;
}

QFRValue& tws_GlobalScript_scr_track(SCRIPT_PARAMS)
{
    BindGlobal(v_track_init, tws_Script_track_init);
    BindGlobal(v_track_use_cup, tws_Script_track_use_cup);
    BindGlobal(v_cup_count, tws_Script_cup_count);
    BindGlobal(v_cup_name, tws_Script_cup_name);
    BindGlobal(v_cup_desc, tws_Script_cup_desc);
    BindGlobal(v_theme_label, tws_Script_theme_label);
    BindGlobal(v_theme_is_night, tws_Script_theme_is_night);
    BindGlobal(v_city_skyline, tws_Script_city_skyline);
    BindGlobal(v_city_is_big, tws_Script_city_is_big);
    BindGlobal(v_theme_name_keys, tws_Script_theme_name_keys);
    // stage rules (scr_stage.cpp)
    BindGlobal(v_stage_record, tws_Script_stage_record);
    BindGlobal(v_stage_get, tws_Script_stage_get);
    BindGlobal(v_stage_level_of, tws_Script_stage_level_of);
    BindGlobal(v_stage_level_start, tws_Script_stage_level_start);
    BindGlobal(v_stage_next, tws_Script_stage_next);
    BindGlobal(v_stage_time_share, tws_Script_stage_time_share);
    BindGlobal(v_stage_time_slice, tws_Script_stage_time_slice);
    BindGlobal(v_stage_time_start, tws_Script_stage_time_start);
    BindGlobal(v_stage_score_mult, tws_Script_stage_score_mult);
    BindGlobal(v_difficulty_names, tws_Script_difficulty_names);
    BindGlobal(v_difficulty_name, tws_Script_difficulty_name);
    BindGlobal(v_traffic_count_for_level, tws_Script_traffic_count_for_level);
    BindGlobal(v_traffic_count, tws_Script_traffic_count);
    return result;
}
