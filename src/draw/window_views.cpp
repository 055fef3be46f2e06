/*
 * Converts positions between the window, the letterboxed application surface and the room, and
 * passes window requests on through g_WindowHooks. The conversions share the _views table, so a
 * view must be defined before a position can go through it. A mouse position has the letterbox
 * offset removed, is scaled to surface pixels, made relative to a view's port and then taken
 * through that view's camera into the room; the way back runs from the camera to the port. The
 * window setters keep their state in globals and call a hook when it is filled. The display
 * functions at the end use those hooks to bring a window that is off every screen back onto one.
 */
#include "draw/window_views.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "draw/camera_manager.h"
#include "draw/gui_transform.h"
#include "draw/surfaces.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/input/io_state.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "platform/os/message_box.h"

DrawView _views[kDrawViews];
// Equals the number of entries in _views with defined set; the define and undefine functions
// change it only when that flag changes.
int32_t _views_count = 0;
// Divisors in ToSurface, so a zero here would make the scale infinite.
float g_DisplayScaleX = 1.0f, g_DisplayScaleY = 1.0f;

namespace {

int32_t Trunc(double v);
int32_t Round(double v) { return Trunc(std::nearbyint(v)); }

// size / span, or 1 while the window has no size yet (a division by no span would give
// no position at all).
double SpanScale(double size, double span) { return span > 0 ? size / span : 1.0; }

// A conversion's result as an integer; positions beyond the int range are clamped.
int32_t Trunc(double v)
{
    // The comparisons are negated so that NaN, which fails every comparison, enters this branch
    // and becomes 0; a plain cast of NaN or of an out-of-range value would be undefined behaviour.
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return int32_t(v);
}

enum class Box { None, Taller, Wider };     // bars above and below, or left and right

Box Letterbox()
{
    // A surface of no size has no ratio to keep: the division would place it nowhere.
    if (!g_KeepAspectRatio || !g_bUsingAppSurface || g_ApplicationWidth <= 0 || g_ApplicationHeight <= 0)
        return Box::None;
    const double a = double(g_ApplicationWidth) / g_ApplicationHeight;
    // Compares the height the surface would have at full window width with the real height. A
    // 1600x900 surface in a 1600x1200 buffer would be 900 high, below 1200, so it is Taller. Equal
    // ratios fall to Wider, whose offset then rounds to 0.
    return double(g_DeviceWidth) / a < double(g_DeviceHeight) ? Box::Taller : Box::Wider;
}

// The letterbox offsets of the application surface in the back buffer.
void Offsets(int* offsetX, int* offsetY)
{
    *offsetX = *offsetY = 0;
    const double appW = g_ApplicationWidth, appH = g_ApplicationHeight, W = g_DeviceWidth, H = g_DeviceHeight;
    // Half of the unused length goes on each side: with a 1600x900 surface in a 1600x1200 buffer,
    // offsetY is (1200 - 900) / 2 = 150.
    switch (Letterbox()) {
    case Box::None: break;
    case Box::Taller: *offsetY = Round((H - appH / appW * W) / 2.0); break;
    case Box::Wider: *offsetX = Round((W - appW / appH * H) / 2.0); break;
    }
}

// ConvertThrough divides by the port size, so a view must pass this test before being handed to
// it.
bool Usable(int view)
{
    return view >= 0 && view < kDrawViews && _views[view].defined && _views[view].portW != 0 &&
           _views[view].portH != 0;
}

// The window position in application-surface pixels.
void ToSurface(int wx, int wy, int offsetX, int offsetY, int* sx, int* sy)
{
    *sx = Trunc(SpanScale(g_ApplicationWidth, g_ClientWidth - 2 * offsetX) / g_DisplayScaleX * double(wx - offsetX));
    *sy = Trunc(SpanScale(g_ApplicationHeight, g_ClientHeight - 2 * offsetY) / g_DisplayScaleY * double(wy - offsetY));
}

// Takes surface pixels to a position relative to the port's corner, then through the inverse
// camera matrix to the room. The port-relative result is written first and stands when no camera
// is wanted or none is found. The caller must have checked the view with Usable.
void ConvertThrough(int view, int sx, int sy, int* outX, int* outY, bool useCamera)
{
    const DrawView& v = _views[view];
    *outX = sx - int32_t(v.portX);
    *outY = sy - int32_t(v.portY);
    if (!useCamera || g_CM == nullptr) return;
    CCamera* camera = g_CM->GetCamera(v.cameraId);
    if (camera == nullptr) return;
    // The rebuild has to come before the matrix is read below, or the conversion could use the
    // camera's previous placement.
    if (camera->IsViewDirty()) camera->BuildView();
    // Maps the port onto -1..1: 200 pixels into a port 800 wide gives 200 / 800 * 2 - 1 = -0.5.
    // The y axis is not flipped, which matches GR_Window_View_Convert_World; change both together.
    const float nx = float(*outX) / v.portW * 2.0f - 1.0f, ny = float(*outY) / v.portH * 2.0f - 1.0f;
    // The point is taken at depth 0 with no division by w, so only the x and y columns and the
    // translation are used. The 0.5 added before truncation rounds positive results to the nearest
    // integer: 10.6 becomes 11.
    const qfMatrix m = camera->GetInvViewProjMat();
    *outX = Trunc(double(m.m[12] + nx * m.m[0] + ny * m.m[4] + 0.5f));
    *outY = Trunc(double(m.m[13] + nx * m.m[1] + ny * m.m[5] + 0.5f));
}

// Tells whether a view can be found under the mouse: defined, visible in the room and with no
// surface of its own (-1). Callers pass 0..kDrawViews - 1; the MAX_VIEWS test guards the index
// into the room's own view array.
bool Eligible(int view)
{
    return Run_Room != nullptr && _views[view].defined && view < MAX_VIEWS && Run_Room->m_Views[view].m_visible &&
           Run_Room->m_Views[view].m_surfaceId == -1;
}

// The highest-numbered eligible view whose port holds the position, or -1; with
// convert, the outputs hold the conversion through the last view tested.
int Search(int wx, int wy, int* outX, int* outY, bool useCamera, bool convert)
{
    int offsetX, offsetY, sx, sy;
    Offsets(&offsetX, &offsetY);
    ToSurface(wx, wy, offsetX, offsetY, &sx, &sy);
    // Counting down makes the highest-numbered view win where ports overlap.
    for (int i = kDrawViews - 1; i >= 0; --i) {
        if (!Eligible(i)) continue;
        // Converted before the hit test, so that a position outside every port, such as one in a
        // letterbox bar, still gets a room position. On a miss the outputs keep the result of the
        // last usable view tested, and stay untouched if there was none.
        if (convert && Usable(i)) ConvertThrough(i, sx, sy, outX, outY, useCamera);
        const DrawView& v = _views[i];
        // The left and top edges belong to the port, the right and bottom ones do not: with ports
        // 0..400 and 400..800 side by side, x = 400 falls only in the second.
        if (v.portX <= float(sx) && float(sx) < v.portX + v.portW && v.portY <= float(sy) &&
            float(sy) < v.portY + v.portH)
            return i;
    }
    return -1;
}

bool AnyEligible()
{
    for (int i = 0; i < kDrawViews; ++i)
        if (Eligible(i)) return true;
    return false;
}

// Reads the global at each call, so a later caption is picked up; the result is null until one is
// set.
const char* WindowCaption() { return g_pWindowCaption; }

// Filled as the program starts, so that error windows carry the game's caption.
const bool g_messageBoxHooksFilled = (g_MessageBoxHooks.caption = WindowCaption, true);

}  // namespace

