// The room drawing pass on Mesa: when the window is cleared, views clearing only
// depth and stencil, the application surface's life and its aspect-kept
// presentation, the GUI transform, the surface-stack check, and instances created
// during play reaching the pass through their layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/qf_matrix.h"
#include "platform/input/io_state.h"
#include "room_pass_fixture.h"
#include "runner/layer_draw.h"
#include "runner/game_step.h"
#include "runner/loaded_objects.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "support/output_capture.h"

namespace {

// Events are plain function pointers and cannot capture anything, so they report back to the tests
// through file-level variables. Fixture set-up does not reset these: a test that checks the count
// zeroes it just before the frame it measures.
int g_calls = 0;
float g_guiView[16];

// Covers columns and rows 0..7 only, so the probe at (2, 2) sees the mark and the one at (40, 4)
// does not.
void PreDrawRed(CInstance*, CInstance*) { FillRect(0, 0, 8, 8, kRed); }
// Counts in every view but paints in view 0 alone. The rectangle is far larger than the view, so
// only the port's edge limits the red.
void DrawRedInViewZero(CInstance*, CInstance*)
{
    ++g_calls;
    if (Current_View == 0) FillRect(0, 0, 1024, 1024, kRed);
}
void DrawRoomRed(CInstance*, CInstance*)
{
    ++g_calls;
    FillRect(0, 0, 320, 224, kRed);
}
// Names surface 0 literally, so the test has to create that surface first. Returning without a
// reset leaves one entry on the surface stack.
void LeaveTargetSet(CInstance*, CInstance*) { QFTWS_surface_set_target_ext(0, 0, -1); }
// The matrix is read after the reset has emptied the stack, so the copy holds whatever view the
// reset put back, not the one for the 8 x 8 target.
void SetAndResetTarget(CInstance*, CInstance*)
{
    QFTWS_surface_set_target_ext(0, 0, -1);
    QFTWS_surface_reset_target();
    Graphics::GetMatrix(eMatrix_View, g_guiView);
}

constexpr int32_t kPreDraw = 76, kGui = 64;

// Object 0 with one compiled draw-type event, and the per-event object lists.
struct OneEventObject {
    // Members are built in declaration order and destroyed in reverse, so the code state encloses
    // the table, and the table exists before the objects that use it. Keep this order.
    CodeStateScope code;
    CompiledTable table;
    LoadedObjects objects;
    OneEventObject(const char* name, void (*event)(CInstance*, CInstance*), int32_t number)
        : table({CodeEntry(name, event)}), objects({{"a", -1, {{EVENT_DRAW, number, 0}}}})
    {
        // Runs in the body because the lists are built from the loaded objects, which exist only
        // once the members are constructed.
        Create_Object_Lists();
    }
};

TEST_F(RoomPass, WindowIsClearedOnceBeforeTheFirstPreDrawOrBeforeTheViews)
{
    // The pre-draw event marks the top-left corner of the window; a clear after it
    // would wipe the mark, no clear at all would leave the back buffer's green.
    const struct {
        bool appSurface, preDraw;
        uint32_t corner;
    } cases[] = {
        {false, true, kReadRed},
        {false, false, kReadBlue},
        {true, true, kReadRed},
        {true, false, kReadBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "surface " << c.appSurface << " pre-draw " << c.preDraw);
        OneEventObject object("tws_Object_a_PreDraw_0", PreDrawRed, kPreDraw);
        ASSERT_TRUE(object.objects.Loaded());
        Window(64, 48);
        m_room->m_width = 64;
        m_room->m_height = 24;
        g_AppSurfaceEnabled = c.appSurface;
        // A 64 x 24 surface fits the 64 x 48 window at scale 1 and leaves 24 rows over, 12 above
        // and 12 below. Both probes lie in the upper band, which the surface does not cover.
        g_ApplicationWidth = 64;                  // letterboxed: rows 0..11 stay window
        g_ApplicationHeight = 24;
        // The event is loaded in every case; without an instance there is nothing for it to run
        // on.
        if (c.preDraw) Place(0, 0);
        Draw_Room();
        EXPECT_EQ(At(2, 2), c.corner);
        // Outside the mark the clear colour has to show in all four cases, so a mark drawn on an
        // uncleared window would fail here.
        EXPECT_EQ(At(40, 4), kReadBlue);
        // Each case needs a new window, room and instance list, so the fixture is cycled by hand.
        // The last SetUp leaves a live fixture for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(RoomPass, ViewsClearTheColourOnceThenOnlyDepthAndStencil)
{
    OneEventObject object("tws_Object_a_Draw_0", DrawRedInViewZero, 0);
    ASSERT_TRUE(object.objects.Loaded());
    Window(64, 48);
    g_AppSurfaceEnabled = false;
    m_room->m_width = 64;
    m_room->m_height = 48;
    m_room->m_enableViews = true;
    m_room->m_clearViewBackground = true;
    // The views sit side by side: view 0 maps room columns 0..31 to the same window columns, view
    // 1 does so for 32..63.
    for (int i = 0; i < 2; ++i) {
        CViewTW& v = m_room->m_Views[i];
        v.m_visible = true;
        v.m_viewX = float(32 * i);
        v.m_viewY = 0;
        v.m_viewW = 32;
        v.m_viewH = 48;
        v.m_portX = 32 * i;
        v.m_portY = 0;
        v.m_portW = 32;
        v.m_portH = 48;
    }
    Place(0, 0);
    g_calls = 0;
    Draw_Room();
    EXPECT_EQ(g_calls, 2);                        // once per view
    // View 1 drew nothing and cleared no colour: view 0's red stays beside the window colour.
    for (int y : {0, 24, 47}) {
        // Column 5 belongs to view 0 and column 60 to view 1. Blue at 60 also shows that the
        // 1024-wide rectangle was cut at view 0's port.
        EXPECT_EQ(At(5, y), kReadRed) << y;
        EXPECT_EQ(At(60, y), kReadBlue) << y;
    }
    EXPECT_EQ(Current_View, 0);
}

TEST_F(RoomPass, ApplicationSurfaceSwitchedOffAndOnKeepsItsSize)
{
    Window(64, 48);
    m_room->m_width = 40;
    m_room->m_height = 30;
    g_ApplicationWidth = 40;
    g_ApplicationHeight = 30;
    Draw_Room();
    ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
    EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 40);
    EXPECT_EQ(wind_regionwidth, 40);

    g_AppSurfaceEnabled = false;
    // The handle is copied first because the next frame resets the global, and the old surface
    // must be shown to be freed, not just forgotten.
    const int32_t old = g_ApplicationSurface;
    Draw_Room();
    EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);
    EXPECT_FALSE(GR_Surface_Exists(old));
    // While the surface is off, the application size globals report the window, so the 40 x 30 has
    // to be remembered elsewhere. A second frame that saved the current globals again would
    // replace it with 64 x 48.
    EXPECT_EQ(g_ApplicationWidth, 64);
    EXPECT_EQ(g_ApplicationHeight, 48);
    Draw_Room();                                  // a second frame off must not forget the size

    g_AppSurfaceEnabled = true;
    Draw_Room();
    ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
    EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 40);
    EXPECT_EQ(GR_Surface_Get_Height(g_ApplicationSurface), 30);

