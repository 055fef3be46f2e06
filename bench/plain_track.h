// One stage's track build written as plain C++ over plain structs: the same work as the
// game's track_build for a shaped coast stage with the "beach" landmarks (the road
// through road_add_road and road_add_segment, the roadside pass, landmarks, props,
// hidden extras and markers, each sprite through road_add_sprite's water rules), with
// the runtime's random sequence (WELL512a and its draws) and the same arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace plain_track {

// Lays a stage's road as a list of segments, then hangs sprites on it. Run drives the work: it
// seeds Random, builds the road, fixes goal, and lets the sprite passes walk the finished
// segments. Those passes share one random sequence and place sprites through AddSprite, which
// reads water and goal to keep, mirror or drop them. An added, removed or reordered draw therefore
// changes the draws after it.
constexpr double kSegmentLength = 200, kNoLimit = 16000, kPi = 3.141592653589793;

// ---------------------------------------------------------------- the runtime's draws

struct Random {
    uint32_t s[16] = {};
    uint32_t index = 0;
    // The last seed given, which EasterEggs saves and returns to.
    int32_t seed = 0;

    void Seed(int32_t value)                      // random_set_seed: words below 65,536
    {
        uint32_t x = uint32_t(value);
        // x itself is cut to 16 bits before it feeds the next word, while SeedExt masks just the
        // stored copy. Seed 0 gives a first word of 38 here (2531011 >> 16) and 2531011 there.
        for (uint32_t& word : s) word = x = (x * 214013u + 2531011u) >> 16;
        index = 0;
        seed = value;
    }
    void SeedExt(int32_t value)                   // randomize: 31-bit words
    {
        uint32_t x = uint32_t(value);
        for (uint32_t& word : s) {
            x = x * 214013u + 2531011u;
            word = x & 0x7FFFFFFFu;
        }
        index = 0;
        seed = value;
    }
    uint32_t Next()
    {
        // One call rewrites two words of the ring, the current one and the one before it, and
        // returns the latter. From index 0 it steps to 15.
        uint32_t i = index;
        uint32_t a = s[i];
        uint32_t c = s[(i + 13) & 15];
        const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
        c = s[(i + 9) & 15];
        c ^= c >> 11;
        s[i] = b ^ c;
        const uint32_t d = s[i] ^ ((s[i] << 5) & 0xDA442D20u);
        i = (i + 15) & 15;
        a = s[i];
        s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
        index = i;
        return s[i];
    }
    double Real(double x) { return double(Next()) * (1.0 / 4294967296.0) * x; }
    double Int(int64_t n)                         // irandom of a whole n >= 0
    {
        // Takes two draws, low word first; separate statements fix that order. The range includes
        // n, so Int(3) gives 0 to 3.
        const uint64_t low = Next();
        const uint64_t high = Next() & 0x7FFFFFFFu;
        return double((high << 32 | low) % uint64_t(n + 1));
    }
    // Uses one draw where Int uses two, so Pick(2) and Int(1) are not interchangeable. count must
    // not be 0.
    uint32_t Pick(uint32_t count) { return Next() % count; }   // choose's argument index
};

// randomize's seed of a time in microseconds.
inline int32_t ClockSeed(int64_t micros)
{
    // With micros = 0x100000002, hi is 1 and lo is 2, so the seed is 3 ^ 0x20000 = 131075.
    const uint32_t lo = uint32_t(uint64_t(micros)), hi = uint32_t(uint64_t(micros) >> 32);
    return int32_t((hi + lo) ^ (lo >> 16 | lo << 16));
}

// ---------------------------------------------------------------- the road

struct Point {
    double wx, wy, wz, sx, sy, sw, scale, camz;
};
struct Sprite {
    // egg is -1 for ordinary sprites; a value of 0 or more exempts the sprite from AddSprite's
    // water rules.
    double spr, frm, off, scl, egg, anim;
};
struct Segment {
    double index;
    Point p1, p2;
    double curve;
    bool dark;
    std::vector<Sprite> sprites;
    std::vector<int> cars;
    double clip, fog, apron, tunnel, tclip, txl, txr;
};

