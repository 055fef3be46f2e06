// GIF capture: slot reuse, the 3-3-2 palette and background index, the errors and
// unknown ids, the buffer a saved GIF leaves to the script, and frames taken from a
// surface drawn on Mesa, decoded here with giflib and held to what Pillow decoded
// from the same capture (tests/data/gif/make_gif_capture.py).
#include <epoxy/gl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builtins/buffers.h"
#include "builtins/builtin_call.h"
#include "builtins/gif_capture.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "draw/camera_cache.h"
#include "draw/surfaces.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_binding.h"
#include "platform/os/display_size.h"
#include "support/save_area.h"

namespace {

#include "data/gif/gif_capture_scene.inc"
#include "data/gif/gif_capture_expected.inc"

// ---------------------------------------------------------------- decoding

struct DecodedFrame {
    // The defaults are values that no expected frame has, such as a delay of -1, a position of -1
    // and interlaced set, so a field Decode never fills fails its check instead of passing by
    // chance.
    int delay = -1;
    bool loopsForever = false;                    // NETSCAPE2.0 block with a loop count of 0
    int left = -1, top = -1, width = 0, height = 0;
    bool interlaced = true;
    std::vector<GifColorType> palette;            // the frame's own table; empty none
    std::vector<uint8_t> indices;
    std::vector<uint8_t> rgb;
};
struct DecodedGif {
    bool ok = false;
    int width = 0, height = 0, colourResolution = 0, background = -1;
    std::vector<GifColorType> globalPalette;
    std::vector<DecodedFrame> frames;
};

struct MemoryReader {
    const uint8_t* data;
    size_t size, at;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    // Near the end fewer bytes than asked for are copied, and the short count tells giflib that
    // the data has run out. As the read position never passes the size, the subtraction cannot
    // wrap.
    const size_t n = std::min(size_t(count), r->size - r->at);
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return int(n);
}

std::vector<GifColorType> Colours(const ColorMapObject* map)
{
    if (map == nullptr) return {};
    return std::vector<GifColorType>(map->Colors, map->Colors + map->ColorCount);
}

DecodedGif Decode(const std::vector<uint8_t>& bytes)
{
    DecodedGif out;
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    int error = 0;
    // Opening already reads the header and the screen descriptor, so the size, background and
    // global palette can be copied even if reading the frames fails later.
    GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
    if (gif == nullptr) return out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.colourResolution = gif->SColorResolution;
    out.background = gif->SBackGroundColor;
    out.globalPalette = Colours(gif->SColorMap);
    // giflib refuses a file of no frames as a whole; its screen is still read.
    const bool slurped = DGifSlurp(gif) == GIF_OK;
    // A file of no frames counts as good only if the reader has reached its last byte; bytes left
    // unread make it a failure.
    out.ok = slurped || (gif->ImageCount == 0 && reader.at == reader.size);
    if (slurped) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            DecodedFrame f;
            GraphicsControlBlock control;
            // The delay is taken only from a control block with no disposal mode, no transparent
            // colour and no wait for input. Otherwise it stays -1, so a single check of the delay
            // covers all of these.
            if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK && control.DisposalMode == DISPOSAL_UNSPECIFIED &&
                control.TransparentColor == NO_TRANSPARENT_COLOR && !control.UserInputFlag)
                f.delay = control.DelayTime;
            // giflib keeps the sub-block after an application block as an extension of its own, so
            // the loop looks at neighbouring pairs: the 11-byte name, then the three bytes 1, 0,
            // 0, where the last two are the loop count and 0 means repeat for ever. With fewer
            // than two blocks the loop does not run.
            for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
                const ExtensionBlock& app = image.ExtensionBlocks[b];
                const ExtensionBlock& more = image.ExtensionBlocks[b + 1];
                if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                    std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && more.Function == CONTINUE_EXT_FUNC_CODE &&
                    more.ByteCount == 3 && more.Bytes[0] == 1 && more.Bytes[1] == 0 && more.Bytes[2] == 0)
                    f.loopsForever = true;
            }
            f.left = image.ImageDesc.Left;
            f.top = image.ImageDesc.Top;
            f.width = image.ImageDesc.Width;
            f.height = image.ImageDesc.Height;
            f.interlaced = image.ImageDesc.Interlace;
            f.palette = Colours(image.ImageDesc.ColorMap);
            f.indices.assign(image.RasterBits, image.RasterBits + size_t(f.width) * f.height);
            // A frame's own table replaces the global one. The reference may point into f, so the
            // colours are worked out before f is moved into the list.
            const std::vector<GifColorType>& table = f.palette.empty() ? out.globalPalette : f.palette;
            for (uint8_t i : f.indices) {
                const GifColorType c = i < table.size() ? table[i] : GifColorType{0, 0, 0};
                f.rgb.insert(f.rgb.end(), {c.Red, c.Green, c.Blue});
            }
            out.frames.push_back(std::move(f));
        }
    }
    // Closing frees giflib's images and colour maps, which is why everything has been copied out
    // by now.
    DGifCloseFile(gif, &error);
    return out;
}

