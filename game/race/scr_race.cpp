// scr_race: the chase state as the boot resets it. The chase itself waits for its issue.
#include "race/race.h"

namespace {

GameVar v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_chase_rams{"chase_rams"},
    v_chase_cd{"chase_cd"}, v_chase_over{"chase_over"}, v_chase_bump{"chase_bump"}, v_heli_t{"heli_t"},
    v_chase_init{"chase_init"};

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

QFRValue& tws_GlobalScript_scr_race(SCRIPT_PARAMS)
{
    BindGlobal(v_chase_init, tws_Script_chase_init);
    return result;
}
