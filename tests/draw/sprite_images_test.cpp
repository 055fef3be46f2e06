// Sprites made from images on Mesa: strips added from PNG, JPEG and GIF files hold the
// frames Pillow decodes (with background removal and edge smoothing as a Python model
// computes them), background loads crop their frames as the model does, surfaces become
// frames equal to what GL reads back, and sprites saved as PNG files decode (libpng) to
// their frames; the error texts and the failures that must leave everything as it was.
#include <arpa/inet.h>
#include <epoxy/gl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/resources.h"
#include "builtins/surface_builtins.h"
#include "core/hash_map.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "data/base64.h"
#include "data/http_requests.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "gfx/batch_gl_context.h"
#include "gfx/bitmap32.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/image_writing.h"
#include "gfx/pixel_readback.h"
#include "gfx/platform_bitmap.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_load_events.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "net/http_client.h"
#include "skeleton/skeleton_instance.h"
#include "support/http_server.h"
#include "support/png_decode.h"
#include "support/room_support.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

namespace {

struct StripCase {
    const char* file;
    int frames;                                   // as sprite_add is given it
    bool removeBack, smooth;
    int count, frameWidth, height;                // what the sprite holds
    const uint32_t* pixels;                       // frame after frame, rows top to bottom
};
struct CropCase {
    const char* file;
    int frames, frame;
    int entry[6];                                 // x, y, w, h, x offset, y offset
    int box[4];                                   // left, top, right, bottom
};
#include "data/sprite_images/sprite_images_expected.inc"
#include "data/draw/swf_picture.inc"

const std::string kData = std::string(TW_TEST_DATA) + "/sprite_images/";

QFRValue SpriteRef(int32_t index) { return V(MakeRef(REF_SPRITE, index)); }
QFRValue SurfaceRef(int32_t id) { return V(MakeRef(REF_SURFACE, id)); }

std::vector<uint32_t> Pixels(const CBitmap32* b)
{
    return b != nullptr && b->valid ? std::vector<uint32_t>(b->pixels, b->pixels + size_t(b->width) * b->height)
                                    : std::vector<uint32_t>{};
}

// A decoded PNG's pixels as u32 values (red in the low byte).
std::vector<uint32_t> PixelsOf(const Png& png)
{
    std::vector<uint32_t> out(png.rgba.size() / 4);
    std::memcpy(out.data(), png.rgba.data(), out.size() * 4);
    return out;
}

// A GL context, the texture table, the target stack, the built-ins and two file areas
// of the test's own; the sprite list starts empty.
class SpriteImages : public GLBatch, protected TempFileAreas {
protected:
    static void SetUpTestSuite()
    {
        GLBatch::SetUpTestSuite();
        int id = -1;
        if (!Code_Function_Find("sprite_add", &id)) InitResourceFunctions();
        if (!Code_Function_Find("surface_create", &id)) InitSurfaceFunctions();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Make());
        MakeGlobalRoot();
        GetOpenGLInfo();
        InitTextureResources();
        initRenderBufferStack();
        g_RenderTargetActive = 1;
        currentRenderBufferEntry()->framebuffer = int32_t(m_framebuffer);
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        g_currSurfID = 0;
        Sprite_Init();
        HttpFreeAllRequests();
        for (const char* f : {"strip.png", "strip.jpg", "strip.gif", "sparse.png"}) WriteAll(m_game + f, ReadAll(kData + f));
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        FINALIZE_Sprite_Main();
        HttpFreeAllRequests();
        while (StackSP > 0) QFTWS_surface_reset_target();
        GR_Surface_FreeAll();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        FreeTextureResources();
        FreeEveryObject();
        Remove();
        GLBatch::TearDown();
    }

