// The skeleton sprites' table of the sprites, empty until the skeleton library fills it.
#include "draw/skeleton_sprite_hooks.h"

#include "core/hook_missing.h"

SkeletonSpriteHooks g_SkeletonSpriteHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr};
const char* g_pLastOstrelError = nullptr;

void SkeletonSpriteHookMissing(const char* entry) { HookMissing("SkeletonSpriteHooks", entry, "the skeleton library"); }
