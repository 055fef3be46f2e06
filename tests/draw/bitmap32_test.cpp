// CBitmap32's constructors and clean-up operations, and the PNG and BMP writers. The
// PNGs are decoded by Pillow, which must give back the very bytes written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "gfx/bitmap32.h"
#include "gfx/image_writing.h"
#include "gfx/platform_bitmap.h"
#include "support/file_bytes.h"
#include "support/output_capture.h"
#include "support/save_area.h"

namespace {

std::vector<uint32_t> Pixels(const CBitmap32& b) { return {b.pixels, b.pixels + size_t(b.width) * b.height}; }

std::unique_ptr<CBitmap32> FromPixels(int w, int h, const std::vector<uint32_t>& p)
{
    auto b = std::make_unique<CBitmap32>(w, h, 0u);
    std::copy(p.begin(), p.end(), b->pixels);
    return b;
}

// The RGBA bytes Pillow decodes from the PNG file, or nothing when it refuses.
std::vector<uint8_t> DecodeWithPillow(const std::string& png)
{
    const std::string raw = png + ".rgba";
    const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                "assert im.mode == 'RGBA'; open(sys.argv[2], 'wb').write(im.tobytes())\" '" +
                                png + "' '" + raw + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(raw);
}

bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

class PngWriting : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
        // Odd width, every alpha from transparent to opaque, channels that differ.
        for (int i = 0; i < kW * kH; ++i)
            m_pixels.push_back(uint32_t(i * 37 % 256) | uint32_t(i * 91 % 256) << 8 | uint32_t(255 - i) << 16 |
                               uint32_t(i * 7 % 256) << 24);
    }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(m_pixels.data()); }
    std::vector<uint8_t> Expected() const { return {Bytes(), Bytes() + m_pixels.size() * 4}; }

    static constexpr int kW = 7, kH = 5;
    std::vector<uint32_t> m_pixels;
};

TEST_F(PngWriting, EveryTargetDecodesToTheSamePixels)
{
    // Into the save area, making the missing folder.
    ASSERT_TRUE(WritePNG32("shots/one.png", Bytes(), kW, kH, -1));
    EXPECT_EQ(DecodeWithPillow(m_save + "shots/one.png"), Expected());

    // Into a script buffer, appended after what is there.
    const int buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    ASSERT_GE(buffer, 0);
    IBuffer* b = GetIBuffer(buffer);
    ASSERT_TRUE(WritePNG32(nullptr, Bytes(), kW, kH, buffer));
    ASSERT_GT(b->m_UsedSize, 8);
    std::ofstream(m_root + "/buffer.png", std::ios::binary).write(reinterpret_cast<char*>(b->m_pData), b->m_UsedSize);
    EXPECT_EQ(DecodeWithPillow(m_root + "/buffer.png"), Expected());
    FreeIBuffer(buffer);

    // A bitmap at exactly the path given.
    CBitmap32 bitmap(kW, kH, 0u);
    std::copy(m_pixels.begin(), m_pixels.end(), bitmap.pixels);
    ASSERT_TRUE(bitmap.SaveToFile((m_root + "/bitmap.png").c_str()));
    EXPECT_EQ(DecodeWithPillow(m_root + "/bitmap.png"), Expected());
}

TEST_F(PngWriting, FailuresAreReportedAsFailures)
{
    EXPECT_FALSE(WritePNG32(nullptr, Bytes(), kW, kH, 4000));          // no such buffer
    EXPECT_FALSE(WritePNG32("empty.png", Bytes(), 0, kH, -1));
    EXPECT_FALSE(WritePNG32("null.png", nullptr, kW, kH, -1));
    EXPECT_FALSE(WritePNG32("../../outside.png", Bytes(), kW, kH, -1)); // outside the save area
    // The image is written whole into the file's buffer; only the close finds that a
    // folder of the same name stands where the file would go.
    WriteAll(m_save + "taken.png/inside", "x");
    EXPECT_FALSE(WritePNG32("taken.png", Bytes(), kW, kH, -1));
    CBitmap32 bitmap(2, 2, 0u);
    EXPECT_FALSE(bitmap.SaveToFile((m_root + "/no/such/folder/x.png").c_str()));
    // A small image stays in the stream's buffer until the close, which cannot write it.
    EXPECT_FALSE(bitmap.SaveToFile("/dev/full"));
    CBitmap32 invalid(nullptr, 0, 0, 1, 1);
    EXPECT_FALSE(invalid.SaveToFile((m_root + "/invalid.png").c_str()));
}

