// The method built-in and the services of method values the core relies on.
#pragma once

struct RValue;
class CInstance;
class QFObjectBase;

// method(self, function): the result becomes a method value of the function
// bound to self. The function is a method value, a built-in index, a script id
// (100,000 to 500,000) or an extension function id (above 500,000). A script's
// method (class "method") calls its compiled function and takes the script's
// static struct as its prototype for new. Built-ins and extension functions
// without a self share one cached method per function number. A number that
// names nothing gives an object value without an object.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The shared prototype of method values, made on first use and kept alive by
// the global container.
QFObjectBase* GetMethodPrototype();