struct Stage {
    int index;
    // water is the sign of the offsets that lie in water, with 2 for both sides and 0 for none.
    // len counts segments.
    double water, len;
    // Both need the same length and at least two points, because LayProfile blends neighbours at a
    // shared index.
    std::vector<double> curves, slopes;           // the profile
};

struct Build {
    std::vector<Segment> segs;
    Random rnd;
    double water = 0, goal = 0;                   // build_water, build_goal
    double cp[5] = {};

    double LastY() const { return segs.empty() ? 0 : segs.back().p2.wy; }

    void AddSegment(double curve, double y)
    {
        // The new segment starts at the height where the last one ended, which keeps the road
        // unbroken. Segments 0 to 2 are dark, 3 to 5 are not, and so on.
        const double n = double(segs.size());
        const double y1 = LastY();
        segs.push_back({n, {0, y1, n * kSegmentLength, 0, 0, 0, 0, 0}, {0, y, (n + 1) * kSegmentLength, 0, 0, 0, 0, 0},
                        curve, std::fmod(n, 6) < 3, {}, {}, 0, 0, 0, 0, -kNoLimit, -kNoLimit, kNoLimit});
    }
    static double EaseIn(double a, double b, double t) { return a + (b - a) * std::pow(t, 2); }
    static double EaseInOut(double a, double b, double t) { return a + (b - a) * (0.5 - 0.5 * std::cos(t * kPi)); }

    void AddRoad(double enter, double hold, double leave, double curve, double rise)
    {
        // Height is eased over the three parts together, while the curve ramps within enter and
        // leave. Height uses k + 1 so that the last segment ends at e. A part of length 0 skips
        // its loop and so its division.
        const double s = LastY(), e = s + rise * kSegmentLength, total = enter + hold + leave;
        for (double k = 0; k < enter; ++k) AddSegment(EaseIn(0, curve, k / enter), EaseInOut(s, e, (k + 1) / total));
        for (double k = 0; k < hold; ++k) AddSegment(curve, EaseInOut(s, e, (enter + k + 1) / total));
        for (double k = 0; k < leave; ++k)
            AddSegment(EaseInOut(curve, 0, k / leave), EaseInOut(s, e, (enter + hold + k + 1) / total));
    }

