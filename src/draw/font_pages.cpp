#include "draw/font_pages.h"

int32_t g_FontTexturePageSize = 2048;
