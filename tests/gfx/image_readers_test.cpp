// Image readers: fixtures made by standard tools decode to what Pillow and djpeg make of
// them; every cut of every fixture is refused; the runner's own QOI forms, DDS headers,
// the magic dispatch, the PNG global-scale halving and the asynchronous readers.
#include <atomic>
#include <bzlib.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <png.h>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "gfx/image_readers.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

// What a fixture must decode to, with the pixels reduced to a checksum. The first pixel is kept
// apart because it shows at a glance whether a mismatch is swapped channels or a fault further in.
// A file may have a second entry with the fill suffix and its own checksum.
struct Fixture {
    const char* name;                             // file, with "#fill" for the GIF fill flag
    int width, height;
    uint32_t crc;                                 // CRC-32 of the RGBA bytes
    uint32_t firstPixel;
};

const Fixture kFixtures[] = {
#include "data/images/images_expected.inc"
};

// An exact-size heap copy, so that AddressSanitizer sees any read past the end.
struct Bytes {
    std::unique_ptr<uint8_t[]> data;
    int length = 0;
};

Bytes Copy(const uint8_t* p, size_t n)
{
    Bytes b;
    // An empty input still gets one byte of storage, so that readers receive a non-null pointer
    // with length 0. The null pointer is tried on its own elsewhere.
    b.data.reset(new uint8_t[n ? n : 1]);
    if (n)
        memcpy(b.data.get(), p, n);
    b.length = int(n);
    return b;
}

// A file that cannot be opened gives an empty vector and no error, so a test that needs the
// content to exist has to check for that itself.
std::vector<uint8_t> LoadFile(const std::string& name)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/images/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool EndsWith(const std::string& s, const char* tail)
{
    // The length is tested first because the subtraction is unsigned: for a string shorter than
    // the tail it would wrap to a huge offset.
    return s.size() >= strlen(tail) && s.compare(s.size() - strlen(tail), strlen(tail), tail) == 0;
}

struct Decoded {
    std::vector<uint8_t> rgba;                    // empty when the reader refused
    int width = 0, height = 0;
};

// Decodes with the reader the file's extension names.
Decoded DecodeFile(const std::string& file, const uint8_t* data, int length, bool fill)
{
    // The file name serves only to pick a reader; nothing is opened here, so a made-up name such
    // as x.jpg will do. An extension that is not listed leaves the pixels null, which looks like a
    // refusal.
    Decoded d;
    unsigned char* pixels = nullptr;
    if (EndsWith(file, ".png")) {
        // PNG pixels belong to the reader's shared state, not to the caller, so this branch copies
        // them and returns before the MemoryManager::Free below, which is for the other two
        // readers.
        pixels = ReadPNGFile(data, length, &d.width, &d.height, false);
        if (pixels)
            d.rgba.assign(pixels, pixels + size_t(d.width) * d.height * 4);
        // The state has to be released before the next PNG is read, because until then ReadPNGFile
        // hands back the image it already holds.
        FreePNGFile();
        return d;
    }
    if (EndsWith(file, ".jpg"))
        pixels = ReadJPEGFile(data, length, &d.width, &d.height);
    else if (EndsWith(file, ".gif"))
        pixels = ReadGIFFile(data, length, &d.width, &d.height, false, fill);
    if (pixels)
        d.rgba.assign(pixels, pixels + size_t(d.width) * d.height * 4);
    MemoryManager::Free(pixels);
    return d;
}

uint32_t Crc(const std::vector<uint8_t>& v)
{
    return uint32_t(crc32(0, v.data(), uInt(v.size())));
}

