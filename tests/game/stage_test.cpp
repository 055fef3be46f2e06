// The stage rules of the booted game against the figures copied from their tables
// (tests/data/game/stage_rules.inc): the pyramid and its forks, the time and the score
// multiplier by mode and difficulty, the traffic, and the stage records of every cup.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/foundation.h"
#include "game_fixture.h"
#include "track/track.h"

namespace {

GameFunc f_array_length{"array_length"};
// These handles serve two uses: mode, difficulty and the stage_ tables are read or set as globals,
// while idx, level, name and the others after them are looked up as members of a stage record.
GameVar v_mode{"mode"}, v_difficulty{"difficulty"}, v_cup{"cup"}, v_stage_names{"stage_names"},
    v_stage_themes{"stage_themes"}, v_stage_water{"stage_water"}, v_stage_features{"stage_features"},
    v_stage_shapes{"stage_shapes"}, v_stage_hills{"stage_hills"}, v_idx{"idx"}, v_level{"level"}, v_name{"name"},
    v_theme{"theme"}, v_water{"water"}, v_feature{"feature"}, v_shape{"shape"}, v_len{"len"},
    v_curviness{"curviness"}, v_hilliness{"hilliness"}, v_traffic{"traffic"};

struct LevelRow {
    int stage, level, start;
};
// stage_rules.inc is included five times in this file, each time with a different one of the
// STAGE_ macros defined, so it must stay free of an include guard. The rows keep the order they
// have there.
const LevelRow kLevels[] = {
#define STAGE_LEVEL(stage, level, start) {stage, level, start},
#include "data/game/stage_rules.inc"
#undef STAGE_LEVEL
};
struct ForkRow {
    int stage, side, next;
};
const ForkRow kForks[] = {
#define STAGE_FORK(stage, side, next) {stage, side, next},
#include "data/game/stage_rules.inc"
#undef STAGE_FORK
};
// A mode of 2 marks a LAN race's figures; any other mode value stands for both of the remaining
// modes.
struct TimeRow {
    int mode, difficulty;
    double share, slice, start, mult;
};
const TimeRow kTimes[] = {
#define STAGE_TIME(mode, difficulty, share, slice, start, mult) {mode, difficulty, share, slice, start, mult},
#include "data/game/stage_rules.inc"
#undef STAGE_TIME
};
// Difficulty and level together are the key; CarsFor takes the first row that matches both.
struct TrafficRow {
    int difficulty, level, cars;
};
const TrafficRow kTraffic[] = {
#define STAGE_TRAFFIC(difficulty, level, cars) {difficulty, level, cars},
#include "data/game/stage_rules.inc"
#undef STAGE_TRAFFIC
};
// Rows are picked by position, as kShaping[level], and the level field is not compared. They must
// therefore start at level 0 and follow each other without a gap.
struct ShapingRow {
    int level;
    double curviness, hillFactor;
};
const ShapingRow kShaping[] = {
#define STAGE_SHAPING(level, curviness, factor) {level, curviness, factor},
#include "data/game/stage_rules.inc"
#undef STAGE_SHAPING
};

// A null pointer becomes a readable placeholder, because a std::string may not be built from null
// and the placeholder shows up in the failure message.
std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

// Gives -1 when the table has no row for the pair, which matches no real number of cars, so a
// missing row fails the comparison it is used in.
int CarsFor(int difficulty, int level)
{
    for (const TrafficRow& row : kTraffic)
        if (row.difficulty == difficulty && row.level == level) return row.cars;
    return -1;
}

class Stage : public CupStateFixture {};

TEST_F(Stage, ThePyramidAndItsForks)
{
    // The loops below only check the rows that exist, so a table that came out short has to stop
    // the test here instead of passing with less checked.
    ASSERT_EQ(std::size(kLevels), 15u);
    for (const LevelRow& row : kLevels) {
        EXPECT_EQ(Script(tws_Script_stage_level_of, row.stage).val, row.level) << row.stage;
        // The start is checked once per stage, so all rows of one level must carry the same start.
        EXPECT_EQ(Script(tws_Script_stage_level_start, row.level).val, row.start) << row.level;
    }
    // Outside the pyramid: below it level 0, above it level 4; any other level starts at 10.
    for (auto [stage, level] : {std::pair{-1.0, 0}, {-20.0, 0}, {0.5, 0}, {2.5, 1}, {15.0, 4}, {99.0, 4}}) {
        // A stage between two whole numbers still has a level: 2.5 gives level 1, the same as
        // stage 2.
        EXPECT_EQ(Script(tws_Script_stage_level_of, stage).val, level) << stage;
    }
    for (double level : {-1.0, 4.0, 5.0, 7.0}) EXPECT_EQ(Script(tws_Script_stage_level_start, level).val, 10) << level;

    ASSERT_EQ(std::size(kForks), 30u);
    for (const ForkRow& row : kForks) {
        EXPECT_EQ(Script(tws_Script_stage_next, row.stage, row.side).val, row.next) << row.stage << " " << row.side;
    }
}

TEST_F(Stage, TimeAndMultiplierFollowTheDifficultyOutsideALanRace)
{
    ASSERT_EQ(std::size(kTimes), 6u);
    for (const TimeRow& row : kTimes) {
        // A race alone and a chase follow the difficulty; a LAN race counts as difficulty 0.
        for (int mode : {0, 1, 2}) {
            // Pairs rows with modes: a row marked 2 runs once, for mode 2, and any other row runs
            // twice, for modes 0 and 1, with the same expected figures.
            if ((mode == 2) != (row.mode == 2)) continue;
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(row.difficulty));
            // The four scripts get no arguments, so both globals must be set before they are
            // called.
            SetGlobal(v_mode, mode);
            SetGlobal(v_difficulty, row.difficulty);
            EXPECT_EQ(Script(tws_Script_stage_time_share).val, row.share);
            EXPECT_EQ(Script(tws_Script_stage_time_slice).val, row.slice);
            EXPECT_EQ(Script(tws_Script_stage_time_start).val, row.start);
            EXPECT_EQ(Script(tws_Script_stage_score_mult).val, row.mult);
        }
    }
    // Anything but 0 or 1 (within the runtime's epsilon) is the third difficulty.
    SetGlobal(v_mode, 0);
    // 1.000001 is close enough to 1 to give 1.2, and 0.000004 close enough to 0 to give 1.0, while
    // 1.5 is near neither and falls through to 1.35.
    for (auto [difficulty, mult] : {std::pair{1.5, 1.35}, {-1.0, 1.35}, {7.0, 1.35}, {1.000001, 1.2}, {0.000004, 1.0}}) {
        SetGlobal(v_difficulty, difficulty);
        EXPECT_EQ(Script(tws_Script_stage_score_mult).val, mult) << difficulty;
    }
}

