// The runner's side of the atlas reader: each page's texture, from the sprite's page
// entries while a game-data sprite is built, else from the page's image file beside the
// atlas. Kept alone in this file so that a test may put its own hooks in their place.
#include <cstring>

#include "core/memory_manager.h"
#include "data/load_save.h"
#include "gfx/texture_table.h"
#include "skeleton_atlas.h"
#include "skeleton_instance.h"
#include "skeleton_sprite_loading.h"

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Image kinds the texture reader decodes; anything else leaves the page without texture.
bool KnownImage(const uint8_t* data, int length)
{
    if (data == nullptr || length < 4) return false;
    const uint32_t w = Word(data);
    if (w == 0x38464947u || w == 0x474E5089u || w == 0x716F6966u || w == 0x716F7A32u) return true;
    return data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

}  // namespace

void _spAtlasPage_createTexture(spAtlasPage* self, const char* path)
{
    self->rendererObject = nullptr;
    if (g_NumOstrelTextures == 0) {
        int size = 0;
        uint8_t* data = LoadSave::ReadSaveOrBundleFile(path, &size);
        if (data == nullptr) return;
        if (KnownImage(data, size)) {
            // The texture keeps the encoded file and decodes it when first drawn.
            const int32_t id = GR_Texture_Create_From_File(data, uint32_t(size));
            data = nullptr;
            if (id >= 0) {
                auto* record = new OstrelPageTexture;
                record->textureId = id;
                self->rendererObject = record;
                if (const RTexture* t = GR_Texture_Get_NoLoad(id); t != nullptr && t->width > 0) {
                    self->width = t->width;
                    self->height = t->height;
                }
            }
        }
        if (data != nullptr) MemoryManager::Free(data);
        return;
    }
    const OstrelPageSlot& slot = g_OstrelPages[size_t(g_CurrOstrelTexture)];
    auto* record = new OstrelPageTexture;
    record->entry = slot.entry;
    self->rendererObject = record;
    self->width = slot.width;
    self->height = slot.height;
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
