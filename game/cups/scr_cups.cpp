// scr_cups: the cups table, four cup records of fifteen stages each, built anew on every
// call from the words in cup_stages.inc and the road profiles in stage_profiles.inc
// (written by assets/game/make_stage_profiles.py). One record constructor and one shape
// constructor serve every cup and stage; the record constructor takes the cup's name
// and description key as its first two arguments.
#include <iterator>

#include "cups/cups.h"
#include "support/table_literals.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_cup_record);
DECLARE_GAME_SCRIPT_ID(tws_Script_stage_shape);

namespace {

GameVar v_name{"name"}, v_desc{"desc"}, v_names{"names"}, v_themes{"themes"}, v_water{"water"},
    v_features{"features"}, v_hills{"hills"}, v_shapes{"shapes"}, v_step{"step"}, v_curves{"curves"},
    v_slopes{"slopes"}, v_cup_record{"cup_record"}, v_stage_shape{"stage_shape"}, v_cups_table{"cups_table"};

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
    for (int s = 0; s < kStages; ++s) shapes[s] = New(self, other, v_stage_shape, curves[s], slopes[s]);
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

// A cup: name and description key, then the six per-stage arrays.
QFRValue& tws_Script_cup_record(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cup_record", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_cup_record));
    SetOwn(self, v_name, Arg(argc, args, 0));
    SetOwn(self, v_desc, Arg(argc, args, 1));
    frame.line = 2;
    SetOwn(self, v_names, Arg(argc, args, 2));
    SetOwn(self, v_themes, Arg(argc, args, 3));
    SetOwn(self, v_water, Arg(argc, args, 4));
    SetOwn(self, v_features, Arg(argc, args, 5));
    SetOwn(self, v_hills, Arg(argc, args, 6));
    SetOwn(self, v_shapes, Arg(argc, args, 7));
    return result;
}

// A stage's road profile: curve and slope values at points 25 segments apart.
QFRValue& tws_Script_stage_shape(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_stage_shape", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_stage_shape));
    SetOwn(self, v_step, kShapeStep);
    SetOwn(self, v_curves, Arg(argc, args, 0));
    SetOwn(self, v_slopes, Arg(argc, args, 1));
    return result;
}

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
        records[c] = New(self, other, v_cup_record, kCups[c].name, kCups[c].desc, p.names, p.themes, p.water,
                         p.features, p.hills, p.shapes);
    }
    frame.line = 10;
    result = ComputedArray(self, other, records);
    return result;
}

QFRValue& tws_GlobalScript_scr_cups(SCRIPT_PARAMS)
{
    BindGlobal(v_cups_table, tws_Script_cups_table);
    BindGlobal(v_cup_record, tws_Script_cup_record);
    BindGlobal(v_stage_shape, tws_Script_stage_shape);
    return result;
}
