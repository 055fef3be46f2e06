// The stage rules of scr_track: the stage record, the fork pyramid (level, first stage
// of a level, the stage a fork leads to), the time granted, the score multiplier, the
// difficulty names and the traffic per stage. Bound by scr_track's global script.
// Every rule that depends on the difficulty counts a LAN race as difficulty 0.
#include "foundation/foundation.h"
#include "support/table_literals.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_stage_record);

namespace {

GameFunc f_min{"min"}, f_ceil{"ceil"}, f_array_length{"array_length"};

GameVar v_stage_names{"stage_names"}, v_stage_themes{"stage_themes"}, v_stage_water{"stage_water"},
    v_stage_features{"stage_features"}, v_stage_hills{"stage_hills"}, v_stage_shapes{"stage_shapes"},
    v_mode{"mode"}, v_difficulty{"difficulty"}, v_stage_record{"stage_record"}, v_idx{"idx"}, v_level{"level"},
    v_name{"name"}, v_theme{"theme"}, v_water{"water"}, v_feature{"feature"}, v_shape{"shape"}, v_len{"len"},
    v_curviness{"curviness"}, v_hilliness{"hilliness"}, v_traffic{"traffic"};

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
    result = New(self, other, v_stage_record, idx, level, name, theme, water, feature, shape, curviness, hilliness,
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
