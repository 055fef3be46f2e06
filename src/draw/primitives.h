// The 2D primitives: points, lines, wide lines, triangles, rectangles, ellipses,
// rounded rectangles, arrows, buttons, health bars and script-built primitives, all
// written into the renderer's vertex batch with the solid white texture; and clears.
// Colours are colour words (red lowest) whose alpha byte is replaced by Draw_Alpha.
#pragma once

#include <cstdint>

#include "gfx/vertex_batch.h"

struct QFTPageEntry;

constexpr int kMaxPrimVerts = 1001;

extern int g_PrimType;                            // 1..6 at begin
extern int g_PrimTexture;                         // -1: none
extern QFTPageEntry* g_pPrimTPE;
extern float g_PrimTexturewidth, g_PrimTextureheight;
extern int g_NumPrims;
extern TexturedVertex prim_v[kMaxPrimVerts];

// Clears of the current target; each flushes the batch first.
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_Clear_Alpha(uint32_t colour, float alpha);
void GR_Draw_Clear_Depth(float depth);
void GR_Draw_Clear_Stencil(int value);
void GR_Draw_Clear_Ext(bool doColour, uint32_t colour, bool doDepth, float depth, bool doStencil, int stencil);

void QFTWS_draw_point(float x, float y);
void QFTWS_draw_point_ext(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width);
void GR_Draw_Line_Width_Ext(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Ext(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                          uint32_t c3, bool outline);
void QFTWS_draw_rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void GR_Draw_Rectangle_Ext(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                           uint32_t c4, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_Circle_Ext(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Ext(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
// cornerW and cornerH are the full size of a corner's ellipse.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerW, float cornerH, bool outline);
void GR_Draw_RoundRect_Ext(float x1, float y1, float x2, float y2, float cornerW, float cornerH, uint32_t centre,
                           uint32_t edge, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// direction 1 shrinks from the left, 2 towards the top, 3 towards the bottom, else from the right.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);

// A script-built primitive of kind 1..6 with a texture id (-1 none) or a page entry.
void GR_Draw_Primitive_Begin(int kind, int texture);
void GR_Draw_Primitive_Begin(int kind, QFTPageEntry* page);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Color(float x, float y, uint32_t colour, float alpha);
// count vertices of one colour and alpha at xy[0], xy[1], xy[2]...: the same as that
// many GR_Draw_Vertex_Color calls, the colour word made once.
void GR_Draw_Vertices_Color(const float* xy, int count, uint32_t colour, float alpha);
// A two-triangle strip of four vertices of one colour and alpha, no texture: the same
// as GR_Draw_Primitive_Begin(ePT_TriangleStrip, -1), GR_Draw_Vertices_Color(xy, 4,
// colour, alpha) and GR_Draw_Primitive_End(), the builder left as they leave it. The
// road paints its ground in such strips.
void GR_Draw_Strip_Color(const float (&xy)[8], uint32_t colour, float alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Color(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_Primitive_End();
