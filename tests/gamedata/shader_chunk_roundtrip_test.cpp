// The SHDR chunk as the writer makes it, read back by the runner's shader assets: names,
// kinds, the GLSL sources in the slots the back end compiles, and attribute names.
// No GL context here, so nothing is compiled.
#include <gtest/gtest.h>

#include <string>

#include "file_bytes.h"
#include "gamedata/game_data_writer.h"
#include "gfx/gl_device.h"
#include "gfx/shader_assets.h"

using gamedata::Game;
using gamedata::WriteGameData;

TEST(ShaderChunkRoundTrip, TheRunnerReadsWhatTheWriterWrote)
{
    Game g;
    g.shaders = {gamedata::Shader{.name = "sh_crt", .kind = 3, .vertexSource = "void main() {}", .fragmentSource = "// fs",
                        .attributes = {"in_Position", "in_Colour", "in_TextureCoord"}},
                 gamedata::Shader{.name = "sh_plain", .kind = 0x7FFFFFFF}};
    std::vector<uint8_t> file = WriteGameData(g);
    const testbytes::ChunkAt chunk = testbytes::FindChunk(file, "SHDR");
    ASSERT_NE(chunk.data, 0u);
    g_GraphicsInitialised = false;
    ASSERT_TRUE(Shader_LoadChunk(file.data() + chunk.data, chunk.length, file.data(), uint32_t(file.size())));
    ASSERT_EQ(g_ShaderTotal, 2);

    const Shader* crt = GetShader(0);
    EXPECT_STREQ(crt->m_Name, "sh_crt");
    EXPECT_EQ(crt->m_Kind, 3);
    EXPECT_STREQ(crt->m_Sources[2], "void main() {}");
    EXPECT_STREQ(crt->m_Sources[3], "// fs");
    for (int k : {0, 1, 4, 5, 6, 7}) EXPECT_EQ(crt->m_Sources[k], nullptr) << k;
    ASSERT_EQ(crt->m_Attributes.size(), 3u);
    EXPECT_STREQ(crt->m_Attributes[2], "in_TextureCoord");
    EXPECT_EQ(crt->m_ProgramIndex, -1);
    EXPECT_FALSE(crt->m_ErrorText.has_value());

    const Shader* plain = GetShader(1);
    EXPECT_STREQ(plain->m_Name, "sh_plain");
    EXPECT_EQ(plain->m_Kind, 0x7FFFFFFF);
    EXPECT_STREQ(plain->m_Sources[2], "");
    EXPECT_TRUE(plain->m_Attributes.empty());
    EXPECT_EQ(plain->m_Index, 1);
    Shader_FreeAll();
}
