// Text, font and texture built-ins.
#include "builtins/text_builtins.h"

#include <cmath>

#include "core/console.h"
#include "core/instance.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "draw/text_draw.h"
#include "gfx/image_readers.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// Exposes text drawing, text measuring, font settings and texture queries to scripts. A handler
// wraps its arguments in PaddedArgs, converts them to plain types and passes them to the GR_Text,
// GR_Texture or CFontTW code, which holds the current font, the alignment and the texture data.
// Handlers are private to this unit and reach scripts through the kTextRows table, which
// InitTextFunctions registers. The QFTWS functions at the end lead to the same drawing calls for
// callers that already have typed values, so they skip the argument conversion.
constexpr int32_t kRefFont = 0x01000006;
// Both limits are inclusive: F_FontSdfSpread accepts 2 and 32 but rejects 1 and 33.
constexpr int32_t kMinSdfSpread = 2, kMaxSdfSpread = 32;

// ---------------------------------------------------------------- text drawing

struct Colours {
    // The four values are passed on in argument order as c1 to c4 of the GR_Text colour calls.
    uint32_t c[4];
    float alpha;
};

// Four colours and an alpha from argument first on.
Colours ColourArgs(RValue* args, int first)
{
    // Five arguments in a row are consumed, so a handler's argument count is first + 5: starting
    // at 3 makes 8 for draw_text_color, and starting at 8 makes 13 for the longest variant.
    Colours out;
    // The cast keeps the bit pattern of a negative number, so -1 becomes 0xFFFFFFFF.
    for (int i = 0; i < 4; ++i) out.c[i] = uint32_t(QFGetInt32(args, first + i));
    out.alpha = QFGetFloat(args, first + 4);
    return out;
}

void F_DrawText(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The template number is the handler's full argument count, one more than the highest index
    // read below. Change it together with the reads and the row in kTextRows.
    PaddedArgs<3> a(argc, args);
    // The coordinates go into locals because C++ leaves the evaluation order of call arguments
    // open; this way the script's arguments are converted from left to right.
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    // The plain variants share the drawing call with the ext ones and pass -1 for both the
    // separation and the width that the script didn't give.
    GR_Text_Draw(x, y, QFGetString(a.get(), 2), -1, -1);
}

void F_DrawTextExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    // Separation and width are read as 32-bit integers here, without the explicit clamping of
    // reals that string_width_ext and string_height_ext apply.
    const int32_t separation = QFGetInt32(a.get(), 3), width = QFGetInt32(a.get(), 4);
    GR_Text_Draw(x, y, text, separation, width);
}

void F_DrawTextTransformed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    // Without a separation and width in the list, the scales and the angle start at argument 3; in
    // the ext variant they move to 5.
    const float xs = QFGetFloat(a.get(), 3), ys = QFGetFloat(a.get(), 4), angle = QFGetFloat(a.get(), 5);
    GR_Text_Draw_Transformed(x, y, text, -1, -1, xs, ys, angle);
}

void F_DrawTextExtTransformed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    const int32_t separation = QFGetInt32(a.get(), 3), width = QFGetInt32(a.get(), 4);
    const float xs = QFGetFloat(a.get(), 5), ys = QFGetFloat(a.get(), 6), angle = QFGetFloat(a.get(), 7);
    GR_Text_Draw_Transformed(x, y, text, separation, width, xs, ys, angle);
}

void F_DrawTextColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<8> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    // The colours directly follow the text here. Each optional group before them moves the start:
    // separation and width add 2, and the scales with the angle add 3, which gives 5, 6 and 8 in
    // the other colour variants.
    const Colours c = ColourArgs(a.get(), 3);
    GR_Text_Draw_Color(x, y, text, -1, -1, c.c[0], c.c[1], c.c[2], c.c[3], c.alpha);
}

void F_DrawTextExtColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<10> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    const int32_t separation = QFGetInt32(a.get(), 3), width = QFGetInt32(a.get(), 4);
    const Colours c = ColourArgs(a.get(), 5);
    GR_Text_Draw_Color(x, y, text, separation, width, c.c[0], c.c[1], c.c[2], c.c[3], c.alpha);
}

