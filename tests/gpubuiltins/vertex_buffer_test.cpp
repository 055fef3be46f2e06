// Script vertex buffers called by name: the bytes the validating and fast writers
// store, out-of-order and repeated elements, growth, freezing, buffers made from and
// read into binary buffers, and what a submit puts on screen.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/buffers.h"
#include "builtins/builtin_call.h"
#include "builtins/vertex_buffer_builtins.h"
#include "builtins/vertex_format_builtins.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_format.h"

namespace {

class VertexBuffers : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        GLBatch::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("vertex_format_begin", &id)) InitVertexFormats();
        if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
        if (!Code_Function_Find("vertex_create_buffer", &id)) InitBufferVertexFunctions();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        MakeGlobalRoot();
        Setup_VertexBufferFunctions(true);
        // position (8 bytes), colour (4), texture coordinate (8): a stride of 20.
        Call("vertex_format_begin", {});
        Call("vertex_format_add_position", {});
        Call("vertex_format_add_colour", {});
        Call("vertex_format_add_texcoord", {});
        m_format = Call("vertex_format_end", {});
    }
    void TearDown() override
    {
        FreeAllVertexBuffers();
        FreeAllBuffers();
        FreeEveryObject();
        GLBatch::TearDown();
    }

    static const Buffer_Vertex* Of(const QFRValue& handle) { return GetBufferVertex(RefIndex(handle)); }
    static std::vector<uint8_t> Bytes(const QFRValue& handle)
    {
        const Buffer_Vertex* b = Of(handle);
        return {b->m_pData, b->m_pData + b->m_Used};
    }
    void Vertex(const QFRValue& vb, double x, double y, double colour, double alpha, double u, double v)
    {
        Call("vertex_position", {vb, R(x), R(y)});
        Call("vertex_colour", {vb, R(colour), R(alpha)});
        Call("vertex_texcoord", {vb, R(u), R(v)});
    }

    QFRValue m_format;
    ErrorCapture errors;
};

TEST_F(VertexBuffers, WritersStoreTheFormatsLayoutInAnyOrder)
{
    const QFRValue inOrder = Call("vertex_create_buffer_ext", {R(10)});
    EXPECT_EQ(Call("vertex_get_buffer_size", {inOrder}).val, 256);
    Call("vertex_begin", {inOrder, m_format});
    Vertex(inOrder, 1.5, -2, 0x3040FF, 0.5, 0.25, 1);
    Call("vertex_end", {inOrder});

    const QFRValue shuffled = Call("vertex_create_buffer", {});
    Call("vertex_begin", {shuffled, m_format});
    OutputCapture::Clear();
    Call("vertex_colour", {shuffled, R(0x3040FF), R(0.5)});
    Call("vertex_position", {shuffled, R(1.5), R(-2)});
    Call("vertex_texcoord", {shuffled, R(0.25), R(1)});
    EXPECT_NE(OutputCapture::Text().find("warning - vertex_colour - vertex buffer is being filled out of order"),
              std::string::npos);
    Call("vertex_end", {shuffled});
    EXPECT_EQ(Bytes(inOrder), Bytes(shuffled));

    std::vector<uint8_t> expected(20);
    const float position[2] = {1.5f, -2.0f}, uv[2] = {0.25f, 1.0f};
    const uint32_t colour = 127u << 24 | 0x3040FF;
    std::memcpy(expected.data(), position, 8);
    std::memcpy(expected.data() + 8, &colour, 4);
    std::memcpy(expected.data() + 12, uv, 8);
    EXPECT_EQ(Bytes(inOrder), expected);

    // The fast writers put the same bytes down when called in the declared order.
    Setup_VertexBufferFunctions(false);
    const QFRValue fast = Call("vertex_create_buffer", {});
    Call("vertex_begin", {fast, m_format});
    Vertex(fast, 1.5, -2, 0x3040FF, 0.5, 0.25, 1);
    Call("vertex_end", {fast});
    EXPECT_EQ(Bytes(fast), expected);
    EXPECT_EQ(Call("vertex_get_number", {fast}).val, 1);
}

