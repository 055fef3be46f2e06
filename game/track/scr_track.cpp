// scr_track: the track state (the cups table, the current cup and its stage arrays, the
// goal letters, the theme name keys) with the accessors around it; then, a section
// each, the stage record and stage rules, the track build with its tunnel dip and
// markers, the roadside decoration with the landmarks, props and signs, and the unit's
// global script, which binds the functions (the two records are literals, not bound).
#include <cmath>
#include <iterator>
#include <string_view>

#include "cups/cups.h"
#include "foundation/foundation.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "support/table_literals.h"
#include "track/track.h"
#include "track/track_build.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_theme_name_keys);

namespace {

GameFunc f_clamp{"clamp"}, f_array_length{"array_length"}, f_variable_struct_get{"variable_struct_get"};

GameVar v_cups{"cups"}, v_cup{"cup"}, v_stage_names{"stage_names"}, v_stage_themes{"stage_themes"},
    v_stage_water{"stage_water"}, v_stage_features{"stage_features"}, v_stage_hills{"stage_hills"},
    v_stage_shapes{"stage_shapes"}, v_goal_letters{"goal_letters"}, v_theme_names{"theme_names"},
    v_name{"name"}, v_desc{"desc"}, v_names{"names"}, v_themes{"themes"},
    v_water{"water"}, v_features{"features"}, v_hills{"hills"}, v_shapes{"shapes"},
    v_track_init{"track_init"}, v_track_use_cup{"track_use_cup"},
    v_cup_count{"cup_count"}, v_cup_name{"cup_name"}, v_cup_desc{"cup_desc"}, v_theme_label{"theme_label"},
    v_theme_is_night{"theme_is_night"}, v_city_skyline{"city_skyline"}, v_city_is_big{"city_is_big"},
    v_stage_get{"stage_get"}, v_stage_level_of{"stage_level_of"},
    v_stage_level_start{"stage_level_start"}, v_stage_next{"stage_next"}, v_stage_time_share{"stage_time_share"},
    v_stage_time_slice{"stage_time_slice"}, v_stage_time_start{"stage_time_start"},
    v_stage_score_mult{"stage_score_mult"}, v_difficulty_names{"difficulty_names"},
    v_difficulty_name{"difficulty_name"}, v_traffic_count_for_level{"traffic_count_for_level"},
    v_traffic_count{"traffic_count"}, v_track_build{"track_build"}, v_track_decorate{"track_decorate"},
    v_track_props{"track_props"}, v_signs_for{"signs_for"}, v_track_tunnel_dip{"track_tunnel_dip"},
    v_track_landmarks{"track_landmarks"}, v_track_place_markers{"track_place_markers"};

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

namespace {
const LiteralConstructor kThemeNamesLiteral{tws_Script_theme_name_keys};
}  // namespace

QFRValue& tws_Script_track_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_init", 1);
    SetGlobal(v_cups, Run(self, other, tws_Script_cups_table));
    frame.line = 2;
    QFRValue letters[std::size(kGoalLetters)];
    for (size_t i = 0; i < std::size(kGoalLetters); ++i) letters[i] = Str(kGoalLetters[i]);
    SetGlobal(v_goal_letters, ConstantArray(self, letters));
    frame.line = 3;
    SetGlobal(v_theme_names, New(self, other, kThemeNamesLiteral));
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

// ---------------------------------------------------------------- stage rules
// The stage record, the fork pyramid (level, first stage of a level, the stage a fork
// leads to), the time granted, the score multiplier, the difficulty names and the
// traffic per stage. Every rule that depends on the difficulty counts a LAN race as difficulty 0.

DECLARE_GAME_SCRIPT_ID(tws_Script_stage_record);

namespace {

GameFunc f_min{"min"}, f_ceil{"ceil"};

GameVar v_mode{"mode"}, v_difficulty{"difficulty"}, v_idx{"idx"}, v_level{"level"}, v_theme{"theme"},
    v_feature{"feature"}, v_shape{"shape"}, v_len{"len"}, v_curviness{"curviness"}, v_hilliness{"hilliness"},
    v_traffic{"traffic"};

constexpr int kModeLan = 2;
constexpr double kStageLength = 3985;             // the track build's length figure, every stage
constexpr int kTopLevel = 4;                      // the goals' level

// The difficulty the rules use: a LAN race counts as difficulty 0.
QFRValue RuleDifficulty()
{
    if (Global(v_mode) == kModeLan) return 0;
    return Global(v_difficulty);
}

// One of three values by difficulty: 0, 1, or anything else.
QFRValue ByDifficulty(const QFRValue& difficulty, double low, double mid, double high)
{
    if (difficulty == 0) return low;
    if (difficulty == 1) return mid;
    return high;
}

}  // namespace

// A stage of the current cup as the build, the race and the screens read it.
QFRValue& tws_Script_stage_record(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_record", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_stage_record));
    // Every record takes the same fields in the same order: written after one check of its shape.
    static ShapedConstructorSite<11> site;
    const int fields[] = {v_idx.slot(),   v_level.slot(), v_name.slot(), v_theme.slot(),     v_water.slot(),
                          v_feature.slot(), v_shape.slot(), v_len.slot(),  v_curviness.slot(), v_hilliness.slot(),
                          v_traffic.slot()};
    const QFRValue idx = Arg(argc, args, 0), level = Arg(argc, args, 1), name = Arg(argc, args, 2),
                   theme = Arg(argc, args, 3), water = Arg(argc, args, 4), feature = Arg(argc, args, 5),
                   shape = Arg(argc, args, 6), len = kStageLength, curviness = Arg(argc, args, 7),
                   hilliness = Arg(argc, args, 8), traffic = Arg(argc, args, 9);
    frame.line = 2;
    site.Write(self, fields,
               {&idx, &level, &name, &theme, &water, &feature, &shape, &len, &curviness, &hilliness, &traffic});
    return result;
}

namespace {
const LiteralConstructor kStageRecordLiteral{tws_Script_stage_record};
}  // namespace

QFRValue& tws_Script_stage_get(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_get", 1);
    const QFRValue idx = Arg(argc, args, 0);
    const QFRValue level = Run(self, other, tws_Script_stage_level_of, idx);
    frame.line = 2;
    const QFRValue name = Index(Global(v_stage_names), idx);
    const QFRValue theme = Index(Global(v_stage_themes), idx);
    const QFRValue water = Index(Global(v_stage_water), idx);
    const QFRValue feature = Index(Global(v_stage_features), idx);
    const QFRValue shape = Index(Global(v_stage_shapes), idx);
    const QFRValue hills = Index(Global(v_stage_hills), idx);
    frame.line = 3;
    const QFRValue curviness = QFRValue(0.7) + level * 0.13;
    const QFRValue hilliness = Call(self, other, f_min, 1.22, (QFRValue(0.5) + level * 0.16) * hills);
    frame.line = 4;
    const QFRValue traffic = Global(v_mode) == kModeLan
                                 ? Run(self, other, tws_Script_traffic_count_for_level, 0, level)
                                 : Run(self, other, tws_Script_traffic_count, level);
    frame.line = 5;
    result = New(self, other, kStageRecordLiteral, idx, level, name, theme, water, feature, shape, curviness, hilliness,
                 traffic);
    return result;
}

// The pyramid's level of a stage: 0 (stage 0), 1 (1-2), 2 (3-5), 3 (6-9), 4 (the rest).
QFRValue& tws_Script_stage_level_of(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_level_of", 1);
    const QFRValue s = Arg(argc, args, 0);
    result = s < QFRValue(1) ? 0 : s < QFRValue(3) ? 1 : s < QFRValue(6) ? 2 : s < QFRValue(10) ? 3 : kTopLevel;
    return result;
}

// The first stage of a level.
QFRValue& tws_Script_stage_level_start(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_level_start", 1);
    const QFRValue level = Arg(argc, args, 0);
    result = level == 0 ? 0 : level == 1 ? 1 : level == 2 ? 3 : level == 3 ? 6 : 10;
    return result;
}

// The stage the fork at the end of a stage leads to, side 0 left and 1 right; -1 after
// a goal stage.
QFRValue& tws_Script_stage_next(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_next", 1);
    const QFRValue stage = Arg(argc, args, 0), side = Arg(argc, args, 1);
    const QFRValue level = Run(self, other, tws_Script_stage_level_of, stage);
    if (level == kTopLevel) {
        result = -1;
        return result;
    }
    frame.line = 2;
    const QFRValue position = stage - Run(self, other, tws_Script_stage_level_start, level);
    frame.line = 3;
    result = Run(self, other, tws_Script_stage_level_start, level + 1.0) + position + side;
    return result;
}

// The share of the checkpoint time the difficulty grants.
QFRValue& tws_Script_stage_time_share(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_time_share", 1);
    result = ByDifficulty(RuleDifficulty(), 0.7, 0.8, 0.9);
    return result;
}

// The seconds granted per checkpoint.
QFRValue& tws_Script_stage_time_slice(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_time_slice", 1);
    result = Call(self, other, f_ceil, QFRValue(66) / Run(self, other, tws_Script_stage_time_share) / 6.0);
    return result;
}

// The time on the clock when a run starts, and what each further stage adds.
QFRValue& tws_Script_stage_time_start(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_time_start", 1);
    result = Run(self, other, tws_Script_stage_time_slice) + 2.0;
    return result;
}

QFRValue& tws_Script_stage_score_mult(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_score_mult", 1);
    result = ByDifficulty(RuleDifficulty(), 1, 1.2, 1.35);
    return result;
}

// The three difficulties' names in the current language, a new array on every call.
QFRValue& tws_Script_difficulty_names(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_difficulty_names", 1);
    result = Array(self, other, Run(self, other, tws_Script_L, "diff_low"), Run(self, other, tws_Script_L, "diff_mid"),
                   Run(self, other, tws_Script_L, "diff_high"));
    return result;
}

// A difficulty's name; omitted or negative, the current difficulty's; "?" for none.
QFRValue& tws_Script_difficulty_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_difficulty_name", 1);
    QFRValue difficulty = Arg(argc, args, 0);
    if (IsUndefined(difficulty)) difficulty = -1;
    if (difficulty < QFRValue(0)) difficulty = Global(v_difficulty);
    frame.line = 2;
    const QFRValue names = Run(self, other, tws_Script_difficulty_names);
    frame.line = 3;
    if (difficulty >= QFRValue(0) && difficulty < Call(self, other, f_array_length, names)) {
        result = Index(names, difficulty);
    } else {
        result = Str("?");
    }
    return result;
}

