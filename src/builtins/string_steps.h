// Character stepping, decoding and encoding of the string built-ins (their string
// result helper is script/builtin_args.h's SetStringResult).
//
// A character's length comes from its first byte alone (1 below 0x80; 4 for
// 11110xxx; else 3 when bit 5 is set; else 2), so stray continuation bytes step like
// lead bytes. Nothing is validated, but no step or decode passes the terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/rvalue.h"

inline int CharStepLength(unsigned char b)
{
    if (b < 0x80) return 1;
    if ((b & 0xF8) == 0xF0) return 4;
    return (b & 0x20) != 0 ? 3 : 2;
}

inline bool IsContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// The next character start; the terminator itself is never stepped over.
inline const char* NextChar(const char* p)
{
    if (*p == '\0') return p;
    const int n = CharStepLength(static_cast<unsigned char>(*p));
    ++p;
    for (int i = 1; i < n && *p != '\0'; ++i) ++p;
    return p;
}

// The code point of the character at p; bytes missing before the terminator read as 0.
inline int CodePointAt(const char* p)
{
    const unsigned char b0 = static_cast<unsigned char>(p[0]);
    const int n = CharStepLength(b0);
    if (n == 1) return b0;
    unsigned char b[3] = {0, 0, 0};
    for (int i = 1; i < n; ++i) {
        b[i - 1] = static_cast<unsigned char>(p[i]);
        if (b[i - 1] == 0) break;
    }
    if (n == 4) return (b0 & 7) << 18 | (b[0] & 0x3F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    if (n == 3) return (b0 & 0x0F) << 12 | (b[0] & 0x3F) << 6 | (b[1] & 0x3F);
    return (b0 & 0x1F) << 6 | (b[0] & 0x3F);
}

// Writes c (taken unsigned, unchecked) as 1 to 4 bytes; returns the count.
inline int EncodeCodePoint(uint32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | c >> 6);
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | c >> 12);
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((c >> 18) & 7));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// Characters of a text: its bytes that are not continuation bytes.
int CharCount(const char* text);

// Skips up to n characters; *skipped tells how many were (fewer at the end of the text).
const char* SkipChars(const char* p, int64_t n, int64_t* skipped);