    // A pending resize is taken at the next frame.
    g_NewApplicationSize = true;
    g_NewApplicationWidth = 50;
    g_NewApplicationHeight = 20;
    Draw_Room();
    // The request flag is used up by the frame that applies it.
    EXPECT_FALSE(g_NewApplicationSize);
    EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 50);
    EXPECT_EQ(g_ApplicationHeight, 20);
    EXPECT_EQ(StackSP, 0);
}

// An application surface the game gave no size to takes the window's, on either side,
// rather than a surface of no size.
TEST_F(RoomPass, AnApplicationSurfaceWithoutASizeTakesTheWindows)
{
    Window(64, 48);
    const struct {
        // One unusable side discards both: 0 x 30 becomes 64 x 48, not 64 x 30.
        int width, height;
    } cases[] = {{-1, -1}, {0, 30}, {40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The previous case's surface is freed and its handle cleared, so this frame has to create
        // one from the sizes set below.
        if (GR_Surface_Exists(g_ApplicationSurface)) GR_Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = kNoApplicationSurface;
        g_ApplicationWidth = c.width;
        g_ApplicationHeight = c.height;
        Draw_Room();
        ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
        EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 64);
        EXPECT_EQ(GR_Surface_Get_Height(g_ApplicationSurface), 48);
        EXPECT_EQ(g_ApplicationWidth, 64);
        EXPECT_EQ(g_ApplicationHeight, 48);
    }
}

