// Templates with numbered placeholders (with and without brace escapes), trimming
// by white space and by given strings, prefixes and suffixes, splitting, joining,
// concatenation over array ranges, and per-character calls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builtin_call.h"
#include "builtins/strings.h"
#include "core/rvalue_array.h"
#include "script/function_method.h"

namespace {

// What string_foreach's callee was given.
std::vector<std::pair<std::string, double>> g_visits;

// Stands in for a script function, so the test can see the calls string_foreach makes. It appends
// the text of the first argument and the number in the second to g_visits.
void Visit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Reading args[1] needs two arguments. A call with another count leaves no entry, so it shows
    // up as a missing visit when the lists are compared.
    if (argc == 2) g_visits.emplace_back(TextOf(args[0]), args[1].val);
}

class StringTemplates : public BuiltinTest {
protected:
    // A method value calling Visit.
    QFRValue Visitor() { return MethodOf("test_visit", Visit, 2); }
};

// Covers the three template built-ins: string and string_ext collapse doubled braces, while
// @@string@@ treats each brace as plain text.
TEST_F(StringTemplates, PlaceholdersAndEscapes)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::string expected;
    };
    // The template {{0}} with the item 5 shows the difference: string gives {0}, since the doubled
    // braces are escapes, while @@string@@ replaces the inner {0} and gives {5}. Given no items at
    // all, string returns the template untouched, braces still doubled. A number with no matching
    // item, such as {3}, and one with a leading zero, such as {01}, stay as text.
    const Case cases[] = {
        {"string", {S("{0} and {1}"), S("a"), R(2)}, "a and 2"},
        {"string", {S("{1}{0}{0}"), S("x"), S("y")}, "yxx"},
        {"string", {S("{{0}}"), R(5)}, "{0}"},
        {"string", {S("{{0}}")}, "{{0}}"},
        {"@@string@@", {S("{{0}}"), R(5)}, "{5}"},
        {"string", {S("{3}"), S("a")}, "{3}"},
        {"string", {R(5), S("a")}, "5"},
        {"string", {S("{0}"), S("{1}"), S("z")}, "{1}"},          // item texts are not rescanned
        {"string", {S("é{0}ü{01}}}"), R(1.5)}, "é1.50ü{01}}"},
        {"string", {S("{10}{1}"), R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), S("ten")}, "ten1"},
        {"@@string@@", {S("{0}{"), S("a")}, "a{"},
        {"string_ext", {S("{0}-{1}"), ArrayOf({R(1), R(2)})}, "1-2"},
        {"string_ext", {S("{0}"), ArrayOf({})}, "{0}"},
        {"string_ext", {S("{{{0}}}"), ArrayOf({S("x")})}, "{x}"},
    };
    // c is a reference into the array, so its address minus the array's start is the index of the
    // failing case.
    for (const Case& c : cases) EXPECT_EQ(TextOf(Call(c.name, c.args)), c.expected) << c.name << " case " << (&c - cases);

    // More items than three digits can number.
    std::vector<QFRValue> many{S("{1234}|{999}|{0}")};
    // Item i is the number i, so each placeholder must print its own number. The template sits at
    // many[0], which puts item 1234 at many[1235].
    for (int i = 0; i < 1300; ++i) many.push_back(R(i));
    EXPECT_EQ(TextOf(Call("string", many)), "1234|999|0");

    // string_ext takes its items as one array, so a wrong kind in either position has its own
    // message.
    for (const auto& [args, message] :
         {std::pair{std::vector<QFRValue>{R(1), ArrayOf({})}, "string_ext :: argument 0 is not a string"},
          std::pair{std::vector<QFRValue>{S("{0}"), R(1)}, "string_ext :: argument 1 is not an array"}}) {
        const std::string report = errors.During([&] { Call("string_ext", args); });
        EXPECT_NE(report.find(message), std::string::npos) << report;
    }
}

