// One road frame written as plain C++ over plain structs: the same work as the game's
// road_render with its painters (road_draw_background, road_draw_segment,
// road_draw_tunnel, draw_scaled, the sprite pass, draw_px_shadow) and the drawing
// built-ins they end in, in the same order and with the same arithmetic, in double
// precision where the scripts compute and in single precision where the built-ins do.
// It ends in the vertices the built-ins put into the batch, in the batch's layout (the
// 16-byte vertices of filled circles with u and v left 0; the strips' join vertices are
// the batch's own and not among them).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace plain_road {

constexpr double kSegmentLength = 200, kRoadHalfWidth = 2200, kCameraDepth = 0.8390996311772801;
// kNoLimit stands for a tunnel edge that cuts nothing. Render starts top and left at -16000 and
// right at 16000, and Traffic passes the same values for a blinker, so the three tunnel cuts in
// DrawScaled come out as 0 for anything near the screen.
constexpr double kCarAhead = 1750, kNoLimit = 16000, kSpriteWorld = 2400, kTunnelHeight = 150;
constexpr double kTunnelHalfWidth = 1.28, kTunnelDark = 0x100C0A;

// ---------------------------------------------------------------- the input

// A frame's place on its texture page, a crop of 0 read as 1 as the drawers store it.
struct Page {
    // x, y, w and h lie on the page; the offsets and the crop size are in the frame's own pixels.
    // The crop size must not be 0, because DrawSpritePartExt divides w and h by it. texelW and
    // texelH turn page pixels into u and v.
    int16_t x, y, w, h, xOffset, yOffset, cropWidth, cropHeight;
    float texelW, texelH;
};
struct Sprite {
    // numb must match the length of frames: FrameIndex wraps an index into 0 to numb - 1 and the
    // drawers then read frames without another check. With numb below 1 the drawers return before
    // they touch frames.
    int width = 1, height = 1, xorig = 0, yorig = 0, numb = 0, cullradius = 0;
    std::vector<Page> frames;
};
struct Glyph {
    int frame = 0, advance = 0, xOffset = 0, yOffset = 0;  // a sprite font's glyph: its frame
    // Kept in ascending order of the previous code, since Kerning finds a pair by binary search
    // and would miss entries in an unsorted list.
    std::vector<std::pair<int, int>> pairs;                 // kerning: previous code, amount
};
struct Font {
    int sprite = -1, ascenderOffset = 0, lineHeight = 0;
    float scaleX = 1, scaleY = 1;
    // The braces fill the table with 0, which is a real glyph index, so whoever builds a font must
    // write -1 for each code that has no glyph.
    std::array<int, 128> glyphOfCode{};                     // index into glyphs, -1 none
    std::vector<Glyph> glyphs;
};

struct Point {
    // wx, wy and wz are the input. Project fills camz, scale and the screen values sx, sy and sw
    // anew in each frame; sw is half the road's width in pixels.
    double wx = 0, wy = 0, wz = 0, camz = 0, scale = 0, sx = 0, sy = 0, sw = 0;
};
struct Roadside {
    double spr, anim, scl, off, frm, egg;
};
struct Car {
    bool active;
    // z is a position along the road, in the units of Point::wz, and off is a share of the road's
    // half width from its middle. Traffic writes sx and sy: the middle of the drawn car and its
    // top edge.
    double z, off, spr, frm, fade, blink_dir, sx, sy;
};
struct Segment {
    // Must equal the segment's place in the vector, because Render takes the base segment's index
    // as the start for its own indexing.
    double index = 0;
    Point p1, p2;
    // tunnel is 0 in the open and above 0 inside; the value 2 also makes DrawTunnel paint the
    // entrance face at the segment's near edge. apron is measured in road half widths from the
    // middle, on the right side only.
    double curve = 0, tunnel = 0, apron = 0;
    bool dark = false;
    std::vector<Roadside> sprites;
    std::vector<Car> cars;
    // Render's first pass sets these for each segment it reaches, hidden ones included, since the
    // later passes draw sprites and cars on segments whose road was skipped.
    double fog = 0, clip = 0, tclip = 0, txl = 0, txr = 0;  // written by the frame
};
struct Rival {
    bool active = false;
    double pos = 0, x = 0, spr = 0, frm = 0;
    std::string name;
};

// The palette's fields the painters read.
struct Theme {
    double grass, grass_d, rumble, rumble_d, road, road_d, lane, fog;
    double water_side, water, water_d, shore, shore_d, water_off, shore_w;
    double sky_top, sky_bot, sun, bg_far, bg_near;
};

// What else the frame reads: the game's globals and the runner's drawing state.
struct World {
    double bgFarOff = 0, bgNearOff = 0, now = 0, skyKind = 0, font = 0;
    bool blinkOn = false, raceRoom = false;
    Rival rival;
    float fixX = 0, fixY = 0, glFixY = 0, depth = 0;
    uint32_t drawAlpha = 255, drawColour = 0xFFFFFFFF, markVerts = 0;
    int circleSteps = 24, halign = 0, valign = 0;
    bool ignoreCull = false;
    float worldMatrix[16] = {};
    float planes[6][4] = {};
    double epsilon = 1e-5;
};

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Owns copies of the whole scene, so a caller's data is not touched. Render projects into m_segs
// and rewrites the derived fields each time, then leaves its result in m_out; the reference from
// Vertices shows the newest frame and its elements are replaced by the next Render.
class Frame {
public:
    Frame(std::vector<Segment> segs, std::vector<double> fogLut, const Theme& th, std::vector<Sprite> sprites,
          std::vector<Font> fonts, const World& world)
        : m_segs(std::move(segs)), m_fogLut(std::move(fogLut)), m_th(th), m_sprites(std::move(sprites)),
          m_fonts(std::move(fonts)), m_w(world)
    {
        // Clearing a vector keeps its capacity, so this reserve serves the later frames as well,
        // and a frame of up to 8192 vertices never reallocates.
        m_out.reserve(8192);
        m_drawColour = m_w.drawColour;
        // These steps do not pass through the clamp in CirclePrecision, so circleSteps must not
        // exceed 67, the last index of the two tables.
        FillCircleTables(m_w.circleSteps);
    }

    const std::vector<Vertex>& Vertices() const { return m_out; }

