// The array built-ins: editing against a Python list model that keeps the storage
// beyond the length (tests/data/make_array_edit_cases.py), sorting against Python's
// sorted, shuffles and their generator words, access by index in one and two
// dimensions with their reports, comparison, and the walking built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "core/rvalue_array.h"
#include "script/vm_exec.h"
#include "builtins/arrays.h"
#include "builtins/screen_capture.h"
#include "core/random.h"
#include "support/suite_paths.h"

namespace {

using ArrayBuiltins = BuiltinTest;

// An element as the model writes it: numbers as they print, "u" undefined, "x" unset.
std::string Token(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_UNDEFINED:
        return "u";
    case VALUE_UNSET:
        return "x";
    case VALUE_REAL: {
        std::ostringstream out;
        out << v.val;
        return out.str();
    }
    case VALUE_STRING:
        return RValueText(v);
    default:
        return "?";
    }
}

std::vector<std::string> Tokens(const RValue& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.pArray->length; ++i) out.push_back(Token(array.pArray->m_Array[i]));
    return out;
}

std::vector<std::string> Words(std::istringstream& in)
{
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

TEST_F(ArrayBuiltins, EditingAgreesWithAListModel)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/array_edit_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    QFRValue array;
    int steps = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string op;
        fields >> op;
        if (op == "new") {
            std::vector<QFRValue> values;
            for (const std::string& w : Words(fields)) values.push_back(R(std::stod(w)));
            array = ArrayOf(values);
            continue;
        }
        if (op == "sort") {
            std::string order;
            fields >> order;
            const std::vector<std::string> rest = Words(fields);
            std::vector<QFRValue> values;
            std::vector<std::string> expected;
            bool after = false;
            for (const std::string& w : rest) {
                if (w == "=") after = true;
                else if (after) expected.push_back(w);
                else values.push_back(R(std::stod(w)));
            }
            QFRValue unsorted = ArrayOf(values);
            Call("array_sort", {unsorted, QFRValue(order == "asc")});
            std::vector<std::string> got;
            for (const std::string& t : Tokens(unsorted)) got.push_back(std::to_string(std::stod(t)));
            for (std::string& e : expected) e = std::to_string(std::stod(e));
            EXPECT_EQ(got, expected) << line;
            continue;
        }
        std::vector<QFRValue> args{array};
        std::string w;
        while (fields >> w && w != "=") args.push_back(R(std::stod(w)));
        std::string result, bar;
        fields >> result >> bar;
        const std::vector<std::string> expected = Words(fields);
        OutputCapture::Clear();
        const QFRValue got = Call(("array_" + op).c_str(), args);
        if (result == "warn") {
            EXPECT_NE(OutputCapture::Text().find("array_delete :: index is not within the array bounds."), std::string::npos)
                << line;
        } else if (result != "-") {
            EXPECT_EQ(Token(got), result) << line;
        }
        EXPECT_EQ(Tokens(array), expected) << line;
        ++steps;
    }
    EXPECT_GT(steps, 100);
}

// Only an index below -len or at or past len is out of bounds: a NaN one goes on to
// the range rule, which starts it at 0. An empty array always warns.
TEST_F(ArrayBuiltins, DeleteWarnsOnlyForAnIndexOutsideTheArray)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> before;
        double index, number;
        bool warns;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, nan, 2, false, {"3", "4"}},
        {{1, 2, 3, 4}, nan, -1, false, {"2", "3", "4"}},
        {{1, 2, 3, 4}, -4, 1, false, {"2", "3", "4"}},
        {{1, 2, 3, 4}, -5, 1, true, {"1", "2", "3", "4"}},
        {{1, 2, 3, 4}, 4, 1, true, {"1", "2", "3", "4"}},
        {{}, nan, 1, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<QFRValue> values;
        for (double v : c.before) values.push_back(R(v));
        QFRValue a = ArrayOf(values);
        OutputCapture::Clear();
        Call("array_delete", {a, R(c.index), R(c.number)});
        const bool warned =
            OutputCapture::Text().find("array_delete :: index is not within the array bounds.") != std::string::npos;
        EXPECT_EQ(warned, c.warns) << c.index << " " << c.number;
        EXPECT_EQ(Tokens(a), c.after) << c.index << " " << c.number;
    }
}

