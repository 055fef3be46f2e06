// Stand-ins for the pause menu until its issue: the pause opens and the next Back
// closes it again, so the race can be held and resumed.
#include "race/race.h"

namespace {

GameVar v_paused{"paused"}, v_pause_sel{"pause_sel"}, v_k_back_pressed{"k_back_pressed"};

}  // namespace

QFRValue& tws_Script_race_pause_begin(SCRIPT_PARAMS)
{
    SetGlobal(v_paused, true);
    SetGlobal(v_pause_sel, 0);
    return result = Undefined();
}
QFRValue& tws_Script_race_pause_step(SCRIPT_PARAMS)
{
    if (bool(Global(v_k_back_pressed))) SetGlobal(v_paused, false);
    return result = Undefined();
}
QFRValue& tws_Script_race_pause_draw(SCRIPT_PARAMS) { return result = Undefined(); }
