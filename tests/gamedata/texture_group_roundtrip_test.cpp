// The TGIN and EMBI chunks as the writer makes them, read back by the runner's texture
// groups and embedded images: names, folders, extensions, load types and member lists,
// and the embedded images' names and page entries.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "gamedata/game_data_writer.h"
#include "gfx/embedded_images.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_page.h"

using gamedata::Game;
using gamedata::WriteGameData;

TEST(TextureGroupRoundTrip, TheRunnerReadsTheGroupsAndImagesTheWriterWrote)
{
    Game g;
    // "main" has only a name, which must come back as null folder and extension and load type 0.
    // "Level1" sets all four, so both forms of the record are read.
    g.textureGroups = {{"main"}, {"Level1", "tex", ".png", 1}};
    // The sprite goes into Level1 and the embedded image into main. Each group then has something
    // to put on a page, which the page checks below need.
    g.sprites = {gamedata::Sprite{.name = "spr_a", .frames = {testbytes::Pattern(2, 2, 1)}, .group = "Level1"}};
    g.embeddedImages = {gamedata::EmbeddedImage{"fallbacktexture", testbytes::Pattern(3, 1, 2), "main"}};
    std::vector<uint8_t> file = WriteGameData(g);

    const testbytes::ChunkAt tgin = testbytes::FindChunk(file, "TGIN");
    ASSERT_NE(tgin.data, 0u);
    ASSERT_TRUE(TextureGroupInfo_LoadChunk(file.data() + tgin.data, tgin.length, file.data(), file.size()));
    ASSERT_EQ(g_NumTextureGroupInfo, 2);
    const STextureGroupInfo& main = g_TextureGroupInfo[0];
    EXPECT_STREQ(main.name, "main");
    EXPECT_EQ(main.directory, nullptr);
    EXPECT_EQ(main.extension, nullptr);
    EXPECT_EQ(main.loadType, 0);
    // Load type 0 counts as loaded from the start, while load type 1 does not.
    EXPECT_TRUE(main.loaded);
    const STextureGroupInfo& level = g_TextureGroupInfo[1];
    EXPECT_STREQ(level.directory, "tex");
    EXPECT_STREQ(level.extension, ".png");
    EXPECT_EQ(level.loadType, 1);
    EXPECT_FALSE(level.loaded);
    // The counts are asserted before element 0 of the lists is read.
    ASSERT_EQ(level.spriteCount, 1);
    EXPECT_EQ(level.sprites[0], 0);
    ASSERT_EQ(level.textureCount, 1);
    ASSERT_EQ(main.textureCount, 1);
    EXPECT_NE(level.textures[0], main.textures[0]) << "each group has its own page";
    // Copied out because main refers to an entry of g_TextureGroupInfo, which is cleared on the
    // next line, and the page number is needed again at the end.
    const int32_t mainPage = main.textures[0];
    TextureGroupInfo_Clear();

    const testbytes::ChunkAt embi = testbytes::FindChunk(file, "EMBI");
    ASSERT_NE(embi.data, 0u);
    ASSERT_TRUE(EmbeddedImages_LoadChunk(file.data() + embi.data, embi.length, file.data(), file.size()));
    ASSERT_EQ(g_NumEmbeddedImages, 1);
    // Has to follow the loading of the chunk, as it makes g_pFallbackTexture point at an entry of
    // g_EmbeddedImages.
    SetupFallbackTexture();
    ASSERT_EQ(g_pFallbackTexture, &g_EmbeddedImages[0]);
    // Read before EmbeddedImages_Clear, since the entry is reached through the loaded images.
    const QFTPageEntry* e = g_pFallbackTexture->pageEntry;
    EXPECT_EQ(e->w, 3);
    EXPECT_EQ(e->h, 1);
    EXPECT_EQ(e->tp, mainPage) << "the image lies on its group's page";
    EmbeddedImages_Clear();
}