void F_DrawTextTransformedColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<11> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    const float xs = QFGetFloat(a.get(), 3), ys = QFGetFloat(a.get(), 4), angle = QFGetFloat(a.get(), 5);
    const Colours c = ColourArgs(a.get(), 6);
    GR_Text_Draw_Transformed_Color(x, y, text, -1, -1, xs, ys, angle, c.c[0], c.c[1], c.c[2], c.c[3], c.alpha);
}

void F_DrawTextExtTransformedColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<13> a(argc, args);
    const float x = QFGetFloat(a.get(), 0), y = QFGetFloat(a.get(), 1);
    const char* text = QFGetString(a.get(), 2);
    const int32_t separation = QFGetInt32(a.get(), 3), width = QFGetInt32(a.get(), 4);
    const float xs = QFGetFloat(a.get(), 5), ys = QFGetFloat(a.get(), 6), angle = QFGetFloat(a.get(), 7);
    // Arguments 8 to 11 are the colours and 12 is the alpha, the last of the 13 slots.
    const Colours c = ColourArgs(a.get(), 8);
    GR_Text_Draw_Transformed_Color(x, y, text, separation, width, xs, ys, angle, c.c[0], c.c[1], c.c[2], c.c[3],
                                   c.alpha);
}

// ---------------------------------------------------------------- measuring

// A real as a 32-bit integer: clamped, truncated toward zero, NaN 0.
int32_t ClampedInt32(double d)
{
    // NaN has to be caught first: it compares false with both limits and would reach the cast,
    // which is undefined in C++ for NaN and for values out of range.
    if (std::isnan(d)) return 0;
    // Values at or past a limit stick to it, so 3000000000 gives 2147483647, while -2.7 passes
    // both tests and truncates to -2.
    if (d >= 2147483647.0) return 2147483647;
    // The minimum is written as a subtraction because 2147483648 doesn't fit in an int, so
    // negating that literal would not be an int expression.
    if (d <= -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(d);
}

void F_StringWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(GR_Text_Width(QFGetString(a.get(), 0), -1, -1, 0.0f)));
}

void F_StringHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(GR_Text_Height(QFGetString(a.get(), 0), -1, -1)));
}

void F_StringWidthExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    // The arguments are read as reals and clamped here, so that a huge or NaN value from a script
    // still gives a defined integer.
    const int32_t separation = ClampedInt32(QFGetReal(a.get(), 1)), width = ClampedInt32(QFGetReal(a.get(), 2));
    SetResultReal(result, double(GR_Text_Width(text, separation, width, 0.0f)));
}

void F_StringHeightExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t separation = ClampedInt32(QFGetReal(a.get(), 1)), width = ClampedInt32(QFGetReal(a.get(), 2));
    SetResultReal(result, double(GR_Text_Height(text, separation, width)));
}

// ---------------------------------------------------------------- text state

void F_DrawSetFont(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The index goes straight to the text state without the Font_Exists check that FontArg makes,
    // and the call passes 0 where FontArg passes the number of fonts.
    GR_Text_Set_Font(QFGetRef(a.get(), 0, kRefFont, 0, nullptr, true, false));
}

void F_DrawGetFont(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FREE_RValue(&result);
    // The font is returned as a typed font reference, not a number. Its type, 0x01000006, is the
    // one QFGetRef is given when a font argument is read back.
    result = MakeRef(kRefFont, GR_Text_Get_Font());
}

void F_DrawSetHAlign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    GR_Text_Set_HAlign(QFGetInt32(a.get(), 0));
}

void F_DrawGetHAlign(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(GR_Text_Get_HAlign()));
}

void F_DrawSetVAlign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    GR_Text_Set_VAlign(QFGetInt32(a.get(), 0));
}

void F_DrawGetVAlign(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, double(GR_Text_Get_VAlign()));
}

// ---------------------------------------------------------------- fonts

