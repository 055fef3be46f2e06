// scr_video: the display settings and the screen filters: the defaults and the shader
// probe (video_init), the window that follows them (video_apply), the filters' texts, the
// overlay drawn into the 320 x 224 frame and the shader pass drawn into the window.
//
// The runner draws the application surface over the window after the post-draw stage,
// which would cover the shader pass: while the pass draws, the runner's own draw is
// switched off, and on again as soon as the pass stops (another filter, no surface).
#include "road/road.h"

#include "foundation/foundation.h"

namespace {

// Keeps the display settings in globals that the other functions read on each call, so video_init
// has to run before them. FilterRow turns global.filter into a row from 0 to 5, which picks the
// texts, the overlay and the shader. Filters 1 to 3 are overlay only, 4 is shader only, and 5 uses
// both. The shader pass depends on shader_ok and the uniform handles that video_init stored.
GameFunc f_shaders_are_supported{"shaders_are_supported"}, f_shader_is_compiled{"shader_is_compiled"},
    f_shader_get_uniform{"shader_get_uniform"}, f_window_get_fullscreen{"window_get_fullscreen"},
    f_window_set_fullscreen{"window_set_fullscreen"}, f_window_set_size{"window_set_size"},
    f_window_center{"window_center"}, f_clamp{"clamp"}, f_draw_sprite_tiled_ext{"draw_sprite_tiled_ext"},
    f_draw_sprite_ext{"draw_sprite_ext"}, f_gpu_set_blendmode{"gpu_set_blendmode"},
    f_gpu_set_blendenable{"gpu_set_blendenable"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"}, f_surface_exists{"surface_exists"},
    f_application_get_position{"application_get_position"}, f_shader_set{"shader_set"},
    f_shader_set_uniform_f{"shader_set_uniform_f"}, f_shader_reset{"shader_reset"},
    f_draw_surface_stretched{"draw_surface_stretched"},
    f_application_surface_draw_enable{"application_surface_draw_enable"},
    f_application_surface_is_draw_enabled{"application_surface_is_draw_enabled"};

GameVar v_win_scale{"win_scale"}, v_fullscreen{"fullscreen"}, v_filter{"filter"}, v_filter_amt{"filter_amt"},
    v_shader_ok{"shader_ok"}, v_uni_snes_amt{"uni_snes_amt"}, v_uni_gb_amt{"uni_gb_amt"},
    v_video_init{"video_init"}, v_video_apply{"video_apply"}, v_video_filter_label{"video_filter_label"},
    v_video_filter_name{"video_filter_name"}, v_video_filter_desc{"video_filter_desc"},
    v_video_overlay_draw{"video_overlay_draw"}, v_video_post_draw{"video_post_draw"};

BuiltinVar b_application_surface{"application_surface"};

// Label and description keys by filter id; any other id reads as 0.
constexpr const char* kFilterLabels[] = {"filter_off", "filter_crt", "filter_scan", "filter_lcd", "filter_snes",
                                         "filter_gb"};
// Must stay in the same order and of the same length as kFilterLabels, since FilterRow indexes
// both.
constexpr const char* kFilterDescs[] = {"filter_d_off", "filter_d_crt", "filter_d_scan", "filter_d_lcd",
                                        "filter_d_snes", "filter_d_gb"};

// GameMaker colours are 0xBBGGRR, so this is red 60, green 255, blue 90.
constexpr int kLcdWash = 0x5AFF3C;
constexpr int kBlendNormal = 0, kBlendAdd = 1;

// The filter's row: 1 to 5 when global.filter equals one of them, else 0.
int FilterRow()
{
    // The result is always a valid index into the six-entry text tables, whatever number the
    // global holds: 7 or 2.5 matches no id and gives 0.
    for (int id = 1; id <= 5; ++id)
        if (Global(v_filter) == id) return id;
    return 0;
}

void Tiled(CInstance* self, CInstance* other, int sprite, const QFRValue& alpha)
{
    // White as the blend colour leaves the sprite's own colours unchanged; only the alpha varies
    // between filters.
    Call(self, other, f_draw_sprite_tiled_ext, AssetRef(kAssetSprite, sprite), 0, 0, 0, 1, 1, 0xFFFFFF, alpha);
}

// Sets the runner's own drawing of the application surface, when it differs.
void AutoDraw(CInstance* self, CInstance* other, bool on)
{
    if (bool(Call(self, other, f_application_surface_is_draw_enabled)) != on)
        Call(self, other, f_application_surface_draw_enable, on);
}

}  // namespace

QFRValue& tws_Script_video_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_init", 1);
    // These lines only set values. The window does not change until video_apply runs.
    SetGlobal(v_win_scale, 3);
    SetGlobal(v_fullscreen, false);
    SetGlobal(v_filter, 0);
    SetGlobal(v_filter_amt, 1);
    frame.line = 2;
    // Probed in this order, stopping at the first false.
    const bool ok = bool(Call(self, other, f_shaders_are_supported)) &&
                    bool(Call(self, other, f_shader_is_compiled, AssetRef(kAssetShader, kShaderSixteenBit))) &&
                    bool(Call(self, other, f_shader_is_compiled, AssetRef(kAssetShader, kShaderDotMatrix)));
    // One flag covers both shaders: if either did not compile, filters 4 and 5 both go without
    // their shader pass.
    SetGlobal(v_shader_ok, ok);
    frame.line = 3;
    // The handle is asked for only when the probe passed. The -1 is also what GameMaker returns
    // for a uniform it can't find, so video_post_draw needs just one test, for a handle of 0 or
    // more.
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
        // The mode is switched only when it differs, so repeated calls leave a fullscreen window
        // alone. The return skips the sizing, which concerns the windowed mode only.
        if (!bool(Call(self, other, f_window_get_fullscreen))) Call(self, other, f_window_set_fullscreen, true);
        return result = Undefined();
    }
    frame.line = 2;
    // Fullscreen is left before the size is set, and centring comes last because it depends on the
    // new size. A win_scale of 3 gives 960 x 672.
    if (bool(Call(self, other, f_window_get_fullscreen))) Call(self, other, f_window_set_fullscreen, false);
    Call(self, other, f_window_set_size, QFRValue(320) * Global(v_win_scale), QFRValue(224) * Global(v_win_scale));
    Call(self, other, f_window_center);
    return result = Undefined();
}

