#include "draw/window_views.h"

#include "platform/io_state.h"
#include "platform/os_variables.h"
#include "runner/room_main.h"

namespace {

// The view the mouse is over, or null to take the window position as it is.
const CView* ViewUnderMouse()
{
    if (Run_Room == nullptr || !Run_Room->m_enableViews) return nullptr;
    for (const CView& view : Run_Room->m_Views) {
        if (!view.m_visible || view.m_portW <= 0 || view.m_portH <= 0) continue;
        // Wide sums: scripts may set any port.
        const int64_t x = g_MousePosX, y = g_MousePosY;
        if (x >= view.m_portX && x < int64_t(view.m_portX) + view.m_portW && y >= view.m_portY &&
            y < int64_t(view.m_portY) + view.m_portH)
            return &view;
    }
    return nullptr;
}

}  // namespace

// Only device 0 has a position yet: every device reads it.
float GR_Window_Views_Mouse_Get_X(int32_t)
{
    const CView* view = ViewUnderMouse();
    if (view == nullptr) return float(g_MousePosX);
    return view->m_viewX + float(int64_t(g_MousePosX) - view->m_portX) * view->m_viewW / float(view->m_portW);
}

float GR_Window_Views_Mouse_Get_Y(int32_t)
{
    const CView* view = ViewUnderMouse();
    if (view == nullptr) return float(g_MousePosY);
    return view->m_viewY + float(int64_t(g_MousePosY) - view->m_portY) * view->m_viewH / float(view->m_portH);
}

int32_t gMainWindowCursor = 0;
int32_t wind_regionwidth = 0;
int32_t wind_regionheight = 0;

void INITIALIZE_Graphics_Window() {}

// Stand-in until the window's own size is kept here: the device's size.
int GR_Window_Get_Height() { return g_DeviceHeight; }

char* g_pWindowCaption = nullptr;

const char* GR_Window_Get_Caption() { return g_pWindowCaption != nullptr ? g_pWindowCaption : ""; }
