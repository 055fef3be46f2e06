// The layer walk drawing on Mesa, read back: layers back to front, per-element scissor
// clips set once and put back, a sprite background tiled across the view compared
// pixel for pixel with the page PNG (tests/data/sprites/page.png, made by ImageMagick),
// and wrapped text clipped to its frame by the stencil.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "draw/camera_manager.h"
#include "draw/draw_state.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "draw/text_draw.h"
#include "draw/text_item_draw.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/layer_manager.h"
#include "runner/game_load.h"
#include "runner/layer_draw.h"
#include "runner/layer_element_draw.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "script/script_main.h"
#include "skeleton/skeleton_instance.h"
#include "support/gc_support.h"
#include "support/display_leaks.h"
#include "support/game_image.h"
#include "support/output_capture.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"

namespace {

// A layer's begin script that narrows the scissor to the top-left 4 x 4 pixels.
QFRValue& tws_Script_narrow(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    Graphics::ScissorRect(0, 0, 4, 4);
    return result;
}

const std::string kSpriteData = std::string(TW_TEST_DATA) + "/sprites/";

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The 12 x 10 frame at (4, 2) of the sprite tests' 24 x 20 page.
constexpr int kFrameX = 4, kFrameY = 2, kFrameW = 12, kFrameH = 10;

class LayerElementDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        // The text clip needs a stencil buffer beside the colour target.
        glGenRenderbuffers(1, &m_stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, m_stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencil);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        {
            OutputCapture quiet;                  // the context's description
            GetOpenGLInfo();
        }
        StartTextures();
        MakeGlobalRoot();
        CLayerManager::Init();
        const std::vector<uint8_t> png = ReadFile(kSpriteData + "page.png");
        ASSERT_FALSE(png.empty());
        m_pageId = TextureFromPng(png);
        ASSERT_GE(m_pageId, 0);
        m_pagePixels = PngPixels(png, &m_pageW, &m_pageH);
        ASSERT_FALSE(m_pagePixels.empty());
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
        SetViewExtents(0, 0, kSize, kSize, 0);    // what a view shows of the room
        Graphics::ScissorRect(0, 0, kSize, kSize);
        QFTWS_draw_set_alpha(1.0f);
        QFTWS_draw_set_colour(0xFFFFFF);
        m_room = new CRoom();
        m_room->m_width = kSize;
        m_room->m_height = kSize;
        Run_Room = m_room;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Run_Room = nullptr;
        delete m_room;
        // UI layers are handed on to the next room rather than deleted with this one.
        while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
            g_TransitioningUILayers.Remove(ui);
            delete ui;
        }
        g_LayerElementDeletedList.clear();
        CLayerManager::Close();
        Graphics::Flush();
        FreeClippingMaskStates();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        glDeleteRenderbuffers(1, &m_stencil);
        GLBatch::TearDown();
    }

    CLayer* Layer(int depth) { return CLayerManager::AddLayer(m_room, depth, nullptr); }
    template <class E>
    E* Add(CLayer* layer, E* e, const float* clip = nullptr)
    {
        if (clip != nullptr) {
            e->m_pClipRect = new float[4];
            std::memcpy(e->m_pClipRect, clip, 4 * sizeof(float));
        }
        // Appended, so that elements draw in the order a test adds them.
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(m_room, layer, e, true);
        CLayerManager::BuildElementRuntimeData(m_room, layer, e);
        return e;
    }
    // A background element that fills the target with the colour (no sprite).
    CLayerBackgroundElement* Fill(CLayer* layer, uint32_t colour, const float* clip = nullptr)
    {
        CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = new CBackTW2;
        e->m_pBackground->visible = true;
        e->m_pBackground->index = -1;
        e->m_pBackground->blend = colour;
        e->m_pBackground->alpha = 1.0f;
        return Add(layer, e, clip);
    }
    int AddPageSprite()
    {
        m_frame = QFTPageEntry{kFrameX, kFrameY, kFrameW, kFrameH, 0, 0, kFrameW, kFrameH, kFrameW, kFrameH,
                               int16_t(m_pageId)};
        const int index = Sprite_AddEmpty("spr_page");
        CSprite* s = Sprite_Data(index);
        s->i_tpe = {&m_frame};
        s->i_numb = 1;
        s->i_width = kFrameW;
        s->i_height = kFrameH;
        s->i_xorig = 3;                           // backgrounds ignore it
        s->i_yorig = 2;
        s->ComputeCullRadius();
        return index;
    }
    std::vector<uint8_t> Drawn(int mask = LAYER_PASS_ROOM)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        tagQFRECT all{0, 0, float(kSize), float(kSize)};
        DrawRoomLayers(&all, mask);
        Graphics::Flush();
        std::vector<uint8_t> got(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    }
    static uint32_t At(const std::vector<uint8_t>& px, int x, int y)
    {
        uint32_t v = 0;
        std::memcpy(&v, &px[size_t(y * kSize + x) * 4], 4);
        return v;
    }
    static int Count(const std::vector<uint8_t>& px, uint32_t colour)
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) n += At(px, x, y) == colour;
        return n;
    }

    GLuint m_stencil = 0;
    int32_t m_pageId = -1;
    int m_pageW = 0, m_pageH = 0;
    std::vector<uint8_t> m_pagePixels;
    QFTPageEntry m_frame{};
    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_instances;          // freed with every object
};

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

