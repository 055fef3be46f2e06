// scr_track_decor: the scenery of a freshly built road: the theme's roadside pass, then
// the stage's landmarks (with the one tunnel), its props and signs, and the hidden
// extras. Everything draws from the generator the build seeded, in a fixed order,
// including draws whose result goes unused, so a stage is dressed the same every time.
#include <iterator>
#include <string_view>

#include "rewards/rewards.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameFunc f_array_length{"array_length"}, f_random{"random"}, f_irandom{"irandom"},
    f_choose{"choose"}, f_round{"round"}, f_floor{"floor"};

GameVar v_segs{"segs"}, v_cup{"cup"}, v_theme{"theme"}, v_water{"water"}, v_feature{"feature"},
    v_sprites{"sprites"}, v_tunnel{"tunnel"}, v_p1{"p1"}, v_p2{"p2"}, v_wy{"wy"},
    v_track_landmarks{"track_landmarks"}, v_track_props{"track_props"},
    v_track_decorate{"track_decorate"}, v_signs_for{"signs_for"};

constexpr int kCupGermany = 1, kCupNordics = 2;

// The position in this enum is the index into kThemeIds below, and ThemeOf casts that index
// straight to Theme. A new theme must go into both at the same place, or its id will select
// another theme's scenery.
enum Theme { kOther, kCoast, kDesert, kForest, kFjord, kCity, kAlpen, kSnow, kLake, kAutumn };
constexpr const char* kThemeIds[] = {"", "coast", "desert", "forest", "fjord", "city", "alpen", "snow", "lake", "autumn"};

// ---------------------------------------------------------------- landmark rules

enum Condition { kAlways, kBeforeTunnel, kWindow };
enum FrameKind { kFrameConst, kFrameRandom, kFrameOnePlusRandom, kFrameMod3, kFrameSixthMod3 };
enum SideKind { kSideWater, kSideLand, kSideEither, kSideFixed, kSidePair, kSideAlternating };

// One periodic placement. every is used as a divisor, so it may not be 0, and at must lie in 0 to
// every - 1 or the rule never fires. The rows of one key must stand together in kLandmarkRules,
// and their order there is the order in which they draw random numbers on a shared segment.
struct LandmarkRule {
    const char* key;                              // the stage's feature key
    int every, at;                                // fires where i mod every = at
    Condition condition;
    int sprite;
    struct {
        FrameKind kind;
        int n;                                    // the constant, or irandom's bound
    } frame;
    struct {
        SideKind kind;
        double base, spread;                      // base + random(spread); no draw for 0
    } off;
    struct {
        double base, spread;
    } scale;
};

#include "track/landmark_rules.inc"

constexpr int kLandmarkFrom = 30, kLandmarkStop = 20;   // segments 30 to goal - 21
constexpr int kTunnelBeforeGoal = 55;
constexpr double kTunnelShare = 0.3;              // of the goal index
constexpr int kTunnelClearBefore = 12;            // segments cleared ahead of the portal
constexpr int kDipFrom = 30, kDipTo = 60, kDipBackFrom = 80, kDipBackTo = 10;
constexpr int kAlternateEvery = 60, kWindowEvery = 60, kWindowOf = 4;

// ---------------------------------------------------------------- props and signs

