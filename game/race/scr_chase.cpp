// The chase's query of the race and stand-ins for the chase itself until its issue.
#include "race/race.h"

namespace {

GameVar v_mode{"mode"};

}  // namespace

QFRValue& tws_Script_chase_on(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_on", 1);
    return result = QFRValue(Global(v_mode) == kModeChase);
}
QFRValue& tws_Script_chase_player_is_runner(SCRIPT_PARAMS) { return result = false; }
QFRValue& tws_Script_chase_bot_update(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_chase_heli_draw(SCRIPT_PARAMS) { return result = Undefined(); }