TEST_F(VertexBuffers, RepeatedElementsAlphaAndGrowth)
{
    const QFRValue vb = Call("vertex_create_buffer_ext", {R(10)});
    Call("vertex_begin", {vb, m_format});
    Call("vertex_colour", {vb, R(0xFFFFFF), R(1.5)});
    const std::string report = errors.During([&] { Call("vertex_colour", {vb, R(0), R(1)}); });
    EXPECT_NE(report.find("VERTEX BUILDER: element already written, must write the whole vertex first"), std::string::npos);
    Call("vertex_position", {vb, R(0), R(0)});
    Call("vertex_texcoord", {vb, R(0), R(0)});
    EXPECT_EQ(Bytes(vb)[11], 255) << "alpha 1.5 stores 255";
    for (int i = 1; i < 12; ++i) Vertex(vb, i, i, 0, 1, 0, 0);
    EXPECT_EQ(Of(vb)->m_Used, 240u);
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}).val, 256);
    Vertex(vb, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(Call("vertex_get_buffer_size", {vb}).val, 256 + 128 + 20);
    EXPECT_EQ(errors.During([&] { Call("vertex_end", {vb}); }), "");
}

TEST_F(VertexBuffers, AlphaIsLimitedBeforeItIsTruncated)
{
    struct Case {
        double alpha;
        int byte;
    };
    const Case cases[] = {{0.5, 127}, {1.5, 255}, {1e12, 255}, {-0.5, 0}, {-1e12, 0}, {std::nan(""), 0},
                          {HUGE_VAL, 255}};
    for (const bool validating : {true, false}) {
        Setup_VertexBufferFunctions(validating);
        for (const Case& c : cases) {
            const QFRValue vb = Call("vertex_create_buffer", {});
            Call("vertex_begin", {vb, m_format});
            Vertex(vb, 0, 0, 0x102030, c.alpha, 0, 0);
            Call("vertex_end", {vb});
            const std::vector<uint8_t> bytes = Bytes(vb);
            EXPECT_EQ(bytes[11], c.byte) << "alpha " << c.alpha << (validating ? " validating" : " fast");
            EXPECT_EQ(bytes[8], 0x30) << "the colour's low bytes stay";
        }
    }
}