struct SignRow {
    // Rows with fewer than five keys leave the rest null, which the lookup skips. Unused frames
    // are filled with 0, and 0 is also a real frame (the "berlin" row shows it), so count alone
    // tells how many entries hold.
    const char* keys[5];
    int frames[3];
    int count;
};
constexpr SignRow kSigns[] = {
    {{"harbor"}, {6, 5, 4}, 3},
    {{"neon", "oldtown"}, {6, 4}, 2},
    {{"beach", "ocean", "cape"}, {4}, 1},
    {{"hamburg", "duesseldorf"}, {3, 2, 1}, 3},
    {{"berlin", "frankfurt", "muenchen", "stuttgart"}, {3, 1, 0}, 3},
    {{"bremen", "hannover", "dresden", "nuernberg", "darmstadt"}, {3, 0}, 2},
    {{"oeresund"}, {8, 9}, 2},
    {{"kopenhagen"}, {7, 8, 17}, 3},
    {{"aarhus"}, {9, 17}, 2},
    {{"malmoe"}, {9, 12}, 2},
    {{"goeteborg"}, {11, 12, 9}, 3},
    {{"stockholm"}, {9, 10}, 2},
    {{"oslo", "trondheim"}, {13, 14}, 2},
    {{"bergen", "stavanger"}, {14, 13}, 2},
    {{"helsinki", "turku"}, {15, 16}, 2},
    {{"tampere", "oulu"}, {15}, 1},
    {{"reykjavik"}, {18}, 1},
    {{"amsterdam"}, {21, 9}, 2},
    {{"bruessel"}, {19, 21}, 2},
    {{"prag"}, {9}, 1},
    {{"paris", "bordeaux"}, {19}, 1},
    {{"glockner"}, {22}, 1},
    {{"wien"}, {3, 1}, 2},
    {{"monaco"}, {23, 19}, 2},
    {{"mailand", "lissabon", "sevilla", "rom"}, {20}, 1},
    {{"salzburg"}, {3}, 1},
    {{"gibraltar"}, {5}, 1},
    {{"barcelona"}, {20, 24}, 2},
};

constexpr int kSprSign = 82, kSprProp = 52, kSprGroup = 142;
// Group followers land up to 2 * kGroupStep = 14 segments past i. The last i is goal - 17, so the
// furthest one stands at goal - 3, still ahead of the goal.
constexpr int kPropsFrom = 30, kPropsStop = 16;
constexpr int kPropEvery = 176, kPropAt = 40, kPropAnim = 420;
constexpr int kGroupEvery = 97, kGroupAt = 12, kGroupAnim = 90, kGroupStep = 7;
// Signs stand at 33, 154, 275 and so on. The remainder must stay below kSignEvery, and 33 also
// clears kPropsFrom, so the first period already gets its sign.
constexpr int kSignEvery = 121, kSignAt = 33;

// ---------------------------------------------------------------- the roadside pass

constexpr int kDecorFrom = 24, kDecorStop = 12;   // the first 24 and last 12 segments stay bare
constexpr int kPastGoal = 4;

QFRValue Spr(int index) { return AssetRef(kAssetSprite, index); }

// A pass over segments: a counter from `from` up while it is below bound, given to body
// with a way to take its remainders. Where the bound is a plain real the counter stays a
// plain whole number, tested and divided as the value would be, and is boxed only for
// body; otherwise it is a value all through.
template <class Body>
void CountUp(int from, const QFRValue& bound, Body body)
{
    // The bound is worked out once, before the pass, so a body that changes the segment array does
    // not change where the pass ends. In both branches the remainder function belongs to the
    // current step and must not be kept by body; the value branch even reads the live counter by
    // reference.
    if (IsPlainReal(bound)) [[likely]] {
        for (int i = from; RealLess(double(i), bound.val); ++i) body(QFRValue(double(i)), [i](int k) { return i % k; });
        return;
    }
    for (QFRValue i = from; i < bound; ++i) body(i, [&i](int k) { return WholeMod(i, k); });
}

// The short form, for sprites that need only a segment, frame and offset. Placements with a scale
// or animation arguments call road_add_sprite through Run directly.
void Add(CInstance* self, CInstance* other, const QFRValue& n, int sprite, const QFRValue& frm, const QFRValue& off)
{
    Run(self, other, tws_Script_road_add_sprite, n, Spr(sprite), frm, off);
}

QFRValue Rnd(CInstance* self, CInstance* other, double x) { return Call(self, other, f_random, x); }
// The bound n is itself a possible result, so IRnd(3) == 0 holds one time in four and IRnd(1) is a
// coin toss between 0 and 1.
QFRValue IRnd(CInstance* self, CInstance* other, int n) { return Call(self, other, f_irandom, n); }
QFRValue Side(CInstance* self, CInstance* other) { return Call(self, other, f_choose, -1, 1); }

