// Surface, screen-capture, display and window built-ins called by name on Mesa:
// surfaces through the target stack, pixels by format, PNG files decoded by libpng
// against the pixels GL reads back, the script-facing errors, and the display and
// window settings.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/display_builtins.h"
#include "builtins/screen_capture.h"
#include "builtins/surface_builtins.h"
#include "builtins/window_functions.h"
#include "core/debug_tags.h"
#include "core/file_paths.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "draw/camera_cache.h"
#include "draw/draw_state.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "platform/os/display_size.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "script/code_error.h"
#include "support/png_decode.h"
#include "support/save_area.h"
#include "surfacebuiltins/rows_once.h"

namespace {

#include "data/surfacebuiltins/stretch_reference.inc"

// The tests build surfaces with Create, fill them through Paint, call a built-in by name and
// compare what it read, copied or wrote with Expected, which works out the same picture on the
// CPU. The fixture gives them a small window framebuffer, a target stack and a throwaway save
// folder, and TearDown undoes the global state in an order that depends on the stack being empty
// first. Colours travel as 0xAABBGGRR throughout, so pixel bytes, script numbers and rectangle
// colours can be compared directly.
QFRValue Ref(int32_t id) { return V(MakeRef(REF_SURFACE, id)); }

QFRValue Undefined()
{
    QFRValue v;
    SetUndefined(&v);
    return v;
}

// Rows of the bound framebuffer as glReadPixels gives them (bottom row first).
std::vector<uint8_t> ReadBack(int x, int y, int w, int h)
{
    // Widening w first keeps the product in size_t. Rows of four-byte pixels are already multiples
    // of GL's default four-byte pack alignment, so no padding enters the array.
    std::vector<uint8_t> out(size_t(w) * h * 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// The upper bounds are exclusive: {4, 5, 9, 8} covers columns 4 to 8 and rows 5 to 7, which is 5
// by 3 pixels.
struct Rect {
    int x0, y0, x1, y1;
    uint32_t colour;                              // 0xAABBGGRR
};

// The colour the rectangles give at (x, y), y down.
uint32_t Expected(uint32_t clear, const std::vector<Rect>& rects, int x, int y)
{
    // The last rectangle holding the point wins, which matches opaque rectangles painted in list
    // order. A point in none of them keeps the clear colour.
    uint32_t c = clear;
    for (const Rect& r : rects)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) c = r.colour;
    return c;
}

// The scene fits a 12 by 8 surface and is lopsided on purpose of comparison: a full-width band at
// the top only and two blocks low down and right of centre, so a flipped or shifted image does not
// match. The third block and the clear colour are translucent, so a lost alpha shows too.
const std::vector<Rect> kScene = {{0, 0, 12, 3, 0xFF0000FFu}, {4, 5, 9, 8, 0xFF00FF00u}, {10, 6, 12, 8, 0x80FF0000u}};
constexpr uint32_t kSceneClear = 0x40204060u;

// The PNG holds the scene's rectangle at (x0, y0) of the given size.
void ExpectScenePart(const Png& png, int x0, int y0, int w, int h)
{
    // A failed ASSERT leaves only this helper, not the test that called it. Its use here is to
    // keep the loops below from indexing pixels that a failed decode or a wrong size would not
    // provide.
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, w);
    ASSERT_EQ(png.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Copying the R, G, B, A bytes into an integer gives 0xAABBGGRR on a little-endian
            // machine, the layout of the expected colours.
            uint32_t p;
            std::memcpy(&p, &png.rgba[(size_t(y) * w + x) * 4], 4);
            EXPECT_EQ(p, Expected(kSceneClear, kScene, x0 + x, y0 + y)) << x << "," << y;
        }
}

// A GL context, the texture table, the target stack and a save area of the test's own.
class SurfaceBuiltins : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        // The rows are registered after the base class's suite set-up, and once per program, so a
        // second suite using them adds nothing.
        GLBatch::SetUpTestSuite();
        RegisterRowsOnce();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        // The base set-up may have skipped the test. Nothing below may run then, and TearDown
        // likewise returns early on a skip, so it does not undo state that was never set up.
        if (IsSkipped()) return;
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/surface_builtins.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        // The trailing slash matters, because Saved appends the file name directly. This is the
        // folder in which the tests look for files the built-ins write.
        m_save = m_root + "/data/pelmont/";
        mkdir((m_root + "/game").c_str(), 0777);
        m_paths.Point(m_root + "/game/game.ios", m_root + "/game/", m_root + "/data");
        MakeGlobalRoot();
        GetOpenGLInfo();
        InitTextureResources();
        initRenderBufferStack();
        g_RenderTargetActive = 1;
        // The device size is kept before the next lines replace it with the small test window's
        // size; TearDown puts it back.
        m_deviceWidth = g_DeviceWidth;
        m_deviceHeight = g_DeviceHeight;
        g_DeviceWidth = g_DeviceHeight = kSize;
        // With no surface as target, drawing and reading go to the entry that is current here.
        // Pointing it at the fixture's framebuffer lets the window tests clear that framebuffer
        // with plain GL and expect the built-ins to see the result.
        currentRenderBufferEntry()->framebuffer = int32_t(m_framebuffer);
        // View port and camera are set to the same square, so script coordinates map one to one
        // onto window pixels.
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        UpdateDefaultCamera(0, 0, kSize, kSize, 0);
        g_currSurfID = 0;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        while (StackSP > 0) QFTWS_surface_reset_target();
        // The loop above has popped each target a failed test may have left behind, so no surface
        // is freed while it is still on the stack.
        GR_Surface_FreeAll();
        // The depth test switches depth buffers off for new surfaces. Without this, later tests
        // that need a depth texture would depend on the order in which tests run.
        g_createsurfacedepthbuffers = true;
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        FreeTextureResources();
        g_DeviceWidth = m_deviceWidth;
        g_DeviceHeight = m_deviceHeight;
        FreeEveryObject();
        // The game paths go back to their former values before the folder they pointed into is
        // deleted.
        m_paths.Restore();
        iDeleteDirectory(m_root.c_str());
        GLBatch::TearDown();
    }

    // Fills a surface through surface_set_target: the clear colour, then opaque rectangles
    // in the surface's own coordinates (y down).
    static void Paint(int32_t id, uint32_t clear, const std::vector<Rect>& rects)
    {
        // Pushing the surface makes it the framebuffer for the clear and the vertices that follow.
        // The ASSERT returns from Paint alone, so a caller goes on with an unpainted surface and
        // fails in its own comparisons.
        ASSERT_EQ(Call("surface_set_target", {Ref(id)}).val, 1.0);
        // The lowest byte is red. 0x40204060 becomes red 0x60, green 0x40, blue 0x20 and alpha
        // 0x40, each divided by 255.
        glClearColor((clear & 0xFF) / 255.0f, (clear >> 8 & 0xFF) / 255.0f, (clear >> 16 & 0xFF) / 255.0f,
                     (clear >> 24) / 255.0f);
        // This clear goes straight to GL, while the vertices below are only queued in the batch,
        // so the rectangles end up on top of it.
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Rect& r : rects) {
            const float x0 = float(r.x0), y0 = float(r.y0), x1 = float(r.x1), y1 = float(r.y1);
            // Six vertices of 16 bytes, three floats and a packed colour each, make the two
            // triangles of one rectangle. They share the diagonal from (x1, y0) to (x0, y1).
            auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 6));
            v[0] = {x0, y0, 0, r.colour};
            v[1] = {x1, y0, 0, r.colour};
            v[2] = {x0, y1, 0, r.colour};
            v[3] = {x1, y0, 0, r.colour};
            v[4] = {x1, y1, 0, r.colour};
            v[5] = {x0, y1, 0, r.colour};
        }
        ASSERT_EQ(Call("surface_reset_target", {}).val, 1.0);
    }
    int32_t Create(int w, int h, int format = 6)
    {
        const QFRValue s = Call("surface_create", {R(w), R(h), R(format)});
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(s.Kind(), VALUE_REF);
        return RefIndex(s);
    }
    // The tests take an empty result to mean that no file was written, and compare with "" for
    // saves that must be refused or have nothing to save.
    std::string Saved(const char* name) { return ReadAll(m_save + name); }

    ErrorCapture errors;
    std::string m_root, m_save;
    int32_t m_deviceWidth = 0, m_deviceHeight = 0;
    GamePathsOverride m_paths;
};