// Without a second argument the trim built-ins remove white space. With an array they remove only
// the strings it holds, so an empty array removes nothing.
TEST_F(StringTemplates, Trimming)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::string expected;
    };
    // Listed strings are taken off repeatedly and in any mix: from xxaxb the list x, a removes x,
    // x, a and x, which leaves b. White space includes wide characters such as U+3000 and U+FEFF,
    // but not the control character 0x1C.
    const Case cases[] = {
        {"string_trim", {S(" \t hi \n")}, "hi"},
        {"string_trim", {S("\u3000\u00a0a b\u2009\ufeff")}, "a b"},
        {"string_trim", {S(" \x1c x")}, "\x1c x"},                      // not white space here
        {"string_trim_start", {S("  x  ")}, "x  "},
        {"string_trim_end", {S("  x  ")}, "  x"},
        {"string_trim_end", {S(" \t ")}, ""},
        {"string_trim_start", {S("xxaxb"), ArrayOf({S("x"), S("a")})}, "b"},
        {"string_trim_end", {S("abcc"), ArrayOf({S("c")})}, "ab"},
        {"string_trim", {S("--a--"), ArrayOf({S(""), S("-")})}, "a"},  // an empty string consumes nothing
        {"string_trim", {S("ééaé"), ArrayOf({S("é")})}, "a"},
        {"string_trim", {S("abab"), ArrayOf({S("ab")})}, ""},
        {"string_trim", {S(" a "), ArrayOf({})}, " a "},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(Call(c.name, c.args)), c.expected) << c.name << " case " << (&c - cases);

    struct Error {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    // The texts are matched exactly, spacing included: the argument count message of
    // string_trim_start has no space before its colons, that of string_trim has one.
    const Error bad[] = {
        {"string_trim", {S("a"), ArrayOf({S("a"), R(1)})}, "string_trim :: argument1 should be an array of strings"},
        {"string_trim_end", {S("a"), ArrayOf({R(1)})}, "string_trim_end :: argument1 should be an array of strings"},
        {"string_trim_start", {}, "string_trim_start:: function expects either 1 or 2 arguments"},
        {"string_trim", {S("a"), S("b"), S("c")}, "string_trim :: function expects either 1 or 2 arguments"},
        {"string_trim_start", {S("a"), S("b")}, "string_trim_start :: argument 1 is not an array"},
    };
    for (const Error& e : bad) {
        const std::string report = errors.During([&] { Call(e.name, e.args); });
        EXPECT_NE(report.find(e.message), std::string::npos) << e.name << ": " << report;
        QFRValue result;
        // The call is repeated because During hands back only the report. This second run keeps
        // the returned value, which must be undefined after a failure.
        ErrorCapture::Suppressed([&] { result = Call(e.name, e.args); });
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << e.name;
    }
}

TEST_F(StringTemplates, PrefixesAndSuffixesAreBools)
{
    // An empty prefix matches, and a prefix longer than the text does not. The pair with ä checks
    // a character of more than one byte.
    const std::pair<std::vector<QFRValue>, bool> starts[] = {
        {{S("abc"), S("")}, true}, {{S("abc"), S("ab")}, true}, {{S("a"), S("ab")}, false}, {{S("äb"), S("ä")}, true}};
    for (const auto& [args, expected] : starts) {
        const QFRValue got = Call("string_starts_with", args);
        EXPECT_EQ(got.Kind(), VALUE_BOOL);
        EXPECT_EQ(got.val, expected ? 1.0 : 0.0);
    }
    // The last pair has b inside the text but not at its end, so finding it somewhere is not
    // enough.
    const std::pair<std::vector<QFRValue>, bool> ends[] = {
        {{S("a"), S("ab")}, false}, {{S("abc"), S("bc")}, true}, {{S("abc"), S("")}, true}, {{S("abc"), S("b")}, false}};
    for (const auto& [args, expected] : ends) EXPECT_EQ(Call("string_ends_with", args).val, expected ? 1.0 : 0.0);
}

