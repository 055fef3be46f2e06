// obj_boot's Create event: the game's entry point. In one pass it sets the runner's
// drawing and audio state, gives the shared globals their start values in a fixed
// order, runs every subsystem's initialiser, reads the settings over the defaults,
// puts the language in force, applies the window and goes to the title screen.
#include "controls/controls.h"
#include "foundation/foundation.h"
#include "music/music.h"
#include "net/net.h"
#include "persist/persist.h"
#include "race/race.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "track/track.h"

namespace {

BuiltinVar b_application_surface{"application_surface"};

// Functions of the runner, looked up by the name in the string and invoked through Call; the
// game's own scripts go through Run instead.
GameFunc f_surface_resize{"surface_resize"}, f_gpu_set_tex_filter{"gpu_set_tex_filter"},
    f_gpu_set_tex_repeat{"gpu_set_tex_repeat"}, f_draw_set_circle_precision{"draw_set_circle_precision"},
    f_audio_falloff_set_model{"audio_falloff_set_model"}, f_audio_master_gain{"audio_master_gain"},
    f_ds_map_create{"ds_map_create"}, f_array_push{"array_push"}, f_room_goto{"room_goto"};

// The string is what identifies a global, not the C++ object: scr_config.cpp has its own v_theme
// with "theme" and reaches the same variable. Changing a string here alone would part the two.
GameVar v_input_lock{"input_lock"}, v_pad_ok{"pad_ok"}, v_music_on{"music_on"}, v_pad_slot{"pad_slot"},
    v_aw_toast{"aw_toast"}, v_award_toast_state{"award_toast_state"},
    v_name_mode{"name_mode"}, v_paused{"paused"}, v_pause_cheats{"pause_cheats"}, v_pause_csel{"pause_csel"},
    v_pause_centry{"pause_centry"}, v_popups{"popups"}, v_custom_dir{"custom_dir"},
    v_custom_files{"custom_files"}, v_custom_idx{"custom_idx"}, v_custom_snd{"custom_snd"},
    v_custom_buf{"custom_buf"}, v_custom_is_stream{"custom_is_stream"}, v_dev_mode{"dev_mode"},
    v_dev_file{"dev_file"}, v_online_url{"online_url"}, v_online_key{"online_key"},
    v_online_reqs{"online_reqs"}, v_online_top{"online_top"}, v_online_state{"online_state"},
    v_stage_clean{"stage_clean"}, v_mode{"mode"}, v_stage_pick{"stage_pick"}, v_select_row{"select_row"},
    v_cur_stage{"cur_stage"}, v_path{"path"}, v_new_veh{"new_veh"}, v_stage_times{"stage_times"},
    v_run_score{"run_score"}, v_run_time{"run_time"}, v_crashes{"crashes"}, v_run_dist{"run_dist"},
    v_difficulty{"difficulty"}, v_run_time_left{"run_time_left"}, v_siren_on{"siren_on"}, v_theme{"theme"},
    v_music_snd{"music_snd"}, v_ending{"ending"}, v_result_ok{"result_ok"}, v_bg_far_off{"bg_far_off"},
    v_bg_near_off{"bg_near_off"}, v_eng{"eng"}, v_segs{"segs"}, v_cars{"cars"}, v_build_water{"build_water"},
    v_build_goal{"build_goal"}, v_blink_on{"blink_on"};

const char* const kCaption = "FLINTOP: Vexra";

}  // namespace

