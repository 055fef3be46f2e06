// scr_track_build: the track build (the stage's road laid out from its seed and profile
// into global.segs, with its checkpoints, fork and goal), the tunnel dip and the
// checkpoint and goal markers. The stage record comes from stage_get, called through
// its global name.
#include <cmath>

#include "foundation/foundation.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameFunc f_random_set_seed{"random_set_seed"}, f_method_call{"method_call"},
    f_irandom{"irandom"}, f_choose{"choose"};

GameVar v_segs{"segs"}, v_build_water{"build_water"}, v_build_goal{"build_goal"}, v_cp_segs{"cp_segs"},
    v_fork_start{"fork_start"}, v_goal_seg{"goal_seg"}, v_stage_get{"stage_get"},
    v_water{"water"}, v_len{"len"}, v_shape{"shape"}, v_curves{"curves"},
    v_slopes{"slopes"}, v_curviness{"curviness"}, v_hilliness{"hilliness"}, v_apron{"apron"},
    v_track_build{"track_build"}, v_track_tunnel_dip{"track_tunnel_dip"},
    v_track_place_markers{"track_place_markers"};

constexpr int kSeedBase = 4711;                   // stage 0's seed
constexpr int kSeedPerStage = 137;
constexpr int kRunOutLength = 320;                // fork stretch, run-out and slack after the middle
constexpr int kStartStraight = 90;
constexpr int kForkEnter = 40, kForkHold = 180;
constexpr int kRunOut = 260;
constexpr int kCheckpoints = 5;                   // the goal is the sixth division
constexpr double kDipDepth = 2600;                // world units below the profile

// Markers.
constexpr int kSprBanner = 53;                    // frame 0 start, frame 1 goal
constexpr int kStartBannerSeg = 14;
constexpr double kBannerScale = 1.3, kCheckpointScale = 1.4;
constexpr int kApronLength = 230, kApronRise = 24, kApronFallFrom = 190, kApronFall = 40;
constexpr double kApronLow = 1, kApronHigh = 3.4;
constexpr int kSprGoalRow = 63;
constexpr int kGoalRowFrom = 16, kGoalRowUntil = 250, kGoalRowStep = 26;
constexpr double kGoalRowOff = -1.4;

struct GoalSprite {
    int after, sprite, frame;                     // segments past the goal
    double off, scale;
};
constexpr GoalSprite kGoalSprites[] = {
    {105, 38, 0, 2.35, 1}, {82, 135, 1, 2.05, 1}, {92, 135, 4, 2.65, 1}, {116, 135, 3, 2.1, 1}, {126, 136, 0, 2.85, 1},
};

QFRValue Segs() { return Global(v_segs); }

QFRValue SegCount(CInstance* self, CInstance* other) { return ArrayLength(self, other, Segs()); }

QFRValue Spr(int index) { return AssetRef(kAssetSprite, index); }

// The middle of a shaped stage: the profile stretched linearly over the segments up to
// n, each segment's end slope * 200 above the one before.
void LayProfile(CInstance* self, CInstance* other, const QFRValue& shape, const QFRValue& n)
{
    const QFRValue curves = Member(shape, v_curves), slopes = Member(shape, v_slopes);
    const QFRValue p = ArrayLength(self, other, curves);
    const QFRValue t = n - SegCount(self, other);
    const QFRValue last = CallMax(self, other, 1, t - 1);
    for (QFRValue i = 0; i < t; ++i) {
        const QFRValue at = i / last * (p - 1);
        const QFRValue k = CallMin(self, other, p - 2, Floor(self, other, at));
        const QFRValue f = at - k;
        const QFRValue curve = Lerp(self, other, Index(curves, k), Index(curves, k + 1), f);
        const QFRValue slope = Lerp(self, other, Index(slopes, k), Index(slopes, k + 1), f);
        Run(self, other, tws_Script_road_add_segment, curve,
            Run(self, other, tws_Script_road_last_y) + slope * kSegmentLength);
    }
}

// The middle of a stage without a profile: random pieces until n is reached; every pass
// draws all seven values, in this order, whichever piece it lays.
void LayPieces(CInstance* self, CInstance* other, const QFRValue& st, const QFRValue& n)
{
    while (SegCount(self, other) < n) {
        const QFRValue kind = Call(self, other, f_irandom, 6);
        const QFRValue a = Call(self, other, f_choose, 25, 50, 50, 100);
        const QFRValue b = Call(self, other, f_choose, 50, 100);
        QFRValue curve = Call(self, other, f_choose, 2, 3, 4, 5, 6) * Member(st, v_curviness);
        curve = curve * Call(self, other, f_choose, -1, 1);
        QFRValue rise = Call(self, other, f_choose, 20, 30, 40, 60) * Member(st, v_hilliness);
        rise = rise * Call(self, other, f_choose, -1, 1);
        if (kind == 0) {
            Run(self, other, tws_Script_road_add_road, a, a, a, 0, 0);
        } else if (kind == 1) {
            Run(self, other, tws_Script_road_add_road, a, a, a, curve, 0);
        } else if (kind == 2) {
            Run(self, other, tws_Script_road_add_road, b, b, b, 0, rise);
        } else if (kind == 3) {
            Run(self, other, tws_Script_road_add_road, b, b, b, curve, rise);
        } else if (kind == 4) {
            Run(self, other, tws_Script_road_add_road, b, b, b, curve, rise * 0.5);
            Run(self, other, tws_Script_road_add_road, b, b, b, curve * -1.0, rise * 0.5);
        } else if (kind == 5) {
            const QFRValue up = Abs(self, other, rise);
            Run(self, other, tws_Script_road_add_road, b, b, b, curve * 0.5, up);
            Run(self, other, tws_Script_road_add_road, b, b, b, curve * 0.5, up * -1.0);
        } else {
            Run(self, other, tws_Script_road_add_road, a, a, a, curve * 0.4, 0);
        }
    }
}

}  // namespace

