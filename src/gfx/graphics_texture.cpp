// Stand-in for the texture reader until the rendering back end exists.
#include "gfx/graphics_texture.h"

Texture* Graphics::CreateTextureFromFile(unsigned char*, unsigned int, ImageInfo*, eTextureFormat, bool)
{
    return nullptr;
}

// Nothing is ever made yet, so nothing is freed.
void Graphics::FreeTexture(Texture*) {}
