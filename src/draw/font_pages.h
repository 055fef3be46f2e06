// The font list: fonts by id, filled from the game data's font chunk and grown by the
// fonts scripts make at run time; the loaded fonts are kept aside so that a replaced or
// deleted slot can be given its loaded font back.
//
// A loaded font is never destroyed while the table of loaded fonts holds it: deleting
// or replacing its slot only takes it out of the slot.
#pragma once

#include <cstdint>
#include <vector>

class CFontTW;

extern int32_t g_FontTexturePageSize;             // side of a texture page that glyphs are cached on, pixels
extern int32_t g_Font_SDF_Spread;                 // distance-field spread new fonts start with; FreeType's now
extern bool g_FontAntialias;                      // fonts made from font files are anti-aliased

// The chunk in the game data image [base, base + size), records in the form of the
// format version. False, with "chunk "FONT" is damaged: ..." on the debug console and
// the list empty, when any offset or count leads outside the file.
bool Font_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* base, uint64_t size, int32_t version);

int32_t Font_Number();                            // ids in use
int32_t Font_Original_Number();                   // ids that came from the game data
bool Font_Exists(int32_t id);
CFontTW* Font_Data(int32_t id);                   // null outside the ids or for an empty slot
const char* Font_Name(int32_t id);                // "<undefined>" when the id names no font
int32_t Font_Find(const char* name);              // first existing font with exactly that name; -1
void Font_List(std::vector<int32_t>& ids);        // appends every existing id, ascending
int32_t CountFonts();

// A font from a font file; its id, or -1.
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int first, int last);
// A sprite font for the characters first, first + 1, ... (one per frame); its id or -1.
int32_t Font_AddSprite(int sprite, int first, bool proportional, int separation);
// A sprite font for the UTF-8 characters; its id or -1.
int32_t Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
bool Font_ReplaceSprite(int32_t id, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int32_t id, int sprite, const char* characters, bool proportional, int separation);
bool Font_Delete(int32_t id);                     // whether there was a font
void Font_Reset_to_Original(int32_t id);          // the loaded font (and name) back into a data slot
void Font_FreeTextures();                         // every font's own texture
void FINALIZE_Font_Main();
// Deletes the built-in font of the text layout (text_draw.cpp) and resets the text state.
void FINALIZE_Graphics_Text();
// Font_Init and Font_Load, the chunk walk's hooks, are declared in draw/draw_chunks.h.
