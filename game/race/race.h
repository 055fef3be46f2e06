// The race: the player car, vehicles and the chase mode.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_chase_init);
DECLARE_SCRIPT(tws_Script_player_reset);
DECLARE_SCRIPT(tws_Script_vehicle_build);
DECLARE_SCRIPT(tws_Script_vehicle_set);
DECLARE_SCRIPT(tws_Script_vehicle_guard);