    // Three placed instances with clean boxes: one drawing b, one masked by b (drawing
    // a), one drawing b but masked by a; the first two use b for their boxes.
    struct BoxWatch {
        CInstance *drawn, *masked, *other;
        void Expect() const
        {
            EXPECT_NE(drawn->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
            EXPECT_NE(masked->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
            EXPECT_EQ(other->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
        }
    };
    static BoxWatch WatchBoxes(TestRoom& room, int32_t firstId, int32_t a, int32_t b)
    {
        BoxWatch w{room.Place(-1, firstId), room.Place(-1, firstId + 1), room.Place(-1, firstId + 2)};
        w.drawn->i_spriteindex = b;
        w.masked->i_spriteindex = a;
        w.masked->i_maskindex = b;
        w.other->i_spriteindex = b;
        w.other->i_maskindex = a;
        for (CInstance* i : room.Placed()) i->m_Instflags &= ~INSTFLAG_BBOX_DIRTY;
        return w;
    }

    static int32_t Index(const QFRValue& v) { return v.Kind() == VALUE_REF ? RefIndex(v) : -999; }
    static int32_t Add(const char* file, int frames, bool removeBack = false, bool smooth = false)
    {
        return Index(Call("sprite_add", {S(file), R(frames), R(removeBack), R(smooth), R(0), R(0)}));
    }

    // A surface of w x h cleared to the colour, with an opaque rectangle drawn on it.
    static int32_t PaintedSurface(int w, int h, uint32_t clear, int x0, int y0, int x1, int y1, uint32_t colour)
    {
        const int32_t s = Index(Call("surface_create", {R(w), R(h)}));
        EXPECT_EQ(Call("surface_set_target", {SurfaceRef(s)}).val, 1.0);
        glClearColor((clear & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f, (clear >> 16 & 0xFF) / 255.0f,
                     (clear >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 6));
        const float l = float(x0), t = float(y0), r = float(x1), b = float(y1);
        v[0] = {l, t, 0, colour};
        v[1] = {r, t, 0, colour};
        v[2] = {l, b, 0, colour};
        v[3] = {r, t, 0, colour};
        v[4] = {r, b, 0, colour};
        v[5] = {l, b, 0, colour};
        EXPECT_EQ(Call("surface_reset_target", {}).val, 1.0);
        return s;
    }
    // The surface's pixels as GL holds them, rows top to bottom.
    static std::vector<uint32_t> ReadSurface(int32_t s, int x, int y, int w, int h)
    {
        EXPECT_TRUE(QFTWS_surface_set_target_ext(0, s, -1));
        Graphics::Flush();
        std::vector<uint32_t> out(size_t(w) * h);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        EXPECT_TRUE(QFTWS_surface_reset_target());
        return out;
    }

    ErrorCapture errors;
};

// ---------------------------------------------------------------- files

TEST_F(SpriteImages, AddedStripsHoldTheFramesPillowDecodes)
{
    for (const StripCase& c : kStripCases) {
        SCOPED_TRACE(std::string(c.file) + " frames " + std::to_string(c.frames) + " remove " +
                     std::to_string(c.removeBack) + " smooth " + std::to_string(c.smooth));
        const int32_t index = Add(c.file, c.frames, c.removeBack, c.smooth);
        const CSprite* s = Sprite_Data(index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Sprite_Name(index), "__newsprite" + std::to_string(index));
        ASSERT_EQ(s->i_numb, c.count);
        ASSERT_EQ(s->i_width, c.frameWidth);
        ASSERT_EQ(s->i_height, c.height);
        ASSERT_EQ(s->i_bitmaps.size(), size_t(c.count));
        const size_t n = size_t(c.frameWidth) * c.height;
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ(Pixels(s->i_bitmaps[size_t(k)]), std::vector<uint32_t>(c.pixels + k * n, c.pixels + (k + 1) * n))
                << "frame " << k;
        EXPECT_EQ(s->i_textures.size(), size_t(c.count));
        EXPECT_EQ(s->i_colkind, COLKIND_BOX);
    }
}

TEST_F(SpriteImages, RunTimeSpritesKeepAlphaTakePixelsAndPlaceholders)
{
    const std::vector<uint32_t> sparse = PixelsOf(DecodePng(ReadAll(kData + "sparse.png")));
    const int32_t before = Sprite_Number();
    EXPECT_EQ(Sprite_Add_Alpha("missing.png", 1, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Add_Alpha(nullptr, 1, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Number(), before) << "a missing file grows nothing";

    // The file's own alpha stays, even where it is almost clear.
    const int32_t a = Sprite_Add_Alpha("sparse.png", 1, false, true, 2, 3);
    ASSERT_GE(a, 0);
    EXPECT_EQ(Sprite_Name(a), "__newsprite" + std::to_string(a));
    EXPECT_EQ(Sprite_Data(a)->i_xorig, 2);
    EXPECT_EQ(Pixels(Sprite_Data(a)->i_bitmaps[0]), sparse);
    EXPECT_FALSE(Sprite_Replace_Alpha(a, "missing.png", 3, false, true, 0, 0));
    EXPECT_FALSE(Sprite_Replace_Alpha(Sprite_Number(), "strip.png", 3, false, true, 0, 0));
    EXPECT_TRUE(Sprite_Replace_Alpha(a, "strip.png", 3, false, true, 0, 0));
    EXPECT_EQ(Sprite_Data(a)->i_numb, 3);

    // Pixels in memory: two frames of a strip 4 x 2.
    const uint32_t pixels[8] = {0xFF0000FFu, 0x80FF0000u, 0x00000000u, 0xFF00FF00u,
                                0x10101010u, 0xFFFFFFFFu, 0x40404040u, 0x7F7F7F7Fu};
    const int32_t bin = Sprite_Add_BIN(pixels, 4, 2, 2, false, false, 0, 0);
    ASSERT_GE(bin, 0);
    EXPECT_EQ(Sprite_Data(bin)->i_numb, 2);
    EXPECT_EQ(Pixels(Sprite_Data(bin)->i_bitmaps[1]), (std::vector<uint32_t>{0x00000000u, 0xFF00FF00u, 0x40404040u, 0x7F7F7F7Fu}));
    EXPECT_EQ(Sprite_Add_BIN(nullptr, 4, 2, 2, false, false, 0, 0), -1);

    // The placeholder: a 64 x 64 disc in the drawing colour, drawn as 2D drawing draws
    // circles; its background removal takes the clear corners (and a black disc) away.
    INITIALIZE_Graphics_Draw();
    const uint32_t colour = Draw_Color;
    QFTWS_draw_set_colour(0xFFFFFF);
    const int32_t empty = Sprite_AddEmpty(nullptr);
    EXPECT_EQ(Sprite_CreatePlaceholder(empty), empty);
    Draw_Color = colour;
    const CSprite* p = Sprite_Data(empty);
    ASSERT_EQ(p->i_numb, 1);
    EXPECT_EQ(p->i_width, 64);
    const std::vector<uint32_t> disc = Pixels(p->i_bitmaps[0]);
    ASSERT_EQ(disc.size(), 64u * 64u);
    EXPECT_EQ(disc[32 * 64 + 32] >> 24, 0xFFu);
    EXPECT_EQ(disc[0] >> 24, 0u);
    EXPECT_EQ(disc[63 * 64 + 63] >> 24, 0u);
    // One that cannot draw (its surface cannot be the target while graphics are down)
    // makes nothing and leaves no surface behind.
    const int32_t probe = GR_Surface_Create(4, 4, -1, 6);
    ASSERT_GE(probe, 0);
    GR_Surface_Free(probe, true);
    g_GraphicsInitialised = false;
    const int32_t refused = Sprite_CreatePlaceholder(empty);
    g_GraphicsInitialised = true;
    EXPECT_EQ(refused, -1);
    EXPECT_FALSE(GR_Surface_Exists(probe + 1)) << "the placeholder's surface is freed";
    EXPECT_EQ(Sprite_Data(empty)->i_numb, 1) << "the sprite keeps the disc it had";

    // A native extension's sprite: empty now, with the record to complete it.
    int index = -1;
    SpriteAddInfo* info = QFCreateSpriteAsync(&index, 5, 6, 3, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(index, Sprite_Number() - 1);
    EXPECT_EQ(info->index, index);
    EXPECT_EQ(info->frames, 3);
    EXPECT_EQ(info->xorig, 5);
    EXPECT_EQ(info->flags, 1);
    EXPECT_EQ(Sprite_Data(index)->i_numb, 0);
    delete info;

    // A ".qfs" file is an SWF sprite.
    WriteAll(m_game + "anim.qfs", std::string(reinterpret_cast<const char*>(kSWFBlock), sizeof kSWFBlock));
    const int32_t swf = Add("anim.QFS", 1);
    ASSERT_GE(swf, 0);
    EXPECT_EQ(Sprite_Data(swf)->i_kind, SPRITE_KIND_SWF);
    EXPECT_EQ(Sprite_Data(swf)->i_numb, 2);
    WriteAll(m_game + "cut.qfs", std::string(reinterpret_cast<const char*>(kSWFBlock), 60));
    const int32_t count = Sprite_Number();
    EXPECT_EQ(Add("cut.qfs", 1), -1);
    EXPECT_EQ(Sprite_Number(), count);
}

TEST_F(SpriteImages, CompressedTexturesBecomeOneFrame)
{
    const std::string dds = ReadAll(std::string(TW_TEST_DATA) + "/images/dds_dxt5.dds");
    WriteAll(m_game + "pic.dds", dds);
    WriteAll(m_game + "cut.dds", dds.substr(0, 140));
    std::string astc(16 + 2 * 16, '\0');
    const char header[] = {'\x13', '\xAB', '\xA1', '\x5C', 4, 4, 1, 8, 0, 0, 4, 0, 0, 1, 0, 0};
    astc.replace(0, sizeof header, header, sizeof header);
    WriteAll(m_game + "pic.astc", astc);
    // Headers the load refuses: cut inside its size fields, naming no width, and a width
    // of 40,000 (0x9C40) that no sprite side holds.
    WriteAll(m_game + "short.astc", astc.substr(0, 9));
    std::string flat = astc, wide = astc;
    flat.replace(7, 3, std::string("\0\0\0", 3));
    wide.replace(7, 3, std::string("\x40\x9C\0", 3));
    WriteAll(m_game + "flat.astc", flat);
    WriteAll(m_game + "wide.astc", wide);
    const struct {
        const char* file;
        int width, height;                        // 0: refused
    } cases[] = {{"pic.dds", 16, 8},   {"pic.astc", 8, 4},   {"cut.dds", 0, 0},
                 {"short.astc", 0, 0}, {"flat.astc", 0, 0}, {"wide.astc", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const int32_t count = Sprite_Number();
        const int32_t index = Add(c.file, 3);     // the frame count is the image's, one
        if (c.width == 0) {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(Sprite_Number(), count);
            continue;
        }
        const CSprite* s = Sprite_Data(index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->i_numb, 1);
        EXPECT_EQ(s->i_width, c.width);
        EXPECT_EQ(s->i_height, c.height);
        EXPECT_EQ(s->i_bbox.right, float(c.width - 1));
        EXPECT_EQ(s->GetMaskData(0), nullptr) << "the box collides whole";

        // Loaded for precise collision, it still collides over its whole box.
        CSprite precise;
        ASSERT_TRUE(precise.LoadFromFile(c.file, 1, true, false, false, true, 0, 0, false));
        EXPECT_EQ(precise.i_colkind, COLKIND_PRECISE);
        EXPECT_EQ(precise.GetMaskData(0), nullptr);
        for (const int px : {0, c.width - 1})
            for (const int py : {0, c.height - 1})
                EXPECT_TRUE(precise.PreciseCollisionPoint(0, {}, 10, 20, 1.0f, 1.0f, 0.0f, float(10 + px), float(20 + py)))
                    << px << ", " << py;
    }
}

TEST_F(SpriteImages, SaveAreaComesFirstAndDataTextsLoad)
{
    // The save area's file hides the bundle's of the same name.
    WriteAll(m_save + "pic.png", ReadAll(kData + "sparse.png"));
    WriteAll(m_game + "pic.png", ReadAll(kData + "strip.png"));
    EXPECT_EQ(Sprite_Data(Add("pic.png", 3))->i_width, 4);

    const std::string png = ReadAll(kData + "strip.png");
    std::vector<char> text(png.size() * 2 + 8);
    base64_encode(png.data(), unsigned(png.size()), text.data(), text.size());
    const CSprite* s = Sprite_Data(Add(("data:image/png;base64," + std::string(text.data())).c_str(), 3));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Pixels(s->i_bitmaps[2]), std::vector<uint32_t>(kStripCases[0].pixels + 24, kStripCases[0].pixels + 36));
}

TEST_F(SpriteImages, FilesThatCannotBeLoadedAddNothing)
{
    WriteAll(m_game + "broken.png", ReadAll(kData + "strip.png").substr(0, 40));
    WriteAll(m_game + "text.png", "not an image at all");
    const int32_t first = Add("strip.png", 1);
    struct Case {
        const char* name;
        int frames;
    } cases[] = {{"missing.png", 1},     {"broken.png", 1}, {"text.png", 1},
                 {"data:no comma", 1},   {"data:,", 1},     {"skeleton.qfs", 1}};
    WriteAll(m_game + "skeleton.qfs", ReadAll(kData + "strip.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Add(c.name, c.frames), -1);
        EXPECT_EQ(Sprite_Number(), first + 1);
        EXPECT_EQ(Sprite_Find(("__newsprite" + std::to_string(first + 1)).c_str()), -1);
    }
    EXPECT_EQ(Add("strip.png", 1), first + 1) << "the next add takes the index a failed one gave back";
}

// "v26295" and "v101645" share the low 31 bits of their murmurhash, the part the name
// index stores (see the built-in variable index's test): deleting either sprite takes
// out its own name only, whichever of the two was named first.
TEST_F(SpriteImages, DeletingASpriteForgetsItsOwnNameWhenAnotherSharesItsHash)
{
    const char* names[2] = {"v26295", "v101645"};
    ASSERT_EQ((CHashMap<const char*, int32_t, 3>::StoredHash(names[0])),
              (CHashMap<const char*, int32_t, 3>::StoredHash(names[1])));
    for (int deleted = 0; deleted < 2; ++deleted) {
        SCOPED_TRACE(names[deleted]);
        const int32_t sprites[2] = {Sprite_AddEmpty(names[0]), Sprite_AddEmpty(names[1])};
        ASSERT_EQ(Sprite_Find(names[0]), sprites[0]);
        ASSERT_EQ(Sprite_Find(names[1]), sprites[1]);
        ASSERT_TRUE(Sprite_Delete(sprites[deleted]));
        EXPECT_EQ(Sprite_Find(names[deleted]), -1);
        EXPECT_EQ(Sprite_Find(names[1 - deleted]), sprites[1 - deleted]);
        Sprite_Delete(sprites[1 - deleted]);
        EXPECT_EQ(Sprite_Find(names[1 - deleted]), -1);
    }
}

// More frames than the image has columns: the frame width is the integer quotient, 0,
// and the sprite holds that many empty frames, which draw nothing and fault nowhere.
TEST_F(SpriteImages, AnImageNarrowerThanItsFramesGivesFramesOfNoWidth)
{
    const uint32_t pixels[4] = {0xFF0000FFu, 0x80FF0000u, 0x10101010u, 0xFFFFFFFFu};
    struct Case {
        int32_t sprite;
        int frames, height;
    } cases[] = {
        {Add("strip.png", 11), 11, 4},                                      // 10 x 4
        {Sprite_Add_BIN(pixels, 2, 2, 3, true, false, 0, 0), 3, 2},
    };
    INITIALIZE_Graphics_Draw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ASSERT_GE(c.sprite, 0);
        CSprite* s = Sprite_Data(c.sprite);
        ASSERT_EQ(s->i_numb, c.frames);
        EXPECT_EQ(s->i_width, 0);
        EXPECT_EQ(s->i_height, c.height);
        ASSERT_EQ(s->i_bitmaps.size(), size_t(c.frames));
        for (const CBitmap32* b : s->i_bitmaps) EXPECT_TRUE(b->valid && b->width == 0 && b->height == c.height);
        EXPECT_EQ(Call("sprite_get_width", {SpriteRef(c.sprite)}).val, 0.0);
        for (int f = 0; f < c.frames; ++f) {
            s->Draw(float(f), 4, 4, 2, 3, 30, 0xFFFFFF, 1);
            s->DrawStretched(float(f), 4, 4, 10, 10, 0xFFFFFF, 1);
            s->DrawTiled(float(f), 4, 4, 1, 1, true, true, 0, 0, 32, 32, 0xFFFFFF, 1);
        }
    }
}

// Pixels that make no strip (none, or an image without width or height) fail the load
// and leave the sprite's frames as they were.
TEST_F(SpriteImages, PixelsThatMakeNoStripFailAndKeepTheSprite)
{
    const uint32_t pixels[8] = {0xFF0000FFu, 0x80FF0000u, 0x00000000u, 0xFF00FF00u,
                                0x10101010u, 0xFFFFFFFFu, 0x40404040u, 0x7F7F7F7Fu};
    const int32_t index = Add("strip.png", 3);
    ASSERT_GE(index, 0);
    CSprite* s = Sprite_Data(index);
    const std::vector<CBitmap32*> frames = s->i_bitmaps;
    const int width = s->i_width;
    const struct {
        const uint32_t* pixels;
        int width, height;
    } cases[] = {{nullptr, 4, 2}, {pixels, 0, 2}, {pixels, 4, 0}, {pixels, -4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pixels ? "pixels " : "null ") << c.width << " x " << c.height);
        EXPECT_FALSE(s->LoadFromData(c.pixels, c.width, c.height, 2, false, false, false, 0, 0, true));
        EXPECT_EQ(s->i_numb, 3);
        EXPECT_EQ(s->i_width, width);
        EXPECT_EQ(s->i_bitmaps, frames);
    }
}

// A frame added to a bitmap sprite in automatic mode widens the box it had by the
// frame's opaque pixels, whether or not the sprite removes backgrounds; the first frame
// of a sprite without frames takes the box its pixels give.
TEST_F(SpriteImages, AddedFramesWidenTheAutomaticBox)
{
    // 8 x 4 frames: one opaque pixel at (x, y), the rest clear.
    const auto frame = [](int x, int y) {
        std::vector<uint32_t> px(32, 0);
        px[size_t(y) * 8 + size_t(x)] = 0xFF2040C0u;
        return px;
    };
    const auto add = [](CSprite* s, const std::vector<uint32_t>& px, bool removeBack) {
        IBitmapLoader* loader = IBitmapLoader::Create(px.data(), 8, 4);
        IBitmap* bitmap = loader->Create(0);
        s->AddFromBitmap(bitmap, removeBack, false, true);
        delete bitmap;
        delete loader;
    };
    const auto box = [](const CSprite* s) {
        return std::vector<float>{s->i_bbox.left, s->i_bbox.top, s->i_bbox.right, s->i_bbox.bottom};
    };
    const struct {
        bool transparent;
        std::vector<float> first, second;          // after the first and second frame
    } cases[] = {
        {true, {3, 2, 3, 2}, {3, 1, 6, 2}},
        // A sprite that keeps backgrounds: its first box is the whole frame, which the
        // second frame leaves as it is; a box held from elsewhere is widened, not redone.
        {false, {0, 0, 7, 3}, {0, 0, 7, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparent);
        CSprite* s = Sprite_Data(Sprite_AddEmpty(nullptr));
        ASSERT_NE(s, nullptr);
        s->i_transparent = c.transparent;
        add(s, frame(3, 2), c.transparent);
        ASSERT_EQ(s->i_numb, 1);
        EXPECT_EQ(box(s), c.first);
        add(s, frame(6, 1), c.transparent);
        ASSERT_EQ(s->i_numb, 2);
        EXPECT_EQ(box(s), c.second);
    }
    CSprite* s = Sprite_Data(Sprite_AddEmpty(nullptr));
    s->i_transparent = false;
    add(s, frame(3, 2), false);
    s->i_bbox = {2, 2, 4, 3};                     // as a duplicated game sprite's stored box
    add(s, frame(6, 1), false);
    EXPECT_EQ(box(s), (std::vector<float>{2, 1, 6, 3}));
}

// A sprite replaced from a file with its own alpha may change size: the boxes of the
// instances drawing or colliding with it are made again, or a script would read the
// old sprite's box.
TEST_F(SpriteImages, ReplaceKeepingAlphaRemakesTheBoxesOfItsInstances)
{
    const int32_t a = Add("strip.png", 3);
    const int32_t b = Add("strip.gif", 2);
    TestRoom room;
    const BoxWatch boxes = WatchBoxes(room, 100211, a, b);
    EXPECT_TRUE(Sprite_Replace_Alpha(b, "sparse.png", 1, false, true, 0, 0));
    boxes.Expect();
    room.Clear();
}

TEST_F(SpriteImages, ReplaceAnswersOneAndAFailedReplaceKeepsTheSprite)
{
    WriteAll(m_game + "broken.png", ReadAll(kData + "strip.png").substr(0, 40));
    const int32_t a = Add("strip.png", 3);
    const int32_t b = Add("strip.gif", 2);
    // Instances drawing or colliding with the sprite have their boxes made again.
    TestRoom room;
    const BoxWatch boxes = WatchBoxes(room, 100201, a, b);
    const QFRValue ok = Call("sprite_replace", {SpriteRef(b), S("sparse.png"), R(3), R(0), R(0), R(2), R(1)});
    boxes.Expect();
    room.Clear();
    // A sprite reference of index 1 says it was loaded, whatever sprite was replaced.
    EXPECT_EQ(ok.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(ok), REF_SPRITE);
    EXPECT_EQ(RefIndex(ok), 1);
    const CSprite* s = Sprite_Data(b);
    EXPECT_EQ(s->i_width, 4);
    EXPECT_EQ(s->i_xorig, 2);
    EXPECT_EQ(s->i_yorig, 1);
    EXPECT_EQ(s->i_colkind, COLKIND_PRECISE);
    EXPECT_STREQ(s->i_name, Sprite_Name(b));

    const std::vector<uint32_t> before = Pixels(Sprite_Data(a)->i_bitmaps[1]);
    for (const char* name : {"broken.png", "missing.png"}) {
        SCOPED_TRACE(name);
        const QFRValue failed = Call("sprite_replace", {SpriteRef(a), S(name), R(1), R(0), R(0), R(0), R(0)});
        EXPECT_EQ(failed.Kind(), VALUE_REF);
        EXPECT_EQ(RefType(failed), REF_SPRITE);
        EXPECT_EQ(RefIndex(failed), 0);
        ASSERT_EQ(Sprite_Data(a)->i_numb, 3);
        EXPECT_EQ(Pixels(Sprite_Data(a)->i_bitmaps[1]), before);
    }
}

// ---------------------------------------------------------------- background loads

class SpriteImagesAsync : public SpriteImages {
protected:
    void SetUp() override
    {
        SpriteImages::SetUp();
        if (IsSkipped()) return;
        m_jobs.Init(2);
        m_savedJobs = g_pJobMan;
        g_pJobMan = &m_jobs;
        m_manager.Init();
        m_savedManager = g_pTexLoadMan;
        g_pTexLoadMan = &m_manager;
    }
    void TearDown() override
    {
        if (Skip().empty()) {
            m_jobs.Terminate();
            g_pJobMan = m_savedJobs;
            g_pTexLoadMan = m_savedManager;
        }
        SpriteImages::TearDown();
    }
    // Steps the manager (and the main thread's jobs, as a frame does) until every
    // request has ended.
    void Finish()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_manager.m_spriteRequests.count > 0 && std::chrono::steady_clock::now() < deadline) {
            m_jobs.Process(1000);
            m_manager.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(m_manager.m_spriteRequests.count, 0);
    }

    JobManager m_jobs;
    JobManager* m_savedJobs = nullptr;
    TextureLoadManager m_manager;
    TextureLoadManager* m_savedManager = nullptr;
};

// With automatic loading off, a texture that is not loaded is drawn with the texture of
// the placeholder sprite's first frame (texturegroup_set_mode's sprite).
TEST_F(SpriteImagesAsync, TexturesNotLoadedBorrowThePlaceholderSpritesFirstFrame)
{
    const std::vector<uint32_t> pixels(4 * 4, 0xFF0000FFu);
    const int sprite = Sprite_AddEmpty("spr_placeholder");
    ASSERT_TRUE(Sprite_Data(sprite)->LoadFromData(pixels.data(), 4, 4, 1, false, false, false, 0, 0, true));
    const RTexture* own = GR_Texture_Get_NoLoad(Sprite_Data(sprite)->i_tpe[0]->tp);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->pTexture, nullptr);
    const int32_t waiting = GR_Texture_Create(nullptr, 0, false, true);   // its pixels live elsewhere
    m_manager.m_autoLoad = false;
    m_manager.m_placeholderSprite = sprite;
    const RTexture* lent = GR_Texture_Get(waiting, false, false, false, true);
    ASSERT_NE(lent, nullptr);
    EXPECT_TRUE(lent->borrowed);
    EXPECT_EQ(lent->pTexture, own->pTexture);
    m_manager.m_placeholderSprite = -1;
    m_manager.m_autoLoad = true;
}

TEST_F(SpriteImagesAsync, StripsAreCutAndCroppedToTheirVisiblePixels)
{
    WriteAll(m_save + "saved.gif", ReadAll(kData + "strip.gif"));
    for (const char* file : {"sparse.png", "saved.gif"}) {
        SCOPED_TRACE(file);
        HttpFreeAllRequests();
        const bool gif = std::strcmp(file, "saved.gif") == 0;
        const int frames = gif ? 2 : 3;
        const int32_t index = Index(Call("sprite_add_ext", {S(file), R(frames), R(1), R(2), R(gif)}));
        ASSERT_GE(index, 0);
        Finish();
        const std::vector<CDS_Map*> events = ImageEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(MapText(events[0], "filename"), file);
        EXPECT_EQ(MapNumber(events[0], "id"), index);
        EXPECT_EQ(MapNumber(events[0], "status"), 0);

        const CSprite* s = Sprite_Data(index);
        ASSERT_EQ(s->i_numb, frames);
        EXPECT_EQ(s->i_xorig, 1);
        EXPECT_EQ(s->i_yorig, 2);
        ASSERT_EQ(s->i_tpe.size(), size_t(frames));
        ASSERT_EQ(s->i_textures.size(), 1u);
        for (const CropCase& c : kCropCases) {
            if (std::strcmp(c.file, gif ? "strip.gif" : "sparse.png") != 0) continue;
            SCOPED_TRACE(c.frame);
            QFTPageEntry e;
            std::memcpy(&e, s->i_tpe[size_t(c.frame)], sizeof e);
            EXPECT_EQ((std::vector<int>{e.x, e.y, e.w, e.h, e.xOffset, e.yOffset}),
                      std::vector<int>(c.entry, c.entry + 6));
            EXPECT_EQ(e.cropWidth, e.w);
            EXPECT_EQ(e.cropHeight, e.h);
            EXPECT_EQ(e.originalWidth, s->i_width);
            EXPECT_EQ(e.originalHeight, s->i_height);
            EXPECT_EQ(e.tp, s->i_textures[0]);
            EXPECT_EQ((std::vector<float>{s->i_bbox.left, s->i_bbox.top, s->i_bbox.right, s->i_bbox.bottom}),
                      (std::vector<float>{float(c.box[0]), float(c.box[1]), float(c.box[2]), float(c.box[3])}));
        }
        // The frames read back from the one texture are the strip's.
        CBitmap32* frame = s->GenerateBitmapDataForFrame(frames - 1);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width, s->i_width);
        delete frame;
    }
}

// A frame of the strip with nothing visible leaves the sprite's box to the other
// frames, whichever of them it is: a block at 3..5 x 2..4 of one 8 x 8 frame of two.
TEST_F(SpriteImagesAsync, AnEmptyFrameLeavesTheBoxToTheOthers)
{
    const auto encoded = [](const std::vector<uint8_t>& rgba) {
        std::string png;
        EXPECT_TRUE(EncodePNG32(rgba.data(), 16, 8,
                                [](void* out, const uint8_t* bytes, size_t n) {
                                    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(bytes), n);
                                    return true;
                                },
                                &png, false));
        return png;
    };
    for (int filled : {0, 1}) {
        SCOPED_TRACE(filled);
        std::vector<uint8_t> rgba(16 * 8 * 4, 0);
        for (int y = 2; y <= 4; ++y)
            for (int x = 3; x <= 5; ++x) {
                uint8_t* p = &rgba[(size_t(y) * 16 + size_t(filled * 8 + x)) * 4];
                p[0] = 200, p[3] = 255;
            }
        const std::string name = "half" + std::to_string(filled) + ".png";
        WriteAll(m_game + name, encoded(rgba));
        HttpFreeAllRequests();
        const int32_t index = Index(Call("sprite_add_ext", {S(name.c_str()), R(2), R(0), R(0), R(false)}));
        ASSERT_GE(index, 0);
        Finish();
        const CSprite* s = Sprite_Data(index);
        ASSERT_EQ(s->i_numb, 2);
        EXPECT_EQ((std::vector<float>{s->i_bbox.left, s->i_bbox.top, s->i_bbox.right, s->i_bbox.bottom}),
                  (std::vector<float>{3, 2, 5, 4}));
    }
}

// A negative frame count reaches the request as none; the decoder cuts one frame of
// the whole width, and the sprite holds that one frame.
TEST_F(SpriteImagesAsync, AStripOfNoFramesLoadsAsOneFrameOfTheWholeWidth)
{
    const Png png = DecodePng(ReadAll(kData + "sparse.png"));
    ASSERT_TRUE(png.ok);
    for (int frames : {-1, -5}) {
        SCOPED_TRACE(frames);
        HttpFreeAllRequests();
        const int32_t index = Index(Call("sprite_add_ext", {S("sparse.png"), R(frames), R(0), R(0), R(false)}));
        ASSERT_GE(index, 0);
        Finish();
        const CSprite* s = Sprite_Data(index);
        EXPECT_EQ(s->i_numb, 1);
        EXPECT_EQ(s->i_width, png.width);
        EXPECT_EQ(s->i_height, png.height);
        ASSERT_EQ(s->i_tpe.size(), 1u);
        EXPECT_EQ(Call("sprite_get_number", {SpriteRef(index)}).val, 1.0);
    }
}

TEST_F(SpriteImagesAsync, MissingFilesAndUndecodableDataReportByEvent)
{
    WriteAll(m_game + "text.png", "not an image at all");
    const int32_t before = Sprite_Number();
    EXPECT_EQ(Index(Call("sprite_add_ext", {S("missing.png"), R(1), R(0), R(0), R(false)})), -1);
    EXPECT_EQ(Sprite_Number(), before);
    std::vector<CDS_Map*> events = ImageEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(MapText(events[0], "filename"), "missing.png");
    EXPECT_EQ(MapNumber(events[0], "id"), -1);
    EXPECT_EQ(MapNumber(events[0], "http_status"), 0);
    EXPECT_EQ(MapNumber(events[0], "status"), -3);

    HttpFreeAllRequests();
    const int32_t index = Index(Call("sprite_add_ext", {S("text.png"), R(1), R(0), R(0), R(false)}));
    ASSERT_GE(index, 0);
    Finish();
    events = ImageEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(MapNumber(events[0], "id"), index);
    EXPECT_EQ(MapNumber(events[0], "status"), -5);
}

TEST_F(SpriteImagesAsync, SkeletonFilesAreReadAndReportedByEvent)
{
    for (const char* name : {"hero.json", "hero.atlas", "hero.png"})
        WriteAll(m_game + name, ReadAll(std::string(TW_TEST_DATA) + "/skeleton/" + name));
    HttpFreeAllRequests();
    const int32_t index = Index(Call("sprite_add_ext", {S("hero.json"), R(1), R(0), R(0), R(false)}));
    ASSERT_GE(index, 0);
    Finish();
    const std::vector<CDS_Map*> events = ImageEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(MapText(events[0], "filename"), "hero.json");
    EXPECT_EQ(MapNumber(events[0], "status"), 0);
    const CSprite* s = Sprite_Data(index);
    EXPECT_EQ(s->i_kind, SPRITE_KIND_SKELETON);
    ASSERT_NE(s->i_skeleton, nullptr);
    EXPECT_TRUE(s->i_skeleton->HasData());
}

TEST_F(SpriteImagesAsync, SpritesLoadedInTheBackgroundTakeMergesAndAlpha)
{
    const int32_t merged = Index(Call("sprite_add_ext", {S("sparse.png"), R(3), R(0), R(0), R(false)}));
    const int32_t alpha = Index(Call("sprite_add_ext", {S("sparse.png"), R(3), R(0), R(0), R(false)}));
    Finish();
    const int32_t small = Add("strip.gif", 2);
    const int32_t jpeg = Add("strip.jpg", 2);

    // No frame bitmaps: the merge copies the other's textures and entries.
    Call("sprite_merge", {SpriteRef(merged), SpriteRef(small)});
    const CSprite* m = Sprite_Data(merged);
    const CSprite* o = Sprite_Data(small);
    ASSERT_EQ(m->i_numb, 5);
    ASSERT_EQ(m->i_tpe.size(), 5u);
    ASSERT_EQ(m->i_textures.size(), 3u);
    EXPECT_TRUE(m->i_bitmaps.empty());
    for (int f = 0; f < 2; ++f) {
        const int32_t copy = m->i_textures[size_t(f) + 1];
        EXPECT_NE(copy, o->i_textures[size_t(f)]);
        EXPECT_EQ(m->i_tpe[size_t(f) + 3]->tp, copy);
        RTexture* e = GR_Texture_Get(copy);
        ASSERT_NE(e, nullptr);
        unsigned char* pixels = Graphics::Texture_GrabRect(e->pTexture, 0, 0, 4, 3);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(reinterpret_cast<uint32_t*>(pixels), reinterpret_cast<uint32_t*>(pixels) + 12),
                  Pixels(o->i_bitmaps[size_t(f)]));
        MemoryManager::Free(pixels);
    }

    // Merged into itself: copies of its own textures and entries follow its five frames.
    const std::vector<int32_t> before = m->i_textures;
    const std::vector<QFTPageEntry> entries = [&] {
        std::vector<QFTPageEntry> v;
        for (const QFTPageEntry* e : m->i_tpe) v.push_back(*e);
        return v;
    }();
    Call("sprite_merge", {SpriteRef(merged), SpriteRef(merged)});
    ASSERT_EQ(m->i_numb, 10);
    ASSERT_EQ(m->i_tpe.size(), 10u);
    ASSERT_EQ(m->i_textures.size(), 6u);
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(m->i_textures[t], before[t]);
        EXPECT_NE(m->i_textures[t + 3], before[t]);
    }
    for (size_t f = 0; f < 5; ++f) {
        const QFTPageEntry* e = m->i_tpe[f + 5];
        EXPECT_NE(e, m->i_tpe[f]);
        EXPECT_EQ(e->x, entries[f].x);
        EXPECT_EQ(e->cropWidth, entries[f].cropWidth);
        EXPECT_EQ(e->xOffset, entries[f].xOffset);
        const size_t source = size_t(std::find(before.begin(), before.end(), entries[f].tp) - before.begin());
        ASSERT_LT(source, 3u);
        EXPECT_EQ(e->tp, m->i_textures[source + 3]) << f;
    }

