// Persistence: the settings and progress file "pelmont.ini", the local score tables
// and goal marks, the driver's profile and social link, and the score service's
// built-in access key.
#pragma once

#include "support/game_support.h"

// scr_save
DECLARE_SCRIPT(tws_Script_score_entry);
DECLARE_SCRIPT(tws_Script_save_load);
DECLARE_SCRIPT(tws_Script_save_store);
DECLARE_SCRIPT(tws_Script_score_list);
DECLARE_SCRIPT(tws_Script_score_rank);
DECLARE_SCRIPT(tws_Script_score_insert);
DECLARE_SCRIPT(tws_Script_goal_mark);
// scr_profile
DECLARE_SCRIPT(tws_Script_profile_init);
DECLARE_SCRIPT(tws_Script_like_enabled);
DECLARE_SCRIPT(tws_Script_like_open);
// scr_online
DECLARE_SCRIPT(tws_Script_online_request);
DECLARE_SCRIPT(tws_Script_online_on);
DECLARE_SCRIPT(tws_Script_online_sig);
DECLARE_SCRIPT(tws_Script_online_submit);
DECLARE_SCRIPT(tws_Script_online_fetch);
DECLARE_SCRIPT(tws_Script_online_result);

// scr_secret
DECLARE_SCRIPT(tws_Script_secret_api_key);

constexpr int kScoreSlots = 3;                     // entries of each cup's local list
constexpr int kGoalsPerCup = 5;
constexpr int kStagesPerCup = 15;