// The stage's road: a level straight, its profile (or random pieces), the fork stretch,
// the goal and the run-out, then scenery and markers. Returns the stage record.
QFRValue& tws_Script_track_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_build", 1);
    const QFRValue stage = Arg(argc, args, 0);
    const QFRValue st = Call(self, other, f_method_call, Global(v_stage_get), Array(self, other, stage));
    frame.line = 2;
    Run(self, other, tws_Script_road_reset);
    frame.line = 3;
    Call(self, other, f_random_set_seed, stage * kSeedPerStage + kSeedBase);
    frame.line = 4;
    SetGlobal(v_build_water, Member(st, v_water));
    const QFRValue n = Member(st, v_len) - kRunOutLength;
    frame.line = 5;
    Run(self, other, tws_Script_road_add_road, 0, kStartStraight, 0, 0, 0);
    frame.line = 6;
    // A shape with fewer than two points has no interval to stretch: laid out as a stage
    // without one, where stretching it would read before the start of its profile.
    const QFRValue shape = Member(st, v_shape);
    if (!IsUndefined(shape) && ArrayLength(self, other, Member(shape, v_curves)) >= 2)
        LayProfile(self, other, shape, n);
    else
        LayPieces(self, other, st, n);
    frame.line = 7;
    const QFRValue fork = SegCount(self, other);
    Run(self, other, tws_Script_road_add_road, kForkEnter, kForkHold, 0, 0, 0);
    frame.line = 8;
    const QFRValue goal = SegCount(self, other);
    SetGlobal(v_build_goal, goal);
    frame.line = 9;
    Run(self, other, tws_Script_road_add_road, 0, kRunOut, 0, 0, 0);
    frame.line = 10;
    SetGlobal(v_cp_segs, Array(self, other));
    for (int i = 1; i <= kCheckpoints; ++i)
        ArrayPush(self, other, Global(v_cp_segs), Round(self, other, goal * i / QFRValue(kCheckpoints + 1)));
    frame.line = 11;
    Run(self, other, tws_Script_track_decorate, st, goal);
    Run(self, other, tws_Script_track_place_markers, st, fork, goal);
    frame.line = 12;
    SetGlobal(v_fork_start, fork);
    SetGlobal(v_goal_seg, goal);
    frame.line = 13;
    result = st;
    return result;
}

// The height offset at position k (in segments) of a dip with breakpoints a < b <= c < d:
// eased down to -2600 from a to b, flat to c, eased back up to 0 at d.
QFRValue& tws_Script_track_tunnel_dip(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_tunnel_dip", 1);
    const QFRValue k = Arg(argc, args, 0), a = Arg(argc, args, 1), b = Arg(argc, args, 2), c = Arg(argc, args, 3),
                   d = Arg(argc, args, 4);
    frame.line = 2;
    if (k <= a || k >= d)
        result = 0;
    else if (k < b)
        result = Run(self, other, tws_Script_ease_in_out, 0, -kDipDepth, (k - a) / (b - a));
    else if (k <= c)
        result = -kDipDepth;
    else
        result = Run(self, other, tws_Script_ease_in_out, -kDipDepth, 0, (k - c) / (d - c));
    return result;
}

// Banners over the start, the checkpoints and the goal, the paved apron behind the goal
// and its dressing. Nothing here draws a random number, and no water rule applies.
QFRValue& tws_Script_track_place_markers(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_place_markers", 1);
    const QFRValue goal = Arg(argc, args, 2);
    SetGlobal(v_build_water, 0);
    frame.line = 2;
    Run(self, other, tws_Script_road_add_sprite, kStartBannerSeg, Spr(kSprBanner), 0, 0, kBannerScale);
    frame.line = 3;
    for (int k = 0; k < kCheckpoints; ++k)
        Run(self, other, tws_Script_road_add_sprite, Index(Global(v_cp_segs), k), Spr(kSprCheckpoint), 0, 0,
            kCheckpointScale);
    frame.line = 4;
    Run(self, other, tws_Script_road_add_sprite, goal, Spr(kSprBanner), 1, 0, kBannerScale);
    frame.line = 5;
    for (QFRValue j = goal; j <= goal + kApronLength; ++j) {
        QFRValue apron = kApronHigh;
        if (j < goal + kApronRise)
            apron = kApronLow + (kApronHigh - kApronLow) * (j - goal) / QFRValue(kApronRise);
        else if (j > goal + kApronFallFrom)
            apron = CallMax(self, other, kApronLow, kApronHigh - (kApronHigh - kApronLow) * (j - goal - kApronFallFrom) / QFRValue(kApronFall));
        SetMember(Index(Segs(), j), v_apron, apron);
    }
    frame.line = 6;
    for (const GoalSprite& g : kGoalSprites)
        Run(self, other, tws_Script_road_add_sprite, goal + g.after, Spr(g.sprite), g.frame, g.off, g.scale);
    frame.line = 7;
    for (QFRValue j = goal + kGoalRowFrom; j < goal + kGoalRowUntil; j += QFRValue(kGoalRowStep))
        Run(self, other, tws_Script_road_add_sprite, j, Spr(kSprGoalRow), 0, kGoalRowOff);
    return result;
}

QFRValue& tws_GlobalScript_scr_track_build(SCRIPT_PARAMS)
{
    BindGlobal(v_track_build, tws_Script_track_build);
    BindGlobal(v_track_tunnel_dip, tws_Script_track_tunnel_dip);
    BindGlobal(v_track_place_markers, tws_Script_track_place_markers);
    return result;
}