    // Alpha: the frames are read back from the texture first.
    const StripCase& sparse = *std::find_if(std::begin(kStripCases), std::end(kStripCases),
                                            [](const StripCase& c) { return std::strcmp(c.file, "sparse.png") == 0; });
    Call("sprite_set_alpha_from_sprite", {SpriteRef(alpha), SpriteRef(jpeg)});
    const CSprite* a = Sprite_Data(alpha);
    ASSERT_EQ(a->i_bitmaps.size(), 3u);
    EXPECT_EQ(a->i_textures.size(), 3u);
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 20; ++i) {
            const uint32_t old = sparse.pixels[f * 20 + i];
            const uint32_t o2 = Sprite_Data(jpeg)->i_bitmaps[size_t(f % 2)]->pixels[(i / 4) * 6 + i % 4];
            const uint32_t bright = ((o2 & 255) + (o2 >> 8 & 255) + (o2 >> 16 & 255)) / 3;
            EXPECT_EQ(a->i_bitmaps[size_t(f)]->pixels[i] >> 24, std::min(old >> 24, bright)) << f << ": " << i;
        }
}

// The finished record of a web fetch, taken off the request list once the transfer
// has ended (each pass steps the records, as the game step's asynchronous stage does).
HTTP_REQ_CONTEXT* AwaitFetch()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            HTTP_AutoMutex hold;
            for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->m_pNext) {
                if ((*link)->m_pStep != nullptr) (*link)->m_pStep(*link);
                if ((*link)->m_status == HTTP_STATUS_COMPLETE) {
                    HTTP_REQ_CONTEXT* record = *link;
                    *link = record->m_pNext;
                    return record;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
}

TEST_F(SpriteImagesAsync, AWebAddressGivesAnEmptySpriteAtOnceAndIsFilledByTheReply)
{
    WriteAll(m_game + "www/pic.png", ReadAll(kData + "sparse.png"));
    WriteAll(m_game + "www/notes.png", "plain text, not an image");
    HttpServer server(m_game + "www");
    ASSERT_GT(server.Port(), 0) << "http.server did not start";
    struct Case {
        std::string url;
        bool replace;
        int httpStatus, status, frames;
    };
    const Case cases[] = {
        {server.Url("pic.png"), false, 200, 0, 3},
        {server.Url("pic.png"), true, 200, 0, 3},
        {server.Url("missing.png"), false, 404, 0, 0},   // an error page is data, but no image
        {server.Url("notes.png"), false, 200, -5, 0},    // a reply that is no image: not decoded
        {"http://127.0.0.1:1/pic.png", false, 0, 0, 0},  // nothing listens: the data is the error's description
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + (c.replace ? " replaced" : ""));
        int32_t index = Sprite_AddEmpty(nullptr);
        if (c.replace) {
            const QFRValue pending = Call("sprite_replace", {SpriteRef(index), S(c.url), R(3), R(0), R(0), R(0), R(0)});
            EXPECT_EQ(pending.Kind(), VALUE_REF);
            EXPECT_EQ(RefIndex(pending), 0);
        } else {
            index = Add(c.url.c_str(), 3);
            ASSERT_GE(index, 0);
            EXPECT_EQ(Sprite_Name(index), "__newsprite" + std::to_string(index));
        }
        EXPECT_EQ(Sprite_Data(index)->i_numb, 0) << "empty until the reply";
        HTTP_REQ_CONTEXT* record = AwaitFetch();
        ASSERT_NE(record, nullptr);
        int32_t map = -1;
        EXPECT_EQ(record->m_pProcess(record, record->m_pUserData, &map), 60);
        HttpDestroyRequest(record);
        CDS_Map* event = GetDsMap(map);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(MapText(event, "filename"), c.url);
        EXPECT_EQ(MapNumber(event, "id"), index);
        EXPECT_EQ(MapNumber(event, "http_status"), c.httpStatus);
        EXPECT_EQ(MapNumber(event, "status"), c.status);
        DestroyDsMap(map, true);
        EXPECT_EQ(Sprite_Data(index)->i_numb, c.frames);
        EXPECT_EQ(Sprite_Data(index)->i_width, c.frames > 0 ? 4 : 1);
    }
    // sprite_add_ext: the fetch ends as a record of the asynchronous stage, whose
    // clean-up frees the block holding the request id (the leak check sees it otherwise).
    struct ExtCase {
        std::string url;
        int status, frames;
    };
    const ExtCase extCases[] = {
        {server.Url("pic.png"), 0, 3},
        {server.Url("missing.png"), -4, 0},       // a status other than 200: nothing to decode
        {"http://127.0.0.1:1/pic.png", -4, 0},    // nothing listens: no data at all
    };
    for (const ExtCase& c : extCases) {
        SCOPED_TRACE(c.url);
        HttpFreeAllRequests();
        const int32_t index = Index(Call("sprite_add_ext", {S(c.url), R(3), R(0), R(0), R(false)}));
        ASSERT_GE(index, 0);
        HTTP_REQ_CONTEXT* record = AwaitFetch();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_pProcess, &ASYNCFunc_SpriteAddAsync);
        EXPECT_EQ(record->m_pCleanup, &ASYNCFunc_SpriteAddAsyncCleanup);
        int32_t map = -1;
        EXPECT_EQ(record->m_pProcess(record, record->m_pUserData, &map), -1) << "no event of its own";
        EXPECT_EQ(map, -1);
        HttpDestroyRequest(record);
        Finish();
        const std::vector<CDS_Map*> events = ImageEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(MapNumber(events[0], "id"), index);
        EXPECT_EQ(MapNumber(events[0], "status"), c.status);
        EXPECT_EQ(Sprite_Data(index)->i_numb, c.frames);
    }
}

