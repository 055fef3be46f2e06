// The runner's side of the atlas reader: each page's texture, from the sprite's page
// entries while a game-data sprite is built, else from the page's image file beside the
// atlas, or recorded in the sprite load request of a background load. Kept alone in
// this file so that a test may put its own hooks in their place.
#include <cstring>

#include "data/load_save.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "skeleton_atlas.h"
#include "skeleton_instance.h"
#include "skeleton_sprite_loading.h"

void _spAtlasPage_createTexture(spAtlasPage* self, const char* path)
{
    self->rendererObject = nullptr;
    if (self->atlas != nullptr && self->atlas->rendererObject != nullptr) {
        // A background load: the texture load manager reads the page file later.
        auto* request = static_cast<SSpriteLoadRequest*>(self->atlas->rendererObject);
        request->pagePaths.emplace_back(path);
        request->pages.push_back(self);
        request->pageCount = int32_t(request->pages.size());
        return;
    }
    if (g_NumOstrelTextures == 0) {
        int size = 0;
        uint8_t* data = LoadSave::ReadSaveOrBundleFile(path, &size);
        OstrelTextureFromPageFile(data, size, self);   // a page without an image stays without texture
        return;
    }
    const OstrelPageSlot& slot = g_OstrelPages[size_t(g_CurrOstrelTexture)];
    self->width = slot.width;
    self->height = slot.height;
    if (slot.entry == nullptr && slot.data != nullptr && slot.size > 0) {
        // An older record has no page entries: its one page's image follows the texts.
        OstrelTextureFromInline(slot, self);
    } else {
        auto* record = new OstrelPageTexture;
        record->entry = slot.entry;
        self->rendererObject = record;
    }
    // Surplus pages of an atlas all take the last page's entry.
    if (g_CurrOstrelTexture < g_NumOstrelTextures - 1) ++g_CurrOstrelTexture;
}

void _spAtlasPage_disposeTexture(spAtlasPage* self)
{
    if (!g_bFreeingOstrelSprite) return;
    auto* record = static_cast<OstrelPageTexture*>(self->rendererObject);
    if (record == nullptr) return;
    if (record->textureId != -1 && !record->notOwned) GR_Texture_Free(record->textureId);
    delete record;
    self->rendererObject = nullptr;
}

char* _spUtil_readFile(const char* path, int* length) { return _spReadFile(path, length); }
