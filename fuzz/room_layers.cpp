// A room's layer block on arbitrary bytes: the input's first word is the block's
// offset, and offsets in it count from the input's start, as in a game data file.
// A refused block leaves the room without layers; an accepted one copies to another
// room and saves to bytes that load back and save again unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/game_chunk.h"
#include "data/buffer.h"
#include "layers/layer_manager.h"
#include "runner/room_main.h"
#include "support/harness.h"

namespace {

std::vector<uint8_t> Save(CRoom* room)
{
    IBuffer buffer(64, eBuffer_Format_Grow, 1);
    room->SerialiseLayers(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

void Drop(CRoom* room)
{
    delete room;
    while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
        g_TransitioningUILayers.Remove(ui);
        delete ui;
    }
}

// Cells the accepted block holds, to keep the copies within the memory budget.
int64_t Cells(CRoom* room)
{
    int64_t n = 0;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
            if (e->m_type == eLayerElementType_Tilemap) {
                auto* t = static_cast<CLayerTilemapElement*>(e);
                n += int64_t(t->m_mapWidth) * t->m_mapHeight;
            }
    return n;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietRuntime();
    if (size < 4 || size > (1u << 20)) return 0;
    // The block stays the game data while its rooms live.
    static std::vector<uint8_t> image;
    image.assign(data, data + size);
    uint32_t block;
    std::memcpy(&block, image.data(), 4);
    uint8_t* savedBase = g_pWADBaseAddress;
    const uint32_t savedSize = g_nWADSize;
    g_pWADBaseAddress = image.data();
    g_nWADSize = uint32_t(size);

    CRoom* room = new CRoom();
    const char* why = nullptr;
    bool built;
    {
        // The block is read as the room chunk's loader reads it, the image standing for the chunk.
        const fuzz::MemoryBudget budget(fuzz::ChunkLength{size});
        ChunkBudget account("ROOM", size);
        built = CLayerManager::BuildRoomLayers(room, image.data(), uint32_t(size), block, &why);
    }
    if (!built) {
        if (room->m_Layers.m_Count != 0 || room->m_LayerElementLookup.m_numUsed != 0)
            fuzz::Fail("a refused block left layers in the room");
        if (why == nullptr) fuzz::Fail("a refused block gave no reason");
    } else if (Cells(room) <= int64_t(size) * 4) {
        CRoom* copy = new CRoom();
        CLayerManager::DuplicateRoomLayers(copy, room);
        if (copy->m_Layers.m_Count != room->m_Layers.m_Count) fuzz::Fail("the copy lost layers");
        const std::vector<uint8_t> saved = Save(copy);
        CRoom* restored = new CRoom();
        IBuffer buffer(int(saved.size()), eBuffer_Format_Fixed, 1);
        std::memcpy(buffer.m_pData, saved.data(), saved.size());
        if (!restored->DeSerialiseLayers(&buffer)) fuzz::Fail("saved layers are refused");
        if (Save(restored) != saved) fuzz::Fail("saved layers load back otherwise");
        Drop(restored);
        Drop(copy);
    }
    Drop(room);
    g_pWADBaseAddress = savedBase;
    g_nWADSize = savedSize;
    return 0;
}