// A web sprite's fetch is a request of the HTTP layer made at the call: it takes the next
// request id there and then, whichever add starts it, and it gives up after the connect
// time-out the scripts set, on a server that takes the connection and never answers.
TEST_F(SpriteImagesAsync, WebFetchesAreRequestsMadeAtTheCallWithTheConnectTimeOut)
{
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/pic.png";
    const int32_t savedTimeout = g_httpConnectTimeout;
    g_httpConnectTimeout = 1;                     // a whole second for the transfer
    const struct {
        const char* builtin;
        PFN_HTTP_PROCESS process;
    } cases[] = {{"sprite_add", &ASYNCFunc_SpriteAdd}, {"sprite_add_ext", &ASYNCFunc_SpriteAddAsync}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builtin);
        HttpFreeAllRequests();
        const int32_t id = HttpNextRequestId();
        const int32_t index = Index(std::strcmp(c.builtin, "sprite_add") == 0
                                        ? Call("sprite_add", {S(url), R(1), R(0), R(0), R(0), R(0)})
                                        : Call("sprite_add_ext", {S(url), R(1), R(0), R(0), R(false)}));
        ASSERT_GE(index, 0);
        EXPECT_EQ(HttpNextRequestId(), id + 1) << "the fetch took the next id at the call";
        {
            HTTP_AutoMutex hold;
            ASSERT_NE(g_pHttpHead, nullptr);
            EXPECT_EQ(g_pHttpHead->m_id, id);
            EXPECT_EQ(g_pHttpHead->m_pProcess, c.process);
            EXPECT_STREQ(g_pHttpHead->m_pURL, url.c_str());
        }
        const auto start = std::chrono::steady_clock::now();
        HTTP_REQ_CONTEXT* record = AwaitFetch();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_NE(record, nullptr);
        EXPECT_LT(seconds, 15.0) << "ended by the script's time-out, not the transfer's default";
        EXPECT_EQ(record->m_id, id);
        EXPECT_EQ(record->m_succeeded, 0);
        int32_t map = -1;
        record->m_pProcess(record, record->m_pUserData, &map);
        if (map >= 0) DestroyDsMap(map, true);
        HttpDestroyRequest(record);
        Finish();
    }
    g_httpConnectTimeout = savedTimeout;
    close(silent);
}

