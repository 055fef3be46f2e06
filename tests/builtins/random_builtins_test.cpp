// The random built-ins against the published WELL512a generator and the draw rules
// (tests/data/make_random_builtin_vectors.py): results from the start state and
// after random_set_seed, the words each call takes, the seed guard, and the direct
// entries for compiled code; randomize under a fixed wall clock
// (tests/data/make_randomize_vectors.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "builtins/maths.h"
#include "core/random.h"
#include "core/timing.h"
#include "support/suite_paths.h"

namespace {

struct VectorCall {
    std::string name;
    std::vector<double> args;
    double expected;
};

// The calls of a block draw from one stream, so each expected result holds only if the calls
// before it ran in file order.
struct VectorBlock {
    bool fromStart;                               // else seeded with seed
    long long seed;
    std::vector<VectorCall> calls;
};

// Reads the file line by line: "start" or "seed N" opens a block, and another first word is the
// name of a call added to the newest block. A block line must therefore come before the first call
// line, because blocks.back() needs a block to exist. A file that cannot be opened gives an empty
// list.
std::vector<VectorBlock> ReadVectors()
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/random_builtin_vectors.txt");
    std::vector<VectorBlock> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "start" || word == "seed") {
            VectorBlock block{word == "start", 0, {}};
            if (!block.fromStart) fields >> block.seed;
            blocks.push_back(block);
            continue;
        }
        // A line such as "irandom_range 1 9 = 4" gives args {1, 9} and expected 4.
        VectorCall call{word, {}, 0};
        while (fields >> word && word != "=") call.args.push_back(std::stod(word));
        fields >> word;
        // strtod also takes hexadecimal floating-point text, which can carry a double without
        // rounding.
        call.expected = std::strtod(word.c_str(), nullptr);
        blocks.back().calls.push_back(call);
    }
    return blocks;
}

// The generator as it is before any seeding.
void ResetToStartState()
{
    // The whole state is replaced, index included, so the next draw does not depend on what
    // earlier tests drew.
    RndState start{{38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218, 30140, 32927, 42028, 6212, 20324, 872, 2886}, 0, 0};
    SetRndState(start);
}

// Generator state and seed guard are global and outlast a test, so each test here begins from the
// start state with reseeding allowed.
class RandomBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        ResetToStartState();
        g_randomSeedGuard = 0;
    }
    void TearDown() override
    {
        // The read-only test ends with the guard at 1; left so, it would refuse reseeding in tests
        // that run later in the process.
        g_randomSeedGuard = 0;
        BuiltinTest::TearDown();
    }
};

std::vector<QFRValue> Args(const std::vector<double>& values)
{
    std::vector<QFRValue> out;
    for (double v : values) out.push_back(R(v));
    return out;
}

TEST_F(RandomBuiltins, SequencesFromTheStartStateAndAfterSeedingMatchTheReference)
{
    const std::vector<VectorBlock> blocks = ReadVectors();
    // The fixed count also makes a missing file fail here, since ReadVectors would return no
    // blocks and the loop would check nothing.
    ASSERT_EQ(blocks.size(), 5u);
    for (const VectorBlock& block : blocks) {
        ResetToStartState();
        if (!block.fromStart) Call("random_set_seed", {R(double(block.seed))});
        for (size_t i = 0; i < block.calls.size(); ++i) {
            const VectorCall& call = block.calls[i];
            std::vector<QFRValue> args;
            // The file's one number for choose is the argument count: 4 becomes choose(0, 1, 2,
            // 3), and an expected 2 means the third was picked.
            if (call.name == "choose") {
                // choose picks one of its arguments: make them the indices themselves.
                for (int k = 0; k < int(call.args[0]); ++k) args.push_back(R(k));
            } else {
                args = Args(call.args);
            }
            const QFRValue got = Call(call.name.c_str(), args);
            ASSERT_EQ(got.Kind(), VALUE_REAL) << call.name;
            // Equality is exact, with no tolerance. A call that took too many or too few words can
            // also shift the results of the calls after it.
            EXPECT_EQ(got.val, call.expected) << (block.fromStart ? "start" : "seed " + std::to_string(block.seed))
                                              << ", call " << i << ": " << call.name;
        }
    }
}

// Runs the built-in once, then draws the stated number of raw words with QFRandom from the same
// start state; the two generators must end alike.
TEST_F(RandomBuiltins, EachCallTakesItsFixedNumberOfWords)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        int words;
    };
    const Case cases[] = {
        {"random", {5}, 1},          {"random_range", {1, 9}, 1}, {"choose", {1, 2, 3}, 1}, {"irandom", {9}, 2},
        {"irandom_range", {1, 9}, 2}, {"choose", {}, 0},          {"random_get_seed", {}, 0}, {"round", {2.5}, 0},
    };
    for (const Case& c : cases) {
        ResetToStartState();
        Call(c.name, Args(c.args));
        RndState after;
        GetRndState(after);
        ResetToStartState();
        for (int i = 0; i < c.words; ++i) QFRandom();
        RndState expected;
        GetRndState(expected);
        EXPECT_EQ(std::vector<uint32_t>(after.state, after.state + 16),
                  std::vector<uint32_t>(expected.state, expected.state + 16))
            << c.name;
        EXPECT_EQ(after.index, expected.index) << c.name;
    }
}

