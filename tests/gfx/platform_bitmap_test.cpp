// Platform bitmaps over their 52-byte-header pixel blocks.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/memory_manager.h"
#include "gfx/platform_bitmap.h"

// Builds bitmaps by setting format and size, by copying, by handing over a raw block and through a
// loader, then checks the row size, pixel addresses and change count that result. The pixels lie
// in one block behind a 52-byte header, and the tests reach them with LockBits, which returns the
// start of the pixels and hands back a row pointer and a row size through its arguments. A row
// that can't be reached shows as a null row pointer, a block that can't be used as a null return.
// Bitmaps from the Create functions are held by their interface and cast to TBitmap to look at the
// block or the change count.
TEST(PlatformBitmap, RowSizeFollowsFormatAndWidth)
{
    struct Case {
        TPixelFormat format;
        int width, rowSize;
    };
    // Ten pixels at one bit give 10 / 8 = 1 byte, rounded down, and 24-bit rows stay at 30 bytes
    // with no padding to a multiple of four. The unlisted format 9 counts as four bytes a pixel.
    const Case cases[] = {{pf1bit, 10, 1},  {pf4bit, 10, 5},   {pf8bit, 10, 10},           {pf15bit, 10, 20},
                          {pf16bit, 10, 20}, {pf24bit, 10, 30}, {pf32bit, 10, 40}, {TPixelFormat(9), 10, 40}};
    for (const Case& c : cases) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetWidth(c.width);
        EXPECT_EQ(bitmap.RowSize(), c.rowSize) << c.format;
        // The count starts at -1 and each of the two setters adds one.
        EXPECT_EQ(bitmap.ChangeCount(), 1);
    }
}

TEST(PlatformBitmap, LockBitsMakesTheBlockOnce)
{
    std::unique_ptr<IBitmap> bitmap(IBitmap::Create());
    EXPECT_EQ(bitmap->GetPixelFormat(), pf32bit);
    bitmap->SetWidth(4);
    bitmap->SetHeight(2);
    void* row = nullptr;
    int rowSize = 0;
    auto* pixels = static_cast<uint8_t*>(bitmap->LockBits(1, &row, &rowSize));
    ASSERT_NE(pixels, nullptr);
    auto* t = static_cast<TBitmap*>(bitmap.get());
    // 52 header bytes plus 2 rows of 4 pixels at 4 bytes: 52 + 32 = 84.
    EXPECT_EQ(t->BlockLength(), 84);
    EXPECT_EQ(rowSize, 16);
    // Row 1 lies one row size after the start, so rows are stored top down with no flip.
    EXPECT_EQ(row, pixels + 16);
    EXPECT_EQ(pixels, t->Block() + 52);
    uint32_t offset;
    memcpy(&offset, t->Block() + 8, 4);
    EXPECT_EQ(offset, 52u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(pixels[i], 0);
    EXPECT_EQ(bitmap->LockBits(0, &row, &rowSize), pixels);         // the same block again

    // A size changed after the block exists does not grow it: rows beyond it are refused.
    bitmap->SetHeight(3);
    // Row 2 would start 32 bytes in, just where the two allocated rows end. The pixel start still
    // comes back, so a caller has to test the row pointer and not the return value.
    EXPECT_EQ(bitmap->LockBits(2, &row, &rowSize), pixels);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(bitmap->GetNative(), nullptr);
}

TEST(PlatformBitmap, CopiesShowTheSamePixels)
{
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetWidth(3);
    source.SetHeight(2);
    void* row = nullptr;
    int rowSize = 0;
    for (int y = 0; y < 2; ++y) {
        source.LockBits(y, &row, &rowSize);
        ASSERT_NE(row, nullptr);
        // Row 0 holds 1 to 9 and row 1 holds 101 to 109. No byte is 0 and the rows differ, so a
        // copy left blank or one that repeats a row would fail the comparison.
        for (int i = 0; i < rowSize; ++i)
            static_cast<uint8_t*>(row)[i] = uint8_t(y * 100 + i + 1);
    }
    TBitmap copy;
    copy.FromBitmap(&source);
    EXPECT_EQ(copy.ChangeCount(), 1);             // from -1: the clear, then the copy
    EXPECT_EQ(copy.GetWidth(), 3);
    EXPECT_EQ(copy.GetHeight(), 2);
    EXPECT_EQ(copy.GetPixelFormat(), pf24bit);
    EXPECT_EQ(copy.RowSize(), 9);
    for (int y = 0; y < 2; ++y) {
        void* a = nullptr;
        void* b = nullptr;
        source.LockBits(y, &a, &rowSize);
        copy.LockBits(y, &b, &rowSize);
        ASSERT_NE(b, nullptr);
        // Equal bytes at different addresses: the copy has a block of its own.
        EXPECT_NE(a, b);
        EXPECT_EQ(memcmp(a, b, 9), 0) << "row " << y;
    }
    // Copying from a bitmap without a block keeps only its size.
    TBitmap empty;
    empty.SetWidth(5);
    copy.FromBitmap(&empty);
    // The block from the earlier copy is gone too, so old pixels can't show under the new size.
    EXPECT_EQ(copy.Block(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 5);
}

TEST(PlatformBitmap, SetDIBTrustsTheHeaderOnlyAsFarAsTheBlock)
{
    // Fills in the pixel offset at byte 8, the width at 16 and the height at 20. The block goes
    // straight to SetDIB and the test keeps no pointer to it.
    auto makeBlock = [](int width, int height, int offset, int length) {
        auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length), __FILE__, __LINE__, true));
        memcpy(block + 8, &offset, 4);
        memcpy(block + 16, &width, 4);
        memcpy(block + 20, &height, 4);
        return block;
    };
    struct Case {
        const char* what;
        int width, height, offset, length;
        bool holds;
    };
    // 2 x 3 pixels at 4 bytes need 24 bytes after the header, so a length of 76 holds them and 75
    // does not.
    const Case cases[] = {
        {"fits", 2, 3, 52, 52 + 24, true},
        {"one byte short", 2, 3, 52, 52 + 23, false},
        {"offset beyond the block", 1, 1, 4000, 60, false},
        {"negative height", 2, -1, 52, 60, false},
        {"shorter than a header", 0, 0, 52, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBitmap bitmap;
        // The allocation is kept to at least 28 bytes so that the header writes stay inside it,
        // while SetDIB is told the length from the table.
        bitmap.SetDIB(makeBlock(c.width, c.height, c.offset, std::max(c.length, 28)), c.length);
        void* row = nullptr;
        int rowSize = 0;
        const void* pixels = bitmap.LockBits(0, &row, &rowSize);
        EXPECT_EQ(pixels != nullptr, c.holds);
        // A refused block leaves no size behind either, so width and pixels can't disagree.
        EXPECT_EQ(bitmap.GetWidth(), c.holds ? c.width : 0);
        EXPECT_EQ(bitmap.GetPixelFormat(), pf32bit);
    }
}