// The fast writers trust their caller, but a buffer they cannot write and a call short
// of its values leave the buffer as it was instead of writing past it.
TEST_F(VertexBuffers, FastWritersLeaveABufferTheyCannotWriteAlone)
{
    Setup_VertexBufferFunctions(false);
    // The fast freeze does not ask for the end first: a buffer begun again after its
    // first end freezes while it is being written.
    enum State { kNeverBegun, kEnded, kFrozen, kFrozenWhileWritten, kOpen };
    const auto make = [&](State state) {
        const QFRValue vb = Call("vertex_create_buffer_ext", {R(10)});
        if (state == kNeverBegun) return vb;
        Call("vertex_begin", {vb, m_format});
        Vertex(vb, 1, 2, 0x102030, 1, 0, 0);
        if (state == kOpen) return vb;
        Call("vertex_end", {vb});
        if (state == kFrozenWhileWritten) {
            Call("vertex_begin", {vb, m_format});
            Vertex(vb, 3, 4, 0x102030, 1, 0, 0);
        }
        if (state == kFrozen || state == kFrozenWhileWritten) {
            EXPECT_EQ(Call("vertex_freeze", {vb}).val, 0);
        }
        return vb;
    };
    struct Case {
        const char* what;
        State state;
        const char* builtin;
        std::vector<QFRValue> values;   // after the buffer
    };
    const Case cases[] = {
        {"never begun", kNeverBegun, "vertex_position", {R(5), R(6)}},
        {"never begun", kNeverBegun, "vertex_colour", {R(0xFF), R(1)}},
        {"ended", kEnded, "vertex_position", {R(5), R(6)}},
        {"frozen", kFrozen, "vertex_position", {R(5), R(6)}},
        {"frozen", kFrozen, "vertex_texcoord", {R(0), R(1)}},
        {"frozen while written", kFrozenWhileWritten, "vertex_position", {R(5), R(6)}},
        {"frozen while written", kFrozenWhileWritten, "vertex_argb", {R(0xFF00FF00)}},
        {"one value short", kOpen, "vertex_position", {R(5)}},
        {"one value short", kOpen, "vertex_float4", {R(1), R(2), R(3)}},
        {"one value short", kOpen, "vertex_colour", {R(0xFF)}},
        {"one value short", kOpen, "vertex_ubyte4", {R(1), R(2), R(3)}},
        {"no values", kOpen, "vertex_argb", {}},
    };
    struct Shape {
        uint32_t used, element, vertices, capacity;
        bool operator==(const Shape&) const = default;
    };
    const auto shape = [](const QFRValue& vb) {
        const Buffer_Vertex* b = Of(vb);
        return Shape{b->m_Used, b->m_ElementIndex, b->m_VertexCount, b->m_Capacity};
    };
    for (const Case& c : cases) {
        const QFRValue vb = make(c.state);
        const Shape before = shape(vb);
        std::vector<QFRValue> args{vb};
        args.insert(args.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(errors.During([&] { Call(c.builtin, args); }), "") << c.builtin << ", " << c.what;
        EXPECT_TRUE(shape(vb) == before) << c.builtin << ", " << c.what;
    }
    // The same call with every value does write, so the cases above reach the writers.
    const QFRValue vb = make(kOpen);
    Call("vertex_position", {vb, R(5), R(6)});
    EXPECT_EQ(Of(vb)->m_Used, 28u);
    EXPECT_EQ(Of(vb)->m_ElementIndex, 1u);
}

// The validating writers' common entry, called as compiled code calls it: each check
// with its report, and room for one more vertex once the checks pass.
TEST_F(VertexBuffers, ValidatingWritersCommonEntry)
{
    enum State { kDeleted, kNeverBegun, kFrozen, kBegunFull };
    const auto make = [&](State state) {
        const QFRValue vb = Call("vertex_create_buffer_ext", {R(10)});
        if (state == kDeleted) {
            Call("vertex_delete_buffer", {vb});
            return vb;
        }
        if (state == kNeverBegun) return vb;
        Call("vertex_begin", {vb, m_format});
        for (int i = 0; i < 12; ++i) Vertex(vb, i, i, 0, 1, 0, 0);   // 240 of 256 bytes
        if (state == kFrozen) {
            Call("vertex_end", {vb});
            EXPECT_EQ(Call("vertex_freeze", {vb}).val, 0);
        }
        return vb;
    };
    struct Case {
        const char* what;
        State state;
        int argc, expected;
        const char* report;                       // null: the buffer comes back
    };
    const Case cases[] = {
        {"argument count", kBegunFull, 2, 3, "VERTEX BUILDER: Illegal argument count"},
        {"deleted buffer", kDeleted, 3, 3, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"frozen buffer", kFrozen, 3, 3, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"never begun", kNeverBegun, 3, 3, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"being written", kBegunFull, 3, 3, nullptr},
    };
    for (const Case& c : cases) {
        const QFRValue vb = make(c.state);
        RValue args[3];
        args[0] = vb;
        SetReal(&args[1], 1);
        SetReal(&args[2], 2);
        RValue result;
        SetReal(&result, 7);
        Buffer_Vertex* buffer = nullptr;
        const std::string report = errors.During([&] { buffer = Init_Vertex_Write(result, c.argc, args, c.expected); });
        EXPECT_EQ(result.Kind(), VALUE_REAL) << c.what;
        EXPECT_EQ(result.val, 0) << c.what;
        if (c.report != nullptr) {
            EXPECT_EQ(buffer, nullptr) << c.what;
            EXPECT_NE(report.find(c.report), std::string::npos) << c.what << ": " << report;
        } else {
            EXPECT_EQ(report, "") << c.what;
            ASSERT_EQ(buffer, Of(vb)) << c.what;
            EXPECT_EQ(buffer->m_Capacity, 256u + 128u + 20u) << "room for the vertex that starts at 240";
        }
    }
}

TEST_F(VertexBuffers, BinaryBuffersInAndOut)
{
    const QFRValue vb = Call("vertex_create_buffer", {});
    Call("vertex_begin", {vb, m_format});
    for (int i = 0; i < 4; ++i) Vertex(vb, i, 2 * i, 0xFF, 1, 0.5, 0.5);
    Call("vertex_end", {vb});

    const QFRValue binary = Call("buffer_create_from_vertex_buffer_ext", {vb, R(1), R(1), R(1), R(2)});
    IBuffer* b = GetIBuffer(RefIndex(binary));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->m_UsedSize, 40);
    const std::vector<uint8_t> all = Bytes(vb);
    EXPECT_EQ(std::vector<uint8_t>(b->m_pData, b->m_pData + 40), std::vector<uint8_t>(all.begin() + 20, all.begin() + 60));

    const QFRValue again = Call("vertex_create_buffer_from_buffer", {binary, m_format});
    EXPECT_EQ(Call("vertex_get_number", {again}).val, 2);
    EXPECT_EQ(Bytes(again), std::vector<uint8_t>(all.begin() + 20, all.begin() + 60));

    // Part of a binary buffer, by source offset and vertex count; a wrap buffer wraps the
    // offset and the copy. A negative count from a non-zero offset takes what the copy
    // brings rather than sizing the buffer negative.
    const QFRValue grow = Call("buffer_create", {R(80), R(1), R(1)});
    const QFRValue wrap = Call("buffer_create", {R(80), R(2), R(1)});
    for (const QFRValue& h : {grow, wrap}) {
        IBuffer* to = GetIBuffer(RefIndex(h));
        std::memcpy(to->m_pData, all.data(), 80);
        to->m_UsedSize = 80;
    }
    struct {
        const QFRValue* source;
        int offset, count;
        std::vector<int> vertices;
    } const parts[] = {
        {&grow, 0, -1, {0, 1, 2, 3}}, {&grow, 20, 2, {1, 2}},     {&grow, 20, -1, {1, 2, 3}},
        {&grow, -20, 2, {0, 1}},      {&grow, 70, -1, {}},        {&wrap, 60, 2, {3, 0}},
        {&wrap, -20, 2, {3, 0}},      {&wrap, 40, -1, {2, 3, 0, 1}},
    };
    for (const auto& c : parts) {
        const QFRValue part = Call("vertex_create_buffer_from_buffer_ext", {*c.source, m_format, R(c.offset), R(c.count)});
        std::vector<uint8_t> expected;
        for (int v : c.vertices) expected.insert(expected.end(), all.begin() + 20 * v, all.begin() + 20 * v + 20);
        const std::string what = std::string(c.source == &wrap ? "wrap" : "grow") + " offset " +
                                 std::to_string(c.offset) + " count " + std::to_string(c.count);
        EXPECT_EQ(Call("vertex_get_number", {part}).val, double(c.vertices.size())) << what;
        EXPECT_EQ(Bytes(part), expected) << what;
    }
    // A count whose bytes overflow an int (2^28 vertices of 20 bytes) makes no buffer.
    const std::string huge = errors.During(
        [&] { Call("vertex_create_buffer_from_buffer_ext", {grow, m_format, R(20), R(268435456)}); });
    EXPECT_NE(huge.find("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"), std::string::npos)
        << huge;

    // Vertices 1 and 2 copied over vertex 0 of the original.
    Call("vertex_update_buffer_from_vertex", {vb, R(0), again});
    const std::vector<uint8_t> updated = Bytes(vb);
    EXPECT_EQ(std::vector<uint8_t>(updated.begin(), updated.begin() + 40),
              std::vector<uint8_t>(all.begin() + 20, all.begin() + 60));
    // A destination vertex whose end lies past what an int holds is refused and copies
    // nothing: 214748365 vertices of 20 bytes come to 2^32 + 4.
    for (const double far : {214748365.0, 2147483647.0}) {
        const std::string refused =
            errors.During([&] { Call("vertex_update_buffer_from_vertex", {vb, R(far), again}); });
        EXPECT_NE(refused.find("vertex_update_buffer_from_vertex: destination vertex is too large"), std::string::npos)
            << far << ": " << refused;
        EXPECT_EQ(Bytes(vb), updated) << far;
        EXPECT_EQ(Call("vertex_get_number", {vb}).val, 4) << far;
    }
    const std::string misaligned = errors.During([&] { Call("vertex_update_buffer_from_buffer", {vb, R(2), binary}); });
    EXPECT_NE(misaligned.find("destination offset must be aligned to a vertex element"), std::string::npos);

    EXPECT_EQ(Call("vertex_freeze", {vb}).val, 0);
    const std::string frozen = errors.During([&] { Call("vertex_update_buffer_from_buffer", {vb, R(0), binary}); });
    EXPECT_NE(frozen.find("vertex_update_buffer_from_buffer: cannot update a frozen vertex buffer"), std::string::npos);
    const std::string primitive = errors.During([&] { Call("vertex_submit", {vb, R(6), R(-1)}); });
    EXPECT_NE(primitive.find("vertex_submit: Primitive type error."), std::string::npos);
}

