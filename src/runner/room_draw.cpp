// Stand-in room drawing.
#include "runner/room_draw.h"

int32_t g_GUI_Width = -1;
int32_t g_GUI_Height = -1;
float g_ScreenToGUITransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Draw_Room() {}