TEST_F(LayerElementDraw, LayersDrawBackToFrontAndOnlyThoseThePassSelects)
{
    CLayer* deep = Layer(100);
    CLayer* mid = Layer(50);
    CLayer* near = Layer(-10);
    Fill(deep, 0x0000FF);
    Fill(mid, 0x00FF00);
    Fill(near, 0xFF0000);
    struct Case {
        bool deep, mid, near;
        uint32_t want;
    };
    for (const Case& c : {Case{true, true, true, kBlue}, Case{true, true, false, kGreen},
                          Case{true, false, false, kRed}, Case{true, false, true, kBlue}}) {
        deep->m_visible = c.deep;
        mid->m_visible = c.mid;
        near->m_visible = c.near;
        EXPECT_EQ(Count(Drawn(), c.want), kSize * kSize) << c.deep << c.mid << c.near;
    }
    // A GUI-pass layer is drawn only by the GUI pass, in front of nothing else.
    CLayer* gui = CLayerManager::AddLayer(m_room, -100, nullptr, LAYER_TYPE_UI_FLEX);
    Fill(gui, 0xFFFFFF);
    EXPECT_EQ(Count(Drawn(LAYER_PASS_ROOM), kBlue), kSize * kSize);
    EXPECT_EQ(Count(Drawn(LAYER_PASS_GUI), 0xFFFFFFFF), kSize * kSize);
}

TEST_F(LayerElementDraw, ClippingRectanglesScissorEachElementAndPutTheScissorBack)
{
    CLayer* layer = Layer(0);
    const float box[4] = {4, 6, 11, 9};           // 8 x 4 pixels, right and bottom inclusive
    const float same[4] = {4, 6, 11, 9};
    const float wide[4] = {20, 0, 31, 31};
    Fill(layer, 0x0000FF, box);
    Fill(layer, 0x00FF00, same);                  // covers the first exactly
    Fill(layer, 0xFF0000, wide);
    Graphics::ScissorRect(0, 0, kSize, kSize);
    const ScissorRect before = g_scissorRect;
    std::vector<uint8_t> got = Drawn();
    EXPECT_EQ(Count(got, kRed), 0);
    EXPECT_EQ(Count(got, kGreen), 8 * 4);
    EXPECT_EQ(Count(got, kBlue), 12 * 32);
    EXPECT_EQ(Count(got, 0), kSize * kSize - 8 * 4 - 12 * 32);
    EXPECT_EQ(g_scissorRect.x, before.x);
    EXPECT_EQ(g_scissorRect.y, before.y);
    EXPECT_EQ(g_scissorRect.w, before.w);
    EXPECT_EQ(g_scissorRect.h, before.h);

    // An element without a rectangle after clipped ones draws everywhere again.
    Fill(layer, 0x00FFFF);
    EXPECT_EQ(Count(Drawn(), 0xFF00FFFF), kSize * kSize);
}

