// Rewards: the awards with their progress and toast, the cheat codes, the seasonal
// dates, the track's hidden extras and the sky events.
#pragma once

#include "support/game_support.h"

// scr_award
DECLARE_SCRIPT(tws_Script_award_def);
DECLARE_SCRIPT(tws_Script_award_defs_build);
DECLARE_SCRIPT(tws_Script_award_defs);
DECLARE_SCRIPT(tws_Script_award_have);
DECLARE_SCRIPT(tws_Script_award_done_count);
DECLARE_SCRIPT(tws_Script_award_stages_driven);
DECLARE_SCRIPT(tws_Script_award_progress);
DECLARE_SCRIPT(tws_Script_award_check);
DECLARE_SCRIPT(tws_Script_award_unlock);
DECLARE_SCRIPT(tws_Script_award_note_crash);
DECLARE_SCRIPT(tws_Script_award_note_speed);
DECLARE_SCRIPT(tws_Script_award_note_stage);
DECLARE_SCRIPT(tws_Script_award_note_goal);
DECLARE_SCRIPT(tws_Script_award_note_egg);
DECLARE_SCRIPT(tws_Script_award_toast_state);
DECLARE_SCRIPT(tws_Script_award_toast_update);
DECLARE_SCRIPT(tws_Script_award_toast_draw);
// scr_cheat
DECLARE_SCRIPT(tws_Script_cheat_def);
DECLARE_SCRIPT(tws_Script_cheat_defs_build);
DECLARE_SCRIPT(tws_Script_cheat_defs);
DECLARE_SCRIPT(tws_Script_cheat_count);
DECLARE_SCRIPT(tws_Script_cheat_init);
DECLARE_SCRIPT(tws_Script_cheat_on);
DECLARE_SCRIPT(tws_Script_cheat_any);
DECLARE_SCRIPT(tws_Script_cheat_summary);
DECLARE_SCRIPT(tws_Script_cheat_try);
// scr_easter
DECLARE_SCRIPT(tws_Script_xmas_time);
DECLARE_SCRIPT(tws_Script_newyear_time);
DECLARE_SCRIPT(tws_Script_track_easter_eggs);
DECLARE_SCRIPT(tws_Script_sky_event_state);
DECLARE_SCRIPT(tws_Script_sky_burst);
DECLARE_SCRIPT(tws_Script_sky_event_reset);
DECLARE_SCRIPT(tws_Script_sky_event_possible);
DECLARE_SCRIPT(tws_Script_sky_event_start);
DECLARE_SCRIPT(tws_Script_sky_event_update);
DECLARE_SCRIPT(tws_Script_sky_event_draw);

constexpr int kAwardCount = 8;
constexpr int kEggCount = 7;                       // 0-4 roadside extras, 5 the sky crossing, 6 the fireworks

// The cheat entry fields take the longest code, HARVESTMOONLY, whole.
constexpr int kCheatCodeMax = 13;

constexpr int kSndAward = 20;                      // an award unlocked, a cheat found
constexpr int kSndCheatUnknown = 32;

constexpr int kSprFirework = 46;                   // 6 frames over a burst's first second
constexpr int kSprEggWater0 = 41;                  // water extras, kinds 0-3
constexpr int kSprEggWater1 = 141;
constexpr int kSprEggWater2 = 69;
constexpr int kSprEggWater3 = 133;
constexpr int kSprXmasProp = 55;                   // 3 frames
constexpr int kSprSkyCrossing = 122;               // faces right; mirrored when moving left
constexpr int kSprAwardIcons = 138;                // frame i: award i; frame 8: not yet held
