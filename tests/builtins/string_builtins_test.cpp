// The string built-ins on UTF-8 text: a differential run against Python 3's str
// (tests/data/make_string_builtin_cases.py), the edge rules of each built-in,
// string_format against the C library's printf, value texts, and the reports of bad
// arguments.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "builtins/strings.h"
#include "support/suite_paths.h"

namespace {

using StringBuiltins = BuiltinTest;

// Turns each pair of hex digits into one byte, so "c3a9" gives the two bytes of "é". "-" stands
// for the empty text, because a field read with >> cannot be empty. A last digit without a partner
// is ignored.
std::string FromHex(const std::string& hex)
{
    if (hex == "-") return "";
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Pieces are split at commas before decoding: "61,-,62" gives "a", "" and "b". An empty field
// gives an empty list, whereas "-" gives a list holding one empty text.
std::vector<std::string> SplitHexList(const std::string& field)
{
    std::vector<std::string> out;
    std::stringstream in(field);
    std::string piece;
    while (std::getline(in, piece, ',')) out.push_back(FromHex(piece));
    return out;
}

// Each case line holds an operation, its arguments in hex, "=" and the expected result, which is a
// decimal number for length, pos, last_pos and count and hex for the rest.
TEST_F(StringBuiltins, AgreeWithPythonStrOnRandomUtf8)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/string_builtin_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string op, word;
        std::vector<std::string> args;
        fields >> op;
        while (fields >> word && word != "=") args.push_back(FromHex(word));
        std::string expected;
        fields >> expected;
        // A case needs at least one argument, the text worked on; searches, replacements and
        // splits need args[1] too, and replacements args[2].
        const std::string& s = args[0];
        if (op == "length") {
            EXPECT_EQ(Call("string_length", {S(s)}).val, std::stod(expected)) << line;
        } else if (op == "pos") {
            // The file puts the searched text first, but string_pos takes the substring first, so
            // the two change places.
            EXPECT_EQ(Call("string_pos", {S(args[1]), S(s)}).val, std::stod(expected)) << line;
        } else if (op == "last_pos") {
            EXPECT_EQ(Call("string_last_pos", {S(args[1]), S(s)}).val, std::stod(expected)) << line;
        } else if (op == "count") {
            EXPECT_EQ(Call("string_count", {S(args[1]), S(s)}).val, std::stod(expected)) << line;
        } else if (op == "replace" || op == "replace_all") {
            const char* name = op == "replace" ? "string_replace" : "string_replace_all";
            EXPECT_EQ(TextOf(Call(name, {S(s), S(args[1]), S(args[2])})), FromHex(expected)) << line;
        } else if (op == "split") {
            EXPECT_EQ(TextsOf(Call("string_split", {S(s), S(args[1])})), SplitHexList(expected)) << line;
        } else if (op == "trim" || op == "trim_start" || op == "trim_end") {
            const std::string name = "string_" + op;
            EXPECT_EQ(TextOf(Call(name.c_str(), {S(s)})), FromHex(expected)) << line;
        } else if (op == "upper" || op == "lower") {
            const std::string name = "string_" + op;
            EXPECT_EQ(TextOf(Call(name.c_str(), {S(s)})), FromHex(expected)) << line;
        } else {
            // An operation without a branch fails the test instead of counting as agreement.
            ADD_FAILURE() << "unknown case " << line;
        }
        ++cases;
    }
    // Guards against a file cut short, which would otherwise pass with few comparisons or none.
    EXPECT_GT(cases, 200);
}

