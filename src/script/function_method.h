// The method built-in and the services of method values the core relies on.
#pragma once

struct RValue;
class CInstance;
class CScriptRef;
class QFObjectBase;

// method(target, function): the result becomes a method value of the function
// bound to the target: undefined for none, an object, or a number resolved as a with
// statement's target (-1 self, -2 other, -3 the first instance, -5 global, an
// instance id or an object's first instance; -16 none; one naming nothing is
// reported). The function is a method value (a script's gives a new method of that
// script; a built-in's or extension's is given back unchanged) or a function id: a
// built-in index, a script's compile index below 100,000, a script id (100,000 on)
// or an extension function id (above 500,000); an id with bit 24 set gives
// undefined, one naming nothing below 500,000 an object value without an object.
// A script's method (class "method") calls its compiled function and takes the
// script's static struct as its prototype for new. Unbound methods made from an id
// are cached per id and shared.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// A new method that calls what from calls, bound to target: the copy of variables
// gives it in place of a method bound to the struct copied from (method() gives a
// built-in's method back unchanged).
CScriptRef* MethodBoundTo(const CScriptRef* from, QFObjectBase* target);

// The shared prototype of method values, made on first use and kept alive by
// the global container.
QFObjectBase* GetMethodPrototype();
