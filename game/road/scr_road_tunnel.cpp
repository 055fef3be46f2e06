// Of the road unit: scr_road's global script binds the functions of this file.
// scr_road_tunnel: what stands around the road inside a tunnel: the two side walls, the
// ceiling with two lamp strips, and on a tunnel's first segment the portal: a stone face
// around the opening with a dark border and two "90" speed signs on the lintel. The road
// surface itself is the segment painter's, in its tunnel colours.
#include "foundation/foundation.h"
#include "road/road.h"
#include "road/road_project.h"

namespace {

GameFunc f_max{"max"}, f_draw_circle_colour{"draw_circle_colour"};

GameVar v_p1{"p1"}, v_p2{"p2"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"}, v_scale{"scale"}, v_dark{"dark"}, v_fog{"fog"},
    v_tunnel{"tunnel"};

constexpr int kWallLight = 0xB6AEAA, kWallDark = 0xA29A96, kCeiling = 0x241E1C, kLamps = 0xAAEEFF;
constexpr int kPortalFace = 0x948F8B, kPortalBorder = 0x3C3634;
constexpr int kSignRing = 0x0000FF, kSignFace = 0xFFFFFF, kSignText = 0x181414;
constexpr double kLampOut = 0.86, kLampDrop = 0.985, kLampMinHalf = 0.6, kLampHalf = 0.035;
constexpr double kPortalReach = 2.6;             // the face's half-width, in tunnel half-widths
constexpr double kPortalRise = 1.34;             // the face's top, in tunnel heights
constexpr double kBorderShare = 0.03;
constexpr double kSignRadius = 0.075, kSignOut = 0.55, kSignFaceShare = 0.66;
constexpr double kSignMinRadius = 3, kSignTextRadius = 8;

struct Projected {
    QFRValue sx, sy, sw, h;                      // h: the tunnel's inner height on screen there
};
Projected ReadPoint(const QFRValue& p)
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
    const Projected p1 = ReadPoint(Member(seg, v_p1)), p2 = ReadPoint(Member(seg, v_p2));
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