TEST_F(StringBuiltins, NumberResultsAndTheirEdgeRules)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        double expected;
    };
    // Positions start at 1 and count characters, not bytes, so "é" in "aé" is at 2. string_pos_ext
    // looks onwards from its start, so "a" in "banana" from 3 is found at 4; string_last_pos_ext
    // looks backwards, so from 5 it also finds 4. string_count counts overlapping matches, giving
    // 3 for "aa" in "aaaa". string_byte_at clamps its index: 99 on "abc" reads the last byte, 'c',
    // whose value happens to be 99 too.
    const Case cases[] = {
        {"string_length", {S("héllo")}, 5},
        {"string_byte_length", {S("héllo")}, 6},
        {"string_pos", {S(""), S("abc")}, 1},
        {"string_pos", {S(""), S("")}, 1},
        {"string_pos", {S("abcd"), S("abc")}, 0},
        {"string_pos", {S("é"), S("aé")}, 2},
        {"string_pos_ext", {S("a"), S("banana"), R(3)}, 4},
        {"string_pos_ext", {S("a"), S("banana"), R(-1)}, 0},
        {"string_pos_ext", {S(""), S("ab"), R(9)}, 9},
        {"string_pos_ext", {S("n"), S("bänäna"), R(0)}, 3},
        {"string_last_pos", {S("a"), S("banana")}, 6},
        {"string_last_pos", {S(""), S("bänana")}, 6},
        {"string_last_pos", {S("x"), S("")}, 0},
        {"string_last_pos_ext", {S("a"), S("banana"), R(5)}, 4},
        {"string_last_pos_ext", {S("b"), S("banana"), R(0)}, 1},
        {"string_last_pos_ext", {S("na"), S("banana"), R(99)}, 5},
        {"string_last_pos_ext", {S(""), S("abc"), R(99)}, 4},
        {"string_last_pos_ext", {S("a"), S("banana"), R(-2)}, 0},
        {"string_ord_at", {S("abc"), R(4)}, 0},
        {"string_ord_at", {S("abc"), R(5)}, -1},
        {"string_ord_at", {S("a€c"), R(2)}, 0x20AC},
        {"string_ord_at", {S(""), R(0)}, 0},
        {"string_byte_at", {S("abc"), R(99)}, 99},
        {"string_byte_at", {S("é"), R(-5)}, 0xC3},
        {"string_byte_at", {S(""), R(1)}, 0},
        {"string_count", {S("aa"), S("aaaa")}, 3},
        {"string_count", {S(""), S("äbc")}, 3},
        {"string_count", {S("a"), S("")}, 0},
        {"ord", {S("€")}, 0x20AC},
        {"ord", {S("")}, 0},
        {"ord", {S("😀")}, 0x1F600},
    };
    for (const Case& c : cases) {
        const QFRValue got = Call(c.name, c.args);
        ASSERT_EQ(got.Kind(), VALUE_REAL) << c.name << " case " << (&c - cases);
        EXPECT_EQ(got.val, c.expected) << c.name << " case " << (&c - cases);
    }
    EXPECT_EQ(QFTWS_StringByteAt("abc", 2), 'b');
    EXPECT_EQ(QFTWS_StringByteAt("", 1), 0);
}

