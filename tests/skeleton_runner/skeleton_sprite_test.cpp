// Skeleton sprites in the runner: building from a game-data skeleton block (scrambled
// texts, page records and the sprite's page entries), the errors of damaged data, and
// drawing a posed skeleton on Mesa compared with Pillow's rasterisation of the same
// pose (tests/data/skeleton/make_hero.py).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/instance.h"
#include "core/job_manager.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "gfx/batch_gl_context.h"
#include "gfx/texture_load_events.h"
#include "gfx/texture_load_manager.h"
#include "gfx/render_state.h"
#include "gfx/shader_assets.h"
#include "gfx/graphics_frame.h"
#include "gfx/vertex_batch.h"
#include "draw/draw_state.h"
#include "draw/transforms.h"
#include "gfx/texture_page.h"
#include "skeleton/skeleton_atlas.h"
#include "skeleton/skeleton_bone.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_skeleton.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_sprite_loading.h"
#include "gfx/texture_table.h"
#include "skeleton/skeleton_skin_object.h"
#include "skeleton_runner/hero_fixture.h"
#include "support/output_capture.h"
#include "support/png_pixels.h"
#include "support/save_area.h"

namespace {

// Calls no caller makes: a null slot name and a skin released more often than held
// stop the program with the broken invariant.
TEST(SkeletonDeathTest, BrokenInvariantsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[] { CSkeletonSprite().GetAttachmentsForSlot(nullptr); }, "_slotName != NULL"},
        {[] {
             CSkeletonSprite sprite;
             CSkeletonInstance(&sprite).FindAttachment(nullptr, "a", false);
         },
         "_slotName != NULL"},
        {[] { CSkeletonSkin(nullptr, false).RemoveGlobalRef(); }, "m_globalRefcount > 0"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                // The debug console writes to the standard output; the test reads the error stream.
                fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                c.call();
            },
            c.text);
    }
}

TEST(SkeletonSpriteBlock, ScrambledTextsComeBack)
{
    std::string text = "{\"bones\": []}";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    CSkeletonSprite::Scramble(bytes.data(), int(bytes.size()));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
    CSkeletonSprite::SimpleDecode(bytes.data(), int(bytes.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

TEST(SkeletonSpriteBlock, PagesTakeTheSpritesEntriesAndSurplusPagesTheLast)
{
    // Three atlas pages, two records: the third page shares the second's entry.
    const std::string atlas = HeroAtlas() + "\nextra.png\nsize: 16, 16\nspare\nbounds: 0, 0, 4, 4\n" +
                              "\nmore.png\nsize: 16, 16\nspare2\nbounds: 0, 0, 4, 4\n";
    CSprite sprite;
    QFTPageEntry entries[2] = {{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 3}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 5}};
    sprite.i_tpe = {&entries[0], &entries[1]};
    const std::vector<uint8_t> block = SkeletonBlock(HeroJson(), atlas, {{128, 64}, {16, 16}});
    OutputCapture quiet;
    CSkeletonSprite skeleton(block.data() + 20, int(HeroJson().size()), int(atlas.size()), 2, &sprite);
    ASSERT_TRUE(skeleton.HasData()) << skeleton.Error();
    EXPECT_EQ(skeleton.m_atlasTextures, (std::vector<int32_t>{3, 5, 5}));
    EXPECT_EQ(skeleton.GetNumAtlasTextures(), 3);
    EXPECT_EQ(skeleton.GetAtlasTextureID(7), 3);   // out of range: the first page
    EXPECT_EQ(skeleton.GetAtlasTextureID(1), 5);
    EXPECT_EQ(skeleton.m_pAtlas->pages->next->width, 16);
    EXPECT_EQ(skeleton.m_pSkeletonData->bonesCount, 3);
    sprite.i_tpe.clear();
}

TEST(SkeletonSpriteBlock, DamagedDocumentLeavesNoData)
{
    const std::string json = "{\"bones\": [{\"name\": \"a\", \"parent\": \"ghost\"}]}";
    const std::vector<uint8_t> block = SkeletonBlock(json, HeroAtlas(), {{128, 64}});
    OutputCapture quiet;
    CSkeletonSprite skeleton(block.data() + 20, int(json.size()), int(HeroAtlas().size()), 1, nullptr);
    EXPECT_FALSE(skeleton.HasData());
    EXPECT_STREQ(skeleton.Error(), "Parent bone not found: ghost");
    // Drawing and instances of such a sprite do nothing.
    CSkeletonInstance instance(&skeleton);
    EXPECT_FALSE(instance.SetAnimationTransform(3, 1, 1, 0, nullptr, nullptr));
    tagQFRECT box{};
    EXPECT_FALSE(instance.ComputeBoundingBox(box, 0, 0, 0, 1, 1, 0));
}

TEST(SkeletonSpriteBlock, SpriteRecordBuildsAndOwnsItsSkeleton)
{
    CSprite sprite;
    const std::vector<uint8_t> data = SkeletonSpriteRecord(HeroJson(), HeroAtlas());
    char error[256] = "";
    OutputCapture quiet;
    ASSERT_TRUE(sprite.LoadFromChunk(data.data(), data.size(), 0, error, sizeof error)) << error;
    EXPECT_EQ(sprite.i_kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(sprite.i_numb, 2147483647);
    ASSERT_NE(sprite.i_skeleton, nullptr);
    EXPECT_TRUE(sprite.i_skeleton->HasData());
    EXPECT_EQ(sprite.i_skeleton->m_atlasTextures, (std::vector<int32_t>{9}));
    sprite.Clear();   // frees the skeleton (ASan would see it leak otherwise)
    EXPECT_EQ(sprite.i_skeleton, nullptr);
}

TEST(SkeletonSpriteBlock, FrameCountIsTheDefaultAnimationsAtThePlaybackSpeed)
{
    OutputCapture quiet;
    const int index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = Sprite_Data(index);
    ASSERT_NE(sprite, nullptr);
    const std::vector<uint8_t> data = SkeletonSpriteRecord(HeroJson(), HeroAtlas());
    char error[256] = "";
    ASSERT_TRUE(sprite->LoadFromChunk(data.data(), data.size(), 0, error, sizeof error)) << error;
    // "wave", the first animation, lasts 1 s: 30 frames at the record's 30 per second,
    // not the sprite's frame count of 2147483647.
    EXPECT_EQ(_GetSpriteFrames(index), 30);
    sprite->Clear();
    sprite->i_kind = SPRITE_KIND_SKELETON;        // no skeleton data: one frame
    EXPECT_EQ(_GetSpriteFrames(index), 1);
    Sprite_Delete(index);
}

// ---------------------------------------------------------------- drawing

class SkeletonDraw : public GLBatch {
protected:
    static constexpr int kW = 320, kH = 224;
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        {
            OutputCapture quiet;
            GetOpenGLInfo();
        }
        StartTextures();
        StartDrawing();
        StartPixelTarget(kW, kH);
        const std::vector<uint8_t> png = ReadData("skeleton/hero.png");
        ASSERT_FALSE(png.empty());
        m_page = TextureFromPng(png);
        ASSERT_GE(m_page, 0);
        m_entry = QFTPageEntry{0, 0, 128, 64, 0, 0, 128, 64, 128, 64, int16_t(m_page)};
        m_sprite.i_tpe = {&m_entry};
        m_block = SkeletonBlock(HeroJson(), HeroAtlas(), {{128, 64}});
        OutputCapture quiet;
        m_skeleton = new CSkeletonSprite(m_block.data() + 20, int(HeroJson().size()), int(HeroAtlas().size()), 1,
                                         &m_sprite);
        ASSERT_TRUE(m_skeleton->HasData()) << m_skeleton->Error();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Graphics::Flush();
        delete m_skeleton;
        m_sprite.i_tpe.clear();
        _DestroyBlankTexture();
        GR_Texture_Free_All();
        GLBatch::TearDown();
    }
    std::vector<uint8_t> Screen()
    {
        Graphics::Flush();
        std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // Every pixel that differs from the expected screen must lie on an edge of it
    // (a neighbour there has another colour): rasterisers may differ by a pixel's
    // coverage rule, never by a shape.
    static void ExpectSameShapes(const std::vector<uint8_t>& got, const std::string& expectedPng)
    {
        int w = 0, h = 0;
        const std::vector<uint8_t> want = PngPixels(ReadData(expectedPng), &w, &h);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
        const auto at = [&](const std::vector<uint8_t>& p, int x, int y) {
            uint32_t v;
            std::memcpy(&v, &p[(size_t(y) * kW + size_t(x)) * 4], 4);
            return v;
        };
        int differing = 0, inside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (at(want, x, y) != 0) ++inside;
                if (at(got, x, y) == at(want, x, y)) continue;
                ++differing;
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && at(want, nx, ny) != at(want, x, y))
                            edge = true;
                    }
                EXPECT_TRUE(edge) << expectedPng << ": pixel " << x << ", " << y << " is " << std::hex
                                  << at(got, x, y) << ", expected " << at(want, x, y);
            }
        EXPECT_GT(inside, 1000);
        EXPECT_LT(differing, inside / 10) << expectedPng;
    }
    // Writes the screen as raw RGBA when TW_SKELETON_DUMP names a folder (for looking at it).
    static void Dump(const std::vector<uint8_t>& rgba, const char* name)
    {
        const char* folder = std::getenv("TW_SKELETON_DUMP");
        if (folder == nullptr) return;
        std::ofstream out(std::string(folder) + "/" + name + ".rgba", std::ios::binary);
        out.write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    }

    int32_t m_page = -1;
    QFTPageEntry m_entry{};
    CSprite m_sprite;
    std::vector<uint8_t> m_block;
    CSkeletonSprite* m_skeleton = nullptr;
};

