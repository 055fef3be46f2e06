// The vector block of the sprite chunk: a block written by Python's struct from the
// record layout (tests/data/draw/make_vector_block.py) read back with its frames,
// shapes, vertex counts, gradient samples and collision mask; damaged blocks refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "draw/sprite.h"
#include "draw/vector_data.h"
#include "support/output_capture.h"

namespace {

#include "data/draw/vector_block.inc"

TEST(VectorData, TheWrittenBlockReadsBack)
{
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kVectorBlock, sizeof kVectorBlock, 4, &data, &why)) << why;
    EXPECT_EQ(data.frames, std::vector<int32_t>(std::begin(kVectorFrames), std::end(kVectorFrames)));
    ASSERT_EQ(data.shapes.size(), std::size(kShapeCounts));
    for (size_t i = 0; i < data.shapes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.shapes[i].numTriVerts, kShapeCounts[i].tris);
        EXPECT_EQ(data.shapes[i].numVertsWithFringe, kShapeCounts[i].withFringe);
        EXPECT_EQ(data.shapes[i].textured, kShapeCounts[i].textured);
        // Counted again from cleared fields, the same answers.
        Vector_Shape again = data.shapes[i];
        again.numTriVerts = again.numVertsWithFringe = -1;
        again.textured = !kShapeCounts[i].textured;
        ASSERT_TRUE(CSprite::CalculateVectorShapeNumVerts(&again));
        EXPECT_EQ(again.numTriVerts, kShapeCounts[i].tris);
        EXPECT_EQ(again.numVertsWithFringe, kShapeCounts[i].withFringe);
        EXPECT_EQ(again.textured, kShapeCounts[i].textured);
    }
    EXPECT_FALSE(CSprite::CalculateVectorShapeNumVerts(nullptr));
    const Vector_Shape& s1 = data.shapes[1];
    EXPECT_EQ(std::vector<float>({s1.minX, s1.maxX, s1.minY, s1.maxY}), std::vector<float>({-5, 20, 2, 7}));
    EXPECT_EQ(s1.groups[0].fillStyles[0].kind, VECTOR_FILL_BITMAP);
    EXPECT_EQ(s1.groups[0].fillStyles[0].dictionaryIndex, -1);   // no dictionary in vector sprites
    EXPECT_EQ(s1.groups[0].fillStyles[1].kind, 0);
    ASSERT_EQ(data.maskRuns.size(), 1u);
    EXPECT_EQ(data.maskWidth, int32_t(kMaskW));
    EXPECT_EQ(DecodeMaskRuns(data.maskRuns[0], kMaskW, kMaskH),
              std::vector<uint8_t>(std::begin(kMaskBits), std::end(kMaskBits)));
}

