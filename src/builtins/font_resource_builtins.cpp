// Font resource built-ins. Fonts are taken by reference or number against the list's
// count (a deleted slot in range reaches the built-in as missing).
#include "builtins/font_resource_builtins.h"

#include <cstdio>
#include <cstring>

#include "builtins/sprite_resource_builtins.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/utf8.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Answers script calls about fonts by turning their arguments into font and sprite numbers and
// passing these to the Font_ functions, which hold the font list. Built-ins that read arguments
// first wrap them in PaddedArgs, whose size must cover the highest index they read. Most queries
// share FontQuery, while the adding and replacing calls check their sprite before any font is made
// or changed. F_FontGetInfo is the largest: it copies a whole font, glyphs included, into a script
// object.
constexpr int32_t REF_FONT = 0x01000006;

// A number within the count may still belong to a deleted font, so callers go on to test Font_Data
// for null or ask Font_Exists.
int32_t StrictFont(RValue* args, int i) { return QFGetRef(args, i, REF_FONT, Font_Number(), nullptr, false, false); }

// Runs read only when the font exists and otherwise returns the missing value. Each caller picks
// that value: size, bold and italic use 0, while first and last use -1, which cannot be mistaken
// for character code 0.
template <class Read>
void FontQuery(RValue& result, int argc, RValue* args, double missing, Read read)
{
    PaddedArgs<1> a(argc, args);
    const CFontTW* font = Font_Data(StrictFont(a.get(), 0));
    SetResultReal(result, font != nullptr ? double(read(*font)) : missing);
}

// A sprite font from the sprite number of argument `at`, or the error when it does not exist.
bool SpriteForFont(RValue* args, int at, const char* message, int32_t* sprite)
{
    *sprite = QFGetInt32(args, at);
    // The number is stored even when the sprite does not exist, so callers must go by the returned
    // flag and not by the value.
    if (Sprite_Exists(*sprite)) return true;
    QFError("%s", message);
    return false;
}

}  // namespace

void F_FontExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Does not go through StrictFont, because a value with no font behind it is an ordinary
    // question here and is answered with 0.
    SetResultReal(result, Font_Exists(QuietResourceIndex(a.get()[0], REF_FONT)) ? 1.0 : 0.0);
}

void F_FontGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Looks the name up by number in the font list, whereas F_FontGetFontName asks the font object
    // for its own name.
    SetTextResult(result, Font_Name(QFGetRef(a.get(), 0, REF_FONT, 0, nullptr, true, false)));
}

void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CFontTW* font = Font_Data(StrictFont(a.get(), 0));
    // A missing font gives empty text, so the script gets a string in both cases.
    SetTextResult(result, font != nullptr ? font->GetName() : "");
}

void F_FontGetSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FontQuery(result, argc, args, 0.0, [](const CFontTW& f) { return f.m_Size; });
}
void F_FontGetBold(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FontQuery(result, argc, args, 0.0, [](const CFontTW& f) { return f.m_Bold ? 1 : 0; });
}
void F_FontGetItalic(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FontQuery(result, argc, args, 0.0, [](const CFontTW& f) { return f.m_Italic ? 1 : 0; });
}
void F_FontGetFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FontQuery(result, argc, args, -1.0, [](const CFontTW& f) { return f.m_First; });
}
void F_FontGetLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FontQuery(result, argc, args, -1.0, [](const CFontTW& f) { return f.m_Last; });
}

void F_FontAddEnableAA(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Changes only the shared flag that F_FontAddGetEnableAA reads back; no existing font is
    // touched here.
    g_FontAntialias = QFGetBool(a.get(), 0);
}

void F_FontAddGetEnableAA(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_FontAntialias ? 1.0 : 0.0);
}

void F_FontAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    RValue* v = a.get();
    const char* name = QFGetString(v, 0);
    const float size = QFGetFloat(v, 1);
    const bool bold = QFGetBool(v, 2), italic = QFGetBool(v, 3);
    const int32_t first = QFGetInt32(v, 4), last = QFGetInt32(v, 5);
    // A null name skips Font_Add and passes on -1 as the font number.
    SetRefResult(result, REF_FONT, name != nullptr ? Font_Add(name, size, bold, italic, first, last) : -1);
}

void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    int32_t sprite = -1;
    // The sprite is checked before the other arguments are read; when it is missing, the call ends
    // with the error and no font is added.
    if (!SpriteForFont(a.get(), 0, "Trying to create font from non-existing sprite.", &sprite)) return;
    const int32_t first = QFGetInt32(a.get(), 1);
    const bool proportional = QFGetBool(a.get(), 2);
    const int32_t separation = QFGetInt32(a.get(), 3);
    SetRefResult(result, REF_FONT, Font_AddSprite(sprite, first, proportional, separation));
}

