// The UI layers' entry points over the kept "UILR" chunk.
#include "ui/ui_layers.h"

#include <cstring>

#include "core/console.h"

GameDataChunk g_UILayerChunk;
int32_t g_next_element_creation_order = 10;
int32_t g_UILayerCount = 0;

namespace {
bool s_created = false;

uint32_t Word(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

bool ReadLayers(const uint8_t* chunk, uint32_t length)
{
    if (length < 4) {
        if (length != 0) dbg_csol->Output("UILR chunk of %u bytes is too short for its count\n", length);
        return true;
    }
    const uint32_t count = Word(chunk);
    if (uint64_t(count) * 4 + 4 > length) {
        dbg_csol->Output("UILR chunk: %u layers do not fit in %u bytes\n", count, length);
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (Word(chunk + 4 + 4 * i) == 0) continue;
        dbg_csol->Output("UILR chunk: UI layer %u left out, UI layers are not available yet\n", i);
        g_next_element_creation_order = 10;
    }
    return true;
}
}  // namespace

bool UILayers_Load(uint8_t* chunk, uint32_t length, uint8_t*)
{
    g_UILayerChunk.Record(chunk, length);
    return ReadLayers(chunk, length);
}

void UILayers_Reload()
{
    // A game without a UILR chunk has no UI layers to reload (a restart of it is fine).
    if (g_UILayerChunk.data == nullptr) return;
    ReadLayers(g_UILayerChunk.data, g_UILayerChunk.length);
}

void UILayers_Create()
{
    if (s_created) return;
    s_created = true;
}

void UILayers_Destroy()
{
    g_UILayerCount = 0;
    g_next_element_creation_order = 10;
    s_created = false;
}

void UILayers_Layout(const tagQFRECT&, int) {}

