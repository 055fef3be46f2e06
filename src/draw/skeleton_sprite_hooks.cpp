// The skeleton sprites' table of the sprites, empty until the skeleton library fills it.
#include "draw/skeleton_sprite_hooks.h"

#include <cstdlib>

#include "core/console.h"

SkeletonSpriteHooks g_SkeletonSpriteHooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr};
const char* g_pLastOstrelError = nullptr;

void SkeletonSpriteHookMissing(const char* entry)
{
    dbg_csol->Output("SkeletonSpriteHooks.%s is empty: the skeleton library fills it as the program starts, so it is "
                     "not linked\n",
                     entry);
    std::abort();
}
