// Array built-ins: access by index in one and two dimensions, comparison, editing,
// sorting and shuffling (arrays.cpp), and walking stretches of arrays (array_iteration.cpp).
//
// Relies on the core's array records (core/rvalue_array.h), value comparison
// (core/value_compare.h), methods and the random generator (shuffles draw two words
// per swap).
#pragma once

#include <cstdint>

#include "core/rvalue_array.h"   // ResizeArray, which the array built-ins' callers use

struct RValue;
struct RefDynamicArrayOfRValue;
class CInstance;
class QFRValue;

#define TW_ARRAY_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---------------------------------------------------------------- access
TW_ARRAY_BUILTIN(F_ArrayLength1D);
TW_ARRAY_BUILTIN(F_ArrayLength2D);
TW_ARRAY_BUILTIN(F_ArrayHeight2D);
TW_ARRAY_BUILTIN(F_ArrayGet);
TW_ARRAY_BUILTIN(F_ArrayGetSanitised);
TW_ARRAY_BUILTIN(F_ArraySet);
TW_ARRAY_BUILTIN(F_ArraySetPre);
TW_ARRAY_BUILTIN(F_ArraySetPost);
TW_ARRAY_BUILTIN(F_ArrayGet2D);
TW_ARRAY_BUILTIN(F_ArraySet2D);
TW_ARRAY_BUILTIN(F_ArraySet2DPre);
TW_ARRAY_BUILTIN(F_ArraySet2DPost);
TW_ARRAY_BUILTIN(F_ArrayEquals);
TW_ARRAY_BUILTIN(F_ArraySetOwner);

void QFTWS_array_get(RValue& result, RValue& array, int index, bool flag);
void QFTWS_array_set(RValue& target, int index, RValue& value);
void QFTWS_array_set_2D(RValue& target, int row, int column, RValue& value);

// ---------------------------------------------------------------- editing
TW_ARRAY_BUILTIN(F_ArrayCreate);
TW_ARRAY_BUILTIN(F_ArrayCreateExt);
TW_ARRAY_BUILTIN(F_ArrayCopy);
TW_ARRAY_BUILTIN(F_ArrayResize);
TW_ARRAY_BUILTIN(F_ArrayPush);
TW_ARRAY_BUILTIN(F_ArrayPop);
TW_ARRAY_BUILTIN(F_ArrayShift);
TW_ARRAY_BUILTIN(F_ArrayInsert);
TW_ARRAY_BUILTIN(F_ArrayDelete);
TW_ARRAY_BUILTIN(F_ArrayFirst);
TW_ARRAY_BUILTIN(F_ArrayLast);
TW_ARRAY_BUILTIN(F_ArraySort);
TW_ARRAY_BUILTIN(F_ArrayShuffle);
TW_ARRAY_BUILTIN(F_ArrayShuffleExt);

// array_push of one value as compiled code calls it while the built-in table holds
// F_ArrayPush: array holds a writable array (anything else goes to the built-in,
// whose errors name it). No argument array: the value is copied once, into the array.
void QFTWS_array_push(RValue& array, const RValue& value);
// array_delete of number elements from index as compiled code calls it while the
// built-in table holds F_ArrayDelete, with the reals the built-in would read: array
// holds a writable array (anything else goes to the built-in). No argument array.
void QFTWS_array_delete(RValue& array, double index, double number);


// ---------------------------------------------------------------- iteration
TW_ARRAY_BUILTIN(F_ArrayFindIndex);
TW_ARRAY_BUILTIN(F_ArrayGetIndex);
TW_ARRAY_BUILTIN(F_ArrayContains);
TW_ARRAY_BUILTIN(F_ArrayContainsExt);
TW_ARRAY_BUILTIN(F_ArrayAny);
TW_ARRAY_BUILTIN(F_ArrayAll);
TW_ARRAY_BUILTIN(F_ArrayForEach);
TW_ARRAY_BUILTIN(F_ArrayReduce);
TW_ARRAY_BUILTIN(F_ArrayFilter);
TW_ARRAY_BUILTIN(F_ArrayFilterExt);
TW_ARRAY_BUILTIN(F_ArrayMap);
TW_ARRAY_BUILTIN(F_ArrayMapExt);
TW_ARRAY_BUILTIN(F_ArrayCopyWhile);
TW_ARRAY_BUILTIN(F_ArrayUnique);
TW_ARRAY_BUILTIN(F_ArrayUniqueExt);
TW_ARRAY_BUILTIN(F_ArrayReverse);
TW_ARRAY_BUILTIN(F_ArrayReverseExt);
TW_ARRAY_BUILTIN(F_ArrayConcat);
TW_ARRAY_BUILTIN(F_ArrayUnion);
TW_ARRAY_BUILTIN(F_ArrayIntersection);

// A stretch of an array: start, then count elements in steps of step (+1 or -1).
struct ArrayWalk {
    int start = 0;
    int count = 0;
    int step = 1;
};
// The walk over len elements from an offset and a length (both reals): a negative
// offset counts from the end, a negative length walks backwards.
ArrayWalk computeIterationValues(int len, double offset, double length);