TEST_F(SkeletonDraw, PoseAtTwoFramesMatchesPillow)
{
    for (int frame : {0, 15}) {
        glClear(GL_COLOR_BUFFER_BIT);
        m_skeleton->Draw(float(frame), 160, 150, 1, 1, 0, 0xFFFFFF, 1, &m_sprite);
        const std::vector<uint8_t> got = Screen();
        Dump(got, ("hero_" + std::to_string(frame)).c_str());
        ExpectSameShapes(got, "skeleton/hero_pose_" + std::to_string(frame) + ".png");
    }
}

// draw_sprite and an instance with the default transform and no draw event reach the
// skeleton through the simple forms: white, scale 1, and for the instance its index
// plus the frames wrapped away since the last draw.
TEST_F(SkeletonDraw, SimpleFormsDrawTheSkeletonAtOnce)
{
    m_sprite.i_kind = SPRITE_KIND_SKELETON;
    m_sprite.i_numb = 2147483647;
    m_sprite.i_skeleton = m_skeleton;
    glClear(GL_COLOR_BUFFER_BIT);
    m_sprite.DrawSimple(0.0f, 160, 150);
    ExpectSameShapes(Screen(), "skeleton/hero_pose_0.png");

    CInstance* inst = new CInstance(160, 150, 100001, -1, false);
    inst->m_Instflags |= INSTFLAG_UNTRANSFORMED;
    inst->i_imageindex = 10.0f;
    inst->i_imageWrapTotal = 5.0f;
    inst->i_imageblend = 0x0000FF;                // the simple form draws white whatever the blend
    glClear(GL_COLOR_BUFFER_BIT);
    m_sprite.DrawSimple(inst);
    const std::vector<uint8_t> got = Screen();
    Dump(got, "hero_simple_instance");
    ExpectSameShapes(got, "skeleton/hero_pose_15.png");
    EXPECT_EQ(inst->i_imageWrapTotal, 0.0f);
    EXPECT_EQ(CSkeletonSprite::ms_drawInstance, nullptr);
    inst->Free(false);
    m_sprite.i_skeleton = nullptr;
}

