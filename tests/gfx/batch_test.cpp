// The vertex batch on Mesa: which requests merge into one draw call (every
// glDrawArrays is recorded), strip joining, growth of the array, the draw of GPU
// buffers and vertex formats, DrawQuad and the drawn clear.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "batch_gl_context.h"
#include "core/memory_manager.h"
#include "gfx/graphics_texture.h"
#include "gfx/render_state.h"
#include "gfx/vertex_format.h"
#include "support/output_capture.h"

namespace {

using Draw = DrawRecorder::Draw;

// Two distinct 2 x 2 batch textures, uploaded when first bound.
uint8_t s_pixelsA[16], s_pixelsB[16];
Texture MakeTexture(uint8_t* pixels)
{
    Texture t;
    t.width = t.height = 2;
    t.pixels = pixels;
    return t;
}
Texture s_textureA = MakeTexture(s_pixelsA), s_textureB = MakeTexture(s_pixelsB);
Texture* const kTexA = &s_textureA;
Texture* const kTexB = &s_textureB;

struct Request {
    int prim;
    Texture* texture;
    int format;
    int count;
    bool stateChangeBefore = false;               // a render state changes before the request
};

// Every vertex differs in x, so no triangle is empty.
void Issue(const Request& r)
{
    static float serial = 0;
    if (r.stateChangeBefore) g_States.SetRenderState(eRS_CullMode, g_States.GetRenderState(eRS_CullMode) == 0 ? 1 : 0);
    auto* p = static_cast<uint8_t*>(Graphics::AllocVerts(r.prim, r.texture, r.format, r.count));
    const size_t size = size_t(VertexSizeOf(r.format));
    std::memset(p, 0, size_t(r.count) * size);
    for (int i = 0; i < r.count && size >= sizeof(float); ++i) {
        serial += 1;
        std::memcpy(p + size_t(i) * size, &serial, sizeof serial);
    }
}

using BatchMerging = GLBatch;

TEST_F(BatchMerging, RequestsBecomeTheFewestDrawCalls)
{
    const struct {
        const char* name;
        std::vector<Request> requests;
        std::vector<Draw> draws;
    } cases[] = {
        {"same texture and layout", {{4, kTexA, 24, 6}, {4, kTexA, 24, 6}}, {{GL_TRIANGLES, 0, 12}}},
        {"another texture", {{4, kTexA, 24, 6}, {4, kTexB, 24, 6}}, {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLES, 0, 6}}},
        {"another layout", {{4, nullptr, 16, 3}, {4, nullptr, 24, 3}}, {{GL_TRIANGLES, 0, 3}, {GL_TRIANGLES, 0, 3}}},
        {"another primitive", {{4, kTexA, 24, 3}, {2, kTexA, 24, 2}}, {{GL_TRIANGLES, 0, 3}, {GL_LINES, 0, 2}}},
        {"fans never merge", {{6, kTexA, 24, 4}, {6, kTexA, 24, 4}}, {{GL_TRIANGLE_FAN, 0, 4}, {GL_TRIANGLE_FAN, 0, 4}}},
        {"line strips never merge", {{3, nullptr, 16, 3}, {3, nullptr, 16, 3}}, {{GL_LINE_STRIP, 0, 3}, {GL_LINE_STRIP, 0, 3}}},
        {"line lists merge", {{2, nullptr, 16, 2}, {2, nullptr, 16, 4}}, {{GL_LINES, 0, 6}}},
        {"strips 4, 5, 4 joined", {{5, kTexA, 24, 4}, {5, kTexA, 24, 5}, {5, kTexA, 24, 4}}, {{GL_TRIANGLE_STRIP, 0, 18}}},
        {"a strip after a list splits", {{4, kTexA, 24, 6}, {5, kTexA, 24, 4}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 0, 4}}},
        {"a list after joined strips splits", {{5, kTexA, 24, 4}, {5, kTexA, 24, 4}, {4, kTexA, 24, 3}},
         {{GL_TRIANGLE_STRIP, 0, 10}, {GL_TRIANGLES, 0, 3}}},
        {"lists and strips alternating", {{4, kTexA, 16, 6}, {5, kTexA, 16, 4}, {4, kTexA, 16, 6}, {5, kTexA, 16, 5}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 0, 4}, {GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 0, 5}}},
        {"no texture beside a texture splits", {{4, kTexA, 24, 6}, {4, nullptr, 24, 6}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLES, 0, 6}}},
        {"a strip of another texture splits", {{4, kTexA, 24, 6}, {5, kTexB, 24, 4}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 0, 4}}},
        {"a strip of another layout splits", {{4, kTexA, 24, 6}, {5, kTexA, 16, 4}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 0, 4}}},
        {"a state change splits a strip from a list", {{4, kTexA, 24, 6}, {5, kTexA, 24, 4, true}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_STRIP, 0, 4}}},
        {"a state change splits a list from a strip", {{5, kTexA, 24, 4}, {4, kTexA, 24, 6, true}},
         {{GL_TRIANGLE_STRIP, 0, 4}, {GL_TRIANGLES, 0, 6}}},
        {"a fan after a list splits", {{4, kTexA, 24, 6}, {6, kTexA, 24, 4}},
         {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLE_FAN, 0, 4}}},
        {"a state change splits", {{4, kTexA, 24, 6}, {4, kTexA, 24, 6, true}}, {{GL_TRIANGLES, 0, 6}, {GL_TRIANGLES, 0, 6}}},
        {"an unknown type draws triangles", {{9, nullptr, 16, 3}}, {{GL_TRIANGLES, 0, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetBatchState();
        g_States.Flush();
        Issue({4, nullptr, 36, 1000});            // an array grown past the requests: they would split on a full one
        Graphics::Flush();
        DrawRecorder recorder;
        for (const Request& r : c.requests) Issue(r);
        Graphics::Flush();
        EXPECT_EQ(recorder.Draws(), c.draws);
    }
}

TEST_F(BatchMerging, AStateChangeReachesGLOnlyAfterTheBatchBeforeItIsDrawn)
{
    DrawRecorder recorder;
    Issue({4, nullptr, 16, 3});
    g_States.SetRenderState(eRS_CullMode, 1);
    GLboolean cullDuringFirst = GL_TRUE;
    glGetBooleanv(GL_CULL_FACE, &cullDuringFirst);
    Issue({4, nullptr, 16, 3});                   // draws the first batch, then sends the state
    EXPECT_EQ(cullDuringFirst, GL_FALSE);
    EXPECT_EQ(recorder.Draws().size(), 1u);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    g_States.SetRenderState(eRS_CullMode, 0);
}

// Every byte of strip vertex i carries i + 100, so the copies can be told apart whole,
// in each built-in layout.
TEST_F(BatchMerging, StripsAreJoinedWithDegenerateCopies)
{
    for (const int size : {16, 24, 36}) {
        int written = 0;
        std::vector<int> starts;
        for (int n : {4, 5, 4}) {
            auto* v = static_cast<uint8_t*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, size, n));
            starts.push_back(int((v - SrcVerts) / size));
            for (int i = 0; i < n; ++i) std::memset(v + i * size, 100 + written++, size_t(size));
        }
        EXPECT_EQ(starts, (std::vector<int>{0, 6, 14})) << size << "-byte layout";
        Graphics::Flush();
        EXPECT_EQ(g_MaxVertCount, 18);
        const struct { int copy, of; } joins[] = {{4, 3}, {5, 6}, {11, 10}, {12, 14}, {13, 14}};
        for (const auto& j : joins)
            EXPECT_EQ(std::memcmp(SrcVerts + j.copy * size, SrcVerts + j.of * size, size_t(size)), 0)
                << size << "-byte layout, vertex " << j.copy;
        g_MaxVertCount = 0;
    }
}