// Builds the word with the first byte lowest on any host, so an RGBA pixel reads as 0xAABBGGRR:
// red 10, green 20, blue 30 and alpha 255 give 0xFF1E140A. Expected pixels throughout are written
// in this form.
uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A PNG made by libpng's own writer, RGBA 8-bit.
std::vector<uint8_t> WritePNG(const std::vector<uint8_t>& rgba, int width, int height)
{
    png_image image;
    // libpng requires the image structure to be zeroed, apart from its version, before first use.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call writes into a
    // buffer of that size. A row stride of 0 means tightly packed rows.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::vector<uint8_t> Pattern(int width, int height)
{
    // i * 37 alone repeats after 256 bytes, that is 64 pixels, which would make all rows of a
    // 256-wide image alike. The second term adds 11 for each 128 bytes, so a row taken from the
    // wrong place shows up.
    std::vector<uint8_t> v(size_t(width) * height * 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(i * 37 + (i >> 7) * 11);
    return v;
}

// A plain 2 x 2 box halving, truncated: what one halving of an even-sized image gives.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& src, int w, int h)
{
    std::vector<uint8_t> out(size_t(w / 2) * (h / 2) * 4);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            for (int c = 0; c < 4; ++c) {
                // The bytes are promoted to int before they are added, so a sum of up to 1020 does
                // not wrap ahead of the division by 4.
                auto at = [&](int xx, int yy) { return src[(size_t(yy) * w + xx) * 4 + c]; };
                out[(size_t(y) * (w / 2) + x) * 4 + c] =
                    uint8_t((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4);
            }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- PNG, JPEG, GIF fixtures

TEST(ImageReaders, FixturesDecodeAsTheReferenceToolsDo)
{
    for (const Fixture& f : kFixtures) {
        std::string name = f.name;
        // The suffix is not part of the file name: it sets the GIF fill flag, and its five
        // characters are cut off before loading.
        const bool fill = EndsWith(name, "#fill");
        if (fill)
            name.resize(name.size() - 5);
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> file = LoadFile(name);
        ASSERT_FALSE(file.empty());
        Bytes bytes = Copy(file.data(), file.size());
        const Decoded d = DecodeFile(name, bytes.data.get(), bytes.length, fill);
        // Stops the test here on a refusal, because the checks below read the first four bytes of
        // the pixels.
        ASSERT_FALSE(d.rgba.empty());
        EXPECT_EQ(d.width, f.width);
        EXPECT_EQ(d.height, f.height);
        EXPECT_EQ(Word(d.rgba.data()), f.firstPixel);
        EXPECT_EQ(Crc(d.rgba), f.crc);

        ImageSourceInfo info;
        ASSERT_TRUE(ReadImageSourceInfo(bytes.data.get(), bytes.length, &info));
        EXPECT_EQ(info.width, f.width);
        EXPECT_EQ(info.height, f.height);
        // The header route reports the same format number for the PNG, JPEG and GIF fixtures
        // alike.
        EXPECT_EQ(info.format, 6);
    }
}

TEST(ImageReaders, EveryCutOfEveryFixtureIsRefused)
{
    for (const Fixture& f : kFixtures) {
        std::string name = f.name;
        if (EndsWith(name, "#fill"))
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = LoadFile(name);
        // Takes each proper prefix, from no bytes at all up to the file without its last byte. So
        // a reader must also notice a lost end marker, even when the pixels before it are
        // complete.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            Bytes bytes = Copy(file.data(), cut);
            const Decoded d = DecodeFile(name, bytes.data.get(), bytes.length, true);
            EXPECT_TRUE(d.rgba.empty()) << "cut at " << cut;
            // Header reads stay inside the cut too (they may succeed once the header is whole).
            ImageSourceInfo info;
            // The result is ignored on purpose. The call is here for its memory accesses, which
            // the exact-size copy exposes to AddressSanitizer.
            ReadImageSourceInfo(bytes.data.get(), bytes.length, &info);
            // One accepted cut is enough to report; longer ones would probably be accepted too and
            // flood the log.
            if (!d.rgba.empty())
                break;
        }
    }
}

TEST(ImageReaders, DamagedFilesAreRefused)
{
    struct Case {
        const char* file;
        size_t offset;                            // byte to change
        uint8_t value;
    };
    const Case cases[] = {
        {"png_rgb.png", 60, 0x5A},          // inside IDAT: the chunk's CRC fails
        {"png_rgb.png", 13, 0x00},          // IHDR width's low byte: its CRC fails
        {"png_rgb.png", 0, 0x88},           // the signature
        {"jpeg_420.jpg", 0, 0x00},          // the start-of-image marker
        {"gif_transparent.gif", 0, 'X'},    // the signature
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = LoadFile(c.file);
        file[c.offset] = c.value;
        Bytes bytes = Copy(file.data(), file.size());
        EXPECT_TRUE(DecodeFile(c.file, bytes.data.get(), bytes.length, false).rgba.empty());
    }
    // A JPEG frame of height 0.
    std::vector<uint8_t> jpeg = LoadFile("jpeg_420.jpg");
    // Finds the baseline frame header and clears its height. After the two marker bytes come two
    // of length and one of precision, so the height sits at +5 and +6; the loop bound keeps +6
    // inside the file.
    for (size_t i = 0; i + 6 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0;
            jpeg[i + 6] = 0;
            break;
        }
    Bytes bytes = Copy(jpeg.data(), jpeg.size());
    EXPECT_TRUE(DecodeFile("x.jpg", bytes.data.get(), bytes.length, false).rgba.empty());

    int w = 0, h = 0;
    // The header reader has to refuse the zero height by itself, without help from the decoder.
    EXPECT_FALSE(ReadJPEGFileHeader(bytes.data.get(), bytes.length, &w, &h));
    EXPECT_EQ(ReadPNGFile(nullptr, 10, &w, &h, false), nullptr);
    // A refused read sets both sizes to -1 and does not leave the caller's old values, so old
    // sizes cannot be mistaken for new ones.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    // The eight signature bytes are right, but the header chunk that holds the sizes is not there.
    EXPECT_FALSE(ReadPNGFileHeader("\x89PNG\r\n\x1a\n", 8, &w, &h));
    EXPECT_EQ(w, -1);
}

TEST(ImageReaders, JpegThatEndsEarlyIsReportedAndRefused)
{
    // Whole, and cut halfway through its scan: the header and tables are all there.
    const std::vector<uint8_t> file = LoadFile("jpeg_420.jpg");
    // Looks for the start-of-scan marker, FF DA. What comes before it is kept whole in the cut
    // version, so the decoder starts properly and runs out of data in the middle of the image.
    size_t scan = 0;
    while (scan + 1 < file.size() && !(file[scan] == 0xFF && file[scan + 1] == 0xDA))
        ++scan;
    // The cut keeps half of what follows the marker: with the scan at 600 in a file of 1000 bytes
    // the length would be 800.
    for (size_t length : {file.size(), scan + (file.size() - scan) / 2}) {
        SCOPED_TRACE(length);
        const bool whole = length == file.size();
        OutputCapture output;
        Bytes bytes = Copy(file.data(), length);
        int w = 0, h = 0;
        unsigned char* pixels = ReadJPEGFile(bytes.data.get(), bytes.length, &w, &h);
        EXPECT_EQ(pixels != nullptr, whole);
        EXPECT_EQ(w > 0, whole);
        // The message must appear for the cut file and must not appear for the whole one, so both
        // rounds check it.
        EXPECT_EQ(OutputCapture::Text().find("ReadJPEG :: the data ends before the image\n") != std::string::npos,
                  !whole);
        FreeJPEGFile(pixels);
    }
}

// A damaged file the libraries refuse is reported as the libraries themselves report it
// (on standard error), with only the reader's own line, if it has one, on the debug
// console; a JPEG decoder error ends the read, not the program. Damage the JPEG decoder
// only warns about (scrambled scan data) still gives an image of the file's size.
TEST(ImageReaders, DamagedFilesAreReportedByTheLibraries)
{
    const std::vector<uint8_t> jpeg = LoadFile("jpeg_420.jpg");
    // Returns the position of the first FF byte followed by the given code. The search runs over
    // raw bytes and does not walk the segments.
    auto marker = [&](uint8_t code) {
        size_t at = 0;
        while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == code))
            ++at;
        return at;
    };
    const size_t sof = marker(0xC0), dht = marker(0xC4), sos = marker(0xDA);
    ASSERT_LT(sos, jpeg.size());
    // A segment's length is big-endian and counts its own two bytes but not the marker, hence the
    // extra 2. A scan marker at 600 with length 12 puts the first entropy-coded byte at 614.
    const size_t scanData = sos + 2 + (size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
    // The 2 taken off is the end-of-image marker, so this is the middle of the coded data alone.
    const size_t scanMiddle = scanData + (jpeg.size() - 2 - scanData) / 2;
    const size_t sofLength = 2 + (size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3]);

    std::vector<uint8_t> badTable = jpeg;         // a Huffman table counting more codes than it holds
    // Offset 5 is the first of the table's sixteen counts, after the marker, the length and the
    // class byte. It now claims 255 codes of one bit, where at most two can exist.
    badTable[dht + 5] = 0xFF;
    std::vector<uint8_t> secondFrame = jpeg;      // a second frame header inside the scan data
    // The copy overwrites bytes in place and inserts none, so the file keeps its length and the
    // offsets worked out above still hold.
    std::copy(jpeg.begin() + long(sof), jpeg.begin() + long(sof + sofLength), secondFrame.begin() + long(scanMiddle));
    std::vector<uint8_t> scrambled = jpeg;        // scan data overwritten, with no marker in it
    // Overwrites 64 bytes, starting a little way into the scan. 0x55 is not 0xFF, so the decoder
    // meets bad codes but no false marker, and it carries on to the end.
    for (size_t i = scanData + 8; i < scanData + 72; ++i)
        scrambled[i] = 0x55;
    std::vector<uint8_t> png = LoadFile("png_rgb.png");
    // An exclusive or with a non-zero value is certain to change the byte, whatever it held
    // before.
    png[60] ^= 0x5A;                              // inside IDAT: its CRC fails

    struct Case {
        const char* what;
        const char* file;
        std::vector<uint8_t> bytes;
        bool decodes;
        const char* stderrHas;                    // null: not checked
        std::string console;                      // the debug console, whole
    } cases[] = {
        {"JPEG table", "x.jpg", badTable, false, "Bogus Huffman table definition", ""},
        {"JPEG second frame", "x.jpg", secondFrame, false, "two SOF markers", ""},
        {"JPEG scan data", "x.jpg", scrambled, true, nullptr, ""},
        {"PNG data", "x.png", png, false, "libpng error", "ReadPNG :: a PNG error occured\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputCapture output;
        Bytes bytes = Copy(c.bytes.data(), c.bytes.size());
        // The libraries write to standard error while the reader writes to the debug console, so
        // two captures run side by side. This one has to be closed by GetCapturedStderr before the
        // next round opens another.
        testing::internal::CaptureStderr();
        const Decoded d = DecodeFile(c.file, bytes.data.get(), bytes.length, false);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!d.rgba.empty(), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(d.width, 40);
            EXPECT_EQ(d.height, 24);
        }
        // std::string::find cannot take a null pointer, so the case that does not check the text
        // must skip the search.
        if (c.stderrHas != nullptr) {
            EXPECT_NE(errors.find(c.stderrHas), std::string::npos) << errors;
        }
        EXPECT_EQ(OutputCapture::Text(), c.console);
    }
}

// The PNG and GIF readers say on the debug console why they refuse a file they were
// handed: bytes that are no PNG (and then the PNG reader's own line), a GIF whose
// raster the file cuts.
TEST(ImageReaders, TheReadersNameWhatTheyRefuse)
{
    const std::vector<uint8_t> gif = LoadFile("gif_gif2rgb.gif");
    const std::vector<uint8_t> cutGif(gif.begin(), gif.begin() + long(gif.size() * 3 / 4));
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas in the table capture nothing, so they convert to
        // it and hide that the two readers take different arguments.
        unsigned char* (*read)(const std::vector<uint8_t>&, int*, int*);
        std::vector<uint8_t> bytes;
        const char* console;
    } cases[] = {
        {"a GIF handed to the PNG reader",
         [](const std::vector<uint8_t>& b, int* w, int* h) { return ReadPNGFile(b.data(), int(b.size()), w, h, false); },
         gif, "Not a PNG\nReadPNG :: a PNG error occured\n"},
        {"a GIF cut in its raster",
         [](const std::vector<uint8_t>& b, int* w, int* h) {
             return ReadGIFFile(b.data(), int(b.size()), w, h, false, false);
         },
         cutGif, "ReadGIF :: a GIF error occured\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputCapture output;
        int w = 0, h = 0;
        EXPECT_EQ(c.read(c.bytes, &w, &h), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        // Compares the whole console text, so an extra line or a wrong order fails as well.
        EXPECT_EQ(OutputCapture::Text(), c.console);
    }
}

// ---------------------------------------------------------------- PNG: global scale and shared state

TEST(ImageReaders, PngGlobalScaleHalvesInPlace)
{
    struct Case {
        int scale, width, height, expectWidth, expectHeight, halvings;
    };
    // The scale allows floor(log2 scale) halvings, and a halving is done only while both sides are
    // at least 2. For 256 x 64 at scale 4 that gives 128 x 32 and then 64 x 16; for 16 x 2 at
    // scale 8 three are allowed, but the height is 1 after the first.
    const Case cases[] = {
        {4, 256, 64, 64, 16, 2},
        {4, 1, 256, 1, 256, 0},                   // width 1: never halved
        {8, 16, 2, 8, 1, 1},                      // stops once the height falls below 2
        {3, 8, 8, 4, 4, 1},                       // floor(log2 3) = 1
        {1, 8, 8, 8, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << ": " << c.width << "x" << c.height);
        std::vector<uint8_t> expect = Pattern(c.width, c.height);
        const std::vector<uint8_t> png = WritePNG(expect, c.width, c.height);
        int w = c.width, h = c.height;
        // The expected image is halved one step at a time, because each step truncates: two
        // halvings can differ by a little from a single 4 x 4 mean.
        for (int i = 0; i < c.halvings; ++i) {
            expect = Halve(expect, w, h);
            w /= 2;
            h /= 2;
        }
        g_TextureScale = c.scale;
        int width = 0, height = 0;
        unsigned char* pixels = ReadPNGFile(png.data(), int(png.size()), &width, &height, true);
        // Put back before the assertion below, which may leave the test and would otherwise hand
        // the scale on to later ones.
        g_TextureScale = 1;
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, c.expectWidth);
        EXPECT_EQ(height, c.expectHeight);
        EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + expect.size()), expect);
        FreePNGFile();
    }
}