// Versions 0 and 1 carry their one page's image after the texts (tests/data/skeleton/
// make_hero.py): as PNG, and as raw pixels of exactly the page's size.
TEST_F(SkeletonDraw, OlderRecordsDrawTheirInlinePage)
{
    for (const char* name : {"skeleton/hero_v1.bin", "skeleton/hero_v0.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> block = ReadData(name);
        ASSERT_FALSE(block.empty());
        const std::vector<uint8_t> data = SkeletonSpriteRecordAround(block, false);
        const std::vector<uint8_t> kept = data;
        CSprite sprite;
        char error[256] = "";
        {
            OutputCapture quiet;
            ASSERT_TRUE(sprite.LoadFromChunk(data.data(), data.size(), 0, error, sizeof error)) << error;
        }
        EXPECT_EQ(data, kept) << "the game data stays as read";
        ASSERT_NE(sprite.i_skeleton, nullptr);
        ASSERT_TRUE(sprite.i_skeleton->HasData()) << sprite.i_skeleton->Error();
        ASSERT_EQ(sprite.i_skeleton->GetNumAtlasTextures(), 1);
        EXPECT_GE(sprite.i_skeleton->GetAtlasTextureID(0), 0);
        glClear(GL_COLOR_BUFFER_BIT);
        sprite.i_skeleton->Draw(15.0f, 160, 150, 1, 1, 0, 0xFFFFFF, 1, &sprite);
        const std::vector<uint8_t> got = Screen();
        Dump(got, name + std::strlen("skeleton/"));
        ExpectSameShapes(got, "skeleton/hero_pose_15.png");
        sprite.Clear();
    }
}

TEST_F(SkeletonDraw, VertexColourAndAngle)
{
    // Colour 0x0000FF (red) at alpha 0.5: red 255, alpha 127 for white slots.
    const auto verts = VertsOf<TexturedVertex>(
        [&] { m_skeleton->Draw("wave", nullptr, 0, 100, 100, 1, 1, 0, 0x0000FF, 0.5f, nullptr, &m_sprite); });
    ASSERT_EQ(verts.size(), 12u);   // body and arm, six corners each
    for (const TexturedVertex& v : verts) EXPECT_EQ(v.colour, 0x7F0000FFu);
    // An alpha outside 0 to 1 packs as its nearest end, never into the other channels.
    for (const auto& [alpha, packed] : {std::pair{3.0f, 0xFF0000FFu}, std::pair{-1.0f, 0x000000FFu}}) {
        const auto out = VertsOf<TexturedVertex>(
            [&] { m_skeleton->Draw("wave", nullptr, 0, 100, 100, 1, 1, 0, 0x0000FF, alpha, nullptr, &m_sprite); });
        ASSERT_EQ(out.size(), 12u);
        for (const TexturedVertex& v : out) EXPECT_EQ(v.colour, packed) << alpha;
    }
    // Angle 90 turns the body's corner (16, 0) (skeleton space, y up) to (x, y - 16).
    const auto turned = VertsOf<TexturedVertex>(
        [&] { m_skeleton->Draw("wave", nullptr, 0, 100, 100, 1, 1, 90, 0xFFFFFF, 1, nullptr, &m_sprite); });
    bool found = false;
    for (const TexturedVertex& v : turned)
        if (std::abs(v.x - 100) < 1e-3f && std::abs(v.y - 84) < 1e-3f) found = true;
    EXPECT_TRUE(found);
}

TEST_F(SkeletonDraw, PremultipliedPagesAndTheBlendOverride)
{
    std::string atlas = HeroAtlas();
    atlas.insert(atlas.find("filter:"), "pma: true\n");
    const std::vector<uint8_t> block = SkeletonBlock(HeroJson(), atlas, {{128, 64}});
    OutputCapture quiet;
    CSkeletonSprite skeleton(block.data() + 20, int(HeroJson().size()), int(atlas.size()), 1, &m_sprite);
    ASSERT_TRUE(skeleton.HasData());
    const auto states = [] {
        return std::vector<uint32_t>{g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                                     g_States.GetRenderState(eRS_SrcBlendAlpha),
                                     g_States.GetRenderState(eRS_DestBlendAlpha)};
    };
    const auto setStates = [](uint32_t a, uint32_t b) {
        g_States.SetRenderState(eRS_SrcBlend, a);
        g_States.SetRenderState(eRS_DestBlend, b);
        g_States.SetRenderState(eRS_SrcBlendAlpha, a);
        g_States.SetRenderState(eRS_DestBlendAlpha, b);
    };
    const auto colours = [&] {
        std::vector<uint32_t> out;
        for (const TexturedVertex& v : VertsOf<TexturedVertex>([&] {
                 skeleton.Draw("wave", nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 0.5f, nullptr, &m_sprite);
             }))
            out.push_back(v.colour);
        return out;
    };
    // (per-slot modes, blending before, vertex colour): the override premultiplies only
    // over ordinary alpha blending; the states come back as they were either way.
    const struct {
        bool perSlot;
        uint32_t src, dst, colour;
    } cases[] = {{false, 5, 6, 0x7F7F7F7Fu}, {false, 2, 2, 0x7FFFFFFFu}, {true, 5, 6, 0x7F7F7F7Fu}};
    for (const auto& c : cases) {
        g_OstrelPerSlotBlendmodes = c.perSlot;
        setStates(c.src, c.dst);
        const std::vector<uint32_t> got = colours();
        ASSERT_EQ(got.size(), 12u);
        for (uint32_t v : got) EXPECT_EQ(v, c.colour) << c.perSlot << " " << c.src;
        EXPECT_EQ(states(), (std::vector<uint32_t>{c.src, c.dst, c.src, c.dst}));
    }
    g_OstrelPerSlotBlendmodes = false;
    setStates(5, 6);
}

// Two-colour tint: under a user shader that reads "tw_OstrelTintBlackColour", a slot's
// dark colour (times the draw colour) reaches the shader; a slot without one sends
// black. Two skeletons drawn in one batch keep their own values (the batch is flushed
// when the value changes). Expected colours: tests/data/skeleton/make_tint_black.py.
TEST_F(SkeletonDraw, TintBlackUniformMatchesPillowsBlend)
{
    constexpr const char* kVertex =
        "#version 120\n"
        "attribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
        "varying vec4 v_col;\nvarying vec2 v_uv;\nuniform mat4 tw_Matrices[5];\n"
        "void main() { v_col = in_Colour; v_uv = in_TextureCoord;"
        " gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0); }\n";
    constexpr const char* kPixel =
        "#version 120\nvarying vec4 v_col;\nvarying vec2 v_uv;\nuniform sampler2D tw_BaseTexture;\n"
        "uniform vec4 tw_OstrelTintBlackColour;\n"
        "void main() { vec4 t = texture2D(tw_BaseTexture, v_uv);"
        " gl_FragColor = vec4(t.rgb * v_col.rgb + (1.0 - t.rgb) * tw_OstrelTintBlackColour.rgb, t.a * v_col.a); }\n";
    const char* sources[8] = {nullptr, nullptr, kVertex, kPixel};
    AddShader("tint_black", 1, sources, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_GE(GetShader(0)->m_ProgramIndex, 0) << GetShader(0)->m_ErrorText.value_or("");
    const std::string darkJson = ReadText("skeleton/hero_dark.json");
    const std::vector<uint8_t> block = SkeletonBlock(darkJson, HeroAtlas(), {{128, 64}});
    OutputCapture quiet;
    CSkeletonSprite dark(block.data() + 20, int(darkJson.size()), int(HeroAtlas().size()), 1, &m_sprite);
    ASSERT_TRUE(dark.HasData()) << dark.Error();

    const struct {
        uint32_t colour;
        uint8_t tinted[8], plain[8];               // body then arm
    } cases[] = {
#include "data/skeleton/tint_black_cases.inc"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        glClear(GL_COLOR_BUFFER_BIT);
        Shader_Set(GetShader(0));                 // as shader_set: selected and committed
        FlushShader();
        // Frame 0: the body spans x -16..16, y 0..40 up from the origin; the arm, 8
        // high, runs over it from (0, 20) to (40, 20).
        dark.Draw("wave", nullptr, 0, 80, 150, 1, 1, 0, c.colour, 1, nullptr, &m_sprite);
        m_skeleton->Draw("wave", nullptr, 0, 240, 150, 1, 1, 0, c.colour, 1, nullptr, &m_sprite);
        const std::vector<uint8_t> got = Screen();
        Shader_Set(nullptr);
        FlushShader();
        const auto expectPixel = [&](int x, int y, const uint8_t* want, const char* what) {
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[(size_t(y) * kW + size_t(x)) * 4 + size_t(k)], want[k], 1)
                    << what << " channel " << k << " at " << x << ", " << y;
        };
        expectPixel(80, 118, c.tinted, "dark body");
        expectPixel(110, 130, c.tinted + 4, "dark arm");
        expectPixel(240, 118, c.plain, "plain body");
        expectPixel(270, 130, c.plain + 4, "plain arm");
        if (c.colour == 0xFFFFFF) Dump(got, "tint_black");
    }
    // Another shader gets the value even when it equals the one the first was sent
    // (every slot of the dark skeleton sends the same).
    const std::string pixel2 = std::string(kPixel) + "// a program of its own\n";
    const char* sources2[8] = {nullptr, nullptr, kVertex, pixel2.c_str()};
    AddShader("tint_black_2", 1, sources2, nullptr, nullptr, 0, nullptr, 1);
    ASSERT_NE(Shader_Get(GetShader(1)->m_ProgramIndex)->m_Program, Shader_Get(GetShader(0)->m_ProgramIndex)->m_Program);
    for (int slot : {0, 1}) {
        glClear(GL_COLOR_BUFFER_BIT);
        Shader_Set(GetShader(slot));
        FlushShader();
        dark.Draw("wave", nullptr, 0, 80, 150, 1, 1, 0, cases[0].colour, 1, nullptr, &m_sprite);
        const std::vector<uint8_t> got = Screen();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[(size_t(118) * kW + 80) * 4 + size_t(k)], cases[0].tinted[k], 1) << "shader " << slot;
    }
    Shader_Set(nullptr);
    FlushShader();
    // Drawing once more without a shader lets the skeleton forget these.
    m_skeleton->Draw("wave", nullptr, 0, 240, 150, 1, 1, 0, 0xFFFFFF, 1, nullptr, &m_sprite);
    Graphics::Flush();
}

