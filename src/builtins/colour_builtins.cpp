// Colour and drawing-state built-ins.
#include "builtins/colour_builtins.h"

#include "core/colour.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// Reads the one colour argument as a signed 32-bit number and keeps its bits as unsigned, so the
// shifts and masks of the callers never meet a sign: -1 becomes 0xFFFFFFFF, and its red is 255.
uint32_t ColourArg(int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    return uint32_t(QFGetInt32(a.get(), 0));
}

void F_DrawSetColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    QFTWS_draw_set_colour(ColourArg(argc, args));
}

void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFTWS_draw_set_alpha(QFGetFloat(a.get(), 0));
}

void F_DrawGetColor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The mask drops the top byte of the stored word, so a script gets a plain 24-bit colour
    // between 0 and 16777215, whatever that byte holds.
    SetResultReal(result, double(GR_Draw_Get_Color() & 0xFFFFFFu));
}

void F_DrawGetAlpha(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(GR_Draw_Get_Alpha()));
}

// Red takes the low byte, green the next and blue the third: 255, 128, 0 gives 255 + 128 * 256 =
// 33023. A channel above 255 carries into its neighbour, so red 256 gives the same colour as green
// 1.
void F_MakeColorRGB(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const int32_t r = QFGetInt32(a.get(), 0), g = QFGetInt32(a.get(), 1), b = QFGetInt32(a.get(), 2);
    // 32-bit wrap-around, as the integer sum does, without masking the channels.
    SetResultReal(result, double(int32_t(uint32_t(r) + uint32_t(g) * 256u + uint32_t(b) * 65536u)));
}

void F_MakeColorHSV(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const float h = QFGetFloat(a.get(), 0), s = QFGetFloat(a.get(), 1), v = QFGetFloat(a.get(), 2);
    THSV hsv = Color_HSV(h, s, v);
    SetResultReal(result, double(Color_HSVToColor(hsv)));
}

void F_ColorGetRed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(ColourArg(argc, args) & 255u));
}

void F_ColorGetGreen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Shift first, then mask: 33023 is 0x80FF, which shifts to 0x80, a green of 128.
    SetResultReal(result, double((ColourArg(argc, args) >> 8) & 255u));
}

void F_ColorGetBlue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double((ColourArg(argc, args) >> 16) & 255u));
}

void F_ColorGetHue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The hue, saturation and value getters each convert the whole colour and keep one field, with
    // no rounding here.
    SetResultReal(result, double(Color_ColorToHSV(ColourArg(argc, args)).h));
}

void F_ColorGetSaturation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(Color_ColorToHSV(ColourArg(argc, args)).s));
}

void F_ColorGetValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, double(Color_ColorToHSV(ColourArg(argc, args)).v));
}

// The clear takes its alpha from the word's top byte; a plain clear is opaque.
void F_DrawClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Clear(ColourArg(argc, args) | 0xFF000000u);
}

void F_DrawClearAlpha(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const uint32_t colour = uint32_t(QFGetInt32(a.get(), 0));
    // Alpha travels as its own float here, not in the top byte of the colour word as in
    // F_DrawClear.
    GR_Draw_Clear_Alpha(colour, QFGetFloat(a.get(), 1));
}

void F_DrawClearDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is read straight from args, without PaddedArgs, so the count has to be tested
    // before the read.
    if (argc != 1) {
        QFError("draw_clear_depth() - should be passed a single parameter");
        return;
    }
    GR_Draw_Clear_Depth(QFGetFloat(args, 0));
}

void F_DrawClearStencil(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        QFError("draw_clear_stencil() - should be passed a single parameter");
        return;
    }
    GR_Draw_Clear_Stencil(QFGetInt32(args, 0));
}

// An explicit undefined counts as left out, which lets a script skip the colour and still pass a
// depth. The index test comes first because args holds only argc values.
bool Given(int argc, RValue* args, int i)
{
    if (i >= argc) return false;
    const int kind = args[i].Kind();
    return kind != VALUE_UNDEFINED && kind != VALUE_UNSET;
}

