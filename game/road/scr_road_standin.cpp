// A stand-in for the road renderer until the real one lands: sky, green ground and a
// flat grey road seen from the car's lateral position, with stripes that move with the
// road position so that speed shows.
#include "race/race_services.h"

namespace {

GameFunc f_draw_rectangle_colour{"draw_rectangle_colour"}, f_draw_triangle_colour{"draw_triangle_colour"},
    f_floor{"floor"};

constexpr int kHorizon = 112;
constexpr int kSky = 0xE0B080, kGround = 0x30A040, kRoad = 0x707070, kStripe = 0xF0F0F0;

}  // namespace

QFRValue& tws_Script_road_render(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_road_render", 1);
    const QFRValue pos = Arg(argc, args, 1), x = Arg(argc, args, 2);
    Call(self, other, f_draw_rectangle_colour, 0, 0, 320, kHorizon, kSky, kSky, kSky, kSky, false);
    Call(self, other, f_draw_rectangle_colour, 0, kHorizon, 320, 224, kGround, kGround, kGround, kGround, false);
    frame.line = 2;
    // The road's half-width is 160 pixels at the bottom row; the camera's offset shifts it.
    const QFRValue cx = 160.0 - x * 160.0;
    Call(self, other, f_draw_triangle_colour, 160, kHorizon, cx - 160, 224, cx + 160, 224, kRoad, kRoad, kRoad, false);
    frame.line = 3;
    const QFRValue phase = pos / 400.0 - Call(self, other, f_floor, pos / 400.0);
    for (int k = 0; k < 6; ++k) {
        const QFRValue t = (phase + k) / 6.0;  // 0 at the horizon, 1 at the bottom
        const QFRValue y = kHorizon + t * t * 112.0;
        const QFRValue sx = 160.0 + (cx - 160.0) * t * t;
        const QFRValue h = t * 8.0 + 1.0;
        Call(self, other, f_draw_rectangle_colour, sx - 1, y, sx + 1, y + h, kStripe, kStripe, kStripe, kStripe, false);
    }
    return result = Undefined();
}