// The collision outline (the box, then the square hit box at +-10 about the origin):
// the drawing front end's lines without a user shader (nudged, untextured); under one,
// lines of textured vertices on the solid white texture with u = v = 0, the draw
// colour and depth, where the points are.
TEST_F(SkeletonDraw, CollisionOutlineUnderAUserShaderIsTextured)
{
    constexpr const char* kVertex =
        "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour;\nattribute vec2 in_TextureCoord;\n"
        "varying vec4 v_col;\nuniform mat4 tw_Matrices[5];\n"
        "void main() { v_col = in_Colour; gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0); }\n";
    constexpr const char* kPixel = "#version 120\nvarying vec4 v_col;\nvoid main() { gl_FragColor = v_col; }\n";
    const char* sources[8] = {nullptr, nullptr, kVertex, kPixel};
    AddShader("outline", 1, sources, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_GE(GetShader(0)->m_ProgramIndex, 0) << GetShader(0)->m_ErrorText.value_or("");
    Draw_Alpha = 0x80;
    Draw_Color = 0x8000FF00u;
    g_CoordFixScaleY = 0.5f;
    GR_Depth = 3.0f;
    const auto outline = [&](int* primType, int* vertexSize, const Texture** texture) {
        Graphics::AllocVerts(ePT_TriangleList, nullptr, 24, 64);   // room for all, so no flush part-way
        Graphics::FreeVerts(64);
        Graphics::Flush();
        m_skeleton->DrawCollision("wave", 0, 100, 100, 1, 1, 0, 0xFFFFFF, &m_sprite);
        *primType = g_LastPrimType;
        *vertexSize = g_LastVertexSize;
        *texture = g_pLastTexture;
        std::vector<uint8_t> bytes(SrcVerts, SrcVerts + size_t(g_CurrentVertexCount) * size_t(g_LastVertexSize));
        Graphics::Flush();
        return bytes;
    };
    const float corners[4][2] = {{90, 90}, {110, 90}, {110, 110}, {90, 110}};
    for (const bool shaded : {false, true}) {
        SCOPED_TRACE(shaded ? "user shader" : "no shader");
        Shader_Set(shaded ? GetShader(0) : nullptr);
        FlushShader();
        int primType = 0, vertexSize = 0;
        const Texture* texture = nullptr;
        const std::vector<uint8_t> bytes = outline(&primType, &vertexSize, &texture);
        EXPECT_EQ(primType, int(ePT_LineList));
        EXPECT_EQ(texture, g_SolidWhiteTexturePtr);
        ASSERT_EQ(vertexSize, shaded ? 24 : 16);
        ASSERT_EQ(bytes.size(), size_t(16 * vertexSize));   // four box edges, four hit box edges
        const float nudge = shaded ? 0.0f : 0.5f;
        for (int i = 0; i < 16; ++i) {
            TexturedVertex v{};
            std::memcpy(&v, &bytes[size_t(i * vertexSize)], size_t(vertexSize));
            EXPECT_EQ(v.colour, 0x8000FF00u) << i;
            EXPECT_EQ(v.z, 3.0f) << i;
            if (shaded) {
                EXPECT_EQ(v.u, 0.0f);
                EXPECT_EQ(v.v, 0.0f);
            }
            bool corner = false;
            for (const auto& c : corners) corner = corner || (v.x == c[0] && v.y == c[1] + nudge);
            EXPECT_TRUE(corner) << i << ": " << v.x << ", " << v.y;
        }
    }
    Shader_Set(nullptr);
    FlushShader();
    Draw_Alpha = 0xFF;
    Draw_Color = 0xFFFFFFFFu;
    g_CoordFixScaleY = 0.0f;
    GR_Depth = 0.0f;
}

TEST_F(SkeletonDraw, PageWithoutTextureDrawsNothing)
{
    const std::vector<uint8_t> block = SkeletonBlock(HeroJson(), HeroAtlas(), {{128, 64}});
    CSprite bare;   // no page entries: the page has no texture
    OutputCapture quiet;
    CSkeletonSprite skeleton(block.data() + 20, int(HeroJson().size()), int(HeroAtlas().size()), 1, &bare);
    ASSERT_TRUE(skeleton.HasData());
    const auto verts = VertsOf<TexturedVertex>(
        [&] { skeleton.Draw("wave", nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr, &bare); });
    EXPECT_TRUE(verts.empty());
}

// A pose by time takes the frames of track 0 as they are, not cut to whole frames: at
// 60 frames a second a 0.99 s animation has 59.4 frames, and 0.9801 s into it is
// frame floor(59.4 x 0.99 + 0.5) = 59 (58 from 59 frames).
TEST_F(SkeletonDraw, PoseByTimeKeepsTheFractionOfTheFrames)
{
    std::string json = HeroJson();
    const size_t wave = json.find("\"wave\"");
    const size_t key = json.find("\"time\": 1", wave);
    ASSERT_NE(key, std::string::npos);
    json.replace(key, 9, "\"time\": 0.99");
    const std::vector<uint8_t> block = SkeletonBlock(json, HeroAtlas(), {{128, 64}});
    OutputCapture quiet;
    CSkeletonSprite sprite(block.data() + 20, int(json.size()), int(HeroAtlas().size()), 1, &m_sprite);
    ASSERT_TRUE(sprite.HasData()) << sprite.Error();
    g_GameTimer.SetFixed(true);
    g_GameTimer.SetFrameRate(60);
    CSkeletonInstance skeleton(&sprite);
    skeleton.SelectAnimation("wave", true, nullptr);
    skeleton.SetAnimationTransformTime(0.9801f, 1, 1, 0);
    EXPECT_EQ(skeleton.m_frame, 59.0f);
    g_GameTimer.SetFrameRate(0);
    g_GameTimer.SetFixed(false);
}

// A copy poses at the source's frame and angle with the source root bone's scale, and
// plays on each track what the source plays: nothing where the source plays nothing.
TEST_F(SkeletonDraw, CopiesPoseWithTheRootBonesScaleAndKeepEmptyTracksEmpty)
{
    CSkeletonInstance source(m_skeleton);
    ASSERT_NE(source.m_pAnimationState, nullptr);
    EXPECT_EQ(source.m_pAnimationState->listener, &_spAnimationCallback);
    EXPECT_EQ(source.m_pAnimationState->userData, &source);
    source.SetAnimationTransform(5, 2, 3, 30, nullptr, nullptr);
    ASSERT_EQ(source.m_pSkeleton->scaleX, 2);
    {
        CSkeletonInstance copy(source);
        EXPECT_EQ(copy.m_pSkeleton->scaleX, source.m_pSkeleton->root->scaleX);
        EXPECT_EQ(copy.m_pSkeleton->scaleY, source.m_pSkeleton->root->scaleY);
        EXPECT_EQ(copy.m_frame, 5);
        EXPECT_EQ(copy.GetAnimation(0), "wave");
    }
    source.ClearAnimation(0, false, 0);
    CSkeletonInstance copy(source);
    EXPECT_EQ(copy.GetAnimation(0), "");
}

// A clipping attachment whose end slot is its own slot ends clipping at that slot:
// the body and arm after it draw whole, as without it.
TEST_F(SkeletonDraw, ClipEndingAtItsOwnSlotClipsNothingAfter)
{
    std::string json = HeroJson();
    json.insert(json.find("{", json.find("\"slots\"")), R"({"name": "mask", "bone": "root", "attachment": "mask"},)");
    json.insert(json.find("\"body\"", json.find("\"attachments\"")),
                R"("mask": {"mask": {"type": "clipping", "end": "mask", "vertexCount": 3, "vertices": [0, 0, 1, 0, 0, 1]}},)");
    const std::vector<uint8_t> block = SkeletonBlock(json, HeroAtlas(), {{128, 64}});
    OutputCapture quiet;
    CSkeletonSprite masked(block.data() + 20, int(json.size()), int(HeroAtlas().size()), 1, &m_sprite);
    ASSERT_TRUE(masked.HasData()) << masked.Error();
    const auto draw = [&](CSkeletonSprite& skeleton) {
        return VertsOf<TexturedVertex>(
            [&] { skeleton.Draw("wave", nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr, &m_sprite); });
    };
    const auto plain = draw(*m_skeleton);
    const auto got = draw(masked);
    ASSERT_EQ(plain.size(), 12u);
    ASSERT_EQ(got.size(), plain.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, plain[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, plain[i].y) << i;
    }
}

// The file form: "rigs/hero.json" reads rigs/hero.atlas and rigs/hero.json (the save
// area's copy first) and the page image beside them, and draws as the game-data form.
class SkeletonFile : public SkeletonDraw, protected TempFileAreas {
protected:
    void SetUp() override
    {
        SkeletonDraw::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Make());
        for (const char* name : {"hero.json", "hero.atlas", "hero.png"}) {
            const std::vector<uint8_t> bytes = ReadData(std::string("skeleton/") + name);
            WriteAll(m_game + "rigs/" + name, std::string(bytes.begin(), bytes.end()));
        }
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Remove();
        SkeletonDraw::TearDown();
    }
};

