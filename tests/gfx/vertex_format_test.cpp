// Vertex formats: element layout and masks, the byte-order swap, the table with its
// one-entry cache, the native description the renderer builds, and the
// vertex_format_ built-ins with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "builtins/builtin_call.h"
#include "builtins/vertex_format_builtins.h"
#include "core/object_base.h"
#include "core/rvalue_convert.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_format.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// Calls a built-in directly, with null for both pointer arguments after the result. The result
// starts as undefined, so a routine that sets nothing reads back as undefined. The vector is this
// function's own copy, so a routine that writes to its arguments leaves the caller's alone.
QFRValue Invoke(TRoutine f, std::vector<QFRValue> args = {})
{
    QFRValue result;
    SetUndefined(&result);
    f(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

// Builds a format through Add, giving the elements the bits 1, 2, 4 and so on in list order.
VertexFormat Format(std::initializer_list<std::pair<qfVertexType, qfVertexUsage>> elements)
{
    VertexFormat f;
    uint32_t bit = 1;
    for (const auto& [type, usage] : elements) {
        f.Add(type, usage, bit);
        bit <<= 1;
    }
    return f;
}

TEST(VertexFormatLayout, ElementsArePackedWithTheirMasks)
{
    // Float2 takes 8 bytes and a colour 4, so the offsets run 0, 8, 8 + 4 = 12 and the stride is
    // 12 + 8 = 20.
    const VertexFormat f = Format({{eVT_Float2, eVU_Position}, {eVT_Colour, eVU_Colour}, {eVT_Float2, eVU_TexCoord}});
    std::vector<int> offsets;
    for (const VertexElement& e : f.m_Elements) offsets.push_back(e.offset);
    EXPECT_EQ(offsets, (std::vector<int>{0, 8, 12}));
    EXPECT_EQ(f.m_ByteSize, 20u);
    EXPECT_EQ(f.m_BitMask, 7u);
    // The usage mask has one bit per usage value, not per element: position 1, colour 2 and
    // texcoord 4 set bits 1, 2 and 4.
    EXPECT_EQ(f.m_UsageMask, 0b10110u);

    // Types 0 and 7 lie just outside the valid range of 1 to 6 and must give 0 for both. Types 5
    // and 6 are four packed bytes, which count as a single word.
    const struct { int type, size, words; } types[] = {{1, 4, 1}, {2, 8, 2}, {3, 12, 3}, {4, 16, 4}, {5, 4, 1},
                                                      {6, 4, 1}, {0, 0, 0}, {7, 0, 0}};
    for (const auto& t : types) {
        EXPECT_EQ(VertexFormat::GetTypeSize(t.type), t.size) << t.type;
        EXPECT_EQ(VertexFormat::GetNumElementsInType(t.type), t.words) << t.type;
    }
    VertexFormat same = Format({{eVT_Float2, eVU_Position}, {eVT_Colour, eVU_Colour}, {eVT_Float2, eVU_TexCoord}});
    EXPECT_TRUE(f.Equals(&same));
    // A Float2 normal has the size and the bit of the texcoord it replaces, so offsets, stride and
    // bit mask agree and only the usage can tell the two formats apart.
    VertexFormat other = Format({{eVT_Float2, eVU_Position}, {eVT_Colour, eVU_Colour}, {eVT_Float2, eVU_Normal}});
    EXPECT_FALSE(f.Equals(&other));
}

// Every 4-byte word of every element of every vertex is reversed; the counts are
// limited to the buffer, or wrap around it.
TEST(VertexFormatLayout, EndianSwapReversesEveryWordWithinTheBuffer)
{
    const VertexFormat f = Format({{eVT_Colour, eVU_Colour}, {eVT_Float1, eVU_Position}});   // stride 8
    auto bytes = [](int n) {
        std::vector<uint8_t> b(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) b[size_t(i)] = uint8_t(i);
        return b;
    };
    // Makes the expected result: the word at 4 turns from 4 5 6 7 into 7 6 5 4.
    auto swapped = [](std::vector<uint8_t> b, std::initializer_list<int> words) {
        for (int w : words) {
            std::swap(b[size_t(w)], b[size_t(w + 3)]);
            std::swap(b[size_t(w + 1)], b[size_t(w + 2)]);
        }
        return b;
    };
    // One vertex is two words, 8 bytes. Limited from the offset: 16 - 4 leaves 12 bytes, room for
    // one whole vertex, so words 4 and 8 change and 12 stays. Wrapping around: two vertices from
    // 12 touch 12, then 16, 20 and 24, which become 0, 4 and 8. A start of 20 becomes 4, and one
    // of -4 becomes 12. A negative size lifts the limit without wrap, but with wrap it leaves no
    // ring to go around.
    const struct { const char* name; int count, offset, size; bool wrap; int bufferBytes; std::initializer_list<int> words; } cases[] = {
        {"two vertices", 2, 0, 16, false, 16, {0, 4, 8, 12}},
        {"from an offset", 1, 8, 16, false, 16, {8, 12}},
        {"limited to the size", 5, 0, 16, false, 16, {0, 4, 8, 12}},
        {"limited from the offset", 5, 4, 16, false, 16, {4, 8}},
        {"no limit for a negative size", 2, 0, -1, false, 16, {0, 4, 8, 12}},
        {"nothing with a negative size and wrap", 2, 0, -1, true, 16, {}},
        {"wrapping around", 2, 12, 16, true, 16, {12, 0, 4, 8}},
        {"a start past the end wraps", 1, 20, 16, true, 16, {4, 8}},
        {"nothing from before the buffer", 1, -8, 16, false, 16, {}},
        {"a start before a ring is taken around it", 1, -4, 16, true, 16, {12, 0}},
        {"nothing in an empty ring", 1, 4, 0, true, 16, {}},
    };
    // The buffer lies inside a larger block between margins of distinct bytes, so that a
    // byte swapped outside it shows (the allocator's own header would hide it from ASan).
    constexpr int kMargin = 16;
    auto framed = [](const std::vector<uint8_t>& inside) {
        std::vector<uint8_t> block;
        for (int i = 0; i < kMargin; ++i) block.push_back(uint8_t(0x80 + i));
        block.insert(block.end(), inside.begin(), inside.end());
        for (int i = 0; i < kMargin; ++i) block.push_back(uint8_t(0xC0 + i));
        return block;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = framed(bytes(c.bufferBytes));
        // The pointer starts after the leading margin, so an offset of -8 still lies inside the
        // block and a wrong swap there changes a margin byte instead of memory outside the
        // allocation.
        f.EndianSwapBuffer(b.data() + kMargin, c.count, c.offset, c.size, c.wrap);
        EXPECT_EQ(b, framed(swapped(bytes(c.bufferBytes), c.words)));
    }
    // A format with no element: nothing to swap, even from past the end.
    const VertexFormat empty = Format({});
    std::vector<uint8_t> b = bytes(16);
    // The stride is 0 here, so the number of vertices that fit cannot be found by dividing by it;
    // the call has to leave the bytes as they were.
    empty.EndianSwapBuffer(b.data(), 2, 20, 16, false);
    EXPECT_EQ(b, bytes(16));
    const VertexFormat colour = Format({{eVT_Colour, eVU_Colour}});
    uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
    colour.EndianSwapBuffer(word, 1, 0, 4, false);
    EXPECT_EQ(std::vector<uint8_t>(word, word + 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
}

TEST(VertexFormatTable, IdsCountFromTheFlagBitAndTheCacheForgetsDeletedFormats)
{
    ClearVertexFormats();
    std::vector<VertexFormat*> made;
    for (int i = 0; i < 130; ++i) {                // past the 128 buckets: chains of two
        auto* f = new VertexFormat;
        f->Add(eVT_Float1, eVU_Position, 1);
        AddVertexFormat(f);
        made.push_back(f);
    }
    const int first = made[0]->m_ID;
    EXPECT_EQ(first & kVertexFormatIdBit, kVertexFormatIdBit);
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(GetVertexFormat(first + int(i)), made[i]);
    // This lookup leaves made[1] in the one-entry cache just before it is deleted. If the delete
    // left the cache alone, the next lookup of the id would return the dead pointer instead of
    // nullptr.
    EXPECT_EQ(GetVertexFormat(made[1]->m_ID), made[1]);   // cached now
    const int id = made[1]->m_ID;
    DeleteVertexFormat(made[1]);
    EXPECT_EQ(GetVertexFormat(id), nullptr);
    EXPECT_FALSE(VertexFormatExists(id));
    EXPECT_EQ(GetVertexFormat(made[129]->m_ID), made[129]) << "its bucket neighbour survives";
    EXPECT_EQ(VertexFormatCount(), 129);
    ClearVertexFormats();
    EXPECT_EQ(VertexFormatCount(), 0);
    EXPECT_EQ(GetVertexFormat(first), nullptr);
}

TEST(VertexFormatTable, TheNativeDescriptionFollowsTheElements)
{
    VertexFormat f = Format({{eVT_Float3, eVU_Position}, {eVT_Colour, eVU_Colour}, {eVT_UByte4, eVU_Colour},
                             {eVT_Float2, eVU_TexCoord}, {eVT_Float4, eVU_TexCoord}, {eVT_Float1, eVU_Normal}});
    CreateNativeVertexFormat(&f);
    ASSERT_NE(f.m_pNative, nullptr);
    // Only the colour type is normalised; UByte4 is also four unsigned bytes but keeps its values
    // as they are. The usage index counts separately within each usage, so the second colour and
    // the second texcoord get 1 and the normal at the end gets 0.
    const struct { int glType, components, normalised, usageIndex; } expect[] = {
        {GL_FLOAT, 3, 0, 0}, {GL_UNSIGNED_BYTE, 4, 1, 0}, {GL_UNSIGNED_BYTE, 4, 0, 1},
        {GL_FLOAT, 2, 0, 0}, {GL_FLOAT, 4, 0, 1}, {GL_FLOAT, 1, 0, 0},
    };
    for (size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.m_pNative[i].glType, expect[i].glType);
        EXPECT_EQ(f.m_pNative[i].components, expect[i].components);
        EXPECT_EQ(f.m_pNative[i].normalised, expect[i].normalised);
        EXPECT_EQ(f.m_pNative[i].usageIndex, expect[i].usageIndex);
    }
    // The format is a local, so this releases the native description and clears the pointer but
    // leaves the object itself, whose member is read next.
    FreeVertexFormat(&f);
    EXPECT_EQ(f.m_pNative, nullptr);
}

// ---------------------------------------------------------------- built-ins

class VertexFormatBuiltins : public ::testing::Test {
protected:
    // The format table outlives a test, so it is emptied before and after each one; otherwise a
    // format left by one test would still be there in the next.
    void SetUp() override
    {
        ClearVertexFormats();
        MakeGlobalRoot();
    }
    void TearDown() override
    {
        ClearVertexFormats();
        FreeEveryObject();
    }
    // Whether the call reported the message.
    bool Reports(const char* message, TRoutine f, std::vector<QFRValue> args = {})
    {
        // The call's result is dropped; only the reported text is searched, and the message may
        // stand anywhere in it.
        const std::string report = m_errors.During([&] { Invoke(f, args); });
        if (report.find(message) != std::string::npos) return true;
        ADD_FAILURE() << "expected \"" << message << "\" in \"" << report << "\"";
        return false;
    }
    static TRoutine Routine(const char* name)
    {
        // The function table lasts for the whole run, so registration happens once, at the first
        // lookup, and has to come before Code_Function_Find.
        static bool registered = false;
        if (!registered) {
            InitVertexFormats();
            registered = true;
        }
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        return id >= 0 ? the_functions[id].f_routine : nullptr;
    }
    ErrorCapture m_errors;
};

TEST_F(VertexFormatBuiltins, AFormatIsBuiltElementByElement)
{
    // Begin gives -1 rather than an id; the format gets its reference only from vertex_format_end.
    EXPECT_EQ(Invoke(Routine("vertex_format_begin")).asReal(), -1.0);
    Invoke(Routine("vertex_format_add_position"));
    Invoke(Routine("vertex_format_add_colour"));
    Invoke(Routine("vertex_format_add_texcoord"));
    Invoke(Routine("vertex_format_add_custom"), {R(3), R(5)});   // float3, usage 5 stored as 4
    Invoke(Routine("vertex_format_add_normal"));
    const QFRValue format = Invoke(Routine("vertex_format_end"));
    ASSERT_EQ(format.Kind(), uint32_t(VALUE_REF));
    EXPECT_EQ(RefType(format), REF_VERTEX_FORMAT);
    const VertexFormat* f = GetVertexFormat(RefIndex(format));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_Elements[3].usage, eVU_TexCoord);
    EXPECT_NE(f->m_pNative, nullptr);
    EXPECT_TRUE(Invoke(Routine("vertex_format_exists"), {V(format)}).asBool());

    const QFRValue info = Invoke(Routine("vertex_format_get_info"), {V(format)});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    // Float2 position 8, colour 4, Float2 texcoord 8, custom Float3 12 and Float3 normal 12 add up
    // to 44; the normal starts after the first four, at 32.
    EXPECT_EQ(REAL_RValue(info.pObj->FindValue("stride")), 44.0);
    EXPECT_EQ(REAL_RValue(info.pObj->FindValue("num_elements")), 5.0);
    const RValue* elements = info.pObj->FindValue("elements");
    ASSERT_EQ(elements->Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(elements->pArray->length, 5);
    const QFObjectBase* normal = elements->pArray->m_Array[4].pObj;
    EXPECT_EQ(REAL_RValue(normal->FindValue("usage")), 3.0);
    EXPECT_EQ(REAL_RValue(normal->FindValue("type")), 3.0);
    EXPECT_EQ(REAL_RValue(normal->FindValue("size")), 12.0);
    EXPECT_EQ(REAL_RValue(normal->FindValue("offset")), 32.0);

    Invoke(Routine("vertex_format_delete"), {V(format)});
    EXPECT_FALSE(Invoke(Routine("vertex_format_exists"), {V(format)}).asBool());
}

TEST_F(VertexFormatBuiltins, MisuseIsReportedAndChangesNothing)
{
    EXPECT_TRUE(Reports("vertex_format_add_position(): haven't started a new format.", Routine("vertex_format_add_position")));
    EXPECT_TRUE(Reports("vertex_format_add_custom(): haven't started a new format.", Routine("vertex_format_add_custom"), {R(1), R(1)}));
    EXPECT_TRUE(Reports("vertex_format_end(): Can't end format, you haven't started one yet.", Routine("vertex_format_end")));
    EXPECT_TRUE(Reports("vertex_format_begin(): Illegal argument count", Routine("vertex_format_begin"), {R(1)}));
    Invoke(Routine("vertex_format_begin"));
    EXPECT_TRUE(Reports("vertex_format_begin(): Can't start a new format, still creating another one.", Routine("vertex_format_begin")));
    // Type 7 is the first past the valid range. The usage case below passes a valid type, so that
    // only the usage can be at fault.
    EXPECT_TRUE(Reports("vertex_format_add_custom(): illegal types", Routine("vertex_format_add_custom"), {R(7), R(1)}));
    EXPECT_TRUE(Reports("vertex_format_add_custom(): illegal usage", Routine("vertex_format_add_custom"), {R(1), R(15)}));
    EXPECT_EQ(g_NewFormat->NumElements(), 0);
    // Thirty-two elements use up the bits of the 32-bit mask, one each. The textcoord spelling is
    // registered too, and the color spelling reaches a routine that reports itself as colour.
    for (int i = 0; i < 32; ++i) Invoke(Routine("vertex_format_add_textcoord"));
    EXPECT_TRUE(Reports("vertex_format_add_colour(): Too many elements", Routine("vertex_format_add_color")));
    EXPECT_EQ(g_NewFormat->NumElements(), 32);
    Invoke(Routine("vertex_format_add_custom"), {R(1), R(1)});   // no such limit: bit 0
    EXPECT_EQ(g_NewFormat->m_Elements.back().bit, 0u);
    const QFRValue format = Invoke(Routine("vertex_format_end"));
    EXPECT_EQ(GetVertexFormat(RefIndex(format))->NumElements(), 33);
    EXPECT_EQ(Invoke(Routine("vertex_format_get_info"), {R(12345)}).Kind(), uint32_t(VALUE_UNDEFINED));
}

}  // namespace
