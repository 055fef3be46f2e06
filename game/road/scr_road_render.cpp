// Of the road unit: scr_road's global script binds the functions of this file.
// scr_road_render: one frame of the road view. The camera stands at a track position;
// the background goes first, then the road surfaces nearest first, each farther segment
// only where it rises above the line nearer road has reached (the clip line), then the
// tunnels farthest first, then per segment, farthest first, the roadside sprites, the
// rival car and the traffic cars. The projected points and the clip values are written
// into the segments, the traffic cars' screen positions into the cars and the rival's
// into globals, for the rest of the frame to read. Nothing is kept between frames.
#include "foundation/foundation.h"
#include "net/net.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "road/road_project.h"

namespace {

GameFunc f_sin{"sin"}, f_sprite_get_number{"sprite_get_number"},
    f_draw_sprite_ext{"draw_sprite_ext"};

BuiltinVar b_current_time{"current_time"};

GameVar v_segs{"segs"}, v_fog_lut{"fog_lut"}, v_bg_far_off{"bg_far_off"}, v_bg_near_off{"bg_near_off"},
    v_rival{"rival"}, v_blink_on{"blink_on"}, v_rival_seg{"rival_seg"}, v_rival_sx{"rival_sx"},
    v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"}, v_index{"index"}, v_p1{"p1"}, v_p2{"p2"},
    v_curve{"curve"}, v_sprites{"sprites"}, v_cars{"cars"}, v_clip{"clip"}, v_fog{"fog"}, v_tunnel{"tunnel"},
    v_tclip{"tclip"}, v_txl{"txl"}, v_txr{"txr"}, v_wy{"wy"}, v_wz{"wz"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"},
    v_scale{"scale"}, v_spr{"spr"}, v_frm{"frm"}, v_off{"off"}, v_scl{"scl"}, v_egg{"egg"}, v_anim{"anim"},
    v_active{"active"}, v_pos{"pos"}, v_x{"x"}, v_name{"name"}, v_z{"z"}, v_fade{"fade"},
    v_blink_dir{"blink_dir"};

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
struct Limits {
    QFRValue clip, top, left, right;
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
bool NothingStands(ShapedRecord<9>& seg, const QFRValue& rivalSeg)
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
    const QFRValue* at = ElementInPlace(in.segs, int(QFRValue(i)));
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
    ProjectedReals far;
    {
        SQFStackTrace projection("tws_Script_road_project", 1);
        if (!RoadProjectReals(projection, p1, in.camX - s.curveOffset, in.camY, in.camZ)) [[unlikely]]
            return SegmentStep::kUntyped;
    }
    {
        SQFStackTrace projection("tws_Script_road_project", 1);
        if (!RoadProjectReals(projection, p2, in.camX - s.curveOffset - s.curveStep, in.camY, in.camZ, &far))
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
        for (QFRValue i = 0; i < count; ++i) {
            const QFRValue s = Index(sprites, i);
            fields.Open(s);
            const QFRValue spr = fields[kSpr];
            QFRValue scale;
            if (typed && StillInReals(fields)) [[likely]] {
                const double scaled = p1.scale.val * kSpriteWorld * fields.Peek(kScl).val;
                scale = scaled;
                DrawScaledOfReals(m_self, m_other, spr, fields.Peek(kFrm).val, scaled,
                                          p1.sx.val + p1.sw.val * fields.Peek(kOff).val, p1.sy.val, -0.5, -1,
                                          lim.clip.val, alpha.val, lim.top.val, lim.left.val, lim.right.val);
            } else {
                const QFRValue anim = fields[kAnim];
                scale = p1.scale * kSpriteWorld * fields[kScl];
                const QFRValue x = p1.sx + p1.sw * fields[kOff];
                QFRValue frm = fields[kFrm];
                if (anim > 0) frm = (Div(now, anim) + frm) % Call(m_self, m_other, f_sprite_get_number, spr);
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
        DrawScaled(m_self, m_other, spr, Member(rival, v_frm), scale, x, y, -0.5, -1, lim.clip, 1, lim.top, lim.left,
                   lim.right);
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
        for (QFRValue i = 0; i < count; ++i) {
            const QFRValue c = Index(cars, i);
            if (!bool(Member(c, v_active))) continue;
            const QFRValue t = (Member(c, v_z) - p1.wz) / double(kSegmentLength);
            const QFRValue scale = Lerp(p1.scale, p2.scale, t) * kSpriteWorld * kTrafficShrink;
            const QFRValue x = Lerp(p1.sx, p2.sx, t) + Lerp(p1.sw, p2.sw, t) * Member(c, v_off);
            const QFRValue y = Lerp(p1.sy, p2.sy, t);
            const QFRValue spr = Member(c, v_spr), fade = Member(c, v_fade);
            DrawScaled(m_self, m_other, spr, Member(c, v_frm), scale, x, y, -0.5, -1, lim.clip, fade, lim.top,
                       lim.left, lim.right);
            const QFRValue w = SpriteWidth(m_self, m_other, spr) * scale;
            const QFRValue h = SpriteHeight(m_self, m_other, spr) * scale;
            SetMember(c, v_sx, x);
            SetMember(c, v_sy, y - h);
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
    eachSegment([&](const QFRValue& i) {
        // Most segments are in no tunnel: their plain 0 is read where the array holds
        // the segment, with nothing copied.
        if (const QFRValue* at = ElementInPlace(segs, int(i))) [[likely]] {
            fields.Open(*at);
            double tunnel;
            if (fields.Real(kTunnel, tunnel) && RealEqual(tunnel, 0)) return;
        }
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
    });
    return result;
}