std::vector<uint8_t> BufferBytes(int index)
{
    // Copies the bytes in use, not the allocated size, so the result has no padding at its end and
    // stays valid once the buffer is freed.
    IBuffer* b = GetIBuffer(index);
    if (b == nullptr || b->m_pData == nullptr) return {};
    return std::vector<uint8_t>(b->m_pData, b->m_pData + b->m_UsedSize);
}

// The 3-3-2 palette as its levels make it.
std::vector<GifColorType> FixedPalette()
{
    // The eight red and green levels are 32 apart and the four blue ones 64 apart, each near the
    // middle of its step. An index is red times 32 plus green times 4 plus blue: 209 is 6, 4 and
    // 1, and gives 207, 143, 95.
    const uint8_t rg[] = {15, 47, 79, 111, 143, 175, 207, 239};
    const uint8_t blue[] = {31, 95, 159, 223};
    std::vector<GifColorType> out;
    for (int i = 0; i < 256; ++i) out.push_back({rg[i >> 5], rg[(i >> 2) & 7], blue[i & 3]});
    return out;
}

bool SamePalette(const std::vector<GifColorType>& a, const std::vector<GifColorType>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Red != b[i].Red || a[i].Green != b[i].Green || a[i].Blue != b[i].Blue) return false;
    return true;
}

// ---------------------------------------------------------------- fixtures

void RegisterOnce()
{
    // Both fixtures call this, and the function table lasts for the whole run; finding gif_open
    // means that the rest has been registered as well.
    int id = -1;
    if (Code_Function_Find("gif_open", &id)) return;
    InitMathFunctions();
    InitMiscFunctions();
    InitBufferFunctions();
}

// A GIF's whole file, through gif_save_buffer; the buffer is freed again.
DecodedGif SaveAndDecode(double gif)
{
    // Saving uses the GIF up, so callers must not use its id afterwards. The bytes are copied
    // before the buffer is freed.
    const QFRValue id = Call("gif_save_buffer", {R(gif)});
    EXPECT_EQ(id.Kind(), VALUE_REAL);
    EXPECT_GE(id.val, 0.0);
    const std::vector<uint8_t> bytes = BufferBytes(int(id.val));
    FreeIBuffer(int(id.val));
    return Decode(bytes);
}

// With the save area in a folder of the test's own.
class GifCapture : public SaveAreaTest {
protected:
    static void SetUpTestSuite() { RegisterOnce(); }
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        MakeGlobalRoot();
    }
    void TearDown() override
    {
        // Some tests leave GIFs open. Freeing them here lets the ids start from 0 again, which the
        // exact ids checked in the tests depend on.
        FreeAllGifs();
        FreeEveryObject();
        SaveAreaTest::TearDown();
    }
    ErrorCapture errors;
};

