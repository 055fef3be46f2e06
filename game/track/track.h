// Track generation: the current cup and its stages, stage records and rules.
#pragma once

#include "support/game_support.h"

// scr_track
DECLARE_SCRIPT(tws_Script_track_init);
DECLARE_SCRIPT(tws_Script_track_use_cup);
DECLARE_SCRIPT(tws_Script_cup_count);
DECLARE_SCRIPT(tws_Script_cup_name);
DECLARE_SCRIPT(tws_Script_cup_desc);
DECLARE_SCRIPT(tws_Script_theme_label);
DECLARE_SCRIPT(tws_Script_theme_is_night);
DECLARE_SCRIPT(tws_Script_city_skyline);
DECLARE_SCRIPT(tws_Script_city_is_big);
// scr_track's stage rules
DECLARE_SCRIPT(tws_Script_stage_record);
DECLARE_SCRIPT(tws_Script_stage_get);
DECLARE_SCRIPT(tws_Script_stage_level_of);
DECLARE_SCRIPT(tws_Script_stage_level_start);
DECLARE_SCRIPT(tws_Script_stage_next);
DECLARE_SCRIPT(tws_Script_stage_time_share);
DECLARE_SCRIPT(tws_Script_stage_time_slice);
DECLARE_SCRIPT(tws_Script_stage_time_start);
DECLARE_SCRIPT(tws_Script_stage_score_mult);
DECLARE_SCRIPT(tws_Script_difficulty_names);
DECLARE_SCRIPT(tws_Script_difficulty_name);
DECLARE_SCRIPT(tws_Script_traffic_count_for_level);
DECLARE_SCRIPT(tws_Script_traffic_count);

// The far layer of the first city skyline ("aarhus"); the 35 skylines follow in
// alphabetical order of their keys, up to sprite 121.
constexpr int kSprSkylineFirst = 87;