TEST(ImageReaders, PngSharedStateHandsBackWhatItHolds)
{
    // The two images differ in both width and height, so the sizes alone tell which one came back.
    const std::vector<uint8_t> a = WritePNG(Pattern(4, 2), 4, 2);
    const std::vector<uint8_t> b = WritePNG(Pattern(2, 3), 2, 3);
    int w = 0, h = 0;
    unsigned char* first = ReadPNGFile(a.data(), int(a.size()), &w, &h, false);
    ASSERT_NE(first, nullptr);
    // Until FreePNGFile the state answers for itself, whatever data is passed.
    EXPECT_EQ(ReadPNGFile(b.data(), int(b.size()), &w, &h, false), first);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    FreePNGFile();
    ASSERT_NE(ReadPNGFile(b.data(), int(b.size()), &w, &h, false), nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    FreePNGFile();
    FreePNGFile();                                // a second release does nothing
}

// ---------------------------------------------------------------- GIF: placement and fill

namespace {

struct GifSink {
    std::vector<uint8_t> bytes;
};

int GifWrite(GifFileType* gif, const GifByteType* data, int count)
{
    // UserData holds the pointer that was given to EGifOpen. The function must return the full
    // count, since giflib takes anything less as a failed write.
    auto* sink = static_cast<GifSink*>(gif->UserData);
    sink->bytes.insert(sink->bytes.end(), data, data + count);
    return count;
}

// A GIF written by giflib: a screen, no global map, one image with a local map.
std::vector<uint8_t> MakeGif(int screenW, int screenH, int left, int top, int w, int h,
                             const std::vector<uint8_t>& raster, int transparent)
{
    GifSink sink;
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, GifWrite, &error);
    EXPECT_NE(gif, nullptr);
    const GifColorType colours[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {1, 2, 3}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects the 89a version, which the transparency extension belongs to. It has to come before
    // the screen descriptor, because giflib writes the version together with that.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, screenW, screenH, 2, 0, nullptr), GIF_OK);
    // A negative index means no transparent colour, and then no control extension is written at
    // all. When there is one, it must stand ahead of the image it applies to.
    if (transparent >= 0) {
        GraphicsControlBlock gcb{0, false, 0, transparent};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
    }
    EXPECT_EQ(EGifPutImageDesc(gif, left, top, w, h, false, map), GIF_OK);
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(raster.data() + y * w), w), GIF_OK);
    // Closing writes the trailer and releases the giflib handle, so the sink is complete only
    // after this. The colour map made above is separate and is freed by hand.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    return sink.bytes;
}

}  // namespace

