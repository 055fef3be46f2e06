// Tests of the WELL512a generator against vectors from an independent Python
// implementation (tests/data/make_well512_vectors.py).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "support/suite_paths.h"

namespace {

// Taken during static initialisation: the live state must already be seeded by then.
RndState TakeState()
{
    RndState s;
    GetRndState(s);
    return s;
}
// A namespace-scope constant with a run-time initialiser: it is filled before main runs the tests,
// so no test's seeding can have reached it.
const RndState s_startState = TakeState();

bool SameState(const RndState& a, const RndState& b)
{
    // Field by field, not one memcmp over the struct, so padding bytes cannot make equal states
    // differ.
    return memcmp(a.state, b.state, sizeof a.state) == 0 && a.index == b.index && a.seed == b.seed;
}

struct Vector {
    std::string kind;                             // "plain" or "ext"
    int32_t seed;
    std::vector<uint32_t> outputs;
};

// One vector per line: kind, seed, then outputs up to the line's end. "plain 5 10 20" becomes kind
// plain, seed 5, outputs {10, 20}. Blank lines and lines starting with # are skipped. A file that
// cannot be opened gives an empty list, which the caller asserts against.
std::vector<Vector> LoadVectors()
{
    std::vector<Vector> vectors;
    std::ifstream in(std::string(TW_TEST_DATA) + "/well512_vectors.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Vector v;
        fields >> v.kind >> v.seed;
        uint32_t out;
        while (fields >> out)
            v.outputs.push_back(out);
        vectors.push_back(v);
    }
    return vectors;
}

}  // namespace

TEST(Random, SequencesMatchReference)
{
    const std::vector<Vector> vectors = LoadVectors();
    ASSERT_FALSE(vectors.empty()) << "missing " + std::string(TW_TEST_DATA) + "/well512_vectors.txt";
    for (const Vector& v : vectors) {
        if (v.kind == "plain")
            InitRandom(v.seed);
        else
            InitRandomExt(v.seed);
        RndState s;
        // Read before the first draw, so seeding itself must record the seed and put the index at
        // 0.
        GetRndState(s);
        EXPECT_EQ(s.seed, v.seed);
        EXPECT_EQ(s.index, 0u);
        for (size_t i = 0; i < v.outputs.size(); ++i)
            ASSERT_EQ(QFRandom(), v.outputs[i]) << v.kind << " seed " << v.seed << " draw " << i;
    }
}

TEST(Random, ProgramStartStateIsSeedZero)
{
    InitRandom(0);
    EXPECT_TRUE(SameState(s_startState, TakeState()));
    // Seeding with 0 leaves 16-bit values in the 32-bit state words, hence the bound of 2^16.
    for (uint32_t word : s_startState.state)
        EXPECT_LT(word, 65536u);
}

TEST(Random, RestoredStateRepeatsDraws)
{
    InitRandomExt(777);
    // Moves the generator on, so the state saved is one from mid-sequence and not a freshly seeded
    // one.
    for (int i = 0; i < 5; ++i)
        QFRandom();
    const RndState saved = TakeState();
    std::vector<uint32_t> first;
    for (int i = 0; i < 40; ++i)
        first.push_back(QFRandom());
    // Overwrites the live state, so the draws can repeat only if SetRndState brings the saved one
    // back.
    InitRandom(3);
    SetRndState(saved);
    EXPECT_TRUE(SameState(saved, TakeState()));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(QFRandom(), first[i]) << i;
}

TEST(Random, RestoredIndexOutOfRangeStaysInside)
{
    InitRandom(9);
    RndState bad = TakeState();
    bad.index = 0xFFFFFFF3u;                      // as from a damaged saved state
    SetRndState(bad);
    // The state has 16 words. The index is checked after the restore and again after a draw has
    // moved it.
    EXPECT_LT(TakeState().index, 16u);
    QFRandom();
    EXPECT_LT(TakeState().index, 16u);
}

TEST(Random, DerivedDraws)
{
    InitRandom(42);
    const RndState saved = TakeState();
    std::vector<uint32_t> raw;
    // The reference for the loops below. Each restores the same state, so a derived draw must use
    // up exactly one raw draw to stay in step.
    for (int i = 0; i < 2000; ++i)
        raw.push_back(QFRandom());

    // The modulus is the magnitude of n: a raw 20 with n = -6 gives 20 % 6 = 2. INT_MIN is listed
    // because its magnitude, 0x80000000, does not fit in int32_t.
    struct Case {
        int32_t n;
        uint32_t modulus;                         // 0: raw
    };
    const Case cases[] = {{0, 0}, {6, 6}, {-6, 6}, {1, 1}, {-1, 1}, {INT_MIN, 0x80000000u}, {INT_MAX, 0x7FFFFFFFu}};
    for (const Case& c : cases) {
        SetRndState(saved);
        for (uint32_t r : raw)
            ASSERT_EQ(QFRandom(c.n), c.modulus ? r % c.modulus : r) << "n " << c.n;
    }

    SetRndState(saved);
    // The top bit is dropped, so the result is not negative: raw 0xFFFFFFFF gives 0x7FFFFFFF.
    for (uint32_t r : raw)
        ASSERT_EQ(iQFRandom(), int32_t(r & 0x7FFFFFFFu));

    for (double limit : {1.0, 10.0, 0.5, -3.0}) {
        SetRndState(saved);
        for (uint32_t r : raw) {
            double f = fQFRandom(limit);
            // The divisor is 2^32, which maps a raw draw into [0, 1): 0x80000000 with limit 10
            // gives 5.
            ASSERT_EQ(f, double(r) / 4294967296.0 * limit);
            if (limit > 0) {
                ASSERT_TRUE(f >= 0.0 && f < limit) << f;
            }
        }
    }
}

TEST(Random, LargestOutputStaysBelowLimit)
{
    // With words 0, 9 and 13 zero the next output is a ^ (a << 2), a = word 15:
    // 0x33333333 makes it 0xFFFFFFFF.
    RndState top{};
    top.state[15] = 0x33333333u;
    for (double limit : {1.0, 10.0}) {
        SetRndState(top);
        double f = fQFRandom(limit);
        // The largest draw over 2^32 is 1 - 2^-32. A double holds that, but a float would round it
        // to 1.0 and the result would equal the limit.
        EXPECT_LT(f, limit);
        EXPECT_GT(f, limit * 0.999999);
    }
    SetRndState(top);
    EXPECT_EQ(QFRandom(), 0xFFFFFFFFu);
}
