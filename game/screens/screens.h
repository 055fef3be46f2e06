// The front-end screens and the widgets they share.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_menu_bg);
DECLARE_SCRIPT(tws_Script_menu_title);
DECLARE_SCRIPT(tws_Script_menu_row_at);
DECLARE_SCRIPT(tws_Script_menu_row);
DECLARE_SCRIPT(tws_Script_menu_onoff);
DECLARE_SCRIPT(tws_Script_menu_hint);
DECLARE_SCRIPT(tws_Script_menu_navigate);