TEST(ImageReaders, GifFirstImageSmallerThanTheScreenStaysInsideItsRaster)
{
    // A 2 x 2 image at (1, 1) of a 4 x 3 screen, colours from its local map only.
    const std::vector<uint8_t> raster = {0, 1, 2, 3};
    const std::vector<uint8_t> file = MakeGif(4, 3, 1, 1, 2, 2, raster, 3);
    Bytes bytes = Copy(file.data(), file.size());
    int w = 0, h = 0;
    unsigned char* pixels = ReadGIFFile(bytes.data.get(), bytes.length, &w, &h, false, false);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 3);
    // Pixels of the screen outside the image are zero in all four channels. Inside, index 0 is
    // colour 10, 20, 30, which reads as 0xFF1E140A.
    const uint32_t expect[12] = {
        0, 0,           0,           0,
        0, 0xFF1E140Au, 0xFF3264C8u, 0,
        0, 0xFF00FF00u, 0x00030201u, 0,          // index 3 is transparent: colour kept, alpha 0
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Word(pixels + i * 4), expect[i]) << "pixel " << i;
    FreeGIFFile(pixels);

    // Filling: each transparent pixel takes the mean of its opaque neighbours.
    pixels = ReadGIFFile(bytes.data.get(), bytes.length, &w, &h, false, true);
    // Filled pixels keep alpha 0 and take only a colour, and the mean is cut to a whole number.
    // Pixel 10 gets red 210 / 3 = 70, green 375 / 3 = 125 and blue 80 / 3 = 26, so the word is
    // 0x001A7D46.
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Word(pixels + 0), 0x001E140Au);                 // only (1,1) is opaque near it
    // (3,2): neighbours (2,1) 200,100,50 and (2,2)... (2,2) is transparent; (3,1) too.
    EXPECT_EQ(Word(pixels + 11 * 4), 0x003264C8u);
    // (2,2), the transparent index: mean of (1,1), (2,1), (1,2).
    EXPECT_EQ(Word(pixels + 10 * 4), uint32_t((10 + 200 + 0) / 3 | (20 + 100 + 255) / 3 << 8 | (30 + 50 + 0) / 3 << 16));
    FreeGIFFile(pixels);

    EXPECT_TRUE(ReadGIFFileHeader(bytes.data.get(), bytes.length, &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
}

// A raster index past the end of its colour map draws opaque black there: the map has no
// entry to read. The file is giflib's with its four-entry local map cut to two, while
// the raster still codes the indices 2 and 3.
TEST(ImageReaders, GifIndexPastItsColourMapIsOpaqueBlack)
{
    std::vector<uint8_t> file = MakeGif(2, 2, 0, 0, 2, 2, {0, 1, 2, 3}, -1);
    // Six bytes of header and seven of screen descriptor come first. The sum holds only because
    // MakeGif writes no global map and, given -1, no extension.
    constexpr size_t kDescriptor = 13;                // after the header and the screen, no extension
    ASSERT_EQ(file[kDescriptor], 0x2C);
    // The packed byte follows the separator and four 16-bit numbers, nine bytes in all.
    uint8_t& packed = file[kDescriptor + 9];
    ASSERT_EQ(packed & 0x87, 0x81);                   // a local map of four entries
    // The low three bits n stand for 2^(n + 1) map entries, so 1 means four and 0 means two. The
    // flag for a local map in the top bit is kept.
    packed = uint8_t((packed & ~0x07) | 0x00);        // now of two
    // The map starts right after the ten descriptor bytes at three bytes an entry. The first six
    // stay and the next six go, so that the raster again follows directly after the map the file
    // now declares.
    file.erase(file.begin() + kDescriptor + 10 + 6, file.begin() + kDescriptor + 10 + 12);
    Bytes bytes = Copy(file.data(), file.size());
    int w = 0, h = 0;
    unsigned char* pixels = ReadGIFFile(bytes.data.get(), bytes.length, &w, &h, false, false);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w * h, 4);
    const uint32_t expect[4] = {0xFF1E140Au, 0xFF3264C8u, 0xFF000000u, 0xFF000000u};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Word(pixels + i * 4), expect[i]) << "pixel " << i;
    FreeGIFFile(pixels);
}

namespace {

// The screen's size, the image's rectangle on it, and w * h words row by row. Only the rectangle
// is stored; the rest of the screen is expected to be 0.
struct GifOffsetPicture {
    int screenW, screenH, left, top, w, h;
    std::vector<uint32_t> words;                  // the image's rectangle, as Pillow decodes it
};

const GifOffsetPicture kGifOffsetPicture = {
#include "data/images/gif_offset_expected.inc"
};

}  // namespace

TEST(ImageReaders, GifImageStandsAtItsOffsetOnTheScreen)
{
    const GifOffsetPicture& e = kGifOffsetPicture;
    const std::vector<uint8_t> file = LoadFile("gif_offset.gif");
    Bytes bytes = Copy(file.data(), file.size());
    int w = 0, h = 0;
    unsigned char* pixels = ReadGIFFile(bytes.data.get(), bytes.length, &w, &h, false, false);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(w, e.screenW);
    ASSERT_EQ(h, e.screenH);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Checks the pixels around the image as well as those in it, so an image drawn at (0,
            // 0) fails on both counts.
            const bool inside = x >= e.left && x < e.left + e.w && y >= e.top && y < e.top + e.h;
            const uint32_t expect = inside ? e.words[size_t(y - e.top) * e.w + (x - e.left)] : 0u;
            EXPECT_EQ(Word(pixels + (size_t(y) * w + x) * 4), expect) << x << ", " << y;
        }
    FreeGIFFile(pixels);
}

// ---------------------------------------------------------------- QOI

namespace {

std::vector<uint8_t> Fioq(int width, int height, std::vector<uint8_t> ops)
{
    std::vector<uint8_t> v = {'f', 'i', 'o', 'q', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8)};
    // The head is twelve bytes: the magic, two 16-bit sizes and the 32-bit number of operation
    // bytes, lowest byte first.
    const uint32_t n = uint32_t(ops.size());
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(n >> (8 * i)));
    v.insert(v.end(), ops.begin(), ops.end());
    return v;
}

