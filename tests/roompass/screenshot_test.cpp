// The screenshot command on Mesa: the window's pixels, top row first, saved as a PNG
// in the save area and read back by libpng; an empty name is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "room_pass_fixture.h"
#include "runner/run_command.h"
#include "support/output_capture.h"
#include "support/png_decode.h"
#include "support/save_area.h"

namespace {

class ScreenShot : public RoomPass, protected TempFileAreas {
protected:
    void SetUp() override
    {
        RoomPass::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(Make());
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Remove();
        RoomPass::TearDown();
    }
    // Clears a rectangle of the window, (x, y) its bottom-left corner in GL's rows.
    void Paint(int x, int y, int w, int h, float r, float g, float b)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_window);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

TEST_F(ScreenShot, TheWindowIsSavedTopRowFirst)
{
    constexpr int kW = 40, kH = 30;
    Window(kW, kH);                               // green
    Paint(0, 0, 10, 5, 1, 0, 0);                  // red at the bottom left
    Paint(30, 25, 10, 5, 0, 0, 1);                // blue at the top right
    Command_ScreenShot("shots/window.png");
    const Png png = DecodePng(ReadAll(m_save + "shots/window.png"));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, kW);
    ASSERT_EQ(png.height, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t want = 0xFF00FF00u;          // 0xAABBGGRR
            if (x < 10 && y >= kH - 5) want = 0xFF0000FFu;
            if (x >= 30 && y < 5) want = 0xFFFF0000u;
            const uint8_t* p = &png.rgba[(size_t(y) * kW + x) * 4];
            const uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            ASSERT_EQ(got, want) << x << "," << y;
        }
}

TEST_F(ScreenShot, AnEmptyNameIsRefused)
{
    Window(8, 8);
    ErrorCapture errors;
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name == nullptr ? "no name" : "empty name");
        EXPECT_NE(errors.During([&] { Command_ScreenShot(name); }).find("Trying to save screen to empty image file name."),
                  std::string::npos);
    }
}

}  // namespace