QFRValue& tws_Script_video_filter_label(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_filter_label", 1);
    return result = Run(self, other, tws_Script_L, Str(kFilterLabels[FilterRow()]));
}

QFRValue& tws_Script_video_filter_name(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_filter_name", 1);
    // The label comes from video_filter_label, so the name and the label can't disagree about an
    // unknown filter id.
    return result = Run(self, other, tws_Script_L, Str("filter")) + Str(": ") +
                    Run(self, other, tws_Script_video_filter_label);
}

QFRValue& tws_Script_video_filter_desc(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_filter_desc", 1);
    return result = Run(self, other, tws_Script_L, Str(kFilterDescs[FilterRow()]));
}

QFRValue& tws_Script_video_overlay_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_overlay_draw", 1);
    // A shortcut for the usual off case. An unknown id such as 7 gets past it, but its row is 0
    // and no branch below draws.
    if (Global(v_filter) == 0) return result = Undefined();
    // Clamped here because each alpha below is a share of it: an amount of 0.5 draws the scanlines
    // at 0.17.
    const QFRValue a = Call(self, other, f_clamp, Global(v_filter_amt), 0, 1);
    const int filter = FilterRow();
    frame.line = 2;
    if (filter == 1) {
        Tiled(self, other, kSprScanlines, a * 0.34);
        Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprCrtOverlay), 0, 0, 0, 1, 1, 0, 0xFFFFFF, a * 0.85);
    } else if (filter == 2) {
        Tiled(self, other, kSprScanlines, a * 0.34);
    } else if (filter == 3) {
        frame.line = 3;
        Tiled(self, other, kSprLcdCells, a * 0.3);
        // Additive blending lifts the picture instead of covering it. At full amount the wash adds
        // about 255 * 0.018 = 4.6 levels of green and under 2 of red and blue.
        Call(self, other, f_gpu_set_blendmode, kBlendAdd);
        Call(self, other, f_draw_set_alpha, a * 0.018);
        Call(self, other, f_draw_set_colour, kLcdWash);
        Call(self, other, f_draw_rectangle, 0, 0, 320, 224, false);
        // Alpha and blend mode are global draw state; left as they are here, whatever is drawn
        // next would be almost invisible and added to the picture.
        Call(self, other, f_draw_set_alpha, 1);
        Call(self, other, f_gpu_set_blendmode, kBlendNormal);
    } else if (filter == 5) {
        // Only the cell grid is laid into the frame for this filter; its colours are the work of
        // the shader in video_post_draw.
        Tiled(self, other, kSprLcdCells, a * 0.3);
    }
    return result = Undefined();
}