// A block's header is trusted only as far as the block: a copy of a block whose header
// claims rows past its end has no pixels and no size, and no row outside the block is
// handed out.
TEST(PlatformBitmap, ACopyTrustsTheHeaderOnlyAsFarAsTheBlock)
{
    constexpr int kLength = 52 + 2 * 4 * 3;       // two pixels a row, three rows
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(kLength, __FILE__, __LINE__, true));
    const int offset = 52, width = 2, height = 3, bits = 32;
    memcpy(block + 8, &offset, 4);
    memcpy(block + 16, &width, 4);
    memcpy(block + 20, &height, 4);
    // Two bytes of the int are copied, which on a little-endian machine are the ones holding 32.
    memcpy(block + 26, &bits, 2);
    TBitmap source;
    source.SetDIB(block, kLength);
    void* row = nullptr;
    int rowSize = 0;
    // Row 2 covers bytes 68 to 76, ending exactly at the block's end; row 3 would start there.
    ASSERT_NE(source.LockBits(2, &row, &rowSize), nullptr);
    EXPECT_NE(row, nullptr);                      // the last row
    source.LockBits(3, &row, &rowSize);
    EXPECT_EQ(row, nullptr);                      // past the block
    source.LockBits(-1, &row, &rowSize);
    EXPECT_EQ(row, nullptr);

    TBitmap whole;
    whole.FromBitmap(&source);
    EXPECT_EQ(whole.GetHeight(), 3);
    const int claimed = 4;
    // Four rows need 52 + 32 = 84 bytes and the block has 76. The copy into whole succeeded just
    // before, so the changed height alone causes the refusal.
    memcpy(block + 20, &claimed, 4);              // the source's own block now claims a row more
    TBitmap copy;
    copy.FromBitmap(&source);
    EXPECT_EQ(copy.GetWidth(), 0);
    EXPECT_EQ(copy.GetHeight(), 0);
    EXPECT_EQ(copy.LockBits(0, &row, &rowSize), nullptr);
}

TEST(PlatformBitmap, LoaderHandsOutItsOneFrame)
{
    const uint32_t pixels[6] = {1, 2, 3, 0xFF00FF00u, 5, 6};
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(pixels, 3, 2));
    EXPECT_FALSE(loader->Animated());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    // Frames count from 0, so with one frame both 1 and -1 are out of range and give null.
    EXPECT_EQ(loader->Create(1), nullptr);
    EXPECT_EQ(loader->Create(-1), nullptr);
    std::unique_ptr<IBitmap> frame(loader->Create(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(frame->GetHeight(), 2);
    EXPECT_EQ(frame->GetPixelFormat(), pf32bit);
    // The frame arrives with the starting count, as if nothing had been changed in it yet.
    EXPECT_EQ(static_cast<TBitmap*>(frame.get())->ChangeCount(), -1);
    void* row = nullptr;
    int rowSize = 0;
    const void* start = frame->LockBits(0, &row, &rowSize);
    EXPECT_EQ(rowSize, 12);
    EXPECT_EQ(memcmp(start, pixels, sizeof pixels), 0);
    // Each frame is a copy of its own.
    std::unique_ptr<IBitmap> again(loader->Create(0));
    EXPECT_NE(again->LockBits(0, &row, &rowSize), start);

    std::unique_ptr<IBitmapLoader> fromFile(IBitmapLoader::Create("sprite.png"));
    // A loader object still comes back for a file name or for encoded bytes, but with no frames,
    // so callers must check the count or the null from Create.
    EXPECT_EQ(fromFile->GetFrameCount(), 0);
    EXPECT_EQ(fromFile->Create(0), nullptr);
    const uint8_t bytes[4] = {0x89, 'P', 'N', 'G'};
    std::unique_ptr<IBitmapLoader> fromData(IBitmapLoader::Create(bytes, 4));
    EXPECT_EQ(fromData->GetFrameCount(), 0);
}