TEST_F(RandomBuiltins, SeedsAndResultRanges)
{
    EXPECT_EQ(Call("random_get_seed", {}).val, 0.0);
    // The seed reads back as an unsigned 32-bit value, so -1 comes out as 2^32 - 1.
    Call("random_set_seed", {R(-1)});
    EXPECT_EQ(Call("random_get_seed", {}).val, 4294967295.0);

    // The same seed gives the same sequence; two arguments seed the other way.
    Call("random_set_seed", {R(77)});
    const double first = Call("random", {R(1)}).val;
    Call("random_set_seed", {R(77)});
    EXPECT_EQ(Call("random", {R(1)}).val, first);
    // The second argument is 0 and still changes the sequence, so giving it at all matters.
    Call("random_set_seed", {R(77), R(0)});
    EXPECT_NE(Call("random", {R(1)}).val, first);

    for (int i = 0; i < 200; ++i) {
        // A negative bound gives whole numbers from -3 to 0, both allowed; the cast to int and
        // back checks for a fraction.
        const double a = Call("irandom", {R(-3)}).val;
        EXPECT_TRUE(a >= -3 && a <= 0 && a == double(int(a))) << a;
        // Bounds may come in either order: 5 and 2 cover 2 to 5.
        const double b = Call("irandom_range", {R(5), R(2)}).val;
        EXPECT_TRUE(b >= 2 && b <= 5 && b == double(int(b))) << b;
        const double c = Call("irandom", {R(2.7)}).val;   // truncated to 2
        EXPECT_TRUE(c >= 0 && c <= 2) << c;
        // For random the bound itself is excluded and 0 allowed, unlike irandom, which may return
        // its bound.
        const double d = Call("random", {R(-2)}).val;
        EXPECT_TRUE(d > -2 && d <= 0) << d;
    }
    EXPECT_EQ(Call("irandom", {R(0)}).val, 0.0);
    EXPECT_EQ(Call("random_range", {R(5), R(5)}).val, 5.0);

    const double seed = Call("randomize", {}).val;
    EXPECT_EQ(Call("random_get_seed", {}).val, seed);
    EXPECT_EQ(Call("randomise", {}).Kind(), VALUE_REAL);
}

// The seed comes from the runner's wall clock, so fixing the clock fixes the seed and
// the sequence after it.
TEST_F(RandomBuiltins, RandomizeSeedsFromTheRunnersWallClock)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/randomize_vectors.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        long long seconds = 0;
        double seed = 0;
        std::string first;
        fields >> seconds >> seed >> first;
        Timing_FixWallClock(time_t(seconds));
        // The second run follows a draw, yet must give the same seed and first value, because
        // randomize reseeds from the same fixed second.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(Call("randomize", {}).val, seed) << line << " run " << run;
            EXPECT_EQ(Call("random_get_seed", {}).val, seed) << line;
            EXPECT_EQ(Call("random", {R(1)}).val, std::strtod(first.c_str(), nullptr)) << line;
        }
        ++cases;
    }
    // Freed before the last assertion, which leaves the test when it fails and would otherwise
    // keep the clock fixed for later tests.
    Timing_FreeWallClock();
    ASSERT_GT(cases, 0) << "no vectors read";
}

TEST_F(RandomBuiltins, ChooseReturnsACopyOfAnArgumentWithItsKind)
{
    const QFRValue picked = Call("choose", {S("only")});
    EXPECT_EQ(TextOf(picked), "only");
    const QFRValue none = Call("choose", {});
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.val, 0.0);
}

TEST_F(RandomBuiltins, AReadOnlySeedRefusesReseedingAndLeavesTheStreamAlone)
{
    Call("random_set_seed", {R(5)});
    // Looks one draw ahead and puts the state back, so next is what random(1) must still return
    // after the refused calls.
    const double next = [] {
        RndState saved;
        GetRndState(saved);
        const double value = Call("random", {R(1)}).val;
        SetRndState(saved);
        return value;
    }();
    g_randomSeedGuard = 1;
    for (const char* name : {"random_set_seed", "randomize"}) {
        const std::string report = errors.During([&] { Call(name, {R(9)}); });
        EXPECT_NE(report.find("The random number seed is set to be read-only"), std::string::npos) << name << report;
    }
    EXPECT_EQ(Call("random_get_seed", {}).val, 5.0);
    EXPECT_EQ(Call("random", {R(1)}).val, next);
}

TEST_F(RandomBuiltins, DirectEntriesDrawAsTheBuiltIns)
{
    struct Step {
        double viaTable;
        double direct;
    };
    // Resetting before each of the two calls lets them start from the same words, so a difference
    // can only come from the entries themselves.
    auto both = [](auto table, auto direct) {
        ResetToStartState();
        const double a = table();
        ResetToStartState();
        const double b = direct();
        return Step{a, b};
    };
    const Step steps[] = {
        both([] { return Call("random", {R(7)}).val; }, [] { return QFTWS_random(7); }),
        both([] { return Call("random_range", {R(9), R(-4)}).val; }, [] { return QFTWS_random_range(9, -4); }),
        both([] { return Call("irandom", {R(-12)}).val; }, [] { return QFTWS_irandom(-12); }),
        both([] { return Call("irandom_range", {R(3), R(-30)}).val; }, [] { return QFTWS_irandom_range(3, -30); }),
    };
    for (const Step& s : steps) EXPECT_EQ(s.viaTable, s.direct);

    ResetToStartState();
    QFRValue a = S("a"), b = R(2), c = R(3);
    QFRValue* args[] = {&a, &b, &c};
    QFRValue picked;
    QFTWS_choose(picked, 3, args);
    ResetToStartState();
    const QFRValue viaTable = Call("choose", {S("a"), R(2), R(3)});
    EXPECT_EQ(picked.Kind(), viaTable.Kind());
    // iScript_Random keeps the sign of its bound and 0 gives the long draw itself.
    for (int i = 0; i < 50; ++i) {
        const int64_t r = iScript_Random(-10);
        EXPECT_TRUE(r > -10 && r <= 0) << r;
        EXPECT_GE(iScript_Random(0), 0);
    }
}

}  // namespace
