// Texture pages: packed rectangles stay inside their pages and never overlap, oversized
// images are refused by name, and the pages written into the file decode (with libpng)
// to the very pixels of every sprite frame, font strip and tileset cell.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "gamedata/error.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/texture_packer.h"

using namespace gamedata;

namespace {

struct Rect {
    int page, x, y, w, h;
};

// Rectangles that only touch do not overlap: with a at x 0 and 5 wide and b at x 5, the test 5 < 5
// fails. Rectangles on different pages never do.
bool Overlap(const Rect& a, const Rect& b)
{
    return a.page == b.page && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The page of entry i decoded, with the entry's position on it.
struct EntryPixels {
    Image page;
    int x, y, w, h;
};

// Follows the file's own links: page entry i names a texture, the TXTR table gives that texture's
// record, and the record gives the PNG. The result owns its decoded page, so it stays usable after
// the file's bytes are gone.
EntryPixels Entry(const std::vector<uint8_t>& file, uint32_t i)
{
    const uint32_t e = testbytes::PageEntry(file, i);
    const int texture = testbytes::Le16s(file, e + 20);
    const uint32_t txtr = testbytes::FindChunk(file, "TXTR").data;
    // The table is a 4-byte count and then one 4-byte offset per texture, so texture 1 is found at
    // txtr + 8.
    const uint32_t record = testbytes::Le32(file, txtr + 4 + 4 * static_cast<uint32_t>(texture));
    EntryPixels out{{}, testbytes::Le16s(file, e), testbytes::Le16s(file, e + 2), testbytes::Le16s(file, e + 4),
                    testbytes::Le16s(file, e + 6)};
    // The record holds the PNG's length at 8 and its offset in the file at 24. EXPECT is used
    // because this function returns a value, which a fatal assertion does not allow.
    EXPECT_TRUE(testbytes::DecodeWithLibpng(&file[testbytes::Le32(file, record + 24)], testbytes::Le32(file, record + 8),
                                            out.page));
    EXPECT_EQ(out.page.width, testbytes::Le16s(file, record + 12));
    EXPECT_EQ(out.page.height, testbytes::Le16s(file, record + 16));
    return out;
}

void ExpectPixels(const EntryPixels& at, const Image& image)
{
    // The sizes are asserted first, so that the loop does not compare pixels beyond the entry. A
    // fatal failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(at.w, image.width);
    ASSERT_EQ(at.h, image.height);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            ASSERT_EQ(0, std::memcmp(at.page.Pixel(at.x + x, at.y + y), image.Pixel(x, y), 4)) << x << "," << y;
        }
    }
}

}  // namespace

TEST(TexturePacking, RectanglesStayInsideTheirPagesAndNeverOverlap)
{
    std::vector<PackItem> items;
    unsigned seed = 12345;
    for (int i = 0; i < 300; i++) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same 300
        // rectangles on every run, so a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        // The cast applies to the shifted seed, which fits an int and is not negative. Widths are
        // thus 1 to 60 and heights 1 to 45, never zero.
        items.push_back({1 + static_cast<int>(seed >> 16) % 60, 1 + static_cast<int>(seed >> 8) % 45, "item"});
    }
    // Exactly the page size must still be accepted. As it fills a page alone, the other items need
    // at least one more, which the check on the page count relies on.
    items.push_back({128, 128, "full page"});
    const Packing packing = PackRectangles(items, 128);
    ASSERT_EQ(packing.placements.size(), items.size());
    EXPECT_GT(packing.pages.size(), 1u);
    std::vector<Rect> rects;
    for (size_t i = 0; i < items.size(); i++) {
        const Placement& p = packing.placements[i];
        // A negative page number turns into a huge one in the cast and fails here, before it is
        // used as an index.
        ASSERT_LT(static_cast<size_t>(p.page), packing.pages.size());
        const PageSize& page = packing.pages[static_cast<size_t>(p.page)];
        EXPECT_LE(page.width, 128);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.x + items[i].width, page.width) << "item " << i;
        EXPECT_LE(p.y + items[i].height, page.height) << "item " << i;
        rects.push_back({p.page, p.x, p.y, items[i].width, items[i].height});
    }
    // Each pair is compared once: 301 x 300 / 2 = 45150 pairs.
    for (size_t a = 0; a < rects.size(); a++) {
        for (size_t b = a + 1; b < rects.size(); b++) {
            ASSERT_FALSE(Overlap(rects[a], rects[b])) << a << " and " << b;
        }
    }
}

