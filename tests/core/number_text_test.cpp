// g_dfmt and g__fmt_D2A: the layout of digits (plain or exponent form, the
// switch points), the words for NaN, infinities and zeros, the buffer-size rules,
// and the digits themselves against Python's repr and '%.*e'
// (tests/data/make_number_text.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/memory_manager.h"
#include "core/number_text.h"
#include "support/value_support.h"

namespace {

struct ShortestText {
    uint64_t bits;
    const char* text;
};

struct RoundedText {
    uint64_t bits;
    int ndigits;
    const char* text;
};

#include "data/number_text_vectors.inc"

// g_dfmt into a roomy buffer; "(null)" when it refuses. Checks that the returned
// pointer is the terminating zero.
std::string Format(double value, int ndigits = 0, unsigned size = 1100)
{
    char buffer[1100];
    char* end = g_dfmt(buffer, &value, ndigits, size);
    if (end == nullptr) return "(null)";
    EXPECT_EQ(size_t(end - buffer), std::strlen(buffer));
    return buffer;
}

// A decimal text reduced to 0.d1d2...dk x 10^decpt, d1 and dk non-zero: the form in
// which texts of different layouts (Python's "1e-07", ours "1e-7") compare.
struct Decimal {
    bool negative = false;
    std::string digits;
    int decpt = 0;
};

Decimal Reduce(std::string_view text)
{
    Decimal d;
    if (!text.empty() && text[0] == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const int exponent = e == std::string_view::npos ? 0 : std::atoi(std::string(text.substr(e + 1)).c_str());
    const size_t point = mantissa.find('.');
    d.decpt = int(point == std::string_view::npos ? mantissa.size() : point) + exponent;
    for (char c : mantissa)
        if (c != '.') d.digits += c;
    while (d.digits.size() > 1 && d.digits.front() == '0') {
        d.digits.erase(0, 1);
        --d.decpt;
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Runs g_dfmt with exactly size bytes and guard bytes after them; returns the text or
// "(null)" and fails when anything beyond the size was written.
std::string FormatInExactly(double value, int ndigits, unsigned size)
{
    char buffer[1200];
    std::memset(buffer, '#', sizeof buffer);
    char* end = g_dfmt(buffer, &value, ndigits, size);
    for (size_t i = size; i < size + 64; ++i)
        if (buffer[i] != '#') {
            ADD_FAILURE() << "byte " << i << " written past a " << size << "-byte buffer";
            break;
        }
    return end == nullptr ? "(null)" : std::string(buffer);
}

// The smallest buffer g_dfmt accepts for a text of a finite non-zero value: room for
// the text and its zero, at least ndigits + 10 bytes, and k + 6 for k digits.
unsigned SmallestRoom(const std::string& text, int ndigits)
{
    const size_t k = Reduce(text).digits.size();
    size_t room = text.size() + 1;
    room = std::max(room, size_t(ndigits) + 10);
    room = std::max(room, k + 6);
    return unsigned(room);
}

const FPI kDouble = {53, -1074, 971, 1, 0, 14};

// gdtoa of a double split into significand words and binary exponent.
char* Generate(double value, int kind, int mode, int ndigits, int* decpt, char** end)
{
    int be = 0;
    const double fraction = std::frexp(value, &be);   // value = fraction × 2^be
    const uint64_t significand = uint64_t(std::ldexp(fraction, 53));
    const unsigned bits[2] = {unsigned(significand & 0xFFFFFFFFu), unsigned(significand >> 32)};
    return gdtoa(&kDouble, be - 53, bits, &kind, mode, ndigits, decpt, end);
}

// A digit string of the generator's own holding digits (those of the whole number they
// spell), as the layout takes it: the layout gives it back.
char* DigitString(const char* digits, char** end)
{
    int decpt = 0;
    char* s = Generate(std::strtod(digits, nullptr), STRTOG_Normal, 0, 0, &decpt, end);
    EXPECT_STREQ(s, digits);
    return s;
}

// Bytes the heap holds: tracked blocks and the size buckets' blocks in use.
uint64_t HeapInUse() { return MemoryManager::m_Total + bucketInUseBytes(); }

}  // namespace

// ---------------------------------------------------------------- layout

TEST(NumberText, LaysOutNumbersPlainOrWithExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1.5e21, "1500000000000000000000"},  // k = 2, n = 22: still plain
        {1.5e22, "1.5e+22"},
        {1.2345678901234568e20, "123456789012345680000"},
        {1180591620717411303424.0, "1180591620717411300000"},  // 2^70
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.5e-7, "1.5e-7"},
        {1e-7, "1e-7"},
        {1e-6, "0.000001"},
        {1.5e-6, "0.0000015"},
        {-1.23e-8, "-1.23e-8"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.5, "0.5"},
        {-0.1, "-0.1"},
        {1.0, "1"},
        {100.0, "100"},
        {123.456, "123.456"},
        {-12345.678, "-12345.678"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value), c.text) << c.text;
}