TEST_F(RoomPass, SurfaceIsPresentedWithItsAspectKept)
{
    // 320 x 224 in 1024 x 768: 1024 x 716.8 at y = 25.6, so rows 26..741 are the
    // surface's; rows 25 and 742 have their centres just outside it.
    OneEventObject object("tws_Object_a_Draw_0", DrawRoomRed, 0);
    ASSERT_TRUE(object.objects.Loaded());
    Window(1024, 768);
    m_room->m_width = 320;
    m_room->m_height = 224;
    g_ApplicationWidth = 320;
    g_ApplicationHeight = 224;
    Place(0, 0);
    g_calls = 0;
    Draw_Room();
    // A single call: the room is drawn into the surface, and presenting that surface does not run
    // the event again.
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 320);
    // The scale is the smaller of 1024 / 320 = 3.2 and 768 / 224 = 3.43. The picture ends at 25.6
    // + 716.8 = 742.4, so row 742, centred at 742.5, is window, while row 26, centred at 26.5, is
    // surface.
    const struct {
        int x, y;
        uint32_t colour;
    } cases[] = {
        {512, 0, kReadBlue},   {512, 25, kReadBlue},  {512, 26, kReadRed},   {512, 384, kReadRed},
        {512, 741, kReadRed},  {512, 742, kReadBlue}, {512, 767, kReadBlue}, {0, 26, kReadRed},
        {1023, 741, kReadRed}, {0, 25, kReadBlue},
    };
    for (const auto& c : cases) EXPECT_EQ(At(c.x, c.y), c.colour) << c.x << ", " << c.y;

    // Without keeping the aspect the surface fills the window.
    g_KeepAspectRatio = false;
    Draw_Room();
    EXPECT_EQ(At(512, 0), kReadRed);
    EXPECT_EQ(At(512, 767), kReadRed);
}

