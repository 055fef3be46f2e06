// UTF-8 text helpers. Relies on the C library's wide lower-case mapping (through a
// C.UTF-8 locale object) for utf8_stricmp.
#include "core/utf8.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <wctype.h>

static_assert(std::endian::native == std::endian::little, "the word count reads bytes low first");

namespace {

constexpr int kReplacement = 0xFFFD;              // a character cut short by the terminator

using Bytes = const unsigned char*;

int LeadSize(unsigned b0)
{
    if (b0 < 0x80)
        return 1;
    if ((b0 & 0xF8) == 0xF0)
        return 4;
    return (b0 & 0x20) ? 3 : 2;
}

// The code point at p; size gets the bytes it takes, never reaching past a zero byte.
int Decode(Bytes p, int& size)
{
    const unsigned b0 = p[0];
    const int n = LeadSize(b0);
    for (int i = 1; i < n; ++i) {
        if (p[i] == 0) {
            size = i;
            return kReplacement;
        }
    }
    size = n;
    switch (n) {
    case 1:
        return int(b0);
    case 2:
        return int(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
    case 3:
        return int(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    default:
        return int(((b0 & 7) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
    }
}

// ---------------------------------------------------------------- word-at-a-time count

using Word = uint64_t __attribute__((may_alias));
constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Bytes of the form 10xxxxxx among those whose bit is set in mask (one high bit per byte).
unsigned ContinuationBytes(uint64_t word, uint64_t mask)
{
    const uint64_t marks = word & ~(word << 1) & mask;    // bit 7 set, bit 6 clear
    return unsigned(((marks >> 7) * kLowBits) >> 56);      // sum of the per-byte 0/1s
}

// Reads bytewise up to an 8-byte boundary, then whole aligned words up to and including
// the one that holds the terminator. Such a word never crosses a page, so the bytes past
// the terminator cannot fault; but AddressSanitizer checks all eight bytes of each load
// and would report those that lie past the end of the block, so this one function is left
// uninstrumented (and not inlined, so that it stays so). Every byte it counts is checked
// to be before the terminator.
__attribute__((noinline, no_sanitize_address)) size_t CountCodePoints(const char* text)
{
    Bytes p = reinterpret_cast<Bytes>(text);
    size_t count = 0;
    for (; reinterpret_cast<uintptr_t>(p) & 7; ++p) {
        if (*p == 0)
            return count;
        count += (*p & 0xC0) != 0x80;
    }
    for (;; p += 8) {
        const uint64_t word = *reinterpret_cast<const Word*>(p);
        // Exact for the lowest zero byte, which is all that is needed.
        const uint64_t zeros = (word - kLowBits) & ~word & kHighBits;
        if (zeros == 0) {
            count += 8 - ContinuationBytes(word, kHighBits);
            continue;
        }
        const unsigned before = unsigned(std::countr_zero(zeros)) >> 3;   // bytes before the terminator
        const uint64_t keep = kHighBits & ((uint64_t(1) << (before * 8)) - 1);
        return count + before - ContinuationBytes(word, keep);
    }
}

// The process keeps the "C" locale, whose wide mapping covers ASCII only; a C.UTF-8
// locale object gives the full simple case mapping without touching the global locale.
wint_t LowerCase(int ch)
{
    static const locale_t s_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    const wint_t c = wint_t(ch);
    return s_locale ? towlower_l(c, s_locale) : towlower(c);
}

}  // namespace

// ---------------------------------------------------------------- characters

int utf8_char_size(int ch)
{
    const uint32_t c = uint32_t(ch);
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

int utf8_char_size(const char* position)
{
    return LeadSize(static_cast<unsigned char>(*position));
}

int utf8_get_char(const char* position)
{
    int size;
    return Decode(reinterpret_cast<Bytes>(position), size);
}

int utf8_extract_char(const char*& cursor)
{
    int size;
    const int ch = Decode(reinterpret_cast<Bytes>(cursor), size);
    cursor += size;
    return ch;
}

void utf8_next_char(const char*& cursor)
{
    utf8_extract_char(cursor);
}

int utf8_set_char(char* buffer, int ch)
{
    const uint32_t c = uint32_t(ch);
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 7));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

void utf8_add_char(char*& cursor, int ch)
{
    cursor += utf8_set_char(cursor, ch);
}

// ---------------------------------------------------------------- texts

int utf8_strlen(const char* text)
{
    return int(CountCodePoints(text));
}

char* utf8_strcpy(char* destination, const char* text)
{
    return std::strcpy(destination, text);
}

int utf8_strcmp(const char* a, const char* b)
{
    for (;;) {
        const int ca = utf8_extract_char(a);
        const int cb = utf8_extract_char(b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int utf8_stricmp(const char* a, const char* b)
{
    for (;;) {
        const int ca = utf8_extract_char(a);
        const int cb = utf8_extract_char(b);
        if (LowerCase(ca) != LowerCase(cb) || ca == 0)
            return ca - cb;
    }
}

int utf8_strncmp(const char* a, const char* b, int n)
{
    for (int pairs = 1;; ++pairs) {
        const int ca = utf8_extract_char(a);
        const int cb = utf8_extract_char(b);
        if (ca != cb || ca == 0 || pairs >= n)
            return ca - cb;
    }
}

const char* utf8_strstr(const char* text, const char* part)
{
    if (*part == 0 || *text == 0)
        return nullptr;
    const int count = utf8_strlen(part);
    for (const char* p = text; *p; utf8_next_char(p))
        if (utf8_strncmp(p, part, count) == 0)
            return p;
    return nullptr;
}

const char* utf8_strrchr(const char* text, int a, int b)
{
    const char* p = text + std::strlen(text);
    for (;;) {
        const int ch = utf8_get_char(p);
        if (ch == a || ch == b)
            return p;
        if (p == text)
            return nullptr;
        // Back to the previous lead byte: a continuation byte read as a lead byte would
        // decode to some unrelated code point.
        do
            --p;
        while (p > text && (static_cast<unsigned char>(*p) & 0xC0) == 0x80);
    }
}

bool utf8_is_space(const char* position)
{
    const int ch = utf8_get_char(position);
    switch (ch) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680: case 0x180E:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x2060:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return ch >= 0x2000 && ch <= 0x200D;
    }
}
