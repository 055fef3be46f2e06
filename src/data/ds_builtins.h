// The data-structure built-ins, for the registration (ds_tables.cpp) and for the
// native calls that run them on behalf of other subsystems. Each has the built-in
// signature; the tables of names, functions and argument counts are in ds_tables.cpp.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_tables.h"

class CInstance;

#define DS_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

DS_BUILTIN(F_DsSetPrecision);
DS_BUILTIN(F_DsExists);

DS_BUILTIN(F_DsStackCreate); DS_BUILTIN(F_DsStackDestroy); DS_BUILTIN(F_DsStackClear); DS_BUILTIN(F_DsStackCopy);
DS_BUILTIN(F_DsStackSize); DS_BUILTIN(F_DsStackEmpty); DS_BUILTIN(F_DsStackPush); DS_BUILTIN(F_DsStackPop);
DS_BUILTIN(F_DsStackTop); DS_BUILTIN(F_DsStackWrite); DS_BUILTIN(F_DsStackRead);

DS_BUILTIN(F_DsQueueCreate); DS_BUILTIN(F_DsQueueDestroy); DS_BUILTIN(F_DsQueueClear); DS_BUILTIN(F_DsQueueCopy);
DS_BUILTIN(F_DsQueueSize); DS_BUILTIN(F_DsQueueEmpty); DS_BUILTIN(F_DsQueueEnqueue); DS_BUILTIN(F_DsQueueDequeue);
DS_BUILTIN(F_DsQueueHead); DS_BUILTIN(F_DsQueueTail); DS_BUILTIN(F_DsQueueWrite); DS_BUILTIN(F_DsQueueRead);

DS_BUILTIN(F_DsListCreate); DS_BUILTIN(F_DsListDestroy); DS_BUILTIN(F_DsListClear); DS_BUILTIN(F_DsListCopy);
DS_BUILTIN(F_DsListSize); DS_BUILTIN(F_DsListEmpty); DS_BUILTIN(F_DsListAdd); DS_BUILTIN(F_DsListInsert);
DS_BUILTIN(F_DsListReplace); DS_BUILTIN(F_DsListDelete); DS_BUILTIN(F_DsListFindIndex); DS_BUILTIN(F_DsListFindValue);
DS_BUILTIN(F_DsListIsMap); DS_BUILTIN(F_DsListIsList); DS_BUILTIN(F_DsListMarkAsList); DS_BUILTIN(F_DsListMarkAsMap);
DS_BUILTIN(F_DsListSort); DS_BUILTIN(F_DsListShuffle); DS_BUILTIN(F_DsListWrite); DS_BUILTIN(F_DsListRead);
DS_BUILTIN(F_DsListSet); DS_BUILTIN(F_DsListSetPost); DS_BUILTIN(F_DsListSetPre);

DS_BUILTIN(F_DsMapCreate); DS_BUILTIN(F_DsMapDestroy); DS_BUILTIN(F_DsMapClear); DS_BUILTIN(F_DsMapCopy);
DS_BUILTIN(F_DsMapSize); DS_BUILTIN(F_DsMapEmpty); DS_BUILTIN(F_DsMapAdd); DS_BUILTIN(F_DsMapSet);
DS_BUILTIN(F_DsMapSetPre); DS_BUILTIN(F_DsMapSetPost); DS_BUILTIN(F_DsMapAddList); DS_BUILTIN(F_DsMapAddMap);
DS_BUILTIN(F_DsMapReplace); DS_BUILTIN(F_DsMapReplaceList); DS_BUILTIN(F_DsMapReplaceMap); DS_BUILTIN(F_DsMapDelete);
DS_BUILTIN(F_DsMapExists); DS_BUILTIN(F_DsMapKeysToArray); DS_BUILTIN(F_DsMapValuesToArray);
DS_BUILTIN(F_DsMapFindValue); DS_BUILTIN(F_DsMapIsMap); DS_BUILTIN(F_DsMapIsList); DS_BUILTIN(F_DsMapFindPrevious);
DS_BUILTIN(F_DsMapFindNext); DS_BUILTIN(F_DsMapFindFirst); DS_BUILTIN(F_DsMapFindLast); DS_BUILTIN(F_DsMapWrite);
DS_BUILTIN(F_DsMapRead);

