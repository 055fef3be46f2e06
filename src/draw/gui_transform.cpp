// The GUI transform; see gui_transform.h.
#include "draw/gui_transform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"

// Maps GUI coordinates to a view space whose origin is the window's centre, and window pixels back
// to GUI coordinates. CalcGUITransformMat derives scale and offset from the globals below, the
// device size and the full-screen borders. SetGuiView installs viewport and projection, then calls
// Calc_GUI_Scale for the view matrix, which the gui_*_to_mouse_* functions later read back.
bool g_InGUI_Zone = false;
int32_t g_GUI_Width = -1;
int32_t g_GUI_Height = -1;
bool g_GUI_Maximise = false;
float g_GUI_Xoffset = kGUIOffsetUnset, g_GUI_Yoffset = kGUIOffsetUnset;
float g_GUI_X_Scale = 1.0f, g_GUI_Y_Scale = 1.0f;

// Translation sits in elements 12 to 14, so points multiply as row vectors: x' = x * m[0] + y *
// m[4] + m[12].
qfMatrix ScaleTranslate(float sx, float sy, float tx, float ty, float tz)
{
    qfMatrix m = qfMatrix::Identity();
    m.m[0] = sx;
    m.m[5] = sy;
    m.m[12] = tx;
    m.m[13] = ty;
    m.m[14] = tz;
    return m;
}

void CalcGUITransformMat(qfMatrix& m, qfMatrix& inverse, float& sx, float& sy, float& ox, float& oy)
{
    m = qfMatrix::Identity();
    inverse = qfMatrix::Identity();
    const bool noSurface = g_ApplicationSurface == kNoApplicationSurface;
    const float guiW = float(g_GUI_Width >= 0 ? g_GUI_Width : noSurface ? g_DeviceWidth : g_ApplicationWidth);
    const float guiH = float(g_GUI_Height >= 0 ? g_GUI_Height : noSurface ? g_DeviceHeight : g_ApplicationHeight);
    int left, top, right, bottom;
    Get_FullScreenOffset(&left, &top, &right, &bottom);
    const float devW = float(g_DeviceWidth), devH = float(g_DeviceHeight);
    if (g_GUI_Maximise) {
        const float halfW = std::floor(devW * 0.5f), halfH = std::floor(devH * 0.5f);
        // Offsets count from the window's corner, so half the window is taken off. The floor keeps
        // them on whole pixels: a 1281 wide window gives -640.
        ox = g_GUI_Xoffset == kGUIOffsetUnset ? -halfW : g_GUI_Xoffset - halfW;
        oy = g_GUI_Yoffset == kGUIOffsetUnset ? -halfH : g_GUI_Yoffset - halfH;
        sx = g_GUI_X_Scale;
        sy = g_GUI_Y_Scale;
    } else {
        sx = float(right - left) / guiW;
        sy = float(bottom - top) / guiH;
        ox = float(right - left) * -0.5f;
        oy = float(bottom - top) * -0.5f;
    }
    m = ScaleTranslate(sx, sy, ox, oy, 16000.0f);
    // Takes window pixels, not view coordinates, hence the added half window. With sx 2, ox -640
    // and a 1280 wide window, pixel 200 gives GUI x 100.
    inverse = ScaleTranslate(1.0f / sx, 1.0f / sy, -(ox + devW * 0.5f) / sx, -(oy + devH * 0.5f) / sy, -1.0f);
}

tagQFRECT Calc_GUI_Matrices_And_Rect(qfMatrix* m, qfMatrix* inverse)
{
    qfMatrix matrix, inv;
    float sx, sy, ox, oy;
    CalcGUITransformMat(matrix, inv, sx, sy, ox, oy);
    if (m != nullptr) *m = matrix;
    if (inverse != nullptr) *inverse = inv;
    const float halfW = float(g_DeviceWidth) * 0.5f, halfH = float(g_DeviceHeight) * 0.5f;
    // Rounded outwards to cover the whole window, borders included. A 640 wide GUI on a 960 wide
    // area of a 1280 window has sx 1.5 and ox -480, so x runs from -107 to 747.
    return {std::floor((-halfW - ox) / sx), std::floor((-halfH - oy) / sy), std::ceil((halfW - ox) / sx),
            std::ceil((halfH - oy) / sy)};
}

void Calc_GUI_Scale()
{
    qfMatrix view, inverse;
    // Replaces whatever extents were stored before.
    g_roomExtents = Calc_GUI_Matrices_And_Rect(&view, &inverse);
    std::copy(std::begin(inverse.m), std::end(inverse.m), g_ScreenToGUITransform);
    Graphics::SetMatrix(eMatrix_View, view.m);
}

void SetGuiView()
{
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    qfMatrix projection;
    qfMatrix::OrthoLH(projection, float(g_DeviceWidth), -float(g_DeviceHeight * g_RenderTargetActive), 1.0f,
                      32000.0f);
    Graphics::SetMatrix(eMatrix_Projection, projection.m);
    Calc_GUI_Scale();
}


float gui_x_to_mouse_x(float x, float y)
{
    // Valid only while the GUI's view matrix is the current one.
    const float* m = Graphics::GetMatrixPtr(eMatrix_View);
    return x * m[0] + y * m[4] + m[12] + float(g_DeviceWidth / 2);
}

float gui_y_to_mouse_y(float x, float y)
{
    const float* m = Graphics::GetMatrixPtr(eMatrix_View);
    return x * m[1] + y * m[5] + m[13] + float(g_DeviceHeight / 2);
}
