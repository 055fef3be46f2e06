// The drawing views, the letterbox of the application surface in the window, and
// window <-> room conversions through overlapping views and their cameras.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>

#include "draw/camera_cache.h"
#include "draw/camera_manager.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "runner/input_events.h"
#include "support/room_support.h"

namespace {

class WindowViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cm = g_CM;
        g_CM = new CCameraManager;
        GR_View_Undefine_All();
    }
    void TearDown() override
    {
        delete g_CM;
        g_CM = m_cm;
        GR_View_Undefine_All();
        g_DeviceWidth = m_deviceW;
        g_DeviceHeight = m_deviceH;
        g_ClientWidth = m_clientW;
        g_ClientHeight = m_clientH;
        g_ApplicationWidth = m_appW;
        g_ApplicationHeight = m_appH;
        g_KeepAspectRatio = m_keep;
        g_bUsingAppSurface = m_using;
        g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    }
    // Back buffer and client of one size, the application surface of another.
    static void Window(int w, int h, int appW, int appH, bool keep)
    {
        g_DeviceWidth = g_ClientWidth = w;
        g_DeviceHeight = g_ClientHeight = h;
        g_ApplicationWidth = appW;
        g_ApplicationHeight = appH;
        g_KeepAspectRatio = keep;
        g_bUsingAppSurface = true;
    }
    CCameraManager* m_cm = nullptr;
    int32_t m_deviceW = g_DeviceWidth, m_deviceH = g_DeviceHeight, m_clientW = g_ClientWidth,
            m_clientH = g_ClientHeight, m_appW = g_ApplicationWidth, m_appH = g_ApplicationHeight;
    bool m_keep = g_KeepAspectRatio, m_using = g_bUsingAppSurface;
};

TEST_F(WindowViews, LetterboxAndPillarbox)
{
    const struct {
        int w, h, appW, appH;
        bool keep;
        int left, top, right, bottom;
    } cases[] = {
        {1024, 768, 320, 224, true, 0, 26, 1024, 743},    // bars above and below
        {1024, 768, 320, 224, false, 0, 0, 1024, 768},
        {1000, 400, 320, 240, true, 233, 0, 766, 400},    // bars left and right
        {640, 480, 640, 480, true, 0, 0, 640, 480},
        {1024, 768, 0, 224, true, 0, 0, 1024, 768},      // a surface of no size: no box
        {1024, 768, 320, 0, true, 0, 0, 1024, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.appW << "x" << c.appH << " " << c.keep);
        Window(c.w, c.h, c.appW, c.appH, c.keep);
        int l, t, r, b;
        Get_FullScreenOffset(&l, &t, &r, &b);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(t, c.top);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(b, c.bottom);
    }
}

TEST_F(WindowViews, DefiningCountsEachViewOnce)
{
    GR_Window_View_Define(3, 0, 0, 10, 10, 0, 0, 10, 10, 0, -1, -1);
    GR_Window_View_Define(3, 0, 0, 20, 10, 0, 0, 10, 10, 0, -1, -1);
    GR_Window_View_Define(32, 0, 0, 20, 10, 0, 0, 10, 10, 0, -1, -1);
    GR_Window_View_Define(-1, 0, 0, 20, 10, 0, 0, 10, 10, 0, -1, -1);
    EXPECT_EQ(_views_count, 1);
    EXPECT_EQ(_views[3].portW, 20.0f);
    GR_Window_View_UnDefine(4);
    EXPECT_EQ(_views_count, 1);
    GR_Window_View_UnDefine(3);
    EXPECT_EQ(_views_count, 0);
}