// On a UI layer the clipping rectangle is scaled from the camera's view to the port; a
// camera whose view has no width or height scales it by 1 instead of by infinity.
TEST_F(LayerElementDraw, AClipUnderACameraWithoutAViewIsNotScaled)
{
    ASSERT_NE(g_CM, nullptr);
    CCamera* camera = g_CM->CreateCamera();
    CCamera* const active = g_CM->GetActiveCamera();
    g_CM->SetActiveCamera(camera);
    const int32_t portW = old_view_port_w, portH = old_view_port_h;
    old_view_port_w = old_view_port_h = kSize;
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr, LAYER_TYPE_UI);
    const float box[4] = {4, 6, 11, 9};           // 8 x 4 pixels, right and bottom inclusive
    Fill(layer, 0x00FF00, box);
    struct Case {
        float viewW, viewH;
        int green;
    };
    for (const Case& c : {Case{16, 16, 16 * 8}, Case{0, 16, 8 * 4}, Case{16, 0, 8 * 4}}) {
        camera->SetViewWidth(c.viewW);
        camera->SetViewHeight(c.viewH);
        EXPECT_EQ(Count(Drawn(), kGreen), c.green) << c.viewW << " x " << c.viewH;
    }
    old_view_port_w = portW;
    old_view_port_h = portH;
    g_CM->SetActiveCamera(active);
}

// The scissor put back after a clipped element is the one in force when the walk over
// the layers began, not one the layer's begin script set.
TEST_F(LayerElementDraw, AClippedElementPutsBackTheScissorOfTheWalksStart)
{
    CodeStateScope code;
    CompiledTable table({CodeEntry("tws_Script_narrow", tws_Script_narrow)});
    LinkCompiledCode(&table.Record());
    ImageWriter scripts;
    const uint32_t chunk = scripts.ScriptChunk({{"tws_Script_narrow", 0}});
    {
        WadScope wad(scripts);
        ASSERT_TRUE(Script_Load(scripts.At(chunk), scripts.Size() - chunk, scripts.Data(), scripts.Size()));
        ASSERT_TRUE(Script_Prepare());
    }
    CLayer* layer = Layer(0);
    SetReal(&layer->m_beginScript, 0);
    const float box[4] = {20, 0, 31, 31};
    Fill(layer, 0x0000FF, box);
    Fill(layer, 0x00FF00);                        // after the clipped one: the whole target
    Graphics::ScissorRect(0, 0, kSize, kSize);
    const std::vector<uint8_t> got = Drawn();
    EXPECT_EQ(Count(got, kGreen), kSize * kSize);
    Script_Free();
}

