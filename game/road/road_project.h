// The road's projection and painters as the frame calls them, beside their scripts
// (in scr_road): compiled code's calls with plain reals, no argument list made.
#pragma once

#include "support/game_support.h"

// road_project's work for a camera of plain reals: the point projected in reals (true)
// when its own fields are plain reals and the five it writes hold plain values, with
// frame's lines as the script's; false, with nothing done, for any other point, which
// the script then takes the whole way. Out, where asked for: the figures stored, as
// reads of them give them back.
struct ProjectedReals {
    double scale, sx, sy, sw;
};
bool RoadProjectReals(SQFStackTrace& frame, const QFRValue& p, double camX, double camY, double camZ,
                      ProjectedReals* out = nullptr);

// merge_colour: three plain reals go to the built-in's direct entry while the table
// holds the built-in's own routine; anything else through the table.
QFRValue MergeColour(CInstance* self, CInstance* other, const QFRValue& a, const QFRValue& b, const QFRValue& amount);

// draw_quad, draw_wall and draw_band called with the script's arguments: when every one
// is a plain real, their strip is made from the reals under the script's own frame;
// otherwise the script is called with them.
void DrawQuad(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue& x1, const QFRValue& y1,
              const QFRValue& w1, const QFRValue& x2, const QFRValue& y2, const QFRValue& w2);
void DrawWall(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue& x1, const QFRValue& ya1,
              const QFRValue& yb1, const QFRValue& x2, const QFRValue& ya2, const QFRValue& yb2);
void DrawBand(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue& y1, const QFRValue& xa1,
              const QFRValue& xb1, const QFRValue& y2, const QFRValue& xa2, const QFRValue& xb2);

// draw_rectangle_colour of one colour, filled, called by typed code with reals: to the
// built-in's direct entry while the table holds its own routine.
void FillRectOfReals(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, double colour);
// The same with the script's values: plain reals as above, anything else through the
// table (FillRectThroughTable).
void FillRectThroughTable(CInstance* self, CInstance* other, const QFRValue& x1, const QFRValue& y1,
                          const QFRValue& x2, const QFRValue& y2, const QFRValue& colour);
[[gnu::always_inline]] inline void FillRect(CInstance* self, CInstance* other, const QFRValue& x1, const QFRValue& y1,
                                            const QFRValue& x2, const QFRValue& y2, const QFRValue& colour)
{
    if (AllPlainReals({&x1, &y1, &x2, &y2, &colour})) [[likely]]
        FillRectOfReals(self, other, x1.val, y1.val, x2.val, y2.val, colour.val);
    else
        FillRectThroughTable(self, other, x1, y1, x2, y2, colour);
}

// draw_scaled called with all twelve of the script's arguments, and its result; an
// undefined alpha or limit (the script's default) goes to the script itself.
bool DrawScaled(CInstance* self, CInstance* other, const QFRValue& spr, const QFRValue& frm, const QFRValue& scale,
                const QFRValue& x, const QFRValue& y, const QFRValue& ax, const QFRValue& ay, const QFRValue& clip,
                const QFRValue& alpha, const QFRValue& top, const QFRValue& left, const QFRValue& right);

// draw_scaled called by typed code: the sprite a value, every other argument a real.
bool DrawScaledOfReals(CInstance* self, CInstance* other, const QFRValue& spr, double frm, double scale, double x,
                       double y, double ax, double ay, double clip, double alpha, double top, double left, double right);

// sprite_get_width and sprite_get_height: for a reference to a sprite that exists, its
// figure as the built-in gives it, read straight from the sprite while the table holds
// the built-in's own routine; anything else through the table, where the built-in's
// conversions and errors are.
QFRValue SpriteWidth(CInstance* self, CInstance* other, const QFRValue& spr);
QFRValue SpriteHeight(CInstance* self, CInstance* other, const QFRValue& spr);