TEST_F(StringTemplates, Splitting)
{
    using Texts = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        Texts expected;
    };
    // The optional arguments are a flag that drops empty pieces and a limit on splits, not on
    // pieces: a limit of 1 on a,b,c gives a and b,c. A limit of 1.5 allows a second split, because
    // one split made is still below 1.5. An empty separator never splits. Numbers given as
    // separators match by their text, so 22 cuts x1y22z before the z.
    const Case cases[] = {
        {"string_split", {S("a,b,,c"), S(",")}, {"a", "b", "", "c"}},
        {"string_split", {S("a,b,,c"), S(","), QFRValue(true)}, {"a", "b", "c"}},
        {"string_split", {S("a,b,c"), S(","), QFRValue(false), R(1)}, {"a", "b,c"}},
        // The count is a real: splitting goes on until the splits reach it.
        {"string_split", {S("a,b,c,d"), S(","), QFRValue(false), R(1.5)}, {"a", "b", "c,d"}},
        {"string_split", {S(""), S(",")}, {""}},
        {"string_split", {S(""), S(","), QFRValue(true)}, {}},
        {"string_split", {S("abc"), S("")}, {"abc"}},
        {"string_split", {S("abc"), S(","), QFRValue(false), R(0)}, {"abc"}},
        {"string_split", {S("ab"), S("abc")}, {"ab"}},
        {"string_split", {S("ä--ö--"), S("--")}, {"ä", "ö", ""}},
        {"string_split_ext", {S("a-b_c"), ArrayOf({S("-"), S("_")})}, {"a", "b", "c"}},
        {"string_split_ext", {S("a-b_c"), ArrayOf({})}, {"a-b_c"}},
        {"string_split_ext", {S(""), ArrayOf({}), QFRValue(true)}, {}},
        {"string_split_ext", {S("a--b-c"), ArrayOf({S(""), S("--"), S("-")}), QFRValue(false), R(1)}, {"a", "b-c"}},
        {"string_split_ext", {S("x1y22z"), ArrayOf({R(22), R(1)})}, {"x", "y", "z"}},
    };
    for (const Case& c : cases) EXPECT_EQ(TextsOf(Call(c.name, c.args)), c.expected) << c.name << " case " << (&c - cases);

    // With no split to make the result holds the first argument itself.
    const QFRValue whole = Call("string_split", {R(12), S("")});
    // This must stop the test on failure, since the next line reads the array through pArray.
    ASSERT_EQ(whole.Kind(), VALUE_ARRAY);
    // The number 12 is still a real in the result and has not been turned into text.
    EXPECT_EQ(whole.pArray->m_Array[0].Kind(), VALUE_REAL);

    QFRValue bad;
    const std::string report = errors.During([&] { Call("string_split_ext", {S("a"), S("-")}); });
    EXPECT_NE(report.find("string_split_ext :: argument 1 is not an array"), std::string::npos) << report;
    ErrorCapture::Suppressed([&] { bad = Call("string_split_ext", {S("a"), S("-")}); });
    EXPECT_EQ(TextsOf(bad), std::vector<std::string>{});
}

