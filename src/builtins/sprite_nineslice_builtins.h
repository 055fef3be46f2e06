// Script built-ins over a sprite's nine-slice settings: read them (made on first
// need), attach or detach them, and make new unattached settings.
#pragma once

#include "core/rvalue.h"

class CInstance;

void F_SpriteGetNineslice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteSetNineslice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_SpriteNinesliceCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