// The font argument i names, or null (an out-of-range index is reported first).
CFontTW* FontArg(RValue* args, int i)
{
    // Font_Number() is the bound for the index check. Font_Exists is still needed after it,
    // because an index that was reported as out of range still comes back here, and callers rely
    // on null for a font that can't be used.
    const int32_t index = QFGetRef(args, i, kRefFont, Font_Number(), nullptr, false, false);
    return Font_Exists(index) ? Font_Data(index) : nullptr;
}

void F_FontCacheGlyph(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CFontTW* font = FontArg(a.get(), 0);
    const int32_t code = QFGetInt32(a.get(), 1);
    if (font == nullptr) {
        QFError("trying to get texture from non-existing font");
        return;
    }
    // Asking for the glyph is what brings it into the font's cache; the position returned below is
    // where it then lies.
    const QFGlyph2* glyph = font->GetGlyph(code, true);
    // Leaving here keeps the result as it was on entry, so the script gets no x/y object for a
    // character the font lacks.
    if (glyph == nullptr || int32_t(glyph->code) != code) return;   // the fallback glyph is not this character's
    // Glyph positions count from the corner of the font's page entry, so its origin is added to
    // get a place on the whole texture: glyph x 12 with the entry at x 256 gives 268. A font
    // without a page entry adds 0.
    const float pageX = font->m_pTPE != nullptr ? float(font->m_pTPE->x) : 0.0f;
    const float pageY = font->m_pTPE != nullptr ? float(font->m_pTPE->y) : 0.0f;
    FREE_RValue(&result);
    // The old result is released first, then becomes a new object with the members x and y.
    QFObjectBase* obj = QFSetInstance(&result);
    obj->Add("x", double(float(glyph->x) + pageX), 0);
    obj->Add("y", double(float(glyph->y) + pageY), 0);
}

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    CFontTW* font = FontArg(a.get(), 0);
    if (font == nullptr) {
        QFError("trying to get texture from non-existing font");
        return;
    }
    // The texture is returned as a pointer value. The texture built-ins below read their argument
    // with QFGetPtrOrInt, so they take a pointer as well as a number.
    SetResultPointer(result, font->GetTexture());
}

// Distance-field switches apply to fonts rendered at run time through FreeType only.
void F_FontEnableSdf(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CFontTW* font = FontArg(a.get(), 0);
    if (font == nullptr) {
        QFError("font_enable_sdf() - font not found");
        return;
    }
    // This test follows the null test because it calls into the font. A font that fails it keeps
    // its current rendering mode.
    if (!font->IsUsingFreetype()) {
        QFError("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype "
                "fonts added using font_add()");
        return;
    }
    font->EnableSDFRendering(QFGetBool(a.get(), 1));
}

void F_FontGetSdfEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    CFontTW* font = FontArg(a.get(), 0);
    if (font == nullptr) {
        QFError("font_get_sdf_enabled() - font not found");
        return;
    }
    // Reading the switch needs no FreeType test, so this answers for any existing font.
    SetResultReal(result, font->m_SDF ? 1.0 : 0.0);
}

void F_FontSdfSpread(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CFontTW* font = FontArg(a.get(), 0);
    const int32_t spread = QFGetInt32(a.get(), 1);
    if (font == nullptr) {
        QFError("font_sdf_spread() - font not found");
        return;
    }
    // A spread out of range gives only a console message and leaves the old value in place,
    // whereas a missing font or one of the wrong kind is raised through QFError.
    if (spread < kMinSdfSpread || spread > kMaxSdfSpread) {
        dbg_csol->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                         spread, kMinSdfSpread, kMaxSdfSpread);
        return;
    }
    if (!font->IsUsingFreetype()) {
        QFError("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
        return;
    }
    font->SetSDFSpread(spread);
}

void F_FontGetSdfSpread(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    CFontTW* font = FontArg(a.get(), 0);
    if (font == nullptr) {
        QFError("font_get_sdf_spread() - font not found");
        return;
    }
    SetResultReal(result, double(font->m_SDFSpread));
}

