// The runner's side of the atlas reader. Not done yet: page images. Until skeleton
// sprites load them, a page gets no texture and keeps the size its entries give.
#include "skeleton_atlas.h"

void _spAtlasPage_createTexture(spAtlasPage* self, const char*) { self->rendererObject = nullptr; }

void _spAtlasPage_disposeTexture(spAtlasPage* self) { self->rendererObject = nullptr; }

char* _spUtil_readFile(const char* path, int* length) { return _spReadFile(path, length); }
