// Of the road unit: scr_road's global script binds the functions of this file.
// scr_road_segment: paints the ground of one projected segment, back to front: the grass
// across the whole surface, water and shore where the scenery has water, the widened
// goal apron on the right, the rumble strips, the road and the lane marks. Colours come
// from the palette by the segment's stripe flag and fade into the fog colour, or, inside
// a tunnel, darken and fade into the tunnel's darkness.
#include "road/road.h"
#include "road/road_project.h"

namespace {

GameVar v_p1{"p1"}, v_p2{"p2"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"}, v_dark{"dark"}, v_tunnel{"tunnel"},
    v_fog{"fog"}, v_apron{"apron"}, v_grass{"grass"}, v_grass_d{"grass_d"}, v_rumble{"rumble"},
    v_rumble_d{"rumble_d"}, v_road{"road"}, v_road_d{"road_d"}, v_lane{"lane"}, v_water_side{"water_side"},
    v_water{"water"}, v_water_d{"water_d"}, v_shore{"shore"}, v_shore_d{"shore_d"}, v_water_off{"water_off"},
    v_shore_w{"shore_w"};

constexpr int kTunnelGround = 0x2E2826;          // beside the road inside a tunnel
constexpr int kBlack = 0x000000;
constexpr double kRumbleShade = 0.45, kRoadShade = 0.35, kLaneShade = 0.25;  // darkening inside tunnels
constexpr double kApronFrom = 0.9, kApronEdge = 0.12;                       // in road half-widths
constexpr double kLaneMinHalfWidth = 8;          // pixels: nearer than this, no lane marks
constexpr double kLeftOfSurface = -32, kRightOfSurface = 352;

// The three values of a projected point the painters use, in this order, each as Member
// reads it, after one check of the points' shape.
struct Projected {
    QFRValue sx, sy, sw;
};
const GameVar* const kPointFields[] = {&v_sx, &v_sy, &v_sw};
ShapedFieldSite<3> g_pointSite;
Projected ReadPoint(const QFRValue& p)
{
    ShapedRecord<3> point(g_pointSite, kPointFields);
    point.Open(p);
    return {point[0], point[1], point[2]};
}

// The point a segment's field holds, read as ReadPoint(Member(seg, var)) reads it: where
// the segment holds it when it is on the points' shape with its three figures plain
// reals (reading them runs nothing, and a copy of the point would be dropped unread).
Projected ReadPointOf(const QFRValue& seg, const GameVar& var)
{
    const RValue* field = OwnStructVariable(seg, var.slot(), var.hint());
    double f[3];
    if (field != nullptr && PlainFieldsAt(g_pointSite, *field, f)) [[likely]]
        return {QFRValue(f[0]), QFRValue(f[1]), QFRValue(f[2])};
    return ReadPoint(Member(seg, var));
}

// The palette's fields the painter reads, at their places on the palettes' shape, and
// its water's, read only beside water (a palette without water has no such fields).
enum PaletteField { kGrass, kGrassDark, kRumble, kRumbleDark, kRoad, kRoadDark, kLane, kFogColour, kWaterSide };
const GameVar* const kPaletteFields[] = {&v_grass, &v_grass_d, &v_rumble, &v_rumble_d, &v_road,
                                         &v_road_d, &v_lane,   &v_fog,    &v_water_side};
ShapedFieldSite<9> g_paletteSite;
enum WaterField { kWater, kWaterDark, kShore, kShoreDark, kWaterOffset, kShoreWidth };
const GameVar* const kWaterFields[] = {&v_water, &v_water_d, &v_shore, &v_shore_d, &v_water_off, &v_shore_w};
ShapedFieldSite<6> g_waterSite;

}  // namespace

QFRValue& tws_Script_road_draw_segment(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_draw_segment", 1);
    const ScriptArgs<2> a(argc, args);
    const QFRValue &seg = a[0], &th = a[1];
    const Projected p1 = ReadPointOf(seg, v_p1), p2 = ReadPointOf(seg, v_p2);
    const bool dark = bool(Member(seg, v_dark));
    const QFRValue fog = Member(seg, v_fog), tunnel = Member(seg, v_tunnel);
    auto merge = [&](const QFRValue& a, const QFRValue& b, const QFRValue& amount) {
        return MergeColour(self, other, a, b, amount);
    };
    frame.line = 2;
    // The palette is read through its shape; after code that could run a script (a
    // merge or a draw, through a replaced built-in) it is opened again.
    ShapedRecord<9> palette(g_paletteSite, kPaletteFields);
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
        ShapedRecord<6> waterFields(g_waterSite, kWaterFields);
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
    const QFRValue apron = Member(seg, v_apron);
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
