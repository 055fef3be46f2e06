// Script built-ins over font resources.
#pragma once

#include "core/rvalue.h"

class CInstance;

// Every declaration in the list gets the one signature that built-ins share: the answer leaves
// through result, and argc says how many entries args holds. The macro is undefined after the last
// row, so a file including this header can define the same name again without a clash.
#define TW_RESOURCE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_RESOURCE_BUILTIN(F_FontExists);
TW_RESOURCE_BUILTIN(F_FontGetName);
TW_RESOURCE_BUILTIN(F_FontGetFontName);
TW_RESOURCE_BUILTIN(F_FontGetSize);
TW_RESOURCE_BUILTIN(F_FontGetBold);
TW_RESOURCE_BUILTIN(F_FontGetItalic);
TW_RESOURCE_BUILTIN(F_FontGetFirst);
TW_RESOURCE_BUILTIN(F_FontGetLast);
TW_RESOURCE_BUILTIN(F_FontAddEnableAA);
TW_RESOURCE_BUILTIN(F_FontAddGetEnableAA);
TW_RESOURCE_BUILTIN(F_FontAdd);
TW_RESOURCE_BUILTIN(F_FontAddSprite);
TW_RESOURCE_BUILTIN(F_FontAddSpriteExt);
TW_RESOURCE_BUILTIN(F_FontReplaceSprite);
TW_RESOURCE_BUILTIN(F_FontReplaceSpriteExt);
TW_RESOURCE_BUILTIN(F_FontDelete);
TW_RESOURCE_BUILTIN(F_FontSetCacheSize);
TW_RESOURCE_BUILTIN(F_FontGetBaseUV);
TW_RESOURCE_BUILTIN(F_FontGetInfo);
#undef TW_RESOURCE_BUILTIN
