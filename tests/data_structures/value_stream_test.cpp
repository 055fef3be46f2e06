// The byte form of values against Python's struct.pack, the older read versions,
// values cut short read as zeros, refusal of counts a stream cannot back, the grid's
// cell arithmetic and the precision setting.
#include <cstring>
#include <limits>
#include <string>

#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/stream.h"
#include "data/value_stream.h"
#include "ds_support.h"
#include "support/output_capture.h"

namespace {

#include "data/ds_vectors.inc"

std::string Hex(CStream& s)
{
    char* text = nullptr;
    s.ConvertToString(text);
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return out;
}

void FromHex(CStream& s, const char* hex)
{
    s.ConvertFromString(hex);
    s.SetPosition(0);
}

using ValueStream = DSTest;

TEST_F(ValueStream, WritesTheBytesPythonPacks)
{
    Owned array;
    MakeArrayValue(&array.v, nullptr);
    Owned two(Real(2));
    Owned x = Str("x");
    SET_RValue(&array.v, &two.v, nullptr, 0);
    SET_RValue(&array.v, &x.v, nullptr, 1);
    Owned ab = Str("ab");
    const RValue values[] = {Real(1.5), Real(-0.1), ab.v, Bool(true), Int32(-7), Int64((1LL << 40) + 3), Undefined(), array.v};
    ASSERT_EQ(std::size(values), std::size(kStreamCases));
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(kStreamCases[i].what);
        CStream s;
        WriteValue(&s, &values[i]);
        EXPECT_EQ(Hex(s), kStreamCases[i].hex);
        // and back again, as the current version
        s.SetPosition(0);
        Owned back;
        ASSERT_TRUE(ReadValue(&back.v, &s, 0));
        EXPECT_EQ(back->Kind(), values[i].Kind());
        if (values[i].Kind() != VALUE_ARRAY) EXPECT_EQ(QFCompareVal(&back.v, &values[i], 0, false), 0);
        else EXPECT_EQ(back->pArray->length, 2);
    }
}

