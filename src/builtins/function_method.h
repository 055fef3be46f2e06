// The method built-in and the services of method values the core relies on.
#pragma once

struct RValue;
class CInstance;
class QFObjectBase;

// method(self, function): the result becomes a method value of the function
// bound to self. Built-in functions without a self share one cached method
// per function number.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The shared prototype of method values, made on first use and kept alive by
// the global container.
QFObjectBase* GetMethodPrototype();

// Copies every variable of src into dst, taking value slots from allocate.
void InstanceCopyAllVariables(QFObjectBase* dst, QFObjectBase* src, int unused, RValue* (*allocate)());