// ---------------------------------------------------------------- creation and the target stack

TEST_F(SurfaceBuiltins, LifeCycleThroughTheTargetStack)
{
    const int32_t s = Create(12, 8);
    EXPECT_EQ(Call("surface_exists", {Ref(s)}).val, 1.0);
    EXPECT_EQ(Call("surface_exists", {R(s)}).val, 1.0);    // a plain id names it too
    EXPECT_EQ(Call("surface_get_width", {Ref(s)}).val, 12.0);
    EXPECT_EQ(Call("surface_get_height", {Ref(s)}).val, 8.0);
    EXPECT_EQ(Call("surface_get_format", {Ref(s)}).val, 6.0);
    // Only the kind is pinned here; the depth test below checks the answer for a surface made
    // without depth.
    EXPECT_EQ(Call("surface_has_depth", {Ref(s)}).Kind(), VALUE_BOOL);
    const QFRValue texture = Call("surface_get_texture", {Ref(s)});
    EXPECT_EQ(texture.Kind(), VALUE_INT64);
    // The texture number comes back as a 64-bit integer, so the comparison reads v64 and not the
    // real in val.
    EXPECT_EQ(texture.v64, GR_Surface_Get_Texture(s));

    // With an empty stack the target is -1, the same answer the call gives again after the reset
    // further down.
    EXPECT_EQ(Call("surface_get_target", {}).val, -1.0);
    EXPECT_EQ(Call("surface_set_target", {Ref(s)}).val, 1.0);
    EXPECT_EQ(Call("surface_get_target", {}).val, double(s));
    EXPECT_EQ(Call("surface_get_target_depth", {}).val, double(s));
    // Slot 0 names the surface just set; slot 4 answers -1, as if nothing were bound there.
    EXPECT_EQ(Call("surface_get_target_ext", {R(0)}).val, double(s));
    EXPECT_EQ(Call("surface_get_target_ext", {R(4)}).val, -1.0);
    // Freeing a current target must report the error and also leave the surface alive, which is
    // why its existence is checked afterwards.
    EXPECT_NE(errors.During([&] { Call("surface_free", {Ref(s)}); })
                  .find("Surface in use via surface_set_target(). It can not be freed until it has been removed "
                        "from the surface stack."),
              std::string::npos);
    EXPECT_TRUE(GR_Surface_Exists(s));
    EXPECT_NE(errors.During([&] { Call("surface_resize", {Ref(s), R(4), R(4)}); })
                  .find("It can not be resized until it has been removed"),
              std::string::npos);
    EXPECT_EQ(Call("surface_reset_target", {}).val, 1.0);
    EXPECT_EQ(Call("surface_get_target", {}).val, -1.0);

    // The same resize that was refused above succeeds once the surface is off the stack, and the
    // id stays valid with the new size.
    EXPECT_EQ(Call("surface_resize", {Ref(s), R(20), R(6)}).val, 1.0);
    EXPECT_EQ(GR_Surface_Get_Width(s), 20);
    EXPECT_EQ(GR_Surface_Get_Height(s), 6);
    // 8192 is accepted as a side length; the error table below shows 8193 refused.
    EXPECT_EQ(Call("surface_resize", {Ref(s), R(8192), R(1)}).val, 1.0);
    EXPECT_EQ(errors.During([&] { Call("surface_free", {Ref(s)}); }), "");
    EXPECT_EQ(Call("surface_exists", {Ref(s)}).val, 0.0);
    // Freeing undefined or a negative id is silent, unlike most uses of a surface that does not
    // exist, so a script may free a variable it never filled.
    EXPECT_EQ(errors.During([&] {
                  Call("surface_free", {Undefined()});
                  Call("surface_free", {R(-1)});
                  EXPECT_EQ(Call("surface_exists", {Undefined()}).val, 0.0);
              }),
              "");
}

