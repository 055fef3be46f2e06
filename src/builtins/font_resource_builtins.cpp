// Font resource built-ins. Fonts are taken by reference or number against the list's
// count (a deleted slot in range reaches the built-in as missing).
#include "builtins/font_resource_builtins.h"

#include "builtins/builtin_args.h"
#include "builtins/sprite_resource_builtins.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "draw/sprite.h"
#include "script/code_error.h"

namespace {

constexpr int32_t REF_FONT = 0x01000006;

int32_t StrictFont(RValue* args, int i) { return QFGetRef(args, i, REF_FONT, Font_Number(), nullptr, false, false); }

void SetRefResult(RValue& result, int32_t type, int32_t index)
{
    FREE_RValue(&result);
    result = MakeRef(type, index);
}

void SetStringResult(RValue& result, const char* text)
{
    FREE_RValue(&result);
    QFSetString(&result, text != nullptr ? text : "");
}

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
    if (Sprite_Exists(*sprite)) return true;
    QFError("%s", message);
    return false;
}

}  // namespace

void F_FontExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Font_Exists(QuietResourceIndex(a.get()[0], REF_FONT)) ? 1.0 : 0.0);
}

void F_FontGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetStringResult(result, Font_Name(QFGetRef(a.get(), 0, REF_FONT, 0, nullptr, true, false)));
}

void F_FontGetFontName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const CFontTW* font = Font_Data(StrictFont(a.get(), 0));
    SetStringResult(result, font != nullptr ? font->GetName() : "");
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
    SetRefResult(result, REF_FONT, name != nullptr ? Font_Add(name, size, bold, italic, first, last) : -1);
}

void F_FontAddSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    int32_t sprite = -1;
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
    SetRefResult(result, REF_FONT, Font_AddSpriteExt(sprite, map != nullptr ? map : "", proportional, separation));
}

namespace {

// The common part of the two replacements: the font and sprite, or false after reporting.
bool ReplacedFont(RValue& result, RValue* args, int32_t* font, int32_t* sprite)
{
    *font = StrictFont(args, 0);
    *sprite = QFGetInt32(args, 1);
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
    PageEntryUVs(font->m_pTPE, uv);
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    for (int i = 0; i < 4; ++i) {
        RValue v;
        SetReal(&v, uv[i]);
        SET_RValue_Array(&result, &v, nullptr, i);
    }
}