void F_FontAddSpriteExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    int32_t sprite = -1;
    if (!SpriteForFont(a.get(), 0, "Trying to create font from non-existing sprite.", &sprite)) return;
    const char* map = QFGetString(a.get(), 1);
    const bool proportional = QFGetBool(a.get(), 2);
    const int32_t separation = QFGetInt32(a.get(), 3);
    // A null map is replaced by empty text, so Font_AddSpriteExt is given a string in every case.
    SetRefResult(result, REF_FONT, Font_AddSpriteExt(sprite, map != nullptr ? map : "", proportional, separation));
}

namespace {

// The common part of the two replacements: the font and sprite, or false after reporting.
bool ReplacedFont(RValue& result, RValue* args, int32_t* font, int32_t* sprite)
{
    *font = StrictFont(args, 0);
    *sprite = QFGetInt32(args, 1);
    // The font is tested before the sprite, so when both are missing only the font is reported.
    // Callers must return at once on false, since the error has already been raised.
    if (!Font_Exists(*font)) {
        QFError("Trying to replace non-existing font.");
        return false;
    }
    if (!Sprite_Exists(*sprite)) {
        SetResultReal(result, 0.0);
        QFError("Trying to replace font from non-existing sprite.");
        return false;
    }
    return true;
}

}  // namespace

void F_FontReplaceSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    int32_t font = -1, sprite = -1;
    if (!ReplacedFont(result, a.get(), &font, &sprite)) return;
    const int32_t first = QFGetInt32(a.get(), 2);
    const bool proportional = QFGetBool(a.get(), 3);
    const int32_t separation = QFGetInt32(a.get(), 4);
    // Gives 1 or 0 rather than a font reference, as the script already holds the number of the
    // font it asked to replace.
    SetResultReal(result, Font_ReplaceSprite(font, sprite, first, proportional, separation) ? 1.0 : 0.0);
}

void F_FontReplaceSpriteExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<5> a(argc, args);
    int32_t font = -1, sprite = -1;
    if (!ReplacedFont(result, a.get(), &font, &sprite)) return;
    const char* map = QFGetString(a.get(), 2);
    const bool proportional = QFGetBool(a.get(), 3);
    const int32_t separation = QFGetInt32(a.get(), 4);
    SetResultReal(result,
                  Font_ReplaceSpriteExt(font, sprite, map != nullptr ? map : "", proportional, separation) ? 1.0 : 0.0);
}

void F_FontDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t font = StrictFont(a.get(), 0);
    // Set before the check so that the result is already 0 when the font does not exist.
    SetResultReal(result, 0.0);
    if (!Font_Exists(font)) return QFError("Trying to delete non-existing font.");
    SetResultReal(result, Font_Delete(font) ? 1.0 : 0.0);
}

void F_FontSetCacheSize(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }

void F_FontGetBaseUV(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CFontTW* font = Font_Data(StrictFont(a.get(), 0));
    if (font == nullptr) {
        QFError("trying to get texture from non-existing font");
        return;
    }
    double uv[8];
    // The array has room for eight values, but only the first four are handed to the script.
    PageEntryUVs(font->m_pTPE, uv);
    // Releases whatever the result held before it is turned into an array; F_FontGetInfo does the
    // same before making its object.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    for (int i = 0; i < 4; ++i) {
        RValue v;
        SetReal(&v, uv[i]);
        SET_RValue_Array(&result, &v, nullptr, i);
    }
}

