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

}  // namespace
