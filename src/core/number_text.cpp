// The shortest round-trip text of a double, and the runtime's layout of decimal
// digits. std::to_chars generates the digits (shortest round-trip, or a correctly
// rounded fixed count); gdtoa hands them out in a digit string that the layout gives
// back with freedtoa. The usual digit strings live in a few fixed slots, so turning a
// number into text touches no heap.
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/memory_manager.h"

namespace {

// The exact decimal value of any double has at most 767 significant digits; asking
// for more only adds zeros, which the digit string drops anyway.
constexpr int kMaxExactDigits = 768;

// Room for kMaxExactDigits digits in scientific form: "d." + digits + "e-324".
constexpr int kScientificRoom = kMaxExactDigits + 16;

// Copies s (with its zero) to buffer when it fits; returns the zero or null.
char* CopyWord(char* buffer, const char* s, unsigned size)
{
    const size_t n = std::strlen(s);
    if (n >= size) return nullptr;
    std::memcpy(buffer, s, n + 1);
    return buffer + n;
}

// Digit strings of up to kSlotSize - 1 digits (the shortest digits of a double are at
// most 17) take a slot; longer ones (many rounded digits) and any beyond the slots come
// from the heap. Not reentrant: numbers become text on the main thread only, and a
// caller holds a string only until the layout gives it back.
constexpr int kSlotCount = 8;
constexpr size_t kSlotSize = 32;
constexpr size_t kShortTail = 16;   // the digits after the first of the shortest form
alignas(64) char g_digitSlots[kSlotCount][kSlotSize];
unsigned g_freeDigitSlots = (1u << kSlotCount) - 1;

// Room for length digits and their zero; null when no memory is left.
char* TakeDigitString(size_t length)
{
    if (length < kSlotSize && g_freeDigitSlots != 0) {
        const int slot = __builtin_ctz(g_freeDigitSlots);
        g_freeDigitSlots &= g_freeDigitSlots - 1;
        return g_digitSlots[slot];
    }
    // At least a slot's size, so that a short string is filled as a slot is.
    const size_t room = length + 1 > kSlotSize ? length + 1 : kSlotSize;
    return static_cast<char*>(MemoryManager::Alloc(room, __FILE__, __LINE__, false));
}

// A digit string of its own holding s and its zero.
char* DigitStringOf(const char* s, size_t length)
{
    char* text = TakeDigitString(length);
    if (text == nullptr) return nullptr;
    std::memcpy(text, s, length);
    text[length] = '\0';
    return text;
}

// Splits std::to_chars' scientific text "d[.ddd]e(+|-)xx" of a positive finite
// value into a digit string of its significant digits (no trailing zeros) and the
// decimal-point position n of 0.d1d2...dk x 10^n. Returns the digit string and its end
// in *end, or null when no memory is left.
char* SplitScientific(const char* text, const char* textEnd, int* decpt, char** end)
{
    // The exponent is the short tail; look for its 'e' from the end.
    const char* e = textEnd;
    for (const char* p = textEnd; p > text;)
        if (*--p == 'e') {
            e = p;
            break;
        }
    // The digits after "d." up to the 'e', without trailing zeros.
    const char* last = e;
    while (last > text + 2 && last[-1] == '0') --last;
    const size_t more = last > text + 2 ? size_t(last - text - 2) : 0;
    char* digits = TakeDigitString(1 + more);
    if (digits == nullptr) return nullptr;
    digits[0] = text[0];
    // A short tail goes in one fixed copy (the string and text both have the room).
    if (more <= kShortTail)
        std::memcpy(digits + 1, text + 2, kShortTail);
    else
        std::memcpy(digits + 1, text + 2, more);
    digits[1 + more] = '\0';
    *end = digits + 1 + more;

    const char* p = e < textEnd ? e + 1 : textEnd;
    bool negative = false;
    if (p < textEnd && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int exponent = 0;
    for (; p < textEnd; ++p) exponent = exponent * 10 + (*p - '0');
    *decpt = (negative ? -exponent : exponent) + 1;
    return digits;
}

int DecimalLength(uint64_t n)
{
    int length = 1;
    while (n >= 10) {
        n /= 10;
        ++length;
    }
    return length;
}

// The digit string of a positive finite value's significant digits (no trailing zeros)
// and the decimal-point position n of 0.d1d2...dk x 10^n: the shortest round-trip
// digits for ndigits 0, else ndigits correctly rounded. Returns the digit string and
// its end in *end, or null.
char* MagnitudeDigits(double magnitude, int ndigits, int* decpt, char** end)
{
    char text[kScientificRoom];
    std::to_chars_result made;
    if (ndigits == 0) {
        made = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    } else {
        const int precision = (ndigits < kMaxExactDigits ? ndigits : kMaxExactDigits) - 1;
        made = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, precision);
    }
    if (made.ec != std::errc()) return nullptr;
    return SplitScientific(text, made.ptr, decpt, end);
}

// significand x 2^be as a double. A double's own split (53 bits with the hidden bit and
// an exponent in range, or a subnormal's bits at the least exponent) is put together
// bit by bit; anything else goes through ldexp.
double Compose(uint64_t significand, int be)
{
    constexpr uint64_t kHidden = uint64_t(1) << 52;
    uint64_t bits;
    if ((significand >> 52) == 1 && be >= -1074 && be <= 971)
        bits = uint64_t(be + 1075) << 52 | (significand - kHidden);
    else if (be == -1074 && significand < kHidden)
        bits = significand;
    else
        return std::ldexp(double(significand), be);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

const FPI kDoubleFormat = {53, -1074, 971, 1, 0, 14};

}  // namespace

char* g_dfmt(char* buffer, const double* value, int ndigits, unsigned size)
{
    if (ndigits < 0) ndigits = 0;
    if (uint64_t(size) < uint64_t(ndigits) + 10) return nullptr;

    uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t exponentBits = (bits >> 52) & 0x7FF;
    uint64_t significand = bits & ((uint64_t(1) << 52) - 1);

    if (exponentBits == 0x7FF) {
        if (significand != 0) return CopyWord(buffer, "NaN", size);
        return CopyWord(buffer, negative ? "-Infinity" : "Infinity", size);
    }
    if (exponentBits == 0 && significand == 0) return CopyWord(buffer, negative ? "-0" : "0", size);

    int be = -1074;
    if (exponentBits != 0) {
        significand |= uint64_t(1) << 52;
        be = int(exponentBits) - 1075;
    }
    const unsigned words[2] = {unsigned(significand & 0xFFFFFFFFu), unsigned(significand >> 32)};
    int kind = negative ? STRTOG_Normal | STRTOG_Neg : STRTOG_Normal;
    int decpt = 0;
    char* end = nullptr;
    char* digits = gdtoa(&kDoubleFormat, be, words, &kind, ndigits == 0 ? 0 : 2, ndigits, &decpt, &end);
    if (digits == nullptr) return nullptr;
    return g__fmt_D2A(buffer, digits, end, decpt, negative ? 1 : 0, size);
}

char* gdtoa(const FPI*, int be, const unsigned* bits, int* kindp, int mode, int ndigits, int* decpt, char** rve)
{
    const int kind = kindp != nullptr ? (*kindp & ~STRTOG_Neg) : STRTOG_Normal;
    char* text = nullptr;
    char* end = nullptr;
    int point = 1;
    if (kind == STRTOG_Infinite || kind == STRTOG_NaN) {
        const char* word = kind == STRTOG_NaN ? "NaN" : "Infinity";
        const size_t length = std::strlen(word);
        text = DigitStringOf(word, length);
        end = text != nullptr ? text + length : nullptr;
        point = 9999;
    } else {
        const uint64_t significand = bits != nullptr ? uint64_t(bits[0]) | uint64_t(bits[1]) << 32 : 0;
        const double magnitude = kind == STRTOG_Zero ? 0.0 : Compose(significand, be);
        if (magnitude == 0.0) {
            text = DigitStringOf("0", 1);
            end = text != nullptr ? text + 1 : nullptr;
        } else {
            text = MagnitudeDigits(magnitude, mode == 0 || ndigits < 1 ? (mode == 0 ? 0 : 1) : ndigits, &point, &end);
        }
    }
    if (text == nullptr) return nullptr;
    if (decpt != nullptr) *decpt = point;
    if (rve != nullptr) *rve = end;
    return text;
}

void freedtoa(char* digits)
{
    const uintptr_t offset = uintptr_t(digits) - uintptr_t(g_digitSlots);
    if (offset < sizeof g_digitSlots) {
        g_freeDigitSlots |= 1u << (offset / kSlotSize);
        return;
    }
    if (digits != nullptr) MemoryManager::Free(digits);
}

namespace {

char* LayOutDigits(char* buffer, const char* digits, const char* end, int decpt, int sign, unsigned size)
{
    const long k = end - digits;
    if (k < 1 || uint64_t(size) < uint64_t(k) + 6) return nullptr;

    // The whole length first: one check against the room instead of one per byte.
    const bool exponentForm = decpt < -5 || decpt > k + 20;
    const int64_t e = int64_t(decpt) - 1;
    const uint64_t eMagnitude = uint64_t(e >= 0 ? e : -e);
    int64_t length = sign ? 1 : 0;
    if (exponentForm)
        length += k + (k > 1 ? 1 : 0) + 2 + DecimalLength(eMagnitude);
    else if (decpt <= 0)
        length += 2 - int64_t(decpt) + k;
    else if (decpt < k)
        length += k + 1;
    else
        length += decpt;
    if (length >= int64_t(size)) return nullptr;

    char* b = buffer;
    if (sign) *b++ = '-';
    if (exponentForm) {
        *b++ = digits[0];
        if (k > 1) {
            *b++ = '.';
            std::memcpy(b, digits + 1, size_t(k - 1));
            b += k - 1;
        }
        *b++ = 'e';
        *b++ = e >= 0 ? '+' : '-';
        const int n = DecimalLength(eMagnitude);
        uint64_t rest = eMagnitude;
        for (int i = n - 1; i >= 0; --i) {
            b[i] = char('0' + rest % 10);
            rest /= 10;
        }
        b += n;
    } else if (decpt <= 0) {
        *b++ = '0';
        *b++ = '.';
        std::memset(b, '0', size_t(-decpt));
        b += -decpt;
        std::memcpy(b, digits, size_t(k));
        b += k;
    } else if (decpt < k) {
        std::memcpy(b, digits, size_t(decpt));
        b += decpt;
        *b++ = '.';
        std::memcpy(b, digits + decpt, size_t(k - decpt));
        b += k - decpt;
    } else {
        std::memcpy(b, digits, size_t(k));
        b += k;
        std::memset(b, '0', size_t(decpt - k));
        b += decpt - k;
    }
    *b = '\0';
    return b;
}

}  // namespace

char* g__fmt_D2A(char* buffer, char* digits, char* end, int decpt, int sign, unsigned size)
{
    char* text = LayOutDigits(buffer, digits, end, decpt, sign, size);
    freedtoa(digits);   // given back whether the text was written or not
    return text;
}
