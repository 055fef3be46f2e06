#include "draw/font_pages.h"

int32_t g_FontTexturePageSize = 2048;

bool Font_Exists(int32_t) { return false; }
const char* Font_Name(int32_t) { return "<undefined>"; }
int32_t Font_Find(const char*) { return -1; }
void Font_List(std::vector<int32_t>&) {}
void FINALIZE_Font_Main() {}
void FINALIZE_Graphics_Text() {}