void INITIALIZE_Graphics_Window()
{
    g_AppSurfaceEnabled = true;
    g_bUsingAppSurface = true;
    GR_View_Undefine_All();
}

void GR_Window_View_Define(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int32_t surfaceId, int32_t cameraId)
{
    if (index < 0 || index >= kDrawViews) return;
    DrawView& v = _views[index];
    // Redefining a view that is already defined must not count it twice.
    if (!v.defined) ++_views_count;
    // The values are matched by position to the fields of DrawView, which hold the view rectangle
    // before the port, while the parameters come port first.
    v = DrawView{true, viewX, viewY, viewW, viewH, portX, portY, portW, portH, angle, surfaceId, cameraId};
}

void GR_Window_View_UnDefine(int index)
{
    if (index < 0 || index >= kDrawViews || !_views[index].defined) return;
    // Only the flag is cleared; the old rectangles stay in the entry, so readers have to test
    // defined first.
    _views[index].defined = false;
    --_views_count;
}

void GR_View_Undefine_All()
{
    for (DrawView& v : _views) v.defined = false;
    _views_count = 0;
}

// Gives edges, not sizes: a 1600x900 surface in a 1600x1200 buffer yields left 0, top 150, right
// 1600 and bottom 1050. Without a letterbox it is the whole back buffer.
void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom)
{
    int offsetX, offsetY;
    Offsets(&offsetX, &offsetY);
    const double appW = g_ApplicationWidth, appH = g_ApplicationHeight, W = g_DeviceWidth, H = g_DeviceHeight;
    *left = offsetX;
    *top = offsetY;
    switch (Letterbox()) {
    case Box::None:
        *right = g_DeviceWidth;
        *bottom = g_DeviceHeight;
        break;
    case Box::Taller:
        *right = Round(W);
        *bottom = Round(appH / appW * W + offsetY);
        break;
    case Box::Wider:
        *right = Round(appW / appH * H + offsetX);
        *bottom = Round(H);
        break;
    }
}