TEST_F(ArrayBuiltins, ShufflesTakeTwoWordsPerSwapAndKeepTheElements)
{
    struct Case {
        std::vector<double> extra;                    // offset, length
        int blockCount;
    };
    const Case cases[] = {{{}, 5}, {{2, -3}, 3}, {{4, 9}, 1}, {{1, 2}, 2}, {{0, 0}, 0}};
    for (const bool inPlace : {false, true}) {
        for (const Case& c : cases) {
            QFRValue a = ArrayOf({R(1), R(2), R(3), R(4), R(5)});
            std::vector<QFRValue> args{a};
            for (double e : c.extra) args.push_back(R(e));
            RndState before;
            GetRndState(before);
            const QFRValue shuffled = Call(inPlace ? "array_shuffle_ext" : "array_shuffle", args);
            RndState after;
            GetRndState(after);
            SetRndState(before);
            const int words = c.blockCount < 1 ? 0 : 2 * std::max(c.blockCount * 8, 1);
            for (int i = 0; i < words; ++i) QFRandom();
            RndState expected;
            GetRndState(expected);
            EXPECT_EQ(std::vector<uint32_t>(after.state, after.state + 16),
                      std::vector<uint32_t>(expected.state, expected.state + 16))
                << (inPlace ? "ext " : "") << c.blockCount;
            EXPECT_EQ(after.index, expected.index);
            std::vector<std::string> elements = inPlace ? Tokens(a) : Tokens(shuffled);
            std::sort(elements.begin(), elements.end());
            if (inPlace) EXPECT_EQ(elements, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
            else EXPECT_EQ(int(elements.size()), c.blockCount);
            if (!inPlace) {
                EXPECT_EQ(Tokens(a), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
            }
        }
    }
    // The block of array_shuffle(a, 2, -3) is elements 0 to 2.
    QFRValue a = ArrayOf({R(1), R(2), R(3), R(4), R(5)});
    std::vector<std::string> block = Tokens(Call("array_shuffle", {a, R(2), R(-3)}));
    std::sort(block.begin(), block.end());
    EXPECT_EQ(block, (std::vector<std::string>{"1", "2", "3"}));
    OutputCapture::Clear();
    EXPECT_EQ(Call("array_shuffle", {a, R(5)}).Kind(), VALUE_UNDEFINED);
    EXPECT_NE(OutputCapture::Text().find("array_shuffle :: index is not within the array bounds."), std::string::npos);
}

int CompareReals(const RValue& a, const RValue& b) { return int(a.val - b.val); }

void ByDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, argc == 2 ? double(CompareReals(args[0], args[1])) : 0.0);
}

// A comparison that grows the array it sorts (once).
QFRValue* g_growing = nullptr;
void GrowingByDifference(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (g_growing != nullptr) {
        QFRValue* growing = g_growing;
        g_growing = nullptr;
        Call("array_push", {*growing, R(9)});
    }
    ByDifference(result, self, other, argc, args);
}

TEST_F(ArrayBuiltins, SortingByAMethodAndItsEdges)
{
    QFRValue a = ArrayOf({R(3), R(1.2), R(2), R(1)});
    Call("array_sort", {a, MethodOf("test_by_difference", ByDifference, 2)});
    // 1.2 and 1 differ by less than one: the comparison counts them equal and the
    // merge keeps their order.
    EXPECT_EQ(Tokens(a), (std::vector<std::string>{"1.2", "1", "2", "3"}));
    QFRValue s = ArrayOf({S("b"), S("é"), S("a"), S("z")});
    Call("array_sort", {s, QFRValue(true)});
    EXPECT_EQ(Tokens(s), (std::vector<std::string>{"a", "b", "z", "é"}));
    // Undefined against a real compares as -2 whichever way round: taken as equal, the
    // reals still come out in order and the undefined value keeps its place after them.
    RValue undefined;
    SetUndefined(&undefined);
    QFRValue u = ArrayOf({R(3), R(1), R(2), V(undefined)});
    Call("array_sort", {u, QFRValue(true)});
    EXPECT_EQ(Tokens(u), (std::vector<std::string>{"1", "2", "3", "u"}));
    const std::string report = errors.During([&] { Call("array_sort", {a, S("no")}); });
    EXPECT_NE(report.find("array_sort :: argument 1 is neither a method or a function"), std::string::npos) << report;
    // A comparison that changed the array's length: the sorted copies are not put back
    // over what the array holds now.
    QFRValue grown = ArrayOf({R(3), R(1), R(2)});
    g_growing = &grown;
    Call("array_sort", {grown, MethodOf("test_growing_by_difference", GrowingByDifference, 2)});
    EXPECT_EQ(Tokens(grown), (std::vector<std::string>{"3", "1", "2", "9"}));
}

