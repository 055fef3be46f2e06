// The runner interface's sprite entries, as a native extension uses them: a sprite made
// empty with its request record, filled once the extension puts PNG bytes (written by
// the runtime's encoder, decoded by its reader) in the record and completes it, and
// reported through event 60's map; a record that completes with no bytes reports -1.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "draw/sprite.h"
#include "gfx/batch_gl_context.h"
#include "gfx/image_writing.h"
#include "platform/runner_interface.h"

namespace {

std::vector<uint8_t> Png(int w, int h)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0xC0);
    std::vector<uint8_t> png;
    auto write = [](void* context, const uint8_t* bytes, size_t size) {
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                           bytes + size);
        return true;
    };
    EncodePNG32(rgba.data(), w, h, write, &png, false);
    return png;
}

double MapReal(int map, const char* key)
{
    RValue k;
    QFSetString(&k, key);
    MapStore* s = GetDsMap(map)->Find(&k);
    FREE_RValue(&k);
    return s != nullptr && s->v.Kind() == VALUE_REAL ? s->v.val : -999;
}

class RunnerInterfaceSprites : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        InitTextureResources();
        Sprite_Init();
        HttpFreeAllRequests();
        FillRunnerInterface(&m_table);
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        FINALIZE_Sprite_Main();
        HttpFreeAllRequests();
        FreeTextureResources();
        GLBatch::TearDown();
    }
    QFRunnerInterface m_table{};
};

TEST_F(RunnerInterfaceSprites, AnEmptySpriteFilledFromItsRecord)
{
    const struct {
        int width;                                // 0: the record completes with no bytes
        double status;
    } cases[] = {{12, 0}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        int id = -1;
        HTTP_REQ_CONTEXT* record = m_table.CreateSpriteAsync(&id, 2, 3, 1, 0);   // origin (2, 3), one frame
        ASSERT_NE(record, nullptr);
        ASSERT_GE(id, 0);
        ASSERT_NE(Sprite_Data(id), nullptr);
        if (c.width > 0) {
            const std::vector<uint8_t> png = Png(c.width, 5);
            record->m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
            std::memcpy(record->m_pData, png.data(), png.size());
            record->m_capacity = record->m_received = int32_t(png.size());
        }
        record->m_httpStatus = 200;
        record->m_status = HTTP_STATUS_COMPLETE;
        int32_t map = -1;
        EXPECT_EQ(record->m_pProcess(record, record->m_pUserData, &map), 60);
        ASSERT_GE(map, 0);
        EXPECT_EQ(MapReal(map, "id"), id);
        EXPECT_EQ(MapReal(map, "status"), c.status);
        if (c.width > 0) {
            EXPECT_EQ(Sprite_Data(id)->i_width, c.width);
            EXPECT_EQ(Sprite_Data(id)->i_height, 5);
            EXPECT_EQ(Sprite_Data(id)->i_xorig, 2);
        }
        DestroyDsMap(map, true);
    }
}

}  // namespace
