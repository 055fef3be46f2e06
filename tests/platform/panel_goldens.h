// The 320 x 224 screens the platform draws in the view, read back and compared with
// their goldens in tests/data/platform (TW_UPDATE_GOLDENS=1 writes the pictures over
// them; look at them then), and the pointer the panels are driven with.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/image_writing.h"
#include "platform/input/io_state.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"

constexpr int kPanelW = 320, kPanelH = 224;

// The pointer at view pixel (x, y), its button held or not, as the step reads it.
inline void Pointer(float x, float y, bool down)
{
    g_MouseX = int(x);
    g_MouseY = int(y);
    g_DoMouseButton = down ? 1 : 0;
}

// The target's pixels, top row first (room y runs up the framebuffer's rows).
inline std::vector<uint8_t> ReadPanelTarget()
{
    std::vector<uint8_t> rows(size_t(kPanelW) * kPanelH * 4), top(rows.size());
    glReadPixels(0, 0, kPanelW, kPanelH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < kPanelH; ++y)
        std::memcpy(&top[size_t(y) * kPanelW * 4], &rows[size_t(y) * kPanelW * 4], size_t(kPanelW) * 4);
    return top;
}

inline void ExpectPanelGolden(const std::vector<uint8_t>& got, const std::string& name)
{
    const std::string golden = std::string(TW_TEST_DATA) + "/platform/" + name + ".png";
    if (std::getenv("TW_UPDATE_GOLDENS") != nullptr) {
        std::ofstream out(golden, std::ios::binary);
        auto write = [](void* context, const uint8_t* bytes, size_t size) {
            static_cast<std::ofstream*>(context)->write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
            return true;
        };
        ASSERT_TRUE(EncodePNG32(got.data(), kPanelW, kPanelH, write, &out, false)) << golden;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    int w = 0, h = 0;
    const std::vector<uint8_t> want = PngPixels(file, &w, &h);
    ASSERT_EQ(w, kPanelW) << golden;
    ASSERT_EQ(h, kPanelH) << golden;
    int off = 0;
    for (size_t p = 0; p < got.size(); p += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(got[p + c]) - int(want[p + c])) > 8) {
                ++off;
                break;
            }
    EXPECT_LT(off, kPanelW * kPanelH / 200) << name << ": " << off << " pixels differ from the golden";
}