    // road_render: th, pos, x.
    void Render(double pos, double lateral)
    {
        m_out.clear();
        const Segment& base = m_segs[size_t(FindSegment(pos))];
        const double baseY1 = base.p1.wy, baseY2 = base.p2.wy;
        // The share of the base segment already passed: at pos 450 the base starts at 400, so pct
        // is 50 / 200 = 0.25. It places the camera's height between the segment's two ends and
        // also splits its curve below.
        const double pct = (pos - base.p1.wz) / kSegmentLength;
        const double camY = Lerp(baseY1, baseY2, pct) + 1400;
        const double camX = lateral * kRoadHalfWidth, camZ = pos;
        const double gradient = (baseY2 - baseY1) / kSegmentLength;
        // A climb raises the horizon and a descent lowers it. With a gradient of 0.1 it stands at
        // 112 - 9 = 103; the clamp keeps it between 86 and 138 on the steepest slopes.
        const double horizon = 112 - Clamp(gradient * 90, -26, 26);
        DrawBackground(m_w.bgFarOff, m_w.bgNearOff, horizon);
        SkyEvent();

        const double segCount = double(m_segs.size());
        const double baseIndex = base.index;
        // The curve is summed twice, which bends the road. The step starts at minus the part of
        // the base's curve already passed: with a curve of 2 and pct 0.25 it is -0.5, and 1.5 for
        // the next segment. This lets the bend move smoothly when pos crosses from one segment
        // into the next.
        double clipLine = 224, curveOffset = 0, curveStep = 0 - base.curve * pct;
        double top = -kNoLimit, left = -kNoLimit, right = kNoLimit;
        for (int n = 0; n < 240; ++n) {
            const double i = baseIndex + n;
            if (Cmp(i, segCount) >= 0) break;
            Segment& seg = m_segs[size_t(i)];
            // The fog table is indexed by distance in segments, not by place on the road, so it
            // needs an entry for each step this loop can reach, up to 240.
            seg.fog = m_fogLut[size_t(n)];
            Project(seg.p1, camX - curveOffset, camY, camZ);
            // The far edge already uses the offset that the next segment's near edge will get,
            // because curveOffset grows by curveStep right after. Changing one without the other
            // would tear the road apart at each joint.
            Project(seg.p2, camX - curveOffset - curveStep, camY, camZ);
            curveOffset += curveStep;
            curveStep += seg.curve;
            // The limits are stored before this segment's own tunnel and road narrow them, so its
            // sprites and cars are cut only by what stands nearer to the camera.
            seg.clip = clipLine;
            seg.tclip = top;
            seg.txl = left;
            seg.txr = right;
            const double farY = seg.p2.sy;
            if (Cmp(seg.tunnel, 0) > 0) {
                const double farX = seg.p2.sx, farW = seg.p2.sw * kTunnelHalfWidth;
                // Each tunnel segment can only shrink the visible opening: the lowest ceiling, the
                // rightmost left wall and the leftmost right wall so far win. Whatever lies beyond
                // is then cut to that opening even after the tunnel has ended.
                top = Max(top, farY - seg.p2.scale * kSpriteWorld * kTunnelHeight);
                left = Max(left, farX - farW);
                right = Min(right, farX + farW);
            }
            // A far edge that is not above the highest road line so far is hidden by nearer
            // ground. With clipLine at 150, a far edge at 160 is skipped and the line stays; one
            // at 140 is drawn and becomes the new line. This comes after the projection and the
            // tunnel limits, which hidden segments still need.
            if (Cmp(farY, clipLine) >= 0) continue;
            DrawSegment(seg);
            clipLine = farY;
        }

        // The last offset from the base that the first pass projected. With 300 segments and a
        // base of 100 it is 200 - 1 = 199; far from the road's end it is 239.
        const double last = Min(240, segCount - baseIndex) - 1;
        bool farthest = true;
        for (double n = last; Cmp(n, 0) >= 0; --n) {
            const Segment& seg = m_segs[size_t(baseIndex + n)];
            if (Cmp(seg.tunnel, 0) == 0) continue;
            if (farthest) {
                farthest = false;
                const double next = baseIndex + n + 1;
                // A tunnel segment beyond the farthest one found can exist only past the drawing
                // distance, as any nearer one would have been met first. The tunnel then has no
                // visible exit, so a dark band closes its far opening before the walls are painted
                // over it.
                if (Cmp(next, segCount) < 0 && Cmp(m_segs[size_t(next)].tunnel, 0) != 0) {
                    const Point& p2 = seg.p2;
                    const double sy = p2.sy, sx = p2.sx, hw = p2.sw * kTunnelHalfWidth;
                    const double ceiling = sy - p2.scale * kSpriteWorld * kTunnelHeight;
                    Band(kTunnelDark, ceiling, sx - hw, sx + hw, sy, sx - hw, sx + hw);
                }
            }
            DrawTunnel(seg);
        }

        // Found once for the whole pass; -1 means there is no rival and matches no segment.
        // m_rivalSx stays at -1 when the rival's segment is outside the drawn range.
        m_rivalSeg = RivalSegment();
        m_rivalSx = -1;
        const double rivalSeg = m_rivalSeg;
        for (double n = last; Cmp(n, 0) >= 0; --n) {
            Segment& seg = m_segs[size_t(baseIndex + n)];
            // Within one segment the order is roadside sprites, rival, then cars, so the later
            // ones cover the earlier where they overlap.
            Roadside(seg);
            const bool rivalHere = Cmp(rivalSeg, 0) >= 0 && Cmp(seg.index, rivalSeg) == 0;
            const bool anyCars = !seg.cars.empty();
            if (!rivalHere && !anyCars) continue;
            if (rivalHere) DrawRival(seg);
            if (anyCars) Traffic(seg);
        }
    }

private:
    // ------------------------------------------------------------ the scripts' arithmetic
    int Cmp(double a, double b) const
    {
        const double d = a - b;
        if (std::fabs(d) <= m_w.epsilon) return 0;
        return d < 0 ? -1 : d > 0 ? 1 : -2;
    }
    // On a tie, or when either value is a NaN, the first argument is returned, and Min does the
    // same. Swapping the arguments is therefore not neutral.
    static double Max(double a, double b) { return b > a ? b : a; }
    static double Min(double a, double b) { return b < a ? b : a; }
    // The fused multiply-add rounds once, so its last bit can differ from a + (b - a) * t written
    // out.
    static double Lerp(double a, double b, double t) { return std::fma(b - a, t, a); }
    // The upper bound is applied last and wins if the bounds cross.
    static double Clamp(double x, double lo, double hi)
    {
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        return x;
    }
    // The runtime's real remainder: the C remainder, the same for whole numbers too.
    static double Fmod(double l, double r) { return std::fmod(l, r); }
    // Whole-number division on doubles: both sides lose their fraction first and the quotient is
    // cut towards zero. Div(7.9, 2.5) works on 7 and 2 and gives (7 - 1) / 2 = 3. A divisor
    // between -1 and 1 becomes 0, and the result is then 0.
    static double Div(double a, double b)
    {
        const double ta = a - Fmod(a, 1), tb = b - Fmod(b, 1);
        if (tb == 0) return 0;
        return (ta - Fmod(ta, tb)) / tb;
    }
    // Under the default rounding mode halves go to the even neighbour, 2.5 to 2 and 3.5 to 4.
    // Infinities and NaNs are passed through because converting them to an integer is undefined.
    static double RoundTiesEven(double x) { return std::isfinite(x) ? double(int64_t(std::nearbyint(x))) : x; }
    // A real argument as the built-ins take a whole number: truncated, then 32 bits.
    static uint32_t Whole32(double x) { return uint32_t(int32_t(int64_t(x))); }

    double FindSegment(double z) const
    {
        // Position 450 gives floor(2.25) = 2. The clamp maps positions before or past the road to
        // its first or last segment, so the result can index m_segs as long as that is not empty.
        return Clamp(std::floor(z / kSegmentLength), 0, double(m_segs.size()) - 1);
    }
    double RivalSegment() const
    {
        if (!m_w.rival.active || m_segs.empty()) return -1;
        return Clamp(std::floor((m_w.rival.pos + kCarAhead) / kSegmentLength), 0, double(m_segs.size()) - 1);
    }
    const Sprite& SpriteOf(double index) const { return m_sprites[size_t(index)]; }

    static void Project(Point& p, double camX, double camY, double camZ)
    {
        // Depth is held at 1 or more, so points level with or behind the camera neither divide by
        // zero nor flip over. For a point 400 ahead the scale is about 0.0021 and sw rounds to
        // 738. The base segment's near edge usually lies behind the camera and depends on this.
        p.camz = Max(1, p.wz - camZ);
        p.scale = kCameraDepth / p.camz;
        p.sx = RoundTiesEven(160.0 + p.scale * (p.wx - camX) * 320.0 * 0.5);
        p.sy = RoundTiesEven(112.0 - p.scale * (p.wy - camY) * 224.0 * 0.5);
        p.sw = RoundTiesEven(p.scale * kRoadHalfWidth * 320.0 * 0.5);
    }