// A strip joining an open strip near the end of the array: joined in place while it,
// its join and the next join's reserve fit; joined after the array grows when only the
// strip and its join fit the reserve's test; a new batch past it. An array of 32,768
// bytes holds 1,365 textured vertices; the first strip is `open` vertices long.
TEST_F(BatchMerging, StripsJoinedNearTheArraysEndKeepTheirPlaces)
{
    const struct {
        int open;
        int start;                                // where the second strip's vertices go
        int size;                                 // the array's bytes after it
        int batches;                              // closed by it
    } cases[] = {{1355, 1358, 32768, 0}, {1356, 1358, 32768, 0}, {1358, 1360, 65536, 0}, {1359, 0, 65536, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        ResetBatchState();
        MemoryManager::Free(SrcVerts);
        SrcVerts = nullptr;
        g_sizeSrcVerts = 0;
        auto* first = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 24, c.open));
        for (int i = 0; i < c.open; ++i) first[i] = {float(i), 0, 0, 0, 0, 0};
        ASSERT_EQ(g_sizeSrcVerts, 32768);
        const int batches = g_numVertexBatches;
        auto* second = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 24, 4));
        for (int i = 0; i < 4; ++i) second[i] = {float(-1 - i), 0, 0, 0, 0, 0};
        EXPECT_EQ(int(second - reinterpret_cast<TexturedVertex*>(SrcVerts)), c.start);
        EXPECT_EQ(g_sizeSrcVerts, c.size);
        EXPECT_EQ(g_numVertexBatches - batches, c.batches);
        EXPECT_EQ(g_CurrentVertexCount, c.start + 4);
        Graphics::Flush();
        if (c.batches != 0) continue;
        // The join: the first strip's last vertex, then the second's first (twice after
        // an odd count), between them.
        const auto* v = reinterpret_cast<const TexturedVertex*>(SrcVerts);
        for (int k = c.open; k < c.start; ++k)
            EXPECT_EQ(v[k].x, k == c.open ? float(c.open - 1) : -1.0f) << "join vertex " << k;
    }
}

