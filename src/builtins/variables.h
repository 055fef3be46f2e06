// Variable and struct built-ins: globals, instance and struct members by name or slot
// id, member names and counts, removal, walks over members, slot ids of names, and
// static structs.
//
// Relies on the slot-id variable model (script/variable_access.h, code_variable.h),
// the variable tables of script objects and the with-iterator's target resolution.
#pragma once

struct RValue;
class CInstance;

#define TW_VARIABLE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_VARIABLE_BUILTIN(F_VariableGlobalExists);
TW_VARIABLE_BUILTIN(F_VariableGlobalGet);
TW_VARIABLE_BUILTIN(F_VariableGlobalSet);
TW_VARIABLE_BUILTIN(F_VariableInstanceExists);
TW_VARIABLE_BUILTIN(F_VariableInstanceExistsFromHash);
TW_VARIABLE_BUILTIN(F_VariableInstanceGet);
TW_VARIABLE_BUILTIN(F_VariableInstanceGetFromHash);
TW_VARIABLE_BUILTIN(F_VariableInstanceSet);
TW_VARIABLE_BUILTIN(F_VariableInstanceSetFromHash);
TW_VARIABLE_BUILTIN(F_VariableInstanceSetPre);
TW_VARIABLE_BUILTIN(F_VariableInstanceSetPost);
TW_VARIABLE_BUILTIN(F_VariableInstanceGetNames);
TW_VARIABLE_BUILTIN(F_VariableInstanceNamesCount);
TW_VARIABLE_BUILTIN(F_VariableInstanceRemove);
TW_VARIABLE_BUILTIN(F_VariableInstanceRemoveFromHash);
TW_VARIABLE_BUILTIN(F_VariableInstanceForeach);
TW_VARIABLE_BUILTIN(F_VariableGetHash);
TW_VARIABLE_BUILTIN(F_StaticGet);
TW_VARIABLE_BUILTIN(F_StaticSet);

// Entries for compiled code: variable_struct_set and variable_struct_remove.
void QFTWS_variable_struct_set(CInstance* self, CInstance* other, RValue& target, const char* name, RValue& value);
void QFTWS_variable_struct_remove(CInstance* self, CInstance* other, RValue& target, const char* name);