TEST_F(Stage, TrafficByDifficultyAndLevel)
{
    ASSERT_EQ(std::size(kTraffic), 15u);
    SetGlobal(v_mode, 0);
    for (const TrafficRow& row : kTraffic) {
        SCOPED_TRACE(std::to_string(row.difficulty) + " " + std::to_string(row.level));
        // Here the difficulty is an argument, and the global has not yet been set to this row's
        // value. Setting the global first would hide a script that reads it instead of its
        // argument.
        EXPECT_EQ(Script(tws_Script_traffic_count_for_level, row.difficulty, row.level).val, row.cars);
        SetGlobal(v_difficulty, row.difficulty);
        EXPECT_EQ(Script(tws_Script_traffic_count, row.level).val, row.cars);
        // The count itself knows no LAN race: the stage record applies it.
        SetGlobal(v_mode, 2);
        EXPECT_EQ(Script(tws_Script_traffic_count, row.level).val, row.cars);
        // The next row expects to start outside a LAN race again.
        SetGlobal(v_mode, 0);
    }
    // Difficulty 5 has no row of its own and counts as the third difficulty, so the answer is the
    // row for difficulty 2 at level 2, which is 28 cars.
    EXPECT_EQ(Script(tws_Script_traffic_count_for_level, 5, 2).val, CarsFor(2, 2));
}