std::vector<uint8_t> Wrap2zoq(const std::vector<uint8_t>& inner, int width, int height)
{
    // bzip2 can make small input larger, so the buffer gets ample room. n goes in as the space
    // after the head and comes back as the bytes used, which then sets the final size.
    std::vector<uint8_t> out(inner.size() * 2 + 600);
    unsigned n = unsigned(out.size() - 12);
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &n,
                                       const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                       unsigned(inner.size()), 9, 0, 0),
              BZ_OK);
    out.resize(12 + n);
    // The outer head repeats the image size and gives the length of the unpacked data, which is a
    // whole inner file with its own head. A reader can therefore check the one against the other.
    const uint8_t head[12] = {'2', 'z', 'o', 'q', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8), uint8_t(inner.size()), uint8_t(inner.size() >> 8),
                              uint8_t(inner.size() >> 16), uint8_t(inner.size() >> 24)};
    memcpy(out.data(), head, 12);
    return out;
}

// An empty result means the reader refused; the sizes it set are left for the caller to check.
std::vector<uint32_t> DecodeQoi(const std::vector<uint8_t>& file, int* w, int* h)
{
    Bytes bytes = Copy(file.data(), file.size());
    unsigned char* pixels = ReadQOIFFile(bytes.data.get(), bytes.length, w, h);
    std::vector<uint32_t> out;
    if (pixels == nullptr)
        return out;
    for (int i = 0; i < *w * *h; ++i)
        out.push_back(Word(pixels + i * 4));
    FreeQOIFFile(pixels);
    return out;
}

}  // namespace

