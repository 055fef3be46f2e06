// The window seen through the room's views: the 32 drawing views the room drawer
// defines each frame, the letterbox of the application surface in the window,
// and the conversions between window (mouse) and room positions through the
// views and their cameras.
#pragma once

#include <cstdint>

struct CViewTW;

struct DrawView {
    bool defined = false;
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    float portX = 0, portY = 0, portW = 0, portH = 0;   // application-surface pixels
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};
constexpr int kDrawViews = 32;
extern DrawView _views[kDrawViews];
extern int32_t _views_count;
extern float g_DisplayScaleX, g_DisplayScaleY;    // ports to the drawing target

void INITIALIZE_Graphics_Window();
void GR_Window_View_Define(int index, float portX, float portY, float portW, float portH, float viewX, float viewY,
                           float viewW, float viewH, float angle, int32_t surfaceId, int32_t cameraId);
void GR_Window_View_UnDefine(int index);
void GR_View_Undefine_All();

// The application surface's rectangle in the back buffer.
void Get_FullScreenOffset(int* left, int* top, int* right, int* bottom);
// Window to room through one view; writes nothing for an undefined or empty view.
void GR_Window_View_Convert(int view, int wx, int wy, int* outX, int* outY, bool useCamera);
// Room to window through one view.
void GR_Window_View_Convert_World(int view, float x, float y, int* outX, int* outY);
// Window to room through the view under the position (the highest-numbered wins).
void GR_Window_Views_Convert(int wx, int wy, int* outX, int* outY, bool useCamera);
int GR_Window_Views_Get_ID(int wx, int wy);       // -1 none
CViewTW* GetViewForMouse(int wx, int wy, int* outX, int* outY, bool useCamera);

float GR_Window_View_Mouse_Get_X(int view);
float GR_Window_View_Mouse_Get_Y(int view);
// The mouse position of the device in room coordinates; 0 for devices other than 0..9.
float GR_Window_Views_Mouse_Get_X(int32_t device);
float GR_Window_Views_Mouse_Get_Y(int32_t device);

// ---------------------------------------------------------------- window operations
// What scripts ask of the window; most hand over to the platform's window.

// The window's own operations, which the shell's main window fills as the program
// starts; an entry left null does nothing, or answers 0.
struct WindowHooks {
    void (*setMinWidth)(int v);                   // content size limits, pixels, applied when next shown
    void (*setMaxWidth)(int v);
    void (*setMinHeight)(int v);
    void (*setMaxHeight)(int v);
    void (*setSize)(int width, int height);       // the game size, fitted to the screen
    void (*setPosition)(int x, int y);
    void (*centre)();
    int (*x)();                                   // the window's place on its screen
    int (*y)();
    // The screens' visible rectangles, as Display_Get_Visible_Rects (platform/main_window.h).
    int (*visibleRects)(double** out, double x1, double y1, double x2, double y2);
    void (*minimise)();
    void (*restore)();
    void (*showCursor)();
    void (*hideCursor)();
    void (*setCaption)(const char* caption, bool force);  // the window's title
};
extern WindowHooks g_WindowHooks;

extern int32_t g_WindowMinWidth;                  // content size limits, pixels; -1 when unset
extern int32_t g_WindowMaxWidth;
extern int32_t g_WindowMinHeight;
extern int32_t g_WindowMaxHeight;

extern int32_t gMainWindowCursor;                 // the cursor built-in's choice; -1: none
extern int32_t wind_regionwidth;                  // the drawing region, pixels
extern int32_t wind_regionheight;
extern uint32_t g_OutsideViewColour;              // window colour, always with alpha 255

void GR_Window_Set_FullScreen(bool on);           // takes effect at the next frame's display reset
bool GR_Window_Get_FullScreen();
void GR_Window_Enable_Borderless_Fullscreen(bool on);
bool GR_Window_Get_Borderless_Fullscreen();
void GR_Window_Set_Min_Width(int v);
void GR_Window_Set_Max_Width(int v);
void GR_Window_Set_Min_Height(int v);
void GR_Window_Set_Max_Height(int v);
void GR_Window_Set_Showborder(bool on);           // nothing: the border always shows
bool GR_Window_Get_Showborder();
void GR_Window_Set_Size(int w, int h);            // ignored unless both are above 0
void GR_Window_Set_Position(int x, int y);        // ignored in full screen
void GR_Window_Center();
void GR_Window_Set_Rectangle(int x, int y, int w, int h);
int GR_Window_Get_X();                            // y measured from the top of the screen
int GR_Window_Get_Y();
int GR_Window_Get_Height();                       // the back buffer, pixels
int GR_Window_Get_Width();
int GR_Window_Get_Region_Width();
int GR_Window_Get_Region_Height();
// Per display 8 doubles (the part of the rectangle on it, then its frame); the count.
// *out is a new block (delete[]) or null.
int GR_Display_Get_Visible_Rects(double x1, double y1, double x2, double y2, double** out);
void GR_Window_Minimise();
void GR_Window_Restore();
void GR_Window_Set_Cursor(int32_t cursor);        // -1 hides the pointer; forced to -1 while the mouse is locked
int32_t GR_Window_Get_Cursor();
void GR_Window_Mouse_Set_Locked(bool on);
bool GR_Window_Mouse_Get_Locked();
int GR_Window_Mouse_Get_Delta_X();
int GR_Window_Mouse_Get_Delta_Y();
void GR_Window_Mouse_Set(int x, int y);           // warps the pointer, window coordinates
int GR_Window_Mouse_Get_X();
int GR_Window_Mouse_Get_Y();
// The mouse in display coordinates: the window's place on its screen plus the pointer
// in the window.
int DisplayGetMouseX();
int DisplayGetMouseY();
void DisplaySetMouse(int x, int y);               // warps the pointer to that display position
void GR_Window_Set_Color(uint32_t colour);
uint32_t GR_Window_Get_Color();                   // low 24 bits

// The window's caption as the runtime keeps it (owned, QFStrDup); null until set.
extern char* g_pWindowCaption;
// Only for games made by IDE versions 2 and 3, unless forced.
void GR_Window_Set_Caption(const char* caption, bool force);
const char* GR_Window_Get_Caption();              // "" while none is set

// ---------------------------------------------------------------- views and the mouse

void GR_Window_Views_Mouse_Get_XY(int* x, int* y, int32_t device);
// Warps the mouse to a room position through one view, or through the lowest-numbered
// defined view; nothing for an unusable view.
void GR_Window_View_Mouse_Set(int view, int x, int y);
void GR_Window_Views_Mouse_Set(int x, int y);
// Window position to GUI-layer position.
void GR_Window_GUI_Convert(int wx, int wy, int* outX, int* outY);

// ---------------------------------------------------------------- displays

// The display (of count, 8 doubles each as GR_Display_Get_Visible_Rects gives them)
// with the largest overlap of the rectangle, or with nearest the closest one; -1 none.
int GetDisplayFromWindow(double x, double y, double w, double h, int count, const double* rects, bool nearest);
// Moves a window that lies wholly off every display onto the nearest one.
void EnsureWindowIsVisible();