// ---------------------------------------------------------------- surfaces

TEST_F(SpriteImages, SurfaceRectanglesBecomeFramesAsGLHoldsThem)
{
    const int32_t s = PaintedSurface(12, 8, 0x40204060u, 2, 1, 7, 5, 0xFF0000FFu);
    const int32_t before = Sprite_Number();
    // No size, or a surface that gives no pixels (one that does not exist): no sprite.
    const struct {
        int32_t surface, w, h;
    } refused[] = {{s, 0, 4}, {s, 4, 0}, {s, -3, 4}, {s + 50, 4, 4}};
    for (const auto& c : refused) {
        const QFRValue r = Call("sprite_create_from_surface",
                                {SurfaceRef(c.surface), R(0), R(0), R(c.w), R(c.h), R(0), R(0), R(0), R(0)});
        EXPECT_EQ(r.Kind(), VALUE_REF);
        EXPECT_EQ(RefIndex(r), -1);
        EXPECT_EQ(Sprite_Number(), before) << "no sprite is added";
    }

    const int32_t index =
        Index(Call("sprite_create_from_surface", {SurfaceRef(s), R(1), R(2), R(6), R(4), R(0), R(0), R(3), R(1)}));
    const CSprite* sprite = Sprite_Data(index);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->i_numb, 1);
    EXPECT_EQ(sprite->i_width, 6);
    EXPECT_EQ(sprite->i_height, 4);
    EXPECT_EQ(sprite->i_xorig, 3);
    EXPECT_EQ(sprite->i_colkind, COLKIND_PRECISE);
    EXPECT_EQ(Pixels(sprite->i_bitmaps[0]), ReadSurface(s, 1, 2, 6, 4)) << "alpha is kept without background removal";

    // A second frame of another size is stretched to the sprite's.
    Call("sprite_add_from_surface", {SpriteRef(index), SurfaceRef(s), R(0), R(0), R(12), R(8), R(0), R(0)});
    ASSERT_EQ(sprite->i_numb, 2);
    CBitmap32 whole(sprite->i_bitmaps[1]);
    const std::vector<uint32_t> read = ReadSurface(s, 0, 0, 12, 8);
    ASSERT_EQ(whole.width, 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(whole.pixels[y * 6 + x], read[size_t(y * 2) * 12 + size_t(x * 2)]);
    EXPECT_EQ(sprite->i_textures.size(), 2u);
    EXPECT_EQ(sprite->i_tpe.size(), 2u);

    // Removing the background makes the clear colour (the bottom-left pixel) transparent.
    const int32_t cut =
        Index(Call("sprite_create_from_surface", {SurfaceRef(s), R(0), R(0), R(12), R(8), R(1), R(0), R(0), R(0)}));
    const CSprite* c = Sprite_Data(cut);
    EXPECT_EQ(c->i_bitmaps[0]->pixels[0] >> 24, 0u);
    EXPECT_EQ(c->i_bitmaps[0]->pixels[3 * 12 + 4], 0xFF0000FFu);
    EXPECT_EQ((std::vector<float>{c->i_bbox.left, c->i_bbox.top, c->i_bbox.right, c->i_bbox.bottom}),
              (std::vector<float>{2, 1, 6, 4}));
}