// A GL context, the texture table and a surface of the scene's size.
class GifSurface : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        // A static SetUpTestSuite hides the one in the base class, so that one has to be called by
        // name or it would not run.
        GLBatch::SetUpTestSuite();
        RegisterOnce();
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        // A skip inside the base SetUp only leaves that function, so it has to be tested here
        // before the rest of the set-up goes on.
        if (IsSkipped()) return;
        MakeGlobalRoot();
        GetOpenGLInfo();
        InitTextureResources();
        initRenderBufferStack();
        g_RenderTargetActive = 1;
        m_deviceHeight = g_DeviceHeight;
        g_DeviceHeight = kSize;
        // The current entry of the target stack becomes the test's framebuffer, so that resetting
        // the last surface target returns to it.
        currentRenderBufferEntry()->framebuffer = int32_t(m_framebuffer);
        GR_D3D_Set_View_Port(0, 0, kSize, kSize);
        UpdateDefaultCamera(0, 0, kSize, kSize, 0);
        g_currSurfID = 0;
    }
    void TearDown() override
    {
        // TearDown runs even after a skipped SetUp, when none of the state undone below was made.
        if (!Skip().empty()) return;
        FreeAllGifs();
        while (StackSP > 0) QFTWS_surface_reset_target();
        // The loop above has popped the surface targets, so no surface is freed while it is still
        // being drawn to.
        GR_Surface_FreeAll();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        FreeTextureResources();
        g_DeviceHeight = m_deviceHeight;
        FreeEveryObject();
        GLBatch::TearDown();
    }

    // A surface of the scene: the clear colour, then the rectangles, opaque.
    int32_t SceneSurface(int format = 6)
    {
        const int32_t id = GR_Surface_Create(kSurfaceWidth, kSurfaceHeight, -1, format);
        EXPECT_GE(id, 0);
        // glClear acts on the bound framebuffer, so the surface has to be made the target before
        // the clear.
        EXPECT_TRUE(QFTWS_surface_set_target_ext(0, id, -1));
        glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const SceneRect& r : kSceneRects) {
            // Packed as 0xAABBGGRR, which a little-endian machine stores as red, green, blue,
            // alpha; the alpha is always 255.
            const uint32_t c = 0xFF000000u | uint32_t(r.b) << 16 | uint32_t(r.g) << 8 | r.r;
            const float x0 = float(r.x0), y0 = float(r.y0), x1 = float(r.x1), y1 = float(r.y1);
            // Six vertices of 16 bytes, three floats and a packed colour, make two triangles that
            // share the diagonal from top right to bottom left.
            auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleList, nullptr, 16, 6));
            v[0] = {x0, y0, 0, c};
            v[1] = {x1, y0, 0, c};
            v[2] = {x0, y1, 0, c};
            v[3] = {x1, y0, 0, c};
            v[4] = {x1, y1, 0, c};
            v[5] = {x0, y1, 0, c};
        }
        EXPECT_TRUE(QFTWS_surface_reset_target());
        return id;
    }
    static QFRValue SurfaceRef(int32_t id) { return V(MakeRef(REF_SURFACE, id)); }
    // gif_add_surface with the first argc of (gif, surface, delay, x, y, quantise).
    static double AddFrame(double gif, int32_t surface, const CaptureFrame& f)
    {
        std::vector<QFRValue> args = {R(gif), SurfaceRef(surface), R(f.delay), R(f.x), R(f.y), R(f.quantise)};
        // Cutting the list to argc leaves the later arguments out of the call altogether, so the
        // built-in has to use its own defaults; an argc of 3 passes only gif, surface and delay.
        args.resize(size_t(f.argc));
        return Call("gif_add_surface", args).val;
    }

    ErrorCapture errors;
    int32_t m_deviceHeight = 0;
};

// ---------------------------------------------------------------- the table and the file

TEST_F(GifCapture, SlotsAreReusedOnceSaved)
{
    EXPECT_EQ(Call("gif_open", {R(8), R(8)}).val, 0.0);
    EXPECT_EQ(Call("gif_open", {R(8), R(8)}).val, 1.0);
    // Saving frees slot 0, so the next open takes 0 again and the one after it gets 2, since 1 is
    // still open.
    EXPECT_EQ(Call("gif_save", {R(0), S("slots.gif")}).val, 0.0);
    EXPECT_EQ(Call("gif_open", {R(8), R(8)}).val, 0.0);
    EXPECT_EQ(Call("gif_open", {R(8), R(8)}).val, 2.0);
    EXPECT_GE(g_GifCount, 4);                     // 1, 2, then 4 slots at least
    const double buffer = Call("gif_save_buffer", {R(1)}).val;
    EXPECT_GE(buffer, 0.0);
    FreeIBuffer(int(buffer));
    EXPECT_EQ(Call("gif_open", {R(8), R(8)}).val, 1.0);

    const std::string text = ReadAll(m_save + "slots.gif");
    const DecodedGif saved = Decode(std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.width, 8);
    EXPECT_TRUE(saved.frames.empty());
}

