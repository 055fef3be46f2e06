// A running room drawn into an offscreen "window": a GL context (SDL's offscreen
// driver over Mesa), a framebuffer of the window's size standing for the back
// buffer, the surface and camera services the pass needs, and objects whose
// compiled events a test supplies.
#pragma once

#include <epoxy/gl.h>

#include <vector>

#include "core/instance.h"
#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/batch_gl_context.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_binding.h"
#include "layers/layer_manager.h"
#include "platform/os/display_size.h"
#include "runner/input_events.h"
#include "runner/room_draw.h"
#include "runner/room_main.h"
#include "support/gc_support.h"

constexpr uint32_t kBlue = 0xFF0000;              // colours as the runtime takes them: 0xBBGGRR
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kReadBlue = 0x00FF0000u;       // read back: 0xAABBGGRR; the window clear leaves alpha 0
constexpr uint32_t kReadRed = 0xFF0000FFu;
constexpr uint32_t kReadGreen = 0xFF00FF00u;

// A filled rectangle in the coordinates of the current view.
inline void FillRect(float x1, float y1, float x2, float y2, uint32_t colour)
{
    GR_Draw_Rectangle_Ext(x1, y1, x2, y2, colour, colour, colour, colour, false);
}

class RoomPass : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        InitTextureResources();
        MakeGlobalRoot();
        CLayerManager::Init();
        m_savedCM = g_CM;
        g_CM = new CCameraManager;
        CreateDefaultCamera();
        g_currSurfID = 0;
        g_ApplicationSurface = kNoApplicationSurface;
        g_bUsingAppSurface = false;
        g_AppSurfaceEnabled = true;
        g_NewApplicationSize = false;
        g_OldApplicationWidth = g_OldApplicationHeight = 0;
        g_Application_Surface_Autodraw = true;
        g_KeepAspectRatio = true;
        g_GUI_Width = g_GUI_Height = -1;
        g_GUI_Maximise = false;
        Cursor_Sprite = -1;
        GR_Window_Set_Color(kBlue);
        m_room = new CRoom();
        m_room->m_clearDisplay = true;            // as a loaded room's flags usually set it; a new room's is off
        Run_Room = m_room;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        while (StackSP > 0) QFTWS_surface_reset_target();
        GR_Surface_FreeAll();
        Run_Room = nullptr;
        delete m_room;
        while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
            g_TransitioningUILayers.Remove(ui);
            delete ui;
        }
        g_LayerElementDeletedList.clear();
        for (CInstance* i : m_instances) CInstance::ms_ID2Instance.Delete(i->i_id, i);
        m_instances.clear();
        delete g_CM;
        g_CM = m_savedCM;
        FreeEveryObject();
        g_CurrentFrameBuffer = 0;
        if (m_window != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
            glDeleteFramebuffers(1, &m_window);
            glDeleteTextures(1, &m_windowTexture);
        }
        FreeTextureResources();
        g_RenderTargetActive = -1;
        GLBatch::TearDown();
    }

    // The window's back buffer, filled with a colour nothing in the pass uses.
    void Window(int w, int h)
    {
        glGenTextures(1, &m_windowTexture);
        glBindTexture(GL_TEXTURE_2D, m_windowTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_window);
        glBindFramebuffer(GL_FRAMEBUFFER, m_window);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_windowTexture, 0);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        initRenderBufferStack();
        currentRenderBufferEntry()->framebuffer = int32_t(m_window);
        g_CurrentFrameBuffer = int32_t(m_window);
        g_RenderTargetActive = 1;
        g_DeviceWidth = m_w = w;
        g_DeviceHeight = m_h = h;
    }
    // Pixel (x, y) of the window, y from the top.
    uint32_t At(int x, int y) const
    {
        Graphics::Flush();
        glBindFramebuffer(GL_FRAMEBUFFER, m_window);
        return Pixel(x, m_h - 1 - y);
    }

    // A visible instance of the object on the layer of its depth.
    CInstance* Place(int32_t object, float depth)
    {
        CInstance* i = CInstance::Alloc(0.0f, 0.0f, 100000 + int32_t(m_instances.size()), object, true);
        i->i_depth = depth;
        i->m_Instflags |= INSTFLAG_VISIBLE;
        CInstance::ms_ID2Instance.Insert(i->i_id, i);
        CLayerManager::AddInstance(m_room, i);
        m_instances.push_back(i);
        return i;
    }

    CRoom* m_room = nullptr;
    CCameraManager* m_savedCM = nullptr;
    GLuint m_window = 0, m_windowTexture = 0;
    int m_w = 0, m_h = 0;
    std::vector<CInstance*> m_instances;
};