// A game not built for debugging tags every creation, resize and free for the
// debugger, the free of a surface the call leaves alone included.
TEST_F(SurfaceBuiltins, SurfaceLifeTagsForTheDebugger)
{
    // The flag is kept and then set to 0, the state in which the tags are recorded. Clearing the
    // tags next makes the count below cover this test's calls alone.
    const uint8_t flags = g_DebugBuild;
    g_DebugBuild = 0;
    Debug_ClearTags();
    const int32_t s = Create(6, 5);
    Call("surface_resize", {Ref(s), R(7), R(3)});
    // As the application surface, s survives the first free, yet that call still leaves its tag.
    // This is why the expected list ends with two identical free entries.
    g_ApplicationSurface = s;
    Call("surface_free", {Ref(s)});
    EXPECT_TRUE(GR_Surface_Exists(s)) << "the application surface stays";
    g_ApplicationSurface = kNoApplicationSurface;
    Call("surface_free", {Ref(s)});
    // The flag is restored before the assertions, so a failure there cannot leak the changed
    // setting into other tests.
    g_DebugBuild = flags;
    const std::string id = std::to_string(s);
    const std::vector<std::string> expected = {"Create 6x5 surface (id " + id + ")", "Resize surface to 7x3 (id " + id + ")",
                                               "Free surface (id " + id + ")", "Free surface (id " + id + ")"};
    // The count has to match before the loop, which uses the tag index to look into the expected
    // list.
    ASSERT_EQ(Debug_TagCount(), int(expected.size()));
    for (int i = 0; i < Debug_TagCount(); ++i) {
        int kind = 0;
        EXPECT_EQ(std::string(Debug_GetTag(i, &kind)), expected[size_t(i)]);
        EXPECT_EQ(kind, 4);
    }
    Debug_ClearTags();
}

// The switch acts on surfaces created after it is set, so the surface is made between the switch
// and the checks.
TEST_F(SurfaceBuiltins, DepthSwitchAndTheApplicationSurfaceResize)
{
    EXPECT_EQ(Call("surface_get_depth_disable", {}).val, 0.0);
    Call("surface_depth_disable", {R(1)});
    EXPECT_EQ(Call("surface_get_depth_disable", {}).val, 1.0);
    const int32_t s = Create(4, 4);
    // A surface without depth reports -1 as its depth texture, again as a 64-bit integer.
    EXPECT_EQ(Call("surface_get_texture_depth", {Ref(s)}).v64, -1);
    EXPECT_FALSE(GR_Surface_Has_Depth(s));

    // The application surface is resized by the next frame, not here.
    g_ApplicationSurface = s;
    // Lowering the flag first makes sure that it is the resize call that raises it.
    g_NewApplicationSize = false;
    // The call reports success although nothing has been resized yet: the request is stored as 320
    // by 224, while the surface itself is still 4 wide three checks later.
    EXPECT_EQ(Call("surface_resize", {Ref(s), R(320), R(224)}).val, 1.0);
    EXPECT_TRUE(g_NewApplicationSize);
    EXPECT_EQ(g_NewApplicationWidth, 320);
    EXPECT_EQ(g_NewApplicationHeight, 224);
    EXPECT_EQ(GR_Surface_Get(s)->m_width, 4);
    // The pending request and the application surface id are globals, so both are withdrawn before
    // the surface goes away in TearDown.
    g_NewApplicationSize = false;
    g_ApplicationSurface = kNoApplicationSurface;
}

