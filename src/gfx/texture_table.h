// The texture table: one entry per texture the game knows, by texture id, as the
// texture chunk makes them. Ids are signed; -1 is none; lookups outside the table
// answer null.
//
// Not done yet: GPU textures, decoding and drawing come with the rendering back end;
// an entry records where its encoded image lies (in the game data) until then.
#pragma once

#include <cstdint>

struct Texture;

struct RTexture {
    Texture* pTexture = nullptr;                  // GPU texture; null until made
    const uint8_t* pData = nullptr;               // encoded image, in the game data; null: external file
    uint32_t dataLength = 0;
    bool page = false;                            // a texture page (flag bit 0 of its record)
    int32_t width = 0, height = 0;                // image size
    int32_t textureWidth = 0, textureHeight = 0;  // texture size
    float texelW = 0.0f, texelH = 0.0f;           // 1 / texture size
    int32_t dataIndex = -1;                       // index of its record in the texture chunk
    int32_t indexInGroup = 0;                     // names its external file
    int32_t mipCount = 0;
    int32_t group = -1;                           // texture group listing it; -1 none
    int32_t loadFailure = 0;                      // -1 once its data could not be had
    bool inUse = true;                            // the slot is allocated
    bool borrowed = false;                        // pTexture is another entry's (placeholder or fallback)
    bool internalGroup = false;                   // its group's name begins with "__QF__"
};

// A new entry for an encoded image (or none); its id.
int32_t GR_Texture_Create(const uint8_t* data, uint32_t length, bool flag, bool page);
RTexture* GR_Texture_Get(int32_t id);
int32_t GR_Texture_Count();
void GR_Texture_Free_All();
// Frees the entry's own GPU texture (a borrowed one stays); entries of the game data
// and of run-time groups keep their slot and load again on next use.
void GR_Texture_Free(int32_t id);
void FINALIZE_Graphics_Texture();                 // frees the table at shut-down