// Index 0 is skipped, so a theme without an id in the table falls out of the loop as kOther. For
// kOther both ThemeStream and ThemeExtras place nothing, while the theme-independent parts of the
// roadside pass still run.
Theme ThemeOf(const QFRValue& theme)
{
    for (size_t t = 1; t < std::size(kThemeIds); ++t)
        if (theme == Str(kThemeIds[t])) return Theme(t);
    return kOther;
}

// The theme stream's one sprite on segment i, at off (drawn already) or side * 1.3.
void ThemeStream(CInstance* self, CInstance* other, Theme theme, bool nordic, bool bigCity, const QFRValue& i,
                 const QFRValue& side, const QFRValue& off)
{
    // Each else-if makes a fresh draw, so its odds apply only to what the tests above left over.
    // The number of draws therefore depends on the branch taken, and reordering tests or adding
    // one shifts the random sequence for everything placed afterwards.
    switch (theme) {
    case kCoast:
        Add(self, other, i, 77, IRnd(self, other, 1), off);
        break;
    case kDesert:
        if (IRnd(self, other, 2) == 0) Add(self, other, i, 83, 0, off * 1.15);
        else Add(self, other, i, 26, 0, off);
        break;
    case kForest:
        if (nordic) {
            if (IRnd(self, other, 7) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.3);
            else if (IRnd(self, other, 2) == 0) Add(self, other, i, 127, 0, off);
            else Add(self, other, i, 78, 0, off);
        } else {
            if (IRnd(self, other, 3) == 0) Add(self, other, i, 137, 0, off);
            else Add(self, other, i, 78, 0, off);
        }
        break;
    case kFjord:
        // Worked odds: sprite 71 gets 1 in 10, or 10%. Sprite 25 gets 1 in 6 of the remaining 90%,
        // or 15%. Sprite 83 gets 1 in 4 of the remaining 75%, or 18.75%, and sprite 127 takes the
        // other 56.25%.
        if (IRnd(self, other, 9) == 0) Add(self, other, i, 71, IRnd(self, other, 1), off * 0.92);
        else if (IRnd(self, other, 5) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.35);
        else if (IRnd(self, other, 3) == 0) Add(self, other, i, 83, 0, off * 1.1);
        else Add(self, other, i, 127, 0, off);
        break;
    case kCity:
        // The caller comes here on multiples of 6, so this takes every second city placement. It
        // uses the bare side and ignores off, whose draw has been spent all the same. Without
        // water on one side, a multiple of 12 gives side -1, so these sprites line up on that side
        // and the buildings go to the other.
        if (WholeMod(i, 12) == 0) Add(self, other, i, 63, 0, side * 1.3);
        else if (bigCity) Add(self, other, i, 59, IRnd(self, other, 3), off * 1.7);
        else Add(self, other, i, 60, IRnd(self, other, 2), off * 1.5);
        break;
    case kAlpen:
        if (IRnd(self, other, 7) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.4);
        else if (IRnd(self, other, 2) == 0) Add(self, other, i, 83, 0, off * 1.15);
        else Add(self, other, i, 127, 0, off);
        break;
    case kSnow:
        // With nordic false the && stops before the draw, so the same segment uses one random
        // number fewer than it does in the Nordic cup.
        if (nordic && IRnd(self, other, 6) == 0) Add(self, other, i, 25, IRnd(self, other, 2), off * 1.3);
        else if (IRnd(self, other, 4) == 0) Add(self, other, i, 83, 0, off * 1.1);
        else Add(self, other, i, nordic ? 127 : 78, 1, off);
        break;
    case kLake:
        if (nordic) {
            if (IRnd(self, other, 8) == 0) Add(self, other, i, 71, IRnd(self, other, 1), off);
            else Add(self, other, i, 127, IRnd(self, other, 1), off);
        } else {
            if (IRnd(self, other, 3) == 0) Add(self, other, i, 137, 0, off);
            else Add(self, other, i, 78, 0, off);
        }
        break;
    case kAutumn:
        Add(self, other, i, 137, IRnd(self, other, 1) + 1, off);
        break;
    case kOther:
        break;
    }
}

