// Values written to a buffer and read back, the buffer's typed elements they
// rely on, and corrupt data read without overrun.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/buffer.h"
#include "support/output_capture.h"
#include "support/gc_support.h"
#include "support/heap_pattern.h"
#include "support/value_support.h"

namespace {

RValue Roundtrip(const RValue& value)
{
    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    value.Serialise(&buffer);
    buffer.Seek(eBuffer_Start, 0);
    RValue out;
    SetUndefined(&out);
    EXPECT_TRUE(out.DeSerialise(&buffer));
    return out;
}

TEST(ValueSerialise, ScalarKindsKeepTheirPayload)
{
    struct Case {
        uint32_t kind;
        int64_t bits;
    } cases[] = {
        {VALUE_INT32, int64_t(uint32_t(-5))},
        {VALUE_INT64, int64_t(0x8123456789ABCDEFull)},
        {VALUE_REF, int64_t(0x0100000100000007ull)},
        {VALUE_PTR, 0x1234},
        {VALUE_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        RValue v;
        v.v64 = c.bits;
        v.flags = 0;
        v.kind = c.kind;
        RValue out = Roundtrip(v);
        EXPECT_EQ(out.kind, c.kind);
        if (c.kind == VALUE_INT32) EXPECT_EQ(out.v32, -5);
        else EXPECT_EQ(out.v64, c.bits) << c.kind;
    }
    RValue b = Real(1.0);
    b.kind = VALUE_BOOL;
    EXPECT_EQ(Roundtrip(b).val, 1.0);
}

TEST(ValueSerialise, ArrayOfRealAndString)
{
    RValue a;
    SetUndefined(&a);
    RValue r = Real(1.5), s;
    SetUndefined(&s);
    QFCreateString(&s, "ab");
    SET_RValue(&a, &r, nullptr, 0);
    SET_RValue(&a, &s, nullptr, 1);
    RValue out = Roundtrip(a);
    ASSERT_EQ(out.kind, uint32_t(VALUE_ARRAY));
    ASSERT_EQ(out.pArray->length, 2);
    EXPECT_EQ(out.pArray->m_Array[0].val, 1.5);
    EXPECT_STREQ(RValueText(out.pArray->m_Array[1]), "ab");
    FREE_RValue(&a);
    FREE_RValue(&s);
    FREE_RValue(&out);
    FreeEveryObject();
}

TEST(ValueSerialise, StructReadsBackWithoutItsObject)
{
    RValue obj;
    QFSetInstance(&obj);
    obj.flags = 0;
    RValue out = Roundtrip(obj);
    EXPECT_EQ(out.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(out.pObj, nullptr);
    FreeEveryObject();
}

std::vector<uint8_t> SavedBytes(const RValue& value)
{
    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    value.Serialise(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

// An array of every kind a save holds, with a nested array and a text.
RValue EveryKind()
{
    RValue a, inner, text;
    SetUndefined(&a);
    SetUndefined(&inner);
    SetUndefined(&text);
    QFCreateString(&text, "saved");
    RValue items[] = {Real(1.5), text, Real(-2)};
    items[2].kind = VALUE_BOOL;
    for (int i = 0; i < 3; ++i) SET_RValue(&a, &items[i], nullptr, i);
    RValue big;
    big.v64 = int64_t(0x0123456789ABCDEFll);
    big.flags = 0;
    big.kind = VALUE_INT64;
    SET_RValue(&inner, &big, nullptr, 0);
    RValue undefined;
    SetUndefined(&undefined);
    SET_RValue(&inner, &undefined, nullptr, 2);   // slot 1 is left for the array to fill
    SET_RValue(&a, &inner, nullptr, 3);
    FREE_RValue(&inner);
    FREE_RValue(&text);
    return a;
}

// Made again and read back on a heap full of a pattern, the saved bytes are the same:
// no byte of the record is left unwritten.
TEST(ValueSerialise, SavedBytesDoNotDependOnWhatTheHeapHeld)
{
    RValue first = EveryKind();
    const std::vector<uint8_t> bytes = SavedBytes(first);
    FillFreedHeapWithPattern();
    RValue again = EveryKind();
    EXPECT_EQ(SavedBytes(again), bytes) << "made again";
    FillFreedHeapWithPattern();
    std::vector<uint8_t> copy = bytes;
    IBuffer buffer(copy.data(), int(copy.size()), eBuffer_Format_Fixed, 1, false);
    RValue loaded;
    SetUndefined(&loaded);
    ASSERT_TRUE(loaded.DeSerialise(&buffer));
    EXPECT_EQ(SavedBytes(loaded), bytes) << "loaded";
    FREE_RValue(&first);
    FREE_RValue(&again);
    FREE_RValue(&loaded);
    FreeEveryObject();
}

// Bytes that claim more than they hold: each read stops with an error and no
// overrun (ASan watches), and the value is left undefined.
TEST(ValueSerialise, CorruptDataIsRefused)
{
    ErrorCapture errors;
    auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    };
    std::vector<std::vector<uint8_t>> cases;
    {   // an array claiming two billion elements
        std::vector<uint8_t> d;
        le32(d, VALUE_ARRAY);
        le32(d, 0x7FFFFFFF);
        cases.push_back(d);
    }
    {   // an array whose second element is cut off
        std::vector<uint8_t> d;
        le32(d, VALUE_ARRAY);
        le32(d, 2);
        le32(d, VALUE_INT32);
        le32(d, 9);
        le32(d, VALUE_REAL);
        cases.push_back(d);
    }
    {   // a real with half its payload
        std::vector<uint8_t> d;
        le32(d, VALUE_REAL);
        le32(d, 0);
        cases.push_back(d);
    }
    {   // arrays nested far deeper than the data could hold values for
        std::vector<uint8_t> d;
        for (int k = 0; k < 5000; ++k) {
            le32(d, VALUE_ARRAY);
            le32(d, 1);
        }
        cases.push_back(d);
    }
    for (std::vector<uint8_t>& d : cases) {
        // Exactly the bytes: any read past them lands outside the block.
        auto* block = static_cast<uint8_t*>(QFAlloc(d.size()));
        std::memcpy(block, d.data(), d.size());
        IBuffer buffer(block, int(d.size()), eBuffer_Format_Fixed, 1, true);
        RValue out;
        SetUndefined(&out);
        EXPECT_NE(errors.During([&] { out.DeSerialise(&buffer); }).find("DeSerialise: "), std::string::npos);
        EXPECT_EQ(out.kind, uint32_t(VALUE_UNDEFINED));
        // When the report returns, the read says it failed.
        buffer.m_Tell = 0;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_FALSE(out.DeSerialise(&buffer)); }));
        EXPECT_EQ(out.kind, uint32_t(VALUE_UNDEFINED));
    }
    FreeEveryObject();
}

// Each array's count is checked against the bytes its parents have not already
// claimed: nested arrays that each claim the whole rest of the data are refused at
// once instead of allocating their element blocks many times over, while arrays
// that fit exactly still read.
TEST(ValueSerialise, NestedCountsAreBoundedByWhatTheirParentsClaimed)
{
    auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
    };
    std::vector<uint8_t> tight;                   // [[5], [6]], not a byte to spare
    le32(tight, VALUE_ARRAY);
    le32(tight, 2);
    for (uint32_t n : {5u, 6u}) {
        le32(tight, VALUE_ARRAY);
        le32(tight, 1);
        le32(tight, VALUE_INT32);
        le32(tight, n);
    }
    std::vector<uint8_t> greedy;                  // every level claims all that is left
    const size_t total = 8000;
    for (int level = 0; level < 200; ++level) {
        le32(greedy, VALUE_ARRAY);
        le32(greedy, uint32_t((total - greedy.size() - 4) / 4));
    }
    greedy.resize(total, 0);

