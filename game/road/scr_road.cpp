// scr_road: the road model (one flat array of 200-unit segments in global.segs, built
// once per stage and decorated through road_add_sprite), the fog table, built once at
// boot, and the renderer that draws the road: the projection and its painters, the
// segment painter, the background, the tunnels and the frame.
#include <initializer_list>

#include "builtins/colour_builtins.h"
#include "builtins/draw_builtins.h"
#include "builtins/sprite_draw_builtins.h"
#include "builtins/sprite_resource_builtins.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "foundation/foundation.h"
#include "net/net.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "road/road_project.h"
#include "script/builtin_args.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_road_segment);
DECLARE_GAME_SCRIPT_ID(tws_Script_segment_point);
DECLARE_GAME_SCRIPT_ID(tws_Script_roadside_sprite);

namespace {

GameFunc f_exp{"exp"}, f_power{"power"};

GameVar v_segs{"segs"}, v_build_water{"build_water"}, v_build_goal{"build_goal"}, v_fog_lut{"fog_lut"},
    v_index{"index"}, v_p1{"p1"}, v_p2{"p2"}, v_curve{"curve"}, v_dark{"dark"}, v_sprites{"sprites"}, v_cars{"cars"},
    v_clip{"clip"}, v_fog{"fog"}, v_apron{"apron"}, v_tunnel{"tunnel"}, v_tclip{"tclip"}, v_txl{"txl"}, v_txr{"txr"},
    v_wx{"wx"}, v_wy{"wy"}, v_wz{"wz"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"}, v_scale{"scale"}, v_camz{"camz"},
    v_spr{"spr"}, v_frm{"frm"}, v_off{"off"}, v_scl{"scl"}, v_egg{"egg"}, v_anim{"anim"},
    v_road_reset{"road_reset"}, v_road_last_y{"road_last_y"}, v_road_add_segment{"road_add_segment"},
    v_road_add_road{"road_add_road"}, v_road_sprite_medium{"road_sprite_medium"},
    v_road_add_sprite{"road_add_sprite"}, v_road_find_segment{"road_find_segment"}, v_fog_init{"fog_init"},
    v_road_project{"road_project"}, v_draw_quad{"draw_quad"}, v_draw_wall{"draw_wall"}, v_draw_band{"draw_band"},
    v_draw_scaled{"draw_scaled"}, v_road_render{"road_render"}, v_road_draw_segment{"road_draw_segment"},
    v_road_draw_background{"road_draw_background"}, v_road_draw_tunnel{"road_draw_tunnel"};

constexpr double kWaterReach = 1.05;              // how far out a land sprite may stand on the water side
constexpr int kPastGoalKeep = 4;                  // segments past the goal where a land sprite is still mirrored

// Sprite media: water sprites go to the water side, "either" sprites stay where put.
constexpr int kWaterSprites[] = {84, 86};
constexpr int kEitherSprites[] = {83, 35, 70, 54, 124, 80, 65, 82, 63};
constexpr int kMediumLand = 0, kMediumWater = 1, kMediumEither = 2;

constexpr int kFogSegments = 240;                 // the renderer's reach, in segments
constexpr double kFogDensity = 4.2;

// The sprite references of a list, made once.
template <size_t N>
struct SpriteRefs {
    explicit SpriteRefs(const int (&sprites)[N])
    {
        for (size_t i = 0; i < N; ++i) refs[i] = AssetRef(kAssetSprite, sprites[i]);
    }
    QFRValue refs[N];
};

// Two references compare by their whole payloads (the comparison's first rule), so a
// reference is told apart from the list's without the general comparison; any other
// kind is compared as == compares it.
template <size_t N>
bool IsOneOf(const QFRValue& spr, const SpriteRefs<N>& list)
{
    if (spr.kind == VALUE_REF) {
        for (const QFRValue& ref : list.refs)
            if (spr.v64 == ref.v64) return true;
        return false;
    }
    for (const QFRValue& ref : list.refs)
        if (spr == ref) return true;
    return false;
}

// road_sprite_medium's answer for spr.
int SpriteMedium(const QFRValue& spr)
{
    static const SpriteRefs water(kWaterSprites);
    static const SpriteRefs either(kEitherSprites);
    return IsOneOf(spr, water) ? kMediumWater : IsOneOf(spr, either) ? kMediumEither : kMediumLand;
}

}  // namespace

// ---------------------------------------------------------------- records

// A point of the road: world x, height and distance; the projected fields start at 0.
QFRValue& tws_Script_segment_point(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_segment_point", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_segment_point));
    static ShapedConstructorSite<8> site;
    const int slots[] = {v_wx.slot(), v_wy.slot(), v_wz.slot(), v_sx.slot(), v_sy.slot(), v_sw.slot(), v_scale.slot(), v_camz.slot()};
    const ScriptArgs<3> a(argc, args);
    const QFRValue zero(0);
    site.Write(self, slots, {&a[0], &a[1], &a[2], &zero, &zero, &zero, &zero, &zero});
    frame.line = 2;
    return result;
}

// A segment: index, its two points, bend and stripe flag; the per-frame fields start clear.
QFRValue& tws_Script_road_segment(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_segment", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_road_segment));
    static ShapedConstructorSite<14> site;
    const int slots[] = {v_index.slot(), v_p1.slot(), v_p2.slot(), v_curve.slot(), v_dark.slot(), v_sprites.slot(), v_cars.slot(),
                         v_clip.slot(), v_fog.slot(), v_apron.slot(), v_tunnel.slot(), v_tclip.slot(), v_txl.slot(), v_txr.slot()};
    const ScriptArgs<5> a(argc, args);
    frame.line = 2;
    // sprites and cars are new empty arrays, made in their members.
    constexpr uint32_t kNewArrays = (1u << 5) | (1u << 6);
    const QFRValue zero(0), low(-kNoLimit), high(kNoLimit);
    site.Write(self, slots, {&a[0], &a[1], &a[2], &a[3], &a[4], nullptr, nullptr, &zero, &zero, &zero, &zero, &low, &low, &high},
               kNewArrays);
    return result;
}

QFRValue& tws_Script_roadside_sprite(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_roadside_sprite", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_roadside_sprite));
    static ShapedConstructorSite<6> site;
    const int slots[] = {v_spr.slot(), v_frm.slot(), v_off.slot(), v_scl.slot(), v_egg.slot(), v_anim.slot()};
    const ScriptArgs<6> a(argc, args);
    site.Write(self, slots, {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5]});
    return result;
}

namespace {
// The road's three records are literals: their constructors are named by no global.
const LiteralConstructor kSegmentPoint{tws_Script_segment_point}, kRoadSegment{tws_Script_road_segment},
    kRoadsideSprite{tws_Script_roadside_sprite};
}  // namespace

// ---------------------------------------------------------------- building the road

QFRValue& tws_Script_road_reset(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_reset", 1);
    SetGlobal(v_segs, Array(self, other));
    return result;
}

// global.segs is read once: nothing between its reads can change it. The last
// segment's p2 and its wy are read in place through the shapes their constructors
// give; anything else, and any height that is not a plain value, the whole way.
QFRValue& tws_Script_road_last_y(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_last_y", 1);
    const QFRValue& segs = Global(v_segs);
    const RefDynamicArrayOfRValue* items = segs.kind == VALUE_ARRAY ? segs.pArray : nullptr;
    if (items == nullptr) [[unlikely]] {
        const QFRValue n = ArrayLength(self, other, segs);
        frame.line = 2;
        result = n == 0 ? QFRValue(0) : Member(Member(ElementRef(Global(v_segs), int(n - 1)), v_p2), v_wy);
        return result;
    }
    frame.line = 2;
    const int n = items->length;
    if (n == 0) {
        result = 0;
        return result;
    }
    static ShapedFieldSite<1> p2Site, wySite;
    const RValue* p2 = ShapedField(p2Site, items->m_Array[n - 1], v_p2);
    const RValue* wy = p2 != nullptr ? ShapedField(wySite, *p2, v_wy) : nullptr;
    if (wy != nullptr && CopyPlainValue(&result, wy)) [[likely]] {
        ClearReadFlags();
        return result;
    }
    result = Member(Member(ElementRef(segs, n - 1), v_p2), v_wy);
    return result;
}

// Stripes alternate every three segments: (n div 3) even is n mod 6 below 3.
QFRValue& tws_Script_road_add_segment(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_add_segment", 1);
    const ScriptArgs<2> a(argc, args);
    const QFRValue n = ArrayLength(self, other, Global(v_segs));
    frame.line = 2;
    const QFRValue zero(0);
    const QFRValue p1 =
        New(self, other, kSegmentPoint, zero, Run(self, other, tws_Script_road_last_y), n * kSegmentLength);
    const QFRValue p2 = New(self, other, kSegmentPoint, zero, a[1], (n + 1) * kSegmentLength);
    frame.line = 3;
    const QFRValue seg = New(self, other, kRoadSegment, n, p1, p2, a[0], QFRValue(WholeMod(n, 6) < 3));
    frame.line = 4;
    ArrayPush(self, other, Global(v_segs), seg);
    return result;
}