QFRValue& tws_Script_traffic_count_for_level(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_count_for_level", 1);
    const QFRValue difficulty = Arg(argc, args, 0), level = Arg(argc, args, 1);
    if (difficulty == 0) {
        result = QFRValue(6) + level;
    } else if (difficulty == 1) {
        result = QFRValue(12) + QFRValue(2) * level;
    } else {
        result = QFRValue(22) + QFRValue(3) * level;
    }
    return result;
}

// The traffic of a stage of the given level at the current difficulty.
QFRValue& tws_Script_traffic_count(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_count", 1);
    result = Run(self, other, tws_Script_traffic_count_for_level, Global(v_difficulty), Arg(argc, args, 0));
    return result;
}

// ---------------------------------------------------------------- track build
// The track build (the stage's road laid out from its seed and profile into global.segs,
// with its checkpoints, fork and goal), the tunnel dip and the checkpoint and goal
// markers. The stage record comes from stage_get, called through
// its global name.

namespace {

GameFunc f_random_set_seed{"random_set_seed"}, f_method_call{"method_call"}, f_irandom{"irandom"},
    f_choose{"choose"};

GameVar v_segs{"segs"}, v_build_water{"build_water"}, v_build_goal{"build_goal"}, v_cp_segs{"cp_segs"},
    v_fork_start{"fork_start"}, v_goal_seg{"goal_seg"}, v_curves{"curves"}, v_slopes{"slopes"},
    v_apron{"apron"};

constexpr int kSeedBase = 4711;                   // stage 0's seed
constexpr int kSeedPerStage = 137;
constexpr int kRunOutLength = 320;                // fork stretch, run-out and slack after the middle
constexpr int kStartStraight = 90;
constexpr int kForkEnter = 40, kForkHold = 180;
constexpr int kRunOut = 260;
constexpr int kCheckpoints = 5;                   // the goal is the sixth division
constexpr double kDipDepth = 2600;                // world units below the profile

// Markers.
constexpr int kSprBanner = 53;                    // frame 0 start, frame 1 goal
constexpr int kStartBannerSeg = 14;
constexpr double kBannerScale = 1.3, kCheckpointScale = 1.4;
constexpr int kApronLength = 230, kApronRise = 24, kApronFallFrom = 190, kApronFall = 40;
constexpr double kApronLow = 1, kApronHigh = 3.4;
constexpr int kSprGoalRow = 63;
constexpr int kGoalRowFrom = 16, kGoalRowUntil = 250, kGoalRowStep = 26;
constexpr double kGoalRowOff = -1.4;

struct GoalSprite {
    int after, sprite, frame;                     // segments past the goal
    double off, scale;
};
constexpr GoalSprite kGoalSprites[] = {
    {105, 38, 0, 2.35, 1}, {82, 135, 1, 2.05, 1}, {92, 135, 4, 2.65, 1}, {116, 135, 3, 2.1, 1}, {126, 136, 0, 2.85, 1},
};

QFRValue Segs() { return Global(v_segs); }

QFRValue SegCount(CInstance* self, CInstance* other) { return ArrayLength(self, other, Segs()); }

QFRValue Spr(int index) { return AssetRef(kAssetSprite, index); }

// The middle of a shaped stage: the profile stretched linearly over the segments up to
// n, each segment's end slope * 200 above the one before.
void LayProfile(CInstance* self, CInstance* other, const QFRValue& shape, const QFRValue& n)
{
    const QFRValue curves = Member(shape, v_curves), slopes = Member(shape, v_slopes);
    const QFRValue p = ArrayLength(self, other, curves);
    const QFRValue t = n - SegCount(self, other);
    const QFRValue last = CallMax(self, other, 1, t - 1);
    for (QFRValue i = 0; i < t; ++i) {
        const QFRValue at = i / last * (p - 1);
        const QFRValue k = CallMin(self, other, p - 2, Floor(self, other, at));
        const QFRValue f = at - k;
        const QFRValue curve = Lerp(self, other, Index(curves, k), Index(curves, k + 1), f);
        const QFRValue slope = Lerp(self, other, Index(slopes, k), Index(slopes, k + 1), f);
        Run(self, other, tws_Script_road_add_segment, curve,
            Run(self, other, tws_Script_road_last_y) + slope * kSegmentLength);
    }
}

// The middle of a stage without a profile: random pieces until n is reached; every pass
// draws all seven values, in this order, whichever piece it lays.
void LayPieces(CInstance* self, CInstance* other, const QFRValue& st, const QFRValue& n)
{
    while (SegCount(self, other) < n) {
        const QFRValue kind = Call(self, other, f_irandom, 6);
        const QFRValue a = Call(self, other, f_choose, 25, 50, 50, 100);
        const QFRValue b = Call(self, other, f_choose, 50, 100);
        QFRValue curve = Call(self, other, f_choose, 2, 3, 4, 5, 6) * Member(st, v_curviness);
        curve = curve * Call(self, other, f_choose, -1, 1);
        QFRValue rise = Call(self, other, f_choose, 20, 30, 40, 60) * Member(st, v_hilliness);
        rise = rise * Call(self, other, f_choose, -1, 1);
        if (kind == 0) {
            Run(self, other, tws_Script_road_add_road, a, a, a, 0, 0);
        } else if (kind == 1) {
            Run(self, other, tws_Script_road_add_road, a, a, a, curve, 0);
        } else if (kind == 2) {
            Run(self, other, tws_Script_road_add_road, b, b, b, 0, rise);
        } else if (kind == 3) {
            Run(self, other, tws_Script_road_add_road, b, b, b, curve, rise);
        } else if (kind == 4) {
            Run(self, other, tws_Script_road_add_road, b, b, b, curve, rise * 0.5);
            Run(self, other, tws_Script_road_add_road, b, b, b, curve * -1.0, rise * 0.5);
        } else if (kind == 5) {
            const QFRValue up = Abs(self, other, rise);
            Run(self, other, tws_Script_road_add_road, b, b, b, curve * 0.5, up);
            Run(self, other, tws_Script_road_add_road, b, b, b, curve * 0.5, up * -1.0);
        } else {
            Run(self, other, tws_Script_road_add_road, a, a, a, curve * 0.4, 0);
        }
    }
}

}  // namespace

