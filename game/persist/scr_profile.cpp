// scr_profile: the driver's name as the boot resets it, and the link to the game's
// page on the social network (shown on the title menu only when one is set).
#include "persist/persist.h"

namespace {

GameFunc f_string_length{"string_length"}, f_url_open{"url_open"};

GameVar v_profile_name{"profile_name"}, v_bm_url{"bm_url"}, v_profile_init{"profile_init"},
    v_like_enabled{"like_enabled"}, v_like_open{"like_open"};

}  // namespace

QFRValue& tws_Script_profile_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_profile_init", 1);
    SetGlobal(v_profile_name, Str(""));
    return result = Undefined();
}

// Any text longer than four characters counts as a link; url_open judges the rest.
QFRValue& tws_Script_like_enabled(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_like_enabled", 1);
    return result = QFRValue(Call(self, other, f_string_length, Global(v_bm_url)) > QFRValue(4));
}

QFRValue& tws_Script_like_open(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_like_open", 1);
    if (!bool(Run(self, other, tws_Script_like_enabled))) return result = QFRValue(false);
    frame.line = 2;
    Call(self, other, f_url_open, Global(v_bm_url));
    return result = QFRValue(true);
}

QFRValue& tws_GlobalScript_scr_profile(SCRIPT_PARAMS)
{
    BindGlobal(v_profile_init, tws_Script_profile_init);
    BindGlobal(v_like_enabled, tws_Script_like_enabled);
    BindGlobal(v_like_open, tws_Script_like_open);
    return result;
}