TEST(ImageReaders, QoiOperations)
{
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> ops;
        std::vector<uint32_t> expect;             // empty: refused
    };
    // Decoding starts from opaque black, 0xFF000000. Difference fields are signed, so a two-bit 3
    // means -1. The hashes quoted below agree with the four channels xored: 0x12 ^ 0x34 is 0x26,
    // or 38, and 1 ^ 2 ^ 3 ^ 4 is 4. The long run 0x61, 0x01 gives 257 + 33 = 290 pixels, and
    // 0x60, 0x10 gives 49, of which an image of 40 takes 40.
    const Case cases[] = {
        {"run of one from the start pixel", 1, 1, {0x40}, {0xFF000000u}},
        {"short run x + 1", 3, 1, {0x42}, {0xFF000000u, 0xFF000000u, 0xFF000000u}},
        // 10rrggbb: R -1 (wraps to 255), G +1, B -2.
        {"small difference", 1, 1, {0x80 | 3 << 4 | 1 << 2 | 2}, {0xFFFE01FFu}},
        // 110rrrrr ggggbbbb: R -16, G +7, B -8.
        {"medium difference", 1, 1, {0xC0 | 0x10, 0x78}, {0xFFF807F0u}},
        // 1110rrrr rgggggbb bbbaaaaa: R +15 (01111), G -16 (10000), B +9 (01001), A -1 (11111).
        {"large difference", 1, 1, {0xE0 | 0x7, 0x80 | 0x10 << 2 | 0x1, 0x01 << 5 | 0x1F}, {0xFE09F00Fu}},
        {"replace R and A", 1, 1, {0xF0 | 0x9, 0x12, 0x34}, {0x34000012u}},
        {"replace all", 1, 1, {0xFF, 1, 2, 3, 4}, {0x04030201u}},
        // The index keeps pixels made by every 1xxxxxxx op: (0x12, 0, 0, 0x34) at hash 38,
        // its R + 1 difference at hash 39.
        {"index op", 4, 1, {0xF9, 0x12, 0x34, 0x80 | 1 << 4 | 0 << 2 | 0, 38, 39},
         {0x34000012u, 0x34000013u, 0x34000012u, 0x34000013u}},
        {"index never written reads 0", 1, 1, {0x05}, {0u}},
        // A run repeats the running pixel, not an index pixel just written: (1, 2, 3, 4)
        // hashes to 4, (9, 9, 9, 9) to 0.
        {"run after index", 4, 1, {0xFF, 1, 2, 3, 4, 0xFF, 9, 9, 9, 9, 0x04, 0x40},
         {0x04030201u, 0x09090909u, 0x04030201u, 0x09090909u}},
        {"long run: ((x << 8) | y) + 33", 290, 1, {0x61, 0x01}, std::vector<uint32_t>(290, 0xFF000000u)},
        {"long run, clipped at the last pixel", 40, 1, {0x60, 0x10}, std::vector<uint32_t>(40, 0xFF000000u)},
        {"run longer than the image", 2, 2, {0x5F}, std::vector<uint32_t>(4, 0xFF000000u)},
        {"data ends before the last pixel", 2, 1, {0x40}, {}},
        {"data ends inside an op", 1, 1, {0xFF, 1, 2}, {}},
        {"long run op cut", 40, 1, {0x60}, {}},
        {"zero width", 0, 1, {0x40}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0;
        OutputCapture output;
        const std::vector<uint32_t> got = DecodeQoi(Fioq(c.width, c.height, c.ops), &w, &h);
        EXPECT_EQ(got, c.expect);
        // Data that ends first is reported; an image of no size is refused quietly.
        const bool endsFirst = c.expect.empty() && c.width > 0;
        EXPECT_EQ(OutputCapture::Text(), endsFirst ? "ReadQOIF :: the image data ends before its last pixel\n" : "");
        if (c.expect.empty()) {
            EXPECT_EQ(w, -1);
        } else {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
}

TEST(ImageReaders, QoiCompressedForm)
{
    // One pixel given in full, then a run of 4 + 1 more: the six pixels of a 3 x 2 image.
    const std::vector<uint8_t> inner = Fioq(3, 2, {0xFF, 1, 2, 3, 4, 0x44});
    const std::vector<uint32_t> expect(6, 0x04030201u);
    int w = 0, h = 0;
    EXPECT_EQ(DecodeQoi(Wrap2zoq(inner, 3, 2), &w, &h), expect);

    std::vector<uint8_t> damaged = Wrap2zoq(inner, 3, 2);
    // The middle byte lies past the twelve-byte head, in the bzip2 stream, so it is the unpacking
    // that has to fail.
    damaged[damaged.size() / 2] ^= 0x55;
    EXPECT_TRUE(DecodeQoi(damaged, &w, &h).empty());
    EXPECT_TRUE(DecodeQoi(Wrap2zoq(inner, 2, 3), &w, &h).empty());     // outer size differs from the inner one
    std::vector<uint8_t> notFioq = inner;
    notFioq[0] = 'q';
    EXPECT_TRUE(DecodeQoi(Wrap2zoq(notFioq, 3, 2), &w, &h).empty());
    std::vector<uint8_t> huge = Wrap2zoq(inner, 3, 2);
    // This is the top byte of the unpacked length. The true length is 18, so the head now claims
    // 0x7F000012 bytes, and the file must be refused whether or not so much memory could be had.
    huge[11] = 0x7F;                                                     // claims 2 GB unpacked
    EXPECT_TRUE(DecodeQoi(huge, &w, &h).empty());
    const std::vector<uint8_t> good = Wrap2zoq(inner, 3, 2);
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(DecodeQoi(std::vector<uint8_t>(good.begin(), good.begin() + cut), &w, &h).empty()) << cut;

    // The header reader needs just the magic and the two sizes, which are eight bytes. With seven,
    // the upper byte of the height is not there.
    EXPECT_TRUE(ReadQOIFFileHeader(inner.data(), 8, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(ReadQOIFFileHeader(inner.data(), 7, &w, &h));
}

// ---------------------------------------------------------------- DDS

namespace {

std::vector<uint8_t> DdsHeader(uint32_t fourCC, int width, int height, int mips, size_t extra)
{
    // 128 bytes are the four of the magic and the 124-byte header, and the offsets below count
    // from the magic. The extra bytes hold the DX10 extension, where there is one, and then the
    // data.
    std::vector<uint8_t> v(128 + extra);
    auto put = [&](size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + i] = uint8_t(x >> (8 * i));
    };
    memcpy(v.data(), "DDS ", 4);
    put(4, 124);
    put(12, uint32_t(height));
    put(16, uint32_t(width));
    put(28, uint32_t(mips));
    put(32, 6);                                   // reserved words: ASTC block size
    put(36, 5);
    put(76, 32);
    put(80, 4);
    put(84, fourCC);
    // Fills the rest with bytes that follow their own offset, so data copied from the wrong start
    // does not compare equal.
    for (size_t i = 128; i < v.size(); ++i)
        v[i] = uint8_t(i);
    return v;
}

}  // namespace

TEST(ImageReaders, DdsHeaders)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool ok;
        int format;                               // the caller sets 99 before the call
    };
    std::vector<uint8_t> bc7 = DdsHeader(0x30315844, 8, 4, 1, 20 + 16);
    bc7[128] = 98;
    // The extension opens with a 32-bit format number. The builder filled its upper bytes with
    // 129, 130 and 131, so they are cleared to make the word read 98.
    bc7[129] = bc7[130] = bc7[131] = 0;
    std::vector<uint8_t> dx10 = DdsHeader(0x30315844, 8, 4, 1, 20 + 16);
    dx10[128] = 71;
    std::vector<uint8_t> badSize = DdsHeader(0x35545844, 8, 4, 1, 16);
    badSize[4] = 123;
    std::vector<uint8_t> badFlags = DdsHeader(0x35545844, 8, 4, 1, 16);
    badFlags[80] = 5;
    std::vector<uint8_t> shortHeader = DdsHeader(0x35545844, 8, 4, 1, 0);
    // Leaves 127 bytes, one fewer than a full header.
    shortHeader.pop_back();
    const Case cases[] = {
        {"DXT5", DdsHeader(0x35545844, 8, 4, 3, 16), true, 5},
        {"DX10 with BC7", bc7, true, 16},
        {"DX10 other", dx10, true, 99},
        {"ASTC", DdsHeader(0xFFFFFFFF, 8, 4, 1, 16), true, 17},
        {"DXT1 refused", DdsHeader(0x31545844, 8, 4, 1, 16), false, 99},
        {"header size", badSize, false, 99},
        {"pixel-format flags", badFlags, false, 99},
        {"DX10 without its extension", DdsHeader(0x30315844, 8, 4, 1, 0), false, 99},
        {"shorter than a header", shortHeader, false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Copy(c.file.data(), c.file.size());
        // 99 is not a format that the reader reports here, so finding it afterwards means that the
        // format was not written. That happens on a refusal, and also for an accepted DX10 file
        // whose format number the reader does not map.
        int w = 0, h = 0, mips = 0, format = 99, bw = 0, bh = 0;
        EXPECT_EQ(ReadDDSFileHeader(bytes.data.get(), bytes.length, &w, &h, &mips, &format, &bw, &bh), c.ok);
        EXPECT_EQ(format, c.format);
        if (c.ok) {
            EXPECT_EQ(w, 8);
            EXPECT_EQ(h, 4);
            EXPECT_GE(mips, 1);
        }
        if (c.format == 17) {
            EXPECT_EQ(bw, 6);
            EXPECT_EQ(bh, 5);
        }
        // The data reader copies what follows the header, and nothing for a refused one.
        unsigned char* data = ReadDDSFile(bytes.data.get(), bytes.length, &w, &h);
        EXPECT_EQ(data != nullptr, c.ok);
        if (data != nullptr) {
            // With the DX10 extension the data starts 20 bytes later, at 148. Refused files have
            // format 99 too, but they do not get here because their data is null.
            const size_t start = (c.format == 16 || c.format == 99) ? 148 : 128;
            EXPECT_EQ(memcmp(data, c.file.data() + start, c.file.size() - start), 0);
        }
        FreeDDSFile(data);
    }
}

TEST(ImageReaders, DdsMadeByImageMagick)
{
    const std::vector<uint8_t> file = LoadFile("dds_dxt5.dds");
    ASSERT_FALSE(file.empty());
    ImageSourceInfo info;
    ASSERT_TRUE(ReadImageSourceInfo(file.data(), int(file.size()), &info));
    EXPECT_EQ(info.kind, eImageKind_DDS);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.format, 5);
    // A full chain for 16 x 8: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(info.mipLevels, 5);
    EXPECT_TRUE(info.ownMips);
}

// ---------------------------------------------------------------- kind by magic

TEST(ImageReaders, KindByMagic)
{
    std::vector<uint8_t> pvr(52 + 32);
    pvr[4] = 8;                                   // height
    pvr[8] = 16;                                  // width
    memcpy(pvr.data() + 44, "PVR!", 4);
    // A sixteen-byte head of magic, width, height and kind, then the pixels. The same four bytes
    // of data are two pixels for kind 1 and one pixel for kind 0, so the kind decides how much
    // data must be there.
    std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4};
    std::vector<uint8_t> raw32 = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    std::vector<uint8_t> rawShort = raw;
    rawShort.pop_back();
    // After the magic come three block sizes and then three 24-bit image sizes, lowest byte first:
    // 0x34, 0x12, 0 is a width of 0x1234.
    std::vector<uint8_t> astc = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 0x34, 0x12, 0, 0x10, 0, 0, 1, 0, 0};
    std::vector<uint8_t> fioq = Fioq(3, 2, {0x45});
    std::vector<uint8_t> qoif = {'q', 'o', 'i', 'f', 3, 0, 2, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        eImageKind kind;
        bool infoOk;
        int width, height, format;
    };
    const Case cases[] = {
        {"RAW kind 1", raw, eImageKind_Raw, true, 2, 1, 11},
        {"RAW other kind", raw32, eImageKind_Raw, true, 1, 1, 6},
        {"RAW without all its pixels", rawShort, eImageKind_Raw, false, 0, 0, 0},
        {"ASTC", astc, eImageKind_ASTC, true, 0x1234, 0x10, 6},
        {"PVR", pvr, eImageKind_PVR, true, 16, 8, 6},
        {"fioq", fioq, eImageKind_QOI, true, 3, 2, 6},
        {"qoif is not ours", qoif, eImageKind_Unknown, false, 0, 0, 0},
        {"JPEG by three bytes", {0xFF, 0xD8, 0xFF, 0x00}, eImageKind_JPEG, false, 0, 0, 0},
        {"too short", {0x89, 'P', 'N'}, eImageKind_Unknown, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = Copy(c.data.data(), c.data.size());
        // Kind and information are checked apart. The magic alone settles the kind, so a cut RAW
        // file and a bare JPEG start are still recognised, although their headers cannot be read.
        EXPECT_EQ(ImageKindOf(bytes.data.get(), bytes.length), c.kind);
        ImageSourceInfo info;
        EXPECT_EQ(ReadImageSourceInfo(bytes.data.get(), bytes.length, &info), c.infoOk);
        if (c.infoOk) {
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(info.format, c.format);
        }
    }
}