// A block the file or buffer takes short fails the image at the stage writing it, with
// that stage's message; an image without a size fails at the header.
TEST_F(PngWriting, AShortWriteFailsAtItsStage)
{
    // Noise does not compress: its rows leave the writer in blocks bigger than a
    // stream's buffer, so the device refuses them while the rows are written.
    constexpr int kNoise = 128;
    std::vector<uint32_t> noise(size_t(kNoise) * kNoise);
    std::mt19937 random(7);
    for (uint32_t& p : noise) p = uint32_t(random());
    CBitmap32 bitmap(kNoise, kNoise, 0u);
    std::copy(noise.begin(), noise.end(), bitmap.pixels);
    // A fixed buffer holding the signature and the header, and nothing after them.
    const int fixed = CreateBuffer(40, eBuffer_Format_Fixed, 1);
    ASSERT_GE(fixed, 0);

    const struct {
        const char* what;
        std::function<bool()> write;
        const char* message;
    } cases[] = {
        {"a full device", [&] { return bitmap.SaveToFile("/dev/full"); },
         "[write_png_file] Error during writing bytes\n"},
        {"a fixed buffer too small", [&] { return WritePNG32(nullptr, Bytes(), kW, kH, fixed); },
         "[write_png_file] Error during writing bytes"},
        {"a width of 0", [&] { return WritePNG32("empty.png", Bytes(), 0, kH, -1); },
         "[write_png_file] Error during writing header\n"},
        {"a negative height", [&] { return WritePNG32(nullptr, Bytes(), kW, -1, fixed); },
         "[write_png_file] Error during writing header\n"},
        {"no pixels", [&] { return WritePNG32("null.png", nullptr, kW, kH, -1); },
         "[write_png_file] Error during writing bytes"},
        // An empty name is still a name: the save area's own folder, which no file opens.
        {"an empty file name", [&] { return WritePNG32("", Bytes(), kW, kH, -1); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OutputCapture output;
        EXPECT_FALSE(c.write());
        EXPECT_EQ(output.Text(), c.message);
    }
    FreeIBuffer(fixed);
}

TEST(Bitmap32, ConstructorsFromColoursAndOtherBitmaps)
{
    CBitmap32 solid(0, -3, 0x80112233u);          // sizes below 1 become 1; first and third bytes swap
    EXPECT_EQ(solid.width * solid.height, 1);
    EXPECT_EQ(solid.pixels[0], 0xFF332211u);

    const auto source = FromPixels(3, 2, {1, 2, 3, 4, 5, 6});
    CBitmap32 copy(source.get());
    EXPECT_EQ(Pixels(copy), Pixels(*source));
    EXPECT_NE(copy.pixels, source->pixels);

    struct Case {
        int x, y, w, h;
        std::vector<uint32_t> expected;           // empty: invalid
    } cases[] = {
        {1, 0, 2, 2, {2, 3, 5, 6}}, {0, 1, 3, 1, {4, 5, 6}}, {2, 1, 1, 1, {6}},
        {2, 0, 2, 1, {}},           {0, 0, 3, 3, {}},       {-1, 0, 2, 2, {}},
        {0, -1, 1, 1, {}},          {1, 1, -1, 1, {}},      {0, 0, 0x7FFFFFFF, 1, {}},
    };
    for (const Case& c : cases) {
        CBitmap32 part(source.get(), c.x, c.y, c.w, c.h);
        EXPECT_EQ(part.valid, !c.expected.empty()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        if (part.valid) EXPECT_EQ(Pixels(part), c.expected);
        else EXPECT_EQ(part.width * part.height, 0);
    }
}

TEST(Bitmap32, GradientsAreOpaqueAndSwapped)
{
    CBitmap32 across(4, 1, 0x000000u, 0x0000FFu, 0);
    EXPECT_EQ(Pixels(across), (std::vector<uint32_t>{0xFF000000u, 0xFF3F0000u, 0xFF7F0000u, 0xFFBF0000u}));
    CBitmap32 down(1, 2, 0x00FF00u, 0x000000u, 1);
    EXPECT_EQ(Pixels(down), (std::vector<uint32_t>{0xFF00FF00u, 0xFF007F00u}));
    CBitmap32 middle(5, 1, 0x000000u, 0x0000C8u, 4);
    EXPECT_EQ(Pixels(middle),
              (std::vector<uint32_t>{0xFF000000u, 0xFF500000u, 0xFFA00000u, 0xFF500000u, 0xFF000000u}));
    CBitmap32 unknown(2, 2, 0xFFFFFFu, 0xFFFFFFu, 9);
    EXPECT_EQ(Pixels(unknown), std::vector<uint32_t>(4, 0xFF000000u));
    CBitmap32 rings(6, 6, 0x000000u, 0x0000FFu, 3);
    EXPECT_EQ(rings.pixels[0], 0xFF000000u);      // the corner keeps the first colour
    EXPECT_EQ(rings.pixels[3 * 6 + 3], 0xFFAA0000u);  // the centre gets the innermost ring, 2/3 of the way
}

TEST(Bitmap32, CleanUpOperations)
{
    struct Case {
        const char* what;
        void (*apply)(CBitmap32&);
        std::vector<uint32_t> in, out;            // 3 x 2
    } cases[] = {
        // The bottom-left colour goes transparent, then takes its opaque neighbour's colour.
        {"remove background", [](CBitmap32& b) { b.RemoveBackground(); },
         {0xFF0000AA, 0xFF000001, 0x80000002, 0xFF000001, 0x00000003, 0xFF000004},
         {0xFF0000AA, 0x000000AA, 0x80000002, 0x000000AA, 0x00000004, 0xFF000004}},
        // Left, right, above, below; a pixel recoloured earlier never serves as a source.
        {"improve boundary", [](CBitmap32& b) { b.ImproveBoundary(); },
         {0x00000000, 0x00000000, 0xFF000002, 0x00000000, 0xFF000005, 0x00000000},
         {0x00000000, 0x00000002, 0xFF000002, 0x00000005, 0xFF000005, 0x00000005}},
        {"smooth edges", [](CBitmap32& b) { b.SmoothEdges(); },
         // The last pixel drops to alpha 0 and then takes its turn as a transparent one.
         {0xFF000001, 0xFF000002, 0x00000003, 0x10000004, 0xFF000005, 0x20000006},
         {0xFF000001, 0xBF000002, 0x00000003, 0x10000004, 0xBF000005, 0x00000006}},
        {"set alpha", [](CBitmap32& b) { b.SetAlpha(0x1AB); },
         {1, 0xFF000002, 3, 4, 5, 6},
         {0xAB000001, 0xAB000002, 0xAB000003, 0xAB000004, 0xAB000005, 0xAB000006}},
    };
    for (const Case& c : cases) {
        auto b = FromPixels(3, 2, c.in);
        c.apply(*b);
        EXPECT_EQ(Pixels(*b), c.out) << c.what;
    }
}

TEST(Bitmap32, AlphaFromAnotherBitmapsBrightness)
{
    auto b = FromPixels(3, 2, std::vector<uint32_t>(6, 0x80FFFFFFu));
    const auto mask = FromPixels(2, 1, {0x00FF0000u, 0xFFFFFFFFu});
    b->SetAlphaFromBitmap(mask.get());            // only the common 2 x 1 area changes
    EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{0x55FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu,
                                                 0x80FFFFFFu}));
}

TEST(Bitmap32, PixelFormatsByBitDepth)
{
    const struct {
        int bits;
        TPixelFormat format;
    } cases[] = {{1, pf1bit}, {4, pf4bit}, {8, pf8bit}, {15, pf15bit}, {16, pf16bit}, {24, pf24bit},
                 {32, pf32bit}, {0, pf32bit}, {12, pf32bit}};
    for (const auto& c : cases) EXPECT_EQ(GetTPixelFormat(c.bits), c.format) << c.bits;
}

TEST(Bitmap32, StretchAndBoundingBox)
{
    auto b = FromPixels(2, 2, {1, 2, 3, 4});
    b->Stretch(4, 3);
    EXPECT_EQ(b->length, 4 * 3 * 4);
    EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4}));
    b->Stretch(0, 5);                             // refused: nothing to sample into
    EXPECT_EQ(b->width, 4);
    b->Stretch(1, 1);
    EXPECT_EQ(Pixels(*b), std::vector<uint32_t>{1});

    struct Case {
        int width, height;
        std::vector<uint32_t> in;
        tagQFRECT box;
    } cases[] = {
        {3, 3, {0, 0, 0, 0, 0x01000000, 0, 0, 0, 0}, {1, 1, 1, 1}},
        {3, 3, {0, 0, 0xFF000000, 0, 0, 0, 0x01000000, 0, 0}, {0, 0, 2, 2}},
        {3, 3, std::vector<uint32_t>(9, 0x00FFFFFF), {0, 0, 0, 0}},
        {1, 3, std::vector<uint32_t>(3, 0), {0, 0, 0, 0}},       // a column with nothing visible
        {1, 3, {0, 0x01000000, 0}, {0, 1, 0, 1}},
        {3, 1, std::vector<uint32_t>(3, 0), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        tagQFRECT r{9, 9, 9, 9};
        FromPixels(c.width, c.height, c.in)->BoundingBox(&r);
        EXPECT_EQ(r.left, c.box.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.top, c.box.top) << c.width << "x" << c.height;
        EXPECT_EQ(r.right, c.box.right) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.box.bottom) << c.width << "x" << c.height;
    }
}

