// The loading state shared by the skeleton sprite builders and the atlas page hooks:
// the pages of the sprite being built from the game data (0 when loading from files).
// Main thread only; one sprite is built at a time. Also the callbacks of a background
// load (skeleton_sprite_async.cpp), which the texture load manager reaches by its hooks.
#pragma once

#include <cstdint>
#include <vector>

struct QFTPageEntry;
struct spAtlasPage;

struct OstrelPageSlot {
    QFTPageEntry* entry = nullptr;                // the sprite's page entry for this page
    int32_t width = 0, height = 0;                // from the page record
    int32_t size = 0;                             // bytes of the page data
    const uint8_t* data = nullptr;                // inline texture data (versions 0 and 1)
};

extern std::vector<OstrelPageSlot> g_OstrelPages; // grows only; the first g_NumOstrelTextures are live
extern int32_t g_NumOstrelTextures;
extern int32_t g_CurrOstrelTexture;               // next page to hand out
extern bool g_bFreeingOstrelSprite;               // page textures are released only while set

// A page's own texture from its image file's bytes, which it takes (freed when no
// texture is made); the page keeps its size. -1 when the bytes are missing or not an
// image the texture reader decodes.
int32_t OstrelTextureFromFile(uint8_t* data, int length, spAtlasPage* page);
// A page image read beside the atlas while a skeleton is added from files: decoded now,
// its pixels filling a texture of the page's size as the atlas declares it; the page
// then takes the image's size. Takes the bytes (always freed); -1 when they are missing
// or no image it decodes.
int32_t OstrelTextureFromPageFile(uint8_t* data, int length, spAtlasPage* page);
// The same from the image stored in a version 0 or 1 record (copied; the game data
// stays as read): width x height RGBA pixels when it has exactly that size, else an
// encoded image.
int32_t OstrelTextureFromInline(const OstrelPageSlot& slot, spAtlasPage* page);

// ---- a background load, keyed by the sprite load request's id
void SkeletonLoadAtlasFileFunc(uint8_t* data, int length, int32_t id);
void SkeletonLoadJSONFileFunc(uint8_t* data, int length, int32_t id);
void SkeletonLoadCheckCompleteFunc(int64_t id);   // a job: parses once both texts are in
void SkeletonLoadTextureFileFunc(uint8_t* data, int length, void* token);
void SkeletonLoadTextureCheckCompleteFunc(int64_t id);
void SkeletonTextureDecompressAsyncFunc(unsigned char* pixels, int width, int height, void* token);
void SkeletonTextureDecompressionCompleteFunc(int64_t id);