// -2.5 with no decimals gives "-2", as printf rounds a tie to the even digit. In
// string_hash_to_newline a bare # becomes a line break, while a backslash right before it is
// dropped and the # kept.
TEST_F(StringBuiltins, TextResultsAndTheirEdgeRules)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        std::string expected;
    };
    // string_copy and string_char_at take position 0 as 1, and a negative length copies nothing.
    // In string_delete a start of -1 is the last character, and a negative count removes
    // backwards: 3 and -2 on "abcdef" take out "c" and "b". Replacement does not look again at
    // what it has written, so "aaaa" with "aa" turned into "a" gives "aa". string_set_byte_at and
    // ansi_char keep the low byte: 0x158 becomes 0x58, "X", and 256 becomes 0, which gives empty
    // text.
    const Case cases[] = {
        {"string_copy", {S("hello"), R(0), R(2)}, "he"},
        {"string_copy", {S("hello"), R(6), R(2)}, ""},
        {"string_copy", {S("hello"), R(4), R(10)}, "lo"},
        {"string_copy", {S("hello"), R(2), R(-1)}, ""},
        {"string_copy", {S("grüße"), R(3), R(2)}, "üß"},
        {"string_char_at", {S("hello"), R(0)}, "h"},
        {"string_char_at", {S("hello"), R(6)}, ""},
        {"string_char_at", {S("çà€"), R(3)}, "€"},
        {"string_delete", {S("abcdef"), R(3), R(-2)}, "adef"},
        {"string_delete", {S("abcdef"), R(0), R(2)}, "cdef"},
        {"string_delete", {S("abcdef"), R(-1), R(1)}, "abcde"},
        {"string_delete", {S("àbçdéf"), R(2), R(3)}, "àéf"},
        {"string_delete", {S("abc"), R(2), R(0)}, "abc"},
        {"string_insert", {S("X"), S("abc"), R(99)}, "abcX"},
        {"string_insert", {S("X"), S("äbc"), R(2)}, "äXbc"},
        {"string_insert", {S("X"), S("abc"), R(-4)}, "Xabc"},
        {"string_replace_all", {S("aaaa"), S("aa"), S("a")}, "aa"},
        {"string_replace", {S("abc"), S(""), S("x")}, "abc"},
        {"string_replace", {S("a.b.c"), S("."), S("::")}, "a::b.c"},
        {"string_replace_all", {S("éaéa"), S("é"), S("e")}, "eaea"},
        {"string_repeat", {S("ab"), R(3)}, "ababab"},
        {"string_repeat", {S("ab"), R(0)}, ""},
        {"string_repeat", {S("ab"), R(-2)}, ""},
        {"string_letters", {S("a1é2Z-ß!")}, "aéZß"},
        {"string_digits", {S("a1é2Z-٣9")}, "129"},
        {"string_lettersdigits", {S("a1é 2Z-ß!")}, "a1é2Zß"},
        {"string_upper", {S("straße ÿ éà")}, "STRAßE Ÿ ÉÀ"},
        {"string_lower", {S("ÉCOLE ÄÖÜ Œ")}, "école äöü œ"},
        {"string_hash_to_newline", {S("a#b\\#c")}, "a\r\nb#c"},
        {"string_hash_to_newline", {S("\\\\#")}, "\\#"},
        {"string_set_byte_at", {S("abc"), R(2), R(0x158)}, "aXc"},
        {"string_set_byte_at", {S("abc"), R(2), R(0)}, "a"},
        {"chr", {R(0x20AC)}, "\xE2\x82\xAC"},
        {"chr", {R(0)}, ""},
        {"chr", {R(0x1F600)}, "\xF0\x9F\x98\x80"},
        {"chr", {R(-1)}, "\xF7\xBF\xBF\xBF"},
        {"ansi_char", {R(256)}, ""},
        {"ansi_char", {R(0x141)}, "A"},
        {"string_format", {S("text"), R(9), R(9)}, "text"},
        {"string_format", {R(3.14159), R(5), R(2)}, "    3.14"},
        {"string_format", {R(42), R(4), R(0)}, "  42"},
        {"string_format", {R(-2.5), R(0), R(-3)}, "-2"},
    };
    for (const Case& c : cases) {
        const QFRValue got = Call(c.name, c.args);
        EXPECT_EQ(TextOf(got), c.expected) << c.name << " case " << (&c - cases);
    }
}

// One-byte results of different built-ins share one text: each value keeps it while it
// lives, whichever goes first (ASan catches a text freed under a live value).
TEST_F(StringBuiltins, OneByteResultsOutliveEachOther)
{
    // This value is read again after the inner block has destroyed two others with the same text,
    // so their release must not free what it still holds.
    QFRValue first = Call("chr", {R(65)});
    {
        const QFRValue second = Call("string_char_at", {S("ABC"), R(1)});
        const QFRValue third = Call("ansi_char", {R(65)});
        EXPECT_EQ(TextOf(second), "A");
        EXPECT_EQ(TextOf(third), "A");
    }
    EXPECT_EQ(TextOf(first), "A");
    const QFRValue digit = Call("string", {R(7)});
    const QFRValue none = Call("string_char_at", {S("ABC"), R(9)});
    EXPECT_EQ(TextOf(digit), "7");
    EXPECT_EQ(TextOf(none), "");
    first = Call("chr", {R(66)});
    EXPECT_EQ(TextOf(first), "B");
}

