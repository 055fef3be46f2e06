// Base64 (RFC 4648 standard alphabet, "=" padding) and percent-encoding of texts,
// and two small in-place text helpers. Relies on the memory manager and QFError.
#pragma once

#include <cstddef>

// Writes the text, and a terminating zero when room is left for it. When the text
// itself would not fit in room bytes the error is reported and nothing is written.
void base64_encode(const char* bytes, unsigned int count, char* out, unsigned long room);
// Decodes up to the first "=" or character outside the alphabet; at most room
// bytes are written, and with terminate a zero byte after them when room remains.
// Returns the bytes written.
size_t base64_decode(const char* text, unsigned long room, char* out, bool terminate);
// Bytes the text decodes to; below 1 when none.
int base64_decoded_length(const char* text);
// A new text (QFFree it) with every byte but letters, digits and "-._~" as "%XX";
// null for an empty or missing text.
char* urlEncode(const char* text);
// The scrambled text unscrambled into the next of four rotating 4 KB areas.
char* DecodeString(char* text);
char* RemoveQuotes(char* text);   // every double quote becomes a space, in place
