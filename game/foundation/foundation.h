// The game's foundation: the boot, texts and languages, shared helpers, the sprite-font
// text, scenery themes, the developer log and the credits. Each unit's functions are
// also bound to globals of the same names by the unit's global script.
#pragma once

#include "support/game_support.h"

// scr_lang: the text lookup and the three language tables.
DECLARE_SCRIPT(tws_Script_L);
DECLARE_SCRIPT(tws_Script_lang_init);
DECLARE_SCRIPT(tws_Script_lang_cache);
DECLARE_SCRIPT(tws_Script_lang_label);

// scr_config: the language selection and the scenery themes.
DECLARE_SCRIPT(tws_Script_lang_from_system);
DECLARE_SCRIPT(tws_Script_lang_apply);
DECLARE_SCRIPT(tws_Script_lang_defs_rebuild);
DECLARE_SCRIPT(tws_Script_theme_get);
DECLARE_SCRIPT(tws_Script_theme_set);

// scr_util: shared value, time and text helpers.
DECLARE_SCRIPT(tws_Script_approach);
DECLARE_SCRIPT(tws_Script_sign_nz);
DECLARE_SCRIPT(tws_Script_pct_between);
DECLARE_SCRIPT(tws_Script_ease_in);
DECLARE_SCRIPT(tws_Script_ease_out);
DECLARE_SCRIPT(tws_Script_ease_in_out);
DECLARE_SCRIPT(tws_Script_fmt_date_today);
DECLARE_SCRIPT(tws_Script_fmt_time);
DECLARE_SCRIPT(tws_Script_fmt_time_plain);
DECLARE_SCRIPT(tws_Script_speed_kmh);
DECLARE_SCRIPT(tws_Script_units_to_km);
DECLARE_SCRIPT(tws_Script_num_pad);
DECLARE_SCRIPT(tws_Script_count_true);
DECLARE_SCRIPT(tws_Script_im_browser);
DECLARE_SCRIPT(tws_Script_auf_mobil);
DECLARE_SCRIPT(tws_Script_lan_moeglich);
DECLARE_SCRIPT(tws_Script_draw_px);
DECLARE_SCRIPT(tws_Script_draw_px_shadow);
DECLARE_SCRIPT(tws_Script_px_width);
// approach's typed body, the whole script with its frame, for compiled callers that
// hold its three arguments.
QFRValue ApproachTyped(CInstance* self, CInstance* other, const QFRValue& value, const QFRValue& target,
                       const QFRValue& step);

// scr_devlog: the developer log.
DECLARE_SCRIPT(tws_Script_dev_pad2);
DECLARE_SCRIPT(tws_Script_dev_stamp);
DECLARE_SCRIPT(tws_Script_dev_log);
DECLARE_SCRIPT(tws_Script_dev_toggle);

// scr_credits
DECLARE_SCRIPT(tws_Script_credits_lines);

// Rooms by index, in room order.
constexpr int kRoomBoot = 0;
constexpr int kRoomTitle = 1;
constexpr int kRoomSelect = 2;
constexpr int kRoomRace = 3;
constexpr int kRoomResult = 4;
constexpr int kRoomOptions = 5;

// The race music of music choice 1.
constexpr int kSndRaceMusic = 0;

// The scenery themes' background layers, one per theme in alphabetical order of the
// theme ids (alpen 0 ... snow 8): far layers from sprite 0, near layers from sprite 9.
constexpr int kSprBgFar = 0;
constexpr int kSprBgNear = 9;