TEST_F(BatchMerging, TheArrayGrowsToPowersOfTwoAndFlushesWhenFull)
{
    DrawRecorder recorder;
    Issue({4, nullptr, 16, 20000});               // one request past the cap grows the array at once
    EXPECT_EQ(g_sizeSrcVerts, 512 * 1024);        // the power of two at or above 320,000 bytes
    Graphics::Flush();
    EXPECT_EQ(recorder.Draws(), (std::vector<Draw>{{GL_TRIANGLES, 0, 20000}}));   // one batch, one draw

    // 1000 vertices of 36 bytes fit a 36,000-byte array; shrink the view to that.
    ResetBatchState();
    Issue({4, nullptr, 36, 1});
    g_maxSrcVerts = 1000;
    g_CurrentVertexCount = 998;
    const int batchesBefore = g_numVertexBatches;
    Issue({4, nullptr, 36, 1});                   // 998 + 1 > 1000 - 3
    EXPECT_EQ(g_numVertexBatches, batchesBefore + 1);
    EXPECT_EQ(g_CurrentVertexCount, 1);
}

// A batch stopped by the join reserve alone must still grow the array: from an empty
// one, 1000 quads take a handful of draws while it doubles, not one per few quads.
TEST_F(BatchMerging, BatchesThatRunFullGrowTheArray)
{
    MemoryManager::Free(SrcVerts);
    SrcVerts = nullptr;
    g_sizeSrcVerts = 0;
    DrawRecorder recorder;
    const int batchesBefore = g_numVertexBatches;
    for (int q = 0; q < 1000; ++q) Issue({4, kTexA, 24, 6});
    Graphics::Flush();
    int vertices = 0;
    for (const Draw& d : recorder.Draws()) vertices += d.count;
    EXPECT_EQ(vertices, 6000);
    EXPECT_LE(g_numVertexBatches - batchesBefore, 12);
}

