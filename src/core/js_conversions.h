// The object model's abstract operations on script values: conversion to a
// primitive, a boolean, a number, text and 32-bit integers; callability; the
// comparisons (==, ===, <, SameValue); and the UTF-8 and UTF-16 helpers they use.
//
// Conversions that may run script code (valueOf, toString of an object) return a
// result code: 0 done, 1 impossible (the caller reports a type error), 2 a script
// exception is unwinding (return at once). Messages go through the runtime error
// reporter; no operation throws a script exception of its own. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class QFObjectBase;

// Hints of ToPrimitive: 0 (and 7, 10) number, 1 string; anything else is the default
// hint (string for class "Date", number otherwise).
enum : int { JS_HINT_NUMBER = 0, JS_HINT_STRING = 1, JS_HINT_DEFAULT = 2 };

// Out (a scratch value: its old contents are released) becomes the primitive: the
// value itself, or the result of the object's valueOf/toString.
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);
// Hint number: valueOf, else NaN (toString is not tried). Hint string: toString, then
// valueOf, else 1. An object value with no object behaves as one without either.
int F_JS_Object_DefaultValue(QFObjectBase* obj, RValue* out, int hint);
bool JS_ToBoolean(const RValue* value);
// out = the value as a number (out's old contents are not released). Text is read
// as script number text (white space, hexadecimal, Infinity, decimal); undefined is
// 0. A hexadecimal value beyond int32, or any with prefer64, stays an int64. Other
// kinds (arrays, pointers, vectors...) leave out untouched.
int F_JS_ToNumber(RValue& out, const RValue& value, bool prefer64);
// Out becomes a new string value (its old contents are not released); numbers are
// written as their shortest round-trip text, -0 as "0". Kinds beyond the script
// language's give "[[unknown]]".
int F_JS_ToString(RValue* out, const RValue* value);
// Out becomes a real: the number truncated to int64 (saturating), low 32 bits.
int F_JS_ToUint32(RValue* out, const RValue* value);
int F_JS_ToInt32(RValue* out, const RValue* value);
double F_JS_ToInteger(const RValue* value);

// True when the real's exponent bits are all ones (infinity or NaN).
bool qfisinf(const RValue* value);
bool F_JS_IsPrimitive(const RValue* value);
bool JS_IsCallable(const RValue* value);
bool JS_IsCallable_Object(const QFObjectBase* obj);

bool JS_SameValue(const RValue* x, const RValue* y);
// Writes 1.0 or 0.0 into out's payload (out's kind stays as the caller set it).
// Values of one kind compare directly (two int32, int64 or reference values by their
// integers); values of other kinds meet only through a string, real, bool or object
// conversion, so an int32 never equals a real.
int JS_Global_abstractEqualityComparison(RValue* out, const RValue* x, const RValue* y);
// Numeric-compatible kinds compare as numbers (so true === 1); two int64 exactly.
bool JS_Global_abstractStrictEqualityComparison(const RValue* x, const RValue* y);
// x < y. Out (a scratch value, not released): the real 1 or 0, or undefined when
// either side is NaN. Texts compare by code point.
int JS_Global_abstractRelationalComparison(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
// The kinds differ and are not both numeric-compatible (real, int32, int64, bool, ref).
bool IsNotCompatibleKind(uint32_t kind1, uint32_t kind2);

// ---------------------------------------------------------------- text helpers

// Code points of UTF-8 text, by the lead byte of each. Continuation bytes are not
// checked; a byte that cannot lead a sequence, and a sequence cut off by the end of
// the text, give U+FFFD.
class CCodepointIterator_UTF8 {
public:
    explicit CCodepointIterator_UTF8(const char* text);
    int GetNext();    // the next code point, advancing past it; 0 at the end
    void Reset();

private:
    const unsigned char* m_start;
    const unsigned char* m_cursor;
    int m_length;     // bytes
};

// Count of UTF-16 units (1 or 2) for the code point; the surrogate pair for those
// of 0x10000 and above.
int CodepointToUTF16(int codepoint, uint16_t* high, uint16_t* low);
// Digit value of c in the radix (either case), or -1.
int getRadixChar(int c, int radix);
bool isValidRadixChar(int c, int radix);
