// scr_cups: the cups table, four cup records of fifteen stages each, built anew on every
// call from the words in cup_stages.inc and the road profiles in stage_profiles.inc
// (written by assets/game/make_stage_profiles.py). Every cup record and every stage shape
// is a struct literal of its own: four record constructors, each setting its cup's name
// and description key, and sixty shape constructors, none of them bound to a global.
#include <iterator>

#include "cups/cups.h"
#include "support/table_literals.h"

namespace {

GameVar v_name{"name"}, v_desc{"desc"}, v_names{"names"}, v_themes{"themes"}, v_water{"water"},
    v_features{"features"}, v_hills{"hills"}, v_shapes{"shapes"}, v_step{"step"}, v_curves{"curves"},
    v_slopes{"slopes"}, v_cups_table{"cups_table"};

constexpr int kCupCount = 4;
constexpr int kStages = 15;
constexpr int kProfilePoints = 144;
constexpr double kShapeStep = 25;                 // profile points' spacing, in road segments

struct StageWords {
    const char* name;                             // shown as stored
    const char* theme;                            // scenery theme id
    double water;                                 // water side
    const char* feature;                          // landmark key
    double hills;                                 // hill factor
};
struct CupTable {
    const char* name;                             // shown as stored
    const char* desc;                             // text key of the description
    StageWords stages[kStages];
};

#include "cups/cup_stages.inc"
#include "cups/stage_profiles.inc"

static_assert(std::size(kCups) == kCupCount);

// ---------------------------------------------------------------- constructors
// One body each for the records and the shapes; the constructors differ only in the
// script they are, and a record's in its cup.

// A cup: its name and description key, then the six per-stage arrays.
QFRValue& CupRecord(SCRIPT_PARAMS, const char* script, GameScriptId id, int cup)
{
    SQFStackTrace frame(script, 1);
    LinkStatic(self, id);
    SetOwn(self, v_name, Str(kCups[cup].name));
    SetOwn(self, v_desc, Str(kCups[cup].desc));
    frame.line = 2;
    SetOwn(self, v_names, Arg(argc, args, 0));
    SetOwn(self, v_themes, Arg(argc, args, 1));
    SetOwn(self, v_water, Arg(argc, args, 2));
    SetOwn(self, v_features, Arg(argc, args, 3));
    SetOwn(self, v_hills, Arg(argc, args, 4));
    SetOwn(self, v_shapes, Arg(argc, args, 5));
    return result;
}

// A stage's road profile: curve and slope values at points 25 segments apart.
QFRValue& StageShape(SCRIPT_PARAMS, const char* script, GameScriptId id)
{
    SQFStackTrace frame(script, 1);
    LinkStatic(self, id);
    SetOwn(self, v_step, kShapeStep);
    SetOwn(self, v_curves, Arg(argc, args, 0));
    SetOwn(self, v_slopes, Arg(argc, args, 1));
    return result;
}

}  // namespace

