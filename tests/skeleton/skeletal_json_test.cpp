// The skeleton loader's JSON reader against Python's json module (a committed corpus
// and its expected trees, tests/data/skeleton/make_json_corpus.py) and json-c, and the
// reader's own lenient rules.
#include <json-c/json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "skeleton/skeletal_json.h"
#include "support/suite_paths.h"

namespace {

// Spells a text's bytes in hex so that names and strings stay single tokens in a space-separated
// walk. Bytes are read as unsigned, or those from 0x80 up would give negative indexes. An empty
// text becomes two quote marks, which keeps it apart from the "-" of a missing name. The text must
// not be null.
std::string Hex(const char* text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out.empty() ? "\"\"" : out;
}

// Writes the float's 32 bits as eight hex digits, 1.0 as 3f800000, so that comparing walks
// compares numbers exactly, with no rounding in print.
std::string FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// The corpus's walk of one node and its children, depth first.
void Walk(const Json* node, std::string& out)
{
    // Indexed by the node's type, so the letters must follow the order of the Json_ constants:
    // false, true, null, number, string, array, object.
    static const char kinds[] = "ftznsao";
    if (!out.empty()) out += ' ';
    out += kinds[node->type];
    out += ' ';
    out += node->name != nullptr ? Hex(node->name) : "-";
    switch (node->type) {
    case Json_Number: out += ' ' + FloatBits(node->valueFloat); break;
    case Json_String: out += ' ' + Hex(node->valueString); break;
    case Json_Array:
    case Json_Object: {
        // The child count goes before the children, which makes the flat line unambiguous.
        // {"a":[1]} walks to: o - 1 a 61 1 n - 3f800000.
        out += ' ' + std::to_string(node->size);
        for (const Json* c = node->child; c != nullptr; c = c->next) Walk(c, out);
        break;
    }
    default: break;
    }
}

// The same walk of json-c's tree.
void WalkJsonC(json_object* node, const char* name, std::string& out)
{
    if (!out.empty()) out += ' ';
    const std::string label = name != nullptr ? Hex(name) : "-";
    // json-c represents a JSON null as a null pointer, so the pointer is tested before its type is
    // asked for.
    switch (node == nullptr ? json_type_null : json_object_get_type(node)) {
    case json_type_null: out += "z " + label; break;
    case json_type_boolean: out += (json_object_get_boolean(node) ? "t " : "f ") + label; break;
    case json_type_int:
    case json_type_double: {
        // json-c tells integers from doubles and the reader under test does not, so both become n,
        // narrowed to float before their bits are compared.
        out += "n " + label + ' ' + FloatBits(float(json_object_get_double(node)));
        break;
    }
    case json_type_string: out += "s " + label + ' ' + Hex(json_object_get_string(node)); break;
    case json_type_array: {
        const size_t n = json_object_array_length(node);
        out += "a " + label + ' ' + std::to_string(n);
        for (size_t i = 0; i < n; ++i) WalkJsonC(json_object_array_get_idx(node, i), nullptr, out);
        break;
    }
    case json_type_object: {
        out += "o " + label + ' ' + std::to_string(json_object_object_length(node));
        // json-c visits members in the order they were inserted, which is what lets this line
        // match a walk along the reader's linked children.
        json_object_object_foreach(node, key, value) WalkJsonC(value, key, out);
        break;
    }
    }
}

TEST(SkeletalJson, CorpusReadsAsPythonAndJsonCReadIt)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/skeleton/json_corpus.txt");
    ASSERT_TRUE(in) << "json_corpus.txt";
    std::string text, expected;
    int documents = 0;
    // The corpus alternates lines: a document, then its expected walk. Reading both in the
    // condition ends the loop if a document has no second line.
    while (std::getline(in, text) && std::getline(in, expected)) {
        ++documents;
        Json* root = Json_create(text.c_str());
        ASSERT_NE(root, nullptr) << text << "\nerror at: " << (Json_getError() ? Json_getError() : "");
        std::string ours;
        Walk(root, ours);
        EXPECT_EQ(ours, expected) << text;
        json_tokener_error error = json_tokener_success;
        json_object* reference = json_tokener_parse_verbose(text.c_str(), &error);   // null for "null"
        // The error code decides, not the pointer: a null result is also the right reading of the
        // document null.
        ASSERT_EQ(error, json_tokener_success) << text;
        std::string theirs;
        WalkJsonC(reference, nullptr, theirs);
        // json-c turns some escaped surrogate pairs into U+FFFD; Python's reading
        // above decides those documents.
        if (theirs.find("efbfbd") == std::string::npos) {
            EXPECT_EQ(ours, theirs) << text;
        }
        json_object_put(reference);
        Json_dispose(root);
    }
    // Without this, an empty corpus would pass with nothing compared.
    EXPECT_GT(documents, 0);
}

