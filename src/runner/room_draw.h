// The room drawing pass as the draw stage calls it, and the GUI layer's size and
// transform that the input layer reads.
//
// Not done yet: drawing comes with the GL device and the drawing subsystem; nothing
// is drawn until then, and the GUI transform stays the identity.
#pragma once

#include <cstdint>

void Draw_Room();

extern int32_t g_GUI_Width;                       // set by display_set_gui_size; negative: the device size
extern int32_t g_GUI_Height;
extern float g_ScreenToGUITransform[16];          // window pixels to GUI units, storage order m0..m15
