// scr_race: the race's initialisers as the boot and the language selection use them.
// Until the race is built, the player car and the six vehicles are empty records.
#include "race/race.h"

namespace {

GameFunc f_clamp{"clamp"};

GameVar v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_chase_rams{"chase_rams"},
    v_chase_cd{"chase_cd"}, v_chase_over{"chase_over"}, v_chase_bump{"chase_bump"}, v_heli_t{"heli_t"},
    v_pl{"pl"}, v_veh_all{"veh_all"}, v_vehicle{"vehicle"}, v_veh{"veh"}, v_chase_init{"chase_init"},
    v_player_reset{"player_reset"}, v_vehicle_build{"vehicle_build"}, v_vehicle_set{"vehicle_set"},
    v_vehicle_guard{"vehicle_guard"};

}  // namespace

QFRValue& tws_Script_chase_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_init", 1);
    SetGlobal(v_chase_side, 0);
    SetGlobal(v_chase_stage, 0);
    SetGlobal(v_chase_rams, 0);
    SetGlobal(v_chase_cd, 0);
    SetGlobal(v_chase_over, 0);
    SetGlobal(v_chase_bump, 0);
    SetGlobal(v_heli_t, 0);
    return result;
}

QFRValue& tws_Script_player_reset(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_reset", 1);
    SetGlobal(v_pl, NewEmptyStruct(self, other));
    return result;
}

QFRValue& tws_Script_vehicle_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_build", 1);
    SetGlobal(v_veh_all, Array(self, other, NewEmptyStruct(self, other), NewEmptyStruct(self, other),
                               NewEmptyStruct(self, other), NewEmptyStruct(self, other),
                               NewEmptyStruct(self, other), NewEmptyStruct(self, other)));
    return result = Undefined();
}

QFRValue& tws_Script_vehicle_set(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_set", 1);
    SetGlobal(v_vehicle, Call(self, other, f_clamp, Arg(argc, args, 0), 0, 5));
    frame.line = 2;
    SetGlobal(v_veh, Index(Global(v_veh_all), Global(v_vehicle)));
    return result = Global(v_veh);
}

// No vehicle is locked until the rewards decide which are.
QFRValue& tws_Script_vehicle_guard(SCRIPT_PARAMS) { return result; }

QFRValue& tws_GlobalScript_scr_race(SCRIPT_PARAMS)
{
    BindGlobal(v_chase_init, tws_Script_chase_init);
    BindGlobal(v_player_reset, tws_Script_player_reset);
    BindGlobal(v_vehicle_build, tws_Script_vehicle_build);
    BindGlobal(v_vehicle_set, tws_Script_vehicle_set);
    BindGlobal(v_vehicle_guard, tws_Script_vehicle_guard);
    return result;
}
