// The window seen through the room's views: the 32 drawing views the room drawer
// defines each frame, the letterbox of the application surface in the window,
// and the conversions between window (mouse) and room positions through the
// views and their cameras.
#pragma once

#include <cstdint>

struct CView;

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
CView* GetViewForMouse(int wx, int wy, int* outX, int* outY, bool useCamera);

float GR_Window_View_Mouse_Get_X(int view);
float GR_Window_View_Mouse_Get_Y(int view);
// The mouse position of the device in room coordinates; 0 for devices other than 0..9.
float GR_Window_Views_Mouse_Get_X(int32_t device);
float GR_Window_Views_Mouse_Get_Y(int32_t device);

// The window state the drawing module keeps and the platform's window reads.
extern int32_t gMainWindowCursor;                 // the cursor built-in's choice; -1: none
extern int32_t wind_regionwidth;                  // the drawing region, pixels
extern int32_t wind_regionheight;

int GR_Window_Get_Height();                       // the back buffer, pixels
int GR_Window_Get_Width();

// The window's caption as the runtime keeps it (owned, QFStrDup); null until set.
// Not done yet: window_set_caption.
extern char* g_pWindowCaption;
const char* GR_Window_Get_Caption();              // "" while none is set
