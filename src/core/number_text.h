// The shortest decimal text of a double that reads back as the same double: the
// text of script numbers in the object model's ToString.
//
// Digits come from std::to_chars, which yields the shortest round-trip digits and
// correctly rounded fixed-count digits; the layout is the runtime's own.
#pragma once

// Writes the text of *value into buffer (size bytes) with a terminating zero and
// returns a pointer to that zero; null when the buffer is too small. ndigits <= 0
// asks for the shortest round-trip digits, ndigits > 0 for at most that many
// significant digits, correctly rounded. NaN is "NaN", infinities "Infinity" and
// "-Infinity", zeros "0" and "-0".
char* g_dfmt(char* buffer, const double* value, int ndigits, unsigned size);

// Lays out the digits d1..dk (digits to end, no leading or trailing zeros) of the
// value 0.d1..dk x 10^decpt with the given sign: exponent form when decpt < -5 or
// decpt > k + 20, else plain. Returns the end of the text or null when it does not fit.
char* g__fmt_D2A(char* buffer, const char* digits, const char* end, int decpt, int sign, unsigned size);