// The height eases over the whole run with k / total, so the run's last segment ends
// short of s + rise * 200 and the next run starts from where this one ended.
QFRValue& tws_Script_road_add_road(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_add_road", 1);
    const QFRValue enter = Arg(argc, args, 0), hold = Arg(argc, args, 1), leave = Arg(argc, args, 2);
    const QFRValue curve = Arg(argc, args, 3), rise = Arg(argc, args, 4);
    frame.line = 2;
    const QFRValue s = Run(self, other, tws_Script_road_last_y);
    const QFRValue e = s + rise * kSegmentLength;
    const QFRValue total = enter + hold + leave;
    frame.line = 3;
    for (QFRValue k = 0; k < enter; ++k) {
        const QFRValue y = Run(self, other, tws_Script_ease_in_out, s, e, k / total);
        Run(self, other, tws_Script_road_add_segment, Run(self, other, tws_Script_ease_in, 0, curve, k / enter), y);
    }
    frame.line = 4;
    for (QFRValue k = 0; k < hold; ++k) {
        const QFRValue y = Run(self, other, tws_Script_ease_in_out, s, e, (enter + k) / total);
        Run(self, other, tws_Script_road_add_segment, curve, y);
    }
    frame.line = 5;
    for (QFRValue k = 0; k < leave; ++k) {
        const QFRValue y = Run(self, other, tws_Script_ease_in_out, s, e, (enter + hold + k) / total);
        Run(self, other, tws_Script_road_add_segment, Run(self, other, tws_Script_ease_in_out, curve, 0, k / leave), y);
    }
    return result;
}

// ---------------------------------------------------------------- roadside sprites

QFRValue& tws_Script_road_sprite_medium(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_sprite_medium", 1);
    result = SpriteMedium(Arg(argc, args, 0));
    return result;
}

// n, spr, frm, off [, scl = 1, egg = -1, anim = 0]. Refuses segments off the road and,
// in tunnels, everything but the checkpoint banner; ordinary sprites then follow the
// stage's water: land sprites out over the water are mirrored (or dropped where there
// is no land side to take them), water sprites go to the water side.
QFRValue& tws_Script_road_add_sprite(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_add_sprite", 1);
    const ScriptArgs<3> a(argc, args);
    const QFRValue &n = a[0], &spr = a[1], &frm = a[2];
    QFRValue off = Arg(argc, args, 3);
    const QFRValue scl = ArgOr(argc, args, 4, QFRValue(1)), egg = ArgOr(argc, args, 5, QFRValue(-1)),
                   anim = ArgOr(argc, args, 6, QFRValue(0));
    frame.line = 2;
    if (n < 0 || n >= ArrayLength(self, other, Global(v_segs))) return result;
    const QFRValue seg = Index(Global(v_segs), n);
    frame.line = 3;
    if (Member(seg, v_tunnel) != 0 && spr != AssetRef(kAssetSprite, kSprCheckpoint)) return result;
    frame.line = 4;
    if (egg < 0) {
        // road_sprite_medium's answer, which is all its script does (it reports nothing).
        const int m = SpriteMedium(spr);
        const QFRValue w = Global(v_build_water);
        frame.line = 5;
        if (m == kMediumLand && w != 0 && Abs(self, other, off) > kWaterReach &&
            (w == 2 || Sign(self, other, off) == w)) {
            if (w == 2 || n > Global(v_build_goal) + kPastGoalKeep) return result;
            off = off * -1.0;
        } else if (m == kMediumWater) {
            frame.line = 6;
            if (w == 0) return result;
            if (w != 2 && Sign(self, other, off) != w) off = off * -1.0;
        }
    }
    frame.line = 7;
    ArrayPush(self, other, Member(seg, v_sprites), New(self, other, kRoadsideSprite, spr, frm, off, scl, egg, anim));
    return result;
}

// The stored segment itself under track position z, clamped to the road.
QFRValue& tws_Script_road_find_segment(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_find_segment", 1);
    const QFRValue count = ArrayLength(self, other, Global(v_segs));
    frame.line = 2;
    const QFRValue i = Clamp(self, other, Floor(self, other, Arg(argc, args, 0) / double(kSegmentLength)), 0, count - 1);
    result = Index(Global(v_segs), i);
    return result;
}

// ---------------------------------------------------------------- fog

// Entry n: the fog amount n segments ahead, 1 - exp(-4.2 (n / 240)^2), rising from 0.
QFRValue& tws_Script_fog_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_fog_init", 1);
    SetGlobal(v_fog_lut, Array(self, other));
    frame.line = 2;
    for (QFRValue n = 0; n < kFogSegments; ++n) {
        frame.line = 3;
        const QFRValue t = n / double(kFogSegments);
        frame.line = 4;
        const QFRValue fog = 1.0 - Call(self, other, f_exp, Call(self, other, f_power, t, 2) * -kFogDensity);
        ArrayPush(self, other, Global(v_fog_lut), fog);
    }
    return result;
}

// ---------------------------------------------------------------- projection and painters
// The road's projection and its painters. road_project turns a world
// point of the road into screen coordinates for the camera; draw_quad, draw_wall and
// draw_band fill one four-cornered shape as a two-triangle strip; draw_scaled draws a
// sprite frame at a scale, cropped against the line below which nearer road hides it
// and against a tunnel's opening.

