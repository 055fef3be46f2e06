// The collision tree's debug drawing on Mesa: the lines a known small tree becomes in
// the batch (where, in which colour, how many) and the pixels they light.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <array>
#include <map>
#include <vector>

#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "platform/os/display_size.h"
#include "runner/collision_tree.h"

namespace {

class CollisionTreeDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        StartDrawing();
        Draw_Alpha = 77;
        Draw_Color = 0x4D123456u;
        m_device[0] = g_DeviceWidth;
        m_device[1] = g_DeviceHeight;
        g_DeviceWidth = g_DeviceHeight = 32;
        DeleteCollisionTrees();
    }
    void TearDown() override
    {
        DeleteCollisionTrees();
        g_DeviceWidth = m_device[0];
        g_DeviceHeight = m_device[1];
        g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;
        g_GLCoordFixScaleY = 1.0f;
        if (!IsSkipped()) {
            Graphics::Flush();
            _DestroyBlankTexture();
        }
        GLBatch::TearDown();
    }

    // Boxes (left, top, right, bottom) into the domain's tree; the entries are never read.
    static void Insert(int32_t domain, const std::vector<std::array<float, 4>>& boxes)
    {
        CollisionTree* tree = GetCollisionTreeForDomain(domain);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const float min[2] = {boxes[i][0], boxes[i][1]}, max[2] = {boxes[i][2], boxes[i][3]};
            tree->Insert(min, max, reinterpret_cast<CInstance*>(uintptr_t(0x1000 + 16 * i)));
        }
    }

    // The boxes the tree's walk hands out, as (left, top, right, bottom, colour).
    static std::vector<std::array<float, 5>> Walked(int32_t domain)
    {
        static constexpr uint32_t kColours[] = {0xFF00FF00u, 0xFFFF0000u, 0xFFFFFF00u};
        const CollisionTree* tree = GetCollisionTreeForDomain(domain);
        std::vector<std::array<float, 5>> out;
        tree->Draw(tree->m_root, CollisionTree::Rect{{0, 0}, {32, 32}}, kColours, 3,
                   [&](const CollisionTree::Rect& r, uint32_t c) {
                       out.push_back({r.m_min[0], r.m_min[1], r.m_max[0], r.m_max[1], float(c)});
                   });
        return out;
    }

    // Vertices drawn as lines by the call.
    static int LineVertices(const std::function<void()>& draw)
    {
        Graphics::Flush();
        DrawRecorder recorder;
        draw();
        Graphics::Flush();
        int n = 0;
        for (const DrawRecorder::Draw& d : recorder.Draws()) n += d.mode == GL_LINES ? d.count : 1000000;
        return n;
    }

    int32_t m_device[2] = {};
};

TEST_F(CollisionTreeDraw, LeafEntriesInTheWindowAreWhiteBoxes)
{
    // One leaf: two boxes on the display, one wholly past its right edge.
    Insert(0, {{1, 2, 5, 6}, {40, 1, 50, 9}, {20, 20, 31, 30}});
    const std::vector<std::array<float, 5>> white = {{1, 2, 5, 6, float(0xFFFFFFFFu)},
                                                     {20, 20, 31, 30, float(0xFFFFFFFFu)}};
    EXPECT_EQ(Walked(0), white);
    EXPECT_EQ(LineVertices([] { DrawCollisionTree(0); }), 16);
    // The drawing state is left as it was.
    EXPECT_EQ(Draw_Alpha, 77u);
    EXPECT_EQ(Draw_Color, 0x4D123456u);
    // Other domains have their own (empty) trees; a domain out of range draws nothing.
    EXPECT_EQ(LineVertices([] { DrawCollisionTree(1); }), 0);
    EXPECT_EQ(LineVertices([] { DrawCollisionTree(3); }), 0);
    EXPECT_EQ(LineVertices([] { DrawCollisionTree(-1); }), 0);
}

