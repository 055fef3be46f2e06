// What a sprite asks of the skeleton sprites above it (skeleton/skeleton_instance.h):
// making one from the sprite chunk's block or from a pair of files, whether it holds
// data and why not, its size, bounds and drawing, the pages of one read in the
// background, and its end; and that the skeletal runtime's memory go through the
// memory manager before any skeleton loads. skeleton/skeleton_sprite.cpp fills the
// table as the program starts. An empty entry stops the program with a message: a
// sprite that silently drew no skeleton would hide a program built without them.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonSprite;
class CSprite;
struct tagQFRECT;

struct SkeletonSpriteHooks {
    // From the sprite chunk's skeleton block (its texts and page records checked to lie
    // in the data) of that record version; null for a version that builds none.
    CSkeletonSprite* (*fromChunk)(const uint8_t* block, int32_t version, const CSprite* sprite);
    // From a ".json" file and the ".atlas" beside it: read now (requestId -1), or into
    // the texture loader's request of that id.
    CSkeletonSprite* (*fromFile)(const char* path, int32_t requestId);
    void (*destroy)(CSkeletonSprite* skeleton);
    bool (*hasData)(const CSkeletonSprite* skeleton);
    const char* (*error)(const CSkeletonSprite* skeleton);   // the reader's message, or ""
    bool (*size)(const CSkeletonSprite* skeleton, int* width, int* height);
    // The setup pose's box, y pointing down as the sprite's; false when nothing shows.
    bool (*bounds)(const CSkeletonSprite* skeleton, tagQFRECT* box);
    // The pages of a background read into textures; false when one failed.
    bool (*fixupTextures)(CSkeletonSprite* skeleton, int32_t requestId);
    // Draws at the frame: posing the instance's own skeleton while it is drawn, or,
    // with none, the first animation and default skin.
    void (*draw)(CSkeletonSprite* skeleton, CInstance* instance, float frame, float x, float y, float xscale,
                 float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite);
    void (*installMemoryHooks)();
    // The frame count of the default animation, measured with a temporary skeleton.
    int (*frames)(CSkeletonSprite* skeleton, CSprite* sprite);
};
extern SkeletonSpriteHooks g_SkeletonSpriteHooks;

extern const char* g_pLastOstrelError;           // text of the last skeleton loading error, null none

[[noreturn]] void SkeletonSpriteHookMissing(const char* entry);   // stops the program, naming the entry

inline CSkeletonSprite* SkeletonSpriteFromChunk(const uint8_t* block, int32_t version, const CSprite* sprite)
{
    if (g_SkeletonSpriteHooks.fromChunk == nullptr) SkeletonSpriteHookMissing("fromChunk");
    return g_SkeletonSpriteHooks.fromChunk(block, version, sprite);
}
inline CSkeletonSprite* SkeletonSpriteFromFile(const char* path, int32_t requestId)
{
    if (g_SkeletonSpriteHooks.fromFile == nullptr) SkeletonSpriteHookMissing("fromFile");
    return g_SkeletonSpriteHooks.fromFile(path, requestId);
}
inline void SkeletonSpriteDestroy(CSkeletonSprite* skeleton)
{
    if (g_SkeletonSpriteHooks.destroy == nullptr) SkeletonSpriteHookMissing("destroy");
    g_SkeletonSpriteHooks.destroy(skeleton);
}
inline bool SkeletonSpriteHasData(const CSkeletonSprite* skeleton)
{
    if (g_SkeletonSpriteHooks.hasData == nullptr) SkeletonSpriteHookMissing("hasData");
    return g_SkeletonSpriteHooks.hasData(skeleton);
}
inline const char* SkeletonSpriteError(const CSkeletonSprite* skeleton)
{
    if (g_SkeletonSpriteHooks.error == nullptr) SkeletonSpriteHookMissing("error");
    return g_SkeletonSpriteHooks.error(skeleton);
}
inline bool SkeletonSpriteSize(const CSkeletonSprite* skeleton, int* width, int* height)
{
    if (g_SkeletonSpriteHooks.size == nullptr) SkeletonSpriteHookMissing("size");
    return g_SkeletonSpriteHooks.size(skeleton, width, height);
}
inline bool SkeletonSpriteBounds(const CSkeletonSprite* skeleton, tagQFRECT* box)
{
    if (g_SkeletonSpriteHooks.bounds == nullptr) SkeletonSpriteHookMissing("bounds");
    return g_SkeletonSpriteHooks.bounds(skeleton, box);
}
inline bool SkeletonSpriteFixupTextures(CSkeletonSprite* skeleton, int32_t requestId)
{
    if (g_SkeletonSpriteHooks.fixupTextures == nullptr) SkeletonSpriteHookMissing("fixupTextures");
    return g_SkeletonSpriteHooks.fixupTextures(skeleton, requestId);
}
inline void SkeletonSpriteDraw(CSkeletonSprite* skeleton, CInstance* instance, float frame, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite)
{
    if (g_SkeletonSpriteHooks.draw == nullptr) SkeletonSpriteHookMissing("draw");
    g_SkeletonSpriteHooks.draw(skeleton, instance, frame, x, y, xscale, yscale, angle, colour, alpha, sprite);
}
inline int SkeletonSpriteFrames(CSkeletonSprite* skeleton, CSprite* sprite)
{
    if (g_SkeletonSpriteHooks.frames == nullptr) SkeletonSpriteHookMissing("frames");
    return g_SkeletonSpriteHooks.frames(skeleton, sprite);
}
inline void SkeletonSpriteInstallMemoryHooks()
{
    if (g_SkeletonSpriteHooks.installMemoryHooks == nullptr) SkeletonSpriteHookMissing("installMemoryHooks");
    g_SkeletonSpriteHooks.installMemoryHooks();
}
