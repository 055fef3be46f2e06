// Texture groups: named sets of texture pages (with the sprites, fonts and tilesets
// drawn from them) that say how their pages come into memory. The game data's groups
// come from the "TGIN" chunk; scripts add run-time groups from files or buffers.
// Each page's texture-table entry knows its group; the texture load manager reads a
// group's external files by its name, directory and extension and keeps its loaded,
// fetched and failed flags current through TextureGroupInfo_RefreshTextureState.
//
// Relies on the texture table, the texture load manager (its lock and request lists),
// buffers, the debug console, and the sprite, font and tileset tables: a deleted
// run-time group puts back the game data's sprites, fonts and tilesets it lists and
// deletes the others.
#pragma once

#include <cstdint>

class IBuffer;
struct Texture;

enum : int32_t {
    eTextureGroup_Default = 0,                    // in memory with the game data
    eTextureGroup_Dynamic = 1,                    // loaded when asked or on first use
    eTextureGroup_Runtime = 3,                    // added by a script
};

struct STextureGroupInfo {
    const char* name = nullptr;                   // data-file groups: in the image; run-time: owned
    const char* directory = nullptr;              // data-file groups: external files' folder, or null
    char** fileNames = nullptr;                   // run-time groups: owned path per texture, null for a buffer
    IBuffer** buffers = nullptr;                  // run-time groups: per texture, each holding a use count
    const char* extension = nullptr;              // appended as it stands; run-time groups own theirs
    int32_t loadType = eTextureGroup_Default;
    bool inUse = false;
    bool loaded = false;                          // every page has its own texture object
    bool fetched = false;                         // every page is also resident in video memory
    bool failed = false;                          // some page's data could not be had
    bool ownsName = false;                        // name and extension are owned copies
    int32_t textureCount = 0, spriteCount = 0, fontCount = 0, tilesetCount = 0;
    int32_t* textures = nullptr;                  // owned; texture ids once the pages are read
    const int32_t* sprites = nullptr;             // data-file groups: in the image; run-time: owned
    const int32_t* fonts = nullptr;
    const int32_t* tilesets = nullptr;
};

extern STextureGroupInfo* g_TextureGroupInfo;     // indexed by group; g_CapacityTextureGroupInfo long
extern int32_t g_NumTextureGroupInfo;             // records in use
extern int32_t g_CapacityTextureGroupInfo;
extern int32_t g_NumWadTextureGroupInfo;          // records that came from the game data
extern int32_t* g_TextureGroupFreeList;           // free record indices, g_CapacityTextureGroupInfo long

// "TGIN" from a block [base, base + size) that holds the chunk. Every count and offset
// is checked; a damaged chunk is refused (false, with a console line naming the fault)
// and leaves no group.
bool TextureGroupInfo_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint64_t size);
// The game data's "TGIN" (base is the loaded game data).
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// After the texture pages: every list value below the file's texture count becomes
// that page's texture id; larger values stay as they are.
void TextureGroupInfo_RemapIndices();
// Then: every listed texture's entry learns its group and whether it is internal.
void TextureGroupInfo_UpdateTextureGroupIDs();

STextureGroupInfo* TextureGroupInfo_GetFromIndex(int32_t index);   // null unless in use
// First in-use group whose name equals name ignoring case; index gets its index (-1).
STextureGroupInfo* TextureGroupInfo_Find(const char* name, int32_t* index);
STextureGroupInfo* TextureGroupInfo_FindTex(int32_t textureId);
// -1 unknown (or no load manager), 3 fetched, 2 loaded, 1 loading, 0 unloaded.
int32_t TextureGroupInfo_GetStatus(int32_t index);
void TextureGroupInfo_RefreshTextureState(int32_t index);
// A fresh run-time record and its index; null (with a console line) when the free list
// hands out a record that is still in use.
STextureGroupInfo* TextureGroupInfo_Create(int32_t* index);
// Deletes an in-use run-time group; false for any other.
bool TextureGroupInfo_Delete(int32_t index);
// How a deleted run-time group lets go of the assets it lists: the layers above fill
// these (sprites and fonts the drawing layer, tilesets the room layers). Each puts back
// what the game data made and deletes what the group made; empty, nothing is let go.
struct TextureGroupAssetHooks {
    void (*sprite)(int32_t index) = nullptr;
    void (*font)(int32_t index) = nullptr;
    void (*tileset)(int32_t index) = nullptr;
};
extern TextureGroupAssetHooks g_TextureGroupAssetHooks;
bool TextureGroupInfo_IsInternal(const char* name);  // begins with "__QF__"
// Debug lines for a texture that became resident or was flushed, while
// g_TextureDebugMessages is set: the first group listing it names it; a texture of no
// group is reported from level 2 on, one without a texture id never.
void TextureDebugReady(const Texture* texture);
void TextureDebugFlushed(const Texture* texture);
// The debug overlay's text printer, as the group panel uses it.
struct TextureGroupDebugPrinter {
    void (*print)(float x, float y, uint32_t colour, uint32_t colour2, const char* text, void* user);
    int32_t (*width)(const char* text, void* user);   // pixels
    int32_t fontHeight;                               // pixels
    void* user;
};
// The group panel: a title, a header, and each in-use group's name and status, leaving
// out the runner's own "__QF__" groups (whose names still widen the name column).
void TextureGroupInfo_DrawDebugDisplay(const TextureGroupDebugPrinter& printer);
// Empties the table (shut-down, or a new game data file).
void TextureGroupInfo_Clear();