TEST_F(Stage, EveryStageOfEveryCupHasItsRecord)
{
    for (int cup = 0; cup < 4; ++cup) {
        // The cup comes before everything else in the loop, since the expected names, themes,
        // water and hills are read from the stage_ globals after this call.
        Script(tws_Script_track_use_cup, cup);
        for (const LevelRow& row : kLevels) {
            SCOPED_TRACE(std::to_string(cup) + " " + std::to_string(row.stage));
            // Two races alone at different difficulties, and between them a LAN race that keeps
            // difficulty 2 set, so that its traffic can be seen to ignore it.
            for (auto [mode, difficulty] : {std::pair{0, 2}, {2, 2}, {0, 1}}) {
                SetGlobal(v_mode, mode);
                SetGlobal(v_difficulty, difficulty);
                const QFRValue record = Script(tws_Script_stage_get, row.stage);
                EXPECT_EQ(Member(record, v_idx).val, row.stage);
                EXPECT_EQ(Member(record, v_level).val, row.level);
                EXPECT_EQ(AsText(Member(record, v_name)), AsText(Index(Global(v_stage_names), row.stage)));
                EXPECT_EQ(AsText(Member(record, v_theme)), AsText(Index(Global(v_stage_themes), row.stage)));
                EXPECT_EQ(Member(record, v_water).val, Index(Global(v_stage_water), row.stage).val);
                EXPECT_EQ(AsText(Member(record, v_feature)), AsText(Index(Global(v_stage_features), row.stage)));
                // Compared by address, not by content: the record refers to the shape object in
                // the table and holds no copy, so a change made through the record would reach the
                // table.
                EXPECT_EQ(Member(record, v_shape).pObj, Index(Global(v_stage_shapes), row.stage).pObj);
                EXPECT_EQ(Member(record, v_len).val, 3985);
                const ShapingRow& shaping = kShaping[row.level];
                EXPECT_DOUBLE_EQ(Member(record, v_curviness).val, shaping.curviness);
                // The product of the level's factor and the stage's hills may differ in the last
                // bits from the game's, hence the comparison with a few units of rounding allowed.
                EXPECT_DOUBLE_EQ(Member(record, v_hilliness).val,
                                 std::min(1.22, shaping.hillFactor * Index(Global(v_stage_hills), row.stage).val));
                // In mode 2 the expected count comes from the row for difficulty 0, whatever the
                // global says.
                EXPECT_EQ(Member(record, v_traffic).val, CarsFor(mode == 2 ? 0 : difficulty, row.level));
            }
        }
    }
}

TEST_F(Stage, RecordsAreNewAndHillinessIsCapped)
{
    Script(tws_Script_track_use_cup, 3);
    SetGlobal(v_mode, 0);
    SetGlobal(v_difficulty, 2);
    // Both records are held at once, so different addresses really mean two objects and not one
    // address used again after the first was freed.
    const QFRValue a = Script(tws_Script_stage_get, 14), b = Script(tws_Script_stage_get, 14);
    EXPECT_NE(a.pObj, b.pObj);
    EXPECT_EQ(AsText(Member(a, v_name)), "ROM");
    EXPECT_EQ(AsText(Member(b, v_name)), "ROM");
    // Rome's hill factor 1.2 on the top level would give 1.368.
    EXPECT_DOUBLE_EQ(Member(a, v_hilliness).val, 1.22);
    // Prague (level 1, factor 1.2) stays below the cap; the Grossglockner (level 2, 1.35) too.
    EXPECT_DOUBLE_EQ(Member(Script(tws_Script_stage_get, 2), v_hilliness).val, 0.66 * 1.2);
    // 0.82 x 1.35 is 1.107, below the cap of 1.22, so the plain product must come through.
    EXPECT_DOUBLE_EQ(Member(Script(tws_Script_stage_get, 4), v_hilliness).val, 0.82 * 1.35);
    EXPECT_EQ(Member(Script(tws_Script_stage_get, 4), v_traffic).val, 28);
    // Only the mode changes and the difficulty stays 2, so the fall from 28 cars to 8 comes from
    // the LAN rule alone. It also shows that the mode is read when the record is built.
    SetGlobal(v_mode, 2);
    EXPECT_EQ(Member(Script(tws_Script_stage_get, 4), v_traffic).val, 8);
}

TEST_F(Stage, DifficultyNames)
{
    const QFRValue names = Script(tws_Script_difficulty_names);
    ASSERT_EQ(Call(Self(), Self(), f_array_length, names).val, 3);
    // The first array is still held by names during the second call, so its address cannot be
    // reused and a difference proves a new array.
    EXPECT_NE(names.pArray, Script(tws_Script_difficulty_names).pArray);
    const char* keys[] = {"diff_low", "diff_mid", "diff_high"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(AsText(Index(names, i)), AsText(Script(tws_Script_L, keys[i])));
        // The check above compares two results of the same lookup and would also hold if both were
        // the bare key; this one rules that out.
        EXPECT_NE(AsText(Index(names, i)), keys[i]) << "the table has no text for it";
        EXPECT_EQ(AsText(Script(tws_Script_difficulty_name, i)), AsText(Index(names, i)));
    }
    SetGlobal(v_difficulty, 1);
    // With no argument, and likewise with -1, the name is that of the current difficulty, here 1.
    EXPECT_EQ(AsText(Script(tws_Script_difficulty_name)), AsText(Index(names, 1)));
    EXPECT_EQ(AsText(Script(tws_Script_difficulty_name, -1)), AsText(Index(names, 1)));
    // The names have indices 0 to 2, so 3 is the first one past the end.
    for (double outside : {3.0, 7.0}) EXPECT_EQ(AsText(Script(tws_Script_difficulty_name, outside)), "?") << outside;
    // A current difficulty outside the names has none either.
    SetGlobal(v_difficulty, 5);
    EXPECT_EQ(AsText(Script(tws_Script_difficulty_name)), "?");
}

}  // namespace
