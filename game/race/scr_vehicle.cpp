// scr_vehicle: the catalogue of the six vehicles (built from vehicle_table.inc with the
// texts of the current language) and the rules that open the two locked ones.
#include <iterator>

#include "foundation/foundation.h"
#include "race/race.h"
#include "race/race_services.h"

// Turns the compiled vehicle table into records in the global veh_all and answers questions about
// them by index. vehicle_build has to run first, since the lookups, the selection and the lock
// queries read that array. The selection lives in two globals, the index in vehicle and its record
// in veh: vehicle_set writes both, vehicle_build renews only veh. Whether a vehicle is open is not
// stored but worked out at each query from its record, cup_done and cheat_on.
DECLARE_GAME_SCRIPT_ID(tws_Script_vehicle_record);

namespace {

GameFunc f_clamp{"clamp"}, f_floor{"floor"}, f_max{"max"}, f_array_push{"array_push"},
    f_variable_struct_exists{"variable_struct_exists"};

GameVar v_veh_all{"veh_all"}, v_vehicle{"vehicle"}, v_veh{"veh"}, v_cup_done{"cup_done"},
    // vehicle_record's fields, in record order
    v_name{"name"}, v_tag{"tag"}, v_lock_cup{"lock_cup"}, v_lock_cheat{"lock_cheat"}, v_desc{"desc"},
    v_img{"img"}, v_img_lamp{"img_lamp"}, v_size{"size"}, v_accel{"accel"}, v_steer{"steer"}, v_top{"top"},
    v_spin{"spin"}, v_siren{"siren"}, v_gesture{"gesture"}, v_warp{"warp"},
    // the unit's globals
    v_vehicle_build{"vehicle_build"}, v_vehicle_make{"vehicle_make"},
    v_vehicle_get{"vehicle_get"}, v_vehicle_set{"vehicle_set"}, v_vehicle_top_max{"vehicle_top_max"},
    v_vehicle_tag{"vehicle_tag"}, v_vehicle_frame{"vehicle_frame"}, v_vehicle_unlocked{"vehicle_unlocked"},
    v_vehicle_open_list{"vehicle_open_list"}, v_vehicle_unlocked_by{"vehicle_unlocked_by"},
    v_vehicle_guard{"vehicle_guard"};

#include "race/vehicle_table.inc"

constexpr int kVehicleCount = int(std::size(kVehicles));

}  // namespace

// The record's fields in catalogue order; the lock pair exists only when a lock cup is
// given, so the open vehicles have no such fields at all.
QFRValue& tws_Script_vehicle_record(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_record", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_vehicle_record));
    SetOwn(self, v_name, Arg(argc, args, 0));
    SetOwn(self, v_tag, Arg(argc, args, 1));
    // Argument 2 alone decides for both fields. The lock queries test whether lock_cup exists, so
    // storing it as undefined here would make an open vehicle look locked.
    if (!IsUndefined(Arg(argc, args, 2))) {
        SetOwn(self, v_lock_cup, Arg(argc, args, 2));
        SetOwn(self, v_lock_cheat, Arg(argc, args, 3));
    }
    frame.line = 2;
    SetOwn(self, v_desc, Arg(argc, args, 4));
    SetOwn(self, v_img, Arg(argc, args, 5));
    SetOwn(self, v_img_lamp, Arg(argc, args, 6));
    SetOwn(self, v_size, Arg(argc, args, 7));
    SetOwn(self, v_accel, Arg(argc, args, 8));
    SetOwn(self, v_steer, Arg(argc, args, 9));
    SetOwn(self, v_top, Arg(argc, args, 10));
    SetOwn(self, v_spin, Arg(argc, args, 11));
    SetOwn(self, v_siren, Arg(argc, args, 12));
    SetOwn(self, v_gesture, Arg(argc, args, 13));
    SetOwn(self, v_warp, Arg(argc, args, 14));
    return result;
}

namespace {
// The record is a literal of vehicle_make: no global names its constructor.
const LiteralConstructor kVehicleRecord{tws_Script_vehicle_record};
}  // namespace

// Replaces the whole array, since vehicle_make resolves the texts as it runs. Row i lands at index
// i because the records are pushed in table order.
QFRValue& tws_Script_vehicle_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_build", 1);
    SetGlobal(v_veh_all, Array(self, other));
    frame.line = 2;
    for (int i = 0; i < kVehicleCount; ++i)
        Call(self, other, f_array_push, Global(v_veh_all), Run(self, other, tws_Script_vehicle_make, i));
    // The current vehicle's record is one of the old ones: take its new one, so that its
    // texts follow a language change too.
    frame.line = 3;
    // Before a first choice vehicle is undefined and veh is left alone. This has to follow the
    // loop, as vehicle_get reads the filled array.
    if (!IsUndefined(Global(v_vehicle))) SetGlobal(v_veh, Run(self, other, tws_Script_vehicle_get, Global(v_vehicle)));
    return result = Undefined();
}

// Any index but 1 to 5 (a fraction, a negative, none at all) makes the sports car.
QFRValue& tws_Script_vehicle_make(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_make", 1);
    const QFRValue index = Arg(argc, args, 0);
    int row = 0;
    if (!IsUndefined(index))
        for (int i = 1; i < kVehicleCount; ++i)
            if (index == i) row = i;
    frame.line = 2;
    const VehicleRow& r = kVehicles[row];
    // A fixed name is used as it stands; otherwise the table's name is a key that L turns into
    // text.
    const QFRValue name = r.fixedName ? Str(r.name) : Run(self, other, tws_Script_L, r.name);
    // A negative lockCup marks an open vehicle: with -1 both values become undefined and the
    // constructor adds neither field.
    const QFRValue lockCup = r.lockCup < 0 ? Undefined() : QFRValue(r.lockCup);
    const QFRValue lockCheat = r.lockCup < 0 ? Undefined() : Str(r.lockCheat);
    frame.line = 3;
    // The arguments are matched by position, so they must keep the order in which the record reads
    // them, from 0 for the name to 14 for warp.
    result = New(self, other, kVehicleRecord, name, Run(self, other, tws_Script_L, r.tag), lockCup, lockCheat,
                 Run(self, other, tws_Script_L, r.desc), AssetRef(kAssetSprite, r.img),
                 AssetRef(kAssetSprite, r.imgLamp), r.size, r.accel, r.steer, r.top, r.spin, r.siren, r.gesture,
                 r.warp);
    return result;
}