// One text and what its node must hold. The integer is checked for each kind of value, so true
// expects 1 and strings expect 0; the float is checked for numbers only, and the bytes where they
// are given.
struct Scalar {
    const char* text;
    int type;
    float asFloat;
    int asInt;
    const char* bytes;   // a string's UTF-8
};

TEST(SkeletalJson, ScalarsNumbersAndEscapes)
{
    // Numbers are read leniently: digits missing after the point or the exponent count as nothing,
    // and a lone minus is 0. The integer drops the fraction towards zero, so -2.9 gives -2, and
    // stops at INT32_MAX where the float overflows to infinity. The pair D83D DE00 joins as
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. An escaped zero is left out,
    // as it would end the C string early. An unknown escape such as \q yields its letter.
    const Scalar cases[] = {
        {"1.5e2", Json_Number, 150, 150, nullptr},
        {"1.e", Json_Number, 1, 1, nullptr},
        {"007", Json_Number, 7, 7, nullptr},
        {"-", Json_Number, 0, 0, nullptr},
        {"2.9", Json_Number, 2.9f, 2, nullptr},
        {"-2.9", Json_Number, -2.9f, -2, nullptr},
        {"25e-1", Json_Number, 2.5f, 2, nullptr},
        {"1e40", Json_Number, INFINITY, INT32_MAX, nullptr},
        {"true", Json_True, 0, 1, nullptr},
        {"false", Json_False, 0, 0, nullptr},
        {"null", Json_NULL, 0, 0, nullptr},
        {"\"\\u00e9\"", Json_String, 0, 0, "\xC3\xA9"},
        {"\"\\uD83D\\uDE00\"", Json_String, 0, 0, "\xF0\x9F\x98\x80"},
        {"\"a\\uDC00b\"", Json_String, 0, 0, "ab"},
        {"\"a\\u0000b\"", Json_String, 0, 0, "ab"},
        {"\"\\uD83Dx\"", Json_String, 0, 0, "x"},           // a high surrogate alone is dropped
        {"\"\\uD83D\\u0041x\"", Json_String, 0, 0, "x"},    // ... and with a second escape that is no low one
        {"\"\\/\\\"\\\\\\q\"", Json_String, 0, 0, "/\"\\q"},
        {"\"\\b\\f\\n\\r\\t\"", Json_String, 0, 0, "\b\f\n\r\t"},
        {"\"open", Json_String, 0, 0, "open"},              // unterminated: ends with the text
        {"\"ends\\", Json_String, 0, 0, "ends"},            // a backslash at the very end
        {"\"ends\\u12", Json_String, 0, 0, "ends"},         // an incomplete escape at the end
        {"\"cut\\u1\" ,", Json_String, 0, 0, "cut"},        // ... or before the closing quote
        {"{} trailing", Json_Object, 0, 0, nullptr},
    };
    for (const Scalar& c : cases) {
        SCOPED_TRACE(c.text);
        Json* node = Json_create(c.text);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->type, c.type);
        EXPECT_EQ(node->valueInt, c.asInt);
        if (c.type == Json_Number) {
            EXPECT_FLOAT_EQ(node->valueFloat, c.asFloat);
        }
        if (c.bytes != nullptr) {
            EXPECT_STREQ(node->valueString, c.bytes);
        }
        Json_dispose(node);
    }
}

