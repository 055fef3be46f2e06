// The digest and encoding built-ins: base64 of texts, MD5 and SHA-1 of texts (as
// UTF-8 bytes or as 16-bit units) and of files. Relies on the core's MD5 and
// SHA-1, data/base64.h and the load/save layer.
//
// The 16-bit unit form gives a character above U+FFFF as its low 16 bits and then
// the bits above (not a surrogate pair): stored digests depend on that form.
#pragma once

#include <cstdint>

// Units of the 16-bit unit form of a UTF-8 text.
int CountNum16BitChars(const char* text);
// Writes the units and a terminating zero unit (count is not used).
void ConvertQFWCharToUint16(const char* text, int count, uint16_t* out);

// The eight digest rows; part of the platform's rows (InitQuenforFunctions).
void InitDigestFunctions();