TEST_F(BatchMerging, GivingBackMoreThanTakenIsReportedAndIgnored)
{
    OutputCapture output;
    Issue({4, nullptr, 16, 6});
    Graphics::FreeVerts(3);
    EXPECT_EQ(g_CurrentVertexCount, 3);
    Graphics::FreeVerts(4);
    EXPECT_EQ(g_CurrentVertexCount, 3);
    EXPECT_NE(output.Text().find("(g_CurrentVertexCount-_FreeCount)>=0"), std::string::npos);
}

TEST_F(BatchMerging, AnUnknownFormatIdIsReportedAndTakenAsOneByte)
{
    OutputCapture output;
    EXPECT_EQ(VertexSizeOf(0x1000000 | 4711), 1);
    EXPECT_NE(output.Text().find("Invalid vertex format: 0x1001267"), std::string::npos);
    const struct { int format, size; } builtIn[] = {{16, 16}, {24, 24}, {36, 36}, {20, 36}, {0, 36}};
    for (const auto& b : builtIn) EXPECT_EQ(VertexSizeOf(b.format), b.size) << b.format;
}

// ---------------------------------------------------------------- what reaches the pixels

using BatchDrawing = GLBatch;

TEST_F(BatchDrawing, BuiltInLayoutsDrawTheirVertexColour)
{
    FullQuad16(0xFF2080C0u);
    Graphics::Flush();
    EXPECT_EQ(Pixel(5, 5), 0xFF2080C0u);
    EXPECT_EQ(Pixel(30, 28), 0xFF2080C0u);
}

// Long batches are one draw each: a strip of 2,602 vertices zigzagging along a band two
// pixels high, every pixel of it under one of its triangles, and a list of one small
// triangle on each pixel of a third row, drawn with back faces culled: every pixel is
// drawn.
TEST_F(BatchDrawing, LongStripsAndListsDrawInOneCallWithEveryTriangle)
{
    constexpr int kCells = 1300;
    constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
    StartPixelTarget(kCells, 4);
    g_States.SetRenderState(eRS_CullMode, 2);
    DrawRecorder recorder;
    bool flipped = false;
    size_t before = 0;
    const auto strip = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        before = recorder.Draws().size();
        auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 16, 2 * kCells + 2));
        for (int i = 0; i < 2 * kCells + 2; ++i) v[i] = {float(i / 2), (i % 2 == 0) != flipped ? 0.0f : 2.0f, 0, kGreen};
        Graphics::Flush();
    };
    // Which winding the culling keeps (the view may turn y over) is found by the strip
    // itself: drawn one way, then the other if nothing showed.
    strip();
    if (Pixel(0, 0) == 0 && Pixel(0, 3) == 0) {
        flipped = true;
        strip();
    }
    const size_t stripDraws = recorder.Draws().size() - before;
    auto* t = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 3 * kCells));
    for (int x = 0; x < kCells; ++x) {
        // The strip's first triangle, (0, 0) (0, 2) (1, 0) unflipped, winds the way kept.
        const float cx = float(x) + 0.5f, cy = 2.5f, turn = flipped ? -0.4f : 0.4f;
        *t++ = {cx - 0.4f, cy - turn, 0, kBlue};
        *t++ = {cx - 0.4f, cy + turn, 0, kBlue};
        *t++ = {cx + 0.4f, cy, 0, kBlue};
    }
    Graphics::Flush();
    g_States.SetRenderState(eRS_CullMode, 0);
    EXPECT_EQ(stripDraws, 1u);
    EXPECT_EQ(recorder.Draws().size() - before - stripDraws, 1u);
    std::vector<uint32_t> pixels(size_t(kCells) * 4);
    glReadPixels(0, 0, kCells, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kGreen), 2 * kCells);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kBlue), kCells);
}

