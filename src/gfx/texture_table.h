// The texture table: one entry per texture the runner draws with, addressed by texture
// id (-1 none). Entries are created by the game data's texture chunk, by fonts, sprites
// and surfaces at run time and by run-time texture groups; a slot freed at run time is
// reused before the table grows. Readiness and the lending of a placeholder texture to
// entries not yet loaded ask the texture load manager through TextureTableServices.
// The drawing of entries and page entries is in draw/texture_draw.h.
#pragma once

#include <cstdint>

#include "gfx/graphics_texture.h"

class CBitmap32;
class IBitmap;

struct QFTPageEntry;
struct Texture;

struct RTexture {
    Texture* pTexture;                            // GPU texture; null until made; may be lent (borrowed)
    int16_t width, height;                        // image size
    float texelW, texelH;                         // 1 / texture size
    int16_t textureWidth, textureHeight;          // GPU texture size
    int32_t mipCount;                             // from the page record; handed to each new GPU texture
    int32_t dataIndex;                            // page index in the game data; -1 run time; -2 run-time group
    int32_t indexInGroup;                         // names the external file
    int32_t group;                                // texture group index; -1 none
    int32_t loadFailure;                          // -1 once the page's data could not be had
    uint8_t inUse;
    uint8_t borrowed;                             // pTexture is another entry's; never freed here
    uint8_t internalGroup;                        // group name starts "__QF__": loads even with automatic loading off
};

extern RTexture** tex_textures;
extern int32_t tex_numb;

// What the table needs of the texture load manager and the texture groups; each member
// may be null (then: automatic loading on, no groups, loads run at once and fail).
struct TextureTableServices {
    bool (*autoLoad)();                           // automatic loading on
    bool (*asyncMode)();                          // new requests are queued
    // Group g in use: its load type (0, 1 dynamic, 3 run time) and loaded flag; false when not in use.
    bool (*groupInfo)(int32_t group, int32_t* loadType, bool* loaded);
    void (*groupTextureFreed)(int32_t group);     // clears the group's loaded flag
    void (*refreshGroup)(int32_t group);          // recomputes the group's flags
    // A pending request with the upload flag for the texture id (or group).
    bool (*texturePending)(int32_t id);
    bool (*groupPending)(int32_t group);
    // Make and process a request with the upload flag: queued when queued, else run to its end.
    void (*loadTexture)(int32_t id, bool queued);
    void (*loadGroup)(int32_t group, bool queued);
    int32_t (*placeholderTexture)();              // texture id of the placeholder sprite's first frame; -1 none
    int32_t (*fallbackTexture)();                 // texture id of the fallback image; -1 none
};
extern TextureTableServices g_TextureTableServices;

// ---------------------------------------------------------------- table and creation
int32_t AllocTexture();
int32_t GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool second, int format);
int32_t GR_Texture_Create_From_File(const uint8_t* data, uint32_t length);
int32_t GR_Texture_Create(const uint8_t* data, uint32_t length, bool flag, bool page);
int32_t GR_Texture_Add(Texture* texture, int width, int height);
int32_t GR_Texture_Create_And_Fill(int width, int height, const uint8_t* bytes, uint32_t length, int format,
                                   eTextureFlags flags);
int32_t GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes);
// A texture with a copy of the bitmap's pixels; -1 for none.
int32_t GR_Texture_Create_Direct(CBitmap32* bitmap);
// The same for a platform bitmap, converted with the two flags (remove the background,
// smooth the edges) on the way; -1 for none.
int32_t GR_Texture_Create_Bitmap(IBitmap* bitmap, bool removeBack, bool smooth);
bool GR_Texture_Fill(int32_t id, const uint32_t* pixels, int format);
void GR_Texture_Free(int32_t id);
bool GR_Texture_Is_Format_Supported(int format);

// ---------------------------------------------------------------- queries
bool GR_Texture_Exists(int32_t id, bool reportPresent, bool force, bool synchronous, bool groupAware);
RTexture* GR_Texture_Get(int32_t id, bool reportPresent, bool force, bool synchronous, bool groupAware);
// Fetch with force, synchronously, group-aware.
inline RTexture* GR_Texture_Get(int32_t id) { return GR_Texture_Get(id, false, true, true, true); }

// The eight texture coordinates of a page entry: u and v of its left-top and
// right-bottom corners in its texture, its offset in the original image and the
// cropped share of the original's width and height; [0, 0, 1, 1, 0, 0, 1, 1] when
// there is no entry or its texture does not exist.
void PageEntryUVs(const QFTPageEntry* entry, double out[8]);
RTexture* GR_Texture_Get_NoLoad(int32_t id);
// The page entry at that address, of the game data's page list or one made while
// running and still alive; null for any other value, so that a stray number from a
// script is never read as memory.
const QFTPageEntry* GR_Texture_PageEntryAt(int64_t address);
// Whether an entry once taken from the lookup above is still alive: the game data's
// entries always are; one made while running until it is deleted. Cheaper than the
// lookup, for a holder that checks at every use.
bool GR_Texture_PageEntryAlive(const QFTPageEntry* entry);
// Page entries made while running (frames of sprites, fonts and tilesets built at run
// time) are made and deleted here only, so that the lookup above knows them.
QFTPageEntry* GR_Texture_NewPageEntry(const QFTPageEntry& value);
void GR_Texture_DeletePageEntry(QFTPageEntry* entry);
// value: a texture id or the address of a page entry.
float GR_Texture_Get_Width(int64_t value);
float GR_Texture_Get_Height(int64_t value);
Texture* GR_Texture_Get_Surface(int32_t id);
void GR_Texture_Set(int32_t id);
void GR_Texture_Preload(int32_t id);
void GR_Texture_Set_Priority(int32_t id, int priority);
void GR_Refresh_Texture_Status(int32_t id);
int32_t GR_Texture_Count();                       // slots

namespace Graphics {
void TextureFlush(bool force);                    // without force, surfaces keep their GPU objects
}

// ---------------------------------------------------------------- life
void GR_Texture_Init();
void GR_Texture_End();
void GR_Texture_Free_All();                       // GR_Texture_End without the surface table
void FINALIZE_Graphics_Texture();