// Two triangles submitted into the batch and from a frozen buffer cover the same pixels.
// A refused update leaves a destination that had no format without one: only an update
// that goes ahead (or has nothing to copy) gives it the source's.
TEST_F(VertexBuffers, RefusedUpdateKeepsTheDestinationWithoutFormat)
{
    const QFRValue source = Call("vertex_create_buffer", {});
    Call("vertex_begin", {source, m_format});
    Vertex(source, 1, 2, 0xFF, 1, 0, 0);
    Call("vertex_end", {source});
    struct Case {
        const char* what;
        std::vector<QFRValue> after;              // destination vertex, then past the source
        const char* report;                       // null: none
        bool formatted;
    };
    const Case cases[] = {
        {"negative source vertex", {R(0), R(-1)}, "vertex_update_buffer_from_vertex", false},
        {"destination end too large", {R(214748365)}, "destination vertex is too large", false},
        {"nothing to copy", {R(0), R(1)}, nullptr, true},
        {"copied", {R(0)}, nullptr, true},
    };
    for (const Case& c : cases) {
        const QFRValue destination = Call("vertex_create_buffer", {});
        std::vector<QFRValue> args{destination, c.after[0], source};
        args.insert(args.end(), c.after.begin() + 1, c.after.end());
        const std::string report = errors.During([&] { Call("vertex_update_buffer_from_vertex", args); });
        if (c.report == nullptr) EXPECT_EQ(report, "") << c.what;
        else EXPECT_NE(report.find(c.report), std::string::npos) << c.what << ": " << report;
        const std::string submit = errors.During([&] { Call("vertex_submit", {destination, R(4), R(-1)}); });
        const bool refused = submit.find("vertex_submit: Must finish with vertex_end() before submitting.") != std::string::npos;
        EXPECT_EQ(refused, !c.formatted) << c.what << ": " << submit;
    }
}