TEST(Bitmap32, PlatformBitmapsBothWays)
{
    const auto source = FromPixels(3, 2, {0x00112233, 0x80445566, 0xFF778899, 1, 2, 3});
    std::unique_ptr<IBitmap> platform(source->CreateBitmap32());
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->GetPixelFormat(), pf32bit);
    CBitmap32 kept(platform.get(), false, false, true);
    EXPECT_EQ(Pixels(kept), Pixels(*source));
    CBitmap32 opaque(platform.get(), false, false, false);
    EXPECT_EQ(Pixels(opaque), (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFF000001, 0xFF000002,
                                                     0xFF000003}));

    std::unique_ptr<IBitmap> rgb(IBitmap::Create());
    rgb->SetPixelFormat(pf24bit);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    void* row = nullptr;
    rgb->LockBits(0, &row, nullptr);
    ASSERT_NE(row, nullptr);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::copy(bytes, bytes + 6, static_cast<uint8_t*>(row));
    CBitmap32 fromRgb(rgb.get(), false, false);
    EXPECT_EQ(Pixels(fromRgb), (std::vector<uint32_t>{0xFF030201, 0xFF060504}));
    CBitmap32 rgbWithAlpha(rgb.get(), false, false, 0);  // only 32-bit sources keep alpha
    EXPECT_FALSE(rgbWithAlpha.valid);
    // Another format is read through a converted copy, which takes its format from the
    // block: relabelled after its block was made, the bitmap still gives its pixels; a
    // block that really holds 8-bit pixels leaves the image invalid.
    rgb->SetPixelFormat(pf8bit);
    CBitmap32 relabelled(rgb.get(), false, false);
    EXPECT_EQ(Pixels(relabelled), (std::vector<uint32_t>{0xFF030201, 0xFF060504}));
    std::unique_ptr<IBitmap> grey(IBitmap::Create());
    grey->SetPixelFormat(pf8bit);
    grey->SetWidth(4);
    grey->SetHeight(1);
    grey->LockBits(0, &row, nullptr);
    CBitmap32 fromGrey(grey.get(), false, false);
    EXPECT_FALSE(fromGrey.valid);
    CBitmap32 none(static_cast<IBitmap*>(nullptr), true, true);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.CreateBitmap32(), nullptr);
}