// The theme's extras every 34th segment; a side pick is drawn before its distance.
void ThemeExtras(CInstance* self, CInstance* other, Theme theme, const QFRValue& i)
{
    switch (theme) {
    case kCoast:
        // The factor -1 fixes the side whatever the stage's water says: the offset runs from -4.5
        // to -7.5.
        Add(self, other, i, 84, 0, (Rnd(self, other, 3) + 4.5) * -1.0);
        // 170 is five times 34, so this joins every fifth extras segment: 170, 340 and so on. A
        // number that is no multiple of 34 would rarely or never meet the caller's own test.
        if (WholeMod(i, 170) == 0) Add(self, other, i, 65, 0, (Rnd(self, other, 1) + 3.2) * -1.0);
        break;
    case kCity: {
        const QFRValue s = Side(self, other);
        Add(self, other, i, 134, 0, s * (Rnd(self, other, 2.4) + 3));
        break;
    }
    case kDesert: {
        const QFRValue s = Side(self, other);
        Add(self, other, i, 83, 0, s * (Rnd(self, other, 2) + 3.4));
        break;
    }
    case kLake:
        Add(self, other, i, 84, 0, (Rnd(self, other, 3.4) + 2.6) * -1.0);
        if (WholeMod(i, 102) == 0) Add(self, other, i, 78, 0, Rnd(self, other, 1.5) + 3.2);
        break;
    case kAutumn: {
        // Frame and side are drawn into locals because C++ does not fix the order in which call
        // arguments are evaluated. With at most one draw left inside the call, the sequence stays
        // the same on every compiler; folding these into the argument list would lose that.
        const QFRValue frm = IRnd(self, other, 1) + 1;
        const QFRValue s = Side(self, other);
        Add(self, other, i, 137, frm, s * (Rnd(self, other, 2.2) + 3));
        break;
    }
    default:
        break;
    }
}

// One landmark rule that fires on segment i, its draws in argument order: frame, side,
// offset spread, scale spread.
void PlaceRule(CInstance* self, CInstance* other, const LandmarkRule& rule, const QFRValue& i, double waterSign)
{
    QFRValue frm;
    switch (rule.frame.kind) {
    case kFrameConst: frm = rule.frame.n; break;
    case kFrameRandom: frm = IRnd(self, other, rule.frame.n); break;
    case kFrameOnePlusRandom: frm = IRnd(self, other, rule.frame.n) + 1; break;
    case kFrameMod3: frm = WholeMod(i, 3); break;
    // Holds each frame for six segments: i = 40 gives 40 mod 18 = 4 and frame 0, while i = 50
    // gives 14 and frame 2.
    case kFrameSixthMod3: frm = Call(self, other, f_floor, WholeMod(i, 18) / 6.0); break;
    }
    const QFRValue spr = Spr(rule.sprite);
    // A pair puts the same frame at -base and +base. It returns before the side, distance and
    // scale draws, so spreads set in such a rule have no effect.
    if (rule.off.kind == kSidePair) {
        Run(self, other, tws_Script_road_add_sprite, i, spr, frm, -rule.off.base, rule.scale.base);
        Run(self, other, tws_Script_road_add_sprite, i, spr, frm, rule.off.base, rule.scale.base);
        return;
    }
    QFRValue off;
    switch (rule.off.kind) {
    case kSideWater: off = waterSign; break;
    case kSideLand: off = -waterSign; break;
    case kSideEither: off = Side(self, other); break;
    case kSideFixed: off = 1; break;
    // Sides swap every 60 segments: i = 150 leaves 30 of 120 and goes to +1, i = 90 leaves 90 and
    // goes to -1.
    case kSideAlternating: off = WholeMod(i, 2 * kAlternateEvery) < kAlternateEvery ? 1 : -1; break;
    case kSidePair: break;
    }
    QFRValue dist = rule.off.base;
    // A spread of 0 skips the draw altogether. Giving a rule its first spread therefore does more
    // than vary that landmark: it moves every later draw of the build.
    if (rule.off.spread > 0) dist = Rnd(self, other, rule.off.spread) + rule.off.base;
    QFRValue scale = rule.scale.base;
    if (rule.scale.spread > 0) scale = Rnd(self, other, rule.scale.spread) + rule.scale.base;
    Run(self, other, tws_Script_road_add_sprite, i, spr, frm, off * dist, scale);
}

}  // namespace

