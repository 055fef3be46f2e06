// Stand-in text drawing.
#include "draw/text_draw.h"

void GR_Text_Draw(float, float, const char*, int, int) {}
int GR_Text_Width(const char*, int, int, float) { return 0; }
