// Rewards: awards, cheats and sky events.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_award_defs_build);
DECLARE_SCRIPT(tws_Script_cheat_defs_build);
DECLARE_SCRIPT(tws_Script_cheat_init);
DECLARE_SCRIPT(tws_Script_sky_event_reset);
DECLARE_SCRIPT(tws_Script_track_easter_eggs);
DECLARE_SCRIPT(tws_Script_sky_event_draw);
DECLARE_SCRIPT(tws_Script_award_note_egg);
