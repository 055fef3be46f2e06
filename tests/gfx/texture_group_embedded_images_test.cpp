// Embedded images: reading "EMBI" (and refusing damaged chunks), finding images by
// name, and the fallback image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gfx/embedded_images.h"
#include "gfx/texture_page.h"
#include "support/game_image.h"
#include "support/output_capture.h"

namespace {

// Each image: its name and an 11-value page entry whose texture id is its index.
uint32_t WriteImages(ImageWriter& w, const std::vector<const char*>& names)
{
    // Holds the offsets of each name and entry, since the chunk written after them refers to both
    // by offset from the start of the image.
    std::vector<std::pair<uint32_t, uint32_t>> at;
    for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t name = w.Text(names[i]);
        const uint32_t entry = w.U16Pair(1, 2);
        for (int k = 0; k < 4; ++k) w.U16Pair(3, 4);
        w.U16Pair(uint16_t(i), 0);                // texture id, then padding
        at.emplace_back(name, entry);
    }
    // The chunk is version, count, then a name offset and an entry offset per image. It is written
    // last, so callers get its length as w.Size() - chunk.
    const uint32_t chunk = w.U32(1);
    w.U32(uint32_t(names.size()));
    for (auto [name, entry] : at) {
        w.U32(name);
        w.U32(entry);
    }
    return chunk;
}

struct EmbeddedImagesTest : ::testing::Test {
    // The image table is global, so it is emptied even when an ASSERT ends a test early.
    void TearDown() override { EmbeddedImages_Clear(); }
};

}  // namespace

TEST_F(EmbeddedImagesTest, NamesFindAndTheFallback)
{
    ImageWriter w;
    const uint32_t chunk = WriteImages(w, {"sphere", "my_fallbacktexture_2", "fallbacktexture"});
    ASSERT_TRUE(EmbeddedImages_LoadChunk(w.At(chunk), w.Size() - chunk, w.Data(), w.Size()));
    ASSERT_EQ(g_NumEmbeddedImages, 3);
    // tp is the entry's 11th value, which WriteImages sets to the image's index; x is the first
    // value, 1 in each entry.
    EXPECT_EQ(g_EmbeddedImages[2].pageEntry->tp, 2);
    EXPECT_EQ(g_EmbeddedImages[0].pageEntry->x, 1);

    // The second argument picks the match: false wants the whole name, true accepts a name
    // containing the text. Image 1 sits before the exact match on purpose, so a substring search
    // has to return the first hit in table order, not the closest.
    EXPECT_EQ(EmbeddedImage_Find("fallbacktexture", false), &g_EmbeddedImages[2]) << "exact";
    EXPECT_EQ(EmbeddedImage_Find("fallbacktexture", true), &g_EmbeddedImages[1]) << "first that contains it";
    EXPECT_EQ(EmbeddedImage_Find("phe", true), &g_EmbeddedImages[0]);
    EXPECT_EQ(EmbeddedImage_Find("phe", false), nullptr);
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
    SetupFallbackTexture();
    EXPECT_EQ(g_pFallbackTexture, &g_EmbeddedImages[1]);

    // No clear comes between the loads, and g_pFallbackTexture is still set from the first one, so
    // the null below shows that the old pointer doesn't survive.
    ImageWriter none;
    const uint32_t other = WriteImages(none, {"sphere", "flare"});
    ASSERT_TRUE(EmbeddedImages_LoadChunk(none.At(other), none.Size() - other, none.Data(), none.Size()));
    SetupFallbackTexture();
    EXPECT_EQ(g_pFallbackTexture, nullptr) << "no image is named for the fallback";
}

TEST_F(EmbeddedImagesTest, DamagedChunksAreRefused)
{
    struct Case {
        const char* what;
        uint32_t offset;                          // from the chunk's start
        uint32_t value;
        const char* says;
    };
    // With two images the chunk is 24 bytes: version at 0, count at 4, then name and entry offsets
    // at 8 and 12, 16 and 20. A count of 3 needs 8 + 3 * 8 = 32. 0x20000001 * 8 wraps to 8 in 32
    // bits, which would seem to fit.
    const Case cases[] = {
        {"version 0", 0, 0, "version 0"},
        {"version 2", 0, 2, "version 2"},
        {"more images than the chunk holds", 4, 3, "do not fit"},
        {"a count that overflows", 4, 0x20000001u, "do not fit"},
        {"a name at offset 0", 8, 0, "image 0's name"},
        {"a name past the end", 16, 0xFFFFFFFFu, "image 1's name"},
        {"a page entry at offset 0", 12, 0, "image 0's page entry"},
        {"a page entry running past the end", 20, 0, "image 1's page entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        const uint32_t chunk = WriteImages(w, {"a", "b"});
        // The last case needs the entry 10 bytes before the end (22 are read).
        w.Patch(chunk + c.offset, c.offset == 20 ? w.Size() - 10 : c.value);
        OutputCapture out;
        EXPECT_FALSE(EmbeddedImages_LoadChunk(w.At(chunk), w.Size() - chunk, w.Data(), w.Size()));
        EXPECT_NE(OutputCapture::Text().find("chunk \"EMBI\" is damaged"), std::string::npos);
        EXPECT_NE(OutputCapture::Text().find(c.says), std::string::npos) << OutputCapture::Text();
        // Where only image 1 is damaged, image 0 is still valid, so these checks also show that a
        // refused chunk leaves no partial table behind.
        EXPECT_EQ(g_NumEmbeddedImages, 0);
        EXPECT_EQ(EmbeddedImage_Find("a", false), nullptr);
    }
    OutputCapture out;
    // Holds a whole version 1 but only two of the count's four bytes.
    uint8_t shortChunk[6] = {1, 0, 0, 0, 0, 0};
    EXPECT_FALSE(EmbeddedImages_LoadChunk(shortChunk, 6, shortChunk, 6));
}