// A frame's image box is the bounds of the shape it names; frames outside give zeros.
TEST(VectorData, AFramesImageBoxIsItsShapesBounds)
{
    CSprite sprite;
    sprite.i_kind = SPRITE_KIND_VECTOR;
    std::string why;
    ASSERT_TRUE(sprite.BuildVectorData(kVectorBlock, sizeof kVectorBlock, 0, 0, 4, &why)) << why;
    sprite.i_numb = int32_t(std::size(kVectorFrames));
    struct Case {
        int frame;
        tagQFRECT box;
    };
    const Case cases[] = {{2, {-5, 2, 20, 7}}, {-1, {0, 0, 0, 0}}, {3, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        tagQFRECT box = {9, 9, 9, 9};
        sprite.GetBoundingBoxImg(&box, c.frame);
        EXPECT_EQ(std::vector<float>({box.left, box.top, box.right, box.bottom}),
                  std::vector<float>({c.box.left, c.box.top, c.box.right, c.box.bottom}));
    }
}

// Masks from run-length streams: one per stream over the box, as the block's decoder
// gives them; a sprite without precise collision gets none. The run reader yields
// each run's pixels and stops where the stream ends.
TEST(VectorData, RunLengthStreamsBecomeTheSpritesMasks)
{
    VectorSpriteData data;
    std::string why;
    ASSERT_TRUE(ParseVectorData(kVectorBlock, sizeof kVectorBlock, 4, &data, &why)) << why;
    ASSERT_EQ(data.maskRuns.size(), 1u);
    std::vector<uint8_t> runs = data.maskRuns[0];
    unsigned char* streams[] = {runs.data(), runs.data()};
    int lengths[] = {int(runs.size()), int(runs.size())};
    for (int colkind : {COLKIND_PRECISE, COLKIND_BOX}) {
        SCOPED_TRACE(colkind);
        CSprite sprite;
        sprite.i_colkind = colkind;
        sprite.i_bbox = {0, 0, float(kMaskW - 1), float(kMaskH - 1)};
        sprite.SetupSWFCollisionMasks(streams, lengths, 2);
        if (colkind != COLKIND_PRECISE) {
            EXPECT_TRUE(sprite.i_masks.empty());
            continue;
        }
        ASSERT_EQ(sprite.i_masks.size(), 2u);
        EXPECT_TRUE(sprite.i_ownmasks);
        for (const CMask& m : sprite.i_masks)
            EXPECT_EQ(m.bits, std::vector<uint8_t>(std::begin(kMaskBits), std::end(kMaskBits)));
    }

    // A box from a file past any real size: each side is held to 65,536 pixels.
    CSprite huge;
    huge.i_colkind = COLKIND_PRECISE;
    huge.i_bbox = {0, 0, 1e12f, 0};
    huge.SetupSWFCollisionMasks(streams, lengths, 1);
    ASSERT_EQ(huge.i_masks.size(), 1u);
    EXPECT_EQ(huge.i_masks[0].bits.size(), size_t(65536 / 8));
    // While a chunk is read its masks are charged to its budget: a box of 65,536 pixels a
    // side (half a gigabyte of mask) from a chunk of 64 bytes is refused, and no mask made.
    CSprite charged;
    charged.i_colkind = COLKIND_PRECISE;
    charged.i_bbox = {0, 0, 65535, 65535};
    {
        OutputCapture quiet;
        ChunkBudget budget("SPRT", 64);
        charged.SetupSWFCollisionMasks(streams, lengths, 1);
    }
    EXPECT_TRUE(charged.i_masks.empty());
    EXPECT_NE(std::string(GameData_LastError()).find("SPRT"), std::string::npos) << GameData_LastError();
    GameData_ClearError();

    unsigned char stream[] = {0x82, 0x01};
    unsigned char* cursor = stream;
    bool value = false;
    int run = 0;
    std::vector<int> pixels;
    while (GetValFromRLE(&cursor, value, run, stream + sizeof stream, int(stream + sizeof stream - cursor)))
        pixels.push_back(value ? 1 : 0);
    EXPECT_EQ(pixels, std::vector<int>({1, 1, 1, 0, 0}));
}

// A timeline's bounds are twips times 0.05, so a box edge may fall inside a pixel. The
// masks made from runs take the layout collisions read them with: each edge cut to its
// whole pixel, the right and bottom ones included. Measured over the fractional size
// instead, the last row or column of the stream fell off the mask.
TEST(VectorData, MasksFromRunsOverAFractionalBoxAreReadWhereTheirRunsPutThem)
{
    struct Case {
        const char* name;
        tagQFRECT box;
        std::vector<unsigned char> runs;
        std::vector<std::pair<int, int>> set, clear;   // frame pixels (x, y)
    };
    const Case cases[] = {
        // Columns 0..8 of rows 0..1 (two bytes a row): row 0 clear, row 1 set.
        {"left and right inside a pixel", {0.7f, 0.0f, 8.2f, 1.5f}, {0x0F, 0x8F}, {{1, 1}, {5, 1}, {8, 1}},
         {{1, 0}, {8, 0}}},
        // Rows 0..2 of columns 0..7: rows 0 and 1 clear, row 2 set.
        {"top and bottom inside a pixel", {0.0f, 0.6f, 7.0f, 2.2f}, {0x0F, 0x87}, {{0, 2}, {7, 2}}, {{0, 1}, {7, 1}}},
        // Whole edges: the size is the same either way.
        {"whole edges", {0.0f, 0.0f, 7.0f, 1.0f}, {0x07, 0x87}, {{0, 1}, {7, 1}}, {{0, 0}, {7, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> runs = c.runs;
        unsigned char* streams[] = {runs.data()};
        int lengths[] = {int(runs.size())};
        CSprite sprite;
        sprite.i_colkind = COLKIND_PRECISE;
        sprite.i_bbox = c.box;
        sprite.SetupSWFCollisionMasks(streams, lengths, 1);
        size_t length = 0;
        tagQFRECT layout = {};
        const uint8_t* mask = sprite.GetMaskData(0, &length, &layout);
        ASSERT_NE(mask, nullptr);
        for (const auto& [x, y] : c.set)
            EXPECT_TRUE(sprite.ColMaskSet(float(x), float(y), mask, length, layout, 1.0f, 1.0f, false)) << x << "," << y;
        for (const auto& [x, y] : c.clear)
            EXPECT_FALSE(sprite.ColMaskSet(float(x), float(y), mask, length, layout, 1.0f, 1.0f, false)) << x << "," << y;
    }
}

TEST(VectorData, GradientsInterpolateTheirStops)
{
    Vector_FillStyle g;
    g.kind = VECTOR_FILL_GRADIENT;
    for (const auto& s : kGradientStops) g.stops.emplace_back(int32_t(s[0]), s[1]);
    for (size_t i = 0; i < std::size(kGradientT); ++i)
        EXPECT_EQ(CSprite::SampleGradient(&g, kGradientT[i]), kGradientSamples[i]) << kGradientT[i];
    const Vector_FillStyle none;
    EXPECT_EQ(CSprite::SampleGradient(&none, 10), 0u);
    EXPECT_EQ(CSprite::SampleGradient(nullptr, 10), 0u);
}

// Stops as a damaged or hand-made file may hold them: the interpolation still gives the
// exact integer result, with no share outside 0..256 and no overflow at the s32 ends.
TEST(VectorData, GradientsOfStopsOutsideTheRuleSampleExactly)
{
    for (const OddGradient& c : kOddGradients) {
        SCOPED_TRACE(c.name);
        Vector_FillStyle g;
        g.kind = VECTOR_FILL_GRADIENT;
        for (int i = 0; i < c.count; ++i) g.stops.emplace_back(c.ratios[i], kOddColours[i]);
        for (size_t i = 0; i < std::size(kOddT); ++i)
            EXPECT_EQ(CSprite::SampleGradient(&g, kOddT[i]), c.samples[i]) << "t " << kOddT[i];
    }
}

TEST(VectorData, DamagedBlocksAreRefusedWithAReason)
{
    std::vector<uint8_t> block(std::begin(kVectorBlock), std::end(kVectorBlock));
    auto word = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = block;
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(block.begin(), block.begin() + 100), "that the data cannot hold"},
        {"a frame past the shapes", word(4, 7), "a frame naming no shape"},
        {"a huge frame count", word(0, 0x7FFFFFFF), "frames that the data cannot hold"},
        {"a negative shape count", word(16, 0xFFFFFFFF), "shapes that the data cannot hold"},
        {"empty", {}, "no vector data"},
    };
    for (const auto& c : cases) {
        VectorSpriteData data;
        std::string why;
        EXPECT_FALSE(ParseVectorData(c.bytes.data(), c.bytes.size(), 4, &data, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // Every index of the block raised past its vertices is refused.
    VectorSpriteData data;
    std::string why;
    int refused = 0;
    for (size_t at = 20; at + 4 <= block.size(); at += 4) {
        std::vector<uint8_t> b = word(at, 0xFFFF);
        if (!ParseVectorData(b.data(), b.size(), 4, &data, &why)) ++refused;
        else
            for (const Vector_Shape& s : data.shapes)
                for (const Vector_StyleGroup& g : s.groups)
                    for (const Vector_SubShape& sub : g.subShapes)
                        for (uint16_t i : sub.fillTris) ASSERT_LT(size_t(i) * 2, sub.fillVerts.size()) << at;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
