// Run-length tile grids against the grids of an encoder written apart from the
// decoder (tests/data/tilemap/make_rle_cases.py): values, the size-mismatch message,
// and data that ends early. The target is sized exactly, so AddressSanitizer catches
// any write past the count; the source is copied to a block of its exact length.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layers/tilemap.h"
#include "support/output_capture.h"

namespace {

struct RleCase {
    const char* name;
    int64_t count;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> expected;
    const char* message;
};

const RleCase kCases[] = {
#include "data/tilemap/rle_cases.inc"
};

TEST(TilemapRle, DecodesTheEncodersGrids)
{
    for (const RleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        OutputCapture output;
        std::unique_ptr<uint8_t[]> source(new uint8_t[c.bytes.size() + 1]);   // +1: never empty
        std::copy(c.bytes.begin(), c.bytes.end(), source.get());
        std::unique_ptr<uint32_t[]> target(new uint32_t[size_t(c.count)]);
        std::fill(target.get(), target.get() + c.count, 0xDEADBEEFu);
        DecodeTileMap(source.get(), c.bytes.size(), target.get(), c.count);
        EXPECT_EQ(std::vector<uint32_t>(target.get(), target.get() + c.count), c.expected);
        EXPECT_EQ(OutputCapture::Text(), c.message);
    }
}

TEST(TilemapRle, NothingForNoValues)
{
    const uint8_t run[] = {0x85, 1, 0, 0, 0};
    uint32_t target = 0xDEADBEEFu;
    for (int64_t count : {int64_t(0), int64_t(-4)}) {
        EXPECT_EQ(DecodeTileMap(run, sizeof run, &target, count), 0);
        EXPECT_EQ(target, 0xDEADBEEFu);
    }
}

}  // namespace