TEST_F(BatchDrawing, VertexFormatsFeedTheirElements)
{
    // position (float2), colour: the untextured program, attributes from the format.
    auto* f = new VertexFormat;
    f->Add(eVT_Float2, eVU_Position, 1);
    f->Add(eVT_Colour, eVU_Colour, 2);
    AddVertexFormat(f);
    CreateNativeVertexFormat(f);
    struct V { float x, y; uint32_t colour; };
    auto* v = static_cast<V*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, f->m_ID, 4));
    v[0] = {-1, -1, 0xFF00FF00u};
    v[1] = {-1, 1, 0xFF00FF00u};
    v[2] = {1, -1, 0xFF00FF00u};
    v[3] = {1, 1, 0xFF00FF00u};
    Graphics::Flush();
    EXPECT_EQ(Pixel(16, 16), 0xFF00FF00u);

    // position and texture coordinate only: no built-in program fits, nothing is drawn.
    auto* g = new VertexFormat;
    g->Add(eVT_Float2, eVU_Position, 1);
    g->Add(eVT_Float2, eVU_TexCoord, 2);
    AddVertexFormat(g);
    CreateNativeVertexFormat(g);
    DrawRecorder recorder;
    Graphics::AllocVerts(ePT_TriangleList, nullptr, g->m_ID, 3);
    Graphics::Flush();
    EXPECT_TRUE(recorder.Draws().empty());
    EXPECT_EQ(g_LastPrimType, -1);
    DeleteVertexFormat(f);
    DeleteVertexFormat(g);
}

// A draw leaves its attribute locations enabled for the next draw of its layout, and a
// draw that reads fewer disables the rest first; forgetting the pointers (a scene, a
// context, code with arrays of its own) disables them all, and the next draw enables
// what it reads again.
TEST_F(BatchDrawing, AttributeLocationsStayEnabledOnlyForDrawsThatReadThem)
{
    const auto enabled = [] {
        int n = 0;
        for (GLuint location = 0; location < 16; ++location) {
            GLint on = 0;
            glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
            n += on != 0 ? 1 : 0;
        }
        return n;
    };
    const struct {
        const char* name;
        int format;
        int locations;                            // position, colour and texture coordinates
    } cases[] = {{"textured", 24, 3}, {"textured again", 24, 3}, {"coloured", 16, 2}, {"textured after", 24, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Issue({ePT_TriangleList, nullptr, c.format, 3});
        Graphics::Flush();
        EXPECT_EQ(enabled(), c.locations);
    }
    ForgetVertexPointers();
    EXPECT_EQ(enabled(), 0);
    FullQuad16(0xFF2080C0u);
    Graphics::Flush();
    EXPECT_EQ(Pixel(5, 5), 0xFF2080C0u) << "the draw after enables its locations again";
}

// A user program takes a format's elements by usage, whatever their order: through its
// list of attribute names, or through the fixed names when it has none.
TEST_F(BatchDrawing, UserProgramsTakeFormatElementsByUsage)
{
    const char* vertex = "#version 120\nattribute vec2 in_Position;\nattribute vec4 in_Colour;\nvarying vec4 v;\n"
                         "void main() { v = in_Colour; gl_Position = vec4(in_Position, 0.0, 1.0); }\n";
    const char* pixel = "#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
    const char* names[] = {"in_Position", "in_Colour"};
    auto* f = new VertexFormat;                   // colour before position
    f->Add(eVT_Colour, eVU_Colour, 1);
    f->Add(eVT_Float2, eVU_Position, 2);
    AddVertexFormat(f);
    CreateNativeVertexFormat(f);
    struct V { uint32_t colour; float x, y; };
    const struct { const char* name; int names; uint32_t colour; } cases[] = {
        {"with attribute names", 2, 0xFF3366CCu}, {"with the fixed names", 0, 0xFFCC6633u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int program = Shader_Add(vertex, pixel, nullptr, nullptr, c.names, names);
        ASSERT_GE(program, 0);
        Shader_SetM(program);
        auto* v = static_cast<V*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, f->m_ID, 4));
        v[0] = {c.colour, -1, -1};
        v[1] = {c.colour, -1, 1};
        v[2] = {c.colour, 1, -1};
        v[3] = {c.colour, 1, 1};
        Graphics::Flush();
        EXPECT_EQ(Pixel(16, 16), c.colour);
        Shader_SetM(-1);
        Graphics::Flush();
    }
    DeleteVertexFormat(f);
}