// ---------------------------------------------------------------- box downscaling

TEST(ImageReaders, HalfTextureInPlaceEqualsACopy)
{
    struct Case {
        int sw, sh, dw, dh;
    };
    // Covers an even halving, odd sizes that leave a fraction, equal sizes, and a single column
    // where only the height shrinks.
    const Case cases[] = {{8, 6, 4, 3}, {5, 3, 2, 1}, {7, 7, 3, 3}, {2, 2, 2, 2}, {1, 4, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
        for (int bpp : {3, 4}) {
            std::vector<uint8_t> src(size_t(c.sw) * c.sh * bpp);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = uint8_t(i * 53 + 7);
            // Each destination pixel: the stepped source pixel and its neighbours, the last
            // row and column standing in for themselves.
            std::vector<uint8_t> expect(size_t(c.dw) * c.dh * bpp);
            // Steps are in 16.16 fixed point. Going from 5 columns to 2 the step is 163840, or
            // 2.5; destination column 1 therefore starts at source column 2 and averages columns 2
            // and 3.
            const int64_t sx = int64_t(c.sw) * 65536 / c.dw, sy = int64_t(c.sh) * 65536 / c.dh;
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x) {
                    const int x0 = int(x * sx >> 16), y0 = int(y * sy >> 16);
                    // At the last row or column the neighbour would lie outside the image, so the
                    // pixel itself is counted twice.
                    const int x1 = std::min(x0 + 1, c.sw - 1), y1 = std::min(y0 + 1, c.sh - 1);
                    for (int k = 0; k < bpp; ++k) {
                        auto at = [&](int xx, int yy) { return int(src[(size_t(yy) * c.sw + xx) * bpp + k]); };
                        expect[(size_t(y) * c.dw + x) * bpp + k] =
                            uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) / 4);
                    }
                }
            std::vector<uint8_t> copy(expect.size());
            // Source and destination are the same buffer in the second call. A pixel overwritten
            // before its last use would make the result differ from the separate copy.
            std::vector<uint8_t> inPlace = src;
            if (bpp == 4) {
                HalfTextureRGBA(c.dw, c.dh, copy.data(), c.sw, c.sh, src.data());
                HalfTextureRGBA(c.dw, c.dh, inPlace.data(), c.sw, c.sh, inPlace.data());
            } else {
                HalfTextureRGB(c.dw, c.dh, copy.data(), c.sw, c.sh, src.data());
                HalfTextureRGB(c.dw, c.dh, inPlace.data(), c.sw, c.sh, inPlace.data());
            }
            EXPECT_EQ(copy, expect);
            // Only the front of the buffer holds the result; the bytes behind it are what is left
            // of the source.
            EXPECT_EQ(std::vector<uint8_t>(inPlace.begin(), inPlace.begin() + expect.size()), expect);
        }
    }
}

// ---------------------------------------------------------------- asynchronous readers

namespace {

// Shared by callbacks that run on several workers at once. The lock guards the vector, while the
// atomic count lets the waiting test poll without taking the lock.
struct AsyncResults {
    std::mutex lock;
    std::vector<std::pair<uint32_t, int>> got;    // (CRC or 0 for null, width) per callback
    std::atomic<int> calls{0};
};

void Collect(unsigned char* pixels, int width, int height, void* value)
{
    auto* results = static_cast<AsyncResults*>(value);
    uint32_t crc = 0;
    if (pixels != nullptr)
        crc = uint32_t(crc32(0, pixels, uInt(size_t(width) * height * 4)));
    // The callback owns the pixels it is given and has to free them, PNG included, unlike the
    // direct PNG read, whose pixels stay in the shared state.
    MemoryManager::Free(pixels);
    std::lock_guard<std::mutex> hold(results->lock);
    results->got.emplace_back(crc, width);
    // Counted after the entry has been stored, so when the count reaches the expected number the
    // results are all in the vector.
    results->calls++;
}

}  // namespace

TEST(ImageReaders, AsyncReadersDecodeOnWorkers)
{
    JobManager manager;
    manager.Init(6);
    JobManager* saved = g_pJobMan;
    // The asynchronous readers take no manager argument, so the global one is pointed at this
    // test's own and put back afterwards.
    g_pJobMan = &manager;

    const std::vector<uint8_t> png = LoadFile("png_rgba.png");
    const std::vector<uint8_t> jpeg = LoadFile("jpeg_420.jpg");
    const std::vector<uint8_t> gif = LoadFile("gif_transparent.gif");
    const std::vector<uint8_t> qoi = Fioq(2, 2, {0x43});
    // Begins like a PNG but breaks off inside the signature. The job is still accepted, and the
    // refusal arrives through the callback as null pixels with width -1.
    const std::vector<uint8_t> bad = {0x89, 'P', 'N', 'G', 0, 0};
    auto crcOf = [](const char* name) {
        for (const Fixture& f : kFixtures)
            if (strcmp(f.name, name) == 0)
                return f.crc;
        return 0u;
    };
    // The QOI input is a run of four opening pixels, that is opaque black: sixteen bytes with 0xFF
    // in each fourth one.
    const uint32_t qoiCrc = [] {
        std::vector<uint8_t> v(16);
        for (int i = 0; i < 4; ++i)
            v[i * 4 + 3] = 0xFF;
        return uint32_t(crc32(0, v.data(), 16));
    }();

    AsyncResults results;
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i) {
        // Five jobs are started in a round, four good ones and a bad one, so eight rounds must
        // bring 40 callbacks.
        ASSERT_TRUE(ReadPNGFileAsync(png.data(), int(png.size()), Collect, &results, -1, false));
        ASSERT_TRUE(ReadJPEGFileAsync(jpeg.data(), int(jpeg.size()), Collect, &results, -1, true));
        ASSERT_TRUE(ReadGIFFileAsync(gif.data(), int(gif.size()), Collect, &results, -1, false));
        ASSERT_TRUE(ReadQOIFFileAsync(qoi.data(), int(qoi.size()), Collect, &results, -1, false));
        ASSERT_TRUE(ReadPNGFileAsync(bad.data(), int(bad.size()), Collect, &results, -1, false));
    }
    // Null data, a length of 0 or no callback is refused at once with false. These calls must not
    // reach the callback, or the exact count below would be off.
    EXPECT_FALSE(ReadPNGFileAsync(nullptr, 10, Collect, &results, -1, false));
    EXPECT_FALSE(ReadJPEGFileAsync(jpeg.data(), 0, Collect, &results, -1, false));
    EXPECT_FALSE(ReadGIFFileAsync(gif.data(), int(gif.size()), nullptr, &results, -1, false));

    // The deadline turns a lost callback into a failed count instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (results.calls.load() < kRounds * 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The manager is stopped before the assertions, which may return early, and while the results
    // that the callbacks write to still exist.
    manager.Terminate();
    g_pJobMan = saved;

    ASSERT_EQ(results.calls.load(), kRounds * 5);
    int counts[5] = {};
    for (const auto& [crc, width] : results.got) {
        // The completion order is not fixed, so results are sorted by content. Comparing the width
        // as well keeps an unknown fixture name, for which crcOf gives 0, from matching the null
        // results, because those have width -1.
        if (crc == crcOf("png_rgba.png") && width == 13)
            counts[0]++;
        else if (crc == crcOf("jpeg_420.jpg") && width == 40)
            counts[1]++;
        else if (crc == crcOf("gif_transparent.gif#fill") && width == 11)   // GIF jobs fill
            counts[2]++;
        else if (crc == qoiCrc && width == 2)
            counts[3]++;
        else if (crc == 0 && width == -1)
            counts[4]++;
    }
    // Other results, such as a wrong checksum, were counted nowhere and so leave some decoder
    // short.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(counts[k], kRounds) << "decoder " << k;
}

