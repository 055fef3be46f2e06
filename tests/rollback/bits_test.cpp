// The input coder: the sizes each coding takes, the writer's bounds, and random
// inputs that must come back exactly, for every input size.
#include <gtest/gtest.h>

#include <csignal>

#include <random>

#include "rollback/rollback_bits.h"

using namespace Rollback;

namespace {

GameInput Bytes(std::vector<uint8_t> v)
{
    GameInput g;
    g.init(v.data(), int(v.size()));
    return g;
}

TEST(RollbackBits, CodingSizes)
{
    struct Case {
        std::vector<uint8_t> before, after;
        unsigned bits;
    } cases[] = {
        {{1, 2}, {1, 2}, 1},
        {{0, 0}, {0, 1}, 10},                                  // one changed bit
        {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, 35},          // full
        {std::vector<uint8_t>(20, 0), [] { std::vector<uint8_t> v(20, 0); v[3] = 0xFF; v[17] = 0xFF; return v; }(), 38},
    };
    for (const Case& c : cases) {
        uint8_t buf[64] = {};
        BitVectorWriter w(buf, sizeof buf * 8);
        GameInputCompressor::EncodeGameInput(Bytes(c.after), Bytes(c.before), w);
        EXPECT_EQ(w.GetOffset(), c.bits);
    }
}

TEST(RollbackBits, FieldsAreLeastSignificantFirst)
{
    uint8_t buf[2] = {0xFF, 0xFF};  // written in place: no clearing needed
    BitVectorWriter w(buf, 16);
    w.Write(5, 3);
    w.Write(0, 2);
    w.Write(0xAB, 8);
    EXPECT_EQ(buf[0], 0x65);  // 101 00 011 -> bits 0..2 = 101, 3..4 = 00, 5..7 = low 3 of AB (011)
    BitVectorReader r(buf, 13);
    EXPECT_EQ(r.Read(3), 5);
    EXPECT_EQ(r.Read(2), 0);
    EXPECT_EQ(r.Read(8), 0xAB);
    EXPECT_EQ(r.Read(0), 0);
    EXPECT_EQ(r.Read(1), 0);
    EXPECT_TRUE(r.Failed());
}

// A caller's fault stops at the check that names it; a stream that ends early only
// fails the reader (above).
TEST(RollbackBitsDeath, WriterAndReaderChecks)
{
    struct Case {
        void (*run)();
        const char* check;
    };
    static uint8_t buf[1] = {};
    const Case cases[] = {
        {[] { BitVectorWriter w(buf, 8); w.Write(5, 2); }, "Assertion: val < \\(1 << number_of_bits\\) @"},
        {[] { BitVectorWriter w(buf, 8); w.Write(1, 9); }, "Assertion: number_of_bits <= 8 @"},
        {[] { BitVectorWriter w(buf, 8); w.Write(1, 8); w.Write(1, 1); },
         "Assertion: \\(_offset \\+ number_of_bits\\) <= _size @"},
        {[] { BitVectorReader r(buf, 8); r.Read(9); }, "Assertion: number_of_bits <= 8 @"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.check);
        EXPECT_EXIT(c.run(), testing::KilledBySignal(SIGABRT), c.check);
    }
}

TEST(RollbackBits, RandomRunsRoundTrip)
{
    std::mt19937 rng(74);
    for (int round = 0; round < 2000; ++round) {
        const int size = 1 + int(rng() % 30);
        const int count = 1 + int(rng() % 12);
        std::vector<GameInput> inputs;
        GameInput prev;
        prev.init(nullptr, size);
        for (int i = 0; i < count; ++i) {
            GameInput g = prev;
            const int style = int(rng() % 4);  // same, a bit, some bytes, everything
            if (style == 1) g.bits[rng() % size] ^= uint8_t(1u << (rng() % 8));
            if (style == 2)
                for (int k = 0; k < 3; ++k) g.bits[rng() % size] = uint8_t(rng());
            if (style == 3)
                for (int k = 0; k < size; ++k) g.bits[k] = uint8_t(rng());
            inputs.push_back(g);
            prev = g;
        }
        uint8_t buf[4096 / 8] = {};
        BitVectorWriter w(buf, sizeof buf * 8);
        GameInput ref;
        ref.init(nullptr, size);
        for (const GameInput& g : inputs) {
            GameInputCompressor::EncodeGameInput(g, ref, w);
            ref = g;
        }
        BitVectorReader r(buf, w.GetOffset());
        GameInput cur;
        cur.init(nullptr, size);
        for (const GameInput& g : inputs) {
            ASSERT_TRUE(GameInputCompressor::DecodeGameInput(cur, r, true));
            ASSERT_EQ(memcmp(cur.bits, g.bits, sizeof cur.bits), 0) << "round " << round;
        }
        EXPECT_FALSE(r.HasMore());
    }
}

TEST(RollbackBits, ACutStreamFailsInsteadOfReadingOn)
{
    uint8_t buf[8] = {};
    BitVectorWriter w(buf, 64);
    GameInputCompressor::EncodeGameInput(Bytes({9, 9, 9, 9}), Bytes({0, 0, 0, 0}), w);
    BitVectorReader r(buf, w.GetOffset() - 4);
    GameInput cur = Bytes({0, 0, 0, 0});
    EXPECT_FALSE(GameInputCompressor::DecodeGameInput(cur, r, true));
}

// An entry naming a bit or byte past the input's size fails the decode and writes
// nothing there: an 8-bit byte index reaches far past the input's buffer.
TEST(RollbackBits, AnEntryPastTheInputFailsAndWritesNothing)
{
    struct Case {
        const char* what;
        int size;
        unsigned mode, index, index_bits, value, value_bits;
    } cases[] = {
        {"byte 200 of 20", 20, 1, 200, 8, 0xFF, 8},
        {"byte 5 of 5", 5, 1, 5, 4, 0x7F, 8},
        {"bit 12 of 1 byte", 1, 0, 12, 4, 1, 1},
        {"bit 24 of 3 bytes", 3, 0, 24, 8, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[8] = {};
        BitVectorWriter w(buf, 64);
        w.Write(1, 1);  // changed
        w.Write(uint8_t(c.mode), 2);
        w.Write(1, 1);  // an entry follows
        w.Write(uint8_t(c.index), uint8_t(c.index_bits));
        w.Write(uint8_t(c.value), uint8_t(c.value_bits));
        w.Write(0, 1);
        BitVectorReader r(buf, w.GetOffset());
        GameInput cur;
        cur.init(nullptr, c.size);
        EXPECT_FALSE(GameInputCompressor::DecodeGameInput(cur, r, true));
        const uint8_t zero[sizeof cur.bits] = {};
        EXPECT_EQ(memcmp(cur.bits, zero, sizeof cur.bits), 0);
    }
}

// The next input is coded against this one: a decode that fails part-way, after some
// of its bytes or entries were read, leaves the previous input as it was.
TEST(RollbackBits, AFailedDecodeLeavesThePreviousInput)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> before, after;
        unsigned cut;  // bits taken off the stream's end
    } cases[] = {
        {"full coding cut in its last byte", {1, 1, 1, 1}, {9, 9, 9, 9}, 4},
        {"byte entries cut in the second", std::vector<uint8_t>(20, 1),
         [] { std::vector<uint8_t> v(20, 1); v[3] = 0xF0; v[17] = 0xF0; return v; }(), 5},
        {"bit entries cut in the second", {1, 1}, {3, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[16] = {};
        BitVectorWriter w(buf, sizeof buf * 8);
        GameInputCompressor::EncodeGameInput(Bytes(c.after), Bytes(c.before), w);
        BitVectorReader r(buf, w.GetOffset() - c.cut);
        GameInput cur = Bytes(c.before);
        EXPECT_FALSE(GameInputCompressor::DecodeGameInput(cur, r, true));
        EXPECT_EQ(memcmp(cur.bits, Bytes(c.before).bits, sizeof cur.bits), 0);
    }
}

}  // namespace
