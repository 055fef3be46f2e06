// Tests of _itoa, strlwr/strupr and the byte/16-bit text conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "core/text_conv.h"

TEST(TextConv, ItoaMatchesPython)
{
    // Expected texts checked with Python: int(text, radix) == value.
    struct Case {
        // Each text is sign and magnitude in the given radix, so -1 in radix 2 is "-1" and not a
        // row of 32 ones. A radix outside 2 to 36 must give an empty text.
        int value, radix;
        const char* text;
    };
    const Case cases[] = {
        {-255, 16, "-ff"},
        {0, 10, "0"},
        {0, 2, "0"},
        {-1, 2, "-1"},
        {35, 36, "z"},
        {123456789, 7, "3026236221"},
        {INT_MIN, 2, "-10000000000000000000000000000000"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 36, "-zik0zk"},
        {INT_MAX, 2, "1111111111111111111111111111111"},
        {INT_MAX, 36, "zik0zj"},
        {255, 1, ""},
        {255, 37, ""},
        {255, 0, ""},
        {255, -16, ""},
    };
    for (const Case& c : cases) {
        // The longest text is INT_MIN in radix 2: a sign, 32 digits and the terminator, 34 bytes
        // in all.
        char buffer[40];
        // The filler makes a forgotten terminator visible, also for a rejected radix, where the
        // first byte must become the terminator.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(_itoa(c.value, buffer, c.radix), buffer);
        EXPECT_STREQ(buffer, c.text) << c.value << " radix " << c.radix;
    }
}

TEST(TextConv, CaseChangeTouchesAsciiLettersOnly)
{
    // The four signs are the direct neighbours of the letter ranges: '@' and '[' around A-Z, '`'
    // and '{' around a-z. A range check that is off by one would change them.
    char text[] = "Mixed Case 09 @[`{ \x80\xC4\xE4\xFF";
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "mixed case 09 @[`{ \x80\xC4\xE4\xFF");
    EXPECT_EQ(strupr(text), text);
    EXPECT_STREQ(text, "MIXED CASE 09 @[`{ \x80\xC4\xE4\xFF");
    EXPECT_EQ(strlwr(nullptr), nullptr);
    EXPECT_EQ(strupr(nullptr), nullptr);
}

TEST(TextConv, WideningSignExtendsAndNarrowingRoundTrips)
{
    const char text[] = "Az\x7F\x80\xFF";
    uint16_t* wide = ASCIIToUnicode(text);
    ASSERT_NE(wide, nullptr);
    // Where char is signed, byte 0x80 is -128 and widens to 0xFF80. The closing 0 checks the
    // terminator.
    const uint16_t expected[] = {'A', 'z', 0x007F, 0xFF80, 0xFFFF, 0};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
        EXPECT_EQ(wide[i], expected[i]) << "unit " << i;

    char* back = UnicodeToASCII(wide);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, text);
    MemoryManager::Free(back);
    MemoryManager::Free(wide);

    const uint16_t units[] = {0x0141, 0x2061, 'b', 0};   // low bytes only
    char* narrow = UnicodeToASCII(units);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "\x41\x61" "b");
    MemoryManager::Free(narrow);

    uint16_t* empty = ASCIIToUnicode("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    MemoryManager::Free(empty);
}
