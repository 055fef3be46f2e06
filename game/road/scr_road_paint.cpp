// Of the road unit: scr_road's global script binds the functions of this file.
// scr_road_paint: the road's projection and its painters. road_project turns a world
// point of the road into screen coordinates for the camera; draw_quad, draw_wall and
// draw_band fill one four-cornered shape as a two-triangle strip; draw_scaled draws a
// sprite frame at a scale, cropped against the line below which nearer road hides it
// and against a tunnel's opening.
#include <initializer_list>

#include "builtins/colour_builtins.h"
#include "builtins/draw_builtins.h"
#include "builtins/sprite_draw_builtins.h"
#include "builtins/sprite_resource_builtins.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "road/road.h"
#include "road/road_project.h"
#include "script/builtin_args.h"

namespace {

GameFunc f_merge_colour{"merge_colour"}, f_draw_rectangle_colour{"draw_rectangle_colour"}, f_draw_primitive_begin{"draw_primitive_begin"},
    f_draw_vertex_colour{"draw_vertex_colour"}, f_draw_primitive_end{"draw_primitive_end"},
    f_sprite_get_width{"sprite_get_width"}, f_sprite_get_height{"sprite_get_height"},
    f_draw_sprite_part_ext{"draw_sprite_part_ext"};

GameVar v_wx{"wx"}, v_wy{"wy"}, v_wz{"wz"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"}, v_scale{"scale"}, v_camz{"camz"};

constexpr int kTriangleStrip = 5;

// Four vertices of one colour at full opacity, as one strip: two triangles, through the
// built-in table.
template <class Figure>
void StripThroughTable(CInstance* self, CInstance* other, const Figure& colour, const Figure (&xy)[8])
{
    Call(self, other, f_draw_primitive_begin, kTriangleStrip);
    for (int i = 0; i < 8; i += 2) Call(self, other, f_draw_vertex_colour, xy[i], xy[i + 1], colour, 1);
    Call(self, other, f_draw_primitive_end);
}

// A colour given as a real, as the drawing built-ins convert their colour arguments.
uint32_t ColourOfReal(double colour)
{
    RValue arg;
    arg.val = colour;
    arg.flags = 0;
    arg.kind = VALUE_REAL;
    return uint32_t(ArgInt32(&arg, 0));
}

// The same strip from plain reals: to the built-ins' direct entries, with the
// conversions the built-ins make of them, while the table holds their own routines.
void StripOfReals(CInstance* self, CInstance* other, double colour, const double (&xy)[8])
{
    if (TableHolds(f_draw_primitive_begin, F_DrawPrimitiveBegin) && TableHolds(f_draw_vertex_colour, F_DrawVertexColor) &&
        TableHolds(f_draw_primitive_end, F_DrawPrimitiveEnd)) [[likely]] {
        const uint32_t c = ColourOfReal(colour);
        float corners[8];
        for (int i = 0; i < 8; ++i) corners[i] = float(xy[i]);
        QFTWS_draw_primitive_begin(kTriangleStrip);
        GR_Draw_Vertices_Color(corners, 4, c, 1.0f);
        QFTWS_draw_primitive_end();
        return;
    }
    StripThroughTable(self, other, colour, xy);
}

void Strip(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue (&xy)[8])
{
    if (AllPlainReals({&colour, &xy[0], &xy[1], &xy[2], &xy[3], &xy[4], &xy[5], &xy[6], &xy[7]})) [[likely]] {
        StripOfReals(self, other, colour.val,
                     {xy[0].val, xy[1].val, xy[2].val, xy[3].val, xy[4].val, xy[5].val, xy[6].val, xy[7].val});
        return;
    }
    StripThroughTable(self, other, colour, xy);
}

// The sprite a reference names when it is one to a sprite that exists.
const CSprite* ExistingSprite(const QFRValue& spr)
{
    return spr.Kind() == VALUE_REF && RefType(spr) == REF_SPRITE ? Sprite_Data(RefIndex(spr)) : nullptr;
}

// draw_sprite_part_ext of a sprite reference in the table and a frame at or above 0,
// the rest plain reals: to the built-in's own draw, with the conversions the built-in
// makes of them, while the table holds its own routine; anything else through the
// table, where its checks and messages are. sprite is the one spr names where the caller has found
// it, with nothing run since; null has it looked up here. Inline, as the draw below it:
// the roadside calls it some 150 times a frame.
[[gnu::always_inline]] inline void SpritePartOfReals(CInstance* self, CInstance* other, const QFRValue& spr, const CSprite* sprite,
                       const QFRValue& frm, double left, double top, double width, double height, double x, double y,
                       double xscale, double yscale, double colour, double alpha)
{
    if (sprite == nullptr) sprite = ExistingSprite(spr);
    if (sprite != nullptr && IsPlainReal(frm) && frm.val >= 0 &&
        TableHolds(f_draw_sprite_part_ext, F_DrawSpritePartExt)) [[likely]] {
        DrawSpritePartExtOfFigures(self, RefIndex(spr), float(frm.val), float(left), float(top), float(width),
                                   float(height), float(x), float(y), float(xscale), float(yscale),
                                   ColourOfReal(colour), float(alpha));
        return;
    }
    Call(self, other, f_draw_sprite_part_ext, spr, frm, left, top, width, height, x, y, xscale, yscale, colour, alpha);
}

// Whether the table holds both size queries' own routines: an existing sprite's size
// is then read from the sprite itself, and no code runs between the two reads.
bool SizeQueriesHeld()
{
    return TableHolds(f_sprite_get_width, F_SpriteGetWidth) && TableHolds(f_sprite_get_height, F_SpriteGetHeight);
}

}  // namespace

QFRValue SpriteWidth(CInstance* self, CInstance* other, const QFRValue& spr)
{
    const CSprite* sprite = ExistingSprite(spr);
    if (sprite != nullptr && TableHolds(f_sprite_get_width, F_SpriteGetWidth)) [[likely]]
        return QFRValue(double(sprite->i_width));
    return Call(self, other, f_sprite_get_width, spr);
}

QFRValue SpriteHeight(CInstance* self, CInstance* other, const QFRValue& spr)
{
    const CSprite* sprite = ExistingSprite(spr);
    if (sprite != nullptr && TableHolds(f_sprite_get_height, F_SpriteGetHeight)) [[likely]]
        return QFRValue(double(sprite->i_height));
    return Call(self, other, f_sprite_get_height, spr);
}

namespace {

// The figures of draw_scaled when every one is a plain real, in its order: the sprite's
// width and height, scale, x, y, ax, ay, clip, alpha, top, left, right.
struct ScaledFigures {
    double sw, sh, scale, x, y, ax, ay, clip, alpha, top, left, right;
};

// draw_scaled past its size queries, in reals: the same operations, comparisons (within
// the epsilon) and call as on the values. Whether any of the sprite was drawn. sprite:
// as SpritePartOfReals takes it.
[[gnu::always_inline]] inline bool DrawScaledReals(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& spr,
                     const CSprite* sprite, const QFRValue& frm, const ScaledFigures& f)
{
    const double w = f.sw * f.scale, h = f.sh * f.scale;
    frame.line = 3;
    if (RealLess(w, 1) || RealLess(h, 1)) return false;
    const double x0 = f.x + w * f.ax, y0 = f.y + h * f.ay;
    frame.line = 4;
    if (RealGreater(x0, 320) || RealLess(x0 + w, 0)) return false;
    frame.line = 5;
    const double cb = RealGreater(f.clip, 0) ? MaxOfReals(0, y0 + h - f.clip) : 0;
    const double ct = MaxOfReals(0, f.top - y0);
    const double cl = MaxOfReals(0, f.left - x0);
    const double cr = MaxOfReals(0, x0 + w - f.right);
    frame.line = 6;
    if (RealGreaterEq(cb + ct, h) || RealGreaterEq(cl + cr, w) || RealLessEq(f.alpha, 0)) return false;
    frame.line = 7;
    const double st = f.sh * (ct / h), sl = f.sw * (cl / w);
    const double partH = f.sh * (1.0 - cb / h) - st, partW = f.sw * (1.0 - cr / w) - sl;
    frame.line = 8;
    SpritePartOfReals(self, other, spr, sprite, frm, sl, st, partW, partH, x0 + cl, y0 + ct, f.scale, f.scale, 0xFFFFFF,
                      f.alpha);
    return true;
}

}  // namespace

// For the script and for compiled code that calls it with such a camera (no argument
// list to make): in reals when the point's own fields are plain reals too, as every
// frame has them, with the same operations in the same order and the same writes. The
// point's own fields are read before any write, which none of them can see. A point on
// the shape the site knows is checked once for its eight fields, and the five it writes
// must hold plain values: the reals are then stored in place, and a point with any
// other field goes to the script, which writes it as SetMember does.
namespace {
ShapedFieldSite<8> g_projectSite;
const GameVar* const kProjectVars[8] = {&v_wz, &v_wx, &v_wy, &v_camz, &v_scale, &v_sx, &v_sy, &v_sw};
}  // namespace

bool RoadProjectReals(SQFStackTrace& frame, const QFRValue& p, double camX, double camY, double camZ,
                      ProjectedReals* out)
{
    if (!PureMathsHeld()) [[unlikely]] return false;
    const uintptr_t base = SiteBase(g_projectSite, p, kProjectVars);
    if (base == 0) [[unlikely]] return false;
    const auto field = [base](size_t k) -> RValue& { return g_projectSite.FieldToWrite(base, k); };
    const RValue &wz = field(0), &wx = field(1), &wy = field(2);
    if (!IsPlainReal(wz) || !IsPlainReal(wx) || !IsPlainReal(wy)) [[unlikely]] return false;
    for (size_t k = 3; k < 8; ++k)
        if (!StoresInPlace(field(k))) [[unlikely]] return false;
    ClearReadFlags();
    const double camz = MaxOfReals(1, wz.val - camZ);
    StoreReal(field(3), camz);
    frame.line = 2;
    const double scale = kCameraDepth / camz;
    StoreReal(field(4), scale);
    frame.line = 3;
    const double sx = RoundTiesEven(160.0 + scale * (wx.val - camX) * 320.0 * 0.5);
    StoreReal(field(5), sx);
    frame.line = 4;
    const double sy = RoundTiesEven(112.0 - scale * (wy.val - camY) * 224.0 * 0.5);
    StoreReal(field(6), sy);
    frame.line = 5;
    const double sw = RoundTiesEven(scale * double(kRoadHalfWidth) * 320.0 * 0.5);
    StoreReal(field(7), sw);
    if (out != nullptr) *out = {scale, sx, sy, sw};
    return true;
}

// p (changed in place), camX, camY, camZ. A point less than one unit ahead of the
// camera counts as one unit ahead, so the depth is never 0.
QFRValue& tws_Script_road_project(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_project", 1);
    const ScriptArgs<4> a(argc, args);
    const QFRValue &p = a[0], &camX = a[1], &camY = a[2], &camZ = a[3];
    if (IsPlainReal(camX) && IsPlainReal(camY) && IsPlainReal(camZ) &&
        RoadProjectReals(frame, p, camX.val, camY.val, camZ.val)) [[likely]]
        return result;
    const QFRValue camz = CallMax(self, other, 1, Member(p, v_wz) - camZ);
    SetMember(p, v_camz, camz);
    frame.line = 2;
    const QFRValue scale = kCameraDepth / camz;
    SetMember(p, v_scale, scale);
    frame.line = 3;
    SetMember(p, v_sx, Round(self, other, 160.0 + scale * (Member(p, v_wx) - camX) * 320.0 * 0.5));
    frame.line = 4;
    SetMember(p, v_sy, Round(self, other, 112.0 - scale * (Member(p, v_wy) - camY) * 224.0 * 0.5));
    frame.line = 5;
    SetMember(p, v_sw, Round(self, other, scale * double(kRoadHalfWidth) * 320.0 * 0.5));
    return result;
}

// colour, x1, y1, w1, x2, y2, w2: between two horizontal edges given by centre and half-width.
QFRValue& tws_Script_draw_quad(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_draw_quad", 1);
    const ScriptArgs<7> a(argc, args);
    const QFRValue &x1 = a[1], &y1 = a[2], &w1 = a[3], &x2 = a[4], &y2 = a[5], &w2 = a[6];
    Strip(self, other, a[0], {x1 - w1, y1, x1 + w1, y1, x2 - w2, y2, x2 + w2, y2});
    return result;
}

// colour, x1, ya1, yb1, x2, ya2, yb2: between two vertical edges.
QFRValue& tws_Script_draw_wall(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_draw_wall", 1);
    const ScriptArgs<7> a(argc, args);
    const QFRValue &x1 = a[1], &ya1 = a[2], &yb1 = a[3], &x2 = a[4], &ya2 = a[5], &yb2 = a[6];
    Strip(self, other, a[0], {x1, ya1, x1, yb1, x2, ya2, x2, yb2});
    return result;
}

// colour, y1, xa1, xb1, y2, xa2, xb2: between two horizontal edges given by their ends.
QFRValue& tws_Script_draw_band(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_draw_band", 1);
    const ScriptArgs<7> a(argc, args);
    const QFRValue &y1 = a[1], &xa1 = a[2], &xb1 = a[3], &y2 = a[4], &xa2 = a[5], &xb2 = a[6];
    Strip(self, other, a[0], {xa1, y1, xb1, y1, xa2, y2, xb2, y2});
    return result;
}

QFRValue MergeColour(CInstance* self, CInstance* other, const QFRValue& a, const QFRValue& b, const QFRValue& amount)
{
    if (IsPlainReal(a) && IsPlainReal(b) && IsPlainReal(amount) && TableHolds(f_merge_colour, F_MergeColor)) [[likely]]
        return QFRValue(QFTWS_merge_colour(a.val, b.val, amount.val));
    return Call(self, other, f_merge_colour, a, b, amount);
}

void FillRectOfReals(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, double colour)
{
    if (TableHolds(f_draw_rectangle_colour, F_DrawRectangleExt)) [[likely]] {
        const uint32_t c = ColourOfReal(colour);
        QFTWS_draw_rectangle_colour(float(x1), float(y1), float(x2), float(y2), c, c, c, c, false);
        return;
    }
    Call(self, other, f_draw_rectangle_colour, x1, y1, x2, y2, colour, colour, colour, colour, false);
}

void FillRectThroughTable(CInstance* self, CInstance* other, const QFRValue& x1, const QFRValue& y1,
                          const QFRValue& x2, const QFRValue& y2, const QFRValue& colour)
{
    Call(self, other, f_draw_rectangle_colour, x1, y1, x2, y2, colour, colour, colour, colour, false);
}

void DrawQuad(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue& x1, const QFRValue& y1,
              const QFRValue& w1, const QFRValue& x2, const QFRValue& y2, const QFRValue& w2)
{
    if (!AllPlainReals({&colour, &x1, &y1, &w1, &x2, &y2, &w2})) [[unlikely]] {
        Run(self, other, tws_Script_draw_quad, colour, x1, y1, w1, x2, y2, w2);
        return;
    }
    SQFStackTrace frame("tws_Script_draw_quad", 1);
    StripOfReals(self, other, colour.val,
                 {x1.val - w1.val, y1.val, x1.val + w1.val, y1.val, x2.val - w2.val, y2.val, x2.val + w2.val, y2.val});
}

void DrawWall(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue& x1, const QFRValue& ya1,
              const QFRValue& yb1, const QFRValue& x2, const QFRValue& ya2, const QFRValue& yb2)
{
    if (!AllPlainReals({&colour, &x1, &ya1, &yb1, &x2, &ya2, &yb2})) [[unlikely]] {
        Run(self, other, tws_Script_draw_wall, colour, x1, ya1, yb1, x2, ya2, yb2);
        return;
    }
    SQFStackTrace frame("tws_Script_draw_wall", 1);
    StripOfReals(self, other, colour.val, {x1.val, ya1.val, x1.val, yb1.val, x2.val, ya2.val, x2.val, yb2.val});
}

void DrawBand(CInstance* self, CInstance* other, const QFRValue& colour, const QFRValue& y1, const QFRValue& xa1,
              const QFRValue& xb1, const QFRValue& y2, const QFRValue& xa2, const QFRValue& xb2)
{
    if (!AllPlainReals({&colour, &y1, &xa1, &xb1, &y2, &xa2, &xb2})) [[unlikely]] {
        Run(self, other, tws_Script_draw_band, colour, y1, xa1, xb1, y2, xa2, xb2);
        return;
    }
    SQFStackTrace frame("tws_Script_draw_band", 1);
    StripOfReals(self, other, colour.val, {xa1.val, y1.val, xb1.val, y1.val, xa2.val, y2.val, xb2.val, y2.val});
}

// spr, frm, scale, x, y, ax, ay, clip [, alpha = 1, top = -16000, left = -16000, right = 16000].
// (x, y) is the anchor; ax, ay place the drawn top-left corner at a fraction of the drawn
// size from it. Nothing is drawn below the clip line (a line at 0 or above the surface sets
// no limit), above top, or outside left and right. The script has no result; the
// renderer's own calls learn whether any of the sprite was drawn.
namespace {

// draw_scaled's work once its arguments are in hand, under its frame: whether any of
// the sprite was drawn.
// The same past its size queries, with the sprite's width and height.
bool DrawScaledSized(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& spr, const QFRValue& frm,
                     const QFRValue& sw, const QFRValue& sh, const QFRValue& scale, const QFRValue& x,
                     const QFRValue& y, const QFRValue& ax, const QFRValue& ay, const QFRValue& clip,
                     const QFRValue& alpha, const QFRValue& top, const QFRValue& left, const QFRValue& right)
{
    if (PureMathsHeld() && AllPlainReals({&sw, &sh, &scale, &x, &y, &ax, &ay, &clip, &alpha, &top, &left, &right}))
        [[likely]] {
        return DrawScaledReals(self, other, frame, spr, nullptr, frm,
                               {sw.val, sh.val, scale.val, x.val, y.val, ax.val, ay.val, clip.val, alpha.val, top.val,
                                left.val, right.val});
    }
    const QFRValue w = sw * scale, h = sh * scale;
    frame.line = 3;
    if (w < 1 || h < 1) return false;
    const QFRValue x0 = x + w * ax, y0 = y + h * ay;
    frame.line = 4;
    if (x0 > 320 || x0 + w < 0) return false;
    frame.line = 5;
    const QFRValue cb = clip > 0 ? CallMax(self, other, 0, y0 + h - clip) : QFRValue(0);
    const QFRValue ct = CallMax(self, other, 0, top - y0);
    const QFRValue cl = CallMax(self, other, 0, left - x0);
    const QFRValue cr = CallMax(self, other, 0, x0 + w - right);
    frame.line = 6;
    if (cb + ct >= h || cl + cr >= w || alpha <= 0) return false;
    frame.line = 7;
    const QFRValue st = sh * (ct / h), sl = sw * (cl / w);
    const QFRValue partH = sh * (1.0 - cb / h) - st, partW = sw * (1.0 - cr / w) - sl;
    frame.line = 8;
    Call(self, other, f_draw_sprite_part_ext, spr, frm, sl, st, partW, partH, x0 + cl, y0 + ct, scale, scale, 0xFFFFFF,
         alpha);
    return true;
}

bool DrawScaledFrom(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& spr, const QFRValue& frm,
                    const QFRValue& scale, const QFRValue& x, const QFRValue& y, const QFRValue& ax, const QFRValue& ay,
                    const QFRValue& clip, const QFRValue& alpha, const QFRValue& top, const QFRValue& left,
                    const QFRValue& right)
{
    frame.line = 2;
    const QFRValue sw = SpriteWidth(self, other, spr), sh = SpriteHeight(self, other, spr);
    return DrawScaledSized(self, other, frame, spr, frm, sw, sh, scale, x, y, ax, ay, clip, alpha, top, left, right);
}

}  // namespace

QFRValue& tws_Script_draw_scaled(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_draw_scaled", 1);
    const ScriptArgs<12> a(argc, args);
    const QFRValue alpha = ArgOr(argc, args, 8, 1), top = ArgOr(argc, args, 9, -kNoLimit);
    const QFRValue left = ArgOr(argc, args, 10, -kNoLimit), right = ArgOr(argc, args, 11, kNoLimit);
    DrawScaledFrom(self, other, frame, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], alpha, top, left, right);
    return result;
}

