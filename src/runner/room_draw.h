// The room drawing pass: the whole frame of the current room (pre-draw, the views
// into the application surface or window, post-draw, the aspect-kept presentation of
// the application surface, the GUI pass and the cursor sprite), the walkers that send
// draw events to instances in layer order, layer begin/end scripts and effects, the
// GUI transform, and the sizing of the drawing region for a room.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

class CLayer;
struct RValue;
struct qfMatrix;
struct Texture;

// ---------------------------------------------------------------- pass state
// (g_AppSurfaceEnabled, g_bUsingAppSurface, g_ApplicationSurface: draw/surfaces.h;
// g_ApplicationWidth/Height, g_NewApplicationSize/Width/Height and
// g_Application_Surface_Autodraw: runner/input_events.h; g_KeepAspectRatio: gfx;
// g_DisplayScaleX/Y: draw/window_views.h; g_roomExtents: gfx/graphics_frame.h;
// Cursor_Sprite and Current_View: runner/room_main.h; Cursor_Subimage: runner/run_main.h.)
extern int32_t g_OldApplicationWidth, g_OldApplicationHeight;   // restored when the surface comes back
extern bool g_creatingApplicationSurface;          // only while the pass creates the surface
extern Texture* g_CurrViewSurfaceTexture;          // the current view's surface texture; null: none
extern bool g_InGUI_Zone;                          // true during the GUI pass
extern int32_t g_GUI_Width;                        // set by display_set_gui_size; negative: the surface size
extern int32_t g_GUI_Height;
extern bool g_GUI_Maximise;
extern float g_GUI_Xoffset, g_GUI_Yoffset;         // maximise mode; kGUIOffsetUnset when not set
extern float g_GUI_X_Scale, g_GUI_Y_Scale;         // maximise mode
extern int64_t g_GLSleepTime;                      // µs waited in the driver

constexpr float kGUIOffsetUnset = 2147483648.0f;

// A GUI position converted to window pixels: through the view matrix that the GUI pass
// sets (the GUI's own projection), then moved from the window's centre to its corner.
// The way back is mouse_x_to_gui (platform/input/io_state.h), through
// g_ScreenToGUITransform, which the GUI pass keeps.
float gui_x_to_mouse_x(float x, float y);
float gui_y_to_mouse_y(float x, float y);

// ---------------------------------------------------------------- the frame
void Draw_Room();
void DrawTheRoom(tagQFRECT* rect, float viewWidth, float viewHeight);
void ExecuteDrawEvent(tagQFRECT* rect, int type, int number, int kindMask);
// True when it cleared the window before the first pre-draw event.
bool ExecutePreDrawEvent(tagQFRECT* rect, int type, int number, bool clearFirst);
void ExecuteLayerScript(int layerId, RValue* script, int type, int number);
void ExecuteEffectFunction(CLayer* layer, const char* name, int type, int number);
void SetLayerShader(int shader);
void ResetLayerShader(int shader);
// The drawing region for the current room (its start, a loaded saved game).
void Draw_Room_SetSize();
// The fourth flag has no effect.
void RenderSurface_AspectAdjusted(int surface, int x, int y, int w, int h, bool keepAspect, bool ignored,
                                  bool ownStates);

// ---------------------------------------------------------------- GUI transform
void CalcGUITransformMat(qfMatrix& m, qfMatrix& inverse, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY);
// Either matrix may be null; the GUI rectangle.
tagQFRECT Calc_GUI_Matrices_And_Rect(qfMatrix* m, qfMatrix* inverse);
void Calc_GUI_Scale();
void SetGuiView();
// A 64 x 64 quad of the mouse-cursor texture centred on (x, y); not part of the frame.
void DrawHardwareCursor(float x, float y, float alpha);