// A kind with no stream form is written as its kind number alone and read back as
// undefined, each step told on the debug console; the value after it reads whole.
TEST_F(ValueStream, KindsWithoutAStreamFormAreTheirKindAlone)
{
    RValue object = ObjectValue(NewStruct());
    RValue vec3{}, iterator{}, none{};
    vec3.kind = VALUE_VEC3;
    iterator.kind = VALUE_ITERATOR;
    none.kind = VALUE_NULL;
    const struct {
        const char* what;
        RValue value;
        const char* hex;
        const char* console;
    } cases[] = {
        {"struct", object, "06000000",
         "Attempting to WriteValue for unsupported type 6\nAttempting to ReadValue for unsupported type 6\n"},
        {"vec3", vec3, "04000000",
         "Attempting to WriteValue for unsupported type 4\nAttempting to ReadValue for unsupported type 4\n"},
        {"null", none, "0C000000",
         "Attempting to WriteValue for unsupported type 12\nAttempting to ReadValue for unsupported type 12\n"},
        {"iterator", iterator, "0E000000",
         "Attempting to WriteValue for unsupported type 14\nAttempting to ReadValue for unsupported type 14\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputCapture console;
        CStream s;
        WriteValue(&s, &c.value);
        EXPECT_EQ(Hex(s), c.hex);
        const RValue after = Real(2);
        WriteValue(&s, &after);
        s.SetPosition(0);
        Owned back, next;
        ASSERT_TRUE(ReadValue(&back.v, &s, 0));
        EXPECT_EQ(back->Kind(), uint32_t(VALUE_UNDEFINED));
        ASSERT_TRUE(ReadValue(&next.v, &s, 0));
        EXPECT_EQ(next->Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(next->val, 2.0);
        EXPECT_EQ(OutputCapture::Text(), c.console);
    }
}

TEST_F(ValueStream, ReadsTheOlderVersions)
{
    struct Case {
        const char* what;
        const char* hex;
        int version;
        int length;                               // array length, -1 for a plain value
        int rows;                                 // items of row 0 when the array holds rows, -1 else
    };
    const Case cases[] = {
        // version 3: count 1 announces a plain array of m items
        {"v3 plain", "020000000100000003000000" "000000000000000000000000" "000000000000000000000000" "000000000000000000000000", 3, 3, -1},
        // version 3: count 2 is a table of two rows, each a count and its items
        {"v3 rows", "0200000002000000" "01000000000000000000000000000000" "00000000", 3, 2, 1},
        // version 2: always rows
        {"v2 rows", "0200000001000000" "02000000" "00000000000000000000F03F" "00000000000000000000F03F", 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStream s;
        FromHex(s, c.hex);
        Owned v;
        ASSERT_TRUE(ReadValue(&v.v, &s, c.version));
        ASSERT_EQ(v->Kind(), VALUE_ARRAY);
        EXPECT_EQ(v->pArray->length, c.length);
        if (c.rows >= 0) {
            ASSERT_EQ(v->pArray->m_Array[0].Kind(), VALUE_ARRAY);
            EXPECT_EQ(v->pArray->m_Array[0].pArray->length, c.rows);
        }
    }
    // version 1: kind, double, string; the double for kind 0, else the string
    CStream legacy;
    FromHex(legacy, "00000000" "000000000000F03F" "00000000" "01000000" "0000000000000000" "02000000" "6869");
    Owned a, b;
    ASSERT_TRUE(ReadValue(&a.v, &legacy, 1));
    ASSERT_TRUE(ReadValue(&b.v, &legacy, 1));
    EXPECT_EQ(a->Kind(), VALUE_REAL);
    EXPECT_EQ(a.Real(), 1.0);
    EXPECT_EQ(b.Text(), "hi");
    // version 2 has no payload for other kinds: an int32 reads as zero, a struct as undefined
    CStream older;
    FromHex(older, "07000000" "06000000");
    Owned i, o;
    ASSERT_TRUE(ReadValue(&i.v, &older, 2));
    ASSERT_TRUE(ReadValue(&o.v, &older, 2));
    EXPECT_EQ(i->Kind(), VALUE_INT32);
    EXPECT_EQ(i->v32, 0);
    EXPECT_EQ(o->Kind(), VALUE_UNDEFINED);
}

// A version-2 list or map holds no payload for kinds past the array: each reads as its
// kind alone with a zero payload, and the next value starts right after the kind word.
// Only kinds that would have to refer to an object come back undefined.
TEST_F(ValueStream, VersionTwoKindsKeepTheirKindWithAZeroPayload)
{
    struct Case {
        const char* kindHex;
        uint32_t kind;                            // the kind read back
    };
    const Case cases[] = {
        {"03000000", VALUE_PTR},       {"04000000", VALUE_VEC3},      {"05000000", VALUE_UNDEFINED},
        {"06000000", VALUE_UNDEFINED}, {"07000000", VALUE_INT32},     {"08000000", VALUE_VEC4},
        {"09000000", VALUE_VEC44},     {"0A000000", VALUE_INT64},     {"0B000000", VALUE_UNDEFINED},
        {"0C000000", VALUE_NULL},      {"0D000000", VALUE_BOOL},      {"0E000000", VALUE_ITERATOR},
        {"0F000000", VALUE_REF},       {"63000000", 99},              {"FFFFFF00", VALUE_UNSET},
    };
    const std::string oneAndAHalf = "00000000" "000000000000F83F";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kindHex);
        // a list of two: the kind, then the real 1.5
        CDS_List list;
        ASSERT_TRUE(list.ReadFromString(("2D01000002000000" + std::string(c.kindHex) + oneAndAHalf).c_str(), false));
        ASSERT_EQ(list.Size(), 2);
        const RValue* item = list.GetValue(0);
        EXPECT_EQ(item->Kind(), c.kind);
        EXPECT_EQ(item->v64, 0);
        EXPECT_EQ(item->flags, 0u);
        EXPECT_EQ(list.GetValue(1)->Kind(), VALUE_REAL);
        EXPECT_EQ(list.GetValue(1)->val, 1.5);
        // a map of two: 1.5 to the kind, then 2 to 1.5
        CDS_Map map;
        ASSERT_TRUE(map.ReadFromString(("9101000002000000" + oneAndAHalf + c.kindHex + "00000000" "0000000000000040" +
                                        oneAndAHalf).c_str(), false));
        const RValue key = Real(1.5);
        const MapStore* pair = map.Find(&key);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->v.Kind(), c.kind);
        EXPECT_EQ(pair->v.v64, 0);
        const RValue two = Real(2);
        ASSERT_NE(map.Find(&two), nullptr);
        EXPECT_EQ(map.Find(&two)->v.val, 1.5);
    }
}

