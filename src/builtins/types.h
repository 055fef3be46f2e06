// Type tests, conversions, handle parsing, type identity (typeof, instanceof,
// is_instanceof) and weak references.
//
// Relies on the value conversions of core/rvalue_convert.h, the object model's
// fields and weak-reference lists, the script table and the asset names.
//
// Handles are checked by ValidateHandle (validate_handle.h).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

#define TW_TYPE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_TYPE_BUILTIN(F_IsReal);
TW_TYPE_BUILTIN(F_IsNumeric);
TW_TYPE_BUILTIN(F_IsBool);
TW_TYPE_BUILTIN(F_IsString);
TW_TYPE_BUILTIN(F_IsArray);
TW_TYPE_BUILTIN(F_IsUndefined);
TW_TYPE_BUILTIN(F_IsInt32);
TW_TYPE_BUILTIN(F_IsInt64);
TW_TYPE_BUILTIN(F_IsPtr);
TW_TYPE_BUILTIN(F_IsStruct);
TW_TYPE_BUILTIN(F_IsMethod);
TW_TYPE_BUILTIN(F_IsCallable);
TW_TYPE_BUILTIN(F_IsHandle);
TW_TYPE_BUILTIN(F_IsNaN);
TW_TYPE_BUILTIN(F_IsInf);
TW_TYPE_BUILTIN(F_Real);
TW_TYPE_BUILTIN(F_Bool);
TW_TYPE_BUILTIN(F_Int64);
TW_TYPE_BUILTIN(F_Ptr);
TW_TYPE_BUILTIN(F_Handle);
TW_TYPE_BUILTIN(F_Typeof);
TW_TYPE_BUILTIN(F_Instanceof);
TW_TYPE_BUILTIN(F_IsInstanceof);
TW_TYPE_BUILTIN(F_WeakRefCreate);
TW_TYPE_BUILTIN(F_WeakRefAlive);
TW_TYPE_BUILTIN(F_WeakRefAnyAlive);

// Argument n as QFGetReal reads it, with errors suppressed and the error state left
// as it was: a value that is no number gives 0.
double QFGetRealNoErr(RValue* args, int n);
// is_nan of one value.
bool IsNan(const RValue& value);
