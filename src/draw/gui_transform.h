// The GUI transform: the size the GUI is drawn at (display_set_gui_size, or the
// application surface's), its maximise mode, the matrices that map it onto the window
// and back, and the view the GUI pass draws through.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

struct qfMatrix;

extern bool g_InGUI_Zone;                          // true during the GUI pass
extern int32_t g_GUI_Width;                        // set by display_set_gui_size; negative: the surface size
extern int32_t g_GUI_Height;
extern bool g_GUI_Maximise;
extern float g_GUI_Xoffset, g_GUI_Yoffset;         // maximise mode; kGUIOffsetUnset when not set
extern float g_GUI_X_Scale, g_GUI_Y_Scale;         // maximise mode

constexpr float kGUIOffsetUnset = 2147483648.0f;

// A matrix of a scale on x and y and a translation, of which the GUI's views are made.
qfMatrix ScaleTranslate(float sx, float sy, float tx, float ty, float tz);
void CalcGUITransformMat(qfMatrix& m, qfMatrix& inverse, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY);
// Either matrix may be null; the GUI rectangle.
tagQFRECT Calc_GUI_Matrices_And_Rect(qfMatrix* m, qfMatrix* inverse);
// Sets the GUI's view matrix, the GUI rectangle (g_roomExtents) and the way back from
// window positions (g_ScreenToGUITransform).
void Calc_GUI_Scale();
// The whole window as viewport, with the GUI's projection and view.
void SetGuiView();

// A GUI position converted to window pixels: through the view matrix that the GUI pass
// sets (the GUI's own projection), then moved from the window's centre to its corner.
// The way back is mouse_x_to_gui (platform/input/io_state.h), through
// g_ScreenToGUITransform, which the GUI pass keeps.
float gui_x_to_mouse_x(float x, float y);
float gui_y_to_mouse_y(float x, float y);
