// The object model's conversions of script values.
//
// Not done yet: ToPrimitive and the conversions of objects other than
// instances, which come with the object model.
#pragma once

struct RValue;
class QFObjectBase;

// out = the value as a number; text is read as the object model reads it
// (white space, hexadecimal, Infinity, decimal). prefer64: a hexadecimal
// value outside 32 bits stays an int64. Returns 0, or 1/2 when an object
// conversion fails or throws.
int F_JS_ToNumber(RValue& out, const RValue& value, bool prefer64);

bool JS_IsCallable_Object(const QFObjectBase* obj);
