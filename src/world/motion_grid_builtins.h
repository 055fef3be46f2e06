// The motion-planning built-ins (mp_*): linear and potential-field steps and paths for
// the calling instance, and the grids with their route search.
#pragma once

#include "core/rvalue.h"

class CInstance;

#define TW_MP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_MP_BUILTIN(F_MpLinearStep);
TW_MP_BUILTIN(F_MpLinearStepObject);
TW_MP_BUILTIN(F_MpPotentialStep);
TW_MP_BUILTIN(F_MpPotentialStepObject);
TW_MP_BUILTIN(F_MpPotentialSettings);
TW_MP_BUILTIN(F_MpLinearPath);
TW_MP_BUILTIN(F_MpLinearPathObject);
TW_MP_BUILTIN(F_MpPotentialPath);
TW_MP_BUILTIN(F_MpPotentialPathObject);
TW_MP_BUILTIN(F_MpGridCreate);
TW_MP_BUILTIN(F_MpGridDestroy);
TW_MP_BUILTIN(F_MpGridClearAll);
TW_MP_BUILTIN(F_MpGridClearCell);
TW_MP_BUILTIN(F_MpGridClearRectangle);
TW_MP_BUILTIN(F_MpGridAddCell);
TW_MP_BUILTIN(F_MpGridGetCell);
TW_MP_BUILTIN(F_MpGridAddRectangle);
TW_MP_BUILTIN(F_MpGridAddInstances);
TW_MP_BUILTIN(F_MpGridPath);
TW_MP_BUILTIN(F_MpGridDraw);
TW_MP_BUILTIN(F_MpGridToDsGrid);
#undef TW_MP_BUILTIN
