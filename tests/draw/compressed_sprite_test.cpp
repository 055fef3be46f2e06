// A sprite made from a DDS file (DXT5, made by ImageMagick) drawn on Mesa against the
// pixels Pillow decodes from the same file (tests/data/sprite_images/make_dds_sprite.py).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/sprite.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_table.h"
#include "support/suite_paths.h"

namespace {

#include "data/sprite_images/dds_sprite.inc"

// Draws a sprite loaded from compressed DDS bytes into an offscreen target and compares every
// channel read back with a table of expected pixels. The fixture starts the GL context first, then
// textures, drawing and a target of exactly the image's size, so sprite pixel and target pixel
// coincide. The test loads, draws, flushes and reads back in that order.
class CompressedSprite : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        StartTextures();
        StartDrawing();
        StartPixelTarget(kDDSWidth, kDDSHeight);
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Graphics::Flush();
        m_sprite.Clear();
        _DestroyBlankTexture();                   // the next suite makes its own
        GR_Texture_Free_All();
        GLBatch::TearDown();
    }
    CSprite m_sprite;
};

TEST_F(CompressedSprite, ADDSSpriteDrawsWhatPillowDecodes)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/images/dds_dxt5.dds", std::ios::binary);
    // The extra parentheses stop this from parsing as a function declaration. A file that can't be
    // opened gives an empty vector.
    const std::vector<uint8_t> dds((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(dds.empty());
    ASSERT_TRUE(m_sprite.LoadFromBuffer(dds.data(), int(dds.size()), 1, false, false, false, 0, 0, false));
    if (!epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) GTEST_SKIP() << "no S3TC on this GL";
    const bool cull = CSprite::ms_ignoreCull;
    // The flag is static and so outlives this test, hence the saved value put back after the draw.
    CSprite::ms_ignoreCull = true;
    m_sprite.Draw(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    CSprite::ms_ignoreCull = cull;
    // Drawing is batched, so glReadPixels would miss a quad still waiting in the batch.
    Graphics::Flush();
    std::vector<uint8_t> rgba(size_t(kDDSWidth) * kDDSHeight * 4);
    glReadPixels(0, 0, kDDSWidth, kDDSHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < kDDSHeight; ++y)
        for (int x = 0; x < kDDSWidth; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(rgba[(size_t(y) * kDDSWidth + size_t(x)) * 4 + size_t(k)], kDDSPixels[y][x][k], 4)
                    << x << ", " << y << " channel " << k;
}

}  // namespace