DS_BUILTIN(F_DsPriorityCreate); DS_BUILTIN(F_DsPriorityDestroy); DS_BUILTIN(F_DsPriorityClear);
DS_BUILTIN(F_DsPriorityCopy); DS_BUILTIN(F_DsPrioritySize); DS_BUILTIN(F_DsPriorityEmpty); DS_BUILTIN(F_DsPriorityAdd);
DS_BUILTIN(F_DsPriorityChangePriority); DS_BUILTIN(F_DsPriorityFindPriority); DS_BUILTIN(F_DsPriorityDeleteValue);
DS_BUILTIN(F_DsPriorityDeleteMin); DS_BUILTIN(F_DsPriorityFindMin); DS_BUILTIN(F_DsPriorityDeleteMax);
DS_BUILTIN(F_DsPriorityFindMax); DS_BUILTIN(F_DsPriorityWrite); DS_BUILTIN(F_DsPriorityRead);

DS_BUILTIN(F_DsGridCreate); DS_BUILTIN(F_DsGridDestroy); DS_BUILTIN(F_DsGridCopy); DS_BUILTIN(F_DsGridResize);
DS_BUILTIN(F_DsGridWidth); DS_BUILTIN(F_DsGridHeight); DS_BUILTIN(F_DsGridClear); DS_BUILTIN(F_DsGridSet_debug);
DS_BUILTIN(F_DsGridSet_release); DS_BUILTIN(F_DsGridSetPre); DS_BUILTIN(F_DsGridSetPost); DS_BUILTIN(F_DsGridAdd);
DS_BUILTIN(F_DsGridMultiply); DS_BUILTIN(F_DsGridSetRegion); DS_BUILTIN(F_DsGridAddRegion);
DS_BUILTIN(F_DsGridMultiplyRegion); DS_BUILTIN(F_DsGridSetDisk); DS_BUILTIN(F_DsGridAddDisk);
DS_BUILTIN(F_DsGridMultiplyDisk); DS_BUILTIN(F_DsGridSetGridRegion); DS_BUILTIN(F_DsGridAddGridRegion);
DS_BUILTIN(F_DsGridMultiplyGridRegion); DS_BUILTIN(F_DsGridGet_debug); DS_BUILTIN(F_DsGridGet_release);
DS_BUILTIN(F_DsGridGetSum); DS_BUILTIN(F_DsGridGetMax); DS_BUILTIN(F_DsGridGetMin); DS_BUILTIN(F_DsGridGetMean);
DS_BUILTIN(F_DsGridGetDiskSum); DS_BUILTIN(F_DsGridGetDiskMax); DS_BUILTIN(F_DsGridGetDiskMin);
DS_BUILTIN(F_DsGridGetDiskMean); DS_BUILTIN(F_DsGridValueExists); DS_BUILTIN(F_DsGridValueX); DS_BUILTIN(F_DsGridValueY);
DS_BUILTIN(F_DsGridValueDiskExists); DS_BUILTIN(F_DsGridValueDiskX); DS_BUILTIN(F_DsGridValueDiskY);
DS_BUILTIN(F_DsGridShuffle); DS_BUILTIN(F_DsGridWrite); DS_BUILTIN(F_DsGridRead); DS_BUILTIN(F_DsGridSort);
DS_BUILTIN(F_DsGridToMpGrid);

#undef DS_BUILTIN

// Compiled-code entries.
void QFTWS_ds_stack_create(RValue& result);
void QFTWS_ds_stack_push(int count, RValue** args);
void QFTWS_ds_grid_create(RValue& result, int width, int height);
void QFTWS_ds_grid_set(int id, int x, int y, const RValue* value);
void QFTWS_ds_grid_get(RValue& result, int id, int x, int y);
bool QFTWS_ds_map_add(int id, const RValue* key, const RValue* value);

// ---------------------------------------------------------------- helpers of the built-ins

int QFGetRefDS(RValue* args, int i, int32_t refType, int count, void* const* slots);
// The structure named by argument i, validated against its table; null after a
// reported (and suppressed) error.
template <class T> T* DSArgument(RValue* args, int i, int32_t refType, DSTable<T>& table, int* idOut = nullptr)
{
    const int count = table.Count();   // before the slots: see DSTable
    const int id = QFGetRefDS(args, i, refType, count, reinterpret_cast<void* const*>(table.Slots()));
    if (idOut != nullptr) *idOut = id;
    return table.Get(id);
}

// The id an argument names: a reference's index, else the value as a 32-bit integer.
int RefIndexOf(const RValue& value);
// result becomes a handle of the reference type and id.
void DSSetHandle(RValue& result, int32_t refType, int id);
// result becomes a string of the text, which is freed.
void DSResultText(RValue& result, char* text);
// A copy of value with the nested marks cleared.
void DSCopyUnmarked(RValue& result, const RValue* value);