void GR_Window_View_Convert(int view, int wx, int wy, int* outX, int* outY, bool useCamera)
{
    // The outputs stay as they were here, so callers that need a value must set one beforehand, as
    // GR_Window_View_Mouse_Get_X does.
    if (!Usable(view)) return;
    int offsetX, offsetY, sx, sy;
    Offsets(&offsetX, &offsetY);
    ToSurface(wx, wy, offsetX, offsetY, &sx, &sy);
    ConvertThrough(view, sx, sy, outX, outY, useCamera);
}

// The rounded room position is written first as the fallback that each early return leaves in
// place.
void GR_Window_View_Convert_World(int view, float x, float y, int* outX, int* outY)
{
    *outX = Round(x);
    *outY = Round(y);
    if (view < 0 || view >= kDrawViews || !_views[view].defined || _views[view].viewW == 0 ||
        _views[view].viewH == 0 || g_CM == nullptr)
        return;
    const DrawView& v = _views[view];
    CCamera* camera = g_CM->GetCamera(v.cameraId);
    if (camera == nullptr) return;
    const qfMatrix m = camera->GetViewProjMat();
    // The homogeneous w of the room point at depth 0, which is why the matrix's z terms are left
    // out here and below.
    const float w = x * m.m[3] + y * m.m[7] + m.m[15];
    // w = 0 puts the point at infinity: the division would give no position at all (an
    // edge of the integer range, or 0 for 0 / 0), so the rounded room position stands.
    if (w == 0.0f) return;
    // After the division the visible area is -1..1, which is then spread over the port: cx = -0.5
    // with a port 800 wide at 100 gives 0.25 * 800 + 100 = 300.
    const float cx = (x * m.m[0] + y * m.m[4] + m.m[12]) / w, cy = (x * m.m[1] + y * m.m[5] + m.m[13]) / w;
    *outX = Trunc(double((cx * 0.5f + 0.5f) * v.portW + v.portX));
    *outY = Trunc(double((cy * 0.5f + 0.5f) * v.portH + v.portY));
}

void GR_Window_Views_Convert(int wx, int wy, int* outX, int* outY, bool useCamera)
{
    if (Run_Room != nullptr && AnyEligible()) {
        // The found index is not needed: Search fills the outputs on a miss too.
        Search(wx, wy, outX, outY, useCamera, true);
        return;
    }
    int offsetX, offsetY;
    Offsets(&offsetX, &offsetY);
    // Without a room there is nothing to scale to, so only the letterbox offset is removed. With a
    // room but no eligible view, the whole room is stretched over the window inside the bars: a
    // room 1000 wide in a window 800 wide puts x = 400 at 500.
    if (Run_Room == nullptr) {
        *outX = wx - offsetX;
        *outY = wy - offsetY;
        return;
    }
    *outX = Trunc(SpanScale(Run_Room->m_width, g_ClientWidth - 2 * offsetX) * double(wx - offsetX));
    *outY = Trunc(SpanScale(Run_Room->m_height, g_ClientHeight - 2 * offsetY) * double(wy - offsetY));
}

int GR_Window_Views_Get_ID(int wx, int wy)
{
    if (Run_Room == nullptr || !AnyEligible()) return -1;
    int x, y;
    // With convert false Search never writes to x and y, so they can stay uninitialised.
    return Search(wx, wy, &x, &y, false, false);
}

// A null result has two meanings for the outputs: with no room or no eligible view they are
// untouched, while on a miss between the ports they may hold a converted position.
CViewTW* GetViewForMouse(int wx, int wy, int* outX, int* outY, bool useCamera)
{
    if (Run_Room == nullptr || !AnyEligible()) return nullptr;
    const int view = Search(wx, wy, outX, outY, useCamera, true);
    return view >= 0 ? &Run_Room->m_Views[view] : nullptr;
}

