// RomDisk: the program's own disk (file sizes, raw image headers, the cursor PNG checked
// with zlib, centred particle shapes, the debug font's cells) and the mount checks on
// small hand-made images.
#include "gfx/rom_disk.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/output_capture.h"

namespace {

// Files 0 to 15 are raw images and file 16 is the cursor PNG.
constexpr int kFiles = 17;
// The image opens with a 32-bit file count, followed by a 32-bit size and a 32-bit offset per
// file: 4 + 8 * 17 = 140 bytes.
constexpr int kHeaderBytes = 4 + 8 * kFiles;

// Assembled from single bytes, so p needs no alignment and the host's byte order does not matter.
// The top byte is widened to unsigned first, because a byte of 0x80 or more shifted by 24 does not
// fit in an int.
uint32_t ReadLE32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t ReadBE32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Goes through an integer so that tests can name addresses outside the image without doing pointer
// arithmetic beyond the array.
const void* Address(uintptr_t address) { return reinterpret_cast<const void*>(address); }

class RomDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RomDisk keeps its mount in static members, so each test mounts afresh. A failed
        // assertion here keeps the test body from running on an unmounted disk.
        ASSERT_TRUE(RomDisk::Init(g_RomDisk, g_RomDiskBytes));
    }
    // Tests that mount their own images leave the program's disk mounted again.
    void TearDown() override
    {
        RomDisk::Init(g_RomDisk, g_RomDiskBytes);
    }

    OutputCapture m_console;

    // Skips the 16-byte header of a raw image: the tag, width, height and a zero word. Meant for
    // files 0 to 15 only, since the PNG has no such header and Load returns null for an index
    // outside the disk.
    static const unsigned char* Pixels(int file) { return RomDisk::Load(file) + 16; }
};

// ---------------------------------------------------------------- the program's disk

