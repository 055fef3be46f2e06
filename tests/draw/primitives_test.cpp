// The 2D primitives on Mesa: the draws the batch makes of them, the vertices they
// write, and the colours that reach the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "support/output_capture.h"

namespace {

using Draws = std::vector<DrawRecorder::Draw>;

class Primitives : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        StartDrawing();
        Draw_Alpha = 255;
        Draw_Color = 0xFF000000u;
        GR_Depth = 0.0f;
    }
    void TearDown() override
    {
        g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;
        g_GLCoordFixScaleY = 1.0f;
        GR_Draw_Primitive_Begin(0, -1);
        if (!IsSkipped()) {
            Graphics::Flush();
            _DestroyBlankTexture();
        }
        GLBatch::TearDown();
    }
    // The draw calls the primitives end up as.
    static Draws DrawsOf(const std::function<void()>& draw)
    {
        Graphics::Flush();
        DrawRecorder recorder;
        draw();
        Graphics::Flush();
        return recorder.Draws();
    }
};

TEST_F(Primitives, VertexCountsAndKinds)
{
    struct Case {
        const char* what;
        std::function<void()> draw;
        Draws expected;
    } cases[] = {
        {"point", [] { QFTWS_draw_point(3, 3); }, {{GL_POINTS, 0, 1}}},
        {"line", [] { GR_Draw_Line(1, 1, 9, 9); }, {{GL_LINES, 0, 2}}},
        {"wide line", [] { GR_Draw_Line_Width(0, 0, 10, 0, 4); }, {{GL_TRIANGLES, 0, 6}}},
        {"zero wide line", [] { GR_Draw_Line_Width(5, 5, 5, 5, 4); GR_Draw_Line_Width_Ext(5, 5, 5, 5, 4, 1, 2); }, {}},
        {"triangle", [] { GR_Draw_Triangle(0, 0, 9, 0, 0, 9, false); }, {{GL_TRIANGLES, 0, 3}}},
        {"triangle outline", [] { GR_Draw_Triangle(0, 0, 9, 0, 0, 9, true); }, {{GL_LINE_STRIP, 0, 4}}},
        {"rectangle", [] { QFTWS_draw_rectangle(0, 0, 9, 9, false); }, {{GL_TRIANGLES, 0, 6}}},
        {"rectangle outline", [] { QFTWS_draw_rectangle(0, 0, 9, 9, true); },
         {{GL_LINE_STRIP, 0, 5}, {GL_POINTS, 0, 4}}},
        {"ellipse", [] { GR_Draw_Ellipse(0, 0, 20, 10, false); }, {{GL_TRIANGLES, 0, 72}}},
        {"ellipse outline", [] { GR_Draw_Ellipse(0, 0, 20, 10, true); }, {{GL_LINE_STRIP, 0, 25}}},
        {"circle at 8 steps", [] { GR_Draw_Circle_Precision(8); GR_Draw_Circle(10, 10, 5, false); },
         {{GL_TRIANGLES, 0, 24}}},
        {"round rectangle", [] { GR_Draw_RoundRect(0, 0, 30, 20, 8, 8, false); }, {{GL_TRIANGLES, 0, 84}}},
        {"round rectangle outline", [] { GR_Draw_RoundRect(0, 0, 30, 20, 8, 8, true); }, {{GL_LINE_STRIP, 0, 29}}},
        {"arrow", [] { GR_Draw_Arrow(0, 0, 20, 0, 5); }, {{GL_LINES, 0, 2}, {GL_TRIANGLES, 0, 3}}},
        {"zero arrow", [] { GR_Draw_Arrow(4, 4, 4, 4, 5); }, {}},
        {"button", [] { GR_Draw_Button(0, 0, 20, 20, true); }, {{GL_TRIANGLES, 0, 12}}},
        {"empty health bar", [] { GR_Draw_Healthbar(0, 0, 20, 4, 0, 0, 0xFF, 0xFFFF, 0xFF00, 0, true, true); },
         {{GL_TRIANGLES, 0, 6}, {GL_LINE_STRIP, 0, 5}, {GL_POINTS, 0, 4}}},
        {"health bar of NaN", [] { GR_Draw_Healthbar(0, 0, 20, 4, NAN, 0, 0xFF, 0xFFFF, 0xFF00, 0, true, true); },
         {{GL_TRIANGLES, 0, 6}, {GL_LINE_STRIP, 0, 5}, {GL_POINTS, 0, 4}}},
        {"health bar", [] { GR_Draw_Healthbar(0, 0, 20, 4, 40, 0, 0xFF, 0xFFFF, 0xFF00, 0, true, true); },
         {{GL_TRIANGLES, 0, 6}, {GL_LINE_STRIP, 0, 5}, {GL_POINTS, 0, 4}, {GL_TRIANGLES, 0, 6},
          {GL_LINE_STRIP, 0, 5}, {GL_POINTS, 0, 4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawsOf(c.draw), c.expected) << c.what;
        INITIALIZE_Graphics_Draw();
    }
}

TEST_F(Primitives, RectangleRuleAndPixelOffsets)
{
    using V = TexturedVertex;
    auto corners = [](const std::vector<V>& v) {
        std::vector<float> out;
        for (const V& p : v) out.insert(out.end(), {p.x, p.y});
        return out;
    };
    const auto forward = VertsOf<V>([] { QFTWS_draw_rectangle(0, 0, 10, 10, false); });
    EXPECT_EQ(corners(forward), (std::vector<float>{0, 0, 10, 0, 10, 10, 10, 10, 0, 10, 0, 0}));

    // Only the second corner takes the offset: without offsets swapped corners give the
    // same box, under the legacy offsets a smaller one. Left, top, right, bottom.
    const struct {
        float offset, x1, y1, x2, y2;
        std::vector<float> box;
    } orders[] = {
        {0, 10, 10, 0, 0, {0, 0, 10, 10}},
        {0, 10, 0, 0, 10, {0, 0, 10, 10}},
        {0, 0, 10, 10, 0, {0, 0, 10, 10}},
        {1, 0, 0, 10, 10, {0, 0, 11.01f, 11.01f}},
        {1, 10, 10, 0, 0, {1, 1, 10.01f, 10.01f}},
        {1, 10, 0, 0, 10, {1, 0, 10.01f, 11.01f}},
        {1, 0, 10, 10, 0, {0, 1, 11.01f, 10.01f}},
    };
    for (const auto& o : orders) {
        g_CoordFixScaleX = g_CoordFixScaleY = o.offset;
        const auto v = VertsOf<V>([&] { QFTWS_draw_rectangle(o.x1, o.y1, o.x2, o.y2, false); });
        ASSERT_EQ(v.size(), 6u);
        const float box[4] = {v[0].x, v[0].y, v[2].x, v[2].y};
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(box[i], o.box[size_t(i)])
                << i << " of offset " << o.offset << ", corners " << o.x1 << "," << o.y1 << " " << o.x2 << "," << o.y2;
    }

    // Legacy offsets: one pixel more to the right and bottom, and whole edges gain 0.01.
    g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;
    const auto legacy = VertsOf<V>([] { QFTWS_draw_rectangle(0, 0, 10, 10, false); });
    EXPECT_FLOAT_EQ(legacy[2].x, 11.01f);
    EXPECT_FLOAT_EQ(legacy[2].y, 11.01f);
    EXPECT_FLOAT_EQ(legacy[0].x, 0.0f);
    // The screen's y nudge moves top and bottom alike.
    g_GLCoordFixScaleY = -1.0f;
    const auto nudged = VertsOf<V>([] { QFTWS_draw_rectangle(0, 0, 10.5f, 10.5f, false); });
    EXPECT_FLOAT_EQ(nudged[0].y, -0.01f);
    EXPECT_FLOAT_EQ(nudged[2].x, 11.5f);
    EXPECT_FLOAT_EQ(nudged[2].y, 11.49f);
}

TEST_F(Primitives, GeometryAndColoursOfTheVertices)
{
    Draw_Alpha = 0x80;
    Draw_Color = 0x80123456u;
    using V16 = BatchVertex16;
    // A wide line of width 4 spans 2 either side; colours run c1, c2, c2, c2, c1, c1.
    const auto wide = VertsOf<V16>([] { GR_Draw_Line_Width_Ext(0, 0, 10, 0, 4, 0xAA, 0xBB); });
    ASSERT_EQ(wide.size(), 6u);
    const float ys[6] = {2, 2, -2, -2, -2, 2};
    const uint32_t colours[6] = {0x800000AA, 0x800000BB, 0x800000BB, 0x800000BB, 0x800000AA, 0x800000AA};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(wide[i].y, ys[i]) << i;
        EXPECT_EQ(wide[i].colour, colours[i]) << i;
    }
    // An arrow longer than its shaft puts its head's base at the start.
    const auto head = VertsOf<TexturedVertex>([] { GR_Draw_Arrow(0, 0, 9, 0, 50); });
    ASSERT_EQ(head.size(), 3u);
    EXPECT_FLOAT_EQ(head[0].x, 0);
    EXPECT_FLOAT_EQ(head[0].y, 3);
    EXPECT_FLOAT_EQ(head[1].x, 9);
    EXPECT_FLOAT_EQ(head[2].y, -3);
    // The outline of a triangle closes on its first corner and colour.
    const auto outline = VertsOf<TexturedVertex>([] { GR_Draw_Triangle_Ext(0, 0, 5, 0, 0, 5, 1, 2, 3, true); });
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_EQ(outline[3].colour, 0x80000001u);
    EXPECT_FLOAT_EQ(outline[3].x, 0);
    // An ellipse outline is all edge colour; its filled form starts at the centre.
    const auto ring = VertsOf<V16>([] { GR_Draw_Ellipse_Ext(0, 0, 20, 10, 0x11, 0x22, true); });
    for (const V16& v : ring) EXPECT_EQ(v.colour, 0x80000022u);
    EXPECT_FLOAT_EQ(ring[0].x, 20);
    EXPECT_FLOAT_EQ(ring[0].y, 5);
    const auto disc = VertsOf<V16>([] { GR_Draw_Ellipse_Ext(0, 0, 20, 10, 0x11, 0x22, false); });
    EXPECT_EQ(disc[0].colour, 0x80000011u);
    EXPECT_FLOAT_EQ(disc[0].x, 10);
    // Corners larger than the box are held to it: the perimeter stays inside.
    const auto round = VertsOf<TexturedVertex>([] { GR_Draw_RoundRect(0, 0, 10, 6, 100, 100, true); });
    for (const TexturedVertex& v : round) {
        EXPECT_GE(v.x, -1e-4f);
        EXPECT_LE(v.x, 10.0f + 1e-4f);
        EXPECT_GE(v.y, -1e-4f);
        EXPECT_LE(v.y, 6.0f + 1e-4f);
        EXPECT_EQ(v.u, 0.0f);
    }
    // Health bar colour: 75 is halfway between mid and max; 150 counts as 100.
    struct Bar {
        float amount;
        float right;
        uint32_t colour;
    } bars[] = {{75, 15, 0x80008000u}, {150, 20, 0x8000FF00u}, {50, 10, 0x80000001u}, {25, 5, 0x80000001u}};
    for (const Bar& b : bars) {
        const auto bar = VertsOf<TexturedVertex>(
            [&] { GR_Draw_Healthbar(0, 0, 20, 4, b.amount, 0, 0x000001, 0x000001, 0x00FF00, 0, false, false); });
        ASSERT_EQ(bar.size(), 6u) << b.amount;
        EXPECT_FLOAT_EQ(bar[2].x, b.right) << b.amount;
        EXPECT_EQ(bar[0].colour, b.colour) << b.amount;
    }
}

TEST_F(Primitives, ScriptBuiltPrimitives)
{
    struct Case {
        const char* what;
        int kind, vertices;
        Draws expected;
    } cases[] = {
        {"over-full triangle list", ePT_TriangleList, 1100, {{GL_TRIANGLES, 0, 999}}},
        {"stray triangle vertices", ePT_TriangleList, 5, {{GL_TRIANGLES, 0, 3}}},
        {"odd line list", ePT_LineList, 3, {{GL_LINES, 0, 2}}},
        {"strip", ePT_TriangleStrip, 4, {{GL_TRIANGLE_STRIP, 0, 4}}},
        {"fan", ePT_TriangleFan, 5, {{GL_TRIANGLE_FAN, 0, 5}}},
        {"line strip", ePT_LineStrip, 1, {}},
        {"strip too short", ePT_TriangleStrip, 2, {}},
        {"unknown kind", 7, 6, {}},
    };
    for (const Case& c : cases) {
        GR_Draw_Primitive_Begin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(float(i % 32), float(i / 32));
        EXPECT_LE(g_NumPrims, kMaxPrimVerts) << c.what;
        EXPECT_EQ(DrawsOf([] { GR_Draw_Primitive_End(); }), c.expected) << c.what;
        // Only the next begin empties the list: another end draws it again, as the same kind.
        EXPECT_EQ(DrawsOf([] { GR_Draw_Primitive_End(); }), c.expected) << c.what << ", ended again";
    }

    GR_Draw_Primitive_Begin(ePT_PointList, -1);
    for (int i = 0; i < 1100; ++i) GR_Draw_Vertex(0, 0);
    EXPECT_EQ(g_NumPrims, kMaxPrimVerts);
    GR_Draw_Vertex_Texture_Color(1, 2, 0.25f, 0.75f, 0xAB123456u, 0.5f);  // past the end: dropped
    EXPECT_EQ(g_NumPrims, kMaxPrimVerts);
    GR_Draw_Primitive_Begin(ePT_PointList, -1);
    GR_Draw_Vertex_Texture_Color(1, 2, 0.25f, 0.75f, 0xAB123456u, 0.5f);
    EXPECT_EQ(prim_v[0].colour, 0x7F123456u);
    EXPECT_EQ(prim_v[0].u, 0.25f);
    EXPECT_EQ(prim_v[0].v, 0.75f);

    // A run of one colour puts down what as many single vertices put: on an empty list,
    // filling it to the last vertex, and running past its end.
    const auto vertices = [](int before, const std::function<void()>& put) {
        GR_Draw_Primitive_Begin(ePT_PointList, -1);
        for (int i = 0; i < before; ++i) GR_Draw_Vertex(0, 0);
        put();
        std::vector<std::tuple<float, float, float, uint32_t, float, float>> written;
        for (int i = before; i < g_NumPrims; ++i)
            written.emplace_back(prim_v[i].x, prim_v[i].y, prim_v[i].z, prim_v[i].colour, prim_v[i].u, prim_v[i].v);
        return written;
    };
    // Runs of three, and of four (a quad's strip, put down its own way).
    const float xy[] = {1.5f, -2, 3, 4.25f, 5, 6, -7.75f, 8};
    const float depth = GR_Depth;
    GR_Depth = 7.5f;
    const struct {
        int count;
        int before;
        size_t written;
    } runs[] = {{3, 0, 3}, {3, kMaxPrimVerts - 3, 3}, {3, kMaxPrimVerts - 2, 2},
                {4, 0, 4}, {4, kMaxPrimVerts - 4, 4}, {4, kMaxPrimVerts - 3, 3}};
    for (const auto& run : runs)
        for (const float alpha : {1.0f, 0.5f, -1.0f, 2.0f}) {
            const auto one = vertices(run.before, [&] {
                for (int i = 0; i < run.count; ++i)
                    GR_Draw_Vertex_Color(xy[2 * i], xy[2 * i + 1], 0xAB123456u, alpha);
            });
            EXPECT_EQ(one.size(), run.written) << run.count << " after " << run.before;
            EXPECT_EQ(vertices(run.before, [&] { GR_Draw_Vertices_Color(xy, run.count, 0xAB123456u, alpha); }), one)
                << run.count << " after " << run.before << ", alpha " << alpha;
        }
    GR_Depth = depth;

    // A strip of four in one call leaves the batch and the builder as its begin, four
    // vertices and end do: alone, joining an open strip (its join vertices written),
    // after a textured list, and with the builder begun on another kind before it.
    const auto afterStrip = [](const std::function<void()>& before, const std::function<void()>& strip) {
        Graphics::Flush();
        before();
        strip();
        const int count = g_CurrentVertexCount;
        std::vector<std::tuple<float, float, float, uint32_t, float, float>> builder;
        for (int i = 0; i < g_NumPrims; ++i)
            builder.emplace_back(prim_v[i].x, prim_v[i].y, prim_v[i].z, prim_v[i].colour, prim_v[i].u, prim_v[i].v);
        const auto state = std::make_tuple(g_LastPrimType, g_LastBatchStart, g_PrimType, g_PrimTexture,
                                           g_pPrimTPE == nullptr);
        // The batch as drawn: the close writes the last join.
        Graphics::Flush();
        std::vector<uint8_t> batch(SrcVerts, SrcVerts + count * 24);
        // Another end submits the builder's strip again.
        const Draws again = DrawsOf([] { GR_Draw_Primitive_End(); });
        return std::make_tuple(batch, builder, state, again);
    };
    const float strip[8] = {1.5f, -2, 3, 4.25f, 5, 6, -7.75f, 8};
    const std::function<void()> befores[] = {
        [] {},
        [] { GR_Draw_Strip_Color({0, 0, 9, 0, 0, 9, 9, 9}, 0x00FF00u, 1.0f); },
        [] {
            GR_Draw_Primitive_Begin(ePT_TriangleStrip, -1);
            for (int i = 0; i < 5; ++i) GR_Draw_Vertex(float(i), float(i * i));
            GR_Draw_Primitive_End();
        },
        [] { QFTWS_draw_rectangle(0, 0, 9, 9, false); },
        [] { GR_Draw_Primitive_Begin(ePT_LineList, -1); GR_Draw_Vertex(1, 1); },
    };
    GR_Depth = 2.5f;
    for (size_t b = 0; b < std::size(befores); ++b)
        for (const float alpha : {1.0f, 0.25f}) {
            const auto threeCalls = afterStrip(befores[b], [&] {
                GR_Draw_Primitive_Begin(ePT_TriangleStrip, -1);
                GR_Draw_Vertices_Color(strip, 4, 0xAB123456u, alpha);
                GR_Draw_Primitive_End();
            });
            const size_t counts[] = {4, 10, 12, 4, 4};   // the strip after none, a strip of 4 or 5, a list
            EXPECT_EQ(std::get<0>(threeCalls).size(), counts[b] * 24) << "before " << b;
            EXPECT_EQ(afterStrip(befores[b], [&] { GR_Draw_Strip_Color(strip, 0xAB123456u, alpha); }), threeCalls)
                << "before " << b << ", alpha " << alpha;
        }
    GR_Depth = depth;

    // Begun on a page entry, the untextured forms still give u and v 0, the run as single
    // vertices do; a textured vertex is mapped into the entry.
    const int32_t id = GR_Texture_Create_Empty(64, 32, false, false, 6);
    QFTPageEntry value{};
    value.x = 8;
    value.y = 4;
    value.w = value.cropWidth = 16;
    value.h = value.cropHeight = 8;
    value.tp = int16_t(id);
    QFTPageEntry* entry = GR_Texture_NewPageEntry(value);
    const auto onEntry = [&](const std::function<void()>& put) {
        GR_Draw_Primitive_Begin(ePT_PointList, entry);
        put();
        std::vector<std::tuple<float, float, uint32_t, float, float>> written;
        for (int i = 0; i < g_NumPrims; ++i)
            written.emplace_back(prim_v[i].x, prim_v[i].y, prim_v[i].colour, prim_v[i].u, prim_v[i].v);
        return written;
    };
    const auto single = onEntry([&] {
        for (int i = 0; i < 3; ++i) GR_Draw_Vertex_Color(xy[2 * i], xy[2 * i + 1], 0x123456u, 1.0f);
    });
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(std::get<3>(single[0]), 0.0f);
    EXPECT_EQ(std::get<4>(single[0]), 0.0f);
    EXPECT_EQ(onEntry([&] { GR_Draw_Vertices_Color(xy, 3, 0x123456u, 1.0f); }), single);
    EXPECT_EQ(onEntry([&] { GR_Draw_Vertex(xy[0], xy[1]); }).at(0), std::make_tuple(xy[0], xy[1], Draw_Color, 0.0f, 0.0f));
    const auto textured = onEntry([&] { GR_Draw_Vertex_Texture(xy[0], xy[1], 0.5f, 0.5f); });
    EXPECT_EQ(std::get<3>(textured.at(0)), (8.0f + 0.5f * 16) / 64.0f);
    EXPECT_EQ(std::get<4>(textured.at(0)), (4.0f + 0.5f * 8) / 32.0f);
    GR_Draw_Primitive_Begin(ePT_PointList, -1);
    GR_Texture_DeletePageEntry(entry);
    GR_Texture_Free(id);

    ErrorCapture errors;
    EXPECT_NE(errors.During([] { GR_Draw_Primitive_Begin(ePT_TriangleList, 12345); }).find("Illegal texture supplied."),
              std::string::npos);
    EXPECT_EQ(g_PrimTexture, 12345);
    EXPECT_EQ(errors.During([] { GR_Draw_Primitive_Begin(ePT_TriangleList, -1); }), "");
}

TEST_F(Primitives, CornerColoursReachThePixels)
{
    g_RenderTargetActive = -1;                    // a surface: room y runs up the framebuffer rows
    GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
    GR_Draw_Rectangle_Ext(0, 0, kSize, kSize, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
    Graphics::Flush();
    struct Corner {
        int x, y;
        uint32_t colour;
    } corners[] = {{0, 0, 0xFF0000FF}, {kSize - 1, 0, 0xFF00FF00}, {kSize - 1, kSize - 1, 0xFFFF0000},
                   {0, kSize - 1, 0xFFFFFFFF}};
    for (const Corner& c : corners) {
        const uint32_t p = Pixel(c.x, c.y);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int(p >> shift & 255), int(c.colour >> shift & 255), 12)
                << "corner " << c.x << "," << c.y << " byte " << shift / 8;
    }
    // A filled disc leaves its bounding box's corners untouched and covers its centre.
    GR_Draw_Clear(0);
    Draw_Color = 0xFF00FF00u;
    GR_Draw_Circle(16, 16, 10, false);
    Graphics::Flush();
    EXPECT_EQ(Pixel(16, 16), 0xFF00FF00u);
    EXPECT_EQ(Pixel(7, 7), 0u);
}

}  // namespace