TEST_F(SurfaceBuiltins, ScriptFacingErrors)
{
    // The one-channel format is needed by the two save cases, which must be refused for their
    // format and not for a missing surface.
    const int32_t small = Create(4, 4, 12);
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        // Only a part of the report has to match, since the check searches for this text inside
        // whatever else the error prints.
        std::string message;
    } cases[] = {
        {"surface_create", {R(0), R(10)},
         "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {"surface_create", {R(16), R(16), R(7)}, "Surface can't be created with format 7\n"},
        {"surface_create_ext", {R(1), R(1), R(1)}, "surface_create_ext() not supported"},
        {"surface_resize", {Ref(small), R(8193), R(10)}, "Invalid surface dimensions"},
        {"surface_resize", {R(99), R(10), R(10)}, "Surface does not exist"},
        {"surface_has_depth", {R(99)}, "surface_has_depth() - surface does not exist!"},
        {"draw_surface", {R(99), R(0), R(0)}, "Trying to use non-existing surface."},
        {"draw_surface_stretched", {R(99), R(0), R(0), R(4), R(4)}, "Trying to use non-existing surface."},
        {"draw_surface_part", {R(99), R(0), R(0), R(1), R(1), R(0), R(0)}, "Trying to use non-existing surface."},
        {"surface_copy", {R(99), R(0), R(0), Ref(small)}, "Trying to use non-existing surface."},
        // The rectangle lies wholly off the source: the missing destination still counts.
        {"surface_copy_part", {R(99), R(0), R(0), Ref(small), R(500), R(500), R(4), R(4)},
         "Trying to use non-existing surface."},
        {"surface_copy_part", {Ref(small), R(0), R(0), R(99), R(500), R(500), R(4), R(4)},
         "Trying to use non-existing surface."},
        {"surface_getpixel", {R(99), R(0), R(0)}, "Trying to use non-existing surface."},
        {"surface_save", {Ref(small), S("a.png")},
         "F_SurfaceSave: surface format is surface_r8unorm but must be surface_rgba8unorm"},
        {"surface_save_part", {Ref(small), S("a.png"), R(0), R(0), R(1), R(1)},
         "F_SurfaceSavePart: surface format is surface_r8unorm but must be surface_rgba8unorm"},
        {"surface_get_width", {V(MakeRef(REF_BUFFER, 0))},
         "surface_get_width argument 1 incorrect type (buffer) expecting a surface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call runs inside the capture, so the error text is collected and the loop carries
        // on to the next case.
        std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
    // With errors not raised, the failed creation gives real 0.
    g_fSuppressErrors = true;
    // Suppressing errors shows the value a script would get: a real 0, not a surface reference, so
    // code that goes on has a defined result.
    const QFRValue result = Call("surface_create", {R(0), R(10)});
    g_fSuppressErrors = false;
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.val, 0.0);
    // Both refused saves named a.png, so its absence shows the format is checked before a file is
    // written.
    EXPECT_EQ(Saved("a.png"), "");
}

// ---------------------------------------------------------------- pixels

TEST_F(SurfaceBuiltins, PixelsByFormat)
{
    const struct {
        int format;
        uint32_t clear;                           // 0xAABBGGRR given to glClear
        // A case uses either this number or the channel list; an empty list selects the number.
        // The 0 in the array cases is a filler that is not compared.
        double ext;                               // surface_getpixel_ext as a number, or
        std::vector<double> channels;             // as an array
    } cases[] = {
        {6, 0xFF0000FFu, 4278190335.0, {}},
        {6, 0x80402010u, double(0x80402010u), {}},
        {12, 0x000000FFu, 255.0, {}},
        {13, 0x00008040u, double(0x8040), {}},
        {14, 0x80FF0000u, 0, {0.0, 0.0, 1.0, 128 / 255.0}},
        {15, 0x00FF00FFu, 0, {1.0, 0.0, 1.0, 0.0}},
        {10, 0x000000FFu, 0, {1.0, 0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const int32_t s = Create(2, 2, c.format);
        Paint(s, c.clear, {});
        // The surface is a single colour, so one pixel is enough, and (1, 1) is the last one
        // inside a 2 by 2 surface.
        const QFRValue ext = Call("surface_getpixel_ext", {Ref(s), R(1), R(1)});
        const QFRValue plain = Call("surface_getpixel", {Ref(s), R(1), R(1)});
        if (c.channels.empty()) {
            ASSERT_EQ(ext.Kind(), VALUE_REAL);
            EXPECT_EQ(ext.val, c.ext);
            // The plain call drops the alpha byte: 0xFF0000FF reads as 4278190335 with alpha and
            // as 255 without.
            EXPECT_EQ(plain.val, double(uint32_t(c.ext) & 0xFFFFFFu));
        } else {
            ASSERT_EQ(ext.Kind(), VALUE_ARRAY);
            ASSERT_EQ(ext.pArray->length, 4);
            // The tolerance is just over half a step of 1/255, about 0.00196, so rounding in the
            // format's storage passes and a value a whole step off does not.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(ext.pArray->m_Array[i].val, c.channels[i], 2e-3) << i;
            ASSERT_EQ(plain.Kind(), VALUE_ARRAY);
            // In the array formats the plain call leaves out alpha by returning three channels
            // instead of four.
            EXPECT_EQ(plain.pArray->length, 3);
        }
        // Outside the surface nothing is read.
        EXPECT_EQ(Call("surface_getpixel_ext", {Ref(s), R(2), R(0)}).val, 0.0);
        // Column 2 is the first past the right edge and -1 the first past the left. Both give 0,
        // also in the formats that otherwise answer with an array.
        EXPECT_EQ(Call("surface_getpixel_ext", {Ref(s), R(-1), R(0)}).val, 0.0);
    }
}

TEST_F(SurfaceBuiltins, CopiesPlaceTheSourceAtThePosition)
{
    const int32_t source = Create(12, 8);
    Paint(source, kSceneClear, kScene);
    const int32_t destination = Create(16, 16);
    Paint(destination, 0xFF000000u, {});
    // The destination and its position come first, then the source. The part copy below follows
    // that order and ends with the source rectangle, here the 5 by 3 green block at (4, 5).
    Call("surface_copy", {Ref(destination), R(2), R(4), Ref(source)});
    Call("surface_copy_part", {Ref(destination), R(0), R(13), Ref(source), R(4), R(5), R(5), R(3)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t want = 0xFF000000u;
            // The 12 by 8 source at (2, 4) covers columns 2 to 13 and rows 4 to 11, so a
            // destination pixel maps back by subtracting that position.
            if (x >= 2 && x < 14 && y >= 4 && y < 12) want = Expected(kSceneClear, kScene, x - 2, y - 4);
            // The part lands at (0, 13), below the first copy, so neither hides the other.
            // Destination (0, 13) maps back to source (4, 5), the first green pixel.
            if (x < 5 && y >= 13) want = Expected(kSceneClear, kScene, x + 4, y - 13 + 5);
            EXPECT_EQ(uint32_t(Call("surface_getpixel_ext", {Ref(destination), R(x), R(y)}).val), want)
                << x << "," << y;
        }
    // A copy that used the target stack internally must leave it as it was; here that means empty.
    EXPECT_EQ(StackSP, 0);
}

// A source rectangle reaching past the source's left and top edges: the part on the
// surface lands where it would have landed, the rest of the destination stays.
TEST_F(SurfaceBuiltins, APartCopyClippedAtTheSourceKeepsItsPlace)
{
    const int32_t source = Create(12, 8);
    Paint(source, kSceneClear, kScene);
    const int32_t destination = Create(16, 16);
    Paint(destination, 0xFF000000u, {});
    // The rectangle starts two columns left of the source and one row above it, so of its 5 by 3
    // pixels only 3 by 2 exist.
    Call("surface_copy_part", {Ref(destination), R(3), R(6), Ref(source), R(-2), R(-1), R(5), R(3)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t want = 0xFF000000u;
            // The missing two columns and one row shift the visible part from (3, 6) to (5, 7). It
            // fills columns 5 to 7 and rows 7 and 8, beginning with source pixel (0, 0).
            if (x >= 5 && x < 8 && y >= 7 && y < 9) want = Expected(kSceneClear, kScene, x - 5, y - 7);
            EXPECT_EQ(uint32_t(Call("surface_getpixel_ext", {Ref(destination), R(x), R(y)}).val), want)
                << x << "," << y;
        }
}

// ---------------------------------------------------------------- PNG files

TEST_F(SurfaceBuiltins, SurfaceSaveWritesThePixelsGLHolds)
{
    const int32_t s = Create(12, 8);
    Paint(s, kSceneClear, kScene);
    Call("surface_save", {Ref(s), S("shots/whole.png")});
    Call("surface_save_part", {Ref(s), S("part.png"), R(3), R(4), R(6), R(3)});
    // Clipping leaves columns 0 to 11 and rows 6 and 7 of the 40 by 40 request, which is the 12 by
    // 2 image expected below. The next call starts at column 12, just off the surface, and must
    // write no file.
    Call("surface_save_part", {Ref(s), S("clipped.png"), R(-2), R(6), R(40), R(40)});
    Call("surface_save_part", {Ref(s), S("none.png"), R(12), R(0), R(4), R(4)});

    // What GL holds in the surface's framebuffer, row 0 first.
    ASSERT_TRUE(QFTWS_surface_set_target_ext(0, s, -1));
    // Queued drawing has to reach GL before the framebuffer is read directly, or the read could
    // miss it.
    Graphics::Flush();
    // A surface keeps its top row first in GL, so these rows and the PNG's rows run the same way
    // and need no flip, unlike the window's.
    const std::vector<uint8_t> gl = ReadBack(0, 0, 12, 8);
    ASSERT_TRUE(QFTWS_surface_reset_target());

    const struct {
        const char* file;
        int x, y, w, h;
    } cases[] = {{"shots/whole.png", 0, 0, 12, 8}, {"part.png", 3, 4, 6, 3}, {"clipped.png", 0, 6, 12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Png png = DecodePng(Saved(c.file));
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.width, c.w);
        ASSERT_EQ(png.height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t fromPng, fromGl;
                std::memcpy(&fromPng, &png.rgba[(size_t(y) * c.w + x) * 4], 4);
                // The offset adds the part's origin in the 12-wide surface. For part.png the first
                // pixel is (4 * 12 + 3) * 4, byte 204.
                std::memcpy(&fromGl, &gl[(size_t(c.y + y) * 12 + c.x + x) * 4], 4);
                EXPECT_EQ(fromPng, fromGl) << x << "," << y;
                // The comparison with GL tests the save; this one also catches a scene that was
                // painted wrongly, where the file and GL would agree with each other.
                EXPECT_EQ(fromPng, Expected(kSceneClear, kScene, c.x + x, c.y + y)) << x << "," << y;
            }
    }
    EXPECT_EQ(Saved("none.png"), "");
}

TEST_F(SurfaceBuiltins, SurfaceSaveIntoABuffer)
{
    const int32_t s = Create(12, 8);
    Paint(s, kSceneClear, kScene);
    // The buffer starts with 16 bytes and has to grow to hold the file. m_UsedSize, not the
    // allocated size, then marks where the PNG ends.
    const int buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    ASSERT_GE(buffer, 0);
    Call("surface_save", {Ref(s), V(BufferHandle(buffer))});
    IBuffer* b = GetIBuffer(buffer);
    ASSERT_NE(b, nullptr);
    // The bytes are copied into a string for decoding, so the buffer can be freed before the
    // pixels are checked.
    const Png png = DecodePng(std::string(reinterpret_cast<const char*>(b->m_pData), size_t(b->m_UsedSize)));
    FreeIBuffer(buffer);
    ExpectScenePart(png, 0, 0, 12, 8);
    EXPECT_NE(errors.During([&] { Call("surface_save", {Ref(s), R(9999)}); }).find("invalid reference to (buffer)"),
              std::string::npos);
}

// A surface's pixels into a buffer (top row first, at the offset) and back into another
// surface; a buffer too small for the surface writes nothing.
TEST_F(SurfaceBuiltins, BuffersCarryASurfacesPixelsBothWays)
{
    const int32_t s = Create(12, 8), copy = Create(12, 8);
    Paint(s, kSceneClear, kScene);
    Paint(copy, 0xFF000000u, {});
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    const QFRValue handle = V(BufferHandle(buffer));
    Call("buffer_get_surface", {handle, Ref(s), R(4)});
    IBuffer* b = GetIBuffer(buffer);
    // The offset counts towards the used size: 4 bytes skipped plus 12 * 8 * 4 pixel bytes make
    // 388, grown from a buffer of one byte.
    ASSERT_EQ(b->m_UsedSize, 4 + 12 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            uint32_t pixel;
            // The rows are tightly packed. Pixel (11, 7) is number 95, so it starts at 4 + 380 and
            // fills the last four of the 388 bytes.
            std::memcpy(&pixel, b->m_pData + 4 + (y * 12 + x) * 4, 4);
            EXPECT_EQ(pixel, Expected(kSceneClear, kScene, x, y)) << x << "," << y;
        }

    const int small = CreateBuffer(16, eBuffer_Format_Fixed, 1);
    // Sixteen bytes hold four pixels where the surface needs 384 bytes. This goes before the real
    // transfer, while the copy is still plain black, so that a partial write would be noticed.
    Call("buffer_set_surface", {V(BufferHandle(small)), Ref(copy), R(0)});
    EXPECT_EQ(Call("surface_getpixel_ext", {Ref(copy), R(5), R(6)}).val, double(0xFF000000u));
    Call("buffer_set_surface", {handle, Ref(copy), R(4)});
    // The four points take one pixel of each scene colour: red, green, translucent blue and the
    // clear colour.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {5, 6}, {11, 7}, {3, 4}})
        EXPECT_EQ(Call("surface_getpixel_ext", {Ref(copy), R(x), R(y)}).val,
                  double(Expected(kSceneClear, kScene, x, y))) << x << "," << y;

    // The surface here has a well-formed reference to an id that does not exist, so the error is
    // about the surface and names that id.
    EXPECT_NE(errors.During([&] { Call("buffer_get_surface", {handle, Ref(9999), R(0)}); })
                  .find("surface does not exist 9999"),
              std::string::npos);
    FreeIBuffer(small);
    FreeIBuffer(buffer);
}

// Pixels written from a buffer are the surface's content: a surface still waiting for
// its first clear keeps them when it next becomes the target.
TEST_F(SurfaceBuiltins, PixelsFromABufferAreNotClearedByTheNextTarget)
{
    const int32_t s = Create(12, 8), copy = Create(12, 8);
    Paint(s, kSceneClear, kScene);
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    const QFRValue handle = V(BufferHandle(buffer));
    Call("buffer_get_surface", {handle, Ref(s), R(0)});
    Texture* texture = GR_Texture_Get_Surface(GR_Surface_Get_Texture(copy));
    ASSERT_NE(texture, nullptr);
    // The flag is raised by hand to put the texture in the waiting state for certain, whatever
    // creation left there.
    texture->flags |= kTextureNeedsClear;
    Call("buffer_set_surface", {handle, Ref(copy), R(0)});
    // Writing the pixels must drop the pending clear. The set and reset that follow are the moment
    // at which a clear still pending would wipe them.
    EXPECT_EQ(texture->flags & kTextureNeedsClear, 0u);
    ASSERT_EQ(Call("surface_set_target", {Ref(copy)}).val, 1.0);
    ASSERT_EQ(Call("surface_reset_target", {}).val, 1.0);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {5, 6}, {11, 7}, {3, 4}})
        EXPECT_EQ(Call("surface_getpixel_ext", {Ref(copy), R(x), R(y)}).val,
                  double(Expected(kSceneClear, kScene, x, y))) << x << "," << y;

    // Depth values written from a buffer count as the depth texture's content the same way.
    Texture* depth = GR_Texture_Get_Surface(GR_Surface_Get_Texture_Depth(copy));
    // This needs a surface created with depth, so it relies on TearDown turning depth buffers on
    // again after the test that disables them.
    ASSERT_NE(depth, nullptr);
    depth->flags |= kTextureNeedsClear;
    // Depth takes four bytes a pixel here, so 384 bytes are just enough. The values themselves are
    // not checked, only the result and the flag.
    const int values = CreateBuffer(12 * 8 * 4, eBuffer_Format_Fixed, 1);
    EXPECT_EQ(Call("buffer_set_surface_depth", {V(BufferHandle(values)), Ref(copy), R(0)}).val, 1.0);
    EXPECT_EQ(depth->flags & kTextureNeedsClear, 0u);
    FreeIBuffer(values);
    FreeIBuffer(buffer);
}

// The buffer's own surface operations, on buffers no script holds.
TEST_F(SurfaceBuiltins, BufferOperationsMovePixelsAndDepth)
{
    const int32_t s = Create(12, 8), copy = Create(12, 8);
    Paint(s, kSceneClear, kScene);
    Paint(copy, 0xFF000000u, {});
    // These buffers are local objects outside the buffer manager, so they have no handle and are
    // released at the end of the test.
    IBuffer pixels(1, eBuffer_Format_Grow, 1);
    pixels.GetSurface(s);
    ASSERT_EQ(pixels.m_UsedSize, 12 * 8 * 4);
    uint32_t corner;
    // The bottom right pixel lies at byte 380, the last four of the 384, so it is right only if
    // each row before it was stored at full width.
    std::memcpy(&corner, pixels.m_pData + (7 * 12 + 11) * 4, 4);
    EXPECT_EQ(corner, Expected(kSceneClear, kScene, 11, 7));
    pixels.SetSurface(copy, 0);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {5, 6}, {11, 7}, {3, 4}})
        EXPECT_EQ(Call("surface_getpixel_ext", {Ref(copy), R(x), R(y)}).val,
                  double(Expected(kSceneClear, kScene, x, y))) << x << "," << y;

    IBuffer depth(1, eBuffer_Format_Grow, 1);
    EXPECT_TRUE(depth.GetSurfaceDepth(s));
    EXPECT_EQ(depth.m_UsedSize, 12 * 8 * 4);
    // A surface that does not exist is reported through the return value here, where the script
    // call for colour pixels raises an error.
    EXPECT_FALSE(depth.GetSurfaceDepth(9999));
    EXPECT_TRUE(depth.SetSurfaceDepth(copy, 0));
    IBuffer tiny(16, eBuffer_Format_Fixed, 1);
    // Sixteen bytes are too few for the 384 of depth data, and the transfer answers false.
    EXPECT_FALSE(tiny.SetSurfaceDepth(copy, 0));
}

TEST_F(SurfaceBuiltins, ScreenSaveIsOpaqueAndTopRowFirst)
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glClearColor(0.25f, 0.5f, 0.75f, 0.5f);       // half transparent: the file is opaque all the same
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL counts window rows from the bottom, so starting at kSize - 4 selects the top four rows.
    // The block spans only seven columns, so a mirrored image would differ as well.
    glScissor(0, kSize - 4, 7, 4);                 // the top four rows of the window, left part
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const std::vector<uint8_t> gl = ReadBack(0, 0, kSize, kSize);

    Call("screen_save", {S("screen.png")});
    // Starting at (-10, -10), a 20 by 15 request keeps only 10 columns and 5 rows in the window.
    // The call after it has no width and must write nothing.
    Call("screen_save_part", {S("corner.png"), R(-10), R(-10), R(20), R(15)});
    Call("screen_save_part", {S("empty.png"), R(0), R(0), R(0), R(5)});

    const struct {
        const char* file;
        int w, h;
    } cases[] = {{"screen.png", kSize, kSize}, {"corner.png", 10, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Png png = DecodePng(Saved(c.file));
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.width, c.w);
        ASSERT_EQ(png.height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const uint8_t* p = &png.rgba[(size_t(y) * c.w + x) * 4];
                // The window's rows are bottom first in GL and top first in the file, so file row
                // 0 is compared with GL row kSize - 1. Both files start at the window's top left
                // corner, so one formula serves them.
                const uint8_t* g = &gl[(size_t(kSize - 1 - y) * kSize + x) * 4];
                // Colour and alpha are checked apart, because the framebuffer holds translucent
                // pixels and the file must say 255 for each of them.
                EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(g, g + 3)) << x << "," << y;
                EXPECT_EQ(p[3], 255) << x << "," << y;
            }
    }
    const Png screen = DecodePng(Saved("screen.png"));
    EXPECT_EQ(screen.rgba[0], 255);                // the red block is at the top
    EXPECT_EQ(Saved("empty.png"), "");
}