TEST_F(StringBuiltins, StringFormatAgreesWithPrintf)
{
    // 1.005, 2.675 and 99.995 have no exact double, so their rounding depends on the stored value;
    // 0.125 is stored exactly and is a true tie at two decimals.
    const double values[] = {0, -0.0, 1.005, 2.675, -1234.5678, 1e15 + 0.3, 1e300, 5e-7, 0.125, 99.995};
    const int shapes[][2] = {{0, 2}, {8, 3}, {1, 0}, {0, 10}, {3, -1}, {-5, 4}, {300, 2}};
    for (double v : values) {
        for (const auto& s : shapes) {
            const int d = s[1] > 0 ? s[1] : 0;
            // string_format's width covers only the part before the point, so printf's total adds
            // the decimals and the point: {8, 3} becomes 8 + 3 + 1 = 12. Negative widths and
            // decimals count as 0, so {-5, 4} becomes 5 and {3, -1} stays 3.
            const int w = (s[0] > 0 ? s[0] : 0) + d + (s[1] > 0 ? 1 : 0);
            // snprintf keeps at most 255 characters and the terminator, so for {300, 2}, 303
            // characters wide or more, both sides are compared after the same cut.
            char expected[256];
            std::snprintf(expected, sizeof expected, "%*.*f", w, d, v);
            EXPECT_EQ(TextOf(Call("string_format", {R(v), R(s[0]), R(s[1])})), expected)
                << v << " " << s[0] << " " << s[1];
        }
    }
    // Very wide output is cut to 255 bytes.
    EXPECT_EQ(TextOf(Call("string_format", {R(1), R(1000000), R(2)})).size(), 255u);
    EXPECT_EQ(TextOf(Call("string_format", {R(1), R(2), R(2000000000)})).size(), 255u);
}

TEST_F(StringBuiltins, ValuesAsText)
{
    struct Case {
        QFRValue value;
        std::string expected;
    };
    // Reals without a fraction print as integers and other finite ones with two decimals; -0.0
    // loses its sign, and true prints as 1.
    const Case cases[] = {
        {R(0.5), "0.50"}, {R(2), "2"},     {R(-0.0), "0"},        {R(1.0 / 0.0), "inf"}, {R(0.1), "0.10"},
        {R(3.14159), "3.14"}, {QFRValue(true), "1"}, {V(Undefined()), "undefined"}, {V(Int64(-7)), "-7"},
    };
    for (const Case& c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s", c.expected.c_str());
        EXPECT_EQ(TextOf(Call("string", {c.value})), expected);
        // Compiled code's entry gives the same text in a buffer of its own.
        const char* direct = QFTWS_string(c.value);
        EXPECT_STREQ(direct, expected);
        // None of these values is a string, so each text is the caller's to free, once the
        // comparison is done.
        QFStrFree(direct);
    }
    // An array's element texts, nested arrays too; strings within are quoted.
    EXPECT_EQ(TextOf(Call("string", {ArrayOf({R(1), S("a"), ArrayOf({R(2)})})})), "[ 1,\"a\",[ 2 ] ]");
    EXPECT_EQ(TextOf(Call("string", {ArrayOf({})})), "[  ]");
    // %.2f of a non-integral real, as printf gives it.
    char twoPlaces[64];
    // The double nearest 1.005 lies just below it, so both give "1.00" rather than "1.01".
    std::snprintf(twoPlaces, sizeof twoPlaces, "%.2f", 1.005);
    EXPECT_EQ(TextOf(Call("string", {R(1.005)})), twoPlaces);
    // A string gives the same shared text.
    const QFRValue text = S("same");
    const QFRValue got = Call("string", {text});
    EXPECT_EQ(got.pRefString, text.pRefString);
    EXPECT_EQ(QFTWS_string(text), RValueText(text));   // the string's own text, not a copy
}

