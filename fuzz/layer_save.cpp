// A room's saved layers on arbitrary bytes: a count, then that many layer records. A
// damaged record is refused and adds nothing of itself; what is accepted saves to
// bytes that load back and save again unchanged.
#include <cstdint>
#include <cstring>
#include <vector>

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

bool Load(CRoom* room, const uint8_t* data, size_t size)
{
    IBuffer buffer(int(size > 0 ? size : 1), eBuffer_Format_Fixed, 1);
    if (size > 0) std::memcpy(buffer.m_pData, data, size);
    buffer.m_Size = uint32_t(size);
    return room->DeSerialiseLayers(&buffer);
}

void Drop(CRoom* room)
{
    delete room;
    while (CLayer* ui = g_TransitioningUILayers.m_pFirst) {
        g_TransitioningUILayers.Remove(ui);
        delete ui;
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietRuntime();
    if (size > (1u << 20)) return 0;
    fuzz::MemoryBudget budget(size);
    CRoom* room = new CRoom();
    if (Load(room, data, size)) {
        const std::vector<uint8_t> saved = Save(room);
        CRoom* again = new CRoom();
        if (!Load(again, saved.data(), saved.size())) fuzz::Fail("saved layers are refused");
        if (Save(again) != saved) fuzz::Fail("saved layers load back otherwise");
        Drop(again);
    }
    Drop(room);
    return 0;
}
