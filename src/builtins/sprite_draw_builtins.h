// Sprite drawing built-ins: a sprite frame whole, scaled and rotated, as a part,
// stretched, tiled over the room, distorted to four points, or with the calling
// instance's own image settings.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

void InitSpriteDrawFunctions();

// Direct entries of compiled code. A negative subimage takes the instance's image
// index, and is an error when self is not an instance.
void QFTWS_draw_self(CInstance* self);
void QFTWS_draw_sprite(CInstance* self, int32_t sprite, float subimage, float x, float y);
void QFTWS_draw_sprite_ext(CInstance* self, int32_t sprite, float subimage, float x, float y, float xscale,
                           float yscale, float rotation, uint32_t colour, float alpha);
void QFTWS_draw_sprite_part(CInstance* self, int32_t sprite, float subimage, float left, float top, float width,
                            float height, float x, float y);
// draw_sprite_part_ext's own draw once its arguments are read, as F_DrawSpritePartExt
// does it: a negative subimage takes an instance's image index (and is passed on for
// anything else), a missing sprite draws nothing and a vector or skeleton one is
// refused with the built-in's message. The game's code calls it only while the table
// holds the built-in's routine, so that the call is the table's call.
void DrawSpritePartExtOfFigures(CInstance* self, int32_t sprite, float subimage, float left, float top, float width,
                                float height, float x, float y, float xscale, float yscale, uint32_t colour,
                                float alpha);
void F_DrawSpritePartExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