#define CUP_RECORD(n, cup)                                                                            \
    DECLARE_GAME_SCRIPT_ID(tws_Script_cup_record_##cup);                                              \
    QFRValue& tws_Script_cup_record_##cup(SCRIPT_PARAMS)                                              \
    {                                                                                                 \
        return CupRecord(self, other, result, argc, args, "tws_Script_cup_record_" #cup,             \
                         GAME_SCRIPT_ID(tws_Script_cup_record_##cup), n);                             \
    }
CUP_RECORD(0, usa)
CUP_RECORD(1, germany)
CUP_RECORD(2, nordics)
CUP_RECORD(3, europe)
#undef CUP_RECORD

// Shapes 0 to 59, fifteen a cup in the cups' order.
#define STAGE_SHAPE(n)                                                                                \
    DECLARE_GAME_SCRIPT_ID(tws_Script_stage_shape_##n);                                               \
    QFRValue& tws_Script_stage_shape_##n(SCRIPT_PARAMS)                                               \
    {                                                                                                 \
        return StageShape(self, other, result, argc, args, "tws_Script_stage_shape_" #n,             \
                          GAME_SCRIPT_ID(tws_Script_stage_shape_##n));                                \
    }
#define EACH_STAGE_SHAPE(x)                                                                           \
    x(0) x(1) x(2) x(3) x(4) x(5) x(6) x(7) x(8) x(9) x(10) x(11) x(12) x(13) x(14) x(15) x(16) x(17) \
    x(18) x(19) x(20) x(21) x(22) x(23) x(24) x(25) x(26) x(27) x(28) x(29) x(30) x(31) x(32) x(33)   \
    x(34) x(35) x(36) x(37) x(38) x(39) x(40) x(41) x(42) x(43) x(44) x(45) x(46) x(47) x(48) x(49)   \
    x(50) x(51) x(52) x(53) x(54) x(55) x(56) x(57) x(58) x(59)
EACH_STAGE_SHAPE(STAGE_SHAPE)
#undef STAGE_SHAPE

namespace {

const LiteralConstructor kCupRecords[kCupCount] = {
    LiteralConstructor(tws_Script_cup_record_usa), LiteralConstructor(tws_Script_cup_record_germany),
    LiteralConstructor(tws_Script_cup_record_nordics), LiteralConstructor(tws_Script_cup_record_europe)};
#define SHAPE_CONSTRUCTOR(n) LiteralConstructor(tws_Script_stage_shape_##n),
const LiteralConstructor kStageShapes[kCupCount * kStages] = {EACH_STAGE_SHAPE(SHAPE_CONSTRUCTOR)};
#undef SHAPE_CONSTRUCTOR
#undef EACH_STAGE_SHAPE

QFRValue ProfileArray(CInstance* self, const double (&values)[kProfilePoints])
{
    QFRValue items[kProfilePoints];
    for (int i = 0; i < kProfilePoints; ++i) items[i] = values[i];
    return ConstantArray(self, items);
}

// One cup's six per-stage arrays, made in the table's order: each stage's two profiles,
// the shapes, the five word and value arrays, then the shapes array.
struct CupParts {
    QFRValue names, themes, water, features, hills, shapes;
};
CupParts MakeCupParts(CInstance* self, CInstance* other, int cup)
{
    const CupTable& table = kCups[cup];
    QFRValue curves[kStages], slopes[kStages], shapes[kStages];
    for (int s = 0; s < kStages; ++s) {
        curves[s] = ProfileArray(self, kStageProfiles[cup][s][0]);
        slopes[s] = ProfileArray(self, kStageProfiles[cup][s][1]);
    }
    for (int s = 0; s < kStages; ++s) shapes[s] = New(self, other, kStageShapes[cup * kStages + s], curves[s], slopes[s]);
    QFRValue names[kStages], themes[kStages], water[kStages], features[kStages], hills[kStages];
    for (int s = 0; s < kStages; ++s) {
        const StageWords& stage = table.stages[s];
        names[s] = Str(stage.name);
        themes[s] = Str(stage.theme);
        water[s] = stage.water;
        features[s] = Str(stage.feature);
        hills[s] = stage.hills;
    }
    CupParts parts;
    parts.names = ConstantArray(self, names);
    parts.themes = ConstantArray(self, themes);
    parts.water = ConstantArray(self, water);
    parts.features = ConstantArray(self, features);
    parts.hills = ConstantArray(self, hills);
    parts.shapes = ComputedArray(self, other, shapes);
    return parts;
}

}  // namespace

// Four new cup records, USA first: every cup's arrays and shapes, then the records.
QFRValue& tws_Script_cups_table(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cups_table", 1);
    CupParts parts[kCupCount];
    for (int c = 0; c < kCupCount; ++c) {
        frame.line = 2 + c;
        parts[c] = MakeCupParts(self, other, c);
    }
    QFRValue records[kCupCount];
    for (int c = 0; c < kCupCount; ++c) {
        frame.line = 6 + c;
        const CupParts& p = parts[c];
        records[c] = New(self, other, kCupRecords[c], p.names, p.themes, p.water, p.features, p.hills, p.shapes);
    }
    frame.line = 10;
    result = ComputedArray(self, other, records);
    return result;
}

QFRValue& tws_GlobalScript_scr_cups(SCRIPT_PARAMS)
{
    BindGlobal(v_cups_table, tws_Script_cups_table);
    return result;
}