// The theme's roadside pass over the whole road, then landmarks, props and the hidden
// extras. st is the stage record, goal the goal segment.
QFRValue& tws_Script_track_decorate(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_decorate", 1);
    const QFRValue st = Arg(argc, args, 0), goal = Arg(argc, args, 1);
    const QFRValue n = Call(self, other, f_array_length, Global(v_segs));
    const bool nordic = Global(v_cup) == kCupNordics;
    const bool germany = Global(v_cup) == kCupGermany;
    const Theme theme = ThemeOf(Member(st, v_theme));
    const QFRValue water = Member(st, v_water);
    // city_is_big is asked only for the city theme; in other themes bigCity is plainly false and
    // the feature key is not looked at.
    const bool bigCity = theme == kCity && Run(self, other, tws_Script_city_is_big, Member(st, v_feature)) > 0.5;
    frame.line = 2;
    CountUp(kDecorFrom, n - kDecorStop, [&](const QFRValue& i, auto mod) {
        const bool past = i > goal + kPastGoal;
        frame.line = 3;
        // With water 2 the stream is held back up to goal + 4 and starts again beyond it.
        // Elsewhere it runs on every sixth segment to the end of the pass.
        if (mod(6) == 0 && !(water == 2 && !past)) {
            QFRValue side = -1;
            if (!past) {
                // Consecutive placements change sides: segment 24 leaves 0 of 12 and goes to -1,
                // segment 30 leaves 6 and goes to +1. Water at -1 or 1 then overrides this, so the
                // stream keeps to the opposite side.
                side = mod(12) < 6 ? -1 : 1;
                if (water == -1) side = 1;
                else if (water == 1) side = -1;
            }
            const QFRValue off = side * (Rnd(self, other, 1.9) + 1.5);
            ThemeStream(self, other, theme, nordic, bigCity, i, side, off);
        }
        frame.line = 4;
        // When no water fixes the side, this draws on every segment of the pass, even where none
        // of the tests below places anything. Moving it into the branches that use it would change
        // the sequence and with it the look of every stage.
        const QFRValue side2 = water == -1 ? QFRValue(1) : water == 1 ? QFRValue(-1) : Side(self, other);
        frame.line = 5;
        if (mod(4) == 2 && !past && water != 2 && theme != kCity && theme != kSnow)
            Add(self, other, i, 24, 0, side2 * (Rnd(self, other, 0.25) + 1.28));
        frame.line = 6;
        if (nordic && theme != kCity && !past && water != 2 && mod(154) == 40) Add(self, other, i, 72, 0, side2 * 1.3);
        frame.line = 7;
        // Unlike its neighbours this has no water test, so the extras also appear on stages with
        // water 2.
        if (mod(34) == 0 && !past) ThemeExtras(self, other, theme, i);
        frame.line = 8;
        if (mod(110) == 40 && !past && water != 2) {
            if (germany) Add(self, other, i, 20, 0, side2 * 1.9);
            else Add(self, other, i, 21, IRnd(self, other, 3), side2 * 1.9);
        }
    });
    frame.line = 9;
    // The order of these calls matters twice. They share one random sequence, and the tunnel step
    // in track_landmarks replaces the sprite lists of its segments: it drops what the roadside
    // pass left there, and run later it would drop the props and signs too.
    Run(self, other, tws_Script_track_landmarks, st, goal);
    Run(self, other, tws_Script_track_props, st, goal);
    Run(self, other, tws_Script_track_easter_eggs, st, goal);
    return result;
}

