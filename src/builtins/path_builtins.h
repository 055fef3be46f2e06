// Script built-ins over path resources: queries of a path and its points, positions
// along it, kind, closed and precision, adding, copying and deleting paths, point
// edits and transforms.
#pragma once

#include "core/rvalue.h"

class CInstance;

#define TW_PATH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_PATH_BUILTIN(F_PathExists);
TW_PATH_BUILTIN(F_PathGetName);
TW_PATH_BUILTIN(F_PathGetLength);
TW_PATH_BUILTIN(F_PathGetKind);
TW_PATH_BUILTIN(F_PathGetClosed);
TW_PATH_BUILTIN(F_PathGetPrecision);
TW_PATH_BUILTIN(F_PathGetNumber);
TW_PATH_BUILTIN(F_PathGetPointX);
TW_PATH_BUILTIN(F_PathGetPointY);
TW_PATH_BUILTIN(F_PathGetPointSpeed);
TW_PATH_BUILTIN(F_PathGetX);
TW_PATH_BUILTIN(F_PathGetY);
TW_PATH_BUILTIN(F_PathGetSpeed);
TW_PATH_BUILTIN(F_PathSetKind);
TW_PATH_BUILTIN(F_PathSetClosed);
TW_PATH_BUILTIN(F_PathSetPrecision);
TW_PATH_BUILTIN(F_PathAdd);
TW_PATH_BUILTIN(F_PathDuplicate);
TW_PATH_BUILTIN(F_PathAssign);
TW_PATH_BUILTIN(F_PathAppend);
TW_PATH_BUILTIN(F_PathDelete);
TW_PATH_BUILTIN(F_PathAddPoint);
TW_PATH_BUILTIN(F_PathInsertPoint);
TW_PATH_BUILTIN(F_PathChangePoint);
TW_PATH_BUILTIN(F_PathDeletePoint);
TW_PATH_BUILTIN(F_PathClearPoints);
TW_PATH_BUILTIN(F_PathReverse);
TW_PATH_BUILTIN(F_PathMirror);
TW_PATH_BUILTIN(F_PathFlip);
TW_PATH_BUILTIN(F_PathRotate);
TW_PATH_BUILTIN(F_PathReScale);
TW_PATH_BUILTIN(F_PathShift);
#undef TW_PATH_BUILTIN