// A source whose pixel block was made before it was widened hands out only the rows the
// block holds: the image it gives is invalid and of size 0, not invalid at the source's size.
TEST(Bitmap32, ASourceWithRowsMissingGivesAnEmptyInvalidBitmap)
{
    const struct {
        const char* name;
        TPixelFormat format;
        bool keepAlpha;
    } cases[] = {
        {"24-bit, alpha forced", pf24bit, false},
        {"32-bit, alpha forced", pf32bit, false},
        {"32-bit, alpha kept", pf32bit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IBitmap> source(IBitmap::Create());
        source->SetPixelFormat(c.format);
        source->SetWidth(1);
        source->SetHeight(2);
        void* row = nullptr;
        source->LockBits(0, &row, nullptr);
        ASSERT_NE(row, nullptr);
        source->SetWidth(2);                      // row 1 now lies past the block
        const auto direct = c.keepAlpha ? std::make_unique<CBitmap32>(source.get(), false, false, 0)
                                        : std::make_unique<CBitmap32>(source.get(), false, false);
        const CBitmap32 copied(source.get(), false, false, c.keepAlpha);
        for (const CBitmap32* b : {static_cast<const CBitmap32*>(direct.get()), &copied}) {
            EXPECT_FALSE(b->valid);
            EXPECT_EQ(b->GetWidth(), 0);
            EXPECT_EQ(b->GetHeight(), 0);
            int length = -1;
            EXPECT_EQ(b->GetData(&length), nullptr);
            EXPECT_EQ(length, 0);
        }
    }
}

TEST(Bitmap32, BmpRowsRunBottomUpAndArePadded)
{
    const uint8_t pixels[] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};  // 2 x 2
    int size = 0;
    uint8_t* bmp = CreateBMP(pixels, 2, 2, &size, 4);
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(size, 54 + 2 * 8);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[2], size);
    EXPECT_EQ(bmp[10], 54);
    EXPECT_EQ(bmp[14], 40);
    EXPECT_EQ(bmp[28], 24);
    EXPECT_EQ(bmp[34], 16);
    const std::vector<uint8_t> data(bmp + 54, bmp + size);
    EXPECT_EQ(data, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
    MemoryManager::Free(bmp);
    EXPECT_EQ(CreateBMP(pixels, 0x7FFFFFFF, 2, &size, 4), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(Bitmap32, BmpRefusesPixelsItWouldReadPast)
{
    // Exactly width x height x bytesPerPixel bytes: a pixel narrower than three bytes
    // would have its last one read past the end.
    struct Case {
        int width, height, bytesPerPixel;
        bool source;
    };
    for (const Case& c : {Case{2, 2, 2, true}, Case{2, 2, 1, true}, Case{2, 2, 0, true}, Case{2, 2, -3, true},
                          Case{-1, 2, 3, true}, Case{2, -1, 3, true}, Case{2, 2, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bytesPerPixel);
        const size_t bytes = c.width > 0 && c.height > 0 && c.bytesPerPixel > 0
                                 ? size_t(c.width) * size_t(c.height) * size_t(c.bytesPerPixel)
                                 : 12;
        std::vector<uint8_t> pixels(bytes, 7);
        int size = -1;
        EXPECT_EQ(CreateBMP(c.source ? pixels.data() : nullptr, c.width, c.height, &size, c.bytesPerPixel), nullptr);
        EXPECT_EQ(size, 0);
    }
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};   // three-byte pixels are the narrowest it takes
    int size = 0;
    uint8_t* bmp = CreateBMP(rgb, 2, 1, &size, 3);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bmp + 54, bmp + size), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
    MemoryManager::Free(bmp);
}

}  // namespace