QFRValue& tws_Script_video_post_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_video_post_draw", 1);
    const int filter = FilterRow();
    const QFRValue surface = BuiltinValue(self, b_application_surface);
    // The surface is looked up only once the filter and the shaders allow a pass. Each way of
    // having no pass ends in AutoDraw(true), without which the window would stay without a picture
    // after a shader filter is switched off.
    if ((filter != 4 && filter != 5) || !bool(Global(v_shader_ok)) ||
        !bool(Call(self, other, f_surface_exists, surface))) {
        AutoDraw(self, other, true);
        return result = Undefined();
    }
    frame.line = 2;
    // An array of the left, top, right and bottom edges of the application surface in the window,
    // so the pass covers the same area as the runner's own draw.
    const QFRValue pos = Call(self, other, f_application_get_position);
    const QFRValue a = Call(self, other, f_clamp, Global(v_filter_amt), 0, 1);
    const bool snes = filter == 4;
    const QFRValue uniform = Global(snes ? v_uni_snes_amt : v_uni_gb_amt);
    frame.line = 3;
    Call(self, other, f_shader_set, AssetRef(kAssetShader, snes ? kShaderSixteenBit : kShaderDotMatrix));
    // A uniform is set on the shader in force, so this has to follow shader_set. A handle of -1 is
    // skipped and the shader runs without an amount from here.
    if (uniform >= 0) Call(self, other, f_shader_set_uniform_f, uniform, a);
    frame.line = 4;
    const QFRValue x1 = Index(pos, 0), y1 = Index(pos, 1), x2 = Index(pos, 2), y2 = Index(pos, 3);
    // With blending off the surface's pixels replace what is in the window, so alpha values left
    // in the surface can't let the background through.
    Call(self, other, f_gpu_set_blendenable, false);
    // The call wants a width and height, not a second corner: edges 100 and 1060 give a width of
    // 960.
    Call(self, other, f_draw_surface_stretched, surface, x1, y1, x2 - x1, y2 - y1);
    Call(self, other, f_gpu_set_blendenable, true);
    Call(self, other, f_shader_reset);
    frame.line = 5;
    // Reached only after the pass has drawn, so the runner's draw is not switched off while
    // nothing takes its place.
    AutoDraw(self, other, false);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_video(SCRIPT_PARAMS)
{
    BindGlobal(v_video_init, tws_Script_video_init);
    BindGlobal(v_video_apply, tws_Script_video_apply);
    BindGlobal(v_video_filter_label, tws_Script_video_filter_label);
    BindGlobal(v_video_filter_name, tws_Script_video_filter_name);
    BindGlobal(v_video_filter_desc, tws_Script_video_filter_desc);
    BindGlobal(v_video_overlay_draw, tws_Script_video_overlay_draw);
    BindGlobal(v_video_post_draw, tws_Script_video_post_draw);
    return result;
}