// The stage's road: a level straight, its profile (or random pieces), the fork stretch,
// the goal and the run-out, then scenery and markers. Returns the stage record.
QFRValue& tws_Script_track_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_build", 1);
    const QFRValue stage = Arg(argc, args, 0);
    const QFRValue st = Call(self, other, f_method_call, Global(v_stage_get), Array(self, other, stage));
    frame.line = 2;
    Run(self, other, tws_Script_road_reset);
    frame.line = 3;
    Call(self, other, f_random_set_seed, stage * kSeedPerStage + kSeedBase);
    frame.line = 4;
    SetGlobal(v_build_water, Member(st, v_water));
    const QFRValue n = Member(st, v_len) - kRunOutLength;
    frame.line = 5;
    Run(self, other, tws_Script_road_add_road, 0, kStartStraight, 0, 0, 0);
    frame.line = 6;
    // A shape with fewer than two points has no interval to stretch: laid out as a stage
    // without one, where stretching it would read before the start of its profile.
    const QFRValue shape = Member(st, v_shape);
    if (!IsUndefined(shape) && ArrayLength(self, other, Member(shape, v_curves)) >= 2)
        LayProfile(self, other, shape, n);
    else
        LayPieces(self, other, st, n);
    frame.line = 7;
    const QFRValue fork = SegCount(self, other);
    Run(self, other, tws_Script_road_add_road, kForkEnter, kForkHold, 0, 0, 0);
    frame.line = 8;
    const QFRValue goal = SegCount(self, other);
    SetGlobal(v_build_goal, goal);
    frame.line = 9;
    Run(self, other, tws_Script_road_add_road, 0, kRunOut, 0, 0, 0);
    frame.line = 10;
    SetGlobal(v_cp_segs, Array(self, other));
    for (int i = 1; i <= kCheckpoints; ++i)
        ArrayPush(self, other, Global(v_cp_segs), Round(self, other, goal * i / QFRValue(kCheckpoints + 1)));
    frame.line = 11;
    Run(self, other, tws_Script_track_decorate, st, goal);
    Run(self, other, tws_Script_track_place_markers, st, fork, goal);
    frame.line = 12;
    SetGlobal(v_fork_start, fork);
    SetGlobal(v_goal_seg, goal);
    frame.line = 13;
    result = st;
    return result;
}