TEST_F(RomDiskTest, HoldsSeventeenFilesOfTheirSizes)
{
    // A 64 x 64 RGBA image takes 16 + 64 * 64 * 4 = 16400 bytes, and the 256 x 128 font sheet
    // takes 16 + 256 * 128 * 4 = 131088.
    const int sizes[kFiles] = {16400, 16400, 16400, 16400, 16400, 16400, 16400, 16400, 16400,
                               16400, 16400, 16400, 16400, 16400, 16400, 131088, 3018};
    EXPECT_EQ(ReadLE32(g_RomDisk), uint32_t(kFiles));
    int64_t sum = 0;
    for (int i = 0; i < kFiles; i++) {
        EXPECT_EQ(RomDisk::Size(i), sizes[i]) << "file " << i;
        EXPECT_NE(RomDisk::Load(i), nullptr) << "file " << i;
        sum += sizes[i];
    }
    // The recorded size counts file contents only; the count and the table in front of them are
    // not part of it.
    EXPECT_EQ(RomDisk::ms_nRomDiskSize, sum);
    EXPECT_EQ(RomDisk::ms_pRomDiskBase, g_RomDisk);

    // Indices just outside on both sides, then the extremes, where scaling the index to a table
    // offset before checking it would overflow an int.
    for (int index : {kFiles, kFiles + 1, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(RomDisk::Load(index), nullptr) << "index " << index;
        EXPECT_EQ(RomDisk::Size(index), 0) << "index " << index;
    }
}

TEST_F(RomDiskTest, FilesLieAfterTheTableWithoutOverlapping)
{
    std::vector<std::pair<const unsigned char*, int>> files;
    for (int i = 0; i < kFiles; i++) {
        const unsigned char* p = RomDisk::Load(i);
        EXPECT_GE(p, g_RomDisk + kHeaderBytes) << "file " << i;
        EXPECT_LE(p + RomDisk::Size(i), g_RomDisk + g_RomDiskBytes) << "file " << i;
        files.emplace_back(p, RomDisk::Size(i));
    }
    // Sorted by address, so the test does not depend on the order in which files are stored. After
    // that, comparing neighbours is enough to rule out an overlap between two files.
    std::sort(files.begin(), files.end());
    for (size_t i = 1; i < files.size(); i++)
        EXPECT_LE(files[i - 1].first + files[i - 1].second, files[i].first);
}

TEST_F(RomDiskTest, MemoryInRomDiskCoversTheWholeImage)
{
    uintptr_t base = reinterpret_cast<uintptr_t>(g_RomDisk);
    int local = 0;
    // The range is half open: base + g_RomDiskBytes - 1 belongs to the disk and base +
    // g_RomDiskBytes does not.
    const struct {
        const char* what;
        const void* address;
        bool inside;
    } cases[] = {
        {"first byte", g_RomDisk, true},
        {"last byte", Address(base + g_RomDiskBytes - 1), true},
        // start + sum of file sizes leaves out the last file's tail; it is still disk memory
        {"start plus the file sizes", Address(base + uintptr_t(RomDisk::ms_nRomDiskSize)), true},
        {"last byte of the cursor", RomDisk::Load(16) + RomDisk::Size(16) - 1, true},
        {"one past the end", Address(base + g_RomDiskBytes), false},
        {"one before the start", Address(base - 1), false},
        {"null", nullptr, false},
        {"a local variable", &local, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RomDisk::MemoryInRomDisk(c.address), c.inside) << c.what;
}

TEST_F(RomDiskTest, RawImagesHaveTheirHeaders)
{
    for (int i = 0; i <= 15; i++) {
        const unsigned char* p = RomDisk::Load(i);
        // File 15 is the font sheet: 256 x 128 holds 16 columns and 8 rows of 16 x 16 cells, one
        // for each code from 0 to 127.
        uint32_t width = i == 15 ? 256 : 64, height = i == 15 ? 128 : 64;
        EXPECT_EQ(std::memcmp(p, "RAW ", 4), 0) << "file " << i;
        EXPECT_EQ(ReadLE32(p + 4), width) << "file " << i;
        EXPECT_EQ(ReadLE32(p + 8), height) << "file " << i;
        EXPECT_EQ(ReadLE32(p + 12), 0u) << "file " << i;
        EXPECT_EQ(uint32_t(RomDisk::Size(i)), 16 + width * height * 4) << "file " << i;
    }
    const unsigned char* white = Pixels(0);
    // File 0 is solid white and fully opaque, so its colour and alpha bytes alike are 0xFF.
    EXPECT_TRUE(std::all_of(white, white + 64 * 64 * 4, [](unsigned char b) { return b == 0xFF; }));
}

TEST_F(RomDiskTest, CursorIsAWellFormedPng)
{
    const unsigned char* png = RomDisk::Load(16);
    const size_t size = size_t(RomDisk::Size(16));
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_EQ(std::memcmp(png, signature, 8), 0);

    std::vector<std::string> types;
    std::vector<unsigned char> idat;
    size_t at = 8;
    // A chunk has 12 bytes around its data: length, type and CRC of 4 bytes each. With fewer than
    // 12 left the loop ends, and the comparison of at with size below reports the remainder.
    while (at + 12 <= size) {
        uint32_t length = ReadBE32(png + at);
        // Fatal, because the CRC and the copy below read length bytes from this position.
        ASSERT_LE(at + 12 + length, size) << "chunk at " << at;
        std::string type(reinterpret_cast<const char*>(png + at + 4), 4);
        // A PNG chunk's CRC covers its type and data but not its length field: for the 13-byte
        // IHDR that is 17 bytes, starting at the type.
        uLong crc = crc32(0L, png + at + 4, 4 + length);
        EXPECT_EQ(ReadBE32(png + at + 8 + length), crc) << type << " chunk's CRC";
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            EXPECT_EQ(ReadBE32(png + at + 8), 64u);
            EXPECT_EQ(ReadBE32(png + at + 12), 64u);
            const unsigned char rest[5] = {8, 6, 0, 0, 0};   // 8-bit RGBA, deflate, no interlace
            EXPECT_EQ(std::memcmp(png + at + 16, rest, 5), 0);
        }
        // A PNG may split its compressed data over several IDAT chunks. They form one zlib stream,
        // so they are joined before inflating.
        if (type == "IDAT")
            idat.insert(idat.end(), png + at + 8, png + at + 8 + length);
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(at, size) << "bytes after the last chunk";
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");

    // 64 rows of a filter byte and 64 RGBA pixels, and nothing more.
    std::vector<unsigned char> rows(64 * (1 + 64 * 4) + 1);
    // Zeroed members leave the allocator callbacks null, which tells zlib to use its own;
    // inflateInit reads them.
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = idat.data();
    z.avail_in = uInt(idat.size());
    z.next_out = rows.data();
    // The buffer is one byte larger than the 64 * 257 = 16448 expected, so a stream holding more
    // shows up as a larger total instead of being cut at the right size.
    z.avail_out = uInt(rows.size());
    // With Z_FINISH in a single call, Z_STREAM_END means that the whole stream was decoded, its
    // checksum matched and the output fitted.
    int status = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END);
    ASSERT_EQ(produced, 64u * (1 + 64 * 4));
    // PNG defines filter types 0 to 4, and each row starts with one, 257 bytes after the last.
    for (int y = 0; y < 64; y++)
        EXPECT_LE(rows[size_t(y) * (1 + 64 * 4)], 4) << "filter of row " << y;
}

// Each shape is drawn about (32, 32) at any size: its alpha mass must sit there, and the
// outermost pixels must be clear or the quad's edge shows.
TEST_F(RomDiskTest, ParticleShapesAreCentredAndDistinct)
{
    for (int file = 1; file <= 14; file++) {
        const unsigned char* px = Pixels(file);
        double mass = 0, sx = 0, sy = 0;
        bool clearFrame = true;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                double a = px[(y * 64 + x) * 4 + 3];
                mass += a;
                // Weighted by pixel centres, hence the 0.5: a shape spread evenly over columns 31
                // and 32 balances at (31.5 + 32.5) / 2 = 32.
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
                if ((x == 0 || y == 0 || x == 63 || y == 63) && a != 0)
                    clearFrame = false;
            }
        // The threshold equals 16 fully opaque pixels. It is fatal because the lines below divide
        // by mass.
        ASSERT_GT(mass, 255.0 * 16) << "file " << file << " is (nearly) empty";
        EXPECT_NEAR(sx / mass, 32.0, 1.0) << "file " << file;
        EXPECT_NEAR(sy / mass, 32.0, 1.0) << "file " << file;
        EXPECT_TRUE(clearFrame) << "file " << file;
        // Only lower-numbered files are compared, which covers each pair once.
        for (int other = 1; other < file; other++)
            EXPECT_NE(std::memcmp(px, Pixels(other), 64 * 64 * 4), 0) << "files " << other << " and " << file;
    }
}