TEST(SkeletalJson, ErrorsPointAtTheOffendingCharacter)
{
    struct Case {
        const char* text;
        const char* at;   // the rest of the text from the error
    };
    // The position is where reading could not go on, after any blanks: in {"a" 1} it is the 1 that
    // stands where a colon was due. A misspelt word is reported from its first letter, and text
    // that ends too soon at its terminator. An error deep inside nested values keeps its own
    // position on the way out.
    const Case cases[] = {
        {"  x", "x"},         {"", ""},           {"+1", "+1"},           {"[1,]", "]"},
        {"{\"a\":1,}", "}"},  {"{\"a\" 1}", "1}"}, {"{a:1}", "a:1}"},     {"[1 2]", "2]"},
        {"tru", "tru"},       {"[", ""},           {"{\"k\":[1,{\"x\":nul}]}", "nul}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Json_create(c.text), nullptr);
        ASSERT_NE(Json_getError(), nullptr);
        EXPECT_STREQ(Json_getError(), c.at);
    }
    Json* ok = Json_create("[]");
    // A successful read clears the error left by the failures before it.
    EXPECT_EQ(Json_getError(), nullptr);
    EXPECT_EQ(ok->size, 0);
    EXPECT_EQ(ok->child, nullptr);
    Json_dispose(ok);
    EXPECT_EQ(Json_create(nullptr), nullptr);
}

TEST(SkeletalJson, DeepNestingIsRefusedNotOverflowed)
{
    // Deep enough to exhaust the stack of a reader that recursed once per bracket without a limit.
    const std::string deep(200000, '[');
    EXPECT_EQ(Json_create(deep.c_str()), nullptr);
    EXPECT_NE(Json_getError(), nullptr);
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    Json* node = Json_create(fine.c_str());
    EXPECT_NE(node, nullptr);
    Json_dispose(node);
    // 512 levels below the document's own value are read; the value one deeper is refused
    // and named by the error's position.
    const std::string deepest = std::string(513, '[') + std::string(513, ']');
    node = Json_create(deepest.c_str());
    EXPECT_NE(node, nullptr) << Json_getError();
    Json_dispose(node);
    // The first bracket is the document's own value, so 513 brackets make 512 levels below it. The
    // 514th is one too many; it sits at index 513, which is where the error must point.
    const std::string over = std::string(514, '[') + std::string(514, ']');
    EXPECT_EQ(Json_create(over.c_str()), nullptr);
    ASSERT_NE(Json_getError(), nullptr);
    EXPECT_EQ(std::string(Json_getError()), over.substr(513));
}

TEST(SkeletalJson, LookupsByNameIgnoreCaseAndTakeTheFirst)
{
    Json* root = Json_create(R"({"Bones": 1, "bones": 2, "n": 2.9, "m": -2.9, "t": true, "s": "x", "k": 5, "a": [10, 20]})");
    ASSERT_NE(root, nullptr);
    // "Bones" and "bones" are the same name to the lookup, so the second member, 2, cannot be
    // reached by name.
    EXPECT_EQ(Json_getInt(root, "bones", 0), 1);
    EXPECT_EQ(Json_getInt(root, "BONES", 0), 1);
    EXPECT_EQ(Json_getInt(root, "n", 0), 2);
    EXPECT_EQ(Json_getInt(root, "m", 0), -2);
    // The default stands in for a missing member only. A member of another type answers with
    // whatever its node holds: true has 0 as its float and 1 as its integer.
    EXPECT_EQ(Json_getFloat(root, "t", 9), 0.0f);
    EXPECT_EQ(Json_getInt(root, "t", 9), 1);
    EXPECT_STREQ(Json_getString(root, "s", "d"), "x");
    EXPECT_EQ(Json_getString(root, "k", "d"), nullptr);    // a number is no string, and no default
    EXPECT_STREQ(Json_getString(root, "missing", "d"), "d");
    EXPECT_EQ(Json_getFloat(root, "missing", 4.5f), 4.5f);
    EXPECT_EQ(Json_getItem(root, nullptr), nullptr);          // every member has a name
    Json* a = Json_getItem(root, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Json_getItemAtIndex(a, 1)->valueInt, 20);
    EXPECT_EQ(Json_getItemAtIndex(a, 2), nullptr);
    // A null name matches a child without a name, so on an array it finds the first element and on
    // an object nothing.
    EXPECT_EQ(Json_getItem(a, nullptr), a->child);            // elements have none
    Json_dispose(root);
}

}  // namespace