// A draw of the program and layout of the draw before it keeps that draw's attribute
// set-up. A program rebuilt in place (the same object, maybe the same GL name) whose
// attributes moved is another program: its draw binds its own locations, and the colour
// stays the vertices' own.
TEST_F(BatchDrawing, AProgramRebuiltInPlaceBindsItsOwnAttributeLocations)
{
    const char* positionFirst =
        "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nvarying vec4 v;\n"
        "void main() { v = in_Colour; gl_Position = vec4(in_Position.xy, 0.0, 1.0); }\n";
    // A normal read first, at a location of its own, and then colour and position.
    const char* normalFirst =
        "#version 120\nattribute vec3 in_Normal;\nattribute vec4 in_Colour;\nattribute vec3 in_Position;\n"
        "varying vec4 v;\nvoid main() { v = in_Colour + vec4(in_Normal * 0.0, 0.0);\n"
        "  gl_Position = vec4(in_Position.xy, 0.0, 1.0); }\n";
    const char* pixel = "#version 120\nvarying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
    const int program = Shader_Add(positionFirst, pixel, nullptr, nullptr, 0, nullptr);
    ASSERT_GE(program, 0);
    GLSLShader* s = Shader_Get(program);
    Shader_SetM(program);
    Graphics::Flush();
    const uint32_t colours[] = {0xFF3366CCu, 0xFF66CC33u, 0xFFCC3366u};
    for (const uint32_t c : colours) {
        FullQuad16(c);
        Graphics::Flush();
        EXPECT_EQ(Pixel(16, 16), c) << "before the rebuild";
    }
    const GLint before[] = {s->m_PositionLoc, s->m_ColourLoc};
    s->m_VertexSource = normalFirst;
    Shader_Reload(program);
    ASSERT_EQ(Shader_Get(program), s);
    ASSERT_FALSE(before[0] == s->m_PositionLoc && before[1] == s->m_ColourLoc)
        << "the rebuilt program's attributes did not move; the case shows nothing";
    BindShader(unsigned(s->m_Program));
    for (const uint32_t c : colours) {
        FullQuad16(c);
        Graphics::Flush();
        EXPECT_EQ(Pixel(16, 16), c) << "after the rebuild";
    }
    Shader_SetM(-1);
    Graphics::Flush();
}

