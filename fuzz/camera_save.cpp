// The cameras' saved record on arbitrary bytes, over a manager that already has
// cameras: a refused record leaves them as they were; an accepted one saves again
// to bytes that load back to the same record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "draw/camera_manager.h"
#include "support/harness.h"

namespace {

std::vector<uint8_t> Save(const CCameraManager& m)
{
    IBuffer buffer(64, eBuffer_Format_Grow, 1);
    m.Serialize(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

bool Load(CCameraManager& m, const uint8_t* data, size_t size)
{
    IBuffer buffer(int(size > 0 ? size : 1), eBuffer_Format_Fixed, 1);
    if (size > 0) std::memcpy(buffer.m_pData, data, size);
    buffer.m_Size = uint32_t(size);
    return m.DeSerialize(&buffer);
}

// Three cameras, the middle one destroyed again.
void Seed(CCameraManager& m)
{
    for (int i = 0; i < 3; ++i) m.CreateCamera()->SetViewWidth(100.0f + i);
    m.DestroyCamera(1);
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietRuntime();
    if (size > (1u << 20)) return 0;
    CCameraManager m;
    Seed(m);
    const std::vector<uint8_t> before = Save(m);
    if (!Load(m, data, size)) {
        if (Save(m) != before) fuzz::Fail("a refused record changed the cameras");
        return 0;
    }
    const std::vector<uint8_t> written = Save(m);
    // The record holds the list's size, which a load grows from what the list had: the
    // written record is loaded into a list that starts as the first one did.
    CCameraManager again;
    Seed(again);
    if (!Load(again, written.data(), written.size())) fuzz::Fail("the written record is refused");
    if (Save(again) != written) fuzz::Fail("the written record reads back otherwise");
    return 0;
}