TEST_F(LayerElementDraw, ABackgroundSpriteTilesAcrossTheViewFromTheLayerOffset)
{
    const int sprite = AddPageSprite();
    CLayer* layer = Layer(0);
    CLayerBackgroundElement* e = Fill(layer, 0xFFFFFF);
    e->m_pBackground->index = sprite;
    e->m_pBackground->xscale = e->m_pBackground->yscale = 1.0f;
    struct Case {
        bool h, v;
        float ox, oy;
    };
    for (const Case& c : {Case{true, true, 0, 0}, Case{true, true, 5, 3}, Case{true, false, -2, 4},
                          Case{false, true, 7, 0}, Case{false, false, 6, 5}}) {
        e->m_pBackground->htiled = c.h;
        e->m_pBackground->vtiled = c.v;
        layer->m_xoffset = c.ox;
        layer->m_yoffset = c.oy;
        const std::vector<uint8_t> got = Drawn();
        int bad = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                int fx = x - int(c.ox), fy = y - int(c.oy);
                bool inside = true;
                if (c.h) fx = ((fx % kFrameW) + kFrameW) % kFrameW;
                else inside = inside && fx >= 0 && fx < kFrameW;
                if (c.v) fy = ((fy % kFrameH) + kFrameH) % kFrameH;
                else inside = inside && fy >= 0 && fy < kFrameH;
                uint32_t want = 0;
                if (inside)
                    std::memcpy(&want, &m_pagePixels[size_t((kFrameY + fy) * m_pageW + kFrameX + fx) * 4], 4);
                if (At(got, x, y) != want && ++bad <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << At(got, x, y) << " want "
                                  << want;
            }
        EXPECT_EQ(bad, 0) << "tiling " << c.h << c.v << " offset " << c.ox << "," << c.oy;
    }
    // The sprite's origin is back as it was.
    EXPECT_EQ(Sprite_Data(sprite)->i_xorig, 3);
    EXPECT_EQ(Sprite_Data(sprite)->i_yorig, 2);
}

// A nine-slice sprite on a background is reported, with the tiler's refusal of it, and
// the walk goes on to the next layer; no script is running to catch a raised error.
TEST_F(LayerElementDraw, ANineSliceBackgroundIsReportedAndTheWalkGoesOn)
{
    const int sprite = AddPageSprite();
    auto* slices = new CNineSliceData;
    slices->enabled = true;
    Sprite_Data(sprite)->Set_NineSliceData(slices);
    Fill(Layer(10), 0xFFFFFF)->m_pBackground->index = sprite;
    Fill(Layer(0), 0x00FF00);
    RaisedErrors raised;
    ErrorCapture errors;
    std::vector<uint8_t> got;
    EXPECT_NO_THROW(got = Drawn());
    const std::string shown = errors.Take();
    EXPECT_NE(shown.find("Background can't draw sprites that have nine-slice drawing enabled"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("This function can't be used to draw sprites that have nine-slice drawing enabled"),
              std::string::npos)
        << shown;
    EXPECT_EQ(Count(got, kGreen), kSize * kSize);
    EXPECT_EQ(Sprite_Data(sprite)->i_xorig, 3);
}

// Lit pixels (any channel) in [x0, x1) x [y0, y1) and outside it.
std::pair<int, int> LitInsideOutside(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1)
{
    int in = 0, out = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = &px[size_t(y * 32 + x) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            (x >= x0 && x < x1 && y >= y0 && y < y1 ? in : out)++;
        }
    return {in, out};
}

TEST_F(LayerElementDraw, WrappedTextIsClippedToItsFrameOnlyWhenItOverflows)
{
    CLayer* layer = Layer(0);
    CLayerTextElement* e = CLayerManager::GetNewTextElement();
    e->m_pText = QFStrDup("MMMM MMMM MMMM MMMM MMMM");
    e->m_fontIndex = -1;                          // the built-in font
    e->m_blend = 0xFFFFFF;
    e->m_x = 4;
    e->m_y = 3;
    e->m_wrap = true;
    Add(layer, e);
    struct Case {
        float frameW, frameH;
        bool clipped;
    };
    const uint32_t colourWrite = g_States.GetRenderState(eRS_ColorWriteEnable);
    for (const Case& c : {Case{12, 8, true}, Case{200, 200, false}}) {
        e->m_frameW = c.frameW;
        e->m_frameH = c.frameH;
        const std::vector<uint8_t> got = Drawn();
        // The frame quad spans one pixel more than the frame.
        const auto [in, out] = LitInsideOutside(got, 4, 3, 4 + int(c.frameW) + 1, 3 + int(c.frameH) + 1);
        EXPECT_GT(in, 0) << c.frameW;
        if (c.clipped) {
            EXPECT_EQ(out, 0) << "text outside its frame";
        }
        // The stencil is left off and the queue empty.
        EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
        EXPECT_EQ(g_clippingMaskStack == nullptr ? 0 : g_clippingMaskStack->count, 0);
        EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), colourWrite);
    }
    // Unclipped, the long lines reach beyond the small frame.
    e->m_frameW = 12;
    e->m_frameH = 8;
    e->m_wrap = false;
    const auto [in, out] = LitInsideOutside(Drawn(), 4, 3, 17, 12);
    EXPECT_GT(out, 0);
}