// Builds one object in stages: the font's own fields, its effect settings, then a nested object
// with an entry for each glyph. Each nested value is filled completely, added to its parent and
// only then released. A missing font returns before the result is touched.
void F_FontGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    CFontTW* font = Font_Data(StrictFont(a.get(), 0));
    if (font == nullptr) return;
    FREE_RValue(&result);
    QFSetInstance(&result);
    JS_GenericObjectConstructor(result, self, other, 0, nullptr);
    // The object pointer is taken only after the constructor has run on the value; the glyph
    // objects below follow the same order.
    QFObjectBase* info = result.pObj;
    info->Add("ascenderOffset", double(font->m_AscenderOffset), 0);
    info->Add("ascender", double(font->m_Ascender), 0);
    info->Add("size", double(font->m_Size), 0);
    // A font that was not made from a sprite reports the sprite reference -1.
    RValue sprite = MakeRef(REF_SPRITE, font->IsSpriteFont() ? font->m_Sprite : -1);
    info->Add("spriteIndex", sprite, 0);
    // The page entry's texture, or the font's own.
    QFTPageEntry entry{};
    // Copied byte by byte, so the entry's address need not be aligned for the type. Without a page
    // entry the local copy stays zeroed and the font's own texture number is used.
    if (font->m_pTPE != nullptr) std::memcpy(&entry, font->m_pTPE, sizeof entry);
    info->Add("texture", double(font->m_pTPE != nullptr ? entry.tp : font->m_TextureID), 0);
    info->Add("name", font->m_pName != nullptr ? font->m_pName : "", 0);
    info->Add("bold", font->m_Bold, 0);
    info->Add("italic", font->m_Italic, 0);
    info->Add("freetype", font->IsUsingFreetype(), 0);
    info->Add("sdfSpread", double(font->m_SDFSpread), 0);
    info->Add("sdfEnabled", font->m_SDF, 0);
    info->Add("effectsEnabled", font->m_EffectParams.enabled, 0);
    RValue effects;
    // Gives the local a defined kind before GetEffectParams fills it and FREE_RValue releases it.
    SetUndefined(&effects);
    font->GetEffectParams(effects);
    info->Add("effectParams", effects, 0);
    FREE_RValue(&effects);

    RValue glyphsValue;
    SetUndefined(&glyphsValue);
    QFSetInstance(&glyphsValue);
    JS_GenericObjectConstructor(glyphsValue, self, other, 0, nullptr);
    QFObjectBase* glyphs = glyphsValue.pObj;
    for (int32_t i = 0; i < font->m_NumGlyphs; ++i) {
        QFGlyph2 g;
        // Copies only the fixed part of the glyph; its kerning pairs lie directly behind it in
        // memory and are read separately below.
        std::memcpy(&g, font->m_pGlyphs[i], sizeof g);
        char name[16];
        // Glyphs without a character code would all get the same empty key, so their index names
        // them instead: index 3 becomes \"NP3\". The longest such name, with a ten-digit index,
        // takes 13 bytes including the terminator and fits.
        if (g.code == 0) {
            std::snprintf(name, sizeof name, "NP%d", i);
        } else {
            char* cursor = name;
            // The key is the character itself in UTF-8: code 65 gives \"A\", and code 233 gives
            // the two bytes C3 A9. The terminator is written where cursor ends up, so the call has
            // to advance it.
            utf8_add_char(cursor, g.code);
            *cursor = '\0';
        }
        RValue glyphValue;
        SetUndefined(&glyphValue);
        QFSetInstance(&glyphValue);
        JS_GenericObjectConstructor(glyphValue, self, other, 0, nullptr);
        QFObjectBase* glyph = glyphValue.pObj;
        // Glyphs of a sprite font carry only this one member, so scripts must not expect a
        // position, size or kerning on them.
        if (font->IsSpriteFont()) {
            glyph->Add("char", double(g.width), 0);   // a sprite font's width is its frame
        } else {
            glyph->Add("char", double(g.code), 0);
            // Glyph positions count from the font's own area, so the page entry's corner is added
            // to get the place on the texture page: glyph x 12 with entry x 100 gives 112. Without
            // a page entry the glyph's position is used as it stands.
            glyph->Add("x", double(g.x + (font->m_pTPE != nullptr ? entry.x : 0)), 0);
            glyph->Add("y", double(g.y + (font->m_pTPE != nullptr ? entry.y : 0)), 0);
            glyph->Add("w", double(g.width), 0);
            glyph->Add("h", double(g.height), 0);
            glyph->Add("shift", double(g.advance), 0);
            glyph->Add("offset", double(g.xOffset), 0);
            glyph->Add("yoffset", double(g.yOffset), 0);
            // The member is added only when there are pairs, so its absence means the glyph has no
            // kerning.
            if (g.pairCount > 0) {
                RValue kerning;
                SetUndefined(&kerning);
                MakeArrayValue(&kerning, glyph);
                // Pairs start right after the fixed part, so this depends on QFGlyph2 having
                // exactly the size of the stored data. Each pair is copied out because its address
                // need not be aligned.
                const auto* pairs = reinterpret_cast<const uint8_t*>(font->m_pGlyphs[i]) + sizeof(QFGlyph2);
                for (int16_t k = 0; k < g.pairCount; ++k) {
                    QFKerningPair pair;
                    std::memcpy(&pair, pairs + size_t(k) * sizeof pair, sizeof pair);
                    RValue v;
                    // The array is flat, with pair k at positions 2k and 2k + 1: the pairs (65,
                    // -1) and (86, -2) become 65, -1, 86, -2. The cast keeps the preceding
                    // character's code between 0 and 65535, while the amount keeps its sign.
                    SetReal(&v, double(uint16_t(pair.previous)));
                    SET_RValue_Array(&kerning, &v, glyph, 2 * k);
                    SetReal(&v, double(pair.amount));
                    SET_RValue_Array(&kerning, &v, glyph, 2 * k + 1);
                }
                glyph->Add("kerning", kerning, 0);
                FREE_RValue(&kerning);
            }
        }
        glyphs->Add(name, glyphValue, 0);
        FREE_RValue(&glyphValue);
    }
    // Added last, once every glyph is in place; the local value is then released like the ones
    // before it.
    info->Add("glyphs", glyphsValue, 0);
    FREE_RValue(&glyphsValue);
}
