// Stand-ins for the LAN link's finish and close until the link lands: with no link the
// other machine cannot have finished first.
#include "race/race_services.h"

namespace {

GameVar v_net_result{"net_result"};

}  // namespace

QFRValue& tws_Script_net_finish(SCRIPT_PARAMS)
{
    if (Global(v_net_result) == 0) SetGlobal(v_net_result, 1);
    return result = Undefined();
}
QFRValue& tws_Script_net_close(SCRIPT_PARAMS) { return result = Undefined(); }
