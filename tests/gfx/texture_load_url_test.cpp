// A sprite image fetched by URL from a real HTTP server (Python's http.server, started
// on 127.0.0.1 for the test and stopped after it): the image-loading event carries the
// server's status, 200 with status 0, and 404 with status -4.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/job_manager.h"
#include "core/rvalue.h"
#include "data/async_events.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "gfx/image_readers.h"
#include "gfx/texture_load_manager.h"
#include "net/http_client.h"
#include "support/http_server.h"
#include "support/save_area.h"
#include "texture_load_events.h"
#include "support/suite_paths.h"

namespace {

// Both cases below request sprite 3, so this hook has to accept that index.
bool OnlySpriteThreeLives(int32_t index) { return index == 3; }
int32_t s_width = 0;
// Each buffer pointer is exchanged for null before it is freed, so the request no longer refers to
// the freed memory. The width is kept in s_width because the request may be gone when the test
// checks it.
bool TakeSprite(SSpriteLoadRequest* r)
{
    s_width = r->width.load();
    MemoryManager::Free(r->data.exchange(nullptr));
    MemoryManager::Free(r->pixels.exchange(nullptr));
    return true;
}

// The sprite adding's URL path: the answer goes to the request by its id.
void Answered(uint8_t* data, int32_t length, int32_t status, void* id)
{
    // The pointer argument holds the id itself, not an address, so nothing has to stay alive until
    // the answer comes.
    SpriteLoadRequestDataFunc(int32_t(reinterpret_cast<intptr_t>(id)), data, length, status);
}

class TextureLoadUrlTest : public SaveAreaTest {};

}  // namespace

TEST_F(TextureLoadUrlTest, SpriteImagesLoadByUrlFromARealServer)
{
    const std::string png = ReadAll(std::string(TW_TEST_DATA) + "/images/png_rgba.png");
    // Only pic.png is put in the served folder; missing.png is never written, which is what makes
    // the second case a 404.
    WriteAll(m_game + "www/pic.png", png);
    HttpServer server(m_game + "www");
    ASSERT_GT(server.Port(), 0) << "http.server did not start";

    JobManager jobs;
    jobs.Init(2);
    JobManager* savedJobs = g_pJobMan;
    g_pJobMan = &jobs;
    TextureLoadManager manager;
    manager.Init();
    TextureLoadManager* savedManager = g_pTexLoadMan;
    g_pTexLoadMan = &manager;
    g_SpriteLoadHooks = {OnlySpriteThreeLives, TakeSprite};

    struct Case {
        const char* file;
        int32_t httpStatus, status;
    };
    for (const Case c : {Case{"pic.png", 200, 0}, Case{"missing.png", 404, -4}}) {
        SCOPED_TRACE(c.file);
        HttpFreeAllRequests();
        const std::string url = server.Url(c.file);
        // The request is added before the download starts because its id is what the answer is
        // matched by.
        SSpriteLoadRequest* r = manager.AddSpriteLoadRequest(3, url.c_str(), 1, 0, 0, true);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(HttpGetAsync(url.c_str(), Answered, reinterpret_cast<void*>(intptr_t(r->id))));
        // An answer that never comes ends the loop after 30 seconds, and the count check below
        // then fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (manager.m_spriteRequests.count > 0 && std::chrono::steady_clock::now() < deadline) {
            manager.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(manager.m_spriteRequests.count, 0);
        const std::vector<CDS_Map*> events = ImageEvents();
        // Exactly one event is expected per case, so the 404 case must not still see the event of
        // the 200 case.
        ASSERT_EQ(events.size(), 1u);
        CDS_Map* event = events[0];
        EXPECT_EQ(MapNumber(event, "http_status"), c.httpStatus);
        EXPECT_EQ(MapNumber(event, "status"), c.status);
        EXPECT_EQ(MapNumber(event, "id"), 3);
    }
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNGFileHeader(png.data(), int(png.size()), &width, &height));
    EXPECT_EQ(s_width, width) << "the downloaded image was decoded";

    // The jobs end while both globals still point at the local managers; the saved pointers go
    // back before those locals are destroyed.
    jobs.Terminate();
    g_pJobMan = savedJobs;
    g_pTexLoadMan = savedManager;
    g_SpriteLoadHooks = {};
    HttpFreeAllRequests();
}
