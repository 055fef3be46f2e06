// The shortest decimal text of a double that reads back as the same double: the
// text of script numbers in the object model's ToString.
//
// Digits come from std::to_chars, which yields the shortest round-trip digits and
// correctly rounded fixed-count digits; the layout is the runtime's own. The digit
// strings live in a small fixed pool shared without locks: numbers become text on the
// main thread only.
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
// digits is a string of gdtoa, given back (freedtoa) whether the text fits or not.
char* g__fmt_D2A(char* buffer, char* digits, char* end, int decpt, int sign, unsigned size);

// The description of a binary floating-point format handed to the digit generator:
// significand bits, least and greatest exponent, rounding (1: to nearest), sudden
// underflow, and the largest integer exponent.
struct FPI {
    int nbits;
    int emin;
    int emax;
    int rounding;
    int sudden_underflow;
    int int_max;
};

// Kinds of the value handed to gdtoa, with STRTOG_Neg or-ed in for a negative one.
enum {
    STRTOG_Zero = 0,
    STRTOG_Normal = 1,
    STRTOG_Denormal = 2,
    STRTOG_Infinite = 3,
    STRTOG_NaN = 4,
    STRTOG_Neg = 0x08,
};

// The decimal digits of the magnitude bits × 2^be (bits: the significand as 32-bit
// words, least significant first): mode 0 the shortest digits that read back as the
// same double, mode 2 at most ndigits (at least 1) correctly rounded. *decpt receives
// the decimal-point position n of 0.d1d2...dk × 10^n and *rve the end of the digits.
// Zero gives "0" at position 1; an infinite or NaN kind gives "Infinity" or "NaN" at
// position 9999. The text is given back with freedtoa (g__fmt_D2A does so); null when
// no memory is left.
char* gdtoa(const FPI* fpi, int be, const unsigned* bits, int* kindp, int mode, int ndigits, int* decpt, char** rve);
// Gives back a digit string of gdtoa.
void freedtoa(char* digits);
