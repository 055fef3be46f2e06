// Matrix built-ins (the renderer's view, projection and world matrices; builders,
// products, inverses, transformed points) and the scripts' matrix stack.
#pragma once

#include "core/rvalue.h"

class CInstance;

// Sets the current matrix of kind 0 (view), 1 (projection) or 2 (world) from a script
// matrix, updating the view extents; compiled code may call it directly.
void QFTWS_SetMatrix(int kind, const RValue& value);
// The stack emptied, its base entry the identity.
void ResetMatrixStack();

#define TW_MATRIX_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_MATRIX_BUILTIN(F_D3DGetMatrix);
TW_MATRIX_BUILTIN(F_D3DSetMatrix);
TW_MATRIX_BUILTIN(F_D3DBuildMatrixIdentity);
TW_MATRIX_BUILTIN(F_D3DBuildMatrix);
TW_MATRIX_BUILTIN(F_D3DBuildMatrixLookat);
TW_MATRIX_BUILTIN(F_D3DBuildMatrixProjOrtho);
TW_MATRIX_BUILTIN(F_D3DBuildMatrixProjPersp);
TW_MATRIX_BUILTIN(F_D3DBuildMatrixProjPerspFov);
TW_MATRIX_BUILTIN(F_D3DMatrixMultiply);
TW_MATRIX_BUILTIN(F_D3DMatrixTransformVertex);
TW_MATRIX_BUILTIN(F_D3DMatrixInverse);
TW_MATRIX_BUILTIN(F_D3DMatrixStackPush);
TW_MATRIX_BUILTIN(F_D3DMatrixStackPop);
TW_MATRIX_BUILTIN(F_D3DMatrixStackSet);
TW_MATRIX_BUILTIN(F_D3DMatrixStackClear);
TW_MATRIX_BUILTIN(F_D3DMatrixStackTop);
TW_MATRIX_BUILTIN(F_D3DMatrixStackIsEmpty);
#undef TW_MATRIX_BUILTIN