// ---------------------------------------------------------------- drawing surfaces

TEST_F(SurfaceBuiltins, DrawGetPixelReadsTheWindow)
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glClearColor(0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The script's y of 5 becomes kSize - 1 - 5 in GL's bottom-up rows. Only this pixel is red, so
    // a read that is off by one returns the background.
    glScissor(3, kSize - 1 - 5, 1, 1);             // window pixel (3, 5), y down
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const struct {
        // Fractions go to the nearest pixel: (3.4, 4.6) must find the red pixel at (3, 5), where
        // cutting them off would read (3, 4).
        float x, y;
        double ext, plain;
    } cases[] = {{3, 5, 4278190335.0, 255.0},
                 {3.4f, 4.6f, 4278190335.0, 255.0},
                 {10, 10, double(0x80402010u), double(0x402010u)},
                 {-3, 2, 0, 0},                    // outside the window: nothing read, 0
                 {40, 5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(Call("draw_getpixel_ext", {R(c.x), R(c.y)}).val, c.ext);
        EXPECT_EQ(Call("draw_getpixel", {R(c.x), R(c.y)}).val, c.plain);
    }
}

// With a surface as target, the pixel read and the screen save read the surface at the
// script's coordinates, not rows counted from the window's bottom.
TEST_F(SurfaceBuiltins, ReadsOfTheCurrentTargetFollowASurface)
{
    const int32_t s = Create(12, 8);
    Paint(s, kSceneClear, kScene);
    ASSERT_EQ(Call("surface_set_target", {Ref(s)}).val, 1.0);
    const struct {
        int x, y;
    } points[] = {{0, 0}, {11, 2}, {5, 5}, {8, 7}, {10, 6}, {3, 4}};
    // The points touch each scene colour. Counting rows from the wrong end would turn the red (0,
    // 0) into row 7, which has the clear colour there.
    for (const auto& p : points) {
        const uint32_t want = Expected(kSceneClear, kScene, p.x, p.y);
        EXPECT_EQ(Call("draw_getpixel_ext", {R(p.x), R(p.y)}).val, double(want)) << p.x << "," << p.y;
        EXPECT_EQ(Call("draw_getpixel", {R(p.x), R(p.y)}).val, double(want & 0xFFFFFFu)) << p.x << "," << p.y;
    }
    Call("screen_save_part", {S("target.png"), R(2), R(1), R(9), R(6)});
    ASSERT_EQ(Call("surface_reset_target", {}).val, 1.0);
    // Not const, because the loop below rewrites the alpha bytes before the shared check compares
    // whole pixels.
    Png png = DecodePng(Saved("target.png"));
    // i walks the alpha bytes, i / 4 is the pixel number and 9 the image width. Byte 43 belongs to
    // pixel 10, column 1 and row 1, which is scene position (3, 2).
    for (size_t i = 3; i < png.rgba.size(); i += 4) {
        EXPECT_EQ(png.rgba[i], 255);               // saved opaque; compare the colours alone
        png.rgba[i] = uint8_t(Expected(kSceneClear, kScene, 2 + int(i / 4 % 9), 1 + int(i / 4 / 9)) >> 24);
    }
    ExpectScenePart(png, 2, 1, 9, 6);
}

// draw_surface_stretched into another surface against Pillow's nearest scaling.
TEST_F(SurfaceBuiltins, StretchedDrawMatchesTheReference)
{
    const int32_t source = Create(4, 3);
    // Each source colour becomes a rectangle of one pixel, and together they cover the 4 by 3
    // surface, so nothing of the black clear remains.
    std::vector<Rect> cells;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) cells.push_back({x, y, x + 1, y + 1, kStretchSource[y][x]});
    Paint(source, 0xFF000000u, cells);
    const int32_t target = Create(16, 16);
    Paint(target, 0xFF000000u, {});
    QFTWS_draw_set_alpha(1.0f);
    // The filter setting is global, so it is kept and put back after the draw. Linear filtering
    // would blend neighbouring cells and no exact comparison could hold.
    const bool linear = GR_D3D_Get_Texture_Interpolation();
    GR_D3D_Set_Texture_Interpolation(false);
    ASSERT_EQ(Call("surface_set_target", {Ref(target)}).val, 1.0);
    // Drawing 4 by 3 at 12 by 9 enlarges each pixel to a 3 by 3 block. Source pixel (1, 2) fills
    // columns 5 to 7 and rows 9 to 11, and pixels outside the drawn area are compared too.
    Call("draw_surface_stretched", {Ref(source), R(2), R(3), R(12), R(9)});
    ASSERT_EQ(Call("surface_reset_target", {}).val, 1.0);
    GR_D3D_Set_Texture_Interpolation(linear);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(uint32_t(Call("surface_getpixel_ext", {Ref(target), R(x), R(y)}).val), kStretchTarget[y][x])
                << x << "," << y;
}

}  // namespace
