// The byte cursor: reads and writes inside its bytes, and refusal of anything that
// would pass the end, including lengths that wrap the position past 2^32.
#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_cursor.h"

TEST(ByteCursor, WritesAndReadsBack)
{
    unsigned char memory[12] = {};
    Buffer out{memory, sizeof memory, 0};
    const unsigned char a[] = {1, 2, 3, 4, 5};
    const unsigned char b[] = {6, 7, 8};
    // The position goes from 0 to 5 to 8. The empty write that follows passes a null pointer, must
    // still succeed, and leaves the position alone.
    EXPECT_TRUE(out.WriteByteArray(5, a));
    EXPECT_TRUE(out.WriteByteArray(3, b));
    EXPECT_TRUE(out.WriteByteArray(0, nullptr));
    EXPECT_EQ(out.m_Position, 8u);

    // The second cursor covers only the 8 bytes written, so this read ends exactly at its size. A
    // position equal to the size is valid; only going beyond it is refused.
    Buffer in{memory, 8, 0};
    unsigned char got[8] = {};
    EXPECT_TRUE(in.ReadByteArray(8, got));
    EXPECT_EQ(memcmp(got, memory, 8), 0);
    EXPECT_EQ(in.m_Position, 8u);
}

TEST(ByteCursor, RefusesToPassTheEnd)
{
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t position;
        unsigned int length;
    };
    // In the wrapping case 8 + 0xFFFFFFF9 is 2^32 + 1, so a check of the 32-bit sum alone would
    // see 1 and accept it.
    const Case cases[] = {
        {"10 bytes with 8 left", 16, 8, 10},
        {"one past the end", 16, 16, 1},
        {"position plus length wraps to 1", 16, 8, 0xFFFFFFF9u},
        {"position already beyond the size", 16, 20, 0},
        {"largest length", 16, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char memory[16];
        // The fill differs from the zeros in the source, so even one stray byte written would
        // show.
        memset(memory, 0xAA, sizeof memory);
        unsigned char other[16] = {};
        Buffer w{memory, c.size, c.position};
        EXPECT_FALSE(w.WriteByteArray(c.length, other));
        EXPECT_EQ(w.m_Position, c.position);
        for (unsigned char byte : memory)
            ASSERT_EQ(byte, 0xAA) << "nothing written";

        Buffer r{memory, c.size, c.position};
        EXPECT_FALSE(r.ReadByteArray(c.length, other));
        EXPECT_EQ(r.m_Position, c.position);
    }
}