// Character c is cell (c % 16, c / 16) of 16 x 16: every printable one but the space has
// ink, no two look alike, and the rest are empty.
TEST_F(RomDiskTest, FontHoldsPrintableAsciiInItsCells)
{
    const unsigned char* px = Pixels(15);
    // Collects the alpha of one cell. 'A' is 65, so column 1 and row 4: x from 16 to 31, y from 64
    // to 79. Colour is ignored, as ink is judged by alpha alone.
    auto cell = [px](int c) {
        std::vector<unsigned char> alpha;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                alpha.push_back(px[((c / 16 * 16 + y) * 256 + c % 16 * 16 + x) * 4 + 3]);
        return alpha;
    };
    std::vector<std::vector<unsigned char>> glyphs;
    for (int c = 0; c < 128; c++) {
        std::vector<unsigned char> alpha = cell(c);
        bool ink = std::any_of(alpha.begin(), alpha.end(), [](unsigned char a) { return a != 0; });
        EXPECT_EQ(ink, c > ' ' && c < 127) << "character " << c;
        if (!ink)
            continue;
        // Glyphs are stored in character order starting at '!', so index i stands for ' ' + 1 + i
        // in the message. That holds as long as no earlier printable character came out empty.
        for (size_t i = 0; i < glyphs.size(); i++)
            EXPECT_NE(glyphs[i], alpha) << "character " << char(c) << " looks like " << char(' ' + 1 + i);
        glyphs.push_back(alpha);
    }
}

// ---------------------------------------------------------------- mounting other images

