// The texture-streaming built-ins: prefetching and flushing the textures of sprites,
// single textures and texture groups, loading and unloading dynamic groups, reading a
// group's status and contents, and the texture loader's mode and debug level.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

// A texture value (a texture id, or a page entry's address as sprite_get_texture gives
// it) as a texture id; -1 for none, and for an address that is no page entry of the
// game data, which is never read.
int32_t GetRTextureIDFromPtrOrInt(int64_t value);
int32_t GetRTextureIDFromPtrOrInt(RValue* args, int i);

void F_SpritePrefetch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpritePrefetchMulti(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteFlush(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteFlushMulti(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureIsReady(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturePrefetch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureFlush(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupGetTextures(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupGetSprites(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupGetFonts(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupGetTilesets(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupUnload(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupGetStatus(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupSetMode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TexturegroupExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A run-time group of textures from files or buffers, with the sprites its definition
// (a struct or JSON text) describes; and its deletion with those sprites.
void F_TextureGroup_Add(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureGroup_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TextureDebugMessages(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
