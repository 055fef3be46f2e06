// The byte form of one script value inside a stream, as the text forms of the data
// structures carry it: a 32-bit kind, then the payload (reals and bools 8 bytes,
// strings a counted text, arrays a count and whole values, pointers, int64 and
// references 8 bytes, int32 4 bytes, undefined nothing). Four versions are read:
// 0 the current form, 3 and 2 two older array forms, 1 the legacy (kind, double,
// string) record. Relies on CStream and the array records of the core.
//
// A stream that ends early reads zeros for the missing numbers, so a cut-short value
// becomes zero or empty. Counts (text lengths, array counts) are checked against the
// bytes left, and one that is negative or more than the rest can supply is refused,
// so a damaged text never allocates for or reads past its bytes.
#pragma once

class CStream;
struct RValue;

// Appends the value's byte form. Kinds without one write their kind alone, with a
// line on the debug console.
void WriteValue(CStream* stream, const RValue* value);

// Reads one value of the version at the stream's position into value (whose old
// contents are released). False when a count is negative or more than the rest can
// hold, or arrays nest too deep; value is then undefined.
bool ReadValue(RValue* value, CStream* stream, int version);