TEST(NumberText, WritesWordsForZerosInfinitiesAndNaNs)
{
    struct Case {
        uint64_t bits;
        const char* text;
    };
    const Case cases[] = {
        {0x0000000000000000ull, "0"},
        {0x8000000000000000ull, "-0"},
        {0x7FF0000000000000ull, "Infinity"},
        {0xFFF0000000000000ull, "-Infinity"},
        {0x7FF8000000000000ull, "NaN"},
        {0xFFF8000000000000ull, "NaN"},  // the sign bit of a NaN is never shown
        {0x7FF0000000000001ull, "NaN"},  // signalling
        {0xFFFFFFFFFFFFFFFFull, "NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(FromBits(c.bits)), c.text) << std::hex << c.bits;
        EXPECT_EQ(Format(FromBits(c.bits), 3), c.text) << std::hex << c.bits;
        // The smallest buffer that g_dfmt accepts holds every word.
        EXPECT_EQ(FormatInExactly(FromBits(c.bits), 0, 10), c.text) << std::hex << c.bits;
    }
}

TEST(NumberText, LaysOutDigitsAroundTheSwitchPoints)
{
    struct Case {
        const char* digits;
        int decpt;
        int sign;
        const char* text;
    };
    const Case cases[] = {
        {"12345", -6, 0, "1.2345e-7"},
        {"12345", -5, 0, "0.0000012345"},
        {"12345", 0, 0, "0.12345"},
        {"12345", 1, 0, "1.2345"},
        {"12345", 3, 1, "-123.45"},
        {"12345", 5, 0, "12345"},
        {"12345", 6, 0, "123450"},
        {"12345", 25, 0, "1234500000000000000000000"},  // n = k + 20
        {"12345", 26, 1, "-1.2345e+25"},
        {"7", 1, 0, "7"},
        {"7", 21, 0, "700000000000000000000"},
        {"7", 22, 0, "7e+21"},
        {"7", -5, 1, "-0.000007"},
        {"7", -6, 1, "-7e-7"},
        {"7", -322, 0, "7e-323"},
        {"7", 1000, 0, "7e+999"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        char* end = nullptr;
        char* digits = DigitString(c.digits, &end);
        char* zero = g__fmt_D2A(buffer, digits, end, c.decpt, c.sign, sizeof buffer);
        ASSERT_NE(zero, nullptr) << c.text;
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(zero, buffer + std::strlen(buffer)) << c.text;
    }
}

// ---------------------------------------------------------------- buffer sizes

TEST(NumberText, NineBytesAreNeverEnough)
{
    const double special[] = {0.0, -0.0, 1.0, 5e-324, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -1e300};
    for (double d : special) {
        EXPECT_EQ(FormatInExactly(d, 0, 9), "(null)") << d;
        EXPECT_EQ(FormatInExactly(d, -4, 9), "(null)") << d;
    }
    for (const ShortestText& c : kShortestTexts) {
        const double d = FromBits(c.bits);
        char buffer[9];
        ASSERT_EQ(g_dfmt(buffer, &d, 0, sizeof buffer), nullptr) << c.text;
    }
}

TEST(NumberText, RefusesBuffersOneByteBelowWhatTheTextNeeds)
{
    // Which rule binds: ndigits + 10, k + 6 (k digits) or the text with its zero.
    struct Case {
        double value;
        int ndigits;
        unsigned room;
        const char* text;
    };
    const Case cases[] = {
        {1e-6, 0, 10, "0.000001"},                              // ndigits + 10
        {-1.5e-7, 0, 10, "-1.5e-7"},                            // ndigits + 10
        {-0.0, 0, 10, "-0"},                                    // ndigits + 10
        {1.0 / 3.0, 0, 22, "0.3333333333333333"},               // k + 6 = 22, text 19
        {1.2345678901234568e20, 0, 23, "123456789012345680000"},  // k + 6 = 23, text 22
        {1180591620717411303424.0, 0, 23, "1180591620717411300000"},  // both 23
        {-1180591620717411303424.0, 0, 24, "-1180591620717411300000"},  // text 24
        {std::numeric_limits<double>::max(), 0, 24, "1.7976931348623157e+308"},  // text 24
        {-1e-300, 0, 10, "-1e-300"},
        {-1.0 / 3.0, 0, 22, "-0.3333333333333333"},  // k + 6 = 22, text 20
        {0.1, 20, 30, "0.10000000000000000555"},     // ndigits + 10 = 30, text 23
        {-123456.0, 2, 12, "-120000"},               // ndigits + 10
        {-2.0 / 3.0, 25, 35, "-0.6666666666666666296592325"},  // ndigits + 10 = 35, k + 6 = 31, text 29
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatInExactly(c.value, c.ndigits, c.room), c.text);
        EXPECT_EQ(FormatInExactly(c.value, c.ndigits, c.room - 1), "(null)");
        EXPECT_EQ(SmallestRoom(c.text, c.ndigits), c.room);
    }
}

TEST(NumberText, LayoutRefusesWhatDoesNotFit)
{
    struct Case {
        int decpt;
        int sign;
        unsigned room;  // the text and its zero, at least k + 6 = 9
        const char* text;
    };
    const Case cases[] = {
        {1, 0, 9, "1.25"},
        {1, 1, 9, "-1.25"},
        {-5, 0, 11, "0.00000125"},
        {-5, 1, 12, "-0.00000125"},
        {23, 0, 24, "12500000000000000000000"},
        {23, 1, 25, "-12500000000000000000000"},
        {24, 0, 9, "1.25e+23"},
        {-99, 1, 11, "-1.25e-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        char* end = nullptr;
        char* digits = DigitString("125", &end);
        ASSERT_NE(g__fmt_D2A(buffer, digits, end, c.decpt, c.sign, c.room), nullptr);
        EXPECT_STREQ(buffer, c.text);
        std::memset(buffer, '#', sizeof buffer);
        digits = DigitString("125", &end);
        EXPECT_EQ(g__fmt_D2A(buffer, digits, end, c.decpt, c.sign, c.room - 1), nullptr);
        EXPECT_EQ(buffer[c.room - 1], '#');
    }
}

// ---------------------------------------------------------------- fixed digit count

TEST(NumberText, RoundsToAtMostNDigits)
{
    struct Case {
        double value;
        int ndigits;
        const char* text;
    };
    const Case cases[] = {
        {1.0 / 3.0, 5, "0.33333"},
        {2.0 / 3.0, 3, "0.667"},
        {2.5, 1, "2"},     // halfway: to even
        {3.5, 1, "4"},
        {0.125, 2, "0.12"},
        {9.5, 1, "10"},    // the carry adds a digit position
        {99999.5, 5, "100000"},
        {1.5, 10, "1.5"},  // no trailing zeros
        {123456.0, 2, "120000"},
        {1e21, 3, "1e+21"},
        {-1.0 / 3.0, 1, "-0.3"},
        {0.1, 20, "0.10000000000000000555"},
        {0.1, 100, "0.1000000000000000055511151231257827021181583404541015625"},  // exact value
        {5e-324, 3, "4.94e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.value, c.ndigits), c.text) << c.text;

    // Far more digits than any double has: the exact value, 751 digits.
    const Decimal tiny = Reduce(Format(5e-324, 1000, 1100));
    EXPECT_EQ(tiny.digits.size(), 751u);
    EXPECT_EQ(tiny.digits.substr(0, 20), "49406564584124654417");
    EXPECT_EQ(tiny.digits.substr(tiny.digits.size() - 5), "65625");
    EXPECT_EQ(tiny.decpt, -323);

    // ndigits below zero is the shortest form.
    EXPECT_EQ(Format(0.1, -3), "0.1");
}

// ---------------------------------------------------------------- against Python

TEST(NumberText, ShortestDigitsMatchPythonRepr)
{
    for (const ShortestText& c : kShortestTexts) {
        const double d = FromBits(c.bits);
        const std::string text = Format(d);
        SCOPED_TRACE(testing::Message() << c.text << " -> " << text);

        const Decimal ours = Reduce(text);
        const Decimal python = Reduce(c.text);
        EXPECT_EQ(ours.negative, python.negative);
        EXPECT_EQ(ours.digits, python.digits);
        EXPECT_EQ(ours.decpt, python.decpt);

        EXPECT_EQ(BitsOf(std::strtod(text.c_str(), nullptr)), c.bits);

        const int k = int(ours.digits.size());
        const bool exponentForm = ours.decpt < -5 || ours.decpt > k + 20;
        EXPECT_EQ(text.find('e') != std::string::npos, exponentForm);

        const unsigned room = SmallestRoom(text, 0);
        EXPECT_EQ(FormatInExactly(d, 0, room), text);
        EXPECT_EQ(FormatInExactly(d, 0, room - 1), "(null)");
    }
}

TEST(NumberText, RoundedDigitsMatchPython)
{
    for (const RoundedText& c : kRoundedTexts) {
        const std::string text = Format(FromBits(c.bits), c.ndigits);
        SCOPED_TRACE(testing::Message() << c.text << " ndigits " << c.ndigits << " -> " << text);
        const Decimal ours = Reduce(text);
        const Decimal python = Reduce(c.text);
        EXPECT_EQ(ours.negative, python.negative);
        EXPECT_EQ(ours.digits, python.digits);
        EXPECT_EQ(ours.decpt, python.decpt);
        EXPECT_LE(int(ours.digits.size()), c.ndigits);
        EXPECT_NE(ours.digits.back(), '0');
    }
}

// The digit generator on its own: the digits and the decimal-point position of the
// significand bits × 2^be, as the layout receives them.
TEST(NumberText, DigitGeneratorGivesDigitsAndPoint)
{
    struct Case {
        double value;
        int kind, mode, ndigits;
        const char* digits;
        int decpt;
    };
    const Case cases[] = {
        {0.1, STRTOG_Normal, 0, 0, "1", 0},
        {123.456, STRTOG_Normal, 0, 0, "123456", 3},
        {1.0 / 3.0, STRTOG_Normal, 0, 0, "3333333333333333", 0},   // Python: repr(1/3)
        {1.0 / 3.0, STRTOG_Normal, 2, 3, "333", 0},
        {2.5, STRTOG_Normal, 2, 1, "2", 1},                           // halves to even
        {5e-324, STRTOG_Denormal, 0, 0, "5", -323},
        {1e21, STRTOG_Normal, 0, 0, "1", 22},
        {0.0, STRTOG_Zero, 0, 0, "0", 1},
        {0.0, STRTOG_Infinite, 0, 0, "Infinity", 9999},
        {0.0, STRTOG_NaN | STRTOG_Neg, 0, 0, "NaN", 9999},
    };
    for (const Case& c : cases) {
        int decpt = 0;
        char* end = nullptr;
        char* digits = Generate(c.value, c.kind, c.mode, c.ndigits, &decpt, &end);
        ASSERT_NE(digits, nullptr) << c.digits;
        EXPECT_STREQ(digits, c.digits);
        EXPECT_EQ(decpt, c.decpt) << c.digits;
        EXPECT_EQ(end, digits + std::strlen(digits)) << c.digits;
        freedtoa(digits);
    }
}

// The layout gives the digit string back whether it writes the text or refuses: a
// string of the usual few digits returns to the fixed pool (the next conversion gets
// the same one, and the heap is never asked), a long one to the heap.
TEST(NumberText, LayoutGivesTheDigitStringBackOnEveryPath)
{
    struct Case {
        double value;
        int mode, ndigits;
        int decpt;
        unsigned room;     // 0: k + 6, one byte short of the exponent form's text
        const char* text;  // null: refused
    };
    const Case cases[] = {
        {123.456, 0, 0, 3, 64, "123.456"},
        {123.456, 0, 0, 30, 64, "1.23456e+29"},
        {123.456, 0, 0, 3, 11, nullptr},   // below k + 6
        {123.456, 0, 0, -4, 12, nullptr},  // "0.0000123456" and its zero need 13
        {1.0 / 3.0, 2, 5, 0, 64, "0.33333"},
        {5e-324, 2, 700, -323, 1100, nullptr},  // written: checked below
        {5e-324, 2, 700, -323, 600, nullptr},   // below k + 6
        {5e-324, 2, 700, -323, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " ndigits " << c.ndigits << " room " << c.room);
        const uint64_t heap = HeapInUse();
        int decpt = 0;
        char* end = nullptr;
        char* digits = Generate(c.value, STRTOG_Normal, c.mode, c.ndigits, &decpt, &end);
        ASSERT_NE(digits, nullptr);
        const size_t k = size_t(end - digits);
        const bool pooled = k < 32;
        if (pooled)
            EXPECT_EQ(HeapInUse(), heap) << "the usual digits take no heap";
        else
            EXPECT_GT(HeapInUse(), heap);

        char buffer[1100];
        const unsigned room = c.room != 0 ? c.room : unsigned(k + 6);
        char* zero = g__fmt_D2A(buffer, digits, end, c.decpt, 0, room);
        if (c.text != nullptr) {
            ASSERT_NE(zero, nullptr);
            EXPECT_STREQ(buffer, c.text);
        } else if (c.room == 1100) {
            ASSERT_NE(zero, nullptr);
            EXPECT_EQ(Reduce(buffer).digits.size(), k);
        } else {
            EXPECT_EQ(zero, nullptr);
        }
        EXPECT_EQ(HeapInUse(), heap);
        if (pooled) {
            char* again = Generate(c.value, STRTOG_Normal, c.mode, c.ndigits, &decpt, &end);
            EXPECT_EQ(again, digits) << "the string given back is the next one handed out";
            freedtoa(again);
        }
    }
}

// g_dfmt gives every digit string back: far more conversions than the pool holds
// strings, of the usual and of long digit strings, and the heap holds what it held.
TEST(NumberText, ConversionsKeepNoDigitStrings)
{
    char buffer[1100];
    const uint64_t heap = HeapInUse();
    int decpt = 0;
    char* end = nullptr;
    char* first = Generate(1.5, STRTOG_Normal, 0, 0, &decpt, &end);
    freedtoa(first);
    for (int i = 0; i < 100; ++i) {
        const double d = 1.0 / 3.0 + i;
        ASSERT_NE(g_dfmt(buffer, &d, 0, sizeof buffer), nullptr);
        ASSERT_EQ(g_dfmt(buffer, &d, 0, 10), nullptr) << "refused for the room";
        const double tiny = 5e-324 * (i + 1);
        ASSERT_NE(g_dfmt(buffer, &tiny, 700, sizeof buffer), nullptr);
    }
    EXPECT_EQ(HeapInUse(), heap);
    char* next = Generate(1.5, STRTOG_Normal, 0, 0, &decpt, &end);
    EXPECT_EQ(next, first);
    freedtoa(next);
}