std::vector<unsigned char> Image(std::initializer_list<int32_t> words, size_t length)
{
    // Bytes that the words do not cover keep the filler 0xA5. Words are written low byte first and
    // cut off at length: Image({1}, 3) gives 01 00 00.
    std::vector<unsigned char> image(length, 0xA5);
    size_t at = 0;
    for (int32_t w : words) {
        for (int i = 0; i < 4 && at < length; i++)
            image[at++] = static_cast<unsigned char>(uint32_t(w) >> (8 * i));
    }
    return image;
}

TEST_F(RomDiskTest, MountsAWellFormedImage)
{
    // Two files given as size and offset: 3 bytes at 20, right after the 4 + 2 * 8 byte table, and
    // 5 bytes at 23. The second ends at 28, exactly the image's length, which must still be
    // accepted.
    std::vector<unsigned char> image = Image({2, 3, 20, 5, 23}, 28);
    ASSERT_TRUE(RomDisk::Init(image.data(), image.size()));
    EXPECT_EQ(RomDisk::Load(0), image.data() + 20);
    EXPECT_EQ(RomDisk::Load(1), image.data() + 23);
    EXPECT_EQ(RomDisk::Size(1), 5);
    EXPECT_EQ(RomDisk::Load(2), nullptr);
    EXPECT_EQ(RomDisk::ms_nRomDiskSize, 8);
    EXPECT_TRUE(RomDisk::MemoryInRomDisk(image.data() + 27));
    // Mounting replaces the disk that SetUp mounted, so its memory no longer counts.
    EXPECT_FALSE(RomDisk::MemoryInRomDisk(g_RomDisk));
    EXPECT_EQ(OutputCapture::Text(), "");

    // A count of zero is a valid image with nothing in it, and 4 bytes are enough for it.
    std::vector<unsigned char> empty = Image({0}, 4);
    ASSERT_TRUE(RomDisk::Init(empty.data(), empty.size()));
    EXPECT_EQ(RomDisk::Load(0), nullptr);
    EXPECT_EQ(RomDisk::ms_nRomDiskSize, 0);
}

TEST_F(RomDiskTest, RefusesAnImageWhoseTableReachesOutside)
{
    // Each image breaks one bound. A count of 1000 needs a table of 8004 bytes; a 6-byte file at
    // 23 ends at 29 in a 28-byte image. In the last case 0x7FFFFFF0 twice adds up to 0xFFFFFFE0,
    // which is -32 as a signed 32-bit number and would slip under an end check done in that width.
    const struct {
        const char* what;
        std::vector<unsigned char> image;
    } cases[] = {
        {"shorter than the count", Image({1}, 3)},
        {"negative count", Image({-1, 3, 12}, 16)},
        {"count beyond the image", Image({1000, 3, 12}, 28)},
        {"table cut short", Image({2, 3, 20, 5}, 16)},
        {"negative size", Image({1, -3, 12}, 16)},
        {"negative offset", Image({1, 3, -12}, 16)},
        {"file one byte past the end", Image({2, 3, 20, 6, 23}, 28)},
        {"offset plus size beyond 32 bits", Image({1, 0x7FFFFFF0, 0x7FFFFFF0}, 16)},
    };
    for (const auto& c : cases) {
        // Cleared per case, so a message left by an earlier one cannot satisfy the search below.
        OutputCapture::Text().clear();
        EXPECT_FALSE(RomDisk::Init(c.image.data(), c.image.size())) << c.what;
        // A refused image must also unmount what was there: the first case follows SetUp's
        // successful mount, and Load(0) still has to be null.
        EXPECT_EQ(RomDisk::Load(0), nullptr) << c.what;
        EXPECT_EQ(RomDisk::Size(0), 0) << c.what;
        EXPECT_EQ(RomDisk::ms_nRomDiskSize, 0) << c.what;
        EXPECT_FALSE(RomDisk::MemoryInRomDisk(c.image.data())) << c.what;
        EXPECT_NE(OutputCapture::Text().find("resource disk"), std::string::npos) << c.what << ": " << OutputCapture::Text();
    }
    EXPECT_FALSE(RomDisk::Init(nullptr, 0));
    EXPECT_EQ(RomDisk::Load(0), nullptr);
}

}  // namespace
