// The view's render-size target saved as a PNG file: the target's rectangle of the bound
// framebuffer, its rows turned so that the picture's top comes first. On SDL's offscreen
// driver (the suite runs with the other offscreen GL suites).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/batch_gl_context.h"
#include "gfx/image_readers.h"
#include "platform/gl_view.h"
#include "support/output_capture.h"
#include "support/temp_folder.h"

namespace {

class GLViewPNG : public GLBatch {};

TEST_F(GLViewPNG, RenderTargetSavesTopRowFirst)
{
    constexpr int kW = 8, kH = 4;
    GLView_SetRenderSize(kW, kH);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kW, kH / 2);                  // the lower half of the picture
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, kH / 2, kW, kH / 2);             // the upper half
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = ProcessTempFolder("tw_gl_view_png_") + "/target.png";
    ASSERT_TRUE(GLView_SaveRenderTargetPNG(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int w = 0, h = 0;
    const unsigned char* pixels = ReadPNGFile(bytes.data(), int(bytes.size()), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    const auto at = [&](int x, int y) {
        const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(at(0, 0), 0xFF0000FFu) << "the top row is the upper half, red";
    EXPECT_EQ(at(kW - 1, kH - 1), 0x0000FFFFu) << "the bottom row is the lower half, blue";
    FreePNGFile();
    GLView_SetRenderSize(0, 0);
    EXPECT_FALSE(GLView_SaveRenderTargetPNG(path.c_str()));
}

// The rectangle the picture fills: the largest with the render target's aspect, centred,
// whether or not the target could be made; the whole view for a target of no height.
TEST_F(GLViewPNG, TheTrackingFillRectTakesTheTargetsAspect)
{
    GLView_SetTrackWindowSize(true);
    const GLViewRect view = GLView_GetTrackingFillRect();
    GLView_SetTrackWindowSize(false);
    ASSERT_GT(view.w, 0.0f);
    ASSERT_GT(view.h, 0.0f);
    const float narrow = 0.25f * view.h;          // a quarter as wide as high
    const struct {
        double w, h;                              // the render size
        GLViewRect want;
    } cases[] = {
        {2.0 * view.w, view.h, {0, view.h / 4, view.w, view.h / 2}},
        {view.w, 2.0 * view.h, {view.w / 4, 0, view.w / 2, view.h}},
        {0.5, 2.0, {(view.w - narrow) / 2, 0, narrow, view.h}},   // too narrow to be made
        {8, 0, view},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        GLView_SetRenderSize(c.w, c.h);
        const GLViewRect got = GLView_GetTrackingFillRect();
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.w, c.want.w);
        EXPECT_FLOAT_EQ(got.h, c.want.h);
    }
    GLView_SetRenderSize(0, 0);
}

// A render size with no width or no height still makes its target, which is incomplete
// and says so twice; a target that can be made says nothing.
TEST_F(GLViewPNG, AnEmptyRenderTargetReportsItsFramebuffer)
{
    const struct {
        double w, h;
        bool complete;
    } cases[] = {{8, 0, false}, {0, 4, false}, {8, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::string said;
        {
            OutputCapture capture;
            GLView_SetRenderSize(c.w, c.h);
            said = OutputCapture::Text();
        }
        EXPECT_EQ(GLView_RenderTargetTexture() != 0, c.complete);
        const bool before = said.find("Frame buffer error prior to depth generation 0x") != std::string::npos;
        const bool kaput = said.find("Ooops frame buffer Kaput 0x") != std::string::npos;
        EXPECT_EQ(before, !c.complete) << said;
        EXPECT_EQ(kaput, !c.complete) << said;
    }
    GLView_SetRenderSize(0, 0);
}

// The splash from a file or from the same bytes in memory: the old one goes, the image's
// size is kept, and the texture is filtered linearly with the default wrap.
TEST_F(GLViewPNG, SplashFromFileOrBytes)
{
    const std::string path = std::string(TW_TEST_DATA) + "/splash/tall.png";
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNGFileHeader(bytes.data(), int(bytes.size()), &w, &h));
    const std::vector<unsigned char> junk = {1, 2, 3, 4};
    const std::string jpeg = std::string(TW_TEST_DATA) + "/splash/tall.jpg";
    std::ifstream gifIn(std::string(TW_TEST_DATA) + "/splash/tall.gif", std::ios::binary);
    const std::vector<unsigned char> gif{std::istreambuf_iterator<char>(gifIn), std::istreambuf_iterator<char>()};
    struct Case {
        const char* what;
        std::function<bool()> load;
        bool loaded;
    } cases[] = {
        {"file", [&] { return GLView_SetSplashFile(path.c_str()); }, true},
        {"bytes", [&] { return GLView_SetSplashData(bytes.data(), int(bytes.size())); }, true},
        {"JPEG file", [&] { return GLView_SetSplashFile(jpeg.c_str()); }, true},
        {"GIF bytes", [&] { return GLView_SetSplashData(gif.data(), int(gif.size())); }, true},
        {"bytes of no image", [&] { return GLView_SetSplashData(junk.data(), int(junk.size())); }, false},
        {"no bytes", [] { return GLView_SetSplashData(nullptr, 0); }, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GLView_SetSplashFile(path.c_str())) << "an old splash to replace";
        const GLuint old = GLView_Splash().tid;
        EXPECT_EQ(c.load(), c.loaded) << c.what;
        const _tTexture& splash = GLView_Splash();
        if (splash.tid != old) {   // a name the driver gave again would still be a texture
            EXPECT_FALSE(glIsTexture(old)) << c.what;
        }
        if (!c.loaded) {
            EXPECT_EQ(splash.tid, 0u) << c.what;
            continue;
        }
        EXPECT_EQ(splash.width, w) << c.what;
        EXPECT_EQ(splash.height, h) << c.what;
        glBindTexture(GL_TEXTURE_2D, splash.tid);
        GLint value = 0;
        for (auto [name, expected] : {std::pair{GL_TEXTURE_MIN_FILTER, GL_LINEAR}, {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                      {GL_TEXTURE_WRAP_S, GL_REPEAT}, {GL_TEXTURE_WRAP_T, GL_REPEAT}}) {
            glGetTexParameteriv(GL_TEXTURE_2D, GLenum(name), &value);
            EXPECT_EQ(value, GLint(expected)) << c.what << " parameter " << std::hex << name;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    GLView_FreeSplash();
}

// A splash that is not a PNG shows its own pixels. Expected values from ImageMagick
// (convert tall.jpg -alpha on -crop 1x1+X+Y -depth 8 txt:-); make_splash.sh makes both
// files from tall.png.
TEST_F(GLViewPNG, SplashInOtherImageKindsShowsTheirPixels)
{
    struct Pixel {
        int x, y;
        uint8_t rgba[4];
    };
    const struct {
        const char* file;
        std::vector<Pixel> pixels;
    } cases[] = {
        {"tall.jpg", {{5, 5, {244, 10, 11, 255}}, {30, 85, {0, 0, 0, 255}}, {55, 60, {126, 128, 127, 255}},
                      {30, 119, {0, 255, 255, 255}}}},
        {"tall.gif", {{5, 5, {244, 10, 10, 255}}, {30, 85, {0, 0, 0, 255}}, {55, 60, {126, 128, 128, 255}},
                      {30, 119, {0, 255, 255, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(GLView_SetSplashFile((std::string(TW_TEST_DATA) + "/splash/" + c.file).c_str()));
        const _tTexture& splash = GLView_Splash();
        ASSERT_EQ(splash.width, 60);
        ASSERT_EQ(splash.height, 120);
        std::vector<uint8_t> got(size_t(splash.width) * size_t(splash.height) * 4);
        glBindTexture(GL_TEXTURE_2D, splash.tid);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (const Pixel& p : c.pixels) {
            const uint8_t* at = &got[(size_t(p.y) * size_t(splash.width) + size_t(p.x)) * 4];
            for (int i = 0; i < 4; ++i)   // two decoders of one JPEG may round apart by one
                EXPECT_NEAR(int(at[i]), int(p.rgba[i]), 1) << p.x << "," << p.y << " byte " << i;
        }
    }
    GLView_FreeSplash();
}

// The bundle's information file asks for full resolution by the key's presence alone.
TEST(GLViewBundle, RetinaKeyIsReadByItsPresence)
{
    const std::string folder = ProcessTempFolder("tw_gl_view_bundle_");
    // A line longer than any line buffer, the key where a 1,024-byte buffer's third read starts.
    const std::string longLine = std::string(2046, 'x') + "QFMacUseRetina = 1\n";
    struct Case {
        const char* what;
        const char* text;   // null: no file
        bool retina;
    } cases[] = {
        {"no file", nullptr, false},
        {"empty", "", false},
        {"with a value", "CFBundleName = pelmont\nQFMacUseRetina = 1\n", true},
        {"with the value false", "QFMacUseRetina=0", true},
        {"key alone, spaced", "  QFMacUseRetina  \r\n", true},
        {"another key", "QFMacUseRetinaNot = 1\nUseRetina = 1\n", false},
        {"the key inside a long line", longLine.c_str(), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder + "/Info" + std::to_string(n++) + ".ini";
        if (c.text != nullptr) std::ofstream(path) << c.text;
        EXPECT_EQ(GLView_BundleUsesRetina(path), c.retina) << c.what;
    }
    EXPECT_EQ(GLView_BundleInfoFile().substr(GLView_BundleInfoFile().size() - 13), "data/Info.ini");
}

}  // namespace