TEST_F(GifCapture, ScreenHasTheFixedPaletteAndTheColoursIndexAsBackground)
{
    // The index keeps the top 3 bits of red and green and the top 2 of blue. 0x4080C0 has red
    // 0xC0, green 0x80 and blue 0x40: 6 * 32 + 4 * 4 + 1 = 209. 0x3F1F1F is at the top of the
    // lowest step in all three and gives 0, while one more in blue and in green gives 4 + 1 = 5.
    // The -1 has every bit set and gives 255, like white.
    const struct {
        double colour;                            // 0xBBGGRR
        int index;
    } cases[] = {{255, 224},       {0, 0},          {0xFFFFFF, 255}, {0x00FF00, 28},
                 {0xFF0000, 3},    {0x4080C0, 209}, {0x3F1F1F, 0},   {0x40201F, 32 * 0 + 4 * 1 + 1},
                 {-1, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        const double gif = Call("gif_open", {R(100), R(50), R(c.colour)}).val;
        const DecodedGif decoded = SaveAndDecode(gif);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, 100);
        EXPECT_EQ(decoded.height, 50);
        EXPECT_EQ(decoded.colourResolution, 8);
        EXPECT_EQ(decoded.background, c.index);
        EXPECT_TRUE(SamePalette(decoded.globalPalette, FixedPalette()));
    }
    EXPECT_EQ(SaveAndDecode(Call("gif_open", {R(4), R(4)}).val).background, 0);
}

TEST_F(GifCapture, BadCallsGiveMinusOneAndNameTheirFault)
{
    EXPECT_NE(errors.During([&] { Call("gif_open", {R(10)}); }).find("gif_open: must specify dimensions for gif"),
              std::string::npos);
    // Starts at 0, which is a valid id, so the check for -1 holds only if the call really returned
    // it.
    double got = 0;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { got = Call("gif_open", {}).val; }));
    EXPECT_EQ(got, -1.0);
    // Sizes the file's 16-bit fields cannot hold, or no pixels at all.
    for (const auto& size : {std::pair{0, 10}, {10, 0}, {-5, 10}, {65536, 1}, {1, 70000}, {40000, 40000}}) {
        SCOPED_TRACE(size.first);
        // 65536 is the first size over 16 bits. 40000 by 40000 fits both fields and is refused all
        // the same, at 1.6 billion pixels.
        EXPECT_EQ(Call("gif_open", {R(size.first), R(size.second)}).val, -1.0);
    }
    EXPECT_EQ(Call("gif_open", {R(1), R(1)}).val, 0.0);   // no refusal kept a slot
    // Unknown GIFs and missing surfaces.
    const QFRValue missing = V(MakeRef(REF_SURFACE, 77));
    EXPECT_EQ(Call("gif_add_surface", {R(5), missing, R(4)}).val, -1.0);
    // GIF 0 exists here, so it is the missing surface that is refused; 5 and -1 are ids with no
    // GIF.
    EXPECT_EQ(Call("gif_add_surface", {R(0), missing, R(4)}).val, -1.0);
    EXPECT_EQ(Call("gif_add_surface", {R(-1), missing, R(4)}).val, -1.0);
    EXPECT_EQ(Call("gif_save", {R(7), S("never.gif")}).val, -1.0);
    EXPECT_EQ(Call("gif_save_buffer", {R(-1)}).val, -1.0);
    EXPECT_EQ(Call("gif_save_buffer", {R(3)}).val, -1.0);
}

TEST_F(GifCapture, SavedBufferBelongsToTheScriptAndTheGifIsGone)
{
    const double gif = Call("gif_open", {R(16), R(16)}).val;
    const QFRValue buffer = Call("gif_save_buffer", {R(gif)});
    ASSERT_EQ(buffer.Kind(), VALUE_REAL);   // a plain number, not a reference
    EXPECT_EQ(Call("gif_save_buffer", {R(gif)}).val, -1.0);
    EXPECT_EQ(Call("gif_save", {R(gif), S("spent.gif")}).val, -1.0);
    // The buffer built-ins take the number.
    const double size = Call("buffer_get_size", {V(buffer)}).val;
    EXPECT_GE(size, 6.0);
    const char* magic = "GIF87a";              // no frames, so no extension blocks
    for (int i = 0; i < 6; ++i) {
        const QFRValue byte = Call("buffer_peek", {V(buffer), R(i), R(1)});
        EXPECT_EQ(REAL_RValue(&byte), double(uint8_t(magic[i]))) << i;
    }
    Call("buffer_delete", {V(buffer)});
    EXPECT_EQ(GetIBuffer(int(buffer.val)), nullptr);
}