// The effect settings are applied after the switch, from an optional third argument.
void F_FontEnableEffects(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Three slots are padded although the function is registered with 2 arguments, so that slot 2
    // can be looked at below even when the script left it out.
    PaddedArgs<3> a(argc, args);
    CFontTW* font = Font_Data(QFGetInt32(a.get(), 0));
    if (font == nullptr) {
        QFError("font_enable_effects() - font not found");
        return;
    }
    // The switch is set whether or not settings follow, so a call with two arguments turns the
    // effects on or off and doesn't touch the other parameters.
    font->m_EffectParams.enabled = QFGetBool(a.get(), 1);
    const RValue& settings = a.get()[2];
    // The kind is masked before the comparison, so flag bits outside the mask don't hide an
    // object.
    const int kind = settings.kind & MASK_KIND_RVALUE;
    if (argc > 2 && (kind == VALUE_OBJECT) && settings.pObj != nullptr)
        font->SetEffectParams(settings.pObj);
}

// ---------------------------------------------------------------- textures

// The texture id a texture argument names: an id as it is, a page entry's own id;
// -1 for a value that is neither.
int32_t TextureIdOf(int64_t value)
{
    // Ids are smaller than the texture count and page entry pointers are far larger, so size tells
    // them apart. With 40 textures, 7 is returned as 7, and -1 also comes back unchanged. The
    // comparison is done in 64 bits so that a pointer isn't cut short.
    if (value < int64_t(GR_Texture_Count())) return int32_t(value);
    const QFTPageEntry* page = GR_Texture_PageEntryAt(value);
    return page != nullptr ? page->tp : -1;
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The raw value is passed on without TextureIdOf, so the size query itself receives either an
    // id or a page entry pointer.
    SetResultReal(result, double(GR_Texture_Get_Width(QFGetPtrOrInt(a.get(), 0))));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(GR_Texture_Get_Height(QFGetPtrOrInt(a.get(), 0))));
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Preloading works on whole textures, so a page entry is first reduced to the texture it lies
    // on. A value that names neither is passed on as -1.
    GR_Texture_Preload(TextureIdOf(QFGetPtrOrInt(a.get(), 0)));
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t id = TextureIdOf(QFGetPtrOrInt(a.get(), 0));
    GR_Texture_Set_Priority(id, QFGetInt32(a.get(), 1));
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t scale = QFGetInt32(a.get(), 0);
    // A power of two has a single bit set, so clearing the lowest set bit leaves zero: 8 & 7 is 0,
    // but 6 & 5 is 4 and is refused. The test for zero and below has to come first, since 0 would
    // pass the bit test.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        QFError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    // The scale is a global shared with the texture code; a refused value leaves the earlier one
    // in force.
    g_TextureScale = scale;
}

void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int64_t value = QFGetPtrOrInt(a.get(), 0);
    // These defaults describe a whole, uncropped texture: corners (0,0) and (1,1), no offset and
    // full size. They are the answer for a plain texture id and when the texture's size isn't
    // known.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // A value below the texture count is an id, not a pointer, and must not be looked up as a page
    // entry.
    const QFTPageEntry* page = value >= int64_t(GR_Texture_Count()) ? GR_Texture_PageEntryAt(value) : nullptr;
    const RTexture* texture = page != nullptr ? GR_Texture_Get_NoLoad(page->tp) : nullptr;
    // Requiring positive sizes keeps the divisions below from dividing by zero.
    if (texture != nullptr && texture->textureWidth > 0 && texture->textureHeight > 0) {
        // Over the texture's full size, as the page's coordinates are sampled.
        const double tw = texture->textureWidth, th = texture->textureHeight;
        // The sizes are held as doubles so that these divisions aren't done in integers. An entry
        // at x 256 with width 128 on a 1024 wide texture gives 0.25 for the left edge and 0.375
        // for the right.
        uvs[0] = page->x / tw;
        uvs[1] = page->y / th;
        uvs[2] = (page->x + page->w) / tw;
        uvs[3] = (page->y + page->h) / th;
        // The trim offsets are returned undivided, unlike the corners, which are fractions of the
        // texture.
        uvs[4] = page->xOffset;
        uvs[5] = page->yOffset;
        // The share of the original width that was kept after cropping: 96 of 128 gives 0.75.
        uvs[6] = double(page->cropWidth) / double(page->originalWidth);
        uvs[7] = double(page->cropHeight) / double(page->originalHeight);
    }
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // Filling from the end means the first store already reaches index 7, so the array has its
    // final length of 8 from the start and the other stores don't have to extend it.
    for (int i = 7; i >= 0; --i) {
        RValue entry;
        SetReal(&entry, uvs[i]);
        SET_RValue_Array(&result, &entry, nullptr, i);
    }
}

