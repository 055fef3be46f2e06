#include "draw/font_pages.h"

int32_t g_FontTexturePageSize = 2048;

void FINALIZE_Font_Main() {}
void FINALIZE_Graphics_Text() {}
