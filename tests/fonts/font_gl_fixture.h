// The GL fixture of the text suites: a 96 x 32 target drawn in room coordinates (room
// y runs up the framebuffer rows), nearest sampling, no blending, white drawing colour,
// the font list and texture table empty around each test and the file sandbox off so
// fonts open by absolute path; with the read-back helpers and the comparison of one
// channel against a reference PNG of tests/data/fonts.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/transforms.h"
#include "font_fixtures.h"
#include "gfx/batch_gl_context.h"
#include "gfx/image_readers.h"
#include "gfx/render_state.h"
#include "gfx/texture_binding.h"

extern bool option_disablesandbox;

class FontGL : public GLBatch {
protected:
    static constexpr int kW = 96, kH = 32;

    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        ResetFontState();
        GR_Texture_Init();
        m_sandbox = option_disablesandbox;
        option_disablesandbox = true;
        StartPixelTarget(kW, kH);
        Draw_Alpha = 255;
        Draw_Color = 0xFFFFFFFFu;
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Graphics::Flush();
        ResetFontState();
        GR_Texture_Free_All();
        option_disablesandbox = m_sandbox;
        GLBatch::TearDown();
    }

    // One byte of every pixel: 0 red ... 3 alpha.
    static std::vector<uint8_t> Channel(int channel)
    {
        std::vector<uint8_t> rgba(size_t(kW) * kH * 4), a(size_t(kW) * kH);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (size_t i = 0; i < a.size(); ++i) a[i] = rgba[i * 4 + size_t(channel)];
        return a;
    }
    // 0xRRGGBB of one pixel.
    static uint32_t Pixel(int x, int y)
    {
        uint8_t p[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // The red channel drawn against the red channel of a reference PNG: pixels inked in
    // the reference, and pixels that differ by more than 2.
    static void CompareWithReference(const char* png, int* inked, int* off)
    {
        const std::vector<uint8_t> got = Channel(0);
        const std::vector<uint8_t> file = ReadDataFile(png);
        int w = 0, h = 0;
        const unsigned char* want = ReadPNGFile(file.data(), int(file.size()), &w, &h, false);
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
        *inked = *off = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int a = want[(size_t(y) * kW + size_t(x)) * 4], b = got[size_t(y) * kW + size_t(x)];
                *inked += a > 0;
                *off += std::abs(a - b) > 2;
            }
        FreePNGFile();
    }

    bool m_sandbox = false;
};