// The height offset at position k (in segments) of a dip with breakpoints a < b <= c < d:
// eased down to -2600 from a to b, flat to c, eased back up to 0 at d.
QFRValue& tws_Script_track_tunnel_dip(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_tunnel_dip", 1);
    const QFRValue k = Arg(argc, args, 0), a = Arg(argc, args, 1), b = Arg(argc, args, 2), c = Arg(argc, args, 3),
                   d = Arg(argc, args, 4);
    frame.line = 2;
    if (k <= a || k >= d)
        result = 0;
    else if (k < b)
        result = Run(self, other, tws_Script_ease_in_out, 0, -kDipDepth, (k - a) / (b - a));
    else if (k <= c)
        result = -kDipDepth;
    else
        result = Run(self, other, tws_Script_ease_in_out, -kDipDepth, 0, (k - c) / (d - c));
    return result;
}

// Banners over the start, the checkpoints and the goal, the paved apron behind the goal
// and its dressing. Nothing here draws a random number, and no water rule applies.
QFRValue& tws_Script_track_place_markers(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_place_markers", 1);
    const QFRValue goal = Arg(argc, args, 2);
    SetGlobal(v_build_water, 0);
    frame.line = 2;
    Run(self, other, tws_Script_road_add_sprite, kStartBannerSeg, Spr(kSprBanner), 0, 0, kBannerScale);
    frame.line = 3;
    for (int k = 0; k < kCheckpoints; ++k)
        Run(self, other, tws_Script_road_add_sprite, Index(Global(v_cp_segs), k), Spr(kSprCheckpoint), 0, 0,
            kCheckpointScale);
    frame.line = 4;
    Run(self, other, tws_Script_road_add_sprite, goal, Spr(kSprBanner), 1, 0, kBannerScale);
    frame.line = 5;
    for (QFRValue j = goal; j <= goal + kApronLength; ++j) {
        QFRValue apron = kApronHigh;
        if (j < goal + kApronRise)
            apron = kApronLow + (kApronHigh - kApronLow) * (j - goal) / QFRValue(kApronRise);
        else if (j > goal + kApronFallFrom)
            apron = CallMax(self, other, kApronLow, kApronHigh - (kApronHigh - kApronLow) * (j - goal - kApronFallFrom) / QFRValue(kApronFall));
        SetMember(Index(Segs(), j), v_apron, apron);
    }
    frame.line = 6;
    for (const GoalSprite& g : kGoalSprites)
        Run(self, other, tws_Script_road_add_sprite, goal + g.after, Spr(g.sprite), g.frame, g.off, g.scale);
    frame.line = 7;
    for (QFRValue j = goal + kGoalRowFrom; j < goal + kGoalRowUntil; j += QFRValue(kGoalRowStep))
        Run(self, other, tws_Script_road_add_sprite, j, Spr(kSprGoalRow), 0, kGoalRowOff);
    return result;
}