TEST_F(StringBuiltins, BadArgumentsAreReportedAndNothingIsReadPastTheList)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    // A missing argument is reported as type unknown under its own number: string_copy with two
    // arguments names argument 3. Positions for string_set_byte_at end at the text's length, so 4
    // is refused on "abc" and 1 on empty text. Four bytes repeated 1e9 times make 4000000000, more
    // than a signed 32-bit length can hold, and the report must show that product in full.
    const Case cases[] = {
        {"string_copy", {S("abc"), R(1)}, "string_copy argument 3 incorrect type (unknown) expecting a Number (QFGI32)"},
        {"string_length", {}, "string_length argument 1 incorrect type (unknown)"},
        {"string_pos", {S("a"), V(OfKind(VALUE_VEC3))}, "string_pos argument 2 incorrect type (vec3) expecting a String (QFGS)"},
        {"string_repeat", {S("ab"), S("x")}, "string_repeat argument 2 incorrect type (string) expecting a Number (QFGI32)"},
        {"string_set_byte_at", {S("abc"), R(4), R(65)}, "string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {S(""), R(1), R(65)}, "string_set_byte_at : index beyond end of string"},
        {"string_repeat", {S("abcd"), R(1e9)}, "string_repeat :: result of 4000000000 bytes is too long"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
    }
    // After an error the built-in still gives its stated result.
    QFRValue copy;
    // Position 0 lies before the first byte, so this must raise an error, yet the result is the
    // text unchanged.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { copy = Call("string_set_byte_at", {S("abc"), R(0), R(65)}); }));
    EXPECT_EQ(TextOf(copy), "abc");
}

TEST_F(StringBuiltins, OutOfRangeDeletesWarnAndKeepTheText)
{
    // Each start misses the text: 7 is past six letters, empty text has no position 1, and -4
    // counted from the end of three letters falls before the first.
    for (const auto& args : {std::vector<QFRValue>{S("abcdef"), R(7), R(1)}, std::vector<QFRValue>{S(""), R(1), R(1)},
                             std::vector<QFRValue>{S("abc"), R(-4), R(1)}}) {
        // Without clearing, the warning of an earlier case could satisfy the check below.
        OutputCapture::Clear();
        const QFRValue got = Call("string_delete", args);
        EXPECT_EQ(TextOf(got), RValueText(args[0]));
        EXPECT_NE(OutputCapture::Text().find("string_delete :: index is not within the string bounds."), std::string::npos)
            << OutputCapture::Text();
    }
}

TEST_F(StringBuiltins, MalformedUtf8NeverStepsPastTheEnd)
{
    // Lead bytes whose characters are cut short by the end of the text.
    const std::string texts[] = {"\xF0", "a\xE2\x82", "\xC3", "\x80\x80\x80", "ab\xF0\x9F"};
    // These results are not compared; the calls only have to return without reading past the end,
    // which a memory checker such as ASan would report. The one-byte substrings are continuation
    // bytes, apart from "b", so a search for them can meet the middle of a character.
    for (const std::string& t : texts) {
        Call("string_length", {S(t)});
        Call("string_upper", {S(t)});
        Call("string_copy", {S(t), R(1), R(10)});
        Call("string_char_at", {S(t), R(2)});
        Call("string_last_pos", {S("b"), S(t)});
        Call("string_pos", {S("\x9F"), S(t)});
        Call("string_replace_all", {S(t), S("\x82"), S("x")});
        Call("string_delete", {S(t), R(1), R(3)});
        Call("ord", {S(t)});
        Call("string_split", {S(t), S("\x80")});
        Call("string_trim", {S(t)});
    }
    // The cut-off lead byte and the byte after it count as one character, number 3, and are copied
    // whole.
    EXPECT_EQ(TextOf(Call("string_copy", {S("ab\xF0\x9F"), R(3), R(5)})), "\xF0\x9F");
}

}  // namespace
