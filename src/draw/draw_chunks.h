// The drawing chunks of the game data file as the chunk walk hands them over (sprites,
// fonts; effect definitions are effect_defs.h), and the drawing colour and coordinate
// fix-up state.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"
#include "draw/effect_defs.h"                  // EffectDefs_Load

// The sprite list's (sprite_list.cpp): empties the list; reads SPRT, refusing a damaged chunk.
void Sprite_Init();
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// The font list (draw/font_pages.h): Font_Init empties it, Font_Load fills it from the
// FONT chunk in the records of the header's format version (defined with the game
// file's reader, which knows that version; Font_LoadChunk does the reading).
void Font_Init();
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

// The drawing colour a game starts with (colour word, red lowest): the options chunk
// sets it with the current colour (Draw_Color), game preparation copies it back.
extern uint32_t g_InitialDrawColour;
// Coordinate fix-up scales of primitive drawing; the options chunk zeroes them unless
// legacy primitive drawing is on.
extern float g_CoordFixScaleX;
extern float g_CoordFixScaleY;