float GR_Window_View_Mouse_Get_X(int view)
{
    // Zeroed because the conversion writes nothing for an unusable view; the result is then 0.
    int x = 0, y = 0;
    GR_Window_View_Convert(view, g_MousePosX[0], g_MousePosY[0], &x, &y, true);
    return float(x);
}

float GR_Window_View_Mouse_Get_Y(int view)
{
    int x = 0, y = 0;
    GR_Window_View_Convert(view, g_MousePosX[0], g_MousePosY[0], &x, &y, true);
    return float(y);
}

float GR_Window_Views_Mouse_Get_X(int32_t device)
{
    // Needs no initial values, since GR_Window_Views_Mouse_Get_XY zeroes both before anything
    // else.
    int x, y;
    GR_Window_Views_Mouse_Get_XY(&x, &y, device);
    return float(x);
}

float GR_Window_Views_Mouse_Get_Y(int32_t device)
{
    int x, y;
    GR_Window_Views_Mouse_Get_XY(&x, &y, device);
    return float(y);
}

void GR_Window_Views_Mouse_Get_XY(int* x, int* y, int32_t device)
{
    *x = *y = 0;
    if (device < 0 || device >= MAX_MOUSE_DEVICES) return;
    const int32_t wx = GetRawMouseX(device), wy = GetRawMouseY(device);
    // Without a room the raw window position is returned, with the letterbox offset still in it.
    if (Run_Room == nullptr) {
        *x = wx;
        *y = wy;
        return;
    }
    GR_Window_Views_Convert(wx, wy, x, y, true);
}

void GR_Window_View_Mouse_Set(int view, int x, int y)
{
    // Tested here as well because GR_Window_View_Convert_World would answer with the rounded room
    // position for such a view, and the pointer would be moved there.
    if (view < 0 || view >= kDrawViews || !_views[view].defined || _views[view].viewW == 0 || _views[view].viewH == 0)
        return;
    int wx, wy;
    GR_Window_View_Convert_World(view, float(x), float(y), &wx, &wy);
    GR_Window_Mouse_Set(wx, wy);
}

void GR_Window_Views_Mouse_Set(int x, int y)
{
    for (int i = 0; i < kDrawViews; ++i)
        if (_views[i].defined) {
            // The search ends at the first defined view even if its size is zero and the call
            // moves nothing; visibility is not considered.
            GR_Window_View_Mouse_Set(i, x, y);
            return;
        }
}

void GR_Window_GUI_Convert(int wx, int wy, int* outX, int* outY)
{
    // A negative GUI size means that the back buffer's size is used, which leaves positions
    // unchanged. The 64-bit type keeps the product from overflowing before the division, which
    // drops the fraction: a GUI 320 wide in a buffer 1280 wide takes 639 to 159.
    const int64_t guiW = g_GUI_Width < 0 ? g_DeviceWidth : g_GUI_Width;
    const int64_t guiH = g_GUI_Height < 0 ? g_DeviceHeight : g_GUI_Height;
    *outX = g_DeviceWidth != 0 ? int(guiW * wx / g_DeviceWidth) : 0;
    *outY = g_DeviceHeight != 0 ? int(guiH * wy / g_DeviceHeight) : 0;
}

// ---------------------------------------------------------------- window operations

WindowHooks g_WindowHooks = {};
int32_t g_WindowMinWidth = -1;
int32_t g_WindowMaxWidth = -1;
int32_t g_WindowMinHeight = -1;
int32_t g_WindowMaxHeight = -1;
int32_t gMainWindowCursor = 0;
int32_t wind_regionwidth = 0;
int32_t wind_regionheight = 0;
uint32_t g_OutsideViewColour = 0xFF000000;
char* g_pWindowCaption = nullptr;

void GR_Window_Set_FullScreen(bool on)
{
    // Only records the wish; the reset flag set with it is what asks for the change to be carried
    // out.
    wind_fullscreen = on ? 1 : 0;
    g_DoReset = 1;
}

bool GR_Window_Get_FullScreen() { return wind_fullscreen != 0; }
// Stores the flag without requesting a reset, unlike GR_Window_Set_FullScreen.
void GR_Window_Enable_Borderless_Fullscreen(bool on) { wind_fullscreen_borderless = on ? 1 : 0; }
bool GR_Window_Get_Borderless_Fullscreen() { return wind_fullscreen_borderless != 0; }

