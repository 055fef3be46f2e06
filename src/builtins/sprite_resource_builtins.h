// Script built-ins over sprite resources: queries, origin and box changes, collision
// masks, speed, sprites from files, web addresses and surfaces, copies, merges, deletes
// and PNG saving.
#pragma once

#include "core/rvalue.h"

class CInstance;

// Argument i as the index of an existing sprite (the script error of a missing one
// otherwise).
int32_t StrictSprite(RValue* args, int i);

#define TW_SPRITE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_SPRITE_BUILTIN(F_SpriteExists);
TW_SPRITE_BUILTIN(F_SpriteGetName);
TW_SPRITE_BUILTIN(F_SpriteGetNumber);
TW_SPRITE_BUILTIN(F_SpriteGetWidth);
TW_SPRITE_BUILTIN(F_SpriteGetHeight);
TW_SPRITE_BUILTIN(F_SpriteGetXoffset);
TW_SPRITE_BUILTIN(F_SpriteGetYoffset);
TW_SPRITE_BUILTIN(F_SpriteGetBboxMode);
TW_SPRITE_BUILTIN(F_SpriteGetBboxLeft);
TW_SPRITE_BUILTIN(F_SpriteGetBboxRight);
TW_SPRITE_BUILTIN(F_SpriteGetBboxTop);
TW_SPRITE_BUILTIN(F_SpriteGetBboxBottom);
TW_SPRITE_BUILTIN(F_SpriteGetSpeed);
TW_SPRITE_BUILTIN(F_SpriteGetSpeedType);
TW_SPRITE_BUILTIN(F_SpriteSetOffset);
TW_SPRITE_BUILTIN(F_SpriteSetBboxMode);
TW_SPRITE_BUILTIN(F_SpriteSetBbox);
TW_SPRITE_BUILTIN(F_SpriteCollisionMask);
TW_SPRITE_BUILTIN(F_SpriteSetSpeed);
TW_SPRITE_BUILTIN(F_SpriteDelete);
TW_SPRITE_BUILTIN(F_SpriteDuplicate);
TW_SPRITE_BUILTIN(F_SpriteAssign);
TW_SPRITE_BUILTIN(F_SpriteSetAlphaFromSprite);
TW_SPRITE_BUILTIN(F_SpriteAdd);
TW_SPRITE_BUILTIN(F_SpriteAddExt);
TW_SPRITE_BUILTIN(F_SpriteCreateFromSurface);
TW_SPRITE_BUILTIN(F_SpriteAddFromSurface);
TW_SPRITE_BUILTIN(F_SpriteReplace);
TW_SPRITE_BUILTIN(F_SpriteMerge);
TW_SPRITE_BUILTIN(F_SpriteSave);
TW_SPRITE_BUILTIN(F_SpriteSaveStrip);
TW_SPRITE_BUILTIN(F_SpriteSetCacheSize);
TW_SPRITE_BUILTIN(F_SpriteSetCacheSizeExt);
TW_SPRITE_BUILTIN(F_SpriteGetTPE);
TW_SPRITE_BUILTIN(F_SpriteGetTexture);
TW_SPRITE_BUILTIN(F_SpriteGetBaseUV);
TW_SPRITE_BUILTIN(F_SpriteGetInfo);
#undef TW_SPRITE_BUILTIN

// Compiled code's sprite_get_texture: the same messages, but the result holds the
// frame's texture (subimage truncated and wrapped) even for a refused kind.
void QFTWS_sprite_get_texture(RValue& result, int32_t sprite, float subimage);

// A resource argument taken quietly: a reference of the type or a number gives its
// index, anything else (another reference type, a string, undefined, a struct) -1.
int32_t QuietResourceIndex(const RValue& value, int32_t type);


// Compiled code's direct entry; sprites have no cache to size.
void QFTWS_sprite_set_cache_size(int32_t sprite, int32_t size);
