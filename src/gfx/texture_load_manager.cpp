// Stand-in texture load manager.
#include "gfx/texture_load_manager.h"

TextureLoadManager* g_pTextureLoadManager = nullptr;

void TextureLoadManager::Init() {}
void TextureLoadManager::Process() {}