// The feature key's rules from segment 30 to goal - 21; "oeresund" then turns the last
// stretch before the goal into a tunnel that dips 2600 units below the profile.
QFRValue& tws_Script_track_landmarks(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_landmarks", 1);
    const QFRValue st = Arg(argc, args, 0), goal = Arg(argc, args, 1);
    const QFRValue feature = Member(st, v_feature);
    const double waterSign = Member(st, v_water) == 1 ? 1 : -1;
    const QFRValue tunnelEnd = goal - kTunnelBeforeGoal;
    // For goal = 600 the tunnel ends at 545 and is round(180) = 180 segments long, so it starts at
    // 365. Both ends are worked out for every stage, because the kBeforeTunnel test reads them
    // before the feature is compared with "oeresund".
    const QFRValue tunnelStart = tunnelEnd - Call(self, other, f_round, goal * kTunnelShare);
    frame.line = 2;
    size_t first = 0, last = 0;
    // Finds the block of rows for this key as the half-open range first to last. If rows 5 to 7
    // match, first becomes 5 and last ends as 8; with no match both stay 0 and the pass is
    // skipped. The pass does not compare keys again, so a foreign row inside the block would fire
    // here as well.
    for (size_t r = 0; r < std::size(kLandmarkRules); ++r) {
        if (feature != Str(kLandmarkRules[r].key)) continue;
        if (last == first) first = r;
        last = r + 1;
    }
    frame.line = 3;
    if (first < last) {
        CountUp(kLandmarkFrom, goal - kLandmarkStop, [&](const QFRValue& i, auto mod) {
            for (size_t r = first; r < last; ++r) {
                const LandmarkRule& rule = kLandmarkRules[r];
                if (mod(rule.every) != rule.at) continue;
                if (rule.condition == kBeforeTunnel && !(i < tunnelStart - kTunnelClearBefore)) continue;
                // Open for the first 60 of every 240 segments: i = 250 leaves 10 and passes, i =
                // 100 does not.
                if (rule.condition == kWindow && !(mod(kWindowEvery * kWindowOf) < kWindowEvery)) continue;
                PlaceRule(self, other, rule, i, waterSign);
            }
        });
    }
    frame.line = 4;
    if (feature != Str("oeresund")) return result;
    // Starts 12 segments ahead of the portal, so with the goal at 600 segments 353 to 544 lose
    // their sprites. Only those from 365 on get the tunnel mark, 2 on the first and 1 on the rest.
    // Each segment gets an array of its own, so later additions to one do not show up in another.
    for (QFRValue k = tunnelStart - kTunnelClearBefore; k < tunnelEnd; ++k) {
        const QFRValue seg = Index(Global(v_segs), k);
        SetMember(seg, v_sprites, Array(self, other));
        if (k >= tunnelStart) SetMember(seg, v_tunnel, k == tunnelStart ? 2 : 1);
    }
    frame.line = 5;
    const QFRValue a = tunnelStart - kDipFrom, b = tunnelStart + kDipTo, c = tunnelEnd - kDipBackFrom,
                   d = tunnelEnd - kDipBackTo;
    // p2 of segment j takes the dip at j + 1, the same value that p1 of segment j + 1 takes, so
    // neighbours keep matching inside the dip. The dip is added to what is there: a second run, or
    // a record shared between two segments, would apply it twice.
    for (QFRValue j = a; j < tunnelEnd; ++j) {
        const QFRValue seg = Index(Global(v_segs), j);
        const QFRValue p1 = Member(seg, v_p1), p2 = Member(seg, v_p2);
        SetMember(p1, v_wy, Member(p1, v_wy) + Run(self, other, tws_Script_track_tunnel_dip, j, a, b, c, d));
        SetMember(p2, v_wy, Member(p2, v_wy) + Run(self, other, tws_Script_track_tunnel_dip, j + 1, a, b, c, d));
    }
    return result;
}

