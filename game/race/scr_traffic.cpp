// Stand-ins for the traffic until its issue: an empty road. The calls keep the names
// and arguments the race makes of them.
#include "race/race.h"

namespace {

GameVar v_cars{"cars"};

}  // namespace

QFRValue& tws_Script_traffic_init(SCRIPT_PARAMS)
{
    SetGlobal(v_cars, Array(self, other));
    return result = Undefined();
}
QFRValue& tws_Script_traffic_update(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_traffic_horn_dodge(SCRIPT_PARAMS) { return result = Undefined(); }
QFRValue& tws_Script_traffic_clear_around(SCRIPT_PARAMS) { return result = Undefined(); }