TEST(TexturePacking, AnImageLargerThanAPageIsRefusedByName)
{
    try {
        // The second item is only 9 wide but 40 high, so being too large in one direction is
        // enough. The first fits, and the error must name the one that does not.
        PackRectangles({{8, 8, "a"}, {9, 40, "sprite \"spr_big\" frame 2"}}, 32);
        FAIL() << "accepted";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("sprite \"spr_big\" frame 2"), std::string::npos) << error.what();
    }
}

// Small pages spread the images over several; tiled onto sheets of 2 x 2 pages they
// share one texture, each image at its page's place within its cell.
TEST(TexturePacking, PagesDecodeToEveryImagesPixels)
{
    Sprite a{.name = "a"};
    for (int f = 0; f < 5; f++) {
        // The frames are all the same size, so they are given different contents; otherwise two
        // swapped frames would pass. The last argument runs from 10 to 170 and fits a byte.
        a.frames.push_back(testbytes::Pattern(13, 11, 20 * f, static_cast<uint8_t>(40 * f + 10)));
    }
    Sprite b{.name = "b", .frames = {testbytes::Pattern(30, 3, 99)}};
    Font font{.name = "f", .strip = testbytes::Pattern(12, 5, 7), .characters = {'0', '1', '2'}};
    std::vector<EntryPixels> onPages;
    // The run without sheets has to come first: its positions are what the sheet run is compared
    // with.
    for (const int sheet : {0, 64}) {
        SCOPED_TRACE(sheet);
        Game g;
        g.texturePageSize = 32;
        g.textureSheetSize = sheet;
        g.sprites = {a, b};
        g.fonts = {font};
        const std::vector<uint8_t> file = WriteGameData(g);
        const uint32_t textures = testbytes::Le32(file, testbytes::FindChunk(file, "TXTR").data);
        // Without sheets the small pages must give several textures, and with sheets no more than
        // one.
        EXPECT_EQ(textures > 1u, sheet == 0);
        std::vector<EntryPixels> entries;
        // Seven entries: 0 to 4 are the frames of a, 5 is the frame of b and 6 is the font strip.
        for (uint32_t e = 0; e < 7; e++) {
            entries.push_back(Entry(file, e));
        }
        for (uint32_t f = 0; f < 5; f++) {
            SCOPED_TRACE(f);
            ExpectPixels(entries[f], a.frames[f]);
        }
        ExpectPixels(entries[5], b.frames[0]);
        ExpectPixels(entries[6], font.strip);
        if (sheet == 0) {
            onPages = entries;
            continue;
        }
        for (size_t e = 0; e < entries.size(); e++) {
            // Taking the remainder by the page size removes the cell's own position: an image at x
            // 45 on the sheet lies at x 13 within its cell. Which cell a page lands in is not
            // checked.
            EXPECT_EQ(entries[e].x % 32, onPages[e].x) << "entry " << e;
            EXPECT_EQ(entries[e].y % 32, onPages[e].y) << "entry " << e;
        }
    }
}

TEST(TexturePacking, TilesetCellsRepeatEachTilesEdgeIntoTheirBorder)
{
    Game g;
    // The image is 7 wide because it holds two tiles of 3 with a 1-pixel gap between them: 3 + 1 +
    // 3.
    Background bg{.name = "bg", .image = testbytes::Pattern(7, 3, 50), .tileWidth = 3, .tileHeight = 3, .separationX = 1,
                  .outputBorder = 2};
    g.backgrounds = {bg};
    const EntryPixels at = Entry(WriteGameData(g), 0);
    ASSERT_EQ(at.w, 2 * 7);  // two tiles, each 3 + 2 x 2 wide
    ASSERT_EQ(at.h, 7);
    for (int tile = 0; tile < 2; tile++) {
        for (int y = 0; y < 7; y++) {
            for (int x = 0; x < 7; x++) {
                // Maps a pixel of the written cell back to the source. Tiles start 4 apart (3 wide
                // plus the gap), and the clamp repeats the edge in the border: x 0, 1 and 2 all
                // read column 0, x 3 reads column 1, and x 4, 5 and 6 read column 2. For tile 1
                // the last column is therefore 4 + 2 = 6, and the gap at column 3 is never used.
                const int sx = tile * 4 + std::clamp(x - 2, 0, 2), sy = std::clamp(y - 2, 0, 2);
                ASSERT_EQ(0, std::memcmp(at.page.Pixel(at.x + tile * 7 + x, at.y + y), bg.image.Pixel(sx, sy), 4))
                    << "tile " << tile << " cell pixel " << x << "," << y;
            }
        }
    }
}