TEST_F(CollisionTreeDraw, InnerBoxesAreGrownByLevelInTheLevelsColour)
{
    // Enough boxes for inner levels; some lie off the display.
    std::vector<std::array<float, 4>> boxes;
    for (int i = 0; i < 60; ++i) {
        const float x = float((i * 7) % 40) - 4, y = float((i * 13) % 44) - 6;
        boxes.push_back({x, y, x + 3, y + 2});
    }
    Insert(0, boxes);
    const CollisionTree* tree = GetCollisionTreeForDomain(0);
    ASSERT_GE(tree->m_root->m_level, 2);

    // What the walk should give, level by level from the root.
    static const std::map<int, uint32_t> kColours = {{1, 0xFF00FF00u}, {2, 0xFFFF0000u}, {3, 0xFFFFFF00u}};
    std::vector<std::array<float, 5>> expected;
    std::function<void(const CollisionTree::Node*)> walk = [&](const CollisionTree::Node* n) {
        for (int i = 0; i < n->m_count; ++i) {
            const auto& r = n->m_branch[i].m_rect;
            const bool onDisplay = r.m_max[0] >= 0 && r.m_min[0] <= 32 && r.m_max[1] >= 0 && r.m_min[1] <= 32;
            if (n->m_level == 0) {
                if (onDisplay) expected.push_back({r.m_min[0], r.m_min[1], r.m_max[0], r.m_max[1], float(0xFFFFFFFFu)});
                continue;
            }
            const float g = float(n->m_level);
            expected.push_back({r.m_min[0] - g, r.m_min[1] - g, r.m_max[0] + g, r.m_max[1] + g,
                                float(kColours.at(n->m_level))});
            if (onDisplay) walk(n->m_branch[i].m_child);
        }
    };
    walk(tree->m_root);
    EXPECT_EQ(Walked(0), expected);
    const auto whites = std::count_if(expected.begin(), expected.end(),
                                      [](const auto& b) { return b[4] == float(0xFFFFFFFFu); });
    EXPECT_LT(whites, 60);                        // the boxes off the display are left out
    EXPECT_GT(whites, 0);
    EXPECT_EQ(LineVertices([] { DrawCollisionTree(0); }), int(expected.size()) * 8);
}

TEST_F(CollisionTreeDraw, TheLinesReachThePixels)
{
    g_RenderTargetActive = -1;                    // a surface: room y runs up the framebuffer rows
    GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
    Insert(0, {{4.5f, 4.5f, 20.5f, 12.5f}});
    DrawCollisionTree(0);
    Graphics::Flush();
    EXPECT_EQ(Pixel(10, 4), 0xFFFFFFFFu);         // top edge
    EXPECT_EQ(Pixel(20, 8), 0xFFFFFFFFu);         // right edge
    EXPECT_EQ(Pixel(10, 12), 0xFFFFFFFFu);        // bottom edge
    EXPECT_EQ(Pixel(4, 8), 0xFFFFFFFFu);          // left edge
    EXPECT_EQ(Pixel(10, 8), 0u);                  // inside stays clear
    EXPECT_EQ(Pixel(26, 26), 0u);

    // Seven boxes split the root: its two branches show grown by one in green.
    GR_Draw_Clear(0);
    DeleteCollisionTrees();
    Insert(0, {{2.5f, 2.5f, 4.5f, 4.5f}, {3.5f, 5.5f, 5.5f, 7.5f}, {2.5f, 8.5f, 4.5f, 9.5f},
               {20.5f, 20.5f, 22.5f, 22.5f}, {21.5f, 23.5f, 23.5f, 25.5f}, {20.5f, 26.5f, 22.5f, 27.5f},
               {22.5f, 22.5f, 24.5f, 24.5f}});
    const CollisionTree* tree = GetCollisionTreeForDomain(0);
    ASSERT_EQ(tree->m_root->m_level, 1);
    DrawCollisionTree(0);
    Graphics::Flush();
    for (int i = 0; i < tree->m_root->m_count; ++i) {
        const auto& r = tree->m_root->m_branch[i].m_rect;
        // The grown left edge lies one pixel outside every box of the branch.
        const int x = int(r.m_min[0] - 1.0f), y = int((r.m_min[1] + r.m_max[1]) / 2);
        EXPECT_EQ(Pixel(x, y), 0xFF00FF00u) << "branch " << i;
        EXPECT_EQ(Pixel(x - 1, y), 0u) << "branch " << i;
    }
}

}  // namespace