// The box is the same rectangle, top above bottom, whichever way the skeleton runtime's
// y axis points when it is taken: with y up the setup pose's extents are turned over.
TEST_F(SkeletonFile, TheBoxHasItsTopAboveItsBottomWhicheverWayYPoints)
{
    CSprite sprite;
    {
        OutputCapture quiet;
        ASSERT_TRUE(sprite.LoadFromFile("rigs/hero.json", 1, false, false, false, false, 0, 0, false));
    }
    const int before = spBone_isYDown();
    for (int down : {1, 0}) {
        SCOPED_TRACE(down ? "y down" : "y up");
        spBone_setYDown(down);
        sprite.ComputeBoundingBox();
        EXPECT_EQ(sprite.i_bbox.left, -16);
        EXPECT_EQ(sprite.i_bbox.top, -40);
        EXPECT_EQ(sprite.i_bbox.right, 40);
        EXPECT_EQ(sprite.i_bbox.bottom, 0);
    }
    spBone_setYDown(before);
}

TEST_F(SkeletonFile, LoadsBesideTheAtlasAndDrawsTheSamePose)
{
    CSprite sprite;
    {
        OutputCapture quiet;
        ASSERT_TRUE(sprite.LoadFromFile("rigs/hero.json", 1, false, false, false, false, 0, 0, false));
        EXPECT_NE(quiet.Text().find("First page name: hero.png, size: 128, 64"), std::string::npos) << quiet.Text();
        EXPECT_NE(quiet.Text().find("Default skin name: default"), std::string::npos);
    }
    EXPECT_EQ(sprite.i_kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(sprite.i_numb, 2147483647);
    // The setup pose spans the body (x -16..16, 40 up) and the arm (to x 40).
    EXPECT_EQ(sprite.i_width, 56);
    EXPECT_EQ(sprite.i_height, 40);
    EXPECT_EQ(sprite.i_bbox.left, -16);
    EXPECT_EQ(sprite.i_bbox.top, -40);
    ASSERT_NE(sprite.i_skeleton, nullptr);
    ASSERT_EQ(sprite.i_skeleton->GetNumAtlasTextures(), 1);
    EXPECT_GE(sprite.i_skeleton->GetAtlasTextureID(0), 0);   // the page's own texture
    glClear(GL_COLOR_BUFFER_BIT);
    sprite.i_skeleton->Draw(15.0f, 160, 150, 1, 1, 0, 0xFFFFFF, 1, &sprite);
    ExpectSameShapes(Screen(), "skeleton/hero_pose_15.png");

    // A copy in the save area wins over the game's: this one has no animations.
    WriteAll(m_save + "rigs/hero.json", R"({"bones": [{"name": "solo"}]})");
    CSkeletonSprite saved("rigs/hero.json", -1);
    OutputCapture quiet;
    ASSERT_TRUE(saved.HasData());
    EXPECT_EQ(saved.m_pSkeletonData->bonesCount, 1);
    sprite.Clear();
}

TEST_F(SkeletonFile, MissingFilesAndPathsWithDots)
{
    OutputCapture quiet;
    CSkeletonSprite missing("rigs/nobody.json", -1);
    EXPECT_FALSE(missing.HasData());
    // A folder whose own name has a dot does not shorten the name.
    WriteAll(m_game + "v1.2/hero.atlas", HeroAtlas());
    WriteAll(m_game + "v1.2/hero.json", HeroJson());
    CSkeletonSprite dotted("v1.2/hero.json", -1);
    EXPECT_TRUE(dotted.HasData());
    CSkeletonSprite bare("v1.2/hero", -1);
    EXPECT_TRUE(bare.HasData());
    CSprite image;
    EXPECT_FALSE(image.LoadFromFile("rigs/nobody.json", 1, false, false, false, false, 0, 0, false));
}

// A file-added skeleton's page image is decoded at once into a texture of the size the
// atlas declares, and the page then takes the image's own size; the raw and the ASTC
// forms are read by their headers, and an image smaller than its page is not read past.
TEST_F(SkeletonFile, PageImagesFillATextureOfTheDeclaredSize)
{
    const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto le24 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16)}; };
    const std::vector<uint8_t> png = ReadData("skeleton/hero.png");   // 128 x 64
    const std::string raw = le32(0x20574152) + le32(8) + le32(4) + le32(0) + std::string(8 * 4 * 4, '\x7F');
    std::string astc = le32(0x5CA1AB13) + std::string{4, 4, 1} + le24(16) + le24(8) + le24(1);
    astc += std::string(16 * 8 * 4 - astc.size(), '\x20');
    struct Case {
        const char* what;
        std::string image;
        int declaredW, declaredH;                  // in the atlas text
        int pageW, pageH;                          // the page afterwards: the image's size
    };
    const Case cases[] = {
        {"PNG of the declared size", std::string(png.begin(), png.end()), 128, 64, 128, 64},
        {"PNG larger than declared", std::string(png.begin(), png.end()), 64, 32, 128, 64},
        {"raw pixels smaller than declared", raw, 16, 16, 8, 4},
        {"ASTC header", astc, 16, 8, 16, 8},
    };
    std::string atlas = HeroAtlas();
    const size_t sizeLine = atlas.find("size: 128, 64");
    ASSERT_NE(sizeLine, std::string::npos);
    // The hero skeleton loaded from files with this atlas text and page image: check sees
    // its first page and that page's texture record (null when it has none).
    const auto withPage = [&](const std::string& atlasText, const std::string& image,
                              const std::function<void(const spAtlasPage&, const OstrelPageTexture*)>& check) {
        WriteAll(m_game + "pages/hero.atlas", atlasText);
        WriteAll(m_game + "pages/hero.json", HeroJson());
        WriteAll(m_game + "pages/hero.png", image);
        OutputCapture quiet;
        CSkeletonSprite skeleton("pages/hero.json", -1);
        ASSERT_TRUE(skeleton.HasData());
        const spAtlasPage* page = skeleton.m_pAtlas->pages;
        ASSERT_NE(page, nullptr);
        check(*page, static_cast<const OstrelPageTexture*>(page->rendererObject));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string declared = atlas;
        declared.replace(sizeLine, 13, "size: " + std::to_string(c.declaredW) + ", " + std::to_string(c.declaredH));
        withPage(declared, c.image, [&](const spAtlasPage& page, const OstrelPageTexture* record) {
            ASSERT_NE(record, nullptr);
            const RTexture* texture = GR_Texture_Get_NoLoad(record->TextureId());
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->width, c.declaredW);
            EXPECT_EQ(texture->height, c.declaredH);
            EXPECT_EQ(page.width, c.pageW);
            EXPECT_EQ(page.height, c.pageH);
        });
    }
    // An atlas without a size takes the image's; a declared side past 16,384 makes no
    // texture (its fill is never allocated).
    const struct {
        const char* sizeLine;                     // in place of "size: 128, 64"
        int textureW, textureH;                   // 0: no texture
    } sizes[] = {{"", 128, 64}, {"size: 16385, 4", 0, 0}, {"size: 4, 16385", 0, 0}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.sizeLine);
        std::string declared = atlas;
        declared.replace(sizeLine, 14, c.sizeLine[0] != '\0' ? std::string(c.sizeLine) + "\n" : std::string());
        withPage(declared, std::string(png.begin(), png.end()), [&](const spAtlasPage&, const OstrelPageTexture* record) {
            if (c.textureW == 0) {
                EXPECT_TRUE(record == nullptr || record->TextureId() < 0);
                return;
            }
            ASSERT_NE(record, nullptr);
            const RTexture* texture = GR_Texture_Get_NoLoad(record->TextureId());
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->width, c.textureW);
            EXPECT_EQ(texture->height, c.textureH);
        });
    }
}

