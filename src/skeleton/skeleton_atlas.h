// Texture atlases of skeletons: the text that places each packed image on its page,
// read into pages and named regions with their texture coordinates, and the
// attachment loader that builds region and mesh attachments from them.
#pragma once

#include <cstdint>

#include "skeletal_base.h"
#include "skeleton_attachments.h"

struct spAtlas;

struct spAtlasPage {
    spAtlas* atlas;
    char* name;
    int32_t format;               // index into the format names
    int32_t minFilter, magFilter; // indices into the filter names
    int32_t uWrap, vWrap;         // 0 without a "repeat" entry, else 1 (no repeat) or 2 (repeat)
    void* rendererObject;         // the host's texture
    int32_t width, height;
    int32_t pma;
    spAtlasPage* next;
};

struct spAtlasRegion {
    char* name;
    int32_t x, y, width, height;
    float u, v, u2, v2;
    int32_t offsetX, offsetY;
    int32_t origWidth, origHeight;
    int32_t index;
    int32_t degrees;
    spKeyValueArray* keyValues;
    spAtlasPage* page;
    spAtlasRegion* next;
};

struct spAtlas {
    spAtlasPage* pages;
    spAtlasRegion* regions;
    void* rendererObject;
};

struct spAtlasAttachmentLoader {
    spAttachmentLoader super;
    spAtlas* atlas;
};

spAtlas* spAtlas_create(const char* data, int length, const char* dir, void* rendererObject);
spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject);
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name);
void spAtlas_dispose(spAtlas* self);

spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
void spAtlasPage_dispose(spAtlasPage* self);
spAtlasRegion* spAtlasRegion_create();
void spAtlasRegion_dispose(spAtlasRegion* self);

spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);

// The host's side, defined by the runner: a texture for each page as it is read
// (path is the atlas folder and the page name), its release, and the file reader.
void _spAtlasPage_createTexture(spAtlasPage* self, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* self);
char* _spUtil_readFile(const char* path, int* length);