void GR_Window_Set_Min_Width(int v)
{
    // The limit is kept even when no hook is filled; the three setters below work the same way.
    g_WindowMinWidth = v;
    if (g_WindowHooks.setMinWidth != nullptr) g_WindowHooks.setMinWidth(v);
}

void GR_Window_Set_Max_Width(int v)
{
    g_WindowMaxWidth = v;
    if (g_WindowHooks.setMaxWidth != nullptr) g_WindowHooks.setMaxWidth(v);
}

void GR_Window_Set_Min_Height(int v)
{
    g_WindowMinHeight = v;
    if (g_WindowHooks.setMinHeight != nullptr) g_WindowHooks.setMinHeight(v);
}

void GR_Window_Set_Max_Height(int v)
{
    g_WindowMaxHeight = v;
    if (g_WindowHooks.setMaxHeight != nullptr) g_WindowHooks.setMaxHeight(v);
}

void GR_Window_Set_Showborder(bool) {}
bool GR_Window_Get_Showborder() { return true; }

void GR_Window_Set_Size(int w, int h)
{
    if (w > 0 && h > 0 && g_WindowHooks.setSize != nullptr) g_WindowHooks.setSize(w, h);
}

void GR_Window_Set_Position(int x, int y)
{
    if (g_WindowHooks.setPosition != nullptr) g_WindowHooks.setPosition(x, y);
}

void GR_Window_Center()
{
    if (g_WindowHooks.centre != nullptr) g_WindowHooks.centre();
}

void GR_Window_Set_Rectangle(int x, int y, int w, int h)
{
    // The two halves are independent: a size of 0 or less is ignored, but the window still moves.
    GR_Window_Set_Position(x, y);
    GR_Window_Set_Size(w, h);
}

int GR_Window_Get_X() { return g_WindowHooks.x != nullptr ? g_WindowHooks.x() : 0; }
int GR_Window_Get_Y() { return g_WindowHooks.y != nullptr ? g_WindowHooks.y() : 0; }
int GR_Window_Get_Height() { return g_DeviceHeight; }
int GR_Window_Get_Width() { return g_DeviceWidth; }
int GR_Window_Get_Region_Width() { return wind_regionwidth; }
int GR_Window_Get_Region_Height() { return wind_regionheight; }

int GR_Display_Get_Visible_Rects(double x1, double y1, double x2, double y2, double** out)
{
    if (g_WindowHooks.visibleRects != nullptr) return g_WindowHooks.visibleRects(out, x1, y1, x2, y2);
    *out = nullptr;
    return 0;
}

void GR_Window_Minimise()
{
    dbg_csol->Output("Minimising window\n");
    if (g_WindowHooks.minimise != nullptr) g_WindowHooks.minimise();
}

void GR_Window_Restore()
{
    dbg_csol->Output("Attempting to restore window\n");
    if (g_WindowHooks.restore != nullptr) g_WindowHooks.restore();
}

// Calls a hook only when the stored cursor changes. A change between two visible cursors calls
// showCursor again.
void GR_Window_Set_Cursor(int32_t cursor)
{
    if (g_MouseLocked) cursor = -1;
    if (cursor == gMainWindowCursor) return;
    gMainWindowCursor = cursor;
    void (*show)() = cursor == -1 ? g_WindowHooks.hideCursor : g_WindowHooks.showCursor;
    if (show != nullptr) show();
}

int32_t GR_Window_Get_Cursor() { return gMainWindowCursor; }

void GR_Window_Mouse_Set_Locked(bool on)
{
    if (on == g_MouseLocked) return;
    // Set on locking and on unlocking alike, but not when the state stays the same.
    g_MouseDeltaSkip = 1;
    g_MouseLocked = on;
    // Unlocking does not bring the cursor back: it stays -1 until GR_Window_Set_Cursor is called,
    // which then sees a change and shows the pointer.
    if (on && gMainWindowCursor != -1) {
        gMainWindowCursor = -1;
        if (g_WindowHooks.hideCursor != nullptr) g_WindowHooks.hideCursor();
    }
}

