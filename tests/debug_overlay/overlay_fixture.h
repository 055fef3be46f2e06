// The debug overlay drawn as the runner draws it: a GL context (SDL's offscreen
// driver over Mesa) with a 320 x 224 target standing for the window's back buffer,
// the built-in tables and the global struct, and frames bracketed by GraphicsPerf as
// the graphics layer brackets them. Pointer input goes through the platform's view
// handlers and the step's input state, as an SDL event would.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debug/debug_gui.h"
#include "debug/debug_overlay.h"
#include "debug/graphics_perf.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/vertex_batch.h"
#include "platform/builtin_registration.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "platform/view_input.h"
#include "runner/global_variables.h"
#include "script/code_function.h"
#include "script/variable_builtin.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

class OverlayFrame : public GLBatch {
protected:
    static constexpr int kW = 320, kH = 224;

    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        static bool once = false;
        if (!once) {
            MakeGlobalRoot();
            INITIALIZE_Variable_BuiltIn();
            {
                OutputCapture quiet;
                FINALIZE_Code_Function();
                InitTWSFunctions();
            }
            GetOpenGLInfo();
            StartTextures();
            StartDrawing();
            IO_Init();
            once = true;
        }
        Resize(kW, kH);
        GraphicsPerf::ms_frameScale = 1.0f;
        GraphicsPerf::ms_debugAlpha = 0.8f;
        GraphicsPerf::ms_DisplayFlags = 0;
        GraphicsPerf::ms_MinimisedFlags = 0;
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        // Only the draws of this test reach the GUI: a frame left open is drawn now.
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kOverlayOpen;
        Frame();
        g_RenderTargetActive = -1;
        GLBatch::TearDown();
    }

    // The target at w x h standing for the window (scissors flipped as on the window).
    void Resize(int w, int h)
    {
        m_w = w;
        m_h = h;
        StartPixelTarget(w, h);
        g_DeviceWidth = w;
        g_DeviceHeight = h;
        g_RenderTargetActive = 1;
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SrcBlend, 5);
        g_States.SetRenderState(eRS_DestBlend, 6);
    }

    // The pointer at (x, y) of the window with the buttons given, for the next step.
    static void Pointer(int x, int y, bool leftDown)
    {
        ViewMouseMoved(x, y, g_DeviceWidth, g_DeviceHeight);
        static bool down = false;
        if (leftDown && !down) ViewMouseDown(0, 0);
        if (!leftDown && down) ViewMouseUp(0, 0);
        down = leftDown;
    }

    // The pointer moved to (x, y), then a click there: a frame for each.
    void ClickAt(int x, int y)
    {
        Pointer(x, y, false);
        Frame();
        Pointer(x, y, true);
        Frame();
        Pointer(x, y, false);
        Frame();
    }

    // One step's input and one frame: the room's drawing, then the overlay.
    void Frame(const std::function<void()>& room = {})
    {
        ViewUpdateEvents();
        IO_Start_Step();
        GraphicsPerf::BeginFrame();
        glClearColor(0, 0, 0, 1);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        if (room) room();
        Graphics::Flush();
        GraphicsPerf::EndFrame();
        Graphics::Flush();
    }

    // The target top row first, RGBA.
    std::vector<uint8_t> Pixels() const
    {
        std::vector<uint8_t> raw(size_t(m_w) * m_h * 4), out(raw.size());
        glReadPixels(0, 0, m_w, m_h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        const size_t row = size_t(m_w) * 4;
        for (int y = 0; y < m_h; ++y) std::copy_n(&raw[size_t(m_h - 1 - y) * row], row, &out[size_t(y) * row]);
        return out;
    }

    int m_w = kW, m_h = kH;
};