TEST_F(SpriteImages, ErrorTextsOfSurfaceFramesMergesAndAlpha)
{
    const int32_t s = PaintedSurface(4, 4, 0xFF000000u, 0, 0, 2, 2, 0xFFFFFFFFu);
    const int32_t game = Sprite_AddEmpty(nullptr);
    CSprite* fromData = Sprite_Data(game);
    fromData->i_numb = 1;
    fromData->i_fromdata = true;
    static QFTPageEntry page{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, -1};
    fromData->i_tpe.push_back(&page);           // a frame on the game data's pages
    const int32_t loaded = Add("strip.png", 3);
    const int32_t vector = Sprite_AddEmpty(nullptr);
    Sprite_Data(vector)->i_kind = SPRITE_KIND_VECTOR;
    const int32_t skeleton = Sprite_AddEmpty(nullptr);
    Sprite_Data(skeleton)->i_kind = SPRITE_KIND_SKELETON;
    const int32_t frameless = Sprite_AddEmpty(nullptr);   // such as one still loading
    const int32_t partial = Sprite_AddEmpty(nullptr);     // two frames, only one in memory
    Sprite_Data(partial)->i_numb = 2;
    Sprite_Data(partial)->i_bitmaps.push_back(new CBitmap32(4, 4, 0xFFFFFFFFu));

    struct Case {
        const char* builtin;
        std::vector<QFRValue> args;
        const char* error;
    };
    const Case cases[] = {
        {"sprite_add_from_surface", {SpriteRef(game), SurfaceRef(s), R(0), R(0), R(2), R(2), R(0), R(0)},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"sprite_add_from_surface", {SpriteRef(frameless), SurfaceRef(s), R(0), R(0), R(2), R(2), R(0), R(0)},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"sprite_add_from_surface", {SpriteRef(partial), SurfaceRef(s), R(0), R(0), R(2), R(2), R(0), R(0)},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"sprite_add_from_surface", {SpriteRef(vector), SurfaceRef(s), R(0), R(0), R(2), R(2), R(0), R(0)},
         "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_merge", {SpriteRef(game), SpriteRef(loaded)},
         "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically"},
        {"sprite_merge", {SpriteRef(vector), SpriteRef(loaded)},
         "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {SpriteRef(loaded), SpriteRef(vector)},
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge", {SpriteRef(skeleton), SpriteRef(loaded)},
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge", {SpriteRef(loaded), SpriteRef(skeleton)},
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_assign", {SpriteRef(loaded), SpriteRef(vector)},
         "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {SpriteRef(game), SpriteRef(loaded)},
         "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", {SpriteRef(loaded), SpriteRef(game)},
         "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", {SpriteRef(vector), SpriteRef(loaded)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {SpriteRef(loaded), SpriteRef(skeleton)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
        {"sprite_save", {SpriteRef(vector), R(0), S("v.png")}, "sprite_save: not supported for vector sprites"},
        {"sprite_save_strip", {SpriteRef(vector), S("v.png")}, "sprite_save_strip: not supported for vector sprites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        const std::string report = errors.During([&] { Call(c.builtin, c.args); });
        EXPECT_NE(report.find(c.error), std::string::npos) << report;
    }
    EXPECT_EQ(Sprite_Data(loaded)->i_numb, 3) << "nothing was merged into the loaded sprite";
    EXPECT_EQ(Sprite_Data(frameless)->i_numb, 0) << "the frameless sprite took no frame";
    fromData->i_tpe.clear();
}

// ---------------------------------------------------------------- other sprites

TEST_F(SpriteImages, MergedFramesAreStretchedToTheDestination)
{
    const int32_t big = Add("sparse.png", 3);        // 4 x 5 frames
    const int32_t small = Add("strip.gif", 2);       // 4 x 3 frames
    const std::vector<uint32_t> smallFrame = Pixels(Sprite_Data(small)->i_bitmaps[1]);
    Call("sprite_merge", {SpriteRef(big), SpriteRef(small)});
    const CSprite* s = Sprite_Data(big);
    ASSERT_EQ(s->i_numb, 5);
    ASSERT_EQ(s->i_bitmaps.size(), 5u);
    EXPECT_EQ(s->i_textures.size(), 5u);
    EXPECT_EQ(s->i_tpe.size(), 5u);
    const CBitmap32* added = s->i_bitmaps[4];
    ASSERT_EQ(added->width, 4);
    ASSERT_EQ(added->height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(added->pixels[y * 4 + x], smallFrame[size_t(y * 3 / 5) * 4 + size_t(x)]);

    // Merging into an empty sprite takes the source's size and frames.
    const int32_t empty = Sprite_AddEmpty(nullptr);
    Call("sprite_merge", {SpriteRef(empty), SpriteRef(small)});
    EXPECT_EQ(Sprite_Data(empty)->i_numb, 2);
    EXPECT_EQ(Sprite_Data(empty)->i_width, 4);
    EXPECT_EQ(Pixels(Sprite_Data(empty)->i_bitmaps[1]), smallFrame);

    // Merged into itself, a sprite appends copies of the frames it had.
    const std::vector<uint32_t> first = Pixels(Sprite_Data(small)->i_bitmaps[0]);
    Call("sprite_merge", {SpriteRef(small), SpriteRef(small)});
    const CSprite* self = Sprite_Data(small);
    ASSERT_EQ(self->i_numb, 4);
    ASSERT_EQ(self->i_bitmaps.size(), 4u);
    EXPECT_EQ(self->i_textures.size(), 4u);
    EXPECT_EQ(self->i_tpe.size(), 4u);
    EXPECT_NE(self->i_bitmaps[2], self->i_bitmaps[0]);
    EXPECT_EQ(Pixels(self->i_bitmaps[2]), first);
    EXPECT_EQ(Pixels(self->i_bitmaps[3]), smallFrame);
}

TEST_F(SpriteImages, AFramelessGameDataSpriteTakesTheSizeBeforeItsMergeIsRefused)
{
    const int32_t loaded = Add("sparse.png", 3);     // 4 x 5 frames
    const int32_t game = Sprite_AddEmpty(nullptr);
    CSprite* fromData = Sprite_Data(game);
    fromData->i_fromdata = true;
    ASSERT_EQ(fromData->i_numb, 0);
    const std::string report = errors.During([&] { Call("sprite_merge", {SpriteRef(game), SpriteRef(loaded)}); });
    EXPECT_NE(report.find("sprite_merge() requires the destination sprite to have been either duplicated or loaded "
                          "dynamically"),
              std::string::npos)
        << report;
    EXPECT_EQ(fromData->i_numb, 0) << "no frame was merged";
    EXPECT_EQ(fromData->i_width, 4);
    EXPECT_EQ(fromData->i_height, 5);
}

TEST_F(SpriteImages, AlphaComesFromTheOtherSpritesBrightness)
{
    const int32_t target = Add("strip.jpg", 2);       // opaque, 6 x 5 frames
    const int32_t source = Add("sparse.png", 3);      // 4 x 5 frames
    std::vector<std::vector<uint32_t>> before;
    for (CBitmap32* b : Sprite_Data(target)->i_bitmaps) before.push_back(Pixels(b));
    Call("sprite_set_alpha_from_sprite", {SpriteRef(target), SpriteRef(source)});
    const CSprite* t = Sprite_Data(target);
    const CSprite* src = Sprite_Data(source);
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint32_t old = before[size_t(f)][size_t(y * 6 + x)];
                uint32_t alpha = old >> 24;
                if (x < 4) {
                    const uint32_t o = src->i_bitmaps[size_t(f)]->pixels[y * 4 + x];
                    alpha = std::min(alpha, ((o & 255) + (o >> 8 & 255) + (o >> 16 & 255)) / 3);
                }
                EXPECT_EQ(t->i_bitmaps[size_t(f)]->pixels[y * 6 + x], (old & 0xFFFFFFu) | alpha << 24)
                    << f << ": " << x << "," << y;
            }
}

TEST_F(SpriteImages, SavedSpritesDecodeToTheirFrames)
{
    const int32_t index = Add("sparse.png", 3);
    const CSprite* s = Sprite_Data(index);
    Call("sprite_save", {SpriteRef(index), R(2), S("one/frame.png")});
    const Png frame = DecodePng(ReadAll(m_save + "one/frame.png"));
    ASSERT_TRUE(frame.ok);
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(frame.height, 5);
    EXPECT_EQ(PixelsOf(frame), Pixels(s->i_bitmaps[2]));

    Call("sprite_save_strip", {SpriteRef(index), S("strip.png")});
    const Png png = DecodePng(ReadAll(m_save + "strip.png"));
    ASSERT_TRUE(png.ok);
    const std::vector<uint32_t> strip = PixelsOf(png);
    ASSERT_EQ(png.width, 12);
    ASSERT_EQ(png.height, 5);
    // The source strip was 12 wide: the frames side by side give it back.
    const StripCase& sparse = *std::find_if(std::begin(kStripCases), std::end(kStripCases),
                                            [](const StripCase& c) { return std::strcmp(c.file, "sparse.png") == 0; });
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(strip[size_t(y) * 12 + size_t(k * 4 + x)], sparse.pixels[(k * 5 + y) * 4 + x]);

    // A frame outside the sprite, or a sprite without frames in memory, writes nothing.
    for (int bad : {3, -1}) {
        OutputCapture::Clear();
        Call("sprite_save", {SpriteRef(index), R(bad), S("bad.png")});
        EXPECT_NE(OutputCapture::Text().find("sprite_save() failed - no bitmap data available\n"), std::string::npos);
    }
    const int32_t empty = Sprite_AddEmpty(nullptr);
    Sprite_Data(empty)->i_numb = 1;
    OutputCapture::Clear();
    Call("sprite_save_strip", {SpriteRef(empty), S("bad.png")});
    EXPECT_NE(OutputCapture::Text().find("sprite_save_strip() failed - Missing bitmap data\n"), std::string::npos);
    EXPECT_EQ(ReadAll(m_save + "bad.png"), "");
}

}  // namespace