// Clamps before it floors: 2.7 gives record 2, 9 gives record 5 and -1 gives record 0.
// vehicle_make differs, as it turns 9 into row 0.
QFRValue& tws_Script_vehicle_get(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_get", 1);
    const QFRValue i = Call(self, other, f_floor, Call(self, other, f_clamp, Arg(argc, args, 0), 0, kVehicleCount - 1));
    return result = Index(Global(v_veh_all), i);
}

// An index out of range picks the nearest end, such as 5 for 8, and no lock is tested here.
// vehicle has to be stored first, because veh is looked up from it.
QFRValue& tws_Script_vehicle_set(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_set", 1);
    SetGlobal(v_vehicle, Call(self, other, f_clamp, Arg(argc, args, 0), 0, kVehicleCount - 1));
    frame.line = 2;
    SetGlobal(v_veh, Run(self, other, tws_Script_vehicle_get, Global(v_vehicle)));
    return result = Global(v_veh);
}

QFRValue& tws_Script_vehicle_top_max(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_top_max", 1);
    QFRValue best = 0;
    for (int i = 0; i < kVehicleCount; ++i)
        best = Call(self, other, f_max, best, Member(Run(self, other, tws_Script_vehicle_get, i), v_top));
    return result = best;
}

// Here an index out of range is not clamped: -1 or 6 gives a dash instead of the nearest vehicle's
// tag.
QFRValue& tws_Script_vehicle_tag(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_tag", 1);
    const QFRValue index = Arg(argc, args, 0);
    if (index < 0 || index >= kVehicleCount) return result = Str("-");
    frame.line = 2;
    return result = Member(Index(Global(v_veh_all), index), v_tag);
}

// Two neighbouring frames belong to each vehicle: index 3 with a second argument of 0 or 1 gives
// frame 6 or 7.
QFRValue& tws_Script_vehicle_frame(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_frame", 1);
    return result = Arg(argc, args, 0) * 2 + Arg(argc, args, 1);
}

// ---------------------------------------------------------------- unlocking

QFRValue& tws_Script_vehicle_unlocked(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_unlocked", 1);
    const QFRValue record = Index(Global(v_veh_all), Arg(argc, args, 0));
    frame.line = 2;
    // The field has to be tested before lock_cup is read, as open records lack it.
    if (!bool(Call(self, other, f_variable_struct_exists, record, "lock_cup"))) return result = true;
    frame.line = 3;
    // lock_cup is an index into cup_done; the cheat is asked for only while that cup's entry is
    // not true.
    if (bool(Index(Global(v_cup_done), Member(record, v_lock_cup)))) return result = true;
    frame.line = 4;
    return result = Run(self, other, tws_Script_cheat_on, Member(record, v_lock_cheat));
}

QFRValue& tws_Script_vehicle_open_list(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_open_list", 1);
    QFRValue list = Array(self, other);
    for (int i = 0; i < kVehicleCount; ++i)
        if (bool(Run(self, other, tws_Script_vehicle_unlocked, i))) Call(self, other, f_array_push, list, i);
    return result = list;
}

// Returns the index of the vehicle that a cup opens, or -1 when there is none. The first match
// wins, so a second vehicle with the same cup would not be reported.
QFRValue& tws_Script_vehicle_unlocked_by(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_unlocked_by", 1);
    const QFRValue cup = Arg(argc, args, 0);
    for (int i = 0; i < kVehicleCount; ++i) {
        const QFRValue record = Index(Global(v_veh_all), i);
        if (bool(Call(self, other, f_variable_struct_exists, record, "lock_cup")) && Member(record, v_lock_cup) == cup)
            return result = i;
    }
    return result = -1;
}

// Puts the selection back to index 0 when the chosen vehicle is not open, for instance once the
// cheat that opened it is off and its cup is not done.
QFRValue& tws_Script_vehicle_guard(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_guard", 1);
    if (!bool(Run(self, other, tws_Script_vehicle_unlocked, Global(v_vehicle)))) Run(self, other, tws_Script_vehicle_set, 0);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_vehicle(SCRIPT_PARAMS)
{
    BindGlobal(v_vehicle_build, tws_Script_vehicle_build);
    BindGlobal(v_vehicle_get, tws_Script_vehicle_get);
    BindGlobal(v_vehicle_make, tws_Script_vehicle_make);
    BindGlobal(v_vehicle_set, tws_Script_vehicle_set);
    BindGlobal(v_vehicle_top_max, tws_Script_vehicle_top_max);
    BindGlobal(v_vehicle_tag, tws_Script_vehicle_tag);
    BindGlobal(v_vehicle_unlocked, tws_Script_vehicle_unlocked);
    BindGlobal(v_vehicle_open_list, tws_Script_vehicle_open_list);
    BindGlobal(v_vehicle_unlocked_by, tws_Script_vehicle_unlocked_by);
    BindGlobal(v_vehicle_guard, tws_Script_vehicle_guard);
    BindGlobal(v_vehicle_frame, tws_Script_vehicle_frame);
    return result;
}
