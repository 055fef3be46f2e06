// scr_road: the road renderer's tables; so far the fog table, built once at boot. The
// road model, projection and painters come with the road renderer.
#include "road/road.h"

namespace {

GameFunc f_array_push{"array_push"}, f_exp{"exp"}, f_power{"power"};

GameVar v_fog_lut{"fog_lut"}, v_fog_init{"fog_init"};

constexpr int kFogSegments = 240;                 // the renderer's reach, in segments
constexpr double kFogDensity = 4.2;

}  // namespace

// Entry n: the fog amount n segments ahead, 1 - exp(-4.2 (n / 240)^2), rising from 0.
QFRValue& tws_Script_fog_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_fog_init", 1);
    SetGlobal(v_fog_lut, Array(self, other));
    frame.line = 2;
    for (QFRValue n = 0; n < kFogSegments; ++n) {
        frame.line = 3;
        const QFRValue t = n / double(kFogSegments);
        frame.line = 4;
        const QFRValue fog = 1.0 - Call(self, other, f_exp, Call(self, other, f_power, t, 2) * -kFogDensity);
        Call(self, other, f_array_push, Global(v_fog_lut), fog);
    }
    return result;
}

QFRValue& tws_GlobalScript_scr_road(SCRIPT_PARAMS)
{
    BindGlobal(v_fog_init, tws_Script_fog_init);
    return result;
}