// A stream that ends early reads zeros for the bytes it lacks, keeping those it has.
TEST_F(ValueStream, AValueCutShortReadsZeros)
{
    struct Case {
        const char* hex;
        uint32_t kind;
        double number;                            // the real, or the integer payload
    };
    const Case cases[] = {
        {"", VALUE_REAL, 0},                      // not even a kind
        {"0000000000", VALUE_REAL, 0},            // a real cut short
        {"0000000001", VALUE_REAL, std::numeric_limits<double>::denorm_min()},   // one byte of eight
        {"0700", VALUE_INT32, 0},                 // the kind cut short, no payload
        {"07000000FF", VALUE_INT32, 255},         // int32 of one byte
        {"0A0000000102", VALUE_INT64, 0x0201},    // int64 of two bytes
        {"01000000", VALUE_STRING, 0},            // a text without its length: empty
        {"02000000", VALUE_ARRAY, 0},             // an array without its count: empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        CStream s;
        FromHex(s, c.hex);
        Owned v = Str("kept?");
        ASSERT_TRUE(ReadValue(&v.v, &s, 0));
        ASSERT_EQ(v->Kind(), c.kind);
        switch (c.kind) {
        case VALUE_REAL: EXPECT_EQ(v->val, c.number); break;
        case VALUE_INT32: EXPECT_EQ(v->v32, int32_t(c.number)); break;
        case VALUE_INT64: EXPECT_EQ(v->v64, int64_t(c.number)); break;
        case VALUE_STRING: EXPECT_EQ(v.Text(), ""); break;
        case VALUE_ARRAY: EXPECT_EQ(v->pArray->length, 0); break;
        }
    }
}

// Counts the rest cannot back are refused: nothing is allocated for them or read
// past the stream.
TEST_F(ValueStream, RefusesCountsTheStreamCannotSupply)
{
    const char* damaged[] = {
        "01000000FFFFFFFF",                       // negative string length
        "0100000010000000414243",                 // string longer than the rest
        "02000000FFFFFF7F",                       // huge array count
        "020000000200000000000000",               // array items missing
    };
    for (const char* hex : damaged) {
        SCOPED_TRACE(hex);
        CStream s;
        FromHex(s, hex);
        Owned v = Str("kept?");
        EXPECT_FALSE(ReadValue(&v.v, &s, 0));
        EXPECT_EQ(v->Kind(), VALUE_UNDEFINED);
    }
    // arrays nested deeper than a stream may hold: 1,024 read, one more is refused
    for (const auto& [arrays, reads] : {std::pair{1024, true}, std::pair{1025, false}, std::pair{200000, false}}) {
        SCOPED_TRACE(arrays);
        std::string deep;
        for (int i = 0; i < arrays; ++i) deep += "0200000001000000";
        deep += "05000000";
        CStream s;
        FromHex(s, deep.c_str());
        Owned v;
        EXPECT_EQ(ReadValue(&v.v, &s, 0), reads);
    }
}

TEST_F(ValueStream, CellArithmetic)
{
    struct Case {
        const char* what;
        int op;
        Owned target, source;
        std::string text;                         // expected text, or empty for a real
        double real;
    };
    Case cases[] = {
        {"add joins strings", 2, Str("cd"), Str("ab"), "cdab", 0},
        {"add a real to a string sets", 2, Str("cd"), Owned(Real(5)), "", 5},
        {"multiply leaves strings", 3, Str("x"), Owned(Real(2)), "x", 0},
        {"multiply an int32", 3, Owned(Int32(3)), Owned(Real(2)), "", 6},
        {"add reals", 2, Owned(Real(1.5)), Owned(Bool(true)), "", 2.5},
        {"set", 1, Owned(Real(1)), Str("s"), "s", 0},
        {"unknown code does nothing", 7, Owned(Real(4)), Owned(Real(9)), "", 4},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        DoOperation(c.op, &c.target.v, &c.source.v);
        if (!c.text.empty()) {
            ASSERT_EQ(c.target->Kind(), VALUE_STRING);
            EXPECT_EQ(c.target.Text(), c.text);
        } else {
            ASSERT_EQ(c.target->kind, VALUE_REAL);
            EXPECT_EQ(c.target.Real(), c.real);
        }
    }
    // the join keeps both texts whole, past 1,024 bytes too
    Owned a = Str(std::string(1000, 'a').c_str());
    Owned b = Str(std::string(100, 'b').c_str());
    DoOperation(2, &a.v, &b.v);
    EXPECT_EQ(a.Text(), std::string(1000, 'a') + std::string(100, 'b'));
}

TEST_F(ValueStream, PrecisionIsTheAbsoluteValue)
{
    RValue one = Real(1), a = Real(1.4), b = Real(1.6);
    Call("ds_set_precision", F_DsSetPrecision, {Real(-0.5)});
    EXPECT_EQ(theprec, 0.5);
    EXPECT_EQ(QFCompareVal(&one, &a, theprec, false), 0);
    EXPECT_NE(QFCompareVal(&one, &b, theprec, false), 0);
}

} // namespace
