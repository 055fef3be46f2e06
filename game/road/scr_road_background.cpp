// Of the road unit: scr_road's global script binds the functions of this file.
// scr_road_background: everything behind the road: six sky bands down to just below the
// horizon, the ground fill, the sun as two discs, and the far and near scenery layers
// tiled across the surface, each scrolled by its own offset for parallax.
#include "road/road.h"
#include "road/road_project.h"

namespace {

GameFunc f_draw_set_circle_precision{"draw_set_circle_precision"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_circle{"draw_circle"}, f_draw_sprite{"draw_sprite"};

GameVar v_sky_top{"sky_top"}, v_sky_bot{"sky_bot"}, v_grass{"grass"}, v_fog{"fog"}, v_sun{"sun"},
    v_bg_far{"bg_far"}, v_bg_near{"bg_near"};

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
