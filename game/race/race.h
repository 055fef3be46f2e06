// The race: the race object, the player car, the vehicles, the traffic and the chase.
#pragma once

#include "support/game_support.h"

// scr_chase: the chase state as the boot resets it.
DECLARE_SCRIPT(tws_Script_chase_init);

// scr_vehicle: the six vehicles and which of them may be chosen.
DECLARE_SCRIPT(tws_Script_vehicle_record);
DECLARE_SCRIPT(tws_Script_vehicle_build);
DECLARE_SCRIPT(tws_Script_vehicle_make);
DECLARE_SCRIPT(tws_Script_vehicle_get);
DECLARE_SCRIPT(tws_Script_vehicle_set);
DECLARE_SCRIPT(tws_Script_vehicle_top_max);
DECLARE_SCRIPT(tws_Script_vehicle_tag);
DECLARE_SCRIPT(tws_Script_vehicle_frame);
DECLARE_SCRIPT(tws_Script_vehicle_unlocked);
DECLARE_SCRIPT(tws_Script_vehicle_open_list);
DECLARE_SCRIPT(tws_Script_vehicle_unlocked_by);
DECLARE_SCRIPT(tws_Script_vehicle_guard);

// scr_player: the player car, its driving, crashes, outro, sprite and anchor.
DECLARE_SCRIPT(tws_Script_player_car);
DECLARE_SCRIPT(tws_Script_player_reset);
DECLARE_SCRIPT(tws_Script_player_max_speed);
DECLARE_SCRIPT(tws_Script_player_update);
DECLARE_SCRIPT(tws_Script_player_check_scenery);
DECLARE_SCRIPT(tws_Script_player_crash);
DECLARE_SCRIPT(tws_Script_player_recover);
DECLARE_SCRIPT(tws_Script_player_outro);
DECLARE_SCRIPT(tws_Script_sprite_pick);
DECLARE_SCRIPT(tws_Script_screen_anchor);
DECLARE_SCRIPT(tws_Script_player_sprite);
DECLARE_SCRIPT(tws_Script_player_anchor);

// obj_race's methods.
DECLARE_SCRIPT(tws_Script_show_msg);
DECLARE_SCRIPT(tws_Script_race_advance);
void tws_Object_obj_race_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_race_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_race_Draw_0(CInstance* self, CInstance* other);

// scr_traffic, scr_player's drawing, scr_chase, scr_pause: what the race calls of them.
DECLARE_SCRIPT(tws_Script_traffic_init);
DECLARE_SCRIPT(tws_Script_traffic_update);
DECLARE_SCRIPT(tws_Script_traffic_horn_dodge);
DECLARE_SCRIPT(tws_Script_traffic_clear_around);
DECLARE_SCRIPT(tws_Script_player_draw);
DECLARE_SCRIPT(tws_Script_chase_on);
DECLARE_SCRIPT(tws_Script_chase_player_is_runner);
DECLARE_SCRIPT(tws_Script_chase_bot_update);
DECLARE_SCRIPT(tws_Script_chase_lane_free);
DECLARE_SCRIPT(tws_Script_chase_bot_traffic);
DECLARE_SCRIPT(tws_Script_chase_heli_draw);
DECLARE_SCRIPT(tws_Script_chase_vehicle_for);
DECLARE_SCRIPT(tws_Script_chase_begin);
DECLARE_SCRIPT(tws_Script_chase_ram);
DECLARE_SCRIPT(tws_Script_chase_finish);
DECLARE_SCRIPT(tws_Script_race_pause_begin);
DECLARE_SCRIPT(tws_Script_race_pause_step);
DECLARE_SCRIPT(tws_Script_race_pause_draw);

// Sprites of the vehicles (body, lights) by catalogue index.
constexpr int kSprSportBody = 28, kSprSportLamp = 27;
constexpr int kSprGreenBody = 30, kSprGreenLamp = 29;
constexpr int kSprPatrolBody = 32, kSprPatrolLamp = 31;
constexpr int kSprBikeBody = 19, kSprBikeLamp = 18;
constexpr int kSprTimeBody = 40, kSprTimeLamp = 39;
constexpr int kSprV12Body = 62, kSprV12Lamp = 61;

// Sounds of the race.
constexpr int kSndBeep = 21;
constexpr int kSndTurbo = 22;
constexpr int kSndChime = 23;
constexpr int kSndCrash = 25;
constexpr int kSndEngine = 26;
constexpr int kSndGear = 27;
constexpr int kSndGo = 28;
constexpr int kSndHorn = 29;
constexpr int kSndWarp = 31;
constexpr int kSndResetBuzz = 32;
constexpr int kSndGesture = 34;
constexpr int kSndSiren = 35;
constexpr int kSndRumble = 36;
constexpr int kSndTimeUp = 37;

// Kinds of run (global.mode).
constexpr int kModeCup = 0, kModeSingle = 1, kModeLan = 2, kModeChase = 3;

constexpr double kRefSpeed = 12000;   // road units per second: high-gear top of top factor 1
