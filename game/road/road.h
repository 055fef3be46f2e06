// Road rendering and the HUD: the road model, the fog table, the road renderer (projection
// and painters, segments, background, tunnels, the frame), the sprite font and the video
// settings.
#pragma once

#include "support/game_support.h"

// scr_road: the road model.
DECLARE_SCRIPT(tws_Script_road_reset);
DECLARE_SCRIPT(tws_Script_road_last_y);
DECLARE_SCRIPT(tws_Script_road_add_segment);
DECLARE_SCRIPT(tws_Script_road_add_road);
DECLARE_SCRIPT(tws_Script_road_sprite_medium);
DECLARE_SCRIPT(tws_Script_roadside_sprite);
DECLARE_SCRIPT(tws_Script_road_add_sprite);
DECLARE_SCRIPT(tws_Script_road_find_segment);
DECLARE_SCRIPT(tws_Script_fog_init);

// The road renderer: projection and painters, the segment painter, the background, the
// tunnels and the frame.
DECLARE_SCRIPT(tws_Script_road_project);
DECLARE_SCRIPT(tws_Script_draw_quad);
DECLARE_SCRIPT(tws_Script_draw_wall);
DECLARE_SCRIPT(tws_Script_draw_band);
DECLARE_SCRIPT(tws_Script_draw_scaled);
DECLARE_SCRIPT(tws_Script_road_draw_segment);
DECLARE_SCRIPT(tws_Script_road_draw_background);
DECLARE_SCRIPT(tws_Script_road_draw_tunnel);
DECLARE_SCRIPT(tws_Script_road_render);
DECLARE_SCRIPT(tws_Script_font_init);
DECLARE_SCRIPT(tws_Script_video_init);
DECLARE_SCRIPT(tws_Script_video_apply);
DECLARE_SCRIPT(tws_Script_video_filter_label);
DECLARE_SCRIPT(tws_Script_video_filter_name);
DECLARE_SCRIPT(tws_Script_video_filter_desc);
DECLARE_SCRIPT(tws_Script_video_overlay_draw);
DECLARE_SCRIPT(tws_Script_video_post_draw);

constexpr int kSegmentLength = 200;               // world units along the road per segment
constexpr int kRoadHalfWidth = 2200;             // world units from the centre line to a road edge
constexpr double kCameraDepth = 0.8390996311772801;  // 1 / tan 50 degrees: the view's half-angle
constexpr double kCarAhead = 1750;                // the player's (and a rival's) car stands this far ahead of its camera
constexpr double kNoLimit = 16000;                // a tunnel window's side that clips nothing
constexpr double kSpriteWorld = 2400;             // a point's scale times this: a sprite's drawing scale
constexpr double kTunnelHeight = 150;             // in sprite units: the tunnel's inner height
constexpr double kTunnelHalfWidth = 1.28;         // in road half-widths
constexpr int kTunnelDark = 0x100C0A;             // the darkness inside tunnels, fog target there
constexpr int kSprTurnSignal = 22;                // traffic cars' blinking signal light
constexpr int kSprRivalPointer = 68;              // the marker over the rival car
constexpr int kSprCheckpoint = 33;                // the banner that may also stand in tunnels
constexpr int kSprFont = 49;                      // the sprite font's 62 glyphs, 6 pixels wide
constexpr int kShaderDotMatrix = 1;               // filter 5
constexpr int kSprRouteNode = 42;                 // route-map node, white so that a tint shows
constexpr int kSprLcdCells = 64;                  // cell-grid tile of filters 3 and 5
constexpr int kSprScanlines = 85;                 // line tile of filters 1 and 2
constexpr int kSprStartingLights = 128;           // three phases of two blink frames, 148 px wide
constexpr int kSprCrtOverlay = 139;               // filter 1's curve, mask and vignette, 320 x 224
constexpr int kShaderSixteenBit = 4;              // filter 4

