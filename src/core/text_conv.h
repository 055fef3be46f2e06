// Small text helpers: integer to text in any radix, in-place case change of ASCII
// letters, and widening and narrowing between byte texts and 16-bit unit texts.
// The converted texts come from the memory manager; free them with MemoryManager::Free.
#pragma once

#include <cstdint>

// Writes value in radix 2 to 36 (lower-case digits, leading '-') and returns buffer,
// which must hold 34 bytes; any other radix writes an empty text.
char* _itoa(int value, char* buffer, int radix);

char* strlwr(char* text);                         // ASCII letters only; returns text
char* strupr(char* text);

// One unit per byte, sign-widened (0x80 becomes 0xFF80), ended by a 0 unit.
uint16_t* ASCIIToUnicode(const char* text);
// One byte per unit (its low byte), ended by a terminator.
char* UnicodeToASCII(const uint16_t* text);
