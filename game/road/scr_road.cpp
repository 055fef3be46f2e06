// scr_road: the road model (one flat array of 200-unit segments in global.segs, built
// once per stage and decorated through road_add_sprite) and the fog table, built once at
// boot. The renderer that draws it belongs to this unit too, in files of its own
// (scr_road_paint, scr_road_segment, scr_road_background, scr_road_tunnel and
// scr_road_render); the unit's global script binds all of them.
#include "foundation/foundation.h"
#include "road/road.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_road_segment);
DECLARE_GAME_SCRIPT_ID(tws_Script_segment_point);
DECLARE_GAME_SCRIPT_ID(tws_Script_roadside_sprite);

namespace {

GameFunc f_exp{"exp"}, f_power{"power"};

GameVar v_segs{"segs"}, v_build_water{"build_water"}, v_build_goal{"build_goal"}, v_fog_lut{"fog_lut"},
    v_index{"index"}, v_p1{"p1"}, v_p2{"p2"}, v_curve{"curve"}, v_dark{"dark"}, v_sprites{"sprites"},
    v_cars{"cars"}, v_clip{"clip"}, v_fog{"fog"}, v_apron{"apron"}, v_tunnel{"tunnel"}, v_tclip{"tclip"},
    v_txl{"txl"}, v_txr{"txr"}, v_wx{"wx"}, v_wy{"wy"}, v_wz{"wz"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"},
    v_scale{"scale"}, v_camz{"camz"}, v_spr{"spr"}, v_frm{"frm"}, v_off{"off"}, v_scl{"scl"}, v_egg{"egg"},
    v_anim{"anim"}, v_road_segment{"road_segment"}, v_segment_point{"segment_point"},
    v_roadside_sprite{"roadside_sprite"}, v_road_reset{"road_reset"}, v_road_last_y{"road_last_y"},
    v_road_add_segment{"road_add_segment"}, v_road_add_road{"road_add_road"},
    v_road_sprite_medium{"road_sprite_medium"}, v_road_add_sprite{"road_add_sprite"},
    v_road_find_segment{"road_find_segment"}, v_fog_init{"fog_init"}, v_road_project{"road_project"},
    v_draw_quad{"draw_quad"}, v_draw_wall{"draw_wall"}, v_draw_band{"draw_band"}, v_draw_scaled{"draw_scaled"},
    v_road_render{"road_render"}, v_road_draw_segment{"road_draw_segment"},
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
        New(self, other, v_segment_point, zero, Run(self, other, tws_Script_road_last_y), n * kSegmentLength);
    const QFRValue p2 = New(self, other, v_segment_point, zero, a[1], (n + 1) * kSegmentLength);
    frame.line = 3;
    const QFRValue seg = New(self, other, v_road_segment, n, p1, p2, a[0], QFRValue(WholeMod(n, 6) < 3));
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
    ArrayPush(self, other, Member(seg, v_sprites), New(self, other, v_roadside_sprite, spr, frm, off, scl, egg, anim));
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

QFRValue& tws_GlobalScript_scr_road(SCRIPT_PARAMS)
{
    BindGlobal(v_segment_point, tws_Script_segment_point);
    BindGlobal(v_road_segment, tws_Script_road_segment);
    BindGlobal(v_roadside_sprite, tws_Script_roadside_sprite);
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