    ErrorCapture errors;
    for (bool isTight : {true, false}) {
        std::vector<uint8_t>& d = isTight ? tight : greedy;
        IBuffer buffer(d.data(), int(d.size()), eBuffer_Format_Fixed, 1, false);
        RValue out;
        SetUndefined(&out);
        const uint64_t before = MemoryManager::m_Total;
        MemoryManager::m_Peak = before;
        bool read = false;
        ErrorCapture::Suppressed([&] { read = out.DeSerialise(&buffer); });
        // Beside what the data claims, each array read takes its holder's block (256
        // bytes, with room for a few items); the tight case reads three.
        EXPECT_LT(MemoryManager::m_Peak - before, 16 * d.size() + 3 * 256) << (isTight ? "tight" : "greedy");
        EXPECT_EQ(read, isTight);
        if (isTight) {
            ASSERT_EQ(out.Kind(), uint32_t(VALUE_ARRAY));
            ASSERT_EQ(out.pArray->length, 2);
            EXPECT_EQ(out.pArray->m_Array[1].pArray->m_Array[0].v32, 6);
            FREE_RValue(&out);
        }
    }
    FreeEveryObject();
}

TEST(Buffer, AlignmentGrowthAndTypedReads)
{
    IBuffer aligned(16, eBuffer_Format_Fixed, 4);
    aligned.Seek(eBuffer_Start, 1);
    RValue v = Real(0x01020304);
    EXPECT_EQ(aligned.Write(eBuffer_U32, &v), 0);
    EXPECT_EQ(aligned.m_Tell, 8);
    EXPECT_EQ(aligned.m_pData[4], 4);

    IBuffer fixed(8, eBuffer_Format_Fixed, 1);
    fixed.Seek(eBuffer_Start, 6);
    EXPECT_EQ(fixed.Write(eBuffer_U32, &v), -2);
    EXPECT_EQ(fixed.m_Tell, 6);

    IBuffer grow(4, eBuffer_Format_Grow, 1);
    grow.Seek(eBuffer_Start, 30);
    EXPECT_EQ(grow.Write(eBuffer_U64, &v), 0);
    EXPECT_EQ(grow.m_Size, 64u);

    IBuffer bytes(4, eBuffer_Format_Fixed, 1);
    RValue all = Real(-1);
    bytes.Write(eBuffer_S32, &all);
    struct Case {
        eBuffer_Type type;
        uint32_t kind;
        int64_t value;
    } cases[] = {{eBuffer_U32, VALUE_INT64, 4294967295LL}, {eBuffer_S16, VALUE_INT32, -1}, {eBuffer_U8, VALUE_INT32, 255}};
    for (const Case& c : cases) {
        bytes.Seek(eBuffer_Start, 0);
        RValue out;
        ASSERT_EQ(bytes.Read(c.type, &out), 0);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(c.kind == VALUE_INT32 ? int64_t(out.v32) : out.v64, c.value);
    }
    RValue past;
    bytes.Seek(eBuffer_Start, 4);
    EXPECT_EQ(bytes.Read(eBuffer_U8, &past), -1);
    EXPECT_EQ(past.val, -3.0);
}

TEST(Buffer, HalfFloats)
{
    struct Case {
        float f;
        uint16_t h;
    } cases[] = {{1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {100000.0f, 0x7C00}, {0x1p-24f, 0x0001}, {1.5e-14f, 0}, {-2.0f, 0xC000}};
    for (const Case& c : cases) EXPECT_EQ(half_from_float(c.f), c.h) << c.f;
    for (uint32_t h = 0; h < 0x7C00; ++h) EXPECT_EQ(half_from_float(half_to_float(uint16_t(h))), h);
}

}
