// The road frame's segment work written as plain C++ over plain structs: the camera on
// its base segment, each of the 240 segments ahead projected and given its fog and
// clip limits, and each one that rises above the clip line painted (grass, water and
// shore, goal apron, rumble strips, road, lane marks) with its colours faded into the
// fog. The same operations in the same order as the game's road_render and
// road_draw_segment, ending in the vertices the drawing built-ins put into the batch
// (the grass as draw_rectangle_colour's six, each strip as its four), in the batch's
// layout. The sprite pass, the tunnels and the background are not part of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plain_road {

constexpr double kSegmentLength = 200, kRoadHalfWidth = 2200, kCameraDepth = 0.8390996311772801;
constexpr double kCameraHeight = 1400, kBottom = 224, kNoLimit = 16000;
constexpr double kSpriteWorld = 2400, kTunnelHeight = 150, kTunnelHalfWidth = 1.28;
constexpr int kDrawSegments = 240;
constexpr double kTunnelGround = 0x2E2826, kTunnelDark = 0x100C0A, kBlack = 0;
constexpr double kRumbleShade = 0.45, kRoadShade = 0.35, kLaneShade = 0.25;
constexpr double kApronFrom = 0.9, kApronEdge = 0.12, kLaneMinHalfWidth = 8;
constexpr double kLeftOfSurface = -32, kRightOfSurface = 352;

struct Point {
    double wx = 0, wy = 0, wz = 0, camz = 0, scale = 0, sx = 0, sy = 0, sw = 0;
};

struct Segment {
    Point p1, p2;
    double curve = 0, tunnel = 0, apron = 0;
    bool dark = false;
    double fog = 0, clip = 0, tclip = 0, txl = 0, txr = 0;  // written by the frame
};

// The palette's fields the painter reads.
struct Theme {
    double grass, grass_d, rumble, rumble_d, road, road_d, lane, fog;
    double water_side, water, water_d, shore, shore_d, water_off, shore_w;
};

