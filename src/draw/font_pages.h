// Font texture pages and the font list as the rest of the runtime sees them.
// Not done yet: fonts come with drawing; only the page size scripts set exists, and
// the list lookups answer as for a game without fonts.
#pragma once

#include <cstdint>
#include <vector>

extern int32_t g_FontTexturePageSize;             // side of a texture page that glyphs are cached on, pixels

bool Font_Exists(int32_t index);
const char* Font_Name(int32_t index);             // "<undefined>" when the index names no font
int32_t Font_Find(const char* name);              // first existing font with exactly that name; -1
void Font_List(std::vector<int32_t>& indices);    // appends every existing index, ascending
// Not done yet: fonts come with drawing; nothing to free.
void FINALIZE_Font_Main();
void FINALIZE_Graphics_Text();
