// Stand-in for the online score client until it lands: it refuses as the client does
// (a cheat on, no service configured) and otherwise reports that sending is not
// available yet, each through the developer log. Keeps the name and arguments.
#include "foundation/foundation.h"
#include "persist/persist.h"
#include "rewards/rewards.h"

namespace {

GameFunc f_string_length{"string_length"};
GameVar v_online_url{"online_url"}, v_online_key{"online_key"}, v_online_submit{"online_submit"};

}  // namespace

QFRValue& tws_Script_online_submit(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_submit", 1);
    if (bool(Run(self, other, tws_Script_cheat_any))) {
        Run(self, other, tws_Script_dev_log, "online_submit: Cheat aktiv, keine Meldung");
        return result = Undefined();
    }
    frame.line = 2;
    if (Call(self, other, f_string_length, Global(v_online_url)) == 0 ||
        Call(self, other, f_string_length, Global(v_online_key)) == 0) {
        Run(self, other, tws_Script_dev_log, "online_submit: url/key fehlt, keine Meldung");
        return result = Undefined();
    }
    frame.line = 3;
    Run(self, other, tws_Script_dev_log, "online_submit: noch nicht verfuegbar");
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_online_standin(SCRIPT_PARAMS)
{
    BindGlobal(v_online_submit, tws_Script_online_submit);
    return result;
}