namespace {

GameFunc f_merge_colour{"merge_colour"}, f_draw_rectangle_colour{"draw_rectangle_colour"},
    f_draw_primitive_begin{"draw_primitive_begin"}, f_draw_vertex_colour{"draw_vertex_colour"},
    f_draw_primitive_end{"draw_primitive_end"}, f_sprite_get_width{"sprite_get_width"},
    f_sprite_get_height{"sprite_get_height"}, f_draw_sprite_part_ext{"draw_sprite_part_ext"};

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
const BuiltinsHeld<3>::Entry kStripBuiltins[] = {
    {f_draw_primitive_begin, F_DrawPrimitiveBegin}, {f_draw_vertex_colour, F_DrawVertexColor},
    {f_draw_primitive_end, F_DrawPrimitiveEnd}};
BuiltinsHeld<3> g_stripBuiltinsHeld{kStripBuiltins};
void StripOfReals(CInstance* self, CInstance* other, double colour, const double (&xy)[8])
{
    if (g_stripBuiltinsHeld()) [[likely]] {
        const uint32_t c = ColourOfReal(colour);
        float corners[8];
        for (int i = 0; i < 8; ++i) corners[i] = float(xy[i]);
        GR_Draw_Strip_Color(corners, c, 1.0f);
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
const BuiltinsHeld<1>::Entry kSpritePart[] = {{f_draw_sprite_part_ext, F_DrawSpritePartExt}};
BuiltinsHeld<1> g_spritePartHeld{kSpritePart};
[[gnu::always_inline]] inline void SpritePartOfReals(CInstance* self, CInstance* other, const QFRValue& spr, const CSprite* sprite,
                       const QFRValue& frm, double left, double top, double width, double height, double x, double y,
                       double xscale, double yscale, double colour, double alpha)
{
    if (sprite == nullptr) sprite = ExistingSprite(spr);
    if (sprite != nullptr && IsPlainReal(frm) && frm.val >= 0 &&
        g_spritePartHeld()) [[likely]] {
        DrawSpritePartExtOfFigures(self, RefIndex(spr), float(frm.val), float(left), float(top), float(width),
                                   float(height), float(x), float(y), float(xscale), float(yscale),
                                   ColourOfReal(colour), float(alpha));
        return;
    }
    Call(self, other, f_draw_sprite_part_ext, spr, frm, left, top, width, height, x, y, xscale, yscale, colour, alpha);
}

// Whether the table holds both size queries' own routines: an existing sprite's size
// is then read from the sprite itself, and no code runs between the two reads.
const BuiltinsHeld<2>::Entry kSizeQueries[] = {{f_sprite_get_width, F_SpriteGetWidth},
                                               {f_sprite_get_height, F_SpriteGetHeight}};
BuiltinsHeld<2> g_sizeQueriesHeld{kSizeQueries};
bool SizeQueriesHeld() { return g_sizeQueriesHeld(); }
const BuiltinsHeld<1>::Entry kWidth[] = {{f_sprite_get_width, F_SpriteGetWidth}};
BuiltinsHeld<1> g_widthHeld{kWidth};
const BuiltinsHeld<1>::Entry kHeight[] = {{f_sprite_get_height, F_SpriteGetHeight}};
BuiltinsHeld<1> g_heightHeld{kHeight};

}  // namespace

QFRValue SpriteWidth(CInstance* self, CInstance* other, const QFRValue& spr)
{
    const CSprite* sprite = ExistingSprite(spr);
    if (sprite != nullptr && g_widthHeld()) [[likely]]
        return QFRValue(double(sprite->i_width));
    return Call(self, other, f_sprite_get_width, spr);
}

QFRValue SpriteHeight(CInstance* self, CInstance* other, const QFRValue& spr)
{
    const CSprite* sprite = ExistingSprite(spr);
    if (sprite != nullptr && g_heightHeld()) [[likely]]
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

namespace {
// RoadProjectReals' body, inline into the projection pass, which projects two points a
// segment.
[[gnu::always_inline]] inline bool ProjectInReals(SQFStackTrace& frame, const QFRValue& p, double camX, double camY,
                                                  double camZ, ProjectedReals* out)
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
}  // namespace

bool RoadProjectReals(SQFStackTrace& frame, const QFRValue& p, double camX, double camY, double camZ,
                      ProjectedReals* out)
{
    return ProjectInReals(frame, p, camX, camY, camZ, out);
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

namespace {
const BuiltinsHeld<1>::Entry kMerge[] = {{f_merge_colour, F_MergeColor}};
BuiltinsHeld<1> g_mergeHeld{kMerge};
const BuiltinsHeld<1>::Entry kFillRect[] = {{f_draw_rectangle_colour, F_DrawRectangleExt}};
BuiltinsHeld<1> g_fillRectHeld{kFillRect};
}  // namespace

QFRValue MergeColour(CInstance* self, CInstance* other, const QFRValue& a, const QFRValue& b, const QFRValue& amount)
{
    if (IsPlainReal(a) && IsPlainReal(b) && IsPlainReal(amount) && g_mergeHeld()) [[likely]]
        return QFRValue(QFTWS_merge_colour(a.val, b.val, amount.val));
    return Call(self, other, f_merge_colour, a, b, amount);
}

void FillRectOfReals(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2, double colour)
{
    if (g_fillRectHeld()) [[likely]] {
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
    // The frame and every figure plain reals (an undefined alpha or limit standing for
    // its default): the reals' way, where the values' way below comes to the same
    // draw after finding the sprite for each size query and again for its draw.
    const QFRValue* const optional[4] = {&alpha, &top, &left, &right};
    constexpr double kDefaults[4] = {1, -kNoLimit, -kNoLimit, kNoLimit};
    double tail[4];
    bool reals = IsPlainReal(frm) && AllPlainReals({&scale, &x, &y, &ax, &ay, &clip});
    for (int k = 0; k < 4 && reals; ++k) {
        if (IsPlainReal(*optional[k])) tail[k] = optional[k]->val;
        else if (IsUndefined(*optional[k])) tail[k] = kDefaults[k];
        else reals = false;
    }
    if (reals) [[likely]]
        return DrawScaledOfReals(self, other, spr, frm.val, scale.val, x.val, y.val, ax.val, ay.val, clip.val, tail[0],
                                 tail[1], tail[2], tail[3]);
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

// ---------------------------------------------------------------- segment painter
// Paints the ground of one projected segment, back to front: the grass
// across the whole surface, water and shore where the scenery has water, the widened
// goal apron on the right, the rumble strips, the road and the lane marks. Colours come
// from the palette by the segment's stripe flag and fade into the fog colour, or, inside
// a tunnel, darken and fade into the tunnel's darkness.

namespace {

GameVar v_grass{"grass"}, v_grass_d{"grass_d"}, v_rumble{"rumble"}, v_rumble_d{"rumble_d"}, v_road{"road"},
    v_road_d{"road_d"}, v_lane{"lane"}, v_water_side{"water_side"}, v_water{"water"}, v_water_d{"water_d"},
    v_shore{"shore"}, v_shore_d{"shore_d"}, v_water_off{"water_off"}, v_shore_w{"shore_w"};

constexpr int kTunnelGround = 0x2E2826;          // beside the road inside a tunnel
constexpr int kBlack = 0x000000;
constexpr double kRumbleShade = 0.45, kRoadShade = 0.35, kLaneShade = 0.25;  // darkening inside tunnels
constexpr double kApronFrom = 0.9, kApronEdge = 0.12;                       // in road half-widths
constexpr double kLaneMinHalfWidth = 8;          // pixels: nearer than this, no lane marks
constexpr double kLeftOfSurface = -32, kRightOfSurface = 352;

// The three values of a projected point the painters use, in this order, each as Member
// reads it, after one check of the points' shape.
struct EdgePoint {
    QFRValue sx, sy, sw;
};
const GameVar* const kEdgeFields[] = {&v_sx, &v_sy, &v_sw};
ShapedFieldSite<3> g_edgeSite;
EdgePoint ReadEdgePoint(const QFRValue& p)
{
    ShapedRecord<3> point(g_edgeSite, kEdgeFields);
    point.Open(p);
    return {point[0], point[1], point[2]};
}

// The fields of a segment the painter reads, at their places on the segments' shape.
enum PainterField { kPaintP1, kPaintP2, kPaintDark, kPaintFog, kPaintTunnel, kPaintApron };
const GameVar* const kPainterFields[] = {&v_p1, &v_p2, &v_dark, &v_fog, &v_tunnel, &v_apron};
ShapedFieldSite<6> g_painterSite;

// The point field k of the opened segment holds, read as ReadEdgePoint(segment[k]) reads
// it: where the segment holds it when it is on the points' shape with its three figures
// plain reals (reading them runs nothing, and a copy of the point would be dropped unread).
EdgePoint ReadEdgePointIn(ShapedRecord<6>& segment, size_t k)
{
    double f[3];
    if (segment.Opened() && PlainFieldsAt(g_edgeSite, segment.Peek(k), f)) [[likely]]
        return {QFRValue(f[0]), QFRValue(f[1]), QFRValue(f[2])};
    return ReadEdgePoint(segment[k]);
}

// The palette's fields the painter reads, through the value slots they lie in, and its
// water's, read only beside water (a palette without water has no such fields). A
// palette given its stage's water has left its constructor's shape.
enum PaletteField { kGrass, kGrassDark, kRumble, kRumbleDark, kRoad, kRoadDark, kLane, kFogColour, kWaterSide };
const GameVar* const kPaletteFields[] = {&v_grass, &v_grass_d, &v_rumble, &v_rumble_d, &v_road,
                                         &v_road_d, &v_lane,   &v_fog,    &v_water_side};
SlotSite<9> g_paletteSite;
enum WaterField { kWater, kWaterDark, kShore, kShoreDark, kWaterOffset, kShoreWidth };
const GameVar* const kWaterFields[] = {&v_water, &v_water_d, &v_shore, &v_shore_d, &v_water_off, &v_shore_w};
SlotSite<6> g_waterSite;

}  // namespace

QFRValue& tws_Script_road_draw_segment(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_draw_segment", 1);
    const ScriptArgs<2> a(argc, args);
    const QFRValue &seg = a[0], &th = a[1];
    // The segment's fields through its shape, opened once for the five read first and
    // again for the apron, after the draws.
    ShapedRecord<6> segment(g_painterSite, kPainterFields);
    segment.Open(seg);
    const EdgePoint p1 = ReadEdgePointIn(segment, kPaintP1), p2 = ReadEdgePointIn(segment, kPaintP2);
    const bool dark = bool(segment[kPaintDark]);
    const QFRValue fog = segment[kPaintFog], tunnel = segment[kPaintTunnel];
    auto merge = [&](const QFRValue& a, const QFRValue& b, const QFRValue& amount) {
        return MergeColour(self, other, a, b, amount);
    };
    frame.line = 2;
    // The palette is read through its value slots; after code that could run a script (a
    // merge or a draw, through a replaced built-in) it is opened again.
    SlotRecord<9> palette(g_paletteSite, kPaletteFields);
    palette.Open(th);
    QFRValue grass = palette[dark ? kGrassDark : kGrass], rumble = palette[dark ? kRumbleDark : kRumble],
             road = palette[dark ? kRoadDark : kRoad], lane = palette[kLane];
    frame.line = 3;
    if (tunnel > 0) {
        grass = merge(kTunnelGround, kTunnelDark, fog);
        rumble = merge(merge(rumble, kBlack, kRumbleShade), kTunnelDark, fog);
        road = merge(merge(road, kBlack, kRoadShade), kTunnelDark, fog);
        lane = merge(merge(lane, kBlack, kLaneShade), kTunnelDark, fog);
    } else if (fog > 0) {
        const QFRValue fogColour = palette[kFogColour];
        grass = merge(grass, fogColour, fog);
        rumble = merge(rumble, fogColour, fog);
        road = merge(road, fogColour, fog);
        lane = merge(lane, fogColour, fog);
    }
    frame.line = 4;
    FillRect(self, other, 0, p2.sy, 320, p1.sy, grass);

    frame.line = 5;
    palette.Reopen();
    const QFRValue waterSide = palette[kWaterSide];
    if (waterSide != 0 && tunnel == 0) {
        SlotRecord<6> waterFields(g_waterSite, kWaterFields);
        waterFields.Open(th);
        QFRValue water = waterFields[dark ? kWaterDark : kWater], shore = waterFields[dark ? kShoreDark : kShore];
        if (fog > 0) {
            palette.Reopen();
            const QFRValue fogColour = palette[kFogColour];
            water = merge(water, fogColour, fog);
            shore = merge(shore, fogColour, fog);
        }
        frame.line = 6;
        waterFields.Reopen();
        const QFRValue waterOff = waterFields[kWaterOffset], shoreW = waterFields[kShoreWidth];
        const QFRValue bothSides[] = {-1, 1};
        const QFRValue* sides = waterSide == 2 ? bothSides : &waterSide;
        const int count = waterSide == 2 ? 2 : 1;
        for (int k = 0; k < count; ++k) {
            const QFRValue& s = sides[k];
            const QFRValue inner = s * waterOff, outer = s * (waterOff + shoreW);
            const QFRValue edge = s < 0 ? kLeftOfSurface : kRightOfSurface;
            frame.line = 7;
            DrawBand(self, other, water, p1.sy, edge, p1.sx + p1.sw * outer, p2.sy, edge,
                p2.sx + p2.sw * outer);
            DrawBand(self, other, shore, p1.sy, p1.sx + p1.sw * outer, p1.sx + p1.sw * inner, p2.sy,
                p2.sx + p2.sw * outer, p2.sx + p2.sw * inner);
        }
    }

    frame.line = 8;
    segment.Reopen();
    const QFRValue apron = segment[kPaintApron];
    if (apron > 0) {
        DrawBand(self, other, rumble, p1.sy, p1.sx + p1.sw * kApronFrom,
            p1.sx + p1.sw * (apron + kApronEdge), p2.sy, p2.sx + p2.sw * kApronFrom, p2.sx + p2.sw * (apron + kApronEdge));
        DrawBand(self, other, road, p1.sy, p1.sx + p1.sw * kApronFrom, p1.sx + p1.sw * apron, p2.sy,
            p2.sx + p2.sw * kApronFrom, p2.sx + p2.sw * apron);
    }
    frame.line = 9;
    DrawQuad(self, other, rumble, p1.sx, p1.sy, p1.sw + p1.sw / 6.0, p2.sx, p2.sy, p2.sw + p2.sw / 6.0);
    DrawQuad(self, other, road, p1.sx, p1.sy, p1.sw, p2.sx, p2.sy, p2.sw);

    // Two marks a third of the half-width either side of the centre: three lanes,
    // dashed in runs of three segments because only light segments carry them.
    frame.line = 10;
    if (!dark && p1.sw > kLaneMinHalfWidth) {
        const QFRValue d1 = p1.sw * 2.0 / 3.0, d2 = p2.sw * 2.0 / 3.0;
        const QFRValue w1 = CallMax(self, other, 0.5, p1.sw / 80.0), w2 = CallMax(self, other, 0.5, p2.sw / 80.0);
        QFRValue x1 = p1.sx - p1.sw + d1, x2 = p2.sx - p2.sw + d2;
        for (int k = 0; k < 2; ++k) {
            frame.line = 11;
            DrawQuad(self, other, lane, x1, p1.sy, w1, x2, p2.sy, w2);
            x1 += d1;
            x2 += d2;
        }
    }
    return result;
}

// ---------------------------------------------------------------- background
// Everything behind the road: six sky bands down to just below the
// horizon, the ground fill, the sun as two discs, and the far and near scenery layers
// tiled across the surface, each scrolled by its own offset for parallax.

namespace {

GameFunc f_draw_set_circle_precision{"draw_set_circle_precision"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_circle{"draw_circle"}, f_draw_sprite{"draw_sprite"};

GameVar v_sky_top{"sky_top"}, v_sky_bot{"sky_bot"}, v_sun{"sun"}, v_bg_far{"bg_far"}, v_bg_near{"bg_near"};

constexpr int kSkyBands = 6;
constexpr double kSkyBelowHorizon = 24;         // the gradient reaches this far below the horizon
constexpr double kGroundFog = 0.85;             // share of the fog colour in the ground
constexpr double kSunX = 320 * 0.72, kSunDrift = 0.35, kSunAbove = 44;
constexpr int kSunPrecision = 16;
constexpr double kSunOuter = 22, kSunInner = 15, kSunInnerWhite = 0.5;
constexpr double kFarDrop = 16, kNearDrop = 30;  // how far each layer's foot lies below the horizon
constexpr int kWhite = 0xFFFFFF;

// One layer tiled across the surface: its tiles sit at -(offset) modulo the width,
// from one width left of that to one width beyond the right edge.
void TileLayer(CInstance* self, CInstance* other, const QFRValue& spr, const QFRValue& offset, const QFRValue& horizon,
               double drop)
{
    const QFRValue w = SpriteWidth(self, other, spr);
    const QFRValue y = horizon - SpriteHeight(self, other, spr) + drop;
    // No such sprite: the height has reported it, and where that report returns, the
    // width of -1 would step left for ever. A width of 0 reports its modulo and ends.
    if (w < 0) return;
    const QFRValue x0 = (QFRValue(0) - ((offset % w) + w)) % w;
    for (QFRValue x = x0 - w; x < w + 320; x += w) Call(self, other, f_draw_sprite, spr, 0, x, y);
}

}  // namespace

// th, far offset, near offset, horizon y.
QFRValue& tws_Script_road_draw_background(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_draw_background", 1);
    const ScriptArgs<4> a(argc, args);
    const QFRValue &th = a[0], &farOff = a[1], &nearOff = a[2], &horizon = a[3];
    const QFRValue bottom = horizon + kSkyBelowHorizon;
    const QFRValue skyTop = Member(th, v_sky_top), skyBot = Member(th, v_sky_bot);
    for (int i = 0; i < kSkyBands; ++i) {
        frame.line = 2;
        const QFRValue colour = MergeColour(self, other, skyTop, skyBot, QFRValue(i) / double(kSkyBands - 1));
        const QFRValue y1 = bottom * i / double(kSkyBands), y2 = bottom * (i + 1) / double(kSkyBands);
        FillRect(self, other, 0, y1, 320, y2 + 1, colour);
    }
    frame.line = 3;
    const QFRValue ground = MergeColour(self, other, Member(th, v_grass), Member(th, v_fog), kGroundFog);
    FillRect(self, other, 0, horizon, 320, 224, ground);

    // The sun drifts left at 0.35 of the far layer's pace. Its circle precision stays in
    // force after it: the tunnel portals' signs are drawn with it.
    frame.line = 4;
    const QFRValue sunX = kSunX - farOff * kSunDrift, sunY = horizon - kSunAbove;
    const QFRValue sun = Member(th, v_sun);
    Call(self, other, f_draw_set_circle_precision, kSunPrecision);
    Call(self, other, f_draw_set_colour, sun);
    Call(self, other, f_draw_circle, sunX, sunY, kSunOuter, false);
    Call(self, other, f_draw_set_colour, MergeColour(self, other, sun, kWhite, kSunInnerWhite));
    Call(self, other, f_draw_circle, sunX, sunY, kSunInner, false);
    Call(self, other, f_draw_set_colour, kWhite);

    frame.line = 5;
    TileLayer(self, other, Member(th, v_bg_far), farOff, horizon, kFarDrop);
    frame.line = 6;
    TileLayer(self, other, Member(th, v_bg_near), nearOff, horizon, kNearDrop);
    return result;
}

// ---------------------------------------------------------------- tunnels
// What stands around the road inside a tunnel: the two side walls, the
// ceiling with two lamp strips, and on a tunnel's first segment the portal: a stone face
// around the opening with a dark border and two "90" speed signs on the lintel. The road
// surface itself is the segment painter's, in its tunnel colours.

namespace {

GameFunc f_max{"max"}, f_draw_circle_colour{"draw_circle_colour"};

constexpr int kWallLight = 0xB6AEAA, kWallDark = 0xA29A96, kCeiling = 0x241E1C, kLamps = 0xAAEEFF;
constexpr int kPortalFace = 0x948F8B, kPortalBorder = 0x3C3634;
constexpr int kSignRing = 0x0000FF, kSignFace = 0xFFFFFF, kSignText = 0x181414;
constexpr double kLampOut = 0.86, kLampDrop = 0.985, kLampMinHalf = 0.6, kLampHalf = 0.035;
constexpr double kPortalReach = 2.6;             // the face's half-width, in tunnel half-widths
constexpr double kPortalRise = 1.34;             // the face's top, in tunnel heights
constexpr double kBorderShare = 0.03;
constexpr double kSignRadius = 0.075, kSignOut = 0.55, kSignFaceShare = 0.66;
constexpr double kSignMinRadius = 3, kSignTextRadius = 8;

struct TunnelPoint {
    QFRValue sx, sy, sw, h;                      // h: the tunnel's inner height on screen there
};
TunnelPoint ReadTunnelPoint(const QFRValue& p)
{
    return {Member(p, v_sx), Member(p, v_sy), Member(p, v_sw), Member(p, v_scale) * kSpriteWorld * kTunnelHeight};
}

}  // namespace

// seg, th.
QFRValue& tws_Script_road_draw_tunnel(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_draw_tunnel", 1);
    const ScriptArgs<2> a(argc, args);
    const QFRValue &seg = a[0], &th = a[1];
    const TunnelPoint p1 = ReadTunnelPoint(Member(seg, v_p1)), p2 = ReadTunnelPoint(Member(seg, v_p2));
    const QFRValue fog = Member(seg, v_fog);
    auto merge = [&](const QFRValue& a, const QFRValue& b, const QFRValue& amount) {
        return MergeColour(self, other, a, b, amount);
    };
    auto fill = [&](const QFRValue& x1, const QFRValue& y1, const QFRValue& x2, const QFRValue& y2, const QFRValue& c) {
        FillRect(self, other, x1, y1, x2, y2, c);
    };
    frame.line = 2;
    const QFRValue wall = merge(bool(Member(seg, v_dark)) ? kWallDark : kWallLight, kTunnelDark, fog);
    const QFRValue ceiling = merge(kCeiling, kTunnelDark, fog), lamps = merge(kLamps, kTunnelDark, fog);
    const QFRValue l1 = p1.sx - p1.sw * kTunnelHalfWidth, r1 = p1.sx + p1.sw * kTunnelHalfWidth;
    const QFRValue l2 = p2.sx - p2.sw * kTunnelHalfWidth, r2 = p2.sx + p2.sw * kTunnelHalfWidth;

    frame.line = 3;
    DrawWall(self, other, wall, l1, p1.sy, p1.sy - p1.h, l2, p2.sy, p2.sy - p2.h);
    DrawWall(self, other, wall, r1, p1.sy, p1.sy - p1.h, r2, p2.sy, p2.sy - p2.h);
    frame.line = 4;
    DrawQuad(self, other, ceiling, p1.sx, p1.sy - p1.h, p1.sw * kTunnelHalfWidth, p2.sx, p2.sy - p2.h,
        p2.sw * kTunnelHalfWidth);
    frame.line = 5;
    const QFRValue lamp1 = Call(self, other, f_max, kLampMinHalf, p1.sw * kLampHalf);
    const QFRValue lamp2 = Call(self, other, f_max, kLampMinHalf, p2.sw * kLampHalf);
    for (int k = -1; k <= 1; k += 2) {
        DrawQuad(self, other, lamps, p1.sx + p1.sw * k * kLampOut, p1.sy - p1.h * kLampDrop, lamp1,
            p2.sx + p2.sw * k * kLampOut, p2.sy - p2.h * kLampDrop, lamp2);
    }

    frame.line = 6;
    if (Member(seg, v_tunnel) != 2) return result;
    const QFRValue thFog = Member(th, v_fog);
    const QFRValue face = merge(kPortalFace, thFog, fog), border = merge(kPortalBorder, thFog, fog);
    const QFRValue outerL = p1.sx - p1.sw * kTunnelHalfWidth * kPortalReach;
    const QFRValue outerR = p1.sx + p1.sw * kTunnelHalfWidth * kPortalReach;
    const QFRValue openingTop = p1.sy - p1.h, faceTop = p1.sy - p1.h * kPortalRise;
    const QFRValue b = Call(self, other, f_max, 1, p1.sw * kBorderShare);
    frame.line = 7;
    fill(outerL, faceTop, l1, p1.sy, face);
    fill(r1, faceTop, outerR, p1.sy, face);
    fill(l1, faceTop, r1, openingTop, face);
    frame.line = 8;
    fill(l1 - b, openingTop - b, r1 + b, openingTop, border);
    fill(l1 - b, openingTop - b, l1, p1.sy, border);
    fill(r1, openingTop - b, r1 + b, p1.sy, border);

    frame.line = 9;
    const QFRValue r = p1.sw * kSignRadius;
    if (r < kSignMinRadius) return result;
    const QFRValue signY = (faceTop + openingTop) * 0.5;
    // The discs take the circle precision in force: the background leaves it at 16.
    for (int k = -1; k <= 1; k += 2) {
        frame.line = 10;
        const QFRValue signX = p1.sx + p1.sw * k * kSignOut;
        Call(self, other, f_draw_circle_colour, signX, signY, r, kSignRing, kSignRing, false);
        Call(self, other, f_draw_circle_colour, signX, signY, r * kSignFaceShare, kSignFace, kSignFace, false);
        if (r >= kSignTextRadius)
            Run(self, other, tws_Script_draw_px, signX, signY - 3.0, "90", 1, kSignText, 1, Undefined());
    }
    return result;
}

// ---------------------------------------------------------------- the frame
// One frame of the road view. The camera stands at a track position;
// the background goes first, then the road surfaces nearest first, each farther segment
// only where it rises above the line nearer road has reached (the clip line), then the
// tunnels farthest first, then per segment, farthest first, the roadside sprites, the
// rival car and the traffic cars. The projected points and the clip values are written
// into the segments, the traffic cars' screen positions into the cars and the rival's
// into globals, for the rest of the frame to read. Nothing is kept between frames.

namespace {

GameFunc f_sin{"sin"}, f_sprite_get_number{"sprite_get_number"}, f_draw_sprite_ext{"draw_sprite_ext"};

BuiltinVar b_current_time{"current_time"};

GameVar v_bg_far_off{"bg_far_off"}, v_bg_near_off{"bg_near_off"}, v_rival{"rival"}, v_blink_on{"blink_on"},
    v_rival_seg{"rival_seg"}, v_rival_sx{"rival_sx"}, v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"},
    v_active{"active"}, v_pos{"pos"}, v_x{"x"}, v_name{"name"}, v_z{"z"}, v_fade{"fade"}, v_blink_dir{"blink_dir"};

constexpr int kDrawSegments = 240;             // draw distance
constexpr double kCameraHeight = 1400;         // above the road surface
constexpr double kBottom = 224;                // the first clip line: nothing nearer hides anything
constexpr double kHorizon = 112, kHorizonTilt = 90, kHorizonReach = 26;
constexpr double kFogFade = 0.6, kFogSkip = 0.02;  // sprites fade out over the last 60 % of the fog
constexpr double kEggSpotted = 14;             // pixels a hidden extra must be drawn wide to count
constexpr double kTrafficShrink = 0.9;
constexpr double kPointerMin = 0.55, kPointerMax = 1.2, kPointerGrow = 1.6, kPointerGap = 6, kPointerBob = 260;
constexpr double kNameAbove = 22;
constexpr int kNameColour = 0x78E2FF;
constexpr int kTailLight = 0x3040FF;
constexpr double kTailSize = 2.4, kTailOut = 0.3, kTailUp = 0.3;
constexpr double kSignalOut = 0.36, kSignalUp = 0.34;

// The empty text a rival's name is compared with, made once and kept for the run rather
// than made each frame.
const QFRValue& NoName()
{
    static const QFRValue* const empty = new QFRValue(Str(""));
    return *empty;
}

// a div b: both truncated to whole numbers, the quotient truncated; 0 for a divisor of 0.
QFRValue Div(const QFRValue& a, const QFRValue& b)
{
    const QFRValue ta = a - a % QFRValue(1), tb = b - b % QFRValue(1);
    if (tb == 0) return QFRValue(0);
    return (ta - ta % tb) / tb;
}

// road_project as compiled code calls it: its work in reals straight away where the
// camera and the point are plain reals, the script otherwise.
void Project(CInstance* self, CInstance* other, const QFRValue& p, const QFRValue& camX, const QFRValue& camY,
             const QFRValue& camZ)
{
    if (IsPlainReal(camX) && IsPlainReal(camY) && IsPlainReal(camZ)) [[likely]] {
        SQFStackTrace frame("tws_Script_road_project", 1);
        if (RoadProjectReals(frame, p, camX.val, camY.val, camZ.val)) [[likely]] return;
    }
    Run(self, other, tws_Script_road_project, p, camX, camY, camZ);
}

// The values of a projected point the sprite pass reads, in this order, each as Member
// reads it: the points all come from one constructor, so their shape is checked once
// for the five.
struct Projected {
    QFRValue wz, sx, sy, sw, scale;
};
const GameVar* const kPointFields[] = {&v_wz, &v_sx, &v_sy, &v_sw, &v_scale};
ShapedFieldSite<5> g_pointSite;
Projected ReadPoint(const QFRValue& p)
{
    ShapedRecord<5> point(g_pointSite, kPointFields);
    point.Open(p);
    return {point[0], point[1], point[2], point[3], point[4]};
}

// A segment's limits for what stands on it: the clip line and the tunnel window.
// A clip line at the top of the surface or above (beyond a crest whose nearer road
// covers the whole surface) hides everything there: draw_scaled reads such a line as
// no limit at all, which drew the sprites and cars beyond the crest over the road.
struct Limits {
    QFRValue clip, top, left, right;
    bool Covered() const { return clip <= 0; }
};
const GameVar* const kLimitFields[] = {&v_clip, &v_tclip, &v_txl, &v_txr};
ShapedFieldSite<4> g_limitSite;
Limits ReadLimits(const QFRValue& seg)
{
    ShapedRecord<4> limits(g_limitSite, kLimitFields);
    limits.Open(seg);
    return {limits[0], limits[1], limits[2], limits[3]};
}

// The fields of a segment the projection pass reads and writes, in ProjectionField's
// order, at their places on the segments' shape.
enum ProjectionField { kFog, kCurve, kClip, kTopClip, kLeftLimit, kRightLimit, kTunnel, kP1, kP2 };
const GameVar* const kProjectionFields[] = {&v_fog,  &v_curve,  &v_clip, &v_tclip, &v_txl,
                                            &v_txr,  &v_tunnel, &v_p1,   &v_p2};
ShapedFieldSite<9> g_projectionSite;

// The fields of a roadside sprite the pass reads, in RoadsideField's order, at their
// places on the sprites' shape.
enum RoadsideField { kSpr, kAnim, kScl, kOff, kFrm, kEgg };
const GameVar* const kRoadsideFields[] = {&v_spr, &v_anim, &v_scl, &v_off, &v_frm, &v_egg};
ShapedFieldSite<6> g_roadsideSite;

// A segment's fog and roadside sprites, at their places on the segments' shape.
enum SegmentSpritesField { kSegmentFog, kSegmentSprites };
const GameVar* const kSegmentSpritesFields[] = {&v_fog, &v_sprites};
ShapedFieldSite<2> g_segmentSpritesSite;

// The fields the sprite pass reads of a segment before it knows whether anything stands
// on it, at their places on the segments' shape.
enum StandingField { kStandFog, kStandSprites, kStandCars, kStandIndex, kStandP1, kStandClip, kStandTop, kStandLeft,
                     kStandRight };
const GameVar* const kStandingFields[] = {&v_fog, &v_sprites, &v_cars, &v_index, &v_p1, &v_clip, &v_tclip, &v_txl, &v_txr};
ShapedFieldSite<9> g_standingSite;

bool IsEmptyArray(const RValue& value)
{
    return value.Kind() == VALUE_ARRAY && value.pArray != nullptr && value.pArray->length == 0;
}

// Whether nothing stands on the segment: no roadside sprites (under a plain fog), no
// cars and not the rival's segment, every value the pass reads before it learns so a
// plain one on the shapes the sites know, so that its reads have no effect to keep.
[[gnu::always_inline]] inline bool NothingStands(ShapedRecord<9>& seg, const QFRValue& rivalSeg)
{
    if (!seg.Opened() || !IsPlainReal(seg.Peek(kStandFog)) || !IsEmptyArray(seg.Peek(kStandSprites)) ||
        !IsEmptyArray(seg.Peek(kStandCars)) || !IsPlainReal(rivalSeg))
        return false;
    const RValue& index = seg.Peek(kStandIndex);
    if (!RealLess(rivalSeg.val, 0) && (!IsPlainReal(index) || RealEqual(index.val, rivalSeg.val))) return false;
    for (StandingField k : {kStandClip, kStandTop, kStandLeft, kStandRight})
        if (!IsPlainReal(seg.Peek(k))) return false;
    uintptr_t base;
    if (!g_pointSite.KnownBase(seg.Peek(kStandP1), base)) return false;
    for (size_t k = 0; k < 5; ++k)
        if (!IsPlainReal(g_pointSite.Field(base, k))) return false;
    return true;
}

// The near point of a segment opened on the standing site, its five figures read where
// the segment holds them when the point is on the points' shape and all five are plain
// reals (reading them runs nothing, and a copy of the point would be dropped unread);
// otherwise read as Member reads it, from seg.
Projected ReadNearPoint(const ShapedRecord<9>& standing, const QFRValue& seg)
{
    double f[5];
    if (standing.Opened() && PlainFieldsAt(g_pointSite, standing.Peek(kStandP1), f)) [[likely]]
        return {QFRValue(f[0]), QFRValue(f[1]), QFRValue(f[2]), QFRValue(f[3]), QFRValue(f[4])};
    return ReadPoint(Member(seg, v_p1));
}

// A segment's limits as ReadLimits reads them, from the segment opened on the standing
// site where all four are plain reals there (reading them runs nothing).
Limits ReadStandingLimits(const ShapedRecord<9>& standing, const QFRValue& seg)
{
    if (standing.Opened()) [[likely]] {
        const RValue &clip = standing.Peek(kStandClip), &top = standing.Peek(kStandTop),
                     &left = standing.Peek(kStandLeft), &right = standing.Peek(kStandRight);
        if (IsPlainReal(clip) && IsPlainReal(top) && IsPlainReal(left) && IsPlainReal(right)) [[likely]] {
            ClearReadFlags();
            return {QFRValue(clip.val), QFRValue(top.val), QFRValue(left.val), QFRValue(right.val)};
        }
    }
    return ReadLimits(seg);
}

// The projection pass's running figures, as reals.
struct Sweep {
    double clipLine, curveOffset, curveStep, top, left, right;
};
struct SweepInputs {
    CInstance* self;
    CInstance* other;
    const QFRValue &th, &segs, &fogLut;
    double baseIndex, segCount, camX, camY, camZ;
};
// An index this far from 0 is well inside an int: the typed pass's index arithmetic
// and conversion are then the values' own.
constexpr double kIndexReach = 1e9;

enum class SegmentStep { kNext, kDone, kUntyped };

// A field holding an object as a value. The projection in reals then opens it only
// on the points' shape, which no property has (only constructors' structs have shaped
// maps), and does nothing to any other: so a property is sent the whole way without
// its kind, on the object's second line, being read here.
bool IsObjectField(const RValue& field)
{
    return (KindOf(field) & MASK_KIND_RVALUE) == VALUE_OBJECT && field.pObj != nullptr;
}

// One segment of the projection pass in reals, the script's operations in its order:
// kUntyped where the segment, its points or its fog share are not what the reals need
// (plain reals, in fields written in place), before anything the whole way would not
// do again the same; kDone past the last.
SegmentStep TypedSegment(SQFStackTrace& frame, const SweepInputs& in, int n, ShapedRecord<9>& fields, Sweep& s)
{
    const double i = in.baseIndex + n;
    if (RealGreaterEq(i, in.segCount)) return SegmentStep::kDone;
    if (!PureMathsHeld()) [[unlikely]] return SegmentStep::kUntyped;
    // i is within 1e9 + 240 of 0 (kIndexReach): its truncation is the value's own.
    const QFRValue* at = ElementInPlace(in.segs, int(i));
    const QFRValue* fog = ElementInPlace(in.fogLut, n);
    if (at == nullptr || fog == nullptr || !IsPlainReal(*fog)) [[unlikely]] return SegmentStep::kUntyped;
    // The segment is read where the array holds it: until its painter runs, nothing
    // here can change the array.
    fields.Open(*at);
    if (!fields.Opened()) [[unlikely]] return SegmentStep::kUntyped;
    for (ProjectionField k : {kFog, kClip, kTopClip, kLeftLimit, kRightLimit})
        if (!StoresInPlace(fields.Peek(k))) [[unlikely]] return SegmentStep::kUntyped;
    if (!IsPlainReal(fields.Peek(kCurve)) || !IsPlainReal(fields.Peek(kTunnel))) [[unlikely]]
        return SegmentStep::kUntyped;
    // The points are read where the segment holds them, not copied out: nothing runs
    // until both are projected, and projecting writes only the points' own fields.
    const RValue &p1Field = fields.Peek(kP1), &p2Field = fields.Peek(kP2);
    if (!IsObjectField(p1Field) || !IsObjectField(p2Field)) [[unlikely]] return SegmentStep::kUntyped;
    const QFRValue &p1 = static_cast<const QFRValue&>(p1Field), &p2 = static_cast<const QFRValue&>(p2Field);
    // A projection that cannot be made in reals does nothing; one made already is made
    // again, to the same figures, by the whole way that follows.
    // The two projections' frames, one after the other, are one frame begun again at
    // its first line.
    ProjectedReals far;
    {
        SQFStackTrace projection("tws_Script_road_project", 1);
        if (!ProjectInReals(projection, p1, in.camX - s.curveOffset, in.camY, in.camZ, nullptr)) [[unlikely]]
            return SegmentStep::kUntyped;
        projection.line = 1;
        if (!ProjectInReals(projection, p2, in.camX - s.curveOffset - s.curveStep, in.camY, in.camZ, &far))
            [[unlikely]] return SegmentStep::kUntyped;
    }
    // Stored after the points: no code runs between, and a point's fields are not the segment's.
    StoreReal(fields.PeekToWrite(kFog), fog->val);
    s.curveOffset += s.curveStep;
    s.curveStep += fields.Peek(kCurve).val;
    frame.line = 6;
    StoreReal(fields.PeekToWrite(kClip), s.clipLine);
    StoreReal(fields.PeekToWrite(kTopClip), s.top);
    StoreReal(fields.PeekToWrite(kLeftLimit), s.left);
    StoreReal(fields.PeekToWrite(kRightLimit), s.right);
    const double farY = far.sy;
    if (RealGreater(fields.Peek(kTunnel).val, 0)) {
        frame.line = 7;
        const double farW = far.sw * kTunnelHalfWidth;
        s.top = MaxOfReals(s.top, farY - far.scale * kSpriteWorld * kTunnelHeight);
        s.left = MaxOfReals(s.left, far.sx - farW);
        s.right = MinOfReals(s.right, far.sx + farW);
    }
    frame.line = 8;
    if (RealGreaterEq(farY, s.clipLine)) return SegmentStep::kNext;
    const QFRValue seg = *at;
    Run(in.self, in.other, tws_Script_road_draw_segment, seg, in.th);
    s.clipLine = farY;
    return SegmentStep::kNext;
}

// Whether a roadside sprite opened in fields is placed in reals: its scale, offset,
// frame and animation plain reals, and no animation.
bool StillInReals(const ShapedRecord<6>& fields)
{
    if (!fields.Opened()) return false;
    for (RoadsideField k : {kAnim, kScl, kOff, kFrm})
        if (!IsPlainReal(fields.Peek(k))) return false;
    return !RealGreater(fields.Peek(kAnim).val, 0);
}

class FrameSprites {
public:
    FrameSprites(CInstance* self, CInstance* other) : m_self(self), m_other(other) {}

    QFRValue Lerp(const QFRValue& a, const QFRValue& b, const QFRValue& t) const
    {
        return ::Lerp(m_self, m_other, a, b, t);
    }

    void Roadside(const QFRValue& seg, const Projected& p1, const Limits& lim, const QFRValue& now) const
    {
        // A segment of a plain fog whose sprites are an empty array draws nothing: all the
        // script does there is read and sum, which is left out.
        ShapedRecord<2>& segment = m_segmentSprites;
        segment.Open(seg);
        if (segment.Opened() && IsPlainReal(segment.Peek(kSegmentFog)) && IsEmptyArray(segment.Peek(kSegmentSprites)))
            return;
        const QFRValue alpha = Clamp(m_self, m_other, (1.0 - Member(seg, v_fog)) / kFogFade, 0, 1);
        if (alpha <= kFogSkip) return;
        const QFRValue sprites = Member(seg, v_sprites);
        const QFRValue count = ArrayLength(m_self, m_other, sprites);
        ShapedRecord<6>& fields = m_roadside;
        // The segment's figures as reals, where all are: each sprite of plain reals that
        // is not animated is then placed and drawn in reals.
        const bool typed = AllPlainReals({&p1.scale, &p1.sx, &p1.sw, &p1.sy, &alpha, &lim.clip, &lim.top, &lim.left,
                                          &lim.right});
        const bool covered = lim.Covered();
        for (QFRValue i = 0; i < count; ++i) {
            const QFRValue s = Index(sprites, i);
            fields.Open(s);
            const QFRValue spr = fields[kSpr];
            QFRValue scale;
            if (typed && StillInReals(fields)) [[likely]] {
                const double scaled = p1.scale.val * kSpriteWorld * fields.Peek(kScl).val;
                scale = scaled;
                if (!covered)
                    DrawScaledOfReals(m_self, m_other, spr, fields.Peek(kFrm).val, scaled,
                                          p1.sx.val + p1.sw.val * fields.Peek(kOff).val, p1.sy.val, -0.5, -1,
                                          lim.clip.val, alpha.val, lim.top.val, lim.left.val, lim.right.val);
            } else {
                const QFRValue anim = fields[kAnim];
                scale = p1.scale * kSpriteWorld * fields[kScl];
                const QFRValue x = p1.sx + p1.sw * fields[kOff];
                QFRValue frm = fields[kFrm];
                if (anim > 0) frm = (Div(now, anim) + frm) % Call(m_self, m_other, f_sprite_get_number, spr);
                if (!covered)
                    DrawScaled(m_self, m_other, spr, frm, scale, x, p1.sy, -0.5, -1, lim.clip, alpha, lim.top,
                               lim.left, lim.right);
            }
            // A hidden extra counts as spotted once drawn wide enough, whatever the
            // clipping left of it on screen.
            fields.Reopen();
            const QFRValue egg = fields[kEgg];
            if (egg >= 0 && SpriteWidth(m_self, m_other, spr) * scale >= kEggSpotted)
                Run(m_self, m_other, tws_Script_award_note_egg, egg);
        }
    }

    void Rival(const QFRValue& rival, const Projected& p1, const Projected& p2, const Limits& lim,
               const QFRValue& now) const
    {
        // The rival's pos is its camera's, as the player's is: its car stands kCarAhead
        // further on, and is drawn there (at its camera it would be out of view).
        const QFRValue t = Clamp(m_self, m_other, (Member(rival, v_pos) + kCarAhead - p1.wz) / double(kSegmentLength), 0, 1);
        const QFRValue scale = Lerp(p1.scale, p2.scale, t) * kSpriteWorld;
        const QFRValue x = Lerp(p1.sx, p2.sx, t) + Lerp(p1.sw, p2.sw, t) * Member(rival, v_x);
        const QFRValue y = Lerp(p1.sy, p2.sy, t);
        const QFRValue spr = Member(rival, v_spr);
        if (!lim.Covered())
            DrawScaled(m_self, m_other, spr, Member(rival, v_frm), scale, x, y, -0.5, -1, lim.clip, 1, lim.top,
                       lim.left, lim.right);
        SetGlobal(v_rival_sx, x);
        SetGlobal(v_rival_sy, y);
        SetGlobal(v_rival_scale, scale);
        const QFRValue h = SpriteHeight(m_self, m_other, spr) * scale;
        const QFRValue pointerScale = CallMax(m_self, m_other, kPointerMin, CallMin(m_self, m_other, kPointerMax, scale * kPointerGrow));
        const QFRValue pointerY = y - h - kPointerGap + Call(m_self, m_other, f_sin, now / kPointerBob) * 2.0;
        Call(m_self, m_other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprRivalPointer), 0, x, pointerY, pointerScale,
             pointerScale, 0, 0xFFFFFF, 1);
        const QFRValue name = Member(rival, v_name);
        if (name != NoName())
            Run(m_self, m_other, tws_Script_draw_px_shadow, x, pointerY - pointerScale * kNameAbove, name, 1,
                kNameColour, 1);
    }

    void TailLights(const QFRValue& x, const QFRValue& y, const QFRValue& scale, const QFRValue& w, const QFRValue& h,
                    const Limits& lim) const
    {
        const QFRValue size = CallMax(m_self, m_other, 1, scale * kTailSize);
        for (int k = -1; k <= 1; k += 2) {
            const QFRValue lx = x + w * k * kTailOut, ly = y - h * kTailUp;
            if (ly < lim.top || lx < lim.left || lx > lim.right) continue;
            FillRect(m_self, m_other, lx - size * 0.5, ly, lx + size * 0.5, ly + size, kTailLight);
        }
    }

    void Signal(const QFRValue& x, const QFRValue& y, const QFRValue& scale, const QFRValue& w, const QFRValue& h,
                const QFRValue& blinkDir, const Limits& lim) const
    {
        DrawScaled(m_self, m_other, AssetRef(kAssetSprite, kSprTurnSignal), 0, scale, x + blinkDir * w * kSignalOut,
                   y - h * kSignalUp, -0.5, -0.5, lim.clip, Undefined(), Undefined(), Undefined(), Undefined());
    }

    void Traffic(const QFRValue& seg, const Projected& p1, const Projected& p2, const Limits& lim, bool blinkOn) const
    {
        const QFRValue cars = Member(seg, v_cars);
        const QFRValue count = ArrayLength(m_self, m_other, cars);
        const bool inTunnel = Member(seg, v_tunnel) > 0;
        const bool covered = lim.Covered();
        for (QFRValue i = 0; i < count; ++i) {
            const QFRValue c = Index(cars, i);
            if (!bool(Member(c, v_active))) continue;
            const QFRValue t = (Member(c, v_z) - p1.wz) / double(kSegmentLength);
            const QFRValue scale = Lerp(p1.scale, p2.scale, t) * kSpriteWorld * kTrafficShrink;
            const QFRValue x = Lerp(p1.sx, p2.sx, t) + Lerp(p1.sw, p2.sw, t) * Member(c, v_off);
            const QFRValue y = Lerp(p1.sy, p2.sy, t);
            const QFRValue spr = Member(c, v_spr), fade = Member(c, v_fade);
            if (!covered)
                DrawScaled(m_self, m_other, spr, Member(c, v_frm), scale, x, y, -0.5, -1, lim.clip, fade, lim.top,
                           lim.left, lim.right);
            const QFRValue w = SpriteWidth(m_self, m_other, spr) * scale;
            const QFRValue h = SpriteHeight(m_self, m_other, spr) * scale;
            SetMember(c, v_sx, x);
            SetMember(c, v_sy, y - h);
            if (covered) continue;
            if (inTunnel && y <= lim.clip) TailLights(x, y, scale, w, h, lim);
            const QFRValue blinkDir = Member(c, v_blink_dir);
            if (blinkDir != 0 && blinkOn && fade >= 1) Signal(x, y, scale, w, h, blinkDir, lim);
        }
    }

private:
    CInstance* m_self;
    CInstance* m_other;
    mutable ShapedRecord<2> m_segmentSprites{g_segmentSpritesSite, kSegmentSpritesFields};  // on each segment
    mutable ShapedRecord<6> m_roadside{g_roadsideSite, kRoadsideFields};  // opened on each roadside sprite
};

}  // namespace

// th, pos, x: the palette, the camera's track position and its lateral position.
QFRValue& tws_Script_road_render(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_render", 1);
    const ScriptArgs<3> a(argc, args);
    const QFRValue &th = a[0], &pos = a[1], &lateral = a[2];

    // The camera rides 1400 units above the road at the car's place on the base segment.
    const QFRValue base = Run(self, other, tws_Script_road_find_segment, pos);
    const QFRValue baseP1 = Member(base, v_p1), baseP2 = Member(base, v_p2);
    const QFRValue baseY1 = Member(baseP1, v_wy), baseY2 = Member(baseP2, v_wy);
    const QFRValue pct = (pos - Member(baseP1, v_wz)) / double(kSegmentLength);
    frame.line = 2;
    const QFRValue camY = Lerp(self, other, baseY1, baseY2, pct) + kCameraHeight;
    const QFRValue camX = lateral * double(kRoadHalfWidth), camZ = pos;
    const QFRValue gradient = (baseY2 - baseY1) / double(kSegmentLength);
    const QFRValue horizon = kHorizon - Clamp(self, other, gradient * kHorizonTilt, -kHorizonReach, kHorizonReach);

    frame.line = 3;
    Run(self, other, tws_Script_road_draw_background, th, Global(v_bg_far_off), Global(v_bg_near_off), horizon);
    Run(self, other, tws_Script_sky_event_draw);

    // Projection, nearest first. Each segment's bend adds to the step of every segment
    // beyond it, so bends grow with the square of the distance.
    frame.line = 4;
    const QFRValue segs = Global(v_segs);
    const QFRValue segCount = ArrayLength(self, other, segs);
    const QFRValue baseIndex = Member(base, v_index);
    const QFRValue fogLut = Global(v_fog_lut);
    QFRValue clipLine = kBottom, curveOffset = 0, curveStep = QFRValue(0) - Member(base, v_curve) * pct;
    QFRValue top = -kNoLimit, left = -kNoLimit, right = kNoLimit;
    ShapedRecord<9> fields(g_projectionSite, kProjectionFields);
    int n = 0;
    // The pass's figures stay reals while the camera, the counts and every field read
    // are plain reals: each segment that passes TypedSegment's checks (made before its
    // first effect) is projected in reals; from the first that does not, the rest goes
    // the whole way with the figures as values.
    if (IsPlainReal(camX) && IsPlainReal(camY) && IsPlainReal(camZ) && IsPlainReal(baseIndex) &&
        IsPlainReal(segCount) && IsPlainReal(curveStep) && std::fabs(baseIndex.val) < kIndexReach) [[likely]] {
        Sweep sweep{kBottom, 0, curveStep.val, -kNoLimit, -kNoLimit, kNoLimit};
        const SweepInputs in{self, other, th, segs, fogLut, baseIndex.val, segCount.val, camX.val, camY.val, camZ.val};
        for (; n < kDrawSegments; ++n) {
            frame.line = 5;
            const SegmentStep step = TypedSegment(frame, in, n, fields, sweep);
            if (step == SegmentStep::kDone) n = kDrawSegments;
            if (step == SegmentStep::kUntyped) break;
        }
        clipLine = sweep.clipLine;
        curveOffset = sweep.curveOffset;
        curveStep = sweep.curveStep;
        top = sweep.top;
        left = sweep.left;
        right = sweep.right;
    }
    for (; n < kDrawSegments; ++n) {
        frame.line = 5;
        const QFRValue i = baseIndex + n;
        if (i >= segCount) break;
        const QFRValue seg = Index(segs, i);
        fields.Open(seg);
        fields.Set(kFog, Index(fogLut, n));
        const QFRValue p1 = Member(seg, v_p1), p2 = Member(seg, v_p2);
        Project(self, other, p1, camX - curveOffset, camY, camZ);
        Project(self, other, p2, camX - curveOffset - curveStep, camY, camZ);
        // A point's projection that went to the script could have changed the segment.
        fields.Reopen();
        curveOffset += curveStep;
        curveStep += fields[kCurve];
        frame.line = 6;
        fields.Set(kClip, clipLine);
        fields.Set(kTopClip, top);
        fields.Set(kLeftLimit, left);
        fields.Set(kRightLimit, right);
        const QFRValue farY = Member(p2, v_sy);
        if (fields[kTunnel] > 0) {
            frame.line = 7;
            const QFRValue farX = Member(p2, v_sx), farW = Member(p2, v_sw) * kTunnelHalfWidth;
            top = CallMax(self, other, top, farY - Member(p2, v_scale) * kSpriteWorld * kTunnelHeight);
            left = CallMax(self, other, left, farX - farW);
            right = CallMin(self, other, right, farX + farW);
        }
        frame.line = 8;
        if (farY >= clipLine) continue;
        Run(self, other, tws_Script_road_draw_segment, seg, th);
        clipLine = farY;
    }

    // Tunnels, farthest first, with no clip test: nearer walls cover farther ones. A
    // tunnel that goes on past the drawn range is closed by a dark band at its far end.
    frame.line = 9;
    const QFRValue last = CallMin(self, other, kDrawSegments, segCount - baseIndex) - 1;
    // Both passes below run from last down to 0. Where last and the base index are
    // whole reals, as a road's are, the counter is a whole number and the segment's
    // index the same real the values would give.
    const bool wholeCounter = IsWholeReal(last) && IsWholeReal(baseIndex);
    const auto eachSegment = [&](const auto& pass) {
        if (wholeCounter) [[likely]] {
            for (int n = int(last.val); n >= 0; --n) pass(QFRValue(baseIndex.val + n));
            return;
        }
        for (QFRValue n = last; n >= 0; --n) pass(baseIndex + n);
    };
    bool farthest = true;
    // A segment the test below does not pass over, apart: the test alone stays in the
    // loop, with no frame of its own to make for each segment.
    const auto tunnelPass = [&](const QFRValue& i) __attribute__((noinline)) {
        const QFRValue seg = Index(segs, i);
        fields.Open(seg);
        if (fields[kTunnel] == 0) return;
        if (farthest) {
            farthest = false;
            frame.line = 10;
            const QFRValue next = i + 1;
            if (next < segCount && Member(Index(segs, next), v_tunnel) != 0) {
                const QFRValue p2 = Member(seg, v_p2);
                const QFRValue sy = Member(p2, v_sy), sx = Member(p2, v_sx), hw = Member(p2, v_sw) * kTunnelHalfWidth;
                const QFRValue ceiling = sy - Member(p2, v_scale) * kSpriteWorld * kTunnelHeight;
                DrawBand(self, other, kTunnelDark, ceiling, sx - hw, sx + hw, sy, sx - hw, sx + hw);
            }
        }
        frame.line = 11;
        Run(self, other, tws_Script_road_draw_tunnel, seg, th);
    };
    eachSegment([&](const QFRValue& i) {
        // Most segments are in no tunnel: their plain 0 is read where the array holds
        // the segment, with nothing copied.
        if (const QFRValue* at = ElementInPlace(segs, int(i))) [[likely]] {
            fields.Open(*at);
            double tunnel;
            if (fields.Real(kTunnel, tunnel) && RealEqual(tunnel, 0)) return;
        }
        tunnelPass(i);
    });

    frame.line = 12;
    SetGlobal(v_rival_seg, Run(self, other, tws_Script_net_rival_seg));
    SetGlobal(v_rival_sx, -1);
    // The rival's segment is -1 unless the rival is in play.
    const QFRValue rival = Global(v_rival);
    const QFRValue rivalSeg = Global(v_rival_seg);
    const bool blinkOn = bool(Global(v_blink_on));
    const QFRValue now = BuiltinValue(self, b_current_time);

    // Sprites, farthest first, each cut off by its segment's clip line and tunnel window.
    const FrameSprites sprites(self, other);
    ShapedRecord<9> standing(g_standingSite, kStandingFields);
    // A segment something stands on, apart, as in the tunnel pass.
    const auto spritePass = [&](const QFRValue& i, const QFRValue* at) __attribute__((noinline)) {
        const QFRValue seg = Index(segs, i);
        // Still the segment standing opened, where the array holds it: nothing ran since.
        const Projected p1 = at != nullptr ? ReadNearPoint(standing, seg) : ReadPoint(Member(seg, v_p1));
        const Limits lim = at != nullptr ? ReadStandingLimits(standing, seg) : ReadLimits(seg);
        sprites.Roadside(seg, p1, lim, now);
        frame.line = 14;
        const bool rivalHere = rivalSeg >= 0 && Member(seg, v_index) == rivalSeg;
        const bool anyCars = MemberArrayLength(self, other, seg, v_cars) > 0;
        if (!rivalHere && !anyCars) return;
        const Projected p2 = ReadPoint(Member(seg, v_p2));
        if (rivalHere) sprites.Rival(rival, p1, p2, lim, now);
        frame.line = 15;
        if (anyCars) sprites.Traffic(seg, p1, p2, lim, blinkOn);
    };
    eachSegment([&](const QFRValue& i) {
        frame.line = 13;
        // Most segments have nothing standing on them, which is learnt where the array
        // holds the segment, with nothing copied.
        const QFRValue* at = ElementInPlace(segs, int(i));
        if (at != nullptr) [[likely]] {
            standing.Open(*at);
            if (NothingStands(standing, rivalSeg)) [[likely]] {
                frame.line = 14;
                return;
            }
        }
        spritePass(i, at);
    });
    return result;
}

QFRValue& tws_GlobalScript_scr_road(SCRIPT_PARAMS)
{
    BindGlobal(v_road_reset, tws_Script_road_reset);
    BindGlobal(v_road_last_y, tws_Script_road_last_y);
    BindGlobal(v_road_add_segment, tws_Script_road_add_segment);
    BindGlobal(v_road_add_road, tws_Script_road_add_road);
    BindGlobal(v_road_sprite_medium, tws_Script_road_sprite_medium);
    BindGlobal(v_road_add_sprite, tws_Script_road_add_sprite);
    BindGlobal(v_road_find_segment, tws_Script_road_find_segment);
    BindGlobal(v_fog_init, tws_Script_fog_init);
    // The renderer: projection and painters, the frame, the segment painter, the
    // background and the tunnels.
    BindGlobal(v_road_project, tws_Script_road_project);
    BindGlobal(v_draw_quad, tws_Script_draw_quad);
    BindGlobal(v_draw_wall, tws_Script_draw_wall);
    BindGlobal(v_draw_band, tws_Script_draw_band);
    BindGlobal(v_draw_scaled, tws_Script_draw_scaled);
    BindGlobal(v_road_render, tws_Script_road_render);
    BindGlobal(v_road_draw_segment, tws_Script_road_draw_segment);
    BindGlobal(v_road_draw_background, tws_Script_road_draw_background);
    BindGlobal(v_road_draw_tunnel, tws_Script_road_draw_tunnel);
    return result;
}