// The runner's drawing state the built-ins read: the pixel offsets, the depth, the
// draw alpha, and the comparisons' epsilon.
struct DrawState {
    float fixX = 0, fixY = 0, glFixY = 0, depth = 0;
    uint32_t drawAlpha = 255;
    double epsilon = 1e-5;
};

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class Frame {
public:
    Frame(std::vector<Segment> segs, std::vector<double> fogLut, const Theme& th, const DrawState& state)
        : m_segs(std::move(segs)), m_fogLut(std::move(fogLut)), m_th(th), m_state(state)
    {
        m_out.reserve(4096);
    }

    const std::vector<Vertex>& Vertices() const { return m_out; }

    // pos, x: the camera's track position and lateral position.
    void Render(double pos, double lateral)
    {
        m_out.clear();
        const double segCount = double(m_segs.size());
        const double baseIndex = std::clamp(std::floor(pos / kSegmentLength), 0.0, segCount - 1);
        const Segment& base = m_segs[size_t(baseIndex)];
        const double pct = (pos - base.p1.wz) / kSegmentLength;
        const double camY = std::fma(base.p2.wy - base.p1.wy, pct, base.p1.wy) + kCameraHeight;
        const double camX = lateral * kRoadHalfWidth, camZ = pos;
        double clipLine = kBottom, curveOffset = 0, curveStep = 0 - base.curve * pct;
        double top = -kNoLimit, left = -kNoLimit, right = kNoLimit;
        for (int n = 0; n < kDrawSegments; ++n) {
            const double i = baseIndex + n;
            if (Compare(i, segCount) >= 0) break;
            Segment& seg = m_segs[size_t(i)];
            seg.fog = m_fogLut[size_t(n)];
            Project(seg.p1, camX - curveOffset, camY, camZ);
            Project(seg.p2, camX - curveOffset - curveStep, camY, camZ);
            curveOffset += curveStep;
            curveStep += seg.curve;
            seg.clip = clipLine;
            seg.tclip = top;
            seg.txl = left;
            seg.txr = right;
            const double farY = seg.p2.sy;
            if (Compare(seg.tunnel, 0) > 0) {
                const double farX = seg.p2.sx, farW = seg.p2.sw * kTunnelHalfWidth;
                top = Max(top, farY - seg.p2.scale * kSpriteWorld * kTunnelHeight);
                left = Max(left, farX - farW);
                right = Min(right, farX + farW);
            }
            if (Compare(farY, clipLine) >= 0) continue;
            DrawSegment(seg);
            clipLine = farY;
        }
    }

private:
    int Compare(double a, double b) const
    {
        const double d = a - b;
        if (std::fabs(d) <= m_state.epsilon) return 0;
        return d < 0 ? -1 : d > 0 ? 1 : -2;
    }
    static double Max(double a, double b) { return b > a ? b : a; }
    static double Min(double a, double b) { return b < a ? b : a; }
    static double RoundTiesEven(double x) { return std::isfinite(x) ? double(int64_t(std::nearbyint(x))) : x; }
    // A real argument as the built-ins take a whole number: truncated, then 32 bits.
    static uint32_t Whole32(double x) { return uint32_t(int32_t(int64_t(x))); }

    static void Project(Point& p, double camX, double camY, double camZ)
    {
        p.camz = Max(1, p.wz - camZ);
        p.scale = kCameraDepth / p.camz;
        p.sx = RoundTiesEven(160.0 + p.scale * (p.wx - camX) * 320.0 * 0.5);
        p.sy = RoundTiesEven(112.0 - p.scale * (p.wy - camY) * 224.0 * 0.5);
        p.sw = RoundTiesEven(p.scale * kRoadHalfWidth * 320.0 * 0.5);
    }

    static unsigned MergeChannel(unsigned a, unsigned b, float t)
    {
        const float x = std::nearbyint(float(a) * (1.0f - t) + float(b) * t);
        if (x >= 0.0f && x < 256.0f) return unsigned(x);
        if (!std::isfinite(x)) return 0;
        float m = std::fmod(x, 256.0f);
        if (m < 0.0f) m += 256.0f;
        return unsigned(m);
    }
    static double Merge(double ca, double cb, double amount)
    {
        const uint32_t a = Whole32(ca), b = Whole32(cb);
        const float t = float(amount);
        if (a == b && std::fabs(t) <= 1000.0f) return double(a & 0xFFFFFF);
        return double(MergeChannel(a & 0xFF, b & 0xFF, t) | (MergeChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, t) << 8) |
                      (MergeChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, t) << 16));
    }

    // draw_rectangle_colour filled in one colour.
    void Rectangle(double ax1, double ay1, double ax2, double ay2, double colour)
    {
        const float x1 = float(ax1), y1 = float(ay1), x2 = float(ax2), y2 = float(ay2);
        const uint32_t c = (Whole32(colour) & 0xFFFFFFu) | m_state.drawAlpha << 24;
        const float left = std::min(x1, x2), top0 = std::min(y1, y2);
        float right = std::max(x1, x2) + m_state.fixX, bottom = std::max(y1, y2) + m_state.fixY;
        if (right == std::floor(right)) right += 0.01f * m_state.fixX;
        if (bottom == std::floor(bottom)) bottom += 0.01f * m_state.fixY;
        const float top = top0 + 0.01f * m_state.glFixY;
        bottom += 0.01f * m_state.glFixY;
        const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
        for (int k : {0, 1, 2, 2, 3, 0}) m_out.push_back({xs[k], ys[k], m_state.depth, c, 0.0f, 0.0f});
    }

    // A two-triangle strip of one colour at full opacity.
    void Strip(double colour, const double (&xy)[8])
    {
        const uint32_t c = (Whole32(colour) & 0xFFFFFFu) | 255u << 24;
        for (int i = 0; i < 8; i += 2) m_out.push_back({float(xy[i]), float(xy[i + 1]), m_state.depth, c, 0.0f, 0.0f});
    }
    void Quad(double colour, double x1, double y1, double w1, double x2, double y2, double w2)
    {
        Strip(colour, {x1 - w1, y1, x1 + w1, y1, x2 - w2, y2, x2 + w2, y2});
    }
    void Band(double colour, double y1, double xa1, double xb1, double y2, double xa2, double xb2)
    {
        Strip(colour, {xa1, y1, xb1, y1, xa2, y2, xb2, y2});
    }

    void DrawSegment(const Segment& seg)
    {
        const Point &p1 = seg.p1, &p2 = seg.p2;
        const bool dark = seg.dark;
        const double fog = seg.fog, tunnel = seg.tunnel;
        double grass = dark ? m_th.grass_d : m_th.grass, rumble = dark ? m_th.rumble_d : m_th.rumble,
               road = dark ? m_th.road_d : m_th.road, lane = m_th.lane;
        if (Compare(tunnel, 0) > 0) {
            grass = Merge(kTunnelGround, kTunnelDark, fog);
            rumble = Merge(Merge(rumble, kBlack, kRumbleShade), kTunnelDark, fog);
            road = Merge(Merge(road, kBlack, kRoadShade), kTunnelDark, fog);
            lane = Merge(Merge(lane, kBlack, kLaneShade), kTunnelDark, fog);
        } else if (Compare(fog, 0) > 0) {
            grass = Merge(grass, m_th.fog, fog);
            rumble = Merge(rumble, m_th.fog, fog);
            road = Merge(road, m_th.fog, fog);
            lane = Merge(lane, m_th.fog, fog);
        }
        Rectangle(0, p2.sy, 320, p1.sy, grass);

        const double waterSide = m_th.water_side;
        if (Compare(waterSide, 0) != 0 && Compare(tunnel, 0) == 0) {
            double water = dark ? m_th.water_d : m_th.water, shore = dark ? m_th.shore_d : m_th.shore;
            if (Compare(fog, 0) > 0) {
                water = Merge(water, m_th.fog, fog);
                shore = Merge(shore, m_th.fog, fog);
            }
            const double bothSides[] = {-1, 1};
            const bool both = Compare(waterSide, 2) == 0;
            const double* sides = both ? bothSides : &waterSide;
            for (int k = 0; k < (both ? 2 : 1); ++k) {
                const double s = sides[k];
                const double inner = s * m_th.water_off, outer = s * (m_th.water_off + m_th.shore_w);
                const double edge = Compare(s, 0) < 0 ? kLeftOfSurface : kRightOfSurface;
                Band(water, p1.sy, edge, p1.sx + p1.sw * outer, p2.sy, edge, p2.sx + p2.sw * outer);
                Band(shore, p1.sy, p1.sx + p1.sw * outer, p1.sx + p1.sw * inner, p2.sy, p2.sx + p2.sw * outer,
                     p2.sx + p2.sw * inner);
            }
        }

        const double apron = seg.apron;
        if (Compare(apron, 0) > 0) {
            Band(rumble, p1.sy, p1.sx + p1.sw * kApronFrom, p1.sx + p1.sw * (apron + kApronEdge), p2.sy,
                 p2.sx + p2.sw * kApronFrom, p2.sx + p2.sw * (apron + kApronEdge));
            Band(road, p1.sy, p1.sx + p1.sw * kApronFrom, p1.sx + p1.sw * apron, p2.sy, p2.sx + p2.sw * kApronFrom,
                 p2.sx + p2.sw * apron);
        }
        Quad(rumble, p1.sx, p1.sy, p1.sw + p1.sw / 6.0, p2.sx, p2.sy, p2.sw + p2.sw / 6.0);
        Quad(road, p1.sx, p1.sy, p1.sw, p2.sx, p2.sy, p2.sw);

        if (!dark && Compare(p1.sw, kLaneMinHalfWidth) > 0) {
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

    std::vector<Segment> m_segs;
    std::vector<double> m_fogLut;
    Theme m_th;
    DrawState m_state;
    std::vector<Vertex> m_out;
};

}  // namespace plain_road