// A view index outside 0..31 converts nothing (the world form keeps its rounded
// position), and a mouse device outside 0..9 reads as (0, 0).
TEST_F(WindowViews, IndicesOutsideTheTablesReadNothing)
{
    GR_Window_View_Define(3, 0, 0, 10, 10, 0, 0, 10, 10, 0, -1, -1);
    for (int view : {-1, 32}) {
        int x = 77, y = 88;
        GR_Window_View_Convert(view, 5, 6, &x, &y, true);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(77, 88)) << view;
        GR_Window_View_Convert_World(view, 2.6f, -3.6f, &x, &y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, -4)) << view;
    }
    g_MousePosX[0] = 40;
    g_MousePosY[0] = 50;
    for (int device : {-1, 10}) {
        int x = 77, y = 88;
        GR_Window_Views_Mouse_Get_XY(&x, &y, device);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0)) << device;
        EXPECT_EQ(GR_Window_Views_Mouse_Get_X(device), 0.0f) << device;
    }
    g_MousePosX[0] = g_MousePosY[0] = 0;
}

// Two visible views of the room whose ports overlap, each with a camera.
struct TwoViews {
    TestRoom room;
    TwoViews(float view1X, float view1W)
    {
        Run_Room->m_enableViews = true;
        CViewTW& a = Run_Room->m_Views[0];
        a = CViewTW{};
        a.m_visible = true;
        a.m_viewX = 0, a.m_viewY = 0, a.m_viewW = 320, a.m_viewH = 240;
        a.m_portX = 0, a.m_portY = 0, a.m_portW = 640, a.m_portH = 480;
        CViewTW& b = Run_Room->m_Views[1];
        b = CViewTW{};
        b.m_visible = true;
        b.m_viewX = view1X, b.m_viewY = 100, b.m_viewW = view1W, b.m_viewH = 100;
        b.m_portX = 400, b.m_portY = 300, b.m_portW = 200, b.m_portH = 100;
        for (int i = 0; i < 2; ++i)
            Run_Room->m_Views[i].m_cameraId = g_CM->CreateCameraFromView(&Run_Room->m_Views[i])->GetID();
        UpdateViews();
    }
};

TEST_F(WindowViews, WindowToRoomAndBackThroughOverlappingViews)
{
    Window(640, 480, 640, 480, true);
    TwoViews views(1000, 200);
    EXPECT_EQ(g_DisplayScaleX, 1.0f);
    const struct {
        int wx, wy;
        int view;                                 // the view the position is taken through
        int roomX, roomY;
    } cases[] = {
        {100, 100, 0, 50, 50},                    // only view 0
        {450, 320, 1, 1050, 120},                 // both: the higher-numbered wins
        {599, 399, 1, 1199, 199},
        {620, 450, 0, 310, 225},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wx << "," << c.wy);
        int x = 0, y = 0;
        GR_Window_Views_Convert(c.wx, c.wy, &x, &y, true);
        EXPECT_EQ(GR_Window_Views_Get_ID(c.wx, c.wy), c.view);
        EXPECT_EQ(x, c.roomX);
        EXPECT_EQ(y, c.roomY);
        int bx = 0, by = 0;
        GR_Window_View_Convert_World(c.view, float(x), float(y), &bx, &by);
        EXPECT_NEAR(bx, c.wx, 1);
        EXPECT_NEAR(by, c.wy, 1);
    }
}