// ---------------------------------------------------------------- roadside decoration
// The scenery of a freshly built road: the theme's roadside pass, then
// the stage's landmarks (with the one tunnel), its props and signs, and the hidden
// extras. Everything draws from the generator the build seeded, in a fixed order,
// including draws whose result goes unused, so a stage is dressed the same every time.

namespace {

GameFunc f_random{"random"}, f_round{"round"}, f_floor{"floor"};

GameVar v_sprites{"sprites"}, v_tunnel{"tunnel"}, v_p1{"p1"}, v_p2{"p2"}, v_wy{"wy"};

constexpr int kCupGermany = 1, kCupNordics = 2;

enum Theme { kOther, kCoast, kDesert, kForest, kFjord, kCity, kAlpen, kSnow, kLake, kAutumn };
constexpr const char* kThemeIds[] = {"", "coast", "desert", "forest", "fjord", "city", "alpen", "snow", "lake", "autumn"};

// ---------------------------------------------------------------- landmark rules

enum Condition { kAlways, kBeforeTunnel, kWindow };
enum FrameKind { kFrameConst, kFrameRandom, kFrameOnePlusRandom, kFrameMod3, kFrameSixthMod3 };
enum SideKind { kSideWater, kSideLand, kSideEither, kSideFixed, kSidePair, kSideAlternating };

struct LandmarkRule {
    const char* key;                              // the stage's feature key
    int every, at;                                // fires where i mod every = at
    Condition condition;
    int sprite;
    struct {
        FrameKind kind;
        int n;                                    // the constant, or irandom's bound
    } frame;
    struct {
        SideKind kind;
        double base, spread;                      // base + random(spread); no draw for 0
    } off;
    struct {
        double base, spread;
    } scale;
};

#include "track/landmark_rules.inc"

constexpr int kLandmarkFrom = 30, kLandmarkStop = 20;   // segments 30 to goal - 21
constexpr int kTunnelBeforeGoal = 55;
constexpr double kTunnelShare = 0.3;              // of the goal index
constexpr int kTunnelClearBefore = 12;            // segments cleared ahead of the portal
constexpr int kDipFrom = 30, kDipTo = 60, kDipBackFrom = 80, kDipBackTo = 10;
constexpr int kAlternateEvery = 60, kWindowEvery = 60, kWindowOf = 4;

// ---------------------------------------------------------------- props and signs

struct SignRow {
    const char* keys[5];
    int frames[3];
    int count;
};
constexpr SignRow kSigns[] = {
    {{"harbor"}, {6, 5, 4}, 3},
    {{"neon", "oldtown"}, {6, 4}, 2},
    {{"beach", "ocean", "cape"}, {4}, 1},
    {{"hamburg", "duesseldorf"}, {3, 2, 1}, 3},
    {{"berlin", "frankfurt", "muenchen", "stuttgart"}, {3, 1, 0}, 3},
    {{"bremen", "hannover", "dresden", "nuernberg", "darmstadt"}, {3, 0}, 2},
    {{"oeresund"}, {8, 9}, 2},
    {{"kopenhagen"}, {7, 8, 17}, 3},
    {{"aarhus"}, {9, 17}, 2},
    {{"malmoe"}, {9, 12}, 2},
    {{"goeteborg"}, {11, 12, 9}, 3},
    {{"stockholm"}, {9, 10}, 2},
    {{"oslo", "trondheim"}, {13, 14}, 2},
    {{"bergen", "stavanger"}, {14, 13}, 2},
    {{"helsinki", "turku"}, {15, 16}, 2},
    {{"tampere", "oulu"}, {15}, 1},
    {{"reykjavik"}, {18}, 1},
    {{"amsterdam"}, {21, 9}, 2},
    {{"bruessel"}, {19, 21}, 2},
    {{"prag"}, {9}, 1},
    {{"paris", "bordeaux"}, {19}, 1},
    {{"glockner"}, {22}, 1},
    {{"wien"}, {3, 1}, 2},
    {{"monaco"}, {23, 19}, 2},
    {{"mailand", "lissabon", "sevilla", "rom"}, {20}, 1},
    {{"salzburg"}, {3}, 1},
    {{"gibraltar"}, {5}, 1},
    {{"barcelona"}, {20, 24}, 2},
};

constexpr int kSprSign = 82, kSprProp = 52, kSprGroup = 142;
constexpr int kPropsFrom = 30, kPropsStop = 16;
constexpr int kPropEvery = 176, kPropAt = 40, kPropAnim = 420;
constexpr int kGroupEvery = 97, kGroupAt = 12, kGroupAnim = 90, kGroupStep = 7;
constexpr int kSignEvery = 121, kSignAt = 33;

// ---------------------------------------------------------------- the roadside pass

constexpr int kDecorFrom = 24, kDecorStop = 12;   // the first 24 and last 12 segments stay bare
constexpr int kPastGoal = 4;

// A pass over segments: a counter from `from` up while it is below bound, given to body
// with a way to take its remainders. Where the bound is a plain real the counter stays a
// plain whole number, tested and divided as the value would be, and is boxed only for
// body; otherwise it is a value all through.
template <class Body>
void CountUp(int from, const QFRValue& bound, Body body)
{
    if (IsPlainReal(bound)) [[likely]] {
        for (int i = from; RealLess(double(i), bound.val); ++i) body(QFRValue(double(i)), [i](int k) { return i % k; });
        return;
    }
    for (QFRValue i = from; i < bound; ++i) body(i, [&i](int k) { return WholeMod(i, k); });
}

void Add(CInstance* self, CInstance* other, const QFRValue& n, int sprite, const QFRValue& frm, const QFRValue& off)
{
    Run(self, other, tws_Script_road_add_sprite, n, Spr(sprite), frm, off);
}

QFRValue Rnd(CInstance* self, CInstance* other, double x) { return Call(self, other, f_random, x); }
QFRValue IRnd(CInstance* self, CInstance* other, int n) { return Call(self, other, f_irandom, n); }
QFRValue Side(CInstance* self, CInstance* other) { return Call(self, other, f_choose, -1, 1); }

Theme ThemeOf(const QFRValue& theme)
{
    for (size_t t = 1; t < std::size(kThemeIds); ++t)
        if (theme == Str(kThemeIds[t])) return Theme(t);
    return kOther;
}

// The theme stream's one sprite on segment i, at off (drawn already) or side * 1.3.
void ThemeStream(CInstance* self, CInstance* other, Theme theme, bool nordic, bool bigCity, const QFRValue& i,
                 const QFRValue& side, const QFRValue& off)
{
    switch (theme) {
    case kCoast:
        Add(self, other, i, 77, IRnd(self, other, 1), off);
        break;
    case kDesert:
        if (IRnd(self, other, 2) == 0) Add(self, other, i, 83, 0, off * 1.15);
        else Add(self, other, i, 26, 0, off);
        break;
    case kForest:
        if (nordic) {
            if (IRnd(self, other, 7) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.3);
            else if (IRnd(self, other, 2) == 0) Add(self, other, i, 127, 0, off);
            else Add(self, other, i, 78, 0, off);
        } else {
            if (IRnd(self, other, 3) == 0) Add(self, other, i, 137, 0, off);
            else Add(self, other, i, 78, 0, off);
        }
        break;
    case kFjord:
        if (IRnd(self, other, 9) == 0) Add(self, other, i, 71, IRnd(self, other, 1), off * 0.92);
        else if (IRnd(self, other, 5) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.35);
        else if (IRnd(self, other, 3) == 0) Add(self, other, i, 83, 0, off * 1.1);
        else Add(self, other, i, 127, 0, off);
        break;
    case kCity:
        if (WholeMod(i, 12) == 0) Add(self, other, i, 63, 0, side * 1.3);
        else if (bigCity) Add(self, other, i, 59, IRnd(self, other, 3), off * 1.7);
        else Add(self, other, i, 60, IRnd(self, other, 2), off * 1.5);
        break;
    case kAlpen:
        if (IRnd(self, other, 7) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.4);
        else if (IRnd(self, other, 2) == 0) Add(self, other, i, 83, 0, off * 1.15);
        else Add(self, other, i, 127, 0, off);
        break;
    case kSnow:
        if (nordic && IRnd(self, other, 6) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.3);
        else if (IRnd(self, other, 4) == 0) Add(self, other, i, 83, 0, off * 1.1);
        else Add(self, other, i, nordic ? 127 : 78, 1, off);
        break;
    case kLake:
        if (nordic) {
            if (IRnd(self, other, 8) == 0) Add(self, other, i, 71, IRnd(self, other, 1), off);
            else Add(self, other, i, 127, IRnd(self, other, 1), off);
        } else {
            if (IRnd(self, other, 3) == 0) Add(self, other, i, 137, 0, off);
            else Add(self, other, i, 78, 0, off);
        }
        break;
    case kAutumn:
        Add(self, other, i, 137, IRnd(self, other, 1) + 1, off);
        break;
    case kOther:
        break;
    }
}

// The theme's extras every 34th segment; a side pick is drawn before its distance.
void ThemeExtras(CInstance* self, CInstance* other, Theme theme, const QFRValue& i)
{
    switch (theme) {
    case kCoast:
        Add(self, other, i, 84, 0, (Rnd(self, other, 3) + 4.5) * -1.0);
        if (WholeMod(i, 170) == 0) Add(self, other, i, 65, 0, (Rnd(self, other, 1) + 3.2) * -1.0);
        break;
    case kCity: {
        const QFRValue s = Side(self, other);
        Add(self, other, i, 134, 0, s * (Rnd(self, other, 2.4) + 3));
        break;
    }
    case kDesert: {
        const QFRValue s = Side(self, other);
        Add(self, other, i, 83, 0, s * (Rnd(self, other, 2) + 3.4));
        break;
    }
    case kLake:
        Add(self, other, i, 84, 0, (Rnd(self, other, 3.4) + 2.6) * -1.0);
        if (WholeMod(i, 102) == 0) Add(self, other, i, 78, 0, Rnd(self, other, 1.5) + 3.2);
        break;
    case kAutumn: {
        const QFRValue frm = IRnd(self, other, 1) + 1;
        const QFRValue s = Side(self, other);
        Add(self, other, i, 137, frm, s * (Rnd(self, other, 2.2) + 3));
        break;
    }
    default:
        break;
    }
}

// One landmark rule that fires on segment i, its draws in argument order: frame, side,
// offset spread, scale spread.
void PlaceRule(CInstance* self, CInstance* other, const LandmarkRule& rule, const QFRValue& i, double waterSign)
{
    QFRValue frm;
    switch (rule.frame.kind) {
    case kFrameConst: frm = rule.frame.n; break;
    case kFrameRandom: frm = IRnd(self, other, rule.frame.n); break;
    case kFrameOnePlusRandom: frm = IRnd(self, other, rule.frame.n) + 1; break;
    case kFrameMod3: frm = WholeMod(i, 3); break;
    case kFrameSixthMod3: frm = Call(self, other, f_floor, WholeMod(i, 18) / 6.0); break;
    }
    const QFRValue spr = Spr(rule.sprite);
    if (rule.off.kind == kSidePair) {
        Run(self, other, tws_Script_road_add_sprite, i, spr, frm, -rule.off.base, rule.scale.base);
        Run(self, other, tws_Script_road_add_sprite, i, spr, frm, rule.off.base, rule.scale.base);
        return;
    }
    QFRValue off;
    switch (rule.off.kind) {
    case kSideWater: off = waterSign; break;
    case kSideLand: off = -waterSign; break;
    case kSideEither: off = Side(self, other); break;
    case kSideFixed: off = 1; break;
    case kSideAlternating: off = WholeMod(i, 2 * kAlternateEvery) < kAlternateEvery ? 1 : -1; break;
    case kSidePair: break;
    }
    QFRValue dist = rule.off.base;
    if (rule.off.spread > 0) dist = Rnd(self, other, rule.off.spread) + rule.off.base;
    QFRValue scale = rule.scale.base;
    if (rule.scale.spread > 0) scale = Rnd(self, other, rule.scale.spread) + rule.scale.base;
    Run(self, other, tws_Script_road_add_sprite, i, spr, frm, off * dist, scale);
}

}  // namespace