TEST(ImageReaders, GifWithoutAnImageIsRefused)
{
    // A well-formed file with a screen, a global map and a trailer but no image between them, so
    // there is nothing to decode although nothing is damaged.
    GifSink sink;
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, GifWrite, &error);
    ASSERT_NE(gif, nullptr);
    const GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EXPECT_EQ(EGifPutScreenDesc(gif, 4, 4, 1, 0, map), GIF_OK);
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    Bytes bytes = Copy(sink.bytes.data(), sink.bytes.size());
    int w = 0, h = 0;
    EXPECT_EQ(ReadGIFFile(bytes.data.get(), bytes.length, &w, &h, false, true), nullptr);
    EXPECT_EQ(w, -1);
    // The header alone is sound: the screen's size.
    EXPECT_TRUE(ReadGIFFileHeader(bytes.data.get(), bytes.length, &w, &h));
    EXPECT_EQ(w, 4);
}

TEST(ImageReaders, ImagesOverTheSizeLimitsAreRefused)
{
    // The area limit, lowered to just under each fixture's area, then to its area.
    const int64_t savedLimit = g_MaxImagePixels;
    for (const Fixture& f : kFixtures) {
        std::string name = f.name;
        if (EndsWith(name, "#fill"))
            continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = LoadFile(name);
        Bytes bytes = Copy(file.data(), file.size());
        ImageSourceInfo info;
        // The limit itself is still allowed. For the 40 x 24 JPEG a limit of 959 refuses and 960
        // accepts, and the decoder and the header route must agree on that.
        g_MaxImagePixels = int64_t(f.width) * f.height - 1;
        EXPECT_TRUE(DecodeFile(name, bytes.data.get(), bytes.length, false).rgba.empty());
        EXPECT_FALSE(ReadImageSourceInfo(bytes.data.get(), bytes.length, &info));
        g_MaxImagePixels = int64_t(f.width) * f.height;
        EXPECT_FALSE(DecodeFile(name, bytes.data.get(), bytes.length, false).rgba.empty());
        EXPECT_TRUE(ReadImageSourceInfo(bytes.data.get(), bytes.length, &info));
    }
    // The limit is a global that the readers consult, so the saved value goes back before the
    // checks of the side limit.
    g_MaxImagePixels = savedLimit;

    // The side limit: a header claiming kMaxImageSide is read, one more is refused.
    auto PutBE32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
    };
    for (int side : {kMaxImageSide, kMaxImageSide + 1}) {
        SCOPED_TRACE(side);
        const bool allowed = side == kMaxImageSide;
        int w = 0, h = 0;
        std::vector<uint8_t> png = LoadFile("png_rgb.png");      // IHDR: width at 16, its CRC at 29
        PutBE32(png, 16, uint32_t(side));
        // A PNG chunk's CRC covers its type and its data, here 4 + 13 = 17 bytes from offset 12.
        // It has to be worked out after the width is changed; otherwise the file would be refused
        // for its checksum and not for its size.
        PutBE32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
        Bytes pngBytes = Copy(png.data(), png.size());
        EXPECT_EQ(ReadPNGFileHeader(pngBytes.data.get(), pngBytes.length, &w, &h), allowed);
        EXPECT_EQ(w, allowed ? side : -1);

        std::vector<uint8_t> jpeg = LoadFile("jpeg_420.jpg");    // SOF0: height, then width
        for (size_t i = 0; i + 8 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                // The width follows the height in the frame header, at +7 and +8, with the high
                // byte first.
                jpeg[i + 7] = uint8_t(side >> 8);
                jpeg[i + 8] = uint8_t(side);
                break;
            }
        Bytes jpegBytes = Copy(jpeg.data(), jpeg.size());
        EXPECT_EQ(ReadJPEGFileHeader(jpegBytes.data.get(), jpegBytes.length, &w, &h), allowed);
        EXPECT_EQ(w, allowed ? side : -1);

        std::vector<uint8_t> gif = LoadFile("gif_transparent.gif");   // the screen's width at 6
        // GIF stores the screen width with the low byte first. Only the header is read here, so
        // the image inside need not fit the new width.
        gif[6] = uint8_t(side);
        gif[7] = uint8_t(side >> 8);
        Bytes gifBytes = Copy(gif.data(), gif.size());
        EXPECT_EQ(ReadGIFFileHeader(gifBytes.data.get(), gifBytes.length, &w, &h), allowed);
        EXPECT_EQ(w, allowed ? side : -1);

        // One row of side pixels: two long runs of the opening pixel cover it.
        const std::vector<uint8_t> qoi = Fioq(side, 1, {0x7F, 0xFF, 0x7F, 0xFF});
        // A run of 0x7F, 0xFF covers 8191 + 33 = 8224 pixels, so the two reach 16448. If
        // kMaxImageSide were raised beyond that, the row would need more runs, or it would be
        // refused for lack of data.
        Bytes qoiBytes = Copy(qoi.data(), qoi.size());
        unsigned char* pixels = ReadQOIFFile(qoiBytes.data.get(), qoiBytes.length, &w, &h);
        EXPECT_EQ(pixels != nullptr, allowed);
        FreeQOIFFile(pixels);
    }
}