TEST_F(WindowViews, RoomToWindowKeepsTheRoundedPositionWhenThePointIsAtInfinity)
{
    Window(640, 480, 640, 480, false);
    // A perspective camera whose eye lies on the room's plane: every room point has w = 0.
    CCamera* camera = g_CM->CreateCamera();
    qfMatrix proj;
    qfMatrix::PerspectiveLH(proj, 320, 240, 1, 1000);
    camera->SetViewMat(qfMatrix::Identity());
    camera->SetProjMat(proj);
    GR_Window_View_Define(2, 0, 0, 640, 480, 0, 0, 320, 240, 0, -1, camera->GetID());
    const struct {
        float x, y;
        int outX, outY;
    } cases[] = {
        {10.4f, 20.6f, 10, 21},
        {2.5f, -3.5f, 2, -4},                     // ties to even
        {0.0f, 0.0f, 0, 0},                       // 0 / 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int x = -7, y = -7;
        GR_Window_View_Convert_World(2, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(y, c.outY);
    }
}

TEST_F(WindowViews, OutsideEveryPortUsesTheLowestView)
{
    Window(640, 480, 640, 480, false);
    TwoViews views(1000, 200);
    Run_Room->m_Views[0].m_portW = 100;           // view 0 now covers (0, 0)-(100, 480)
    Run_Room->m_Views[1].m_portX = 440;           // and view 1 ends at the window's edge
    UpdateViews();
    int x = 0, y = 0;
    GR_Window_Views_Convert(300, 50, &x, &y, true);
    EXPECT_EQ(GR_Window_Views_Get_ID(300, 50), -1);
    EXPECT_EQ(x, 960);                            // through view 0: 300 of 100 port pixels over 320 room units
    EXPECT_EQ(GetViewForMouse(300, 50, &x, &y, true), nullptr);
    EXPECT_EQ(GetViewForMouse(560, 320, &x, &y, true), &Run_Room->m_Views[1]);
}

// The display scales are the application surface over the visible ports' span; with no
// span (no visible view, ports of no size) or no surface size yet they stay as they were.
TEST_F(WindowViews, DisplayScalesStandWithoutASpanOrASurfaceSize)
{
    struct Case {
        const char* what;
        bool visible;
        int portW, portH, appW, appH;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {"a port of half the surface", true, 320, 240, 640, 480, 2.0f, 2.0f},
        {"no visible view", false, 320, 240, 640, 480, 3.0f, 5.0f},
        {"a port of no width", true, 0, 240, 640, 480, 3.0f, 2.0f},
        {"a port of no height", true, 320, 0, 640, 480, 2.0f, 5.0f},
        {"no surface size yet", true, 320, 240, 0, -1, 3.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window(640, 480, c.appW, c.appH, false);
        TestRoom room;
        Run_Room->m_enableViews = true;
        CViewTW& v = Run_Room->m_Views[0];
        v = CViewTW{};
        v.m_visible = c.visible;
        v.m_viewW = 320, v.m_viewH = 240;
        v.m_portW = c.portW, v.m_portH = c.portH;
        g_DisplayScaleX = 3.0f;
        g_DisplayScaleY = 5.0f;
        UpdateViews();
        EXPECT_EQ(g_DisplayScaleX, c.scaleX);
        EXPECT_EQ(g_DisplayScaleY, c.scaleY);
        GR_View_Undefine_All();
    }
}

TEST_F(WindowViews, WithoutViewsTheRoomScalesToTheClient)
{
    Window(640, 480, 640, 480, false);
    int x = 0, y = 0;
    GR_Window_Views_Convert(320, 240, &x, &y, true);   // no room
    EXPECT_EQ(x, 320);
    TestRoom room;
    Run_Room->m_width = 1280;
    Run_Room->m_height = 240;
    GR_Window_Views_Convert(320, 240, &x, &y, true);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 120);
    EXPECT_EQ(GR_Window_Views_Get_ID(320, 240), -1);
    // A room of no width scales every position to 0.
    Run_Room->m_width = 0;
    GR_Window_Views_Convert(320, 240, &x, &y, true);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 120);
    Run_Room->m_width = 1280;
    // Positions beyond the integer range are clamped to its ends.
    Run_Room->m_width = INT32_MAX;
    for (const auto& [wx, expected] : {std::pair{1000, INT32_MAX}, std::pair{-1000, INT32_MIN}, std::pair{640, INT32_MAX}}) {
        GR_Window_Views_Convert(wx, 240, &x, &y, true);
        EXPECT_EQ(x, expected) << wx;
    }
    Run_Room->m_width = 1280;
    // A window with no client area yet: a scale of 1, not a division by zero.
    g_ClientWidth = g_ClientHeight = 0;
    GR_Window_Views_Convert(320, 240, &x, &y, true);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
}

}  // namespace