TEST_F(RoomPass, GuiTransformFollowsTheGuiSizeRules)
{
    Window(1024, 768);
    // In the letterboxed row the height 716.8 is rounded to 717 pixels, giving the y scale 717 /
    // 224. The band of about 25.6 pixels is 8 GUI units, so the rectangle runs from -8 to 224 + 8
    // = 232. An own size divides the window: 1024 / 512 = 2 and 768 / 192 = 4. Maximise takes the
    // given scale of 2, so 1024 / 2 = 512 and 768 / 2 = 384.
    const struct {
        const char* what;
        bool appSurface, maximise;
        int guiW, guiH;
        float scaleX, scaleY;
        tagQFRECT rect;
    } cases[] = {
        {"device size without a surface", false, false, -1, -1, 1.0f, 1.0f, {0, 0, 1024, 768}},
        {"surface size, letterboxed", true, false, -1, -1, 3.2f, 717.0f / 224.0f, {0, -8, 320, 232}},
        {"own size", false, false, 512, 192, 2.0f, 4.0f, {0, 0, 512, 192}},
        {"maximise, offsets unset", false, true, -1, -1, 2.0f, 2.0f, {0, 0, 512, 384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, since a frame without the surface overwrites these with the
        // window's size.
        g_ApplicationWidth = 320;
        g_ApplicationHeight = 224;
        g_AppSurfaceEnabled = c.appSurface;
        // The frame creates or drops the application surface, and the GUI rules depend on which it
        // did. It runs before the GUI values are set, so it uses the defaults restored at the end
        // of the loop.
        Draw_Room();
        g_GUI_Width = c.guiW;
        g_GUI_Height = c.guiH;
        g_GUI_Maximise = c.maximise;
        // Set to 2 in every case, although only the maximise row may use them; the first row still
        // expects a scale of 1.
        g_GUI_X_Scale = g_GUI_Y_Scale = 2.0f;
        g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
        qfMatrix m, inverse;
        float sx, sy, ox, oy;
        CalcGUITransformMat(m, inverse, sx, sy, ox, oy);
        EXPECT_NEAR(sx, c.scaleX, 1e-5f);
        EXPECT_NEAR(sy, c.scaleY, 1e-5f);
        const tagQFRECT r = Calc_GUI_Matrices_And_Rect(nullptr, nullptr);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
        // The inverse takes the window's corners to the GUI rectangle's (within its rounding).
        Calc_GUI_Scale();
        const float* t = g_ScreenToGUITransform;
        // Elements 12 and 13 are the offset, 0 and 5 the scales. In the letterboxed case 1024 /
        // 3.2 + 0 gives 320, the right edge.
        EXPECT_NEAR(t[12], r.left, 1.0f);
        EXPECT_NEAR(t[13], r.top, 1.0f);
        EXPECT_NEAR(1024.0f * t[0] + t[12], r.right, 1.0f);
        EXPECT_NEAR(768.0f * t[5] + t[13], r.bottom, 1.0f);
        EXPECT_EQ(g_roomExtents.right, r.right);
        g_GUI_Maximise = false;
        g_GUI_Width = g_GUI_Height = -1;
    }
}

TEST_F(RoomPass, UnbalancedSurfaceStackIsReportedAfterTheGuiPass)
{
    OneEventObject object("tws_Object_a_Gui_0", LeaveTargetSet, kGui);
    ASSERT_TRUE(object.objects.Loaded());
    Window(64, 48);
    g_AppSurfaceEnabled = false;
    // The event refers to surface 0, so the first surface created must get that number. With the
    // application surface off, nothing else takes it.
    ASSERT_EQ(GR_Surface_Create(8, 8, -1, 6), 0);
    Place(0, 0);
    ErrorCapture errors;
    const std::string report = errors.During([] { Draw_Room(); });
    EXPECT_NE(report.find("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}"),
              std::string::npos)
        << report;
    // The check reports the leftover entry but does not pop it; the fixture's TearDown unwinds the
    // stack.
    EXPECT_EQ(StackSP, 1);
    EXPECT_FALSE(g_InGUI_Zone);
}

TEST_F(RoomPass, EmptyingTheSurfaceStackInTheGuiPassRestoresTheGuiView)
{
    OneEventObject object("tws_Object_a_Gui_0", SetAndResetTarget, kGui);
    ASSERT_TRUE(object.objects.Loaded());
    Window(64, 48);
    g_AppSurfaceEnabled = false;
    // Half the window's size on each side, so the GUI view differs from one made for the full 64 x
    // 48.
    g_GUI_Width = 32;
    g_GUI_Height = 24;
    ASSERT_EQ(GR_Surface_Create(8, 8, -1, 6), 0);
    Place(0, 0);
    // A filler value, so the comparison fails if the event did not run and store a matrix.
    std::fill(std::begin(g_guiView), std::end(g_guiView), -7.0f);
    Draw_Room();
    qfMatrix gui;
    Calc_GUI_Matrices_And_Rect(&gui, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(g_guiView[i], gui.m[i]) << i;
    EXPECT_EQ(StackSP, 0);
}

TEST_F(RoomPass, InstanceCreatedDuringPlayIsOnALayerAndDrawn)
{
    OneEventObject object("tws_Object_a_Draw_0", DrawRoomRed, 0);
    ASSERT_TRUE(object.objects.Loaded());
    Window(64, 48);
    g_AppSurfaceEnabled = false;
    // A layer at another depth already exists, so the test can tell whether the new instance gets
    // a layer of its own depth or is dropped onto this one.
    CLayer* room = CLayerManager::AddLayer(m_room, 100, "Background");
    CInstance* made = Command_Create_Depth(0, 4, 4, 10);
    ASSERT_NE(made, nullptr);
    // Made without Place, so it is listed by hand for TearDown to take it out of the id map.
    m_instances.push_back(made);
    EXPECT_NE(made->m_Instflags & INSTFLAG_ON_LAYER, 0u);
    CLayer* layer = CLayerManager::GetLayerFromID(m_room, made->m_nLayerID);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer, room);
    EXPECT_EQ(layer->m_depth, 10);
    made->m_Instflags |= INSTFLAG_VISIBLE;
    g_calls = 0;
    Draw_Room();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(At(2, 2), kReadRed);

    // A queued element removal happens at the next active-list update.
    CLayerElementBase* element = CLayerManager::GetFirstElementOfType(layer, eLayerElementType_Instance);
    ASSERT_NE(element, nullptr);
    // Marking only queues the removal; UpdateActiveLists carries it out. The instance itself
    // stays, but off its layer the drawing pass no longer reaches it.
    CLayerManager::MarkElementForRemoval(element);
    UpdateActiveLists();
    EXPECT_TRUE(g_LayerElementDeletedList.empty());
    EXPECT_EQ(made->m_Instflags & INSTFLAG_ON_LAYER, 0u);
    g_calls = 0;
    Draw_Room();
    EXPECT_EQ(g_calls, 0);
}

std::vector<int> g_depths;
// Records the order in which instances are visited, identified by their depths.
void TraceDepth(CInstance* self, CInstance*) { g_depths.push_back(int(self->i_depth)); }

TEST_F(RoomPass, DrawTypeEventsGoFromTheDeepestLayerLikeTheDrawing)
{
    // A deeper layer's GUI drawing must not land on top of a nearer one's.
    CodeStateScope code;
    // One compiled function serves all six events, so each pass below leaves its trace in the same
    // list.
    CompiledTable table({CodeEntry("tws_Object_a_Draw", TraceDepth)});
    LoadedObjects objects({{"a", -1, {{EVENT_DRAW, 0, 0}, {EVENT_DRAW, 64, 0}, {EVENT_DRAW, 72, 0},
                                      {EVENT_DRAW, 75, 0}, {EVENT_DRAW, 76, 0}, {EVENT_DRAW, 77, 0}}}});
    ASSERT_TRUE(objects.Loaded());
    Create_Object_Lists();
    Window(64, 48);
    g_AppSurfaceEnabled = false;
    // Placed as 0, 100, 50, which is neither the expected order nor its reverse, so creation order
    // cannot pass for depth order.
    Place(0, 0);
    Place(0, 100);
    Place(0, 50);
    const std::vector<int> backToFront{100, 50, 0};
    for (int number : {64, 72, 75, 77}) {
        SCOPED_TRACE(number);
        g_depths.clear();
        ExecuteDrawEvent(nullptr, EVENT_DRAW, number, 3);
        EXPECT_EQ(g_depths, backToFront);
    }
    g_depths.clear();
    // Pre-draw has its own entry point, so its order is checked apart from the loop.
    ExecutePreDrawEvent(nullptr, EVENT_DRAW, kPreDraw, false);
    EXPECT_EQ(g_depths, backToFront);
    g_depths.clear();
    DrawRoomLayers(&g_roomExtents, 3);            // the order the events follow
    EXPECT_EQ(g_depths, backToFront);
}

TEST_F(RoomPass, DrawingRegionFollowsTheVisiblePorts)
{
    Window(64, 48);
    // With views off the region is the room's size; with views on but none visible it is 8 x 8.
    // Otherwise it reaches from the origin to the furthest port edges: max(10 + 100, 200 + 40) =
    // 240 by max(20 + 50, 0 + 30) = 70.
    const struct {
        bool views;
        int ports[2][4];                          // x, y, w, h; w 0: not visible
        int w, h;
    } cases[] = {
        {false, {{0, 0, 0, 0}, {0, 0, 0, 0}}, 300, 200},
        {true, {{0, 0, 0, 0}, {0, 0, 0, 0}}, 8, 8},
        {true, {{10, 20, 100, 50}, {200, 0, 40, 30}}, 240, 70},
    };
    for (const auto& c : cases) {
        m_room->m_width = 300;
        m_room->m_height = 200;
        m_room->m_enableViews = c.views;
        for (int i = 0; i < 2; ++i) {
            CViewTW& v = m_room->m_Views[i];
            v.m_visible = c.ports[i][2] > 0;
            v.m_portX = c.ports[i][0];
            v.m_portY = c.ports[i][1];
            v.m_portW = c.ports[i][2];
            v.m_portH = c.ports[i][3];
        }
        Draw_Room_SetSize();
        int w = 0, h = 0;
        GR_D3D_Get_Region(&w, &h);
        // The region is capped at the display size, so the expectation is capped too and holds on
        // a small display.
        EXPECT_EQ(w, std::min(c.w, Graphics_DisplayWidth()));
        EXPECT_EQ(h, std::min(c.h, Graphics_DisplayHeight()));
    }
}

}  // namespace
