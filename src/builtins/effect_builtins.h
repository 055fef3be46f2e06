// The effect and layer-effect built-ins: effect instances by name, their parameters,
// their single-layer flag, and effects on room layers.
#pragma once

#include "core/rvalue.h"

class CInstance;

// Gives the new FX object, or -1 on failure, so scripts should test the result before using it.
void F_FXCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FXGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FXGetParameterNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FXGetParameter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FXGetParameters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Gives 1 or 0, with 0 for failures too, unlike the other fx getters, which fall back to -1.
void F_FXGetSingleLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes one value or several; several are stored together as one array. The result is -1 even on
// success, as for the other setters, so it says nothing about the outcome.
void F_FXSetParameter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FXSetParameters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_FXSetSingleLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSetFX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetFX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerClearFX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerEnableFX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Reports the flag set by F_LayerEnableFX, not whether an effect is present.
void F_LayerFXIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