TEST_F(BatchDrawing, GPUBuffersDrawThroughTheSamePath)
{
    VertexBuffer buffer;
    ASSERT_TRUE(buffer.Init(16, 4, 0));
    const BatchVertex16 quad[4] = {{-1, -1, 0, 0xFFFF0000u}, {-1, 1, 0, 0xFFFF0000u}, {1, -1, 0, 0xFFFF0000u},
                                   {1, 1, 0, 0xFFFF0000u}};
    buffer.UpdateFromBuffer(quad, sizeof quad);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    Issue({4, nullptr, 16, 3});                   // an open batch
    DrawRecorder recorder;
    Graphics::DrawArrayFromVB(ePT_TriangleStrip, 0, 0, 16, nullptr, &buffer);
    EXPECT_EQ(g_LastPrimType, ePT_TriangleList) << "a count of 0 must not even flush";
    Graphics::DrawArrayFromVB(ePT_TriangleStrip, 4, 0, 16, nullptr, &buffer);
    EXPECT_EQ(recorder.Draws(), (std::vector<Draw>{{GL_TRIANGLES, 0, 3}, {GL_TRIANGLE_STRIP, 0, 4}}));
    EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// The batch sets an attribute's pointer again only when it changes: a buffer's draw
// between two of its draws, and a pointer set outside the device that it is told of,
// still leave each draw reading its own vertices.
TEST_F(BatchDrawing, EachDrawReadsItsOwnVerticesWhateverSetPointersBetween)
{
    VertexBuffer buffer;
    ASSERT_TRUE(buffer.Init(16, 4, 0));
    const BatchVertex16 quad[4] = {{-1, -1, 0, 0xFFFF0000u}, {-1, 1, 0, 0xFFFF0000u}, {1, -1, 0, 0xFFFF0000u},
                                   {1, 1, 0, 0xFFFF0000u}};
    buffer.UpdateFromBuffer(quad, sizeof quad);
    FullQuad16(0xFF2080C0u);
    Graphics::Flush();
    EXPECT_EQ(Pixel(16, 16), 0xFF2080C0u);
    Graphics::DrawArrayFromVB(ePT_TriangleStrip, 4, 0, 16, nullptr, &buffer);
    EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
    FullQuad16(0xFF00FF00u);
    Graphics::Flush();
    EXPECT_EQ(Pixel(16, 16), 0xFF00FF00u);

    // Every attribute pointed at vertices all at the origin, which cover nothing.
    static const float origin[64] = {};
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint a = 0; a < std::min(attributes, 16); ++a)
        glVertexAttribPointer(GLuint(a), 4, GL_FLOAT, GL_FALSE, 16, origin);
    ForgetVertexPointers();
    FullQuad16(0xFF4080C0u);
    Graphics::Flush();
    EXPECT_EQ(Pixel(16, 16), 0xFF4080C0u);
}

TEST_F(BatchDrawing, DrawQuadQueuesSixTexturedVertices)
{
    Graphics::DrawQuad(kTexA, 1, 2, 3, 4, 0.25f, 0.5f, 0.75f, 1.0f, 0xFF00FFFFu);
    ASSERT_EQ(g_CurrentVertexCount, 6);
    EXPECT_EQ(g_LastVertexFormat, 24);
    const auto* v = reinterpret_cast<const TexturedVertex*>(SrcVerts);
    const float expect[6][4] = {{1, 2, 0.25f, 0.5f}, {3, 2, 0.75f, 0.5f}, {3, 4, 0.75f, 1},
                                {3, 4, 0.75f, 1}, {1, 4, 0.25f, 1}, {1, 2, 0.25f, 0.5f}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, expect[i][0]);
        EXPECT_EQ(v[i].y, expect[i][1]);
        EXPECT_EQ(v[i].u, expect[i][2]);
        EXPECT_EQ(v[i].v, expect[i][3]);
        EXPECT_EQ(v[i].colour, 0xFF00FFFFu);
        EXPECT_EQ(v[i].z, 0.0f);
    }
    Graphics::ResetVBuffers();
}

TEST_F(BatchDrawing, TheDrawnClearFillsTheTargetAndRestoresTheStates)
{
    g_bManualClear = true;
    g_CurrFBOWidth = g_CurrFBOHeight = kSize;
    old_view_port_x = old_view_port_y = 0;
    old_view_port_w = old_view_port_h = kSize;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_States.Flush();
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    Graphics::SetMatrix(eMatrix_World, world);
    DrawRecorder recorder;
    Graphics::Clear(0xFF4080C0u, 1.0f, 0, eClear_Colour);
    g_bManualClear = false;
    EXPECT_EQ(recorder.Draws(), (std::vector<Draw>{{GL_TRIANGLE_STRIP, 0, 4}}));
    EXPECT_EQ(Pixel(0, 0), 0xFF4080C0u);
    EXPECT_EQ(Pixel(31, 31), 0xFF4080C0u);
    EXPECT_EQ(g_States.GetRenderState(eRS_AlphaBlendEnable), 1u);
    EXPECT_EQ(Graphics::GetMatrixPtr(eMatrix_World)[0], 2.0f);
}

}  // namespace
