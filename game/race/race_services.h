// What the race calls of other subsystems. Their owners' headers (road/road.h,
// road/hud.h, rewards/rewards.h, net/net.h) declare it too; the repeats here are
// harmless, and including those headers instead would let this file go.
#pragma once

#include "support/game_support.h"

// road: the renderer and the HUD.
DECLARE_SCRIPT(tws_Script_road_render);
DECLARE_SCRIPT(tws_Script_hud_draw);
DECLARE_SCRIPT(tws_Script_hud_popup);
DECLARE_SCRIPT(tws_Script_hud_popups_update);
DECLARE_SCRIPT(tws_Script_hud_popups_draw);
DECLARE_SCRIPT(tws_Script_hud_goal_panel);
DECLARE_SCRIPT(tws_Script_hud_chase);

// rewards: awards, sky events and cheats.
DECLARE_SCRIPT(tws_Script_award_note_stage);
DECLARE_SCRIPT(tws_Script_award_note_speed);
DECLARE_SCRIPT(tws_Script_award_note_crash);
DECLARE_SCRIPT(tws_Script_award_note_goal);
DECLARE_SCRIPT(tws_Script_award_toast_update);
DECLARE_SCRIPT(tws_Script_award_toast_draw);
DECLARE_SCRIPT(tws_Script_sky_event_update);
DECLARE_SCRIPT(tws_Script_cheat_on);

// net: the LAN link's finish and close.
DECLARE_SCRIPT(tws_Script_net_finish);
DECLARE_SCRIPT(tws_Script_net_close);