// The theme's roadside pass over the whole road, then landmarks, props and the hidden
// extras. st is the stage record, goal the goal segment.
QFRValue& tws_Script_track_decorate(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_decorate", 1);
    const QFRValue st = Arg(argc, args, 0), goal = Arg(argc, args, 1);
    const QFRValue n = Call(self, other, f_array_length, Global(v_segs));
    const bool nordic = Global(v_cup) == kCupNordics;
    const bool germany = Global(v_cup) == kCupGermany;
    const Theme theme = ThemeOf(Member(st, v_theme));
    const QFRValue water = Member(st, v_water);
    const bool bigCity = theme == kCity && Run(self, other, tws_Script_city_is_big, Member(st, v_feature)) > 0.5;
    frame.line = 2;
    CountUp(kDecorFrom, n - kDecorStop, [&](const QFRValue& i, auto mod) {
        const bool past = i > goal + kPastGoal;
        frame.line = 3;
        if (mod(6) == 0 && !(water == 2 && !past)) {
            QFRValue side = -1;
            if (!past) {
                side = mod(12) < 6 ? -1 : 1;
                if (water == -1) side = 1;
                else if (water == 1) side = -1;
            }
            const QFRValue off = side * (Rnd(self, other, 1.9) + 1.5);
            ThemeStream(self, other, theme, nordic, bigCity, i, side, off);
        }
        frame.line = 4;
        const QFRValue side2 = water == -1 ? QFRValue(1) : water == 1 ? QFRValue(-1) : Side(self, other);
        frame.line = 5;
        if (mod(4) == 2 && !past && water != 2 && theme != kCity && theme != kSnow)
            Add(self, other, i, 24, 0, side2 * (Rnd(self, other, 0.25) + 1.28));
        frame.line = 6;
        if (nordic && theme != kCity && !past && water != 2 && mod(154) == 40) Add(self, other, i, 72, 0, side2 * 1.3);
        frame.line = 7;
        if (mod(34) == 0 && !past) ThemeExtras(self, other, theme, i);
        frame.line = 8;
        if (mod(110) == 40 && !past && water != 2) {
            if (germany) Add(self, other, i, 20, 0, side2 * 1.9);
            else Add(self, other, i, 21, IRnd(self, other, 3), side2 * 1.9);
        }
    });
    frame.line = 9;
    Run(self, other, tws_Script_track_landmarks, st, goal);
    Run(self, other, tws_Script_track_props, st, goal);
    Run(self, other, tws_Script_track_easter_eggs, st, goal);
    return result;
}

