// The texture table. TODO: GPU textures and uploads with the rendering back end.
#include "gfx/texture_table.h"

#include <cstddef>
#include <vector>

#include "gfx/graphics_texture.h"

namespace {
std::vector<RTexture>& Table()
{
    static std::vector<RTexture> table;
    return table;
}
}  // namespace

int32_t GR_Texture_Create(const uint8_t* data, uint32_t length, bool, bool page)
{
    RTexture entry;
    entry.pData = data;
    entry.dataLength = data != nullptr ? length : 0;
    entry.page = page;
    Table().push_back(entry);
    return int32_t(Table().size() - 1);
}

RTexture* GR_Texture_Get(int32_t id)
{
    if (id < 0 || size_t(id) >= Table().size()) return nullptr;
    return &Table()[size_t(id)];
}

int32_t GR_Texture_Count() { return int32_t(Table().size()); }

// TODO: releasing run-time entries' slots comes with slot reuse.
void GR_Texture_Free(int32_t id)
{
    RTexture* entry = GR_Texture_Get(id);
    if (entry == nullptr) return;
    if (!entry->borrowed) Graphics::FreeTexture(entry->pTexture);
    if (!entry->borrowed) entry->pTexture = nullptr;
}

void GR_Texture_Free_All() { Table().clear(); }

void FINALIZE_Graphics_Texture() { GR_Texture_Free_All(); }

// No entry has a GPU texture yet, so there is nothing to flush.
namespace Graphics {
void TextureFlush(bool) {}
}  // namespace Graphics
