// The room drawing pass: the whole frame of the current room (pre-draw, the views
// into the application surface or window, post-draw, the aspect-kept presentation of
// the application surface, the GUI pass and the cursor sprite), the walkers that send
// draw events to instances in layer order, layer begin/end scripts and effects, and the
// sizing of the drawing region for a room. The GUI transform is drawing's
// (draw/gui_transform.h).
#pragma once

#include <cstdint>

#include "core/qf_rect.h"
#include "draw/gui_transform.h"

class CLayer;
struct RValue;
struct Texture;

// ---------------------------------------------------------------- pass state
// (g_AppSurfaceEnabled, g_bUsingAppSurface, g_ApplicationSurface and
// g_ApplicationWidth/Height: draw/surfaces.h; g_NewApplicationSize/Width/Height and
// g_Application_Surface_Autodraw: runner/input_events.h; g_KeepAspectRatio: gfx;
// g_DisplayScaleX/Y: draw/window_views.h; g_roomExtents: gfx/graphics_frame.h;
// Cursor_Sprite and Current_View: runner/room_main.h; Cursor_Subimage: runner/run_main.h.)
extern int32_t g_OldApplicationWidth, g_OldApplicationHeight;   // restored when the surface comes back
extern bool g_creatingApplicationSurface;          // only while the pass creates the surface
extern Texture* g_CurrViewSurfaceTexture;          // the current view's surface texture; null: none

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

// A 64 x 64 quad of the mouse-cursor texture centred on (x, y); not part of the frame.
void DrawHardwareCursor(float x, float y, float alpha);
