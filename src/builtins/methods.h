// The method built-ins beside method itself (function_method.h): a method's
// function id and bound target, calls with arguments from an array, and the
// compiled-code entry that makes a method.
#pragma once

struct RValue;
class CInstance;
class QFRValue;

void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodGetObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The function id of a method value: 100,000 + a script's index, a built-in's index,
// or -1 when it names none (or the value is no method).
int MethodGetIndex(const RValue& value);

// The compiled-code entry of method: it makes no method and gives back its target.
const QFRValue& QFTWS_method(CInstance* self, const QFRValue& target, const QFRValue& function);
