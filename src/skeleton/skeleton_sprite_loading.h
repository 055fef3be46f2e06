// The loading state shared by the skeleton sprite builders and the atlas page hooks:
// the pages of the sprite being built from the game data (0 when loading from files).
// Main thread only; one sprite is built at a time.
#pragma once

#include <cstdint>
#include <vector>

struct QFTPageEntry;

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