std::vector<int32_t> g_drawn;                     // ids whose Draw event ran
bool g_posedSelf = true;                          // the skeleton draw instance was self each time

void DrawEvent(CInstance* self, CInstance*)
{
    g_drawn.push_back(self->i_id);
    g_posedSelf = g_posedSelf && CSkeletonSprite::ms_drawInstance == self;
}

TEST_F(LayerElementDraw, InstancesDrawTheirEventOrSpriteAndADeactivatedOneEndsARoomLayer)
{
    CompiledTable table({CodeEntry("tws_Object_a_Draw_0", DrawEvent)});
    LoadedObjects objects({{"a", -1, {{8, 0, 0}}}, {"b", -1, {}}});
    ASSERT_TRUE(objects.Loaded());
    const int sprite = AddPageSprite();
    constexpr uint32_t kDrivenBySequence = 0x800000;
    struct Placed {
        int id, object;
        uint32_t flags;
    };
    // In layer order: a sprite drawer, one its sequence draws, one only marked as
    // drawn by a sequence, then a deactivated one and one after it.
    const std::vector<Placed> placed = {
        {1, 0, INSTFLAG_VISIBLE},
        {2, 1, INSTFLAG_VISIBLE},
        {5, 0, INSTFLAG_VISIBLE | kDrivenBySequence | INSTFLAG_DRAWN_BY_SEQUENCE},
        {6, 0, INSTFLAG_VISIBLE | INSTFLAG_DRAWN_BY_SEQUENCE},
        {7, 0, 0},                                // invisible
        {3, 0, INSTFLAG_VISIBLE | INSTFLAG_DEACTIVATED},
        {4, 0, INSTFLAG_VISIBLE},
    };
    struct Case {
        int32_t kind;
        std::vector<int32_t> drawn;
    };
    for (const Case& c : {Case{LAYER_TYPE_ROOM, {1, 6}}, Case{LAYER_TYPE_UI, {1, 6, 4}}}) {
        CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr, c.kind);
        for (const Placed& p : placed) {
            auto* inst = new CInstance(8.0f, 8.0f, p.id, -1, false);
            inst->m_pObject = objects.Object(p.object);
            inst->m_Instflags = p.flags | INSTFLAG_UNTRANSFORMED;
            inst->i_spriteindex = sprite;
            CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
            e->m_instanceID = p.id;
            Add(layer, e);
            e->m_pInstance = inst;
            e->m_bRuntimeDataInitialised = true;
            m_instances.push_back(inst);
        }
        g_drawn.clear();
        g_posedSelf = true;
        const std::vector<uint8_t> got = Drawn();
        EXPECT_EQ(g_drawn, c.drawn) << "layer kind " << c.kind;
        EXPECT_TRUE(g_posedSelf);
        EXPECT_EQ(CSkeletonSprite::ms_drawInstance, nullptr);
        // Instance 2 has no Draw event: its sprite, origin (3, 2), at (8, 8).
        uint32_t corner = 0;
        std::memcpy(&corner, &m_pagePixels[size_t(kFrameY * m_pageW + kFrameX) * 4], 4);
        EXPECT_EQ(At(got, 5, 6), corner);
        EXPECT_EQ(At(got, 4, 6), 0u);
        CLayerManager::RemoveLayer(m_room, layer->m_id);
    }
}

