// The traffic: its record, lane geometry and segment buckets, set-up, gap keeping, lane
// requests, respawn, step, reactions and upkeep (scr_traffic), and the player car's
// drawing (scr_player).
#pragma once

#include "support/game_support.h"

// scr_traffic: the record, lanes and buckets.
DECLARE_SCRIPT(tws_Script_traffic_car);
DECLARE_SCRIPT(tws_Script_traffic_make);
DECLARE_SCRIPT(tws_Script_traffic_attach);
DECLARE_SCRIPT(tws_Script_traffic_detach);
DECLARE_SCRIPT(tws_Script_traffic_clear_line);
DECLARE_SCRIPT(tws_Script_lane_offset);
DECLARE_SCRIPT(tws_Script_lane_nearest);
DECLARE_SCRIPT(tws_Script_vehicle_half_width);
// Set-up, gaps and lane requests, respawn.
DECLARE_SCRIPT(tws_Script_traffic_init);
DECLARE_SCRIPT(tws_Script_traffic_wall_offsets);
DECLARE_SCRIPT(tws_Script_traffic_gap_exists);
DECLARE_SCRIPT(tws_Script_traffic_gap_after_move);
DECLARE_SCRIPT(tws_Script_traffic_lane_clear);
DECLARE_SCRIPT(tws_Script_traffic_request_lane);
DECLARE_SCRIPT(tws_Script_ahead_group);
DECLARE_SCRIPT(tws_Script_traffic_ahead_group);
DECLARE_SCRIPT(tws_Script_traffic_force_gap);
DECLARE_SCRIPT(tws_Script_traffic_respawn);
// The step and the reactions.
DECLARE_SCRIPT(tws_Script_traffic_update);
DECLARE_SCRIPT(tws_Script_car_ahead_info);
DECLARE_SCRIPT(tws_Script_traffic_car_ahead);
DECLARE_SCRIPT(tws_Script_traffic_try_overtake);
DECLARE_SCRIPT(tws_Script_traffic_horn_dodge);
DECLARE_SCRIPT(tws_Script_siren_active);
DECLARE_SCRIPT(tws_Script_traffic_yield_to_siren);
DECLARE_SCRIPT(tws_Script_traffic_spot_free);
// Upkeep.
DECLARE_SCRIPT(tws_Script_traffic_resolve_overlaps);
DECLARE_SCRIPT(tws_Script_traffic_rebucket);
DECLARE_SCRIPT(tws_Script_traffic_clear_around);

// scr_player: the player car's drawing and its effects.
DECLARE_SCRIPT(tws_Script_player_draw);
DECLARE_SCRIPT(tws_Script_player_warp_glow);
DECLARE_SCRIPT(tws_Script_player_gesture_draw);

// Sprites of the traffic and of the car's effects.
constexpr int kSprTrafficCar = 135, kSprTrafficTruck = 136;
constexpr int kSprCarSignal = 22;      // the player car's turn-signal light
constexpr int kSprGesture = 47;
constexpr int kSprFlame = 48;
constexpr int kSprWarpGlow = 79;
constexpr int kSprPuff = 123;          // smoke and dust
constexpr int kSprSpark = 125;
constexpr int kSprStreak = 131;

// Sounds of the traffic.
constexpr int kSndClosePass = 24;

constexpr double kLaneStep = 0.6666666666666666;  // road half-widths between lane centres