// The GIF's buffer is an ordinary buffer id: a script may delete it, and a new buffer
// may take its slot. The GIF must neither write into that one nor report success.
TEST_F(GifCapture, ALostBufferFailsTheSaveAndTouchesNoOtherBuffer)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        const double gif = Call("gif_open", {R(8), R(8)}).val;
        int gifBuffer = -1;
        // gif_open returns only the GIF's id, so its buffer is found by a scan; no other buffer is
        // live at this point.
        for (int i = 0; i < g_BufferCount; ++i)
            if (GetIBuffer(i) != nullptr) gifBuffer = i;
        ASSERT_GE(gifBuffer, 0);
        FreeIBuffer(gifBuffer);
        // A growing buffer would accept stray writes, and they would show in m_UsedSize. The
        // assertion that follows makes sure it took the freed slot, without which the test would
        // prove nothing.
        const int other = CreateBuffer(16, eBuffer_Format_Grow, 1);
        ASSERT_EQ(other, gifBuffer);
        const double got = save ? Call("gif_save", {R(gif), S("lost.gif")}).val
                                : Call("gif_save_buffer", {R(gif)}).val;
        EXPECT_EQ(got, -1.0);
        ASSERT_NE(GetIBuffer(other), nullptr);
        EXPECT_EQ(GetIBuffer(other)->m_UsedSize, 0);
        FreeIBuffer(other);
        // A failed save still gives up the GIF, so trying again finds nothing to save.
        EXPECT_EQ(Call("gif_save_buffer", {R(gif)}).val, -1.0);   // the slot is free
    }
}

TEST_F(GifCapture, AFileThatCannotBeWrittenIsNotReportedAsSaved)
{
    const double gif = Call("gif_open", {R(8), R(8)}).val;
    // The failed write is reported on stderr. Finding _WriteFile there shows that the -1 came from
    // the write and not from an earlier refusal.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Call("gif_save", {R(gif), S("/outside/the/file/areas.gif")}).val, -1.0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_WriteFile"), std::string::npos);
    for (int i = 0; i < g_BufferCount; ++i) EXPECT_EQ(GetIBuffer(i), nullptr) << i;   // nor kept its buffer
}

// ---------------------------------------------------------------- frames from surfaces

TEST_F(GifSurface, CaptureDecodesAsPillowDecodedIt)
{
    const int32_t surface = SceneSurface();
    const double gif = Call("gif_open", {R(kGifWidth), R(kGifHeight), R(kGifBackground)}).val;
    ASSERT_EQ(gif, 0.0);
    for (const CaptureFrame& f : kCaptureFrames) EXPECT_EQ(AddFrame(gif, surface, f), 0.0) << f.delay;
    const QFRValue buffer = Call("gif_save_buffer", {R(gif)});
    const std::vector<uint8_t> bytes = BufferBytes(int(buffer.val));
    FreeIBuffer(int(buffer.val));
    // With the variable set, the raw file is written out before the decoded frames are checked, so
    // a capture that fails those checks can still be looked at.
    if (const char* out = std::getenv("TW_GIF_CAPTURE_OUT")) {
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    const DecodedGif decoded = Decode(bytes);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.frames.size(), std::size(kExpectedFrames));
    EXPECT_EQ(kExpectedLoop, 0);
    for (size_t n = 0; n < decoded.frames.size(); ++n) {
        SCOPED_TRACE(n);
        const DecodedFrame& f = decoded.frames[n];
        const CaptureFrame& asked = kCaptureFrames[n];
        EXPECT_EQ(f.delay, kExpectedFrames[n].delay);
        EXPECT_TRUE(f.loopsForever);
        EXPECT_EQ(f.left, 0);
        EXPECT_EQ(f.top, 0);
        EXPECT_EQ(f.width, kGifWidth);
        EXPECT_EQ(f.height, kGifHeight);
        EXPECT_FALSE(f.interlaced);
        ASSERT_EQ(f.palette.size(), 256u);   // every frame has a table of its own
        // The fixed palette is expected only if the sixth argument is given and is 0; leaving it
        // out means a quantised frame.
        const bool fixed = asked.argc >= 6 && asked.quantise == 0;
        EXPECT_EQ(SamePalette(f.palette, FixedPalette()), fixed);
        const std::vector<uint8_t> expected(kExpectedFrames[n].rgb, kExpectedFrames[n].rgb + kGifWidth * kGifHeight * 3);
        int differing = 0;
        for (size_t i = 0; i < expected.size(); ++i) differing += f.rgb[i] != expected[i];
        EXPECT_EQ(differing, 0);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = kExpectedFrames[n].palette + i * 3;
            EXPECT_TRUE(f.palette[i].Red == c[0] && f.palette[i].Green == c[1] && f.palette[i].Blue == c[2]) << i;
        }
    }
}