void tws_Object_obj_boot_Create_0(EVENT_PARAMS)
{
    // frame.line holds the script line for the stack trace, so it is set before the calls it
    // covers. Several statements can share one number, and the numbers skip.
    SQFStackTrace frame("tws_Object_obj_boot_Create_0", 1);
    // 1. The runner's state the whole game assumes.
    Call(self, other, f_surface_resize, BuiltinValue(self, b_application_surface), 320, 224);
    // With filtering off, texels are not blended when scaled, which keeps the edges of the 320 by
    // 224 picture hard.
    Call(self, other, f_gpu_set_tex_filter, false);
    Call(self, other, f_gpu_set_tex_repeat, false);
    // Circles become polygons of 24 sides, one every 15 degrees.
    Call(self, other, f_draw_set_circle_precision, 24);
    Call(self, other, f_audio_falloff_set_model, 0);
    Call(self, other, f_audio_master_gain, 1);
    frame.line = 2;
    SetGlobal(v_input_lock, false);
    SetGlobal(v_pad_ok, false);
    SetGlobal(v_music_on, true);
    SetGlobal(v_pad_slot, -1);
    frame.line = 3;
    Run(self, other, tws_Script_input_defaults);
    Run(self, other, tws_Script_font_init);
    Run(self, other, tws_Script_lang_init);
    // Needs lang_init first, because the vehicle, award and cheat records look up their texts
    // while being made. This first build makes them available to the steps before the settings are
    // read.
    Run(self, other, tws_Script_lang_defs_rebuild);
    Run(self, other, tws_Script_fog_init);
    Run(self, other, tws_Script_track_init);
    frame.line = 9;
    // The constructor is fetched through the global award_toast_state, so that global must be
    // bound before this event runs.
    SetGlobal(v_aw_toast, New(self, other, v_award_toast_state, 0, 0));
    SetGlobal(v_name_mode, 0);
    frame.line = 11;
    Run(self, other, tws_Script_profile_init);
    Run(self, other, tws_Script_net_init);
    Run(self, other, tws_Script_chase_init);
    Run(self, other, tws_Script_audio_init);
    Run(self, other, tws_Script_video_init);
    Run(self, other, tws_Script_touch_init);
    frame.line = 12;
    SetGlobal(v_paused, false);
    SetGlobal(v_pause_cheats, false);
    SetGlobal(v_pause_csel, 0);
    SetGlobal(v_pause_centry, Str(""));
    SetGlobal(v_popups, Array(self, other));
    frame.line = 13;
    SetGlobal(v_custom_dir, Str(""));
    SetGlobal(v_custom_files, Array(self, other));
    // custom_files is still empty, so even 0 would be no valid position in it; -1 cannot be
    // mistaken for the first entry.
    SetGlobal(v_custom_idx, -1);
    SetGlobal(v_custom_snd, -1);
    SetGlobal(v_custom_buf, -1);
    SetGlobal(v_custom_is_stream, true);
    frame.line = 14;
    SetGlobal(v_dev_mode, false);
    SetGlobal(v_dev_file, Str(""));
    frame.line = 15;
    SetGlobal(v_online_url, Str(""));
    SetGlobal(v_online_key, Str(""));
    // A ds_map is a handle that is not garbage collected. Running this event again would make a
    // second map and lose the handle of the first.
    SetGlobal(v_online_reqs, Call(self, other, f_ds_map_create));
    SetGlobal(v_online_top, Array(self, other));
    SetGlobal(v_online_state, Array(self, other));
    // Gives online_top and online_state one entry per cup, so both stay indexable by cup: a count
    // of 4 yields entries 0 to 3. Each pass makes a new array, so no two cups share a list.
    for (QFRValue i = 0; i < Run(self, other, tws_Script_cup_count); ++i) {
        Call(self, other, f_array_push, Global(v_online_top), Array(self, other));
        Call(self, other, f_array_push, Global(v_online_state), 0);
    }
    frame.line = 16;
    Run(self, other, tws_Script_cheat_init);
    SetGlobal(v_stage_clean, true);
    frame.line = 18;
    // Start values assigned below this call win over anything it reads: difficulty, for one, is
    // set to 1 further down regardless.
    Run(self, other, tws_Script_save_load);
    frame.line = 19;
    // The same pair in the same order as lang_apply, but without its clamp and its save_store. The
    // records built earlier hold texts of the language before loading, so they are made again once
    // the cache is renewed.
    Run(self, other, tws_Script_lang_cache);
    Run(self, other, tws_Script_lang_defs_rebuild);
    frame.line = 20;
    Run(self, other, tws_Script_pad_log_devices);
    Run(self, other, tws_Script_video_apply);
    frame.line = 22;
    SetGlobal(v_mode, 0);
    SetGlobal(v_stage_pick, 0);
    SetGlobal(v_select_row, 0);
    SetGlobal(v_cur_stage, 0);
    // Unlike the empty arrays around it, path is given a first element, 0, the same number as
    // cur_stage.
    SetGlobal(v_path, Array(self, other, 0));
    SetGlobal(v_new_veh, -1);
    SetGlobal(v_stage_times, Array(self, other));
    SetGlobal(v_run_score, 0);
    SetGlobal(v_run_time, 0);
    SetGlobal(v_crashes, 0);
    SetGlobal(v_run_dist, 0);
    SetGlobal(v_difficulty, 1);
    frame.line = 23;
    SetGlobal(v_run_time_left, Run(self, other, tws_Script_stage_time_start));
    // vehicle_build has run by now inside lang_defs_rebuild, so the choice of vehicle 0 follows
    // the last rebuild of the records.
    Run(self, other, tws_Script_vehicle_set, 0);
    Run(self, other, tws_Script_vehicle_guard);
    SetGlobal(v_siren_on, false);
    Run(self, other, tws_Script_sky_event_reset);
    frame.line = 27;
    // "coast" matches none of the eight compared ids and is reached as the fallback. Water side 0
    // skips both water branches, so no water fields are added. theme_set has already stored this
    // palette in the same global; the assignment repeats it.
    SetGlobal(v_theme, Run(self, other, tws_Script_theme_set, "coast", 0, Undefined()));
    frame.line = 28;
    // Stores only a reference to the sound; nothing is played here.
    SetGlobal(v_music_snd, AssetRef(kAssetSound, kSndRaceMusic));
    SetGlobal(v_ending, -1);
    SetGlobal(v_result_ok, false);
    SetGlobal(v_bg_far_off, 0);
    SetGlobal(v_bg_near_off, 0);
    SetGlobal(v_eng, -1);
    SetGlobal(v_segs, Array(self, other));
    SetGlobal(v_cars, Array(self, other));
    SetGlobal(v_build_water, 0);
    SetGlobal(v_build_goal, 0);
    SetGlobal(v_blink_on, true);
    frame.line = 29;
    QFTWS_window_set_caption(kCaption);
    // Runs after segs and cars have become empty arrays and the theme is set.
    Run(self, other, tws_Script_player_reset);
    frame.line = 31;
    // Comes last because the title room relies on globals set above; the runner changes rooms only
    // after the event has ended.
    Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomTitle));
}