bool DrawScaled(CInstance* self, CInstance* other, const QFRValue& spr, const QFRValue& frm, const QFRValue& scale,
                const QFRValue& x, const QFRValue& y, const QFRValue& ax, const QFRValue& ay, const QFRValue& clip,
                const QFRValue& alpha, const QFRValue& top, const QFRValue& left, const QFRValue& right)
{
    SQFStackTrace frame("tws_Script_draw_scaled", 1);
    const auto orDefault = [](const QFRValue& value, double fallback) {
        return IsUndefined(value) ? QFRValue(fallback) : value;
    };
    return DrawScaledFrom(self, other, frame, spr, frm, scale, x, y, ax, ay, clip, orDefault(alpha, 1),
                          orDefault(top, -kNoLimit), orDefault(left, -kNoLimit), orDefault(right, kNoLimit));
}

bool DrawScaledOfReals(CInstance* self, CInstance* other, const QFRValue& spr, double frm, double scale, double x,
                       double y, double ax, double ay, double clip, double alpha, double top, double left, double right)
{
    SQFStackTrace frame("tws_Script_draw_scaled", 1);
    frame.line = 2;
    // The sprite is found once for its size and its draw.
    const CSprite* sprite = ExistingSprite(spr);
    if (sprite != nullptr && SizeQueriesHeld() && PureMathsHeld()) [[likely]]
        return DrawScaledReals(self, other, frame, spr, sprite, QFRValue(frm),
                               {double(sprite->i_width), double(sprite->i_height), scale, x, y, ax, ay, clip, alpha,
                                top, left, right});
    const QFRValue sw = SpriteWidth(self, other, spr), sh = SpriteHeight(self, other, spr);
    if (PureMathsHeld() && IsPlainReal(sw) && IsPlainReal(sh))
        return DrawScaledReals(self, other, frame, spr, nullptr, QFRValue(frm),
                               {sw.val, sh.val, scale, x, y, ax, ay, clip, alpha, top, left, right});
    return DrawScaledSized(self, other, frame, spr, QFRValue(frm), sw, sh, QFRValue(scale), QFRValue(x), QFRValue(y),
                           QFRValue(ax), QFRValue(ay), QFRValue(clip), QFRValue(alpha), QFRValue(top), QFRValue(left),
                           QFRValue(right));
}