void F_DrawClearExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Depth and stencil stand alone, but colour and alpha are packed into one word below, so they
    // must come together or not at all.
    const bool colour = Given(argc, args, 0), alpha = Given(argc, args, 1);
    const bool depth = Given(argc, args, 2), stencil = Given(argc, args, 3);
    if (colour && !alpha) {
        QFError("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
        return;
    }
    if (alpha && !colour) {
        QFError("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
        return;
    }
    uint32_t word = 0;
    // The colour is masked so that its own top bits cannot mix with the alpha. The shift binds
    // tighter than the or: colour 255 with an alpha byte of 128 gives 0x800000FF.
    if (colour) word = (uint32_t(QFGetInt32(args, 0)) & 0xFFFFFFu) | ConvertAlpha(QFGetFloat(args, 1)) << 24;
    // 1.0 and 0 only fill the parameters of absent arguments; the flag passed beside each value
    // tells whether it was given.
    const float depthValue = depth ? QFGetFloat(args, 2) : 1.0f;
    const int stencilValue = stencil ? QFGetInt32(args, 3) : 0;
    GR_Draw_Clear_Ext(colour, word, depth, depthValue, stencil, stencilValue);
}

// Both spellings of a name share one routine, so a change to a row usually needs the same change
// in its twin. F_DrawClearExt has -1 in place of a count because it copes with any argc itself.
constexpr BuiltinRow kColourRows[] = {
    {"draw_set_color", F_DrawSetColor, 1},
    {"draw_set_colour", F_DrawSetColor, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColor, 0},
    {"draw_get_colour", F_DrawGetColor, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color_rgb", F_MakeColorRGB, 3},
    {"make_colour_rgb", F_MakeColorRGB, 3},
    {"make_color_hsv", F_MakeColorHSV, 3},
    {"make_colour_hsv", F_MakeColorHSV, 3},
    {"color_get_red", F_ColorGetRed, 1},
    {"colour_get_red", F_ColorGetRed, 1},
    {"color_get_green", F_ColorGetGreen, 1},
    {"colour_get_green", F_ColorGetGreen, 1},
    {"color_get_blue", F_ColorGetBlue, 1},
    {"colour_get_blue", F_ColorGetBlue, 1},
    {"color_get_hue", F_ColorGetHue, 1},
    {"colour_get_hue", F_ColorGetHue, 1},
    {"color_get_saturation", F_ColorGetSaturation, 1},
    {"colour_get_saturation", F_ColorGetSaturation, 1},
    {"color_get_value", F_ColorGetValue, 1},
    {"colour_get_value", F_ColorGetValue, 1},
    {"merge_color", F_MergeColor, 3},
    {"merge_colour", F_MergeColor, 3},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_clear_depth", F_DrawClearDepth, 1},
    {"draw_clear_stencil", F_DrawClearStencil, 1},
    {"draw_clear_ext", F_DrawClearExt, -1},
};

}  // namespace

void InitColourFunctions() { RegisterRows(kColourRows); }

// merge_colour of its three arguments, as the built-in and its direct entry read them.
static double MergeColourOf(RValue* args)
{
    // There is no argc here, so args must hold three readable values; F_MergeColor pads them
    // first.
    return double(Color_Merge(uint32_t(ArgInt32(args, 0)), uint32_t(ArgInt32(args, 1)), ArgFloat(args, 2)));
}

void F_MergeColor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    SetResultReal(result, MergeColourOf(a.get()));
}

// The direct entry takes its reals as the built-in reads real arguments (ArgInt32,
// ArgFloat), without making the argument values: the road blends six colours a segment.
double QFTWS_merge_colour(double c1, double c2, double amount)
{
    // Repeats the conversions of MergeColourOf instead of calling it, so a change to one must be
    // made in both to keep their answers equal.
    return double(Color_Merge(uint32_t(RealArgInt32(c1)), uint32_t(RealArgInt32(c2)), float(amount)));
}

// The sum is 64-bit and does not wrap at 32 bits as F_MakeColorRGB does; for channels from 0 to
// 255 the two agree.
int64_t QFTWS_make_color_rgb(int64_t red, int64_t green, int64_t blue) { return red + green * 256 + blue * 65536; }
int64_t QFTWS_color_get_red(int64_t colour) { return colour & 255; }
// Masking after the shift also removes copied sign bits, so a negative colour still gives a
// channel from 0 to 255.
int64_t QFTWS_color_get_green(int64_t colour) { return (colour >> 8) & 255; }
int64_t QFTWS_color_get_blue(int64_t colour) { return (colour >> 16) & 255; }
