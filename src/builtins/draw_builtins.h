// Primitive drawing built-ins: points, lines, rectangles, rounded rectangles,
// triangles, circles, ellipses, arrows, buttons, health bars, paths, the circle
// precision and script-built primitives. They only convert their arguments; the
// drawing front end keeps the colour, alpha, precision and the primitive builder.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Registers every drawing built-in of the graphics area: primitives, colour and
// drawing state, sprite drawing, text, font and texture rows, in that order.
void InitDrawingFunctions();

void InitPrimitiveDrawFunctions();

// ---- direct entries
// The script-built primitive as compiled code builds it from plain numbers: each does
// what its built-in does with such arguments (a kind, floats, a colour). Compiled code
// calls them only while the table holds the built-ins' own routines, below: a built-in
// another part has replaced (Function_Replace) is called through the table, as a
// script calls it.
void QFTWS_draw_primitive_begin(int32_t kind);
void QFTWS_draw_vertex_colour(float x, float y, uint32_t colour, float alpha);
void QFTWS_draw_primitive_end();
void F_DrawPrimitiveBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawVertexColor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawPrimitiveEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// draw_rectangle_colour: the corners' colours top-left, top-right, bottom-right,
// bottom-left; its built-in is F_DrawRectangleExt.
void QFTWS_draw_rectangle_colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                                 uint32_t c4, bool outline);
void F_DrawRectangleExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
