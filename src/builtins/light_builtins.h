// The light built-ins (an ambient colour and eight directional or point lights for the
// lit shader) and the two built-ins that force pending drawing out.
#pragma once

#include "core/rvalue.h"

class CInstance;

#define TW_LIGHT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_LIGHT_BUILTIN(F_D3DLightSetAmbient);
TW_LIGHT_BUILTIN(F_D3DLightDefineDirection);
TW_LIGHT_BUILTIN(F_D3DLightDefinePoint);
TW_LIGHT_BUILTIN(F_D3DLightEnable);
TW_LIGHT_BUILTIN(F_D3DSetLighting);
TW_LIGHT_BUILTIN(F_D3DLightGetAmbient);
TW_LIGHT_BUILTIN(F_D3DLightGet);
TW_LIGHT_BUILTIN(F_D3DGetLighting);
TW_LIGHT_BUILTIN(F_Quenfor_DrawFlush);
TW_LIGHT_BUILTIN(F_Quenfor_DrawTextureFlush);
#undef TW_LIGHT_BUILTIN
