// The LAN link between two games.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_net_init);
DECLARE_SCRIPT(tws_Script_net_rival_seg);
