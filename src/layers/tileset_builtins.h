// Script built-ins over tilesets that the layer registration adds: a tileset's name
// and its layout as a struct, its texture as a handle the texture built-ins take, and
// the texture coordinates of its page entry.
#pragma once

#include "core/rvalue.h"

class CInstance;

void F_TilesetGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilesetGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilesetGetBaseUV(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
