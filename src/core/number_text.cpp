// The shortest round-trip text of a double, and the runtime's layout of decimal
// digits. std::to_chars generates the digits (shortest round-trip, or a correctly
// rounded fixed count); everything works in the caller's buffer and on the stack, so
// no conversion touches the heap, and no state is kept between calls.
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

// Splits std::to_chars' scientific text "d[.ddd]e(+|-)xx" of a positive finite
// value into its significant digits (no trailing zeros) and the decimal-point
// position n of 0.d1d2...dk x 10^n. Returns the end of the digits.
char* SplitScientific(const char* text, const char* textEnd, char* digits, int* decpt)
{
    // The exponent is the short tail; look for its 'e' from the end.
    const char* e = textEnd;
    for (const char* p = textEnd; p > text;)
        if (*--p == 'e') {
            e = p;
            break;
        }
    char* d = digits;
    *d++ = text[0];
    if (e - text > 2) {  // "d." and more digits
        std::memcpy(d, text + 2, size_t(e - text - 2));
        d += e - text - 2;
    }
    while (d > digits + 1 && d[-1] == '0') --d;
    *d = '\0';

    const char* p = e < textEnd ? e + 1 : textEnd;
    bool negative = false;
    if (p < textEnd && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int exponent = 0;
    for (; p < textEnd; ++p) exponent = exponent * 10 + (*p - '0');
    *decpt = (negative ? -exponent : exponent) + 1;
    return d;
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

// The significant digits of a positive finite value (no trailing zeros) and the
// decimal-point position n of 0.d1d2...dk x 10^n: the shortest round-trip digits for
// ndigits 0, else ndigits correctly rounded. Returns the end of the digits, or null.
char* MagnitudeDigits(double magnitude, int ndigits, char* digits, int* decpt)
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
    return SplitScientific(text, made.ptr, digits, decpt);
}

}  // namespace

char* g_dfmt(char* buffer, const double* value, int ndigits, unsigned size)
{
    if (ndigits < 0) ndigits = 0;
    if (uint64_t(size) < uint64_t(ndigits) + 10) return nullptr;

    uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t exponentBits = (bits >> 52) & 0x7FF;
    const uint64_t significand = bits & ((uint64_t(1) << 52) - 1);

    if (exponentBits == 0x7FF) {
        if (significand != 0) return CopyWord(buffer, "NaN", size);
        return CopyWord(buffer, negative ? "-Infinity" : "Infinity", size);
    }
    if (exponentBits == 0 && significand == 0) return CopyWord(buffer, negative ? "-0" : "0", size);

    double magnitude;
    const uint64_t magnitudeBits = bits & ~(uint64_t(1) << 63);
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);

    char digits[kMaxExactDigits + 1];
    int decpt = 0;
    const char* digitsEnd = MagnitudeDigits(magnitude, ndigits, digits, &decpt);
    if (digitsEnd == nullptr) return nullptr;
    return g__fmt_D2A(buffer, digits, digitsEnd, decpt, negative ? 1 : 0, size);
}

char* gdtoa(const FPI*, int be, const unsigned* bits, int* kindp, int mode, int ndigits, int* decpt, char** rve)
{
    const int kind = kindp != nullptr ? (*kindp & ~STRTOG_Neg) : STRTOG_Normal;
    char digits[kMaxExactDigits + 1];
    const char* end = digits;
    int point = 1;
    if (kind == STRTOG_Infinite || kind == STRTOG_NaN) {
        std::strcpy(digits, kind == STRTOG_NaN ? "NaN" : "Infinity");
        end = digits + std::strlen(digits);
        point = 9999;
    } else {
        const uint64_t significand = bits != nullptr ? uint64_t(bits[0]) | uint64_t(bits[1]) << 32 : 0;
        const double magnitude = std::ldexp(double(significand), be);
        if (kind == STRTOG_Zero || magnitude == 0.0) {
            digits[0] = '0';
            end = digits + 1;
        } else {
            end = MagnitudeDigits(magnitude, mode == 0 || ndigits < 1 ? (mode == 0 ? 0 : 1) : ndigits, digits, &point);
            if (end == nullptr) return nullptr;
        }
    }
    const size_t length = size_t(end - digits);
    auto* text = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return nullptr;
    std::memcpy(text, digits, length);
    text[length] = '\0';
    if (decpt != nullptr) *decpt = point;
    if (rve != nullptr) *rve = text + length;
    return text;
}

void freedtoa(char* digits) { MemoryManager::Free(digits); }

char* g__fmt_D2A(char* buffer, const char* digits, const char* end, int decpt, int sign, unsigned size)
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