    static int Medium(int spr)                    // 0 land, 1 water, 2 either
    {
        if (spr == 84 || spr == 86) return 1;
        for (int either : {83, 35, 70, 54, 124, 80, 65, 82, 63})
            if (spr == either) return 2;
        return 0;
    }
    static double Sign(double x) { return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0); }

    void AddSprite(double n, int spr, double frm, double off, double scl = 1, double egg = -1, double anim = 0)
    {
        if (n < 0 || n >= double(segs.size())) return;
        Segment& seg = segs[size_t(n)];
        if (seg.tunnel != 0 && spr != 33) return;
        if (egg < 0) {
            const int m = Medium(spr);
            const double w = water;
            // A land sprite beyond 1.05 on the water side is mirrored, or dropped if both sides
            // are water or it stands past goal + 4. With w = 1 and goal = 1000, offset 1.9 becomes
            // -1.9 at segment 500 and is dropped at 1005.
            if (m == 0 && w != 0 && std::fabs(off) > 1.05 && (w == 2 || Sign(off) == w)) {
                if (w == 2 || n > goal + 4) return;
                off = off * -1.0;
            } else if (m == 1) {
                if (w == 0) return;
                if (w != 2 && Sign(off) != w) off = off * -1.0;
            }
        }
        seg.sprites.push_back({double(spr), frm, off, scl, egg, anim});
    }

    void LayProfile(const Stage& st, double n)
    {
        // t is fixed before the loop because AddSegment makes segs grow.
        const double p = double(st.curves.size()), t = n - double(segs.size());
        const double last = t - 1 > 1 ? t - 1 : 1;
        for (double i = 0; i < t; i += 1) {
            const double at = i / last * (p - 1);
            const double fl = std::floor(at);
            // The cap at p - 2 keeps from + 1 inside the profile. With p = 5 and t = 101, i = 50
            // gives k = 2, f = 0, and i = 100 gives k = 3, f = 1, the last point.
            const double k = fl < p - 2 ? fl : p - 2;
            const size_t from = size_t(k);
            const double f = at - k;
            const double curve = std::fma(st.curves[from + 1] - st.curves[from], f, st.curves[from]);
            const double slope = std::fma(st.slopes[from + 1] - st.slopes[from], f, st.slopes[from]);
            AddSegment(curve, LastY() + slope * kSegmentLength);
        }
    }

    // The coast theme's roadside pass; water is -1 or 1 on these stages.
    void Decorate(const Stage& st)
    {
        const double n = double(segs.size());
        const double w = st.water;
        for (double i = 24; i < n - 12; ++i) {
            const int64_t whole = int64_t(i);
            const bool past = i > goal + 4;
            if (whole % 6 == 0 && !(w == 2 && !past)) {
                double side = -1;
                if (!past) {
                    side = whole % 12 < 6 ? -1 : 1;
                    if (w == -1) side = 1;
                    else if (w == 1) side = -1;
                }
                // Drawn before AddSprite decides, so a dropped sprite uses up as many numbers as a
                // kept one.
                const double off = side * (rnd.Real(1.9) + 1.5);
                AddSprite(i, 77, rnd.Int(1), off);
            }
            const double side2 = w == -1 ? 1 : w == 1 ? -1 : (rnd.Pick(2) == 0 ? -1 : 1);
            if (whole % 4 == 2 && !past && w != 2) AddSprite(i, 24, 0, side2 * (rnd.Real(0.25) + 1.28));
            if (whole % 34 == 0 && !past) {
                // AddSprite mirrors 84 to the water side, but 65 counts as either and keeps its
                // negative offset.
                AddSprite(i, 84, 0, (rnd.Real(3) + 4.5) * -1.0);
                if (whole % 170 == 0) AddSprite(i, 65, 0, (rnd.Real(1) + 3.2) * -1.0);
            }
            if (whole % 110 == 40 && !past && w != 2) AddSprite(i, 21, rnd.Int(3), side2 * 1.9);
        }
    }

    // The "beach" rules: every 26th segment a water sprite, every 150th a rock.
    void Landmarks(const Stage& st)
    {
        const double waterSign = st.water == 1 ? 1 : -1;
        for (double i = 30; i < goal - 20; ++i) {
            const int64_t whole = int64_t(i);
            if (whole % 26 == 0) AddSprite(i, 84, 0, waterSign * (rnd.Real(2.6) + 2.4), 1);
            if (whole % 150 == 0) AddSprite(i, 65, 0, waterSign * 2.2, 1);
        }
    }

    // The land-side prop, the far groups of open country and the beach's one sign face.
    void Props(const Stage& st)
    {
        const double side = st.water == 1 ? -1 : 1;
        const bool both = st.water == 2;
        for (double i = 30; i < goal - 16; ++i) {
            const int64_t whole = int64_t(i);
            if (!both && whole % 176 == 40) {
                // Drawn in its own statement because C++ leaves the order of argument evaluation
                // open, and the Real draw must come second.
                const double frm = rnd.Int(1);
                AddSprite(i, 52, frm, side * (rnd.Real(0.4) + 1.95), 1, -1, 420);
            }
            if (!both && whole % 97 == 12) {
                // s may point at the water; AddSprite then mirrors the sprites to land. A third
                // one follows half the time.
                const double s = rnd.Pick(2) == 0 ? -1 : 1;
                double frm = rnd.Int(3);
                AddSprite(i, 142, frm, s * (rnd.Real(1.6) + 4.2), 1, -1, 90);
                frm = rnd.Int(3);
                AddSprite(i + 7, 142, frm, s * (rnd.Real(1.8) + 5.8), 1, -1, 90);
                if (rnd.Int(1) == 0) {
                    frm = rnd.Int(3);
                    AddSprite(i + 14, 142, frm, s * (rnd.Real(1) + 3.5), 1, -1, 90);
                }
            }
            if (whole % 121 == 33) AddSprite(i, 82, 4, side * 1.4);
        }
    }

    // The hidden water extras from a clock-seeded sequence; the stage's seed put back after.
    void EasterEggs(const Stage& st, int32_t eggSeed)
    {
        struct Egg {
            int sprite;
            double base, range;
        };
        static constexpr Egg kEggs[4] = {{41, 2.2, 1.8}, {141, 3.2, 2.4}, {69, 1.9, 0.25}, {133, 2.8, 2.0}};
        // SeedExt overwrites rnd.seed, hence the copy. The closing Seed restarts the stage's
        // sequence from its beginning, not from where Props left it.
        const int32_t seed = rnd.seed;
        rnd.SeedExt(eggSeed);
        if (st.water != 0) {
            const double count = 2 + rnd.Int(3);
            // A goal of 1000 gives a span of 860 and segments 60 to 920. The floor of 1 keeps
            // Int's argument valid on short stages.
            const double span = goal - 140 > 1 ? goal - 140 : 1;
            for (double i = 0; i < count; ++i) {
                const double seg = 60 + rnd.Int(int64_t(span));
                double side = 1;
                if (st.water == 2) side = rnd.Pick(2) == 0 ? -1 : 1;
                else if (st.water == -1) side = -1;
                const double kind = rnd.Int(3);
                const Egg& egg = kEggs[int(kind)];
                // Passing kind as egg skips the water rules, so side must already point at the
                // water.
                AddSprite(seg, egg.sprite, 0, side * (egg.base + rnd.Real(egg.range)), 1, kind);
            }
        }
        rnd.Seed(seed);
    }

    void PlaceMarkers(double goalSeg)
    {
        // Without this AddSprite would mirror or drop the land sprites placed past the goal below.
        // Passes that rely on water must run earlier.
        water = 0;
        AddSprite(14, 53, 0, 0, 1.3);
        for (double c : cp) AddSprite(c, 33, 0, 0, 1.4);
        AddSprite(goalSeg, 53, 1, 0, 1.3);
        for (double j = goalSeg; j <= goalSeg + 230; ++j) {
            // Widens from 1 to 3.4 over 24 segments, holds, then narrows over the last 40; goal +
            // 12 and goal + 210 both get 2.2. segs is indexed unchecked here, so the road must
            // reach goalSeg + 230, which Run's 260 closing segments provide.
            double apron = 3.4;
            if (j < goalSeg + 24) apron = 1 + (3.4 - 1) * (j - goalSeg) / 24;
            else if (j > goalSeg + 190) {
                const double fall = 3.4 - (3.4 - 1) * (j - goalSeg - 190) / 40;
                apron = fall > 1 ? fall : 1;
            }
            segs[size_t(j)].apron = apron;
        }
        static constexpr struct {
            int after, sprite, frame;
            double off, scale;
        } kGoalSprites[] = {{105, 38, 0, 2.35, 1}, {82, 135, 1, 2.05, 1}, {92, 135, 4, 2.65, 1},
                            {116, 135, 3, 2.1, 1}, {126, 136, 0, 2.85, 1}};
        for (const auto& g : kGoalSprites) AddSprite(goalSeg + g.after, g.sprite, g.frame, g.off, g.scale);
        for (double j = goalSeg + 16; j < goalSeg + 250; j += 26) AddSprite(j, 63, 0, -1.4);
    }

    void Run(const Stage& st, int32_t eggSeed)
    {
        segs = {};
        rnd.Seed(st.index * 137 + 4711);
        water = st.water;
        // With len = 2000 the profile ends at segment 1680, goal falls at 1900 and the road has
        // 2160 segments.
        const double n = st.len - 320;
        AddRoad(0, 90, 0, 0, 0);
        LayProfile(st, n);
        AddRoad(40, 180, 0, 0, 0);
        goal = double(segs.size());
        AddRoad(0, 260, 0, 0, 0);
        // Splits the way to the goal into sixths: goal = 1900 gives 317, 633, 950, 1267 and 1583.
        for (int i = 1; i <= 5; ++i) cp[i - 1] = std::nearbyint(goal * i / 6);
        Decorate(st);
        Landmarks(st);
        Props(st);
        EasterEggs(st, eggSeed);
        PlaceMarkers(goal);
    }
};

}  // namespace plain_track
