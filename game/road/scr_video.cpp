// scr_video: the display settings as the boot sets them up: the defaults and the shader
// probe (video_init) and the window that follows them (video_apply). The filters' draw
// passes and the settings screen come with the road renderer's screens.
#include "road/road.h"

#include "foundation/foundation.h"

namespace {

GameFunc f_shaders_are_supported{"shaders_are_supported"}, f_shader_is_compiled{"shader_is_compiled"},
    f_shader_get_uniform{"shader_get_uniform"}, f_window_get_fullscreen{"window_get_fullscreen"},
    f_window_set_fullscreen{"window_set_fullscreen"}, f_window_set_size{"window_set_size"},
    f_window_center{"window_center"};

GameVar v_win_scale{"win_scale"}, v_fullscreen{"fullscreen"}, v_filter{"filter"}, v_filter_amt{"filter_amt"},
    v_shader_ok{"shader_ok"}, v_uni_snes_amt{"uni_snes_amt"}, v_uni_gb_amt{"uni_gb_amt"},
    v_video_init{"video_init"}, v_video_apply{"video_apply"};

}  // namespace

QFRValue& tws_Script_video_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_init", 1);
    SetGlobal(v_win_scale, 3);
    SetGlobal(v_fullscreen, false);
    SetGlobal(v_filter, 0);
    SetGlobal(v_filter_amt, 1);
    frame.line = 2;
    // Probed in this order, stopping at the first false.
    const bool ok = bool(Call(self, other, f_shaders_are_supported)) &&
                    bool(Call(self, other, f_shader_is_compiled, AssetRef(kAssetShader, kShaderSixteenBit))) &&
                    bool(Call(self, other, f_shader_is_compiled, AssetRef(kAssetShader, kShaderDotMatrix)));
    SetGlobal(v_shader_ok, ok);
    frame.line = 3;
    SetGlobal(v_uni_snes_amt,
              ok ? Call(self, other, f_shader_get_uniform, AssetRef(kAssetShader, kShaderSixteenBit), "u_amount")
                 : QFRValue(-1));
    frame.line = 4;
    SetGlobal(v_uni_gb_amt,
              ok ? Call(self, other, f_shader_get_uniform, AssetRef(kAssetShader, kShaderDotMatrix), "u_amount")
                 : QFRValue(-1));
    return result;
}

QFRValue& tws_Script_video_apply(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_apply", 1);
    if (bool(Global(v_fullscreen))) {
        if (!bool(Call(self, other, f_window_get_fullscreen))) Call(self, other, f_window_set_fullscreen, true);
        return result = Undefined();
    }
    frame.line = 2;
    if (bool(Call(self, other, f_window_get_fullscreen))) Call(self, other, f_window_set_fullscreen, false);
    Call(self, other, f_window_set_size, QFRValue(320) * Global(v_win_scale), QFRValue(224) * Global(v_win_scale));
    Call(self, other, f_window_center);
    return result = Undefined();
}

// The filter's label as the settings screens show it ("FILTER: CRT"); any value
// outside 1 to 5 reads as off. Stands in for the video settings' own until they land.
QFRValue& tws_Script_video_filter_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_filter_name", 1);
    static const char* const kLabels[] = {"filter_off", "filter_crt", "filter_scan", "filter_lcd", "filter_snes", "filter_gb"};
    const char* label = kLabels[0];
    for (int i = 1; i < 6; ++i)
        if (Global(v_filter) == i) label = kLabels[i];
    return result = Run(self, other, tws_Script_L, "filter") + Str(": ") + Run(self, other, tws_Script_L, label);
}

QFRValue& tws_GlobalScript_scr_video(SCRIPT_PARAMS)
{
    BindGlobal(v_video_init, tws_Script_video_init);
    BindGlobal(v_video_apply, tws_Script_video_apply);
    return result;
}
