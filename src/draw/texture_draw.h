// Drawing texture-table entries and texture page entries as textured quads through the
// vertex batch: plain, at four corners, stretched, scaled and rotated, parts, parts with
// corner colours, and tiled. Colours are 0xBBGGRR words, alpha 0..1, angles in radians.
// Every member answers false when its texture cannot be had (an id that is not ready,
// a page entry whose texture has neither its own nor a lent texture).
#pragma once

#include <cstdint>

// Whether the camera drawing now has plain 2-D matrices (no camera counts as 2-D): a
// page entry is not tiled under any other. Set by the camera manager; null: 2-D.
extern bool (*g_pActiveCameraIs2D)();

struct Texture;
struct QFTPageEntry;

bool GR_Texture_Draw_Simple(int32_t id, float x, float y);
bool GR_Texture_Draw_Simple(QFTPageEntry* page, float x, float y);
bool GR_Texture_Draw_Pos(QFTPageEntry* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha);
bool GR_Texture_Draw_Stretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Texture_Draw(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha);
bool GR_Texture_Draw(QFTPageEntry* page, float xorig, float yorig, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part(int32_t id, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part(QFTPageEntry* page, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Part_Color(int32_t id, float left, float top, float width, float height, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
bool GR_Texture_Draw_Part_Color(QFTPageEntry* page, float left, float top, float width, float height, float x,
                                float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float alpha);
bool GR_Texture_Draw_Tiled(int32_t id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float rleft, float rtop, float rwidth, float rheight,
                           uint32_t colour, float alpha);
bool GR_Texture_Draw_Tiled(QFTPageEntry* page, float xorig, float yorig, float x, float y, float xscale,
                           float yscale, bool htiled, bool vtiled, float rleft, float rtop, float rwidth,
                           float rheight, uint32_t colour, float alpha);
// One quad of a GPU texture: corners top-left, top-right, bottom-right, bottom-left,
// texture rectangle (u0, v0)-(u1, v1) and a colour per corner (alpha in the top byte).
void DrawIt_Color(Texture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4);