TEST_F(StringTemplates, JoiningAndConcatenating)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::string expected;
    };
    const QFRValue three = ArrayOf({R(1), R(2), R(3)});
    // Offset and length pick the range, and a negative length walks backward: from -1 with length
    // -2, the items 1, 2, 3 give 3-2. For the offset -0.5, 3 - 0.5 is 2.5, truncated to index 2,
    // so only 3 is joined; truncating first would give index 0 and all three items. A length
    // running past the start is cut there, as with -9.
    const Case cases[] = {
        {"string_join", {S(", "), R(1), S("x")}, "1, x"},
        {"string_join", {S(", ")}, ""},
        {"string_join", {}, ""},
        {"string_join_ext", {S("-"), three}, "1-2-3"},
        {"string_join_ext", {S("-"), three, R(-1), R(-2)}, "3-2"},
        // A fractional offset counts from the end before it is truncated.
        {"string_join_ext", {S("-"), three, R(-0.5)}, "3"},
        {"string_join_ext", {S("-"), three, R(1), R(1)}, "2"},
        {"string_join_ext", {S("-"), three, R(0), R(0)}, ""},
        {"string_join_ext", {S("-"), ArrayOf({})}, ""},
        {"string_join_ext", {S("-")}, ""},
        {"string_concat", {S("a"), R(1), R(0.5)}, "a10.50"},
        {"string_concat", {S("só")}, "só"},
        {"string_concat_ext", {three, R(1)}, "23"},
        {"string_concat_ext", {three, R(-1.5)}, "23"},
        {"string_concat_ext", {three, R(2), R(-9)}, "321"},
        {"string_concat_ext", {ArrayOf({S("é"), ArrayOf({R(1)})})}, "é[ 1 ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(Call(c.name, c.args)), c.expected) << c.name << " case " << (&c - cases);

    // Both offsets miss by one: 3 is just past the last index, and -4 counts back to -1. The pairs
    // share one type because std::pair deduces const char* from string literals of any length.
    for (const auto& [name, args] : {std::pair{"string_join_ext", std::vector<QFRValue>{S("-"), three, R(3)}},
                                     std::pair{"string_concat_ext", std::vector<QFRValue>{three, R(-4)}}}) {
        OutputCapture::Clear();
        EXPECT_EQ(Call(name, args).Kind(), VALUE_UNDEFINED) << name;
        // A bad offset is announced in the output, whereas the wrong kinds below are reported as
        // errors.
        EXPECT_NE(OutputCapture::Text().find(std::string(name) + " :: index is not within the array bounds."), std::string::npos)
            << OutputCapture::Text();
    }
    struct Error {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    // string_concat insists on an argument, although string_join accepts none and returns an empty
    // text.
    const Error bad[] = {
        {"string_join_ext", {S("-"), R(1)}, "string_join_ext :: argument 1 is not an array"},
        {"string_concat_ext", {S("x")}, "string_concat_ext :: argument 0 is not an array"},
        {"string_concat", {}, "string_concat :: needs at least 1 argument to operate on"},
    };
    for (const Error& e : bad) {
        const std::string report = errors.During([&] { Call(e.name, e.args); });
        EXPECT_NE(report.find(e.message), std::string::npos) << e.name << ": " << report;
    }
}

TEST_F(StringTemplates, ForEachVisitsCharactersForwardAndBackward)
{
    using Visits = std::vector<std::pair<std::string, double>>;
    struct Case {
        std::vector<QFRValue> extra;                  // pos and length
        Visits expected;
    };
    // Positions start at 1 and count characters, not bytes: é takes two bytes, yet the l after it
    // is at 3. Walking backward still passes the position in the whole string, and a length beyond
    // either end is cut there.
    const Case cases[] = {
        {{}, {{"h", 1}, {"é", 2}, {"l", 3}, {"l", 4}, {"o", 5}}},
        {{R(-1), R(-2)}, {{"o", 5}, {"l", 4}}},
        {{R(2), R(2)}, {{"é", 2}, {"l", 3}}},
        {{R(3), R(-9)}, {{"l", 3}, {"é", 2}, {"h", 1}}},
        {{R(5), R(9)}, {{"o", 5}}},
        {{R(0), R(0)}, {}},
    };
    for (const Case& c : cases) {
        // g_visits is a global, so visits of the previous case would otherwise be compared too.
        g_visits.clear();
        std::vector<QFRValue> args{S("héllo"), Visitor()};
        for (const QFRValue& e : c.extra) args.push_back(e);
        EXPECT_EQ(Call("string_foreach", args).Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(g_visits, c.expected) << "case " << (&c - cases);
    }
    // An empty string has no valid position even when none is given, and 3 is one past the end of
    // ab.
    for (const auto& args : {std::vector<QFRValue>{S(""), Visitor()}, std::vector<QFRValue>{S("ab"), Visitor(), R(3)}}) {
        g_visits.clear();
        // Both rounds expect the same message, so text left from the first would satisfy the
        // second.
        OutputCapture::Clear();
        Call("string_foreach", args);
        EXPECT_TRUE(g_visits.empty());
        EXPECT_NE(OutputCapture::Text().find("string_foreach :: index is not within the string bounds."), std::string::npos);
    }
    const std::string report = errors.During([&] { Call("string_foreach", {S("ab"), S("nope")}); });
    EXPECT_NE(report.find("string_foreach :: argument 1 is neither a method or a function"), std::string::npos) << report;
}

// The trim counts the built-ins share: bytes to skip at the start, bytes to keep before
// the end; -1 for a list holding something other than a string.
TEST_F(StringTemplates, TrimCountsInBytes)
{
    int64_t n = 0;
    String_Trim_Start(" \t\u00a0h\u00e9 ", &n);
    EXPECT_EQ(n, 4);                              // space, tab and the two bytes of U+00A0
    String_Trim_End("h\u00e9 \u3000", &n);
    // One byte for h and two for é are kept; the space and U+3000 are cut.
    EXPECT_EQ(n, 3);
    String_Trim_End("   ", &n);
    EXPECT_EQ(n, 0);
    const QFRValue trims = ArrayOf({S("x"), S(""), S("ab")});
    String_Trim_Start("xabxcx", trims.pArray, &n);
    // x, ab and x are skipped, 1 + 2 + 1 bytes. The c stops the scan, so the x after it does not
    // count.
    EXPECT_EQ(n, 4);
    String_Trim_End("cxabx", trims.pArray, &n);
    // From the end x, ab and x are cut, which leaves the single byte of c.
    EXPECT_EQ(n, 1);
    const QFRValue mixed = ArrayOf({S("x"), R(1)});
    String_Trim_Start("xx", mixed.pArray, &n);
    // The x alone could consume the whole text, yet one number in the list is enough to give -1.
    EXPECT_EQ(n, -1);
    String_Trim_End("xx", mixed.pArray, &n);
    EXPECT_EQ(n, -1);
}

}  // namespace
