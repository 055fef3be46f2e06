// Nine-slice built-ins. The sprite argument is a sprite reference or a number, taken
// strict (type and range); the settings travel as script objects of kind 20.
#include "builtins/sprite_nineslice_builtins.h"

#include "builtins/sprite_resource_builtins.h"
#include "core/console.h"
#include "core/rvalue_convert.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// The sprite of argument 0, or null after "Sprite id %d not found".
CSprite* FoundSprite(RValue* args)
{
    const int32_t index = StrictSprite(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) dbg_csol->Output("Sprite id %d not found\n", index);
    return sprite;
}

}  // namespace

void F_SpriteGetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stored first, so that each early return below answers -1.
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return;
    // New settings are attached to the sprite before they are handed out, so a later call finds
    // this same object instead of making another.
    if (sprite->Get_NineSliceData() == nullptr) sprite->Set_NineSliceData(new CNineSliceData);
    SetObjectResult(result, sprite->Get_NineSliceData());
}

void F_SpriteSetNineslice(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result stays -1 on success too, so a script cannot tell from it whether the settings
    // were taken.
    SetResultReal(result, -1.0);
    if (argc != 2) {
        QFError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return;
    const RValue& settings = args[1];
    // The kind is tested before the conversion, so an object is never read as a number. The number
    // -1 detaches the settings; other numbers fall through to the message.
    if (settings.Kind() != VALUE_OBJECT && QFGetInt32(args, 1) == -1) {
        sprite->Set_NineSliceData(nullptr);
    } else if (settings.Kind() == VALUE_OBJECT && settings.pObj != nullptr &&
               settings.pObj->m_kind == OBJECT_KIND_NINESLICE) {
        // The kind tag tested just above is what makes this cast valid, so the two must stay
        // together.
        sprite->Set_NineSliceData(static_cast<CNineSliceData*>(settings.pObj));
    } else {
        dbg_csol->Output(
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}

void F_SpriteNinesliceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetObjectResult(result, new CNineSliceData);
}
