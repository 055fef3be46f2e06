// Road rendering and the HUD: the road model, the fog table, the sprite font and the
// video settings.
#pragma once

#include "support/game_support.h"

// scr_road: the road model.
DECLARE_SCRIPT(tws_Script_road_reset);
DECLARE_SCRIPT(tws_Script_road_last_y);
DECLARE_SCRIPT(tws_Script_road_add_segment);
DECLARE_SCRIPT(tws_Script_road_add_road);
DECLARE_SCRIPT(tws_Script_road_sprite_medium);
DECLARE_SCRIPT(tws_Script_road_add_sprite);
DECLARE_SCRIPT(tws_Script_road_find_segment);
DECLARE_SCRIPT(tws_Script_fog_init);
DECLARE_SCRIPT(tws_Script_font_init);
DECLARE_SCRIPT(tws_Script_video_init);
DECLARE_SCRIPT(tws_Script_video_apply);

constexpr int kSegmentLength = 200;               // world units along the road per segment
constexpr int kSprCheckpoint = 33;                // the banner that may also stand in tunnels
constexpr int kSprFont = 49;                      // the sprite font's 62 glyphs, 6 pixels wide
constexpr int kShaderDotMatrix = 1;               // filter 5
constexpr int kShaderSixteenBit = 4;              // filter 4
