// Font texture pages as the rest of the runtime sees them.
// Not done yet: fonts come with drawing; only the page size scripts set exists.
#pragma once

#include <cstdint>

extern int32_t g_FontTexturePageSize;             // side of a texture page that glyphs are cached on, pixels

// Not done yet: fonts come with drawing; nothing to free.
void FINALIZE_Font_Main();
void FINALIZE_Graphics_Text();