// The feature key's rules from segment 30 to goal - 21; "oeresund" then turns the last
// stretch before the goal into a tunnel that dips 2600 units below the profile.
QFRValue& tws_Script_track_landmarks(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_landmarks", 1);
    const QFRValue st = Arg(argc, args, 0), goal = Arg(argc, args, 1);
    const QFRValue feature = Member(st, v_feature);
    const double waterSign = Member(st, v_water) == 1 ? 1 : -1;
    const QFRValue tunnelEnd = goal - kTunnelBeforeGoal;
    const QFRValue tunnelStart = tunnelEnd - Call(self, other, f_round, goal * kTunnelShare);
    frame.line = 2;
    size_t first = 0, last = 0;
    for (size_t r = 0; r < std::size(kLandmarkRules); ++r) {
        if (feature != Str(kLandmarkRules[r].key)) continue;
        if (last == first) first = r;
        last = r + 1;
    }
    frame.line = 3;
    if (first < last) {
        CountUp(kLandmarkFrom, goal - kLandmarkStop, [&](const QFRValue& i, auto mod) {
            for (size_t r = first; r < last; ++r) {
                const LandmarkRule& rule = kLandmarkRules[r];
                if (mod(rule.every) != rule.at) continue;
                if (rule.condition == kBeforeTunnel && !(i < tunnelStart - kTunnelClearBefore)) continue;
                if (rule.condition == kWindow && !(mod(kWindowEvery * kWindowOf) < kWindowEvery)) continue;
                PlaceRule(self, other, rule, i, waterSign);
            }
        });
    }
    frame.line = 4;
    if (feature != Str("oeresund")) return result;
    for (QFRValue k = tunnelStart - kTunnelClearBefore; k < tunnelEnd; ++k) {
        const QFRValue seg = Index(Global(v_segs), k);
        SetMember(seg, v_sprites, Array(self, other));
        if (k >= tunnelStart) SetMember(seg, v_tunnel, k == tunnelStart ? 2 : 1);
    }
    frame.line = 5;
    const QFRValue a = tunnelStart - kDipFrom, b = tunnelStart + kDipTo, c = tunnelEnd - kDipBackFrom,
                   d = tunnelEnd - kDipBackTo;
    for (QFRValue j = a; j < tunnelEnd; ++j) {
        const QFRValue seg = Index(Global(v_segs), j);
        const QFRValue p1 = Member(seg, v_p1), p2 = Member(seg, v_p2);
        SetMember(p1, v_wy, Member(p1, v_wy) + Run(self, other, tws_Script_track_tunnel_dip, j, a, b, c, d));
        SetMember(p2, v_wy, Member(p2, v_wy) + Run(self, other, tws_Script_track_tunnel_dip, j + 1, a, b, c, d));
    }
    return result;
}