// The number in a row is the registered argument count. It equals the handler's PaddedArgs size
// except for font_enable_effects, whose third argument is optional. The color and colour spellings
// share one handler, so a change to either count has to be made in both rows.
constexpr BuiltinRow kTextRows[] = {
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColor, 8},
    {"draw_text_colour", F_DrawTextColor, 8},
    {"draw_text_ext_color", F_DrawTextExtColor, 10},
    {"draw_text_ext_colour", F_DrawTextExtColor, 10},
    {"draw_text_transformed_color", F_DrawTextTransformedColor, 11},
    {"draw_text_transformed_colour", F_DrawTextTransformedColor, 11},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColor, 13},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColor, 13},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_set_font", F_DrawSetFont, 1},
    {"draw_get_font", F_DrawGetFont, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1},
    {"draw_get_halign", F_DrawGetHAlign, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1},
    {"draw_get_valign", F_DrawGetVAlign, 0},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_enable_sdf", F_FontEnableSdf, 2},
    {"font_get_sdf_enabled", F_FontGetSdfEnabled, 1},
    {"font_sdf_spread", F_FontSdfSpread, 2},
    {"font_get_sdf_spread", F_FontGetSdfSpread, 1},
    {"font_enable_effects", F_FontEnableEffects, 2},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
    {"texture_get_uvs", F_TextureGetUVs, 1},
};

}  // namespace

// Scripts can't reach the handlers above by name until this has run, since they are visible only
// inside this unit.
void InitTextFunctions() { RegisterRows(kTextRows); }

// Takes a bare font index, not a font reference, and hands it over without any conversion.
void QFTWS_draw_set_font(int32_t font) { GR_Text_Set_Font(font); }
void QFTWS_draw_set_halign(int32_t value) { GR_Text_Set_HAlign(value); }
void QFTWS_draw_set_valign(int32_t value) { GR_Text_Set_VAlign(value); }

// Matches F_DrawText, including the -1 for separation and width, so both routes draw the same text
// alike.
void QFTWS_draw_text(float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); }

void QFTWS_draw_text_transformed(float x, float y, const char* text, float xscale, float yscale, float angle)
{
    GR_Text_Draw_Transformed(x, y, text, -1, -1, xscale, yscale, angle);
}

void QFTWS_draw_text_color(float x, float y, const char* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           float alpha)
{
    GR_Text_Draw_Color(x, y, text, -1, -1, c1, c2, c3, c4, alpha);
}

void QFTWS_draw_text_transformed_color(float x, float y, const char* text, float xscale, float yscale, float angle,
                                       uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    // The -1 pair has to stay in step with F_DrawTextTransformedColor, or direct calls and script
    // calls would lay out text differently.
    GR_Text_Draw_Transformed_Color(x, y, text, -1, -1, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

void QFTWS_draw_text_ext_color(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                               uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    GR_Text_Draw_Color(x, y, text, separation, width, c1, c2, c3, c4, alpha);
}

void QFTWS_draw_text_ext_transformed_color(float x, float y, const char* text, int32_t separation, int32_t width,
                                           float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                           uint32_t c3, uint32_t c4, float alpha)
{
    // The fullest form: nothing is filled in here, so the caller supplies the separation and width
    // too and may pass -1 for both, as the shorter forms do.
    GR_Text_Draw_Transformed_Color(x, y, text, separation, width, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}