TEST_F(VertexBuffers, SubmittedTrianglesReachTheTarget)
{
    const QFRValue vb = Call("vertex_create_buffer", {});
    Call("vertex_begin", {vb, m_format});
    const double quad[6][2] = {{8, 8}, {40, 8}, {8, 40}, {40, 8}, {40, 40}, {8, 40}};
    for (const auto& p : quad) Vertex(vb, p[0], p[1], 0x0000FF, 1, 0, 0);
    Call("vertex_end", {vb});
    StartTextures();
    StartDrawing();
    for (bool freeze : {false, true}) {
        StartPixelTarget(64, 64);
        if (freeze) {
            EXPECT_EQ(Call("vertex_freeze", {vb}).val, 0);
        }
        EXPECT_EQ(Call("vertex_submit", {vb, R(4), R(-1)}).val, -1);
        Graphics::Flush();
        EXPECT_EQ(Pixel(20, 20), 0xFF0000FFu) << "frozen " << freeze;
        EXPECT_EQ(Pixel(50, 50) & 0xFFFFFFu, 0u) << "frozen " << freeze;
    }
    // A lost device drops the frozen buffer's GPU copy: the next submit makes it again
    // with the same triangles, not an empty one.
    InvalidateFrozenVBs();
    StartPixelTarget(64, 64);
    Call("vertex_submit", {vb, R(4), R(-1)});
    Graphics::Flush();
    EXPECT_EQ(Pixel(20, 20), 0xFF0000FFu) << "after the device was lost";
}