TEST_F(GifSurface, OtherSurfaceFormatsAreRefused)
{
    const int32_t surface = SceneSurface(14);
    const double gif = Call("gif_open", {R(kGifWidth), R(kGifHeight)}).val;
    OutputCapture::Clear();
    EXPECT_EQ(Call("gif_add_surface", {R(gif), SurfaceRef(surface), R(4)}).val, -1.0);
    EXPECT_NE(OutputCapture::Text().find(
                  "gif_add_surface - can't add surface with format surface_rgba16float, must be surface_rgba8unorm\n"),
              std::string::npos);
    // The refusal leaves the GIF open, and it still saves, only without a frame.
    EXPECT_TRUE(SaveAndDecode(gif).frames.empty());
}

// A surface that cannot be read back takes no frame, and the answer says so.
TEST_F(GifSurface, AFrameThatCannotBeReadIsNotReportedAsAdded)
{
    const int32_t surface = SceneSurface();
    const double gif = Call("gif_open", {R(kGifWidth), R(kGifHeight)}).val;
    g_GraphicsInitialised = false;                // the read-back has no device to read
    const double added = Call("gif_add_surface", {R(gif), SurfaceRef(surface), R(4)}).val;
    // Set back before the checks, since saving and TearDown come after it and a stale flag would
    // carry over into later tests.
    g_GraphicsInitialised = true;
    EXPECT_EQ(added, -1.0);
    EXPECT_TRUE(SaveAndDecode(gif).frames.empty());
}

// Fewer than 503 pixels are reported, and the frame is kept all the same; frames
// smaller than the quantiser's stride wrap around it more than once.
TEST_F(GifSurface, SmallQuantisedFramesAreReportedAndKept)
{
    const int32_t surface = SceneSurface();
    // The limit is on the pixel count: 20 by 20 is 400 and reported, 23 by 22 is 506 and not. It
    // concerns quantising alone, so the unquantised frames of 400 and 256 pixels give no report.
    const struct {
        int width, height;
        bool quantise;
        bool reported;
    } cases[] = {{20, 20, true, true},  {10, 10, true, true},   {5, 3, true, true}, {1, 1, true, true},
                 {20, 20, false, false}, {23, 22, true, false}, {16, 16, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const double gif = Call("gif_open", {R(c.width), R(c.height)}).val;
        double got = 0;
        const std::string report = errors.During([&] {
            got = Call("gif_add_surface", {R(gif), SurfaceRef(surface), R(3), R(0), R(0), R(c.quantise)}).val;
        });
        EXPECT_EQ(report.find("Gif too small") != std::string::npos, c.reported) << report;
        // For a reported frame the return value is left open; what counts is that the frame is in
        // the file.
        if (!c.reported) {
            EXPECT_EQ(got, 0.0);
        }
        const DecodedGif decoded = SaveAndDecode(gif);
        ASSERT_EQ(decoded.frames.size(), 1u);
        EXPECT_EQ(decoded.frames[0].delay, 3);
        // The top-left pixel is the first rectangle's: its 3-3-2 colour, or, quantised,
        // the colour itself (the first sample becomes the background neuron) once the
        // frame has 30 pixels to sample from.
        const uint8_t* rgb = decoded.frames[0].rgb.data();
        const SceneRect& r = kSceneRects[0];
        const std::vector<int> topLeft = {rgb[0], rgb[1], rgb[2]};
        if (!c.quantise) {
            // This is palette entry 224: red level 7, with green and blue at level 0.
            EXPECT_EQ(topLeft, std::vector<int>({239, 15, 31}));
        } else if (c.width * c.height >= 30) {
            // The 5 by 3 and 1 by 1 frames have 15 pixels and 1, so their quantised colour is not
            // checked.
            EXPECT_EQ(topLeft, std::vector<int>({r.r, r.g, r.b}));
        }
    }
}

}  // namespace