// An animated prop on the land side, far groups on open-country stages and the stage's
// road signs, each frame drawn before its offset.
QFRValue& tws_Script_track_props(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_props", 1);
    const QFRValue st = Arg(argc, args, 0), goal = Arg(argc, args, 1);
    const QFRValue water = Member(st, v_water);
    const QFRValue side = water == 1 ? QFRValue(-1) : QFRValue(1);
    const bool both = water == 2;
    const Theme theme = ThemeOf(Member(st, v_theme));
    const bool group = theme == kCoast || theme == kFjord || theme == kSnow || theme == kDesert || theme == kLake;
    const QFRValue signs = Run(self, other, tws_Script_signs_for, Member(st, v_feature));
    const QFRValue ns = Call(self, other, f_array_length, signs);
    frame.line = 2;
    CountUp(kPropsFrom, goal - kPropsStop, [&](const QFRValue& i, auto mod) {
        if (!both && mod(kPropEvery) == kPropAt) {
            const QFRValue frm = IRnd(self, other, 1);
            Run(self, other, tws_Script_road_add_sprite, i, Spr(kSprProp), frm, side * (Rnd(self, other, 0.4) + 1.95), 1,
                -1, kPropAnim);
        }
        frame.line = 3;
        if (group && !both && mod(kGroupEvery) == kGroupAt) {
            const QFRValue s = Side(self, other);
            QFRValue frm = IRnd(self, other, 3);
            Run(self, other, tws_Script_road_add_sprite, i, Spr(kSprGroup), frm, s * (Rnd(self, other, 1.6) + 4.2), 1, -1,
                kGroupAnim);
            frm = IRnd(self, other, 3);
            Run(self, other, tws_Script_road_add_sprite, i + kGroupStep, Spr(kSprGroup), frm,
                s * (Rnd(self, other, 1.8) + 5.8), 1, -1, kGroupAnim);
            if (IRnd(self, other, 1) == 0) {
                frm = IRnd(self, other, 3);
                Run(self, other, tws_Script_road_add_sprite, i + 2 * kGroupStep, Spr(kSprGroup), frm,
                    s * (Rnd(self, other, 1) + 3.5), 1, -1, kGroupAnim);
            }
        }
        frame.line = 4;
        if (ns > 0 && mod(kSignEvery) == kSignAt) {
            const QFRValue k = Call(self, other, f_floor, i / double(kSignEvery)) % ns;
            Add(self, other, i, kSprSign, Index(signs, k), side * 1.4);
        }
    });
    return result;
}

// The sign faces a landmark key shows, in order; none for a key without signs.
QFRValue& tws_Script_signs_for(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_signs_for", 1);
    const QFRValue feature = Arg(argc, args, 0);
    result = Array(self, other);
    for (const SignRow& row : kSigns) {
        for (const char* key : row.keys) {
            if (key == nullptr || feature != Str(key)) continue;
            for (int f = 0; f < row.count; ++f) SetIndex(result, f, row.frames[f]);
            return result;
        }
    }
    return result;
}

// ---------------------------------------------------------------- the unit's global script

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
    BindGlobal(v_track_build, tws_Script_track_build);
    BindGlobal(v_track_decorate, tws_Script_track_decorate);
    BindGlobal(v_track_props, tws_Script_track_props);
    BindGlobal(v_signs_for, tws_Script_signs_for);
    BindGlobal(v_track_tunnel_dip, tws_Script_track_tunnel_dip);
    BindGlobal(v_track_landmarks, tws_Script_track_landmarks);
    BindGlobal(v_track_place_markers, tws_Script_track_place_markers);
    return result;
}