TEST_F(LayerElementDraw, TextAnchorsPlaceTheBlockAroundItsPosition)
{
    CLayer* layer = Layer(0);
    CLayerTextElement* e = CLayerManager::GetNewTextElement();
    e->m_pText = QFStrDup("HI");
    e->m_fontIndex = -1;
    e->m_blend = 0xFFFFFF;
    e->m_x = 16;
    e->m_y = 16;
    Add(layer, e);
    float w = 0, h = 0;
    GR_Text_Measure_IDEStyle("HI", -1, 0, 0, 0, w, h);
    ASSERT_GT(w, 2.0f);
    // The lit pixels' box: anchor 0 puts the block's top left at (16, 16), anchor 4 its
    // middle; the custom anchor (9) keeps only the stored origin, here none.
    struct Case {
        int32_t origin;
        float left, top;
    };
    for (const Case& c : {Case{0, 16, 16}, Case{4, 16 - w / 2, 16 - h / 2}, Case{8, 16 - w, 16 - h},
                         Case{9, 16, 16}}) {
        e->m_origin = c.origin;
        const std::vector<uint8_t> got = Drawn();
        int minX = kSize, minY = kSize, maxX = -1, maxY = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if ((At(got, x, y) & 0xFFFFFF) != 0) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << "anchor " << c.origin;
        // Glyphs sit inside the measured block.
        EXPECT_GE(minX, int(c.left) - 1) << "anchor " << c.origin;
        EXPECT_GE(minY, int(c.top) - 1) << "anchor " << c.origin;
        EXPECT_LE(maxX, int(c.left + w)) << "anchor " << c.origin;
        EXPECT_LE(maxY, int(c.top + h)) << "anchor " << c.origin;
    }
}

TEST_F(LayerElementDraw, TilesAreCulledAgainstTheRectangleWithTheirBoxEitherWayRound)
{
    const int sprite = AddPageSprite();
    CLayer* layer = Layer(0);
    layer->m_xoffset = 100;                       // not part of the test
    CLayerTileElement* e = CLayerManager::GetNewTileElement();
    e->m_visible = true;
    e->m_index = sprite;
    e->m_w = 8;
    e->m_h = 6;
    Add(layer, e);
    struct Case {
        float x, y, xscale, yscale;
        bool visible, drawn;
    };
    // The rectangle is (10, 10) to (20, 20), edges included.
    for (const Case& c : {Case{12, 12, 1, 1, true, true}, Case{0, 0, 1, 1, true, false},
                          Case{2, 4, 1, 1, true, true},      // right edge 10, bottom 10 touch it
                          Case{21, 12, 1, 1, true, false},   // left edge past the right
                          Case{25, 12, -1, 1, true, true},   // spans 17..25
                          Case{12, 3, 1, -1, true, false},   // spans -3..3
                          Case{12, 12, 1, 1, false, false}}) {
        e->m_x = c.x;
        e->m_y = c.y;
        e->m_xscale = c.xscale;
        e->m_yscale = c.yscale;
        e->m_visible = c.visible;
        tagQFRECT rect{10, 10, 20, 20};
        Graphics::Flush();
        g_TrianglesDrawn = 0;
        DrawLayerTileElement(&rect, layer, e);
        Graphics::Flush();
        EXPECT_EQ(g_TrianglesDrawn != 0, c.drawn) << c.x << "," << c.y << " scale " << c.xscale << "," << c.yscale;
    }
}

TEST_F(LayerElementDraw, ABackgroundWithoutSpriteFillsTheTargetUnderAnyView)
{
    Fill(Layer(0), 0x00FF00, nullptr)->m_pBackground->alpha = 2.0f;   // clamped to opaque
    GR_3D_Projection_Ortho(500, -300, 8, 8, 30);
    EXPECT_EQ(Count(Drawn(), kGreen), kSize * kSize);
    float view[16];
    Graphics::GetMatrix(eMatrix_View, view);
    EXPECT_NE(view[12], 0.0f) << "the view is put back";
}

}  // namespace