// A record of the game data with no page records reads its pages' image files, as a
// skeleton added from files does, rather than take the sprite's first entry; so does
// one whose page count, read unsigned, is past the int range.
TEST_F(SkeletonFile, ARecordWithoutPagesReadsThePageImages)
{
    const std::vector<uint8_t> png = ReadData("skeleton/hero.png");
    WriteAll(m_game + "hero.png", std::string(png.begin(), png.end()));
    CSprite sprite;
    QFTPageEntry entry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 3};
    sprite.i_tpe = {&entry};
    const std::vector<uint8_t> block = SkeletonBlock(HeroJson(), HeroAtlas(), {});
    OutputCapture quiet;
    for (const int pageCount : {0, -1, std::numeric_limits<int>::min()}) {
        CSkeletonSprite skeleton(block.data() + 20, int(HeroJson().size()), int(HeroAtlas().size()), pageCount, &sprite);
        ASSERT_TRUE(skeleton.HasData()) << pageCount << ": " << skeleton.Error();
        const auto* record = static_cast<const OstrelPageTexture*>(skeleton.m_pAtlas->pages->rendererObject);
        ASSERT_NE(record, nullptr) << pageCount;
        EXPECT_EQ(record->entry, nullptr) << pageCount;
        EXPECT_GE(record->TextureId(), 0) << pageCount;
        EXPECT_NE(record->TextureId(), 3) << pageCount;
    }
    sprite.i_tpe.clear();
}

