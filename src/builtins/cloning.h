// Deep copies of script values: variable_clone and the variable copy of instance
// copying. Arrays, structs and methods are copied to a depth; shared references stay
// shared and cycles stay closed; methods bound to a copied object are rebound to its
// copy.
//
// Relies on the array and object model, Variable_SetValue_Direct and the variable
// tables. Main thread only: one top-level copy at a time.
#pragma once

#include <unordered_map>

struct RValue;
class CInstance;
class QFObjectBase;

void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

using CloneObjectMap = std::unordered_map<QFObjectBase*, QFObjectBase*>;

// Copies source into result (which must hold nothing) with depth levels of
// containers below the outermost still copied; a negative depth shares.
void Variable_Clone(RValue* result, CInstance* self, CInstance* other, const RValue* source, int depth,
                    CloneObjectMap& objects);

// Copies every variable of src into dst with depth levels of containers copied,
// taking value slots from allocate; methods bound to src are bound to dst.
void InstanceCopyAllVariables(QFObjectBase* dst, QFObjectBase* src, int depth, RValue* (*allocate)());
