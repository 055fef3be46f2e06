// scr_cups: the cups table, four cup records of fifteen stages each, built anew on every
// call from the tables in cup_stages.inc. One record constructor and one shape
// constructor serve every cup and stage; the record constructor takes the cup's name
// and description key as its first two arguments.
//
// TODO: the stages' road profiles (144 curve and 144 slope values each) come with the
// cup profiles' own work; until then every shape holds two empty arrays.
#include <iterator>

#include "cups/cups.h"
#include "support/table_literals.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_cup_record);
DECLARE_GAME_SCRIPT_ID(tws_Script_stage_shape);

namespace {

GameVar v_name{"name"}, v_desc{"desc"}, v_names{"names"}, v_themes{"themes"}, v_water{"water"},
    v_features{"features"}, v_hills{"hills"}, v_shapes{"shapes"}, v_step{"step"}, v_curves{"curves"},
    v_slopes{"slopes"}, v_cup_record{"cup_record"}, v_stage_shape{"stage_shape"}, v_cups_table{"cups_table"};

constexpr int kStages = 15;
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

// One cup's record, its parts made in the table's order: the profiles and shapes, the
// five per-stage arrays, the shapes array, then the record.
QFRValue CupRecord(CInstance* self, CInstance* other, const CupTable& cup)
{
    QFRValue shapes[kStages], names[kStages], themes[kStages], water[kStages], features[kStages], hills[kStages];
    for (int s = 0; s < kStages; ++s) {
        QFRValue curves = Array(self, other), slopes = Array(self, other);
        shapes[s] = New(self, other, v_stage_shape, curves, slopes);
    }
    for (int s = 0; s < kStages; ++s) {
        const StageWords& stage = cup.stages[s];
        names[s] = Str(stage.name);
        themes[s] = Str(stage.theme);
        water[s] = stage.water;
        features[s] = Str(stage.feature);
        hills[s] = stage.hills;
    }
    QFRValue namesArray = ConstantArray(self, names), themesArray = ConstantArray(self, themes),
             waterArray = ConstantArray(self, water), featuresArray = ConstantArray(self, features),
             hillsArray = ConstantArray(self, hills);
    QFRValue shapesArray = ComputedArray(self, other, shapes);
    return New(self, other, v_cup_record, cup.name, cup.desc, namesArray, themesArray, waterArray, featuresArray,
               hillsArray, shapesArray);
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

// Four new cup records, USA first.
QFRValue& tws_Script_cups_table(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_cups_table", 1);
    QFRValue records[std::size(kCups)];
    for (size_t c = 0; c < std::size(kCups); ++c) {
        frame.line = int(2 + c);
        records[c] = CupRecord(self, other, kCups[c]);
    }
    frame.line = 6;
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