// ---------------------------------------------------------------- background loads

// A sprite added in the background: the request reads the texts, a job on the main
// thread parses them, the manager reads (and with prefetch decodes) the pages, and the
// sprite takes the skeleton only at the end. The runner's frame is Step: the main
// thread's jobs, then the manager.
CSprite* s_target = nullptr;
bool TargetExists(int32_t index) { return s_target != nullptr && s_target->i_index == index; }
bool SetupTarget(SSpriteLoadRequest* r) { return s_target->SetupFromRequest(r); }

class SkeletonBackground : public SkeletonFile {
protected:
    void SetUp() override
    {
        SkeletonFile::SetUp();
        if (IsSkipped()) return;
        m_jobs.Init(2);
        m_savedJobs = g_pJobMan;
        g_pJobMan = &m_jobs;
        m_manager.Init();
        m_savedManager = g_pTexLoadMan;
        g_pTexLoadMan = &m_manager;
        g_SpriteLoadHooks = {TargetExists, SetupTarget};
        m_target.i_index = 7;
        s_target = &m_target;
        HttpFreeAllRequests();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        m_jobs.Terminate();
        m_manager.m_spriteRequests.Clear();
        g_pJobMan = m_savedJobs;
        g_pTexLoadMan = m_savedManager;
        g_SpriteLoadHooks = {};
        s_target = nullptr;
        m_target.Clear();
        HttpFreeAllRequests();
        SkeletonFile::TearDown();
    }
    // Steps frames until the request has gone; the states it passed through, in order.
    std::vector<int32_t> Finish(int32_t id)
    {
        std::vector<int32_t> seen;
        // False once the request has gone.
        const auto look = [&] {
            TextureLoadManager::LockHelper lock(&m_manager);
            const SSpriteLoadRequest* r = m_manager.GetSpriteLoadRequest(id);
            if (r == nullptr) return false;
            if (seen.empty() || seen.back() != r->state.load()) seen.push_back(r->state.load());
            // Until its state says loaded (7) the sprite is what it was.
            if (r->state.load() < 7) {
                EXPECT_EQ(m_target.i_skeleton, nullptr);
            }
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && look()) {
            m_jobs.Process(1000);
            if (!look()) break;
            m_manager.Process();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(m_manager.GetSpriteLoadRequest(id), nullptr) << "the request never ended";
        return seen;
    }
    int32_t Start(const char* path, bool prefetch)
    {
        EXPECT_TRUE(m_target.LoadFromFileAsync(path, 1, 0, 0, prefetch, true));
        const int32_t id = m_manager.GetSpriteLoadRequestInProgress(m_target.i_index);
        EXPECT_GE(id, 0);
        return id;
    }
    static double OnlyStatus()
    {
        const std::vector<CDS_Map*> events = ImageEvents();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? -999.0 : MapNumber(events[0], "status");
    }

    JobManager m_jobs;
    JobManager* m_savedJobs = nullptr;
    TextureLoadManager m_manager;
    TextureLoadManager* m_savedManager = nullptr;
    CSprite m_target;
};

TEST_F(SkeletonBackground, CompletesOverStepsAndDrawsAsTheImmediateLoad)
{
    CSprite immediate;
    {
        OutputCapture quiet;
        ASSERT_TRUE(immediate.LoadFromFile("rigs/hero.json", 1, false, false, false, false, 0, 0, false));
    }
    glClear(GL_COLOR_BUFFER_BIT);
    immediate.i_skeleton->Draw(15.0f, 160, 150, 1, 1, 0, 0xFFFFFF, 1, &immediate);
    const std::vector<uint8_t> want = Screen();
    // Without prefetch the pages are read and the texture decodes when first drawn;
    // with it they are decoded on workers and uploaded from those pixels.
    const struct {
        bool prefetch;
        std::vector<int32_t> states;
    } cases[] = {{false, {1, 2, 3, 6, 7}}, {true, {1, 2, 3, 4, 5, 6, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefetch ? "prefetch" : "no prefetch");
        HttpFreeAllRequests();
        m_target.Clear();
        const int32_t id = Start("rigs/hero.json", c.prefetch);
        std::vector<int32_t> seen = Finish(id);
        // Jobs on workers may run between two looks: every state seen is one of the
        // expected, in order, and the texts' arrival, their parse and the end are seen.
        std::vector<int32_t> expected = c.states;
        EXPECT_TRUE(std::includes(expected.begin(), expected.end(), seen.begin(), seen.end()))
            << ::testing::PrintToString(seen);
        for (int32_t must : {1, 2, 7}) EXPECT_NE(std::find(seen.begin(), seen.end(), must), seen.end()) << must;
        EXPECT_EQ(OnlyStatus(), 0);
        ASSERT_EQ(m_target.i_kind, SPRITE_KIND_SKELETON);
        ASSERT_NE(m_target.i_skeleton, nullptr);
        EXPECT_TRUE(m_target.i_skeleton->HasData());
        EXPECT_EQ(m_target.i_skeleton->m_pAtlas->rendererObject, nullptr);
        EXPECT_EQ(m_target.i_width, immediate.i_width);
        EXPECT_EQ(m_target.i_height, immediate.i_height);
        ASSERT_EQ(m_target.i_skeleton->GetNumAtlasTextures(), 1);
        EXPECT_GE(m_target.i_skeleton->GetAtlasTextureID(0), 0);
        glClear(GL_COLOR_BUFFER_BIT);
        m_target.i_skeleton->Draw(15.0f, 160, 150, 1, 1, 0, 0xFFFFFF, 1, &m_target);
        const std::vector<uint8_t> got = Screen();
        Dump(got, c.prefetch ? "hero_background_prefetch" : "hero_background");
        EXPECT_TRUE(got == want) << "the background load draws other pixels than the immediate one";
        ExpectSameShapes(got, "skeleton/hero_pose_15.png");
    }
    immediate.Clear();
}

TEST_F(SkeletonBackground, FailuresReportAndLeaveTheSpriteAsItWas)
{
    const std::string json = ReadText("skeleton/hero.json"), atlas = ReadText("skeleton/hero.atlas");
    const std::string png = ReadText("skeleton/hero.png");
    WriteAll(m_game + "noatlas/hero.json", json);
    WriteAll(m_game + "nojson/hero.atlas", atlas);
    WriteAll(m_game + "broken/hero.atlas", atlas);
    WriteAll(m_game + "broken/hero.json", json.substr(0, json.size() / 2));
    WriteAll(m_game + "nopage/hero.atlas", atlas);
    WriteAll(m_game + "nopage/hero.json", json);
    WriteAll(m_game + "badpage/hero.atlas", atlas);
    WriteAll(m_game + "badpage/hero.json", json);
    // A raw image of 128 x 64 whose pixels are missing, and a page that is no image.
    WriteAll(m_game + "badpage/hero.png", std::string("RAW \x80\0\0\0\x40\0\0\0\0\0\0\0short", 21));
    WriteAll(m_game + "textpage/hero.atlas", atlas);
    WriteAll(m_game + "textpage/hero.json", json);
    WriteAll(m_game + "textpage/hero.png", "not an image at all");
    const struct {
        const char* path;
        bool prefetch;
        double status;                             // of the image-loading event
        const char* console;                       // what the console is told (null: nothing)
        bool built;                                // the sprite became a skeleton sprite
    } cases[] = {
        {"noatlas/hero.json", false, -4, nullptr, false},
        {"nojson/hero.json", true, -4, nullptr, false},
        {"broken/hero.json", false, -4, "Error: ", false},
        // A page image that cannot be had leaves that page without texture: it draws nothing.
        {"nopage/hero.json", true, 0, nullptr, true},
        {"badpage/hero.json", false, 0, nullptr, true},
        {"textpage/hero.json", true, 0, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpFreeAllRequests();
        m_target.Clear();
        m_target.i_width = 5;                      // something to see kept
        OutputCapture console;
        Finish(Start(c.path, c.prefetch));
        EXPECT_EQ(OnlyStatus(), c.status);
        if (c.console != nullptr) EXPECT_NE(console.Text().find(c.console), std::string::npos) << console.Text();
        else EXPECT_EQ(console.Text(), "");   // a missing file or page image is no error the console hears of
        if (!c.built) {
            EXPECT_EQ(m_target.i_skeleton, nullptr);
            EXPECT_NE(m_target.i_kind, SPRITE_KIND_SKELETON);
            EXPECT_EQ(m_target.i_width, 5);
            continue;
        }
        ASSERT_NE(m_target.i_skeleton, nullptr);
        EXPECT_EQ(m_target.i_skeleton->GetAtlasTextureID(0), -1);
        const auto verts = VertsOf<TexturedVertex>([&] {
            m_target.i_skeleton->Draw("wave", nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr, &m_target);
        });
        EXPECT_TRUE(verts.empty());
    }
}

TEST_F(SkeletonBackground, AbortedOrOrphanedRequestsFreeTheirSkeleton)
{
    // (abort, sprite gone): an abort ends silently; a sprite deleted meanwhile gets -3.
    const struct {
        bool abort;
        double status;
    } cases[] = {{true, -999}, {false, -3}};
    for (const auto& c : cases) {
        HttpFreeAllRequests();
        m_target.Clear();
        m_target.i_index = 7;
        const int32_t id = Start("rigs/hero.json", false);
        if (c.abort) m_manager.AbortSpriteLoadRequests(7);
        else m_target.i_index = 8;
        Finish(id);
        const std::vector<CDS_Map*> events = ImageEvents();
        if (c.abort) EXPECT_TRUE(events.empty());
        else EXPECT_EQ(OnlyStatus(), c.status);
        EXPECT_EQ(m_target.i_skeleton, nullptr);   // and ASan sees nothing leak
    }
    m_target.i_index = 7;
}

}  // namespace