TEST_F(ArrayBuiltins, CopyResizeAndCreate)
{
    QFRValue d = ArrayOf({});
    Call("array_copy", {d, R(0), ArrayOf({R(10), R(20), R(30), R(40)}), R(3), R(-2)});
    EXPECT_EQ(Tokens(d), (std::vector<std::string>{"40", "30"}));
    // A copy within one array moves the block as memmove would.
    QFRValue a = ArrayOf({R(1), R(2), R(3), R(4)});
    Call("array_copy", {a, R(0), a, R(1), R(3)});
    EXPECT_EQ(Tokens(a), (std::vector<std::string>{"2", "3", "4", "4"}));
    Call("array_copy", {a, R(-1), ArrayOf({R(7), R(8)}), R(0), R(2)});
    EXPECT_EQ(Tokens(a), (std::vector<std::string>{"2", "3", "4", "7", "8"}));
    const std::string report = errors.During([&] { Call("array_copy", {a, R(0), a, R(0)}); });
    EXPECT_NE(report.find("array_copy :: takes 5 arguments"), std::string::npos) << report;
    // A block or an insert that would reach past the largest int is refused, the array
    // untouched.
    const std::string far = errors.During(
        [&] { Call("array_copy", {a, R(2147483640), ArrayOf({R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8)}), R(0), R(8)}); });
    EXPECT_NE(far.find("array_copy :: destination index 2147483640 is too large"), std::string::npos) << far;
    const std::string inserted = errors.During([&] { Call("array_insert", {a, R(2147483647), R(1)}); });
    EXPECT_NE(inserted.find("array_insert :: index 2147483647 is too large"), std::string::npos) << inserted;
    EXPECT_EQ(Tokens(a), (std::vector<std::string>{"2", "3", "4", "7", "8"}));

    EXPECT_EQ(Tokens(Call("array_create", {R(3)})), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(Tokens(Call("array_create", {R(2), S("s")})), (std::vector<std::string>{"s", "s"}));
    EXPECT_EQ(Tokens(Call("array_create", {R(-5)})), std::vector<std::string>{});
    EXPECT_EQ(Tokens(Call("array_create_ext", {R(3), MethodOf("test_by_difference", ByDifference, 2)})),
              (std::vector<std::string>{"0", "0", "0"}));
    // The callable is read before anything else, so a missing or bad one is reported
    // even where the array would stay empty anyway.
    const std::vector<QFRValue> noCallable[] = {{R(3)}, {R(0), S("f")}};
    for (const auto& args : noCallable) {
        QFRValue made;
        const std::string why = errors.During([&] { made = Call("array_create_ext", args); });
        EXPECT_NE(why.find("array_create_ext :: argument 1 is neither a method or a function"), std::string::npos)
            << args.size() << ": " << why;
        EXPECT_EQ(Call("array_length", {made}).val, 0);
    }
    QFRValue first = ArrayOf({S("a"), R(2)});
    EXPECT_EQ(Token(Call("array_first", {first})), "a");
    EXPECT_EQ(Token(Call("array_last", {first})), "2");
    EXPECT_EQ(Call("array_last", {ArrayOf({})}).Kind(), VALUE_UNDEFINED);
}