// A submit past what the batch takes at once goes in parts of whole triangles: 40000
// vertices of 20 bytes as 16383 (16384 less its remainder by 3), 16383 and 7234, and
// the batch is drawn between the first two parts. The last triangle of the first part,
// the first of the second and the last whole one of the buffer are drawn; every other
// triangle has no area.
TEST_F(VertexBuffers, ALongSubmitIsDrawnInPartsOfWholeTriangles)
{
    const QFRValue vb = Call("vertex_create_buffer", {});
    Call("vertex_begin", {vb, m_format});
    const struct {
        int first;
        double x, y;
    } drawn[] = {{16380, 0, 0}, {16383, 34, 0}, {39996, 0, 34}};
    for (int i = 0; i < 40000;) {
        bool placed = false;
        for (const auto& t : drawn) {
            if (i != t.first) continue;
            Vertex(vb, t.x, t.y, 0x0000FF, 1, 0, 0);
            Vertex(vb, t.x + 30, t.y, 0x0000FF, 1, 0, 0);
            Vertex(vb, t.x, t.y + 30, 0x0000FF, 1, 0, 0);
            i += 3;
            placed = true;
        }
        if (placed) continue;
        Vertex(vb, 63, 63, 0x00FF00, 1, 0, 0);
        ++i;
    }
    Call("vertex_end", {vb});
    ASSERT_EQ(Of(vb)->m_VertexCount, 40000u);
    StartTextures();
    StartDrawing();
    StartPixelTarget(64, 64);
    Call("vertex_submit", {vb, R(4), R(-1)});
    Graphics::Flush();
    for (const auto& t : drawn) EXPECT_EQ(Pixel(int(t.x) + 5, int(t.y) + 5), 0xFF0000FFu) << "triangle at " << t.first;
    EXPECT_EQ(Pixel(50, 50) & 0xFFFFFFu, 0u);
}

// The validating freeze refuses a buffer already frozen; the fast one freezes it again
// from the bytes it keeps and answers 0, and the buffer still draws.
TEST_F(VertexBuffers, FreezingAFrozenBufferAgain)
{
    const QFRValue vb = Call("vertex_create_buffer", {});
    Call("vertex_begin", {vb, m_format});
    const double tri[3][2] = {{8, 8}, {40, 8}, {8, 40}};
    for (const auto& p : tri) Vertex(vb, p[0], p[1], 0x0000FF, 1, 0, 0);
    Call("vertex_end", {vb});
    StartTextures();
    StartDrawing();
    EXPECT_EQ(Call("vertex_freeze", {vb}).val, 0);
    const std::string refused = errors.During([&] { EXPECT_EQ(Call("vertex_freeze", {vb}).val, -1); });
    EXPECT_NE(refused.find("vertex_freeze: Illegal vertex buffer specified."), std::string::npos) << refused;

    Setup_VertexBufferFunctions(false);
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(errors.During([&] { EXPECT_EQ(Call("vertex_freeze", {vb}).val, 0); }), "");
    }
    EXPECT_TRUE(Of(vb)->m_Frozen);
    StartPixelTarget(64, 64);
    Call("vertex_submit", {vb, R(4), R(-1)});
    Graphics::Flush();
    EXPECT_EQ(Pixel(12, 12), 0xFF0000FFu);
    EXPECT_EQ(Pixel(38, 38) & 0xFFFFFFu, 0u);
    // A missing buffer has nothing to freeze, fast or not.
    EXPECT_EQ(Call("vertex_freeze", {R(999)}).val, -1);
}

}  // namespace

TEST_F(VertexBuffers, ASlotCountWithoutTableIsReportedAndTheTableGrown)
{
    FreeAllVertexBuffers();
    g_VertexBufferCount = 5;
    errors.Clear();
    const int slot = AllocBufferVertex(64);
    EXPECT_NE(errors.Text().find("g_VertexBufferCount set without g_VertexBuffers\n"), std::string::npos) << errors.Text();
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(g_VertexBufferCount, 32);
    ASSERT_NE(GetBufferVertex(0), nullptr);
    EXPECT_EQ(GetBufferVertex(0)->m_Capacity, 64u);
}