    // ------------------------------------------------------------ colours
    static unsigned MergeChannel(unsigned a, unsigned b, float t)
    {
        const float x = std::nearbyint(float(a) * (1.0f - t) + float(b) * t);
        // Amounts outside 0 to 1 can push a channel out of a byte, and it then wraps instead of
        // saturating: from 0 to 200 at 1.5 the value is 300, which becomes 44, and -100 becomes
        // 156. A NaN or an infinity gives 0.
        if (x >= 0.0f && x < 256.0f) return unsigned(x);
        if (!std::isfinite(x)) return 0;
        float m = std::fmod(x, 256.0f);
        if (m < 0.0f) m += 256.0f;
        return unsigned(m);
    }
    static uint32_t ColourMerge(uint32_t a, uint32_t b, float t)
    {
        // Blending a colour with itself changes nothing, so the channels need no work. The limit
        // on t leaves out huge amounts, where float rounding would no longer cancel, and a NaN,
        // which has to reach MergeChannel. Both paths return 24 bits without alpha.
        if (a == b && std::fabs(t) <= 1000.0f) return a & 0xFFFFFF;
        return MergeChannel(a & 0xFF, b & 0xFF, t) | (MergeChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, t) << 8) |
               (MergeChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, t) << 16);
    }
    // merge_colour.
    static double Merge(double ca, double cb, double amount)
    {
        return double(ColourMerge(Whole32(ca), Whole32(cb), float(amount)));
    }
    // The fraction is cut, not rounded: 0.5 gives 127. Values above 1 count as 1, and negative
    // values or a NaN give 0.
    static uint32_t ConvertAlpha(float alpha) { return alpha > 0.0f ? uint32_t(std::min(alpha, 1.0f) * 255.0f) : 0u; }
    uint32_t WithDrawAlpha(uint32_t colour) const { return (colour & 0xFFFFFFu) | m_w.drawAlpha << 24; }
    float DrawAlphaReal() const { return float(m_w.drawAlpha) / 255.0f; }
    void ColourArray(uint32_t out[4], uint32_t colour, float alpha) const
    {
        static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
        static const uint32_t kMarked[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
        // Opaque white has its words ready in the table; they equal what the general path below
        // computes. When marks are on, the lowest bits of the first and third colour bytes are
        // replaced by the corner's number, 0 to 3, so each corner of a quad can be told apart.
        if ((colour & 0xFFFFFF) == 0xFFFFFF && alpha >= 1.0f) {
            for (int i = 0; i < 4; ++i) out[i] = m_w.markVerts ? kMarked[i] : 0xFFFFFFFFu;
            return;
        }
        const uint32_t word = ConvertAlpha(alpha) << 24 | (colour & 0xFFFFFF);
        for (int i = 0; i < 4; ++i) out[i] = m_w.markVerts ? (word & ~0x10001u) | kMarks[i] : word;
    }

    // ------------------------------------------------------------ primitives
    void Put(float x, float y, uint32_t c, float u = 0, float v = 0) { m_out.push_back({x, y, m_w.depth, c, u, v}); }

    // draw_rectangle_colour filled in one colour.
    void Rectangle(double ax1, double ay1, double ax2, double ay2, double colour)
    {
        const float x1 = float(ax1), y1 = float(ay1), x2 = float(ax2), y2 = float(ay2);
        const uint32_t c = WithDrawAlpha(Whole32(colour));
        const float left = std::min(x1, x2), top0 = std::min(y1, y2);
        // The corners are sorted first, so callers may pass them in either order. With fixX at 1,
        // a right edge of 320 becomes 321, is found whole and is pushed to 321.01. The
        // whole-number test must run before glFixY is added to bottom, or it would no longer see a
        // whole value.
        float right = std::max(x1, x2) + m_w.fixX, bottom = std::max(y1, y2) + m_w.fixY;
        if (right == std::floor(right)) right += 0.01f * m_w.fixX;
        if (bottom == std::floor(bottom)) bottom += 0.01f * m_w.fixY;
        const float top = top0 + 0.01f * m_w.glFixY;
        bottom += 0.01f * m_w.glFixY;
        const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
        for (int k : {0, 1, 2, 2, 3, 0}) Put(xs[k], ys[k], c);
    }

    // draw_primitive_begin(pr_trianglestrip), four draw_vertex_colour at alpha 1, end.
    void Strip(double colour, const double (&xy)[8])
    {
        // Strips are always opaque: this colour takes alpha 1 and ignores drawAlpha, unlike
        // Rectangle. Four vertices are written in strip order, the two of one edge and then the
        // two of the other; Quad, Wall and Band differ only in how they lay out those edges.
        const uint32_t c = (Whole32(colour) & 0xFFFFFFu) | ConvertAlpha(1.0f) << 24;
        for (int i = 0; i < 8; i += 2) Put(float(xy[i]), float(xy[i + 1]), c);
    }
    // w1 and w2 are half widths, measured to each side of the middle.
    void Quad(double colour, double x1, double y1, double w1, double x2, double y2, double w2)
    {
        Strip(colour, {x1 - w1, y1, x1 + w1, y1, x2 - w2, y2, x2 + w2, y2});
    }
    void Wall(double colour, double x1, double ya1, double yb1, double x2, double ya2, double yb2)
    {
        Strip(colour, {x1, ya1, x1, yb1, x2, ya2, x2, yb2});
    }
    void Band(double colour, double y1, double xa1, double xb1, double y2, double xa2, double xb2)
    {
        Strip(colour, {xa1, y1, xb1, y1, xa2, y2, xb2, y2});
    }

    void FillCircleTables(int steps)
    {
        m_circleSteps = steps;
        // One entry more than there are steps, a repeat of the start angle, lets Circle read i + 1
        // on its last triangle without wrapping around.
        for (int i = 0; i <= steps; ++i) {
            const float angle = float(2 * i) * 3.1415927f / float(steps);
            m_cos[size_t(i)] = std::cos(angle);
            m_sin[size_t(i)] = std::sin(angle);
        }
    }
    // draw_set_circle_precision.
    void CirclePrecision(double steps)
    {
        // Held between 4 and 64 and cut down to a multiple of 4, so 30 becomes 28. The upper bound
        // keeps the last index, 64, inside the 68 entries of the tables.
        const int s = std::clamp(int32_t(int64_t(steps)), 4, 64);
        FillCircleTables(s - s % 4);
    }
    // draw_circle and draw_circle_colour, filled: a fan of triangles from the centre.
    void Circle(double ax, double ay, double ar, uint32_t centre, uint32_t edge)
    {
        const float x = float(ax), y = float(ay), r = float(ar);
        // The fixes move the whole box, so the centre shifts by them and the radii stay r. Each
        // step writes its own three vertices: 48 for a circle of 16 steps.
        const float x1 = x - r + m_w.fixX, y1 = y - r + m_w.fixY, x2 = x + r + m_w.fixX, y2 = y + r + m_w.fixY;
        const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
        const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
        for (int i = 0; i < m_circleSteps; ++i) {
            Put(cx, cy, centre);
            Put(cx + rx * m_cos[size_t(i)], cy + ry * m_sin[size_t(i)], edge);
            Put(cx + rx * m_cos[size_t(i + 1)], cy + ry * m_sin[size_t(i + 1)], edge);
        }
    }

    // ------------------------------------------------------------ sprites
    bool SphereVisible(float cx, float cy, float r) const
    {
        const float* m = m_w.worldMatrix;
        float scale = 0.0f;
        // The radius grows by the largest scale among the matrix's three axes, so a stretched
        // sphere is never judged too small.
        for (int c = 0; c < 3; ++c) scale = std::max(scale, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
        const float z = m_w.depth;
        const float x = cx * m[0] + cy * m[4] + z * m[8] + m[12], y = cx * m[1] + cy * m[5] + z * m[9] + m[13],
                    w = cx * m[2] + cy * m[6] + z * m[10] + m[14];
        const float radius = r * scale;
        for (const float* p : m_w.planes)
            if (p[0] * x + p[1] * y + p[2] * w + p[3] < -radius) return false;
        return true;
    }
    static int FrameIndex(float index, int count)
    {
        // Flooring and wrapping make any index usable: with 4 frames, 5.7 gives 1 and -1 gives 3.
        // A NaN, or a value too large for an int, gives 0 before the cast could overflow.
        const double f = std::floor(double(index));
        if (!(std::fabs(f) < 2147483648.0)) return 0;
        const int i = int(f);
        if (count == 0) return i;
        const int r = i % count;
        return r < 0 ? r + count : r;
    }
    // Two triangles top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    void TexturedQuad(const float (&c)[4][2], float u0, float v0, float u1, float v1, const uint32_t (&colours)[4])
    {
        const Vertex tl{c[0][0], c[0][1], m_w.depth, colours[0], u0, v0}, tr{c[1][0], c[1][1], m_w.depth, colours[1], u1, v0},
            br{c[2][0], c[2][1], m_w.depth, colours[2], u1, v1}, bl{c[3][0], c[3][1], m_w.depth, colours[3], u0, v1};
        for (const Vertex* v : {&tl, &tr, &br, &br, &bl, &tl}) m_out.push_back(*v);
    }
    // The unrotated corners of the edges around (x, y).
    static void Corners(float (&out)[4][2], float x, float y, float left, float top, float right, float bottom)
    {
        const float offsets[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        for (int i = 0; i < 4; ++i) {
            out[i][0] = x + offsets[i][0];
            out[i][1] = y + offsets[i][1];
        }
    }

    // draw_sprite.
    void DrawSprite(double spr, double subimage, double ax, double ay)
    {
        const Sprite& s = SpriteOf(spr);
        const float subimg = float(subimage), x = float(ax), y = float(ay);
        if (s.numb < 1) return;
        if (!m_w.ignoreCull && !SphereVisible(x, y, float(s.cullradius))) return;
        const Page& p = s.frames[size_t(FrameIndex(subimg, s.numb))];
        const float left = x - float(s.xorig), top = y - float(s.yorig);
        uint32_t colours[4];
        ColourArray(colours, 0xFFFFFF, DrawAlphaReal());
        float c[4][2];
        // The page holds only the cropped part of a frame, so its offset within the full frame is
        // added back to put the pixels where the uncropped sprite would have them.
        Corners(c, left + p.xOffset, top + p.yOffset, 0, 0, p.cropWidth, p.cropHeight);
        TexturedQuad(c, p.x * p.texelW, p.y * p.texelH, (p.x + p.w) * p.texelW, (p.y + p.h) * p.texelH, colours);
    }

    // draw_sprite_ext, unrotated.
    void DrawSpriteExt(double spr, double subimage, double ax, double ay, double axs, double ays, double rotation,
                       double colour, double alpha)
    {
        const Sprite& s = SpriteOf(spr);
        const float subimg = float(subimage), x = float(ax), y = float(ay), xs = float(axs), ys = float(ays);
        const uint32_t c32 = Whole32(colour);
        const float a32 = float(alpha);
        if (s.numb < 1) return;
        if (!m_w.ignoreCull) {
            // The larger of the two scaled radii is used, without its sign, because a mirrored
            // sprite has a negative scale.
            const float r = std::max(std::fabs(float(s.cullradius) * xs), std::fabs(float(s.cullradius) * ys));
            if (!SphereVisible(x, y, r)) return;
        }
        const Page& p = s.frames[size_t(FrameIndex(subimg, s.numb))];
        const float xo = float(s.xorig), yo = float(s.yorig), angle = float(rotation) * 3.1415927f / 180.0f;
        if (std::fabs(angle) >= 0.001f) return;  // the frame's sprites are never turned
        uint32_t colours[4];
        ColourArray(colours, c32, a32);
        // Measured from the origin and then scaled, so the origin stays on (x, y) at any scale: an
        // origin of 10, a crop offset of 3 and a scale of 2 put the left edge 14 pixels to the
        // left of x.
        const float left = -xs * (xo - p.xOffset), top = -ys * (yo - p.yOffset);
        float c[4][2];
        Corners(c, x, y, left, top, left + xs * p.cropWidth, top + ys * p.cropHeight);
        TexturedQuad(c, p.x * p.texelW, p.y * p.texelH, (p.x + p.w) * p.texelW, (p.y + p.h) * p.texelH, colours);
    }

    struct PartClip {
        float startX, startY, width, height, x, y;
    };
    // The part's start on the cropped frame, trimmed where the crop cuts it (unrotated).
    static PartClip ClipPart(const Page& p, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale)
    {
        if (left >= p.xOffset && top >= p.yOffset)
            return PartClip{left - float(p.xOffset), top - float(p.yOffset), width, height, x, y};
        const float s = std::sin(0.0f), c = std::cos(0.0f);
        PartClip r{0, 0, width, height, x, y};
        // A part that starts in the cropped-away border loses that width, and its place on the
        // screen moves by the same amount scaled. With left 0, an offset of 4, a width of 32 and a
        // scale of 2, the width becomes 28 and x moves by 8, while startX stays 0. The top edge
        // works alike.
        if (left < p.xOffset) {
            const float d = float(p.xOffset) - left;
            r.width -= d;
            r.x += c * d * xscale;
            r.y -= s * d * yscale;
        } else {
            r.startX = left - float(p.xOffset);
        }
        if (top < p.yOffset) {
            const float d = float(p.yOffset) - top;
            r.height -= d;
            r.x += s * d * xscale;
            r.y += c * d * yscale;
        } else {
            r.startY = top - float(p.yOffset);
        }
        return r;
    }

    // draw_sprite_part_ext.
    void DrawSpritePartExt(double spr, double subimage, const double (&f)[8], double colour, double alpha)
    {
        const Sprite& s = SpriteOf(spr);
        const float subimg = float(subimage);
        const float left = float(f[0]), top = float(f[1]), width = float(f[2]), height = float(f[3]), x = float(f[4]),
                    y = float(f[5]), xs = float(f[6]), ys = float(f[7]);
        const uint32_t c32 = Whole32(colour);
        const float a32 = float(alpha);
        if (s.numb < 1) return;
        const Page& p = s.frames[size_t(FrameIndex(subimg, s.numb))];
        uint32_t colours[4];
        ColourArray(colours, c32, a32);
        PartClip r = ClipPart(p, left, top, width, height, x, y, xs, ys);
        // ClipPart trims only the left and top, so the right and bottom are cut to the crop here.
        // A part lying wholly in the cropped-away border ends with no size or a negative one and
        // must not reach the quad, which would come out turned over.
        r.width = std::min(r.width, float(p.cropWidth) - r.startX);
        r.height = std::min(r.height, float(p.cropHeight) - r.startY);
        if (r.width <= 0 || r.height <= 0) return;
        // Page pixels per frame pixel. The texture coordinates need them when a frame is stored on
        // its page at another size than its crop; the corners on the screen do not.
        const float kx = float(p.w) / float(p.cropWidth), ky = float(p.h) / float(p.cropHeight);
        float c[4][2];
        Corners(c, r.x, r.y, 0, 0, r.width * xs, r.height * ys);
        TexturedQuad(c, (p.x + kx * r.startX) * p.texelW, (p.y + ky * r.startY) * p.texelH,
                     (p.x + kx * (r.startX + r.width)) * p.texelW, (p.y + ky * (r.startY + r.height)) * p.texelH,
                     colours);
    }

    // A sprite font's glyph frame, whole, a colour per corner (draw_sprite_general's
    // drawer, unrotated).
    void DrawGlyphFrame(const Sprite& s, int frame, float x, float y, float xs, float ys, const uint32_t (&given)[4],
                        float alpha)
    {
        const float subimg = float(frame), width = float(s.width), height = float(s.height);
        if (s.numb < 1) return;
        if (!m_w.ignoreCull) {
            const double a = 0.0;
            // The glyph is placed by its top-left corner, so the sphere is built around the middle
            // of the scaled box, with half its diagonal as radius.
            const float w = width * xs, h = height * ys;
            const float cx = x + 0.5f * (w * float(std::cos(a)) + h * float(std::sin(a)));
            const float cy = y + 0.5f * (h * float(std::cos(a)) - w * float(std::sin(a)));
            if (!SphereVisible(cx, cy, 0.5f * std::sqrt(w * w + h * h))) return;
        }
        const Page& p = s.frames[size_t(FrameIndex(subimg, s.numb))];
        const float a255 = alpha * 255.0f;
        // Here alpha is rounded, while ConvertAlpha cuts: 0.5 gives 128 for a glyph and 127 for an
        // ordinary sprite.
        const uint32_t alphaByte = a255 >= 0.0f && a255 <= 255.0f ? uint32_t(double(a255) + 0.5)
                                                                  : uint32_t(std::clamp(int(std::lround(a255)), 0, 255));
        static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
        uint32_t colours[4];
        for (int i = 0; i < 4; ++i) {
            colours[i] = alphaByte << 24 | (given[i] & 0xFFFFFF);
            if (m_w.markVerts == 1) colours[i] = (colours[i] & ~0x10001u) | kMarks[i];
        }
        PartClip r = ClipPart(p, 0, 0, width, height, x, y, xs, ys);
        r.width = std::min(r.width, float(p.cropWidth));
        r.height = std::min(r.height, float(p.cropHeight));
        float c[4][2];
        Corners(c, r.x, r.y, 0, 0, r.width * xs, r.height * ys);
        TexturedQuad(c, (p.x + r.startX) * p.texelW, (p.y + r.startY) * p.texelH, (p.x + r.startX + r.width) * p.texelW,
                     (p.y + r.startY + r.height) * p.texelH, colours);
    }

    // ------------------------------------------------------------ text
    const Glyph* GlyphOf(const Font& font, int code) const
    {
        // Returns null for a byte of 128 or more and for a code without a glyph. StringColoured
        // skips such a character without moving the pen, and TextWidth counts it as 0.
        if (code < 0 || code >= 128 || font.glyphOfCode[size_t(code)] < 0) return nullptr;
        return &font.glyphs[size_t(font.glyphOfCode[size_t(code)])];
    }
    static float Kerning(int previous, const Glyph* g)
    {
        if (g == nullptr || previous < 0 || previous > 0xFFFF) return 0.0f;
        int lo = 0, hi = int(g->pairs.size()) - 1;
        // Searches the sorted pairs of the current glyph for the code before it; without a match
        // the kerning is 0. The caller passes -1 for the first character, which is turned away
        // above.
        while (lo <= hi) {
            const int mid = lo + (hi - lo) / 2;
            const int c = uint16_t(g->pairs[size_t(mid)].first);
            if (c == previous) return float(g->pairs[size_t(mid)].second);
            if (c < previous) lo = mid + 1;
            else hi = mid - 1;
        }
        return 0.0f;
    }
    static int32_t ToInt32(double d)
    {
        // Values beyond the range of 32 bits stop at its ends and a NaN gives 0, since a plain
        // cast of them is undefined.
        if (std::isnan(d)) return 0;
        if (d >= 2147483648.0) return INT32_MAX;
        if (d <= -2147483649.0) return INT32_MIN;
        return int32_t(d);
    }
    int TextWidth(const Font& font, const std::string& text) const
    {
        if (text.empty()) return 0;
        int z = 0;
        float w = 0.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            const int code = uint8_t(text[i]);
            const Glyph* g = GlyphOf(font, code);
            const int a = g == nullptr ? 0 : g->advance + int(Kerning(i > 0 ? uint8_t(text[i - 1]) : -1, g));
            w = float(z) + float(a) * font.scaleX;
            // The running width is cut to a whole number after each character but the last. Two
            // advances of 5 at a scale of 0.5 give 2.5, cut to 2, then 4.5, returned as 4 and not
            // 5. Adding up first and cutting once would move centred text.
            if (i + 1 < text.size()) z = ToInt32(double(ToInt32(w)) + 0.0);
        }
        return ToInt32(w);
    }

    // draw_text_transformed_colour in a sprite font, unrotated, one line.
    void DrawText(double ax, double ay, const std::string& text, double axs, double ays, double angleDeg,
                  const double (&cs)[4], double alpha)
    {
        const float x = float(ax), y = float(ay), xscale = float(axs), yscale = float(ays), angle = float(angleDeg);
        uint32_t c[4];
        for (int i = 0; i < 4; ++i) c[i] = Whole32(cs[i]);
        const float a32 = float(alpha);
        const Font& font = m_fonts[size_t(m_w.font)];
        if (text.empty()) return;
        const float a = angle * 3.1415927f / 180.0f, s = std::sin(a), co = std::cos(a);
        const int separation = ToInt32(double(float(font.lineHeight) * font.scaleY));
        const float stepX = s * yscale * float(separation), stepY = co * yscale * float(separation);
        const float lines = 0.0f;                // draw_px sets the top alignment: no lines to step back
        const float bx = x - lines * stepX, by = y - lines * stepY;
        // The width is measured only when the alignment needs it. Text is then moved back along
        // its own direction by half its width for 1 and by all of it for 2: a width of 20 starts
        // 10 pixels to the left when centred. The alignment comes from m_halign, which DrawPx
        // sets.
        const float w = m_halign == 1 || m_halign == 2 ? float(TextWidth(font, text)) * xscale : 0.0f;
        const float d = m_halign == 2 ? -w : m_halign == 1 ? -w / 2.0f : 0.0f;
        const float lx = bx + 0.0f + float(0) * stepX + co * d, ly = by + 0.0f + float(0) * stepY - s * d;
        StringColoured(font, lx, ly, text, font.scaleX * xscale, font.scaleY * yscale, angle, c, a32);
    }

    void StringColoured(const Font& font, float x, float y, const std::string& text, float X, float Y, float angle,
                        const uint32_t (&cs)[4], float alpha)
    {
        float fc = 1.0f, fs = 0.0f;
        if (std::fabs(angle) >= 0.001f) {
            fc = std::cos(angle * 0.017453292f);
            fs = std::sin(angle * 0.017453292f);
        }
        // Scales an offset from font units to the screen and turns it by the text's angle. X and Y
        // already contain the font's own scale, so the offsets passed in must not.
        const auto R = [&](float dx, float dy, float& ox, float& oy) {
            ox = fc * X * dx + fs * Y * dy;
            oy = -fs * X * dx + fc * Y * dy;
        };
        // The colours run top-left, top-right, bottom-right, bottom-left. Only a difference from
        // left to right needs the text's width and a blend for each glyph; a difference from top
        // to bottom alone is served by the plain branch.
        const bool varies = ((cs[0] ^ cs[1]) | (cs[2] ^ cs[3])) & 0xFFFFFF;
        const float width = varies ? float(TextWidth(font, text)) : 0.0f;
        float p = 0.0f, rx, ry;
        R(0.0f, -float(font.ascenderOffset), rx, ry);
        float penX = x + rx, penY = y + ry;
        const Sprite& s = m_sprites[size_t(font.sprite)];
        float ox, oy;
        // DrawGlyphFrame puts the frame's top-left corner at the point it is given and ignores the
        // sprite's origin, so the scaled origin is taken off here.
        R(float(s.xorig), float(s.yorig), ox, oy);
        for (char ch : text) {
            const int code = uint8_t(ch);
            const Glyph* g = GlyphOf(font, code);
            if (g == nullptr) continue;
            // a and p measure progress through the text in the units of TextWidth, for the colour
            // blend only. The pen moves separately, by the unscaled advance through R. Spaces move
            // the pen but leave p where it is.
            const float a = float(g->advance) * font.scaleX;
            if (code != ' ') {
                uint32_t merged[4];
                if (!varies) {
                    merged[0] = merged[1] = cs[0] & 0xFFFFFF;
                    merged[2] = merged[3] = cs[3] & 0xFFFFFF;
                } else {
                    const float t0 = width != 0.0f ? p / width : 0.0f, t1 = width != 0.0f ? (p + a) / width : 0.0f;
                    merged[0] = ColourMerge(cs[0], cs[1], t0);
                    merged[1] = ColourMerge(cs[0], cs[1], t1);
                    merged[2] = ColourMerge(cs[3], cs[2], t1);
                    merged[3] = ColourMerge(cs[3], cs[2], t0);
                }
                R(float(g->xOffset), float(g->yOffset), rx, ry);
                DrawGlyphFrame(s, g->frame, (penX + rx) - ox, (penY + ry) - oy, X, Y, merged, alpha);
                p += a;
            }
            R(float(g->advance), 0.0f, rx, ry);
            penX += rx;
            penY += ry;
        }
    }

    // draw_px: the text in the sprite font, aligned by halign.
    void DrawPx(double x, double y, const std::string& text, double scale, double colour, double halign, double alpha)
    {
        // Values other than 1 and 2 mean left alignment. It is reset after the text, so the
        // setting never outlives one call.
        m_halign = Whole32(halign) == 1 || Whole32(halign) == 2 ? int(Whole32(halign)) : 0;
        DrawText(x, y, text, scale, scale, 0, {colour, colour, colour, colour}, alpha);
        m_halign = 0;
    }

    // ------------------------------------------------------------ the painters
    void DrawBackground(double farOff, double nearOff, double horizon)
    {
        const double bottom = horizon + 24;
        for (int i = 0; i < 6; ++i) {
            const double colour = Merge(m_th.sky_top, m_th.sky_bot, double(i) / 5.0);
            // Each band reaches one pixel into the next, so fractional edges leave no gap.
            // Dividing the colour step by 5 makes the first band exactly sky_top and the last
            // sky_bot. With the horizon at 112 the sky runs down to 136.
            const double y1 = bottom * i / 6.0, y2 = bottom * (i + 1) / 6.0;
            Rectangle(0, y1, 320, y2 + 1, colour);
        }
        const double ground = Merge(m_th.grass, m_th.fog, 0.85);
        // Painted after the sky because it covers the 24 pixels by which the sky bands run below
        // the horizon.
        Rectangle(0, horizon, 320, 224, ground);

        const double sunX = 320 * 0.72 - farOff * 0.35, sunY = horizon - 44;
        CirclePrecision(16);  // left in force: the tunnel signs draw with it
        SetColour(m_th.sun);
        Circle(sunX, sunY, 22, m_drawColour, m_drawColour);
        SetColour(Merge(m_th.sun, 0xFFFFFF, 0.5));
        Circle(sunX, sunY, 15, m_drawColour, m_drawColour);
        SetColour(0xFFFFFF);

        TileLayer(m_th.bg_far, farOff, horizon, 16);
        TileLayer(m_th.bg_near, nearOff, horizon, 30);
    }
    void SetColour(double colour) { m_drawColour = (Whole32(colour) & 0xFFFFFFu) | (m_w.drawAlpha & 255u) << 24; }
    void TileLayer(double spr, double offset, double horizon, double drop)
    {
        const double w = SpriteOf(spr).width;
        // A width of 0 or less would make the remainder meaningless and keep the loop below from
        // ever ending, as x grows by w.
        if (Cmp(w, 0) <= 0) return;
        const double y = horizon - SpriteOf(spr).height + drop;
        // Adding w before the second remainder keeps the start at or left of 0 for negative
        // offsets too. With a width of 256 and an offset of 300, x0 is -44 and the tiles begin one
        // width earlier, at -300, then -44, 212 and 468. Tiles off the screen are left to
        // DrawSprite's visibility test.
        const double x0 = Fmod(0 - (Fmod(offset, w) + w), w);
        for (double x = x0 - w; Cmp(x, w + 320) < 0; x += w) DrawSprite(spr, 0, x, y);
    }
    // A sky event draws only while one is under way, and none is in this frame's scene.
    void SkyEvent() const {}

    void DrawSegment(const Segment& seg)
    {
        const Point &p1 = seg.p1, &p2 = seg.p2;
        const bool dark = seg.dark;
        const double fog = seg.fog, tunnel = seg.tunnel;
        double grass = dark ? m_th.grass_d : m_th.grass, rumble = dark ? m_th.rumble_d : m_th.rumble,
               road = dark ? m_th.road_d : m_th.road, lane = m_th.lane;
        // Inside a tunnel colours are first darkened and then fade to the tunnel's dark, not to
        // the landscape's fog. Otherwise the road would brighten with distance in there.
        if (Cmp(tunnel, 0) > 0) {
            grass = Merge(0x2E2826, kTunnelDark, fog);
            rumble = Merge(Merge(rumble, 0, 0.45), kTunnelDark, fog);
            road = Merge(Merge(road, 0, 0.35), kTunnelDark, fog);
            lane = Merge(Merge(lane, 0, 0.25), kTunnelDark, fog);
        } else if (Cmp(fog, 0) > 0) {
            grass = Merge(grass, m_th.fog, fog);
            rumble = Merge(rumble, m_th.fog, fog);
            road = Merge(road, m_th.fog, fog);
            lane = Merge(lane, m_th.fog, fog);
        }
        // The ground covers the full width and goes first; water, apron, rumble, road and lanes
        // are laid over it in that order.
        Rectangle(0, p2.sy, 320, p1.sy, grass);

        const double waterSide = m_th.water_side;
        if (Cmp(waterSide, 0) != 0 && Cmp(tunnel, 0) == 0) {
            double water = dark ? m_th.water_d : m_th.water, shore = dark ? m_th.shore_d : m_th.shore;
            if (Cmp(fog, 0) > 0) {
                water = Merge(water, m_th.fog, fog);
                shore = Merge(shore, m_th.fog, fog);
            }
            const double bothSides[] = {-1, 1};
            const bool both = Cmp(waterSide, 2) == 0;
            // A water_side of 2 means both sides. Any other value except 0 is used directly as the
            // side's factor, -1 for left and 1 for right, and multiplies the offsets from the
            // road's middle. The outer edge lies 32 pixels beyond the 320-pixel screen.
            const double* sides = both ? bothSides : &waterSide;
            for (int k = 0; k < (both ? 2 : 1); ++k) {
                const double s = sides[k];
                const double inner = s * m_th.water_off, outer = s * (m_th.water_off + m_th.shore_w);
                const double edge = Cmp(s, 0) < 0 ? -32 : 352;
                Band(water, p1.sy, edge, p1.sx + p1.sw * outer, p2.sy, edge, p2.sx + p2.sw * outer);
                Band(shore, p1.sy, p1.sx + p1.sw * outer, p1.sx + p1.sw * inner, p2.sy, p2.sx + p2.sw * outer,
                     p2.sx + p2.sw * inner);
            }
        }

        const double apron = seg.apron;
        if (Cmp(apron, 0) > 0) {
            // The apron starts at 0.9 of the half width, under the road that is painted later, so
            // no seam shows between them. Its rumble reaches 0.12 farther out and is covered by
            // the apron's surface except for that rim.
            Band(rumble, p1.sy, p1.sx + p1.sw * 0.9, p1.sx + p1.sw * (apron + 0.12), p2.sy, p2.sx + p2.sw * 0.9,
                 p2.sx + p2.sw * (apron + 0.12));
            Band(road, p1.sy, p1.sx + p1.sw * 0.9, p1.sx + p1.sw * apron, p2.sy, p2.sx + p2.sw * 0.9,
                 p2.sx + p2.sw * apron);
        }
        Quad(rumble, p1.sx, p1.sy, p1.sw + p1.sw / 6.0, p2.sx, p2.sy, p2.sw + p2.sw / 6.0);
        Quad(road, p1.sx, p1.sy, p1.sw, p2.sx, p2.sy, p2.sw);

        // Only the light segments carry lane lines, which makes them dashed, and only while the
        // road's half width is above 8 pixels.
        if (!dark && Cmp(p1.sw, 8) > 0) {
            // Two lines split the road into three lanes: at a half width of 60, d1 is 40 and the
            // lines lie 20 to the left and right of the middle. The line's half width never falls
            // below 0.5, so it stays one pixel wide in the distance.
            const double d1 = p1.sw * 2.0 / 3.0, d2 = p2.sw * 2.0 / 3.0;
            const double w1 = Max(0.5, p1.sw / 80.0), w2 = Max(0.5, p2.sw / 80.0);
            double x1 = p1.sx - p1.sw + d1, x2 = p2.sx - p2.sw + d2;
            for (int k = 0; k < 2; ++k) {
                Quad(lane, x1, p1.sy, w1, x2, p2.sy, w2);
                x1 += d1;
                x2 += d2;
            }
        }
    }

    void DrawTunnel(const Segment& seg)
    {
        struct Projected {
            double sx, sy, sw, h;
        };
        const Projected p1{seg.p1.sx, seg.p1.sy, seg.p1.sw, seg.p1.scale * kSpriteWorld * kTunnelHeight};
        const Projected p2{seg.p2.sx, seg.p2.sy, seg.p2.sw, seg.p2.scale * kSpriteWorld * kTunnelHeight};
        const double fog = seg.fog;
        const double wall = Merge(seg.dark ? 0xA29A96 : 0xB6AEAA, kTunnelDark, fog);
        const double ceiling = Merge(0x241E1C, kTunnelDark, fog), lamps = Merge(0xAAEEFF, kTunnelDark, fog);
        const double l1 = p1.sx - p1.sw * kTunnelHalfWidth, r1 = p1.sx + p1.sw * kTunnelHalfWidth;
        const double l2 = p2.sx - p2.sw * kTunnelHalfWidth, r2 = p2.sx + p2.sw * kTunnelHalfWidth;
        Wall(wall, l1, p1.sy, p1.sy - p1.h, l2, p2.sy, p2.sy - p2.h);
        Wall(wall, r1, p1.sy, p1.sy - p1.h, r2, p2.sy, p2.sy - p2.h);
        Quad(ceiling, p1.sx, p1.sy - p1.h, p1.sw * kTunnelHalfWidth, p2.sx, p2.sy - p2.h, p2.sw * kTunnelHalfWidth);
        const double lamp1 = Max(0.6, p1.sw * 0.035), lamp2 = Max(0.6, p2.sw * 0.035);
        for (int k = -1; k <= 1; k += 2) {
            Quad(lamps, p1.sx + p1.sw * k * 0.86, p1.sy - p1.h * 0.985, lamp1, p2.sx + p2.sw * k * 0.86,
                 p2.sy - p2.h * 0.985, lamp2);
        }
        // Only an entrance segment goes on from here. Its face stands at the near edge and fades
        // into the landscape's fog, as it is seen from outside.
        if (Cmp(seg.tunnel, 2) != 0) return;
        const double face = Merge(0x948F8B, m_th.fog, fog), border = Merge(0x3C3634, m_th.fog, fog);
        const double outerL = p1.sx - p1.sw * kTunnelHalfWidth * 2.6, outerR = p1.sx + p1.sw * kTunnelHalfWidth * 2.6;
        const double openingTop = p1.sy - p1.h, faceTop = p1.sy - p1.h * 1.34;
        const double b = Max(1, p1.sw * 0.03);
        // Three rectangles, left, right and above, leave the opening free so that the road and the
        // tunnel painted earlier stay visible through it.
        Rectangle(outerL, faceTop, l1, p1.sy, face);
        Rectangle(r1, faceTop, outerR, p1.sy, face);
        Rectangle(l1, faceTop, r1, openingTop, face);
        Rectangle(l1 - b, openingTop - b, r1 + b, openingTop, border);
        Rectangle(l1 - b, openingTop - b, l1, p1.sy, border);
        Rectangle(r1, openingTop - b, r1 + b, p1.sy, border);
        const double r = p1.sw * 0.075;
        // Signs of a radius below 3 pixels are left out, and the text inside needs at least 8.
        if (Cmp(r, 3) < 0) return;
        const double signY = (faceTop + openingTop) * 0.5;
        for (int k = -1; k <= 1; k += 2) {
            const double signX = p1.sx + p1.sw * k * 0.55;
            Circle(signX, signY, r, WithDrawAlpha(0x0000FF), WithDrawAlpha(0x0000FF));
            Circle(signX, signY, r * 0.66, WithDrawAlpha(0xFFFFFF), WithDrawAlpha(0xFFFFFF));
            if (Cmp(r, 8) >= 0) DrawPx(signX, signY - 3.0, "90", 1, 0x181414, 1, 1);
        }
    }

    // draw_scaled: whether any of the sprite was drawn.
    bool DrawScaled(double spr, double frm, double scale, double x, double y, double ax, double ay, double clip,
                    double alpha, double top, double left, double right)
    {
        const double sw = SpriteOf(spr).width, sh = SpriteOf(spr).height;
        const double w = sw * scale, h = sh * scale;
        // A sprite narrower or lower than one pixel is dropped. Testing for -1 exactly lets a NaN
        // through here.
        if (Cmp(w, 1) == -1 || Cmp(h, 1) == -1) return false;
        // ax and ay move the sprite by shares of its drawn size: -0.5 and -1 put its bottom middle
        // on (x, y), and -0.5 twice centres it there.
        const double x0 = x + w * ax, y0 = y + h * ay;
        if (Cmp(x0, 320) == 1 || Cmp(x0 + w, 0) == -1) return false;
        // The pixels to cut at the bottom, top, left and right. A clip of 0 or less means no cut
        // at the bottom. If opposite cuts together reach the full size, nothing is left to draw.
        const double cb = Cmp(clip, 0) == 1 ? Max(0, y0 + h - clip) : 0, ct = Max(0, top - y0), cl = Max(0, left - x0),
                     cr = Max(0, x0 + w - right);
        if (Cmp(cb + ct, h) >= 0 || Cmp(cl + cr, w) >= 0 || (Cmp(alpha, 0) == -1 || Cmp(alpha, 0) == 0)) return false;
        // Turns screen cuts into sprite pixels. A sprite 40 high at scale 2 with its top at 100
        // and a clip of 160 loses 20 of its 80 pixels, so partH is 40 * 0.75 = 30, drawn 60 high
        // and ending exactly at the clip.
        const double st = sh * (ct / h), sl = sw * (cl / w);
        const double partH = sh * (1.0 - cb / h) - st, partW = sw * (1.0 - cr / w) - sl;
        DrawSpritePartExt(spr, frm, {sl, st, partW, partH, x0 + cl, y0 + ct, scale, scale}, 0xFFFFFF, alpha);
        return true;
    }

    // award_note_egg: an extra is noted only in a race.
    void NoteEgg(double) const {}

    void Roadside(const Segment& seg)
    {
        const Point& p1 = seg.p1;
        // Sprites are opaque up to a fog of 0.4 and then fade out: 0.7 gives 0.5 and 1 gives 0. At
        // 0.02 or less the whole segment is skipped.
        const double alpha = Clamp((1.0 - seg.fog) / 0.6, 0, 1);
        if (Cmp(alpha, 0.02) <= 0 && Cmp(alpha, 0.02) != -2) return;
        for (const plain_road::Roadside& s : seg.sprites) {
            const double scale = p1.scale * kSpriteWorld * s.scl;
            const double x = p1.sx + p1.sw * s.off;
            double frm = s.frm;
            // The frame advances by one every anim units of now, starting from frm: at 1000 with
            // anim 120 and 3 frames, 8 steps leave frame 2. An anim of 0 keeps frm and avoids the
            // division.
            if (Cmp(s.anim, 0) > 0) frm = Fmod(Div(m_w.now, s.anim) + frm, SpriteOf(s.spr).numb);
            DrawScaled(s.spr, frm, scale, x, p1.sy, -0.5, -1, seg.clip, alpha, seg.tclip, seg.txl, seg.txr);
            if (Cmp(s.egg, 0) >= 0 && Cmp(SpriteOf(s.spr).width * scale, 14) >= 0 && m_w.raceRoom)
                NoteEgg(s.egg);
        }
    }

    void DrawRival(const Segment& seg)
    {
        const Point &p1 = seg.p1, &p2 = seg.p2;
        const Rival& rival = m_w.rival;
        // RivalSegment may have clamped a rival beyond the road to an end segment, so t is clamped
        // as well and the rival stays on that segment's edge.
        const double t = Clamp((rival.pos + kCarAhead - p1.wz) / kSegmentLength, 0, 1);
        const double scale = Lerp(p1.scale, p2.scale, t) * kSpriteWorld;
        const double x = Lerp(p1.sx, p2.sx, t) + Lerp(p1.sw, p2.sw, t) * rival.x;
        const double y = Lerp(p1.sy, p2.sy, t);
        DrawScaled(rival.spr, rival.frm, scale, x, y, -0.5, -1, seg.clip, 1, seg.tclip, seg.txl, seg.txr);
        m_rivalSx = x;
        m_rivalSy = y;
        m_rivalScale = scale;
        const double h = SpriteOf(rival.spr).height * scale;
        const double pointerScale = Max(0.55, Min(1.2, scale * 1.6));
        const double pointerY = y - h - 6 + std::sin(m_w.now / 260) * 2.0;
        // The pointer takes no clip line or tunnel limits, so it and the name stay visible when
        // the rival is behind a hill. Its scale is held between 0.55 and 1.2 for a readable size
        // at any distance. The sprite list must reach index 68.
        DrawSpriteExt(68, 0, x, pointerY, pointerScale, pointerScale, 0, 0xFFFFFF, 1);
        if (!rival.name.empty()) {
            const double nameY = pointerY - pointerScale * 22;
            // The dark copy, one pixel down and to the right, must come first to serve as the
            // name's shadow.
            DrawPx(x + 1, nameY + 1, rival.name, 1, 0, 1, 0.75);
            DrawPx(x, nameY, rival.name, 1, 0x78E2FF, 1, 1);
        }
    }

    void Traffic(Segment& seg)
    {
        const Point &p1 = seg.p1, &p2 = seg.p2;
        const bool inTunnel = Cmp(seg.tunnel, 0) > 0;
        for (Car& c : seg.cars) {
            if (!c.active) continue;
            // Not clamped, unlike the rival's: a car is expected in the list of the segment that
            // contains its z, and one outside would be placed beyond the segment's ends.
            const double t = (c.z - p1.wz) / kSegmentLength;
            const double scale = Lerp(p1.scale, p2.scale, t) * kSpriteWorld * 0.9;
            const double x = Lerp(p1.sx, p2.sx, t) + Lerp(p1.sw, p2.sw, t) * c.off;
            const double y = Lerp(p1.sy, p2.sy, t);
            DrawScaled(c.spr, c.frm, scale, x, y, -0.5, -1, seg.clip, c.fade, seg.tclip, seg.txl, seg.txr);
            const double w = SpriteOf(c.spr).width * scale, h = SpriteOf(c.spr).height * scale;
            // Written whether or not DrawScaled drew anything, so a hidden car still has a current
            // position.
            c.sx = x;
            c.sy = y - h;
            if (inTunnel && Cmp(y, seg.clip) <= 0 && Cmp(y, seg.clip) != -2) {
                const double size = Max(1, scale * 2.4);
                for (int k = -1; k <= 1; k += 2) {
                    const double lx = x + w * k * 0.3, ly = y - h * 0.3;
                    // Rectangle knows no clipping, so a light outside the tunnel's visible opening
                    // is left out as a whole; the test above does the same for a car below the
                    // clip line.
                    if (Cmp(ly, seg.tclip) == -1 || Cmp(lx, seg.txl) == -1 || Cmp(lx, seg.txr) == 1) continue;
                    Rectangle(lx - size * 0.5, ly, lx + size * 0.5, ly + size, 0x3040FF);
                }
            }
            // The blinker is held back until the car has fully faded in. It is cut at the hill
            // line like the car but not by the tunnel's edges, and the sprite list must reach
            // index 22.
            if (Cmp(c.blink_dir, 0) != 0 && m_w.blinkOn && Cmp(c.fade, 1) >= 0)
                DrawScaled(22, 0, scale, x + c.blink_dir * w * 0.36, y - h * 0.34, -0.5, -0.5, seg.clip, 1, -kNoLimit,
                           -kNoLimit, kNoLimit);
        }
    }

    std::vector<Segment> m_segs;
    std::vector<double> m_fogLut;
    Theme m_th;
    std::vector<Sprite> m_sprites;
    std::vector<Font> m_fonts;
    World m_w;
    std::vector<Vertex> m_out;
    int m_circleSteps = 24, m_halign = 0;
    // Sized for the 65 entries that the finest circle, 64 steps, needs.
    std::array<float, 68> m_cos{}, m_sin{};
    uint32_t m_drawColour = 0xFFFFFFFF;
    double m_rivalSeg = -1, m_rivalSx = -1, m_rivalSy = 0, m_rivalScale = 0;
};

}  // namespace plain_road
