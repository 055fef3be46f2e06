// Road rendering and the HUD: the fog table, the sprite font and the video settings.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_fog_init);
DECLARE_SCRIPT(tws_Script_font_init);
DECLARE_SCRIPT(tws_Script_video_init);
DECLARE_SCRIPT(tws_Script_video_apply);

constexpr int kSprFont = 49;                      // the sprite font's 62 glyphs, 6 pixels wide
constexpr int kShaderDotMatrix = 1;               // filter 5
constexpr int kShaderSixteenBit = 4;              // filter 4
