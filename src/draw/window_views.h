// The window seen through the room's views: where the mouse is in the room.
// Not done yet: rotated views and the scaling of the application surface to the
// window come with drawing; a port maps straight to window pixels until then.
#pragma once

#include <cstdint>

// The mouse position of the device in room coordinates: through the first visible
// view whose port holds the mouse when views are on, else the window position.
float GR_Window_Views_Mouse_Get_X(int32_t device);
float GR_Window_Views_Mouse_Get_Y(int32_t device);

// The window state the drawing module keeps and the platform's window reads.
extern int32_t gMainWindowCursor;                 // the cursor built-in's choice; -1: none
extern int32_t wind_regionwidth;                  // the drawing region, pixels
extern int32_t wind_regionheight;

// The window module's start-up state. Not done yet: the window layer; nothing to set.
void INITIALIZE_Graphics_Window();
int GR_Window_Get_Height();                       // pixels

// The window's caption as the runtime keeps it (owned, QFStrDup); null until set.
// Not done yet: window_set_caption.
extern char* g_pWindowCaption;
const char* GR_Window_Get_Caption();              // "" while none is set