bool GR_Window_Mouse_Get_Locked() { return g_MouseLocked; }
int GR_Window_Mouse_Get_Delta_X() { return g_MouseDeltaX; }
int GR_Window_Mouse_Get_Delta_Y() { return g_MouseDeltaY; }
void GR_Window_Mouse_Set(int x, int y)
{
    if (g_InputHooks.setPointer != nullptr) g_InputHooks.setPointer(x, y);
}
int GR_Window_Mouse_Get_X() { return g_MousePosX[0]; }
int GR_Window_Mouse_Get_Y() { return g_MousePosY[0]; }
int DisplayGetMouseX() { return GR_Window_Get_X() + g_MousePosX[0]; }
int DisplayGetMouseY() { return GR_Window_Get_Y() + g_MousePosY[0]; }
void DisplaySetMouse(int x, int y) { Backend::WarpMouse(x - GR_Window_Get_X(), y - GR_Window_Get_Y()); }

// The alpha byte is forced to 255 and the getter masks it off again: setting 0x80112233 stores
// 0xFF112233 and reads back as 0x112233.
void GR_Window_Set_Color(uint32_t colour) { g_OutsideViewColour = colour | 0xFF000000u; }
uint32_t GR_Window_Get_Color() { return g_OutsideViewColour & 0xFFFFFFu; }

void GR_Window_Set_Caption(const char* caption, bool force)
{
    if (!force && g_IDE_Version != 2 && g_IDE_Version != 3) return;
    if (caption == nullptr) caption = "";
    // Copied before the old string is freed, because the argument may be that very string, as
    // obtained from GR_Window_Get_Caption. Pointers handed out earlier are no longer valid after
    // the free.
    char* copy = QFStrDup(caption);
    QFStrFree(g_pWindowCaption);
    g_pWindowCaption = copy;
    if (g_WindowHooks.setCaption != nullptr) g_WindowHooks.setCaption(g_pWindowCaption, force);
}

const char* GR_Window_Get_Caption() { return g_pWindowCaption != nullptr ? g_pWindowCaption : ""; }

// ---------------------------------------------------------------- displays

int GetDisplayFromWindow(double x, double y, double w, double h, int count, const double* rects, bool nearest)
{
    if (count < 1 || rects == nullptr) return -1;
    const double right = x + w, bottom = y + h;
    int best = -1;
    double bestArea = 0.0;
    for (int i = 0; i < count; ++i) {
        const double* d = rects + size_t(i) * 8;
        // The last four of the eight doubles, the display's frame, are what both passes measure
        // against.
        const double dl = d[4], dt = d[5], dr = d[6], db = d[7];
        // The comparisons include equality, so a window that merely touches a display's edge
        // counts as on it with area 0; the best < 0 test below lets such a display be chosen.
        if (!(right >= dl && dr >= x && bottom >= dt && db >= y)) continue;
        const double area = (std::min(right, dr) - std::max(x, dl)) * (std::min(bottom, db) - std::max(y, dt));
        if (best < 0 || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best >= 0 || !nearest) return best;
    double bestDistance = 0.0;
    for (int i = 0; i < count; ++i) {
        const double* d = rects + size_t(i) * 8;
        // The gap between the facing edges, or 0 where the spans overlap on that axis. Gaps of 30
        // and 40 give a distance of 50.
        const double dx = std::max({0.0, d[4] - right, x - d[6]});
        const double dy = std::max({0.0, d[5] - bottom, y - d[7]});
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void EnsureWindowIsVisible()
{
    double* rects = nullptr;
    const double x = GR_Window_Get_X(), y = GR_Window_Get_Y(), w = g_ClientWidth, h = g_ClientHeight;
    const int count = GR_Display_Get_Visible_Rects(x, y, x + w, y + h, &rects);
    // Takes over the block, so it is freed on every return below; a null pointer is fine too.
    const std::unique_ptr<double[]> owned(rects);
    if (count < 1 || GetDisplayFromWindow(x, y, w, h, count, rects, false) >= 0) return;
    const int display = GetDisplayFromWindow(x, y, w, h, count, rects, true);
    if (display < 0) return;
    const double* d = rects + size_t(display) * 8;
    double nx = x, ny = y;
    // Only an axis on which the window lies wholly past the display is moved, just far enough to
    // line up with the near edge. On a display spanning 0..1920, a window 800 wide at x = 2000
    // goes to 1120, and y stays if it already meets the display.
    if (x + w < d[4]) nx = d[4];
    else if (x > d[6]) nx = d[6] - w;
    if (y + h < d[5]) ny = d[5];
    else if (y > d[7]) ny = d[7] - h;
    GR_Window_Set_Position(int(nx), int(ny));
    GR_Window_Set_Size(int(w), int(h));
}