// An animated prop on the land side, far groups on open-country stages and the stage's
// road signs, each frame drawn before its offset.
QFRValue& tws_Script_track_props(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_props", 1);
    const QFRValue st = Arg(argc, args, 0), goal = Arg(argc, args, 1);
    const QFRValue water = Member(st, v_water);
    const QFRValue side = water == 1 ? QFRValue(-1) : QFRValue(1);
    const bool both = water == 2;
    const Theme theme = ThemeOf(Member(st, v_theme));
    const bool group = theme == kCoast || theme == kFjord || theme == kSnow || theme == kDesert || theme == kLake;
    const QFRValue signs = Run(self, other, tws_Script_signs_for, Member(st, v_feature));
    const QFRValue ns = Call(self, other, f_array_length, signs);
    frame.line = 2;
    CountUp(kPropsFrom, goal - kPropsStop, [&](const QFRValue& i, auto mod) {
        if (!both && mod(kPropEvery) == kPropAt) {
            const QFRValue frm = IRnd(self, other, 1);
            Run(self, other, tws_Script_road_add_sprite, i, Spr(kSprProp), frm, side * (Rnd(self, other, 0.4) + 1.95), 1,
                -1, kPropAnim);
        }
        frame.line = 3;
        // The side is drawn once and shared, so the whole group stands on one side of the road.
        // The second member follows 7 segments on, and the third, 14 on, comes only when the coin
        // toss gives 0; its frame and offset are not drawn otherwise.
        if (group && !both && mod(kGroupEvery) == kGroupAt) {
            const QFRValue s = Side(self, other);
            QFRValue frm = IRnd(self, other, 3);
            Run(self, other, tws_Script_road_add_sprite, i, Spr(kSprGroup), frm, s * (Rnd(self, other, 1.6) + 4.2), 1, -1,
                kGroupAnim);
            frm = IRnd(self, other, 3);
            Run(self, other, tws_Script_road_add_sprite, i + kGroupStep, Spr(kSprGroup), frm,
                s * (Rnd(self, other, 1.8) + 5.8), 1, -1, kGroupAnim);
            if (IRnd(self, other, 1) == 0) {
                frm = IRnd(self, other, 3);
                Run(self, other, tws_Script_road_add_sprite, i + 2 * kGroupStep, Spr(kSprGroup), frm,
                    s * (Rnd(self, other, 1) + 3.5), 1, -1, kGroupAnim);
            }
        }
        frame.line = 4;
        if (ns > 0 && mod(kSignEvery) == kSignAt) {
            // Counts the sign periods and wraps round the list: with three faces, segments 33,
            // 154, 275 and 396 show entries 0, 1, 2 and 0. The ns > 0 test above must come first,
            // since a stage without signs would otherwise divide by 0.
            const QFRValue k = Call(self, other, f_floor, i / double(kSignEvery)) % ns;
            Add(self, other, i, kSprSign, Index(signs, k), side * 1.4);
        }
    });
    return result;
}

// The sign faces a landmark key shows, in order; none for a key without signs.
QFRValue& tws_Script_signs_for(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_signs_for", 1);
    const QFRValue feature = Arg(argc, args, 0);
    // A new array on each call, so a caller may change its copy without touching the table. The
    // first row with the key wins; a key repeated in a later row would never be reached there.
    result = Array(self, other);
    for (const SignRow& row : kSigns) {
        for (const char* key : row.keys) {
            if (key == nullptr || feature != Str(key)) continue;
            for (int f = 0; f < row.count; ++f) SetIndex(result, f, row.frames[f]);
            return result;
        }
    }
    return result;
}

// Puts the four functions under their global names for callers that look them up there. The calls
// between them in this unit go through Run and do not depend on these bindings.
QFRValue& tws_GlobalScript_scr_track_decor(SCRIPT_PARAMS)
{
    BindGlobal(v_track_decorate, tws_Script_track_decorate);
    BindGlobal(v_track_landmarks, tws_Script_track_landmarks);
    BindGlobal(v_track_props, tws_Script_track_props);
    BindGlobal(v_signs_for, tws_Script_signs_for);
    return result;
}
