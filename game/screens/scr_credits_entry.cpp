// scr_credits_entry: one laid-out line of the credits screen: its kind, text, link
// target, text scale and offset from the top of the column.
#include "screens/screens.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_credits_entry);

namespace {

GameVar v_kind{"kind"}, v_txt{"txt"}, v_url{"url"}, v_sc{"sc"}, v_y{"y"}, v_credits_entry{"credits_entry"};

}  // namespace

QFRValue& tws_Script_credits_entry(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_credits_entry", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_credits_entry));
    SetOwn(self, v_kind, Arg(argc, args, 0));
    SetOwn(self, v_txt, Arg(argc, args, 1));
    SetOwn(self, v_url, Arg(argc, args, 2));
    SetOwn(self, v_sc, Arg(argc, args, 3));
    SetOwn(self, v_y, Arg(argc, args, 4));
    return result;
}

QFRValue& tws_GlobalScript_scr_credits_entry(SCRIPT_PARAMS)
{
    BindGlobal(v_credits_entry, tws_Script_credits_entry);
    return result;
}