TEST_F(ArrayBuiltins, IndexedAccessAndItsReports)
{
    QFRValue a = ArrayOf({R(1), R(2), R(3)});
    EXPECT_EQ(Call("array_get", {a, R(1)}).val, 2);
    EXPECT_EQ(Call("array_length", {R(5)}).val, 0);
    EXPECT_EQ(Call("array_length_1d", {a}).val, 3);
    EXPECT_EQ(Call("array_height_2d", {a, R(0)}).val, 0);
    EXPECT_EQ(Call("array_length_2d", {a, R(0)}).val, 0);
    QFRValue e = ArrayOf({});
    Call("array_set", {e, R(5), R(9)});
    EXPECT_EQ(Tokens(e), (std::vector<std::string>{"0", "0", "0", "0", "0", "9"}));
    EXPECT_EQ(Call("array_set_pre", {e, R(0), S("p")}).Kind(), VALUE_STRING);
    EXPECT_EQ(Token(Call("array_set_post", {e, R(0), S("q")})), "p");
    QFRValue grid = ArrayOf({});
    Call("array_set_2D", {grid, R(3), R(0), R(7)});
    EXPECT_EQ(Call("array_height_2d", {grid}).val, 4);
    EXPECT_EQ(Call("array_length_2d", {grid, R(3)}).val, 1);
    EXPECT_EQ(Call("@@array_get_2D@@", {grid, R(3), R(0)}).val, 7);

    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    const Case cases[] = {
        {"array_get", {a, R(-1)}, "array_get :: Index [2147483647] out of range [3]"},
        {"array_get", {R(4), R(0)}, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_set", {a, R(1)}, "array_set :: takes 3 arguments"},
        {"array_set", {R(1), R(1), R(1)}, "array_set :: argument 0 is not an array"},
        {"array_set", {a, R(-2), R(1)}, "array_set :: variable Index [-2] out of range [3]"},
        {"array_set_post", {a, R(3), R(1)}, "array_set_post :: variable Index [3] out of range [3]"},
        {"@@array_get_2D@@", {grid, R(0), R(0)}, "array_get_2D :: first referenced entry is not an array"},
        {"@@array_get_2D@@", {grid, R(9), R(0)}, "array_get_2d :: variable Index [9] out of range [4]"},
        {"array_set_2D", {grid, R(1)}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_post", {grid, R(3), R(4), R(1)}, "array_set_2d_post :: variable Index [4] out of range [1]"},
        // A negative row gives no row: that is reported before the index.
        {"array_set_2D", {grid, R(-1), R(0), R(1)}, "array_set_2D :: first referenced entry is not an array"},
        {"array_set_2D_pre", {grid, R(-2), R(0), R(1)}, "array_set_2D_pre :: first referenced entry is not an array"},
        {"array_set_2D_post", {grid, R(-3), R(0), R(1)}, "array_set_2D_post :: first referenced entry is not an array"},
        {"array_insert", {a, R(1)}, "array_insert :: takes at least 3 arguments."},
        {"array_delete", {a, R(1)}, "array_delete :: takes 3 arguments."},
        {"array_push", {R(3), R(1)}, "array_push :: argument 0 is not an array"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
    }
    // set_post leaves the array as it was; set_2D_post grows the row and writes.
    EXPECT_EQ(Call("array_length", {a}).val, 3);
    EXPECT_EQ(Call("array_length_2d", {grid, R(3)}).val, 5);
    // An immutable array refuses writes.
    a.pArray->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE;
    const std::string immutable = errors.During([&] { Call("array_push", {a, R(1)}); });
    EXPECT_NE(immutable.find("array_push :: argument 0 cannot be an immutable array"), std::string::npos) << immutable;
    a.pArray->m_flags &= ~RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE;
}

TEST_F(ArrayBuiltins, WallpaperModeFollowsOnlyAFreshlyStampedPointerOnce)
{
    QFRValue a = ArrayOf({R(1), R(2)});
    QFRValue pointer;
    pointer.v64 = 0;
    pointer.ptr = &a;
    pointer.kind = VALUE_PTR;
    const bool savedMode = g_fDoWallpaper;
    const uint32_t savedStamp = g_flagBitPattern;
    struct Case {
        bool wallpaper;
        bool stamped;
        bool written;
        uint32_t stampMoves;
    };
    const Case cases[] = {{false, false, true, 0}, {true, true, true, 16}, {true, false, false, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wallpaper << c.stamped);
        g_fDoWallpaper = c.wallpaper;
        pointer.flags = c.stamped ? g_flagBitPattern : g_flagBitPattern + 1;
        const uint32_t before = g_flagBitPattern;
        const std::string report = errors.During([&] { Call("array_set", {pointer, R(0), R(9)}); });
        EXPECT_EQ(g_flagBitPattern - before, c.stampMoves);
        EXPECT_EQ(Call("array_get", {a, R(0)}).val, c.written ? 9 : 1);
        EXPECT_EQ(report.find("array_set :: argument 0 is not an array") != std::string::npos, !c.written) << report;
        Call("array_set", {a, R(0), R(1)});
    }
    // The same pointer a second time finds the stamp moved on.
    g_fDoWallpaper = true;
    pointer.flags = g_flagBitPattern;
    Call("array_set", {pointer, R(1), R(5)});
    const std::string again = errors.During([&] { Call("array_set", {pointer, R(1), R(6)}); });
    EXPECT_NE(again.find("argument 0 is not an array"), std::string::npos) << again;
    EXPECT_EQ(Call("array_get", {a, R(1)}).val, 5);
    g_fDoWallpaper = savedMode;
    g_flagBitPattern = savedStamp;
}

TEST_F(ArrayBuiltins, EqualityFollowsNestingAndTheEpsilonAndEndsOnCycles)
{
    EXPECT_EQ(Call("array_equals", {ArrayOf({R(1), ArrayOf({R(2), R(3)})}), ArrayOf({R(1), ArrayOf({R(2), R(3)})})}).val, 1);
    EXPECT_EQ(Call("array_equals", {ArrayOf({R(1)}), ArrayOf({R(1.000001)})}).val, 1);
    EXPECT_EQ(Call("array_equals", {ArrayOf({R(1)}), ArrayOf({R(1), R(2)})}).val, 0);
    EXPECT_EQ(Call("array_equals", {ArrayOf({S("a")}), ArrayOf({S("b")})}).val, 0);
    QFRValue x = ArrayOf({R(1)}), y = ArrayOf({R(1)});
    Call("array_push", {x, x});                   // each holds itself
    Call("array_push", {y, y});
    const QFRValue same = Call("array_equals", {x, y});
    EXPECT_EQ(same.Kind(), VALUE_BOOL);
    EXPECT_EQ(same.val, 1);
    x.pArray->length = 0;                         // break the cycles for the collector's sake
    y.pArray->length = 0;
}

// An array against itself is compared element by element like any other pair: a NaN
// element is unequal to itself, and an unset one is reported.
TEST_F(ArrayBuiltins, AnArrayAgainstItselfComparesItsElements)
{
    struct Case {
        const char* name;
        QFRValue array;
        double equal;
    };
    QFRValue unset;
    unset.kind = VALUE_UNSET;
    const Case cases[] = {
        {"plain", ArrayOf({R(1), S("a")}), 1},
        {"nan", ArrayOf({R(1), R(std::nan(""))}), 0},
        {"nested nan", ArrayOf({ArrayOf({R(std::nan(""))})}), 0},
    };
    for (const Case& c : cases) {
        const QFRValue same = Call("array_equals", {c.array, c.array});
        EXPECT_EQ(same.Kind(), VALUE_BOOL) << c.name;
        EXPECT_EQ(same.val, c.equal) << c.name;
    }
    const QFRValue holdsUnset = ArrayOf({R(1), unset});
    const std::string report = errors.During([&] { Call("array_equals", {holdsUnset, holdsUnset}); });
    EXPECT_NE(report.find("Cannot compare unset variables"), std::string::npos) << report;
}

// Callbacks of the walking built-ins, recording what they were given.
std::vector<std::pair<double, double>> g_seen;

void IsEven(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_seen.emplace_back(args[0].val, args[1].val);
    SetReal(&result, argc >= 1 && int(args[0].val) % 2 == 0 ? 1.0 : 0.0);
}

void Sum(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc == 3) SetReal(&result, args[0].val + args[1].val);
}

void Twice(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(&result, args[0].val * 2); }

// Cuts the walked array to one element at its first call; records the kind of every
// element it is handed.
QFRValue* g_shrunk = nullptr;
std::vector<uint32_t> g_kinds;
void ShrinkThenKeep(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (g_kinds.empty()) Call("array_resize", {*g_shrunk, QFRValue(1.0)});
    g_kinds.push_back(args[0].Kind());
    SetReal(&result, 1.0);
}

std::vector<QFRValue> Reals(const std::vector<double>& values)
{
    std::vector<QFRValue> out;
    for (double v : values) out.push_back(R(v));
    return out;
}

TEST_F(ArrayBuiltins, WalksSearchesAndFolds)
{
    const QFRValue even = MethodOf("test_is_even", IsEven, 2);
    QFRValue a = ArrayOf(Reals({1, 3, 5, 6, 7}));
    g_seen.clear();
    EXPECT_EQ(Call("array_find_index", {a, even, R(-1), R(-3)}).val, 3);
    EXPECT_EQ(g_seen, (std::vector<std::pair<double, double>>{{7, 4}, {6, 3}}));
    g_seen.clear();
    EXPECT_EQ(Call("array_find_index", {a, even, R(0), R(0)}).val, -1);
    EXPECT_TRUE(g_seen.empty());
    OutputCapture::Clear();
    EXPECT_EQ(Call("array_find_index", {a, even, R(7)}).val, -1);
    EXPECT_NE(OutputCapture::Text().find("array_find_index :: index is not within the array bounds."), std::string::npos);
    EXPECT_EQ(Call("array_get_index", {ArrayOf(Reals({1, 2, 3})), R(2.000001)}).val, 1);
    EXPECT_EQ(Call("array_contains", {ArrayOf(Reals({1, 2})), R(3)}).val, 0);
    // A text against a number is converted first; a text that is no number is unequal.
    EXPECT_EQ(Call("array_contains", {ArrayOf(Reals({1, 2})), S("2")}).val, 1);
    EXPECT_EQ(Call("array_contains", {ArrayOf(Reals({1, 2})), S("two")}).val, 0);
    EXPECT_EQ(Call("array_get_index", {ArrayOf({S("2"), R(2)}), R(2)}).val, 0);
    EXPECT_EQ(Call("array_contains_ext", {a, ArrayOf({})}).val, 1);
    EXPECT_EQ(Call("array_contains_ext", {ArrayOf(Reals({1, 1})), ArrayOf(Reals({1, 2})), QFRValue(true)}).val, 1);
    EXPECT_EQ(Call("array_any", {a, even}).val, 1);
    EXPECT_EQ(Call("array_all", {a, even}).val, 0);

    const QFRValue sum = MethodOf("test_sum", Sum, 3);
    EXPECT_EQ(Call("array_reduce", {ArrayOf(Reals({1, 2, 3})), sum, R(10)}).val, 16);
    EXPECT_EQ(Call("array_reduce", {ArrayOf(Reals({5})), sum}).val, 5);
    const std::string report = errors.During([&] { Call("array_reduce", {ArrayOf({}), sum}); });
    EXPECT_NE(report.find("array_reduce :: called with both empty array and no initial value"), std::string::npos);

    QFRValue f = ArrayOf(Reals({1, 2, 3, 4}));
    EXPECT_EQ(Call("array_filter_ext", {f, even}).val, 2);
    EXPECT_EQ(Tokens(f), (std::vector<std::string>{"2", "4", "3", "4"}));
    EXPECT_EQ(Tokens(Call("array_filter", {ArrayOf(Reals({1, 2, 3, 4})), even})), (std::vector<std::string>{"2", "4"}));
    EXPECT_EQ(Tokens(Call("array_copy_while", {ArrayOf(Reals({2, 4, 5, 6})), even})), (std::vector<std::string>{"2", "4"}));
    const QFRValue twice = MethodOf("test_twice", Twice, 2);
    EXPECT_EQ(Tokens(Call("array_map", {ArrayOf(Reals({1, 2, 3})), twice, R(2), R(-2)})), (std::vector<std::string>{"6", "4"}));
    QFRValue m = ArrayOf(Reals({1, 2, 3}));
    EXPECT_EQ(Call("array_map_ext", {m, twice}).val, 3);
    EXPECT_EQ(Tokens(m), (std::vector<std::string>{"2", "4", "6"}));
    const std::string mapReport = errors.During([&] { Call("array_map", {m}); });
    EXPECT_NE(mapReport.find("array_map : requires at least 2 arguments"), std::string::npos) << mapReport;
}

// An empty values array answers true before the stretch is looked at, so an offset
// outside the array gives no warning then; with values to look for it warns and
// answers false.
TEST_F(ArrayBuiltins, ContainsExtWithNoValuesIsTrueAtOnce)
{
    struct Case {
        std::vector<double> array, values;
        std::vector<QFRValue> rest;  // all, offset, length
        bool result, warns;
    };
    const Case cases[] = {
        {{1, 2, 3}, {}, {QFRValue(false), R(7)}, true, false},
        {{1, 2, 3}, {}, {QFRValue(true), R(-9), R(2)}, true, false},
        {{}, {}, {QFRValue(false), R(1)}, true, false},
        {{1, 2, 3}, {}, {R(7)}, true, false},  // 7 is the all flag here
        {{1, 2, 3}, {2}, {QFRValue(false), R(7)}, false, true},
        {{1, 2, 3}, {2}, {QFRValue(false), R(-4)}, false, true},
        {{1, 2, 3}, {2}, {QFRValue(false), R(-3)}, true, false},
        {{}, {2}, {}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<QFRValue> args{ArrayOf(Reals(c.array)), ArrayOf(Reals(c.values))};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        OutputCapture::Clear();
        const QFRValue got = Call("array_contains_ext", args);
        const bool warned = OutputCapture::Text().find("array_contains_ext :: index is not within the array bounds.") !=
                            std::string::npos;
        SCOPED_TRACE(testing::Message() << c.array.size() << " elements, " << c.values.size() << " values, "
                                        << c.rest.size() << " more");
        EXPECT_EQ(got.Kind(), VALUE_BOOL);
        EXPECT_EQ(got.val, c.result ? 1 : 0);
        EXPECT_EQ(warned, c.warns);
    }
}

// "plumless" and "buckeroo" share the CRC-32 0x4DDB0C25 (Python's zlib.crc32), which
// is also the int32 1306200101: none of the three is another.
TEST_F(ArrayBuiltins, ValuesThatShareAStringsHashStayApart)
{
    const QFRValue a = S("plumless"), b = S("buckeroo"), n = V(Int32(1306200101));
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        std::vector<std::string> expected;
    } cases[] = {
        {"array_unique", {ArrayOf({a, b, a, b})}, {"plumless", "buckeroo"}},
        {"array_unique", {ArrayOf({a, n})}, {"plumless", "?"}},
        {"array_union", {ArrayOf({a}), ArrayOf({b, a})}, {"plumless", "buckeroo"}},
        {"array_intersection", {ArrayOf({a, b}), ArrayOf({b})}, {"buckeroo"}},
        {"array_intersection", {ArrayOf({a}), ArrayOf({b}), ArrayOf({b})}, {}},
        {"array_intersection", {ArrayOf({n, a}), ArrayOf({a})}, {"plumless"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tokens(Call(c.name, c.args)), c.expected);
    }
    QFRValue inPlace = ArrayOf({a, b, a});
    EXPECT_EQ(Call("array_unique_ext", {inPlace}).val, 2);
    EXPECT_EQ(Tokens(inPlace), (std::vector<std::string>{"plumless", "buckeroo", "plumless"}));
}

TEST_F(ArrayBuiltins, UniqueReverseAndCombining)
{
    const QFRValue s = S("s");
    QFRValue u = ArrayOf({R(1), R(1.0), s, s, V(Undefined()), V(Undefined())});
    EXPECT_EQ(Tokens(Call("array_unique", {u})), (std::vector<std::string>{"1", "s", "u"}));
    EXPECT_EQ(Call("array_unique_ext", {u}).val, 3);
    EXPECT_EQ(Tokens(u), (std::vector<std::string>{"1", "s", "u", "s", "u", "u"}));
    // Sameness is by hash: the real 1 and the int64 1 differ. (Texts are compared by
    // their text: ValuesThatShareAStringsHashStayApart.)
    EXPECT_EQ(Tokens(Call("array_unique", {ArrayOf({R(1), V(Int64(1))})})).size(), 2u);
    EXPECT_EQ(Tokens(Call("array_reverse", {ArrayOf(Reals({1, 2, 3})), R(0), R(-1)})), (std::vector<std::string>{"1"}));
    QFRValue r = ArrayOf(Reals({1, 2, 3, 4, 5}));
    EXPECT_EQ(Call("array_reverse_ext", {r}).val, 5);
    EXPECT_EQ(Tokens(r), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(Tokens(Call("array_intersection", {ArrayOf(Reals({3, 1, 3, 2})), ArrayOf(Reals({2, 3})), ArrayOf(Reals({3, 2, 2}))})),
              (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(Tokens(Call("array_union", {ArrayOf(Reals({1, 2})), ArrayOf(Reals({2, 3}))})),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Tokens(Call("array_concat", {ArrayOf(Reals({1})), ArrayOf(Reals({2, 3}))})),
              (std::vector<std::string>{"1", "2", "3"}));
    // Lengths that together pass what an array can hold are refused before anything is
    // made (the lengths are the arrays' own words; no element past the first is read).
    {
        QFRValue big = ArrayOf(Reals({1})), bigger = ArrayOf(Reals({2}));
        big.pArray->length = bigger.pArray->length = 1 << 30;
        const std::string tooLong = errors.During([&] { Call("array_concat", {big, bigger}); });
        big.pArray->length = bigger.pArray->length = 1;
        EXPECT_NE(tooLong.find("array_concat :: result of 2147483648 elements is too long"), std::string::npos) << tooLong;
    }
    // A callback that shrinks the array is handed undefined for the elements gone, never
    // what lay past the array's end.
    QFRValue shrinking = ArrayOf(Reals({1, 2, 3, 4}));
    g_shrunk = &shrinking;
    g_kinds.clear();
    const QFRValue kept = Call("array_filter", {shrinking, MethodOf("test_shrink_then_keep", ShrinkThenKeep, 2)});
    EXPECT_EQ(g_kinds, (std::vector<uint32_t>{VALUE_REAL, VALUE_UNDEFINED, VALUE_UNDEFINED, VALUE_UNDEFINED}));
    EXPECT_EQ(Tokens(kept).size(), 4u);
    g_shrunk = nullptr;
    QFRValue bad;
    const std::string report = errors.During([&] { Call("array_concat", {ArrayOf(Reals({1})), R(5)}); });
    EXPECT_NE(report.find("array_concat :: argument 1 is not an array"), std::string::npos) << report;
    ErrorCapture::Suppressed([&] { bad = Call("array_concat", {ArrayOf(Reals({1})), R(5)}); });
    EXPECT_EQ(Tokens(bad), std::vector<std::string>{});
    const std::string few = errors.During([&] { Call("array_union", {ArrayOf({})}); });
    EXPECT_NE(few.find("array_union :: needs at least 2 arguments to operate on"), std::string::npos) << few;
}

}  // namespace

// Compiled code's entry for array_push of one value leaves the array as the built-in
// does: the same elements, capacity and growth flag after every push (a small array
// grows in its holder's own room, then out of it), a string copied, an array held
// with one reference more, and an array pushed onto itself.
TEST_F(ArrayBuiltins, ThePushEntryLeavesTheArrayAsTheBuiltinDoes)
{
    QFRValue held = ArrayOf({R(7)});
    QFObjectBase* record = NewStruct(0);
    AddGlobalObject(record);
    const RValue recordView = ObjectValue(record);
    const std::vector<QFRValue> values = {R(1), S("two"), held, static_cast<const QFRValue&>(recordView), R(5), R(6), R(7)};
    for (const std::vector<QFRValue>& start : {std::vector<QFRValue>{}, std::vector<QFRValue>{R(0)}}) {
        QFRValue byBuiltin = ArrayOf(start), byEntry = ArrayOf(start);
        for (const QFRValue& v : values) {
            Call("array_push", {byBuiltin, v});
            QFTWS_array_push(byEntry, v);
            ASSERT_EQ(byEntry.pArray->length, byBuiltin.pArray->length);
            EXPECT_EQ(byEntry.pArray->m_capacity, byBuiltin.pArray->m_capacity) << byEntry.pArray->length;
            EXPECT_EQ(byEntry.pArray->m_flags, byBuiltin.pArray->m_flags);
        }
        EXPECT_EQ(Tokens(byEntry), Tokens(byBuiltin));
        EXPECT_EQ(byEntry.pArray->m_Array[int(start.size()) + 3].pObj, record);
        for (int i = byEntry.pArray->length; i < byEntry.pArray->m_capacity; ++i)
            EXPECT_EQ(byEntry.pArray->m_Array[i].v64, 0u) << "room past the length reads real 0";
    }
    RemoveGlobalObject(record);
    EXPECT_EQ(GCVerifyHeap(), 0);
    const std::vector<QFRValue> counted = {R(1), S("two"), held, R(4), R(5), R(6)};
    QFRValue byBuiltin = ArrayOf({R(0)}), byEntry = ArrayOf({R(0)});
    for (const QFRValue& v : counted) {
        const uint32_t before = held.pArray->m_refCount;
        Call("array_push", {byBuiltin, v});
        const uint32_t taken = held.pArray->m_refCount - before;
        QFTWS_array_push(byEntry, v);
        EXPECT_EQ(held.pArray->m_refCount - before, 2 * taken);
    }
    ASSERT_EQ(byEntry.pArray->length, byBuiltin.pArray->length);
    EXPECT_EQ(Tokens(byEntry), Tokens(byBuiltin));
    EXPECT_EQ(TextOf(byEntry.pArray->m_Array[2]), "two");
    EXPECT_EQ(byEntry.pArray->m_capacity, byBuiltin.pArray->m_capacity);
    EXPECT_EQ(byEntry.pArray->m_flags, byBuiltin.pArray->m_flags);
    EXPECT_EQ(byEntry.pArray->m_Array[3].pArray, held.pArray);
    const uint32_t builtinRefs = byBuiltin.pArray->m_refCount, entryRefs = byEntry.pArray->m_refCount;
    Call("array_push", {byBuiltin, byBuiltin});
    QFTWS_array_push(byEntry, byEntry);
    EXPECT_EQ(byEntry.pArray->m_Array[7].pArray, byEntry.pArray);
    EXPECT_EQ(byEntry.pArray->m_refCount - entryRefs, byBuiltin.pArray->m_refCount - builtinRefs);
    Call("array_pop", {byBuiltin});               // break the cycles for the collector's sake
    Call("array_pop", {byEntry});
    // A real into the slot the pop left, within the room the array has.
    Call("array_push", {byBuiltin, R(8)});
    QFTWS_array_push(byEntry, R(8));
    EXPECT_EQ(Tokens(byEntry), Tokens(byBuiltin));
    EXPECT_EQ(byEntry.pArray->m_capacity, byBuiltin.pArray->m_capacity);
    EXPECT_EQ(byEntry.pArray->m_flags, byBuiltin.pArray->m_flags);
}

// A struct pushed by the entry into room an older array has is named to the collector
// as an element write names it: a collection of the young generation keeps it.
TEST_F(ArrayBuiltins, AStructPushedByTheEntryIsKeptByAnOlderArray)
{
    QFObjectBase* holder = NewStruct(3);
    AddGlobalObject(holder);
    const int32_t saved = g_NewObjGCgen;
    g_NewObjGCgen = 3;
    QFRValue items = ArrayOf({R(1), R(2), R(3)});
    g_NewObjGCgen = saved;
    holder->Add("items", items, 0);
    Call("array_pop", {items});                   // room for one, the slot left holding nothing
    ASSERT_LT(items.pArray->length, items.pArray->m_capacity);
    QFObjectBase* young = NewStruct(0);
    QFTWS_array_push(items, ObjectValue(young));
    ASSERT_EQ(items.pArray->length, 3);
    DoGenerationalGC(0);
    EXPECT_TRUE(IsLive(young));
    EXPECT_EQ(items.pArray->m_Array[2].Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(items.pArray->m_Array[2].pObj, young);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// A growth bound (the debugger's, for what its expressions allocate) is asked before
// the entry grows even a small array in its own room, and a refusal leaves it whole.
TEST_F(ArrayBuiltins, ThePushEntryAsksTheGrowthBound)
{
    static size_t asked = 0;
    const auto saved = g_pfnArrayGrowth;
    g_pfnArrayGrowth = [](size_t bytes) {
        asked += bytes;
        throw std::runtime_error("bounded");
    };
    QFRValue items = ArrayOf({});
    EXPECT_THROW(QFTWS_array_push(items, R(1)), std::runtime_error);
    g_pfnArrayGrowth = saved;
    EXPECT_EQ(asked, sizeof(RValue));
    EXPECT_EQ(items.pArray->length, 0);
    EXPECT_EQ(items.pArray->m_capacity, 0);
}

namespace {

// The helpers that built-ins make their result arrays with.
TEST_F(ArrayBuiltins, ResultArrayHelpersMakeAndGrowArrays)
{
    QFRValue mixed;
    CreateArrayValOrString(&mixed, 3, 1.0, static_cast<const char*>(nullptr), 0.0, "a", 2.5,
                           static_cast<const char*>(nullptr));
    EXPECT_EQ(Tokens(mixed), (std::vector<std::string>{"1", "a", "2.5"}));
    EXPECT_EQ(mixed.pArray->m_Array[1].Kind(), VALUE_STRING);
    EXPECT_EQ(ArrayGetLength(&mixed), 3);

    // Appending to a full array grows it to exactly the new length.
    QFRValue grown = ArrayOf({R(7)});
    const int capacity = grown.pArray->m_capacity;
    const QFRValue zero = R(0);
    for (int i = grown.pArray->length; i < capacity; ++i) AddRValueToArray(&grown, &zero);
    const QFRValue text = S("t");
    AddRValueToArray(&grown, &text);
    EXPECT_EQ(grown.pArray->length, capacity + 1);
    EXPECT_EQ(grown.pArray->m_capacity, capacity + 1);
    EXPECT_EQ(Token(grown.pArray->m_Array[capacity]), "t");

    // Nothing is appended to a value that holds no array.
    QFRValue number = R(3);
    AddRValueToArray(&number, &text);
    EXPECT_EQ(number.Kind(), VALUE_REAL);
    EXPECT_EQ(ArrayGetLength(&number), -1);
}

}  // namespace
