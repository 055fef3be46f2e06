// Stand-in room drawing.
#include "runner/room_draw.h"

void Draw_Room() {}
