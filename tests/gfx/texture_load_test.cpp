// The texture load manager: texture requests (external file names, the save area first,
// missing files, decoding on workers, aborts), group loading and unloading, and sprite
// requests ending in the image-loading event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/job_manager.h"
#include "core/rvalue.h"
#include "data/async_events.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "gfx/embedded_images.h"
#include "gfx/gl_device.h"
#include "gfx/image_readers.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "support/game_image.h"
#include "support/output_capture.h"
#include "support/save_area.h"
#include "texture_load_events.h"
#include "support/suite_paths.h"

namespace {

// The string is used as a byte block with a length, so zero bytes inside an image do no harm.
std::string Fixture(const char* name) { return ReadAll(std::string(TW_TEST_DATA) + "/images/" + name); }

// Waits (bounded) until the predicate holds; the workers decode meanwhile.
template <class F>
bool WaitFor(F done)
{
    // The steady clock does not jump when the system time is set. The predicate is tested before
    // the deadline, so a condition that already holds succeeds at once. It runs about once a
    // millisecond and may have effects of its own: several tests drive the manager from inside it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The sprite indices that the hook below reports as existing. SetUp puts in just 4, so a request
// for 9 counts as one for a deleted sprite.
std::vector<int32_t> s_liveSprites;
bool SpriteLives(int32_t index)
{
    for (int32_t s : s_liveSprites)
        if (s == index) return true;
    return false;
}
// Counts calls of the setup hook, including ones it refuses, because it is raised before the width
// is looked at.
int s_setups = 0;
// Stands in for the step that turns finished pixels into a sprite. A true result means the pixels
// were taken over; with no width it returns false and leaves them with the request.
bool SetupSprite(SSpriteLoadRequest* r)
{
    ++s_setups;
    if (r->width.load() <= 0) return false;
    // The exchange leaves null in the request, so the request cannot release the same block again
    // when it goes.
    MemoryManager::Free(r->data.exchange(nullptr));  // the sprite's now
    return true;
}

// Gives each test its own job manager and load manager in place of the global ones, with a real
// file area below. Tests call Process themselves, so the states of a request change at known
// points, except for the decode, which ends on a worker.
class TextureLoadTest : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        // Without graphics no texture becomes resident, so a group here cannot reach the fetched
        // state through its pages.
        g_GraphicsInitialised = false;   // pages are read and decoded, never uploaded
        GR_Texture_Free_All();
        TextureGroupInfo_Clear();
        m_jobs.Init(3);
        m_savedJobs = g_pJobMan;
        g_pJobMan = &m_jobs;
        m_savedManager = g_pTexLoadMan;
        m_manager.Init();
        g_pTexLoadMan = &m_manager;
        g_SpriteLoadHooks = {SpriteLives, SetupSprite};
        s_liveSprites = {4};
        s_setups = 0;
    }
    void TearDown() override
    {
        // The workers stop before the globals are put back. A finished decode reports to a free
        // function that knows its request by id alone, so the manager holding that request must
        // still be the current one.
        m_jobs.Terminate();
        g_pJobMan = m_savedJobs;
        g_pTexLoadMan = m_savedManager;
        g_SpriteLoadHooks = {};
        HttpFreeAllRequests();
        TextureGroupInfo_Clear();
        GR_Texture_Free_All();
        SaveAreaTest::TearDown();
    }

    // One data-file group per (name, folder, extension, load type) entry, listing the given new entries.
    void MakeGroups(const std::vector<std::tuple<const char*, const char*, const char*, int32_t>>& groups,
                    const std::vector<std::vector<int32_t>>& textures)
    {
        // Writes the same record layout as the group tests: name, directory, extension, load type
        // and four list offsets. The pages must exist before the call, because their ids go into
        // the lists and their entries are tagged at the end.
        std::vector<uint32_t> records;
        for (size_t i = 0; i < groups.size(); ++i) {
            const auto& [name, dir, ext, type] = groups[i];
            const uint32_t n = m_image.Text(name);
            const uint32_t d = dir != nullptr ? m_image.Text(dir) : 0;
            const uint32_t e = ext != nullptr ? m_image.Text(ext) : 0;
            const uint32_t list = m_image.U32(uint32_t(textures[i].size()));
            for (int32_t t : textures[i]) m_image.I32(t);
            records.push_back(m_image.U32(n));
            m_image.U32(d);
            m_image.U32(e);
            m_image.I32(type);
            m_image.U32(list);
            // The sprite, font and tileset lists get offset 0, which the loader accepts as an
            // empty list.
            for (int k = 0; k < 3; ++k) m_image.U32(0);
        }
        const uint32_t chunk = m_image.U32(1);
        m_image.U32(uint32_t(records.size()));
        for (uint32_t at : records) m_image.U32(at);
        // A failed ASSERT leaves this helper and not the test that called it, so the test would go
        // on without groups. The chunk is the last thing written, which makes its length right
        // even when the image holds chunks of earlier calls.
        ASSERT_TRUE(TextureGroupInfo_LoadChunk(m_image.At(chunk), m_image.Size() - chunk, m_image.Data(), m_image.Size()));
        TextureGroupInfo_UpdateTextureGroupIDs();
    }

    // A page whose pixels live in an external file.
    int32_t ExternalPage(int32_t dataIndex, int32_t indexInGroup)
    {
        // Created without bytes, so the pixels have to come from a file. The data index names the
        // file of a page without a group and the index in the group names the others: (5, 2) gives
        // "texture_5.qftex" or, in "level1", "level1_2" plus the extension.
        const int32_t id = GR_Texture_Create(nullptr, 0, false, true);
        GR_Texture_Get_NoLoad(id)->dataIndex = dataIndex;
        GR_Texture_Get_NoLoad(id)->indexInGroup = indexInGroup;
        return id;
    }

    // Who deletes the request depends on how it is handed over. Unqueued, it stays with the test;
    // queued, the manager removes it when it has finished.
    STextureLoadRequest* NewRequest(int32_t textureId, bool upload)
    {
        auto* r = new STextureLoadRequest;
        r->id = GetNextTextureLoadRequestID();
        r->textureId = textureId;
        r->upload = upload;
        return r;
    }

    JobManager m_jobs;
    JobManager* m_savedJobs = nullptr;
    TextureLoadManager m_manager;
    TextureLoadManager* m_savedManager = nullptr;
    // A member and not a local, so the image outlives the groups read from it until TearDown has
    // cleared them.
    ImageWriter m_image;
};

}  // namespace

// Which file a page is read from, and what a missing file leaves behind.
TEST_F(TextureLoadTest, PagesAreReadFromTheirExternalFiles)
{
    struct Case {
        const char* group;                        // null: no group
        const char* directory;
        const char* extension;
        const char* file;                         // expected name
        bool inSaveArea;
        bool present;
    };
    // With a group, the name is directory, slash, group name, underscore, index in the group,
    // extension. An empty or null directory adds no slash and a null extension adds nothing. The
    // last case repeats the second with no file, to show what a miss leaves behind.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "texture_5.qftex", false, true},
        {"level1", "tex", ".png", "tex/level1_2.png", false, true},
        {"level1", "", ".png", "level1_2.png", false, true},
        {"level1", nullptr, nullptr, "level1_2", false, true},
        {"Level1", "tex", ".png", "tex/Level1_2.png", true, true},
        {"level1", "tex", ".png", "tex/level1_2.png", false, false},
    };
    const std::string png = Fixture("png_rgba.png");
    int width = 0, height = 0;
    // The expected size is read from the image's own header, so the fixture can be exchanged
    // without changing numbers here.
    ASSERT_TRUE(ReadPNGFileHeader(png.data(), int(png.size()), &width, &height));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GR_Texture_Free_All();
        TextureGroupInfo_Clear();
        const int32_t id = ExternalPage(5, 2);
        if (c.group != nullptr) MakeGroups({{c.group, c.directory, c.extension, 1}}, {{id}});
        const std::string path = (c.inSaveArea ? m_save : m_game) + c.file;
        if (c.present) WriteAll(path, png);

        STextureLoadRequest* r = NewRequest(id, false);
        // Unqueued, the file is looked for and read within this call, so the results can be
        // checked on the next line.
        m_manager.ProcessTextureLoadRequest(r, false);
        EXPECT_EQ(r->state.load(), kTextureRequestFinished);
        ASSERT_NE(r->fileName, nullptr);
        // The name is set even when the file is missing, which lets a caller tell which file was
        // tried.
        EXPECT_STREQ(r->fileName, c.file);
        const RTexture* e = GR_Texture_Get_NoLoad(id);
        EXPECT_EQ(e->loadFailure, c.present ? 0 : -1);
        EXPECT_EQ(e->pTexture != nullptr, c.present) << "the page gets its texture from the file";
        if (c.present) {
            EXPECT_EQ(e->width, width);
            EXPECT_EQ(e->height, height);
            EXPECT_FALSE(e->borrowed);
            EXPECT_EQ(e->pTexture->id, id);
        }
        if (c.group != nullptr) {
            EXPECT_EQ(g_TextureGroupInfo[0].failed, !c.present);
        }
        delete r;
        // Two cases use "tex/level1_2.png", and the later one expects it to be missing, so the
        // file must not stay.
        std::remove(path.c_str());
    }
}

// A page whose file was missing at one load and is there at the next is loaded, and its
// group no longer counts as failed.
TEST_F(TextureLoadTest, APageLoadedAfterAFailedLoadIsNoLongerFailed)
{
    const int32_t id = ExternalPage(5, 2);
    MakeGroups({{"level1", "tex", ".png", 1}}, {{id}});
    const std::string path = m_game + "tex/level1_2.png";
    // The failure has to come first. Page and group are kept between the rounds, so the second
    // load starts from a page marked -1 and a group marked failed, and must clear both.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "the file is there" : "no file yet");
        if (present) WriteAll(path, Fixture("png_rgba.png"));
        STextureLoadRequest* r = NewRequest(id, false);
        m_manager.ProcessTextureLoadRequest(r, false);
        delete r;
        const RTexture* e = GR_Texture_Get_NoLoad(id);
        EXPECT_EQ(e->pTexture != nullptr, present);
        EXPECT_EQ(e->loadFailure, present ? 0 : -1);
        EXPECT_EQ(g_TextureGroupInfo[0].failed, !present);
    }
    std::remove(path.c_str());
}

TEST_F(TextureLoadTest, AnIdOutsideTheTableChangesNothing)
{
    // The one entry in the table; seven past it is outside.
    const int32_t id = ExternalPage(0, 0);
    for (bool queued : {false, true}) {
        STextureLoadRequest* r = NewRequest(id + 7, true);
        m_manager.ProcessTextureLoadRequest(r, queued);
        if (queued) {
            // The queued request goes straight to a final state and stays in the list until the
            // next Process takes it out. It belongs to the manager then, so it is not deleted here
            // as the unqueued one is.
            EXPECT_EQ(r->state.load(), 11);
            m_manager.Process();
            EXPECT_EQ(m_manager.m_textureRequests.count, 0);
        } else {
            EXPECT_EQ(r->state.load(), kTextureRequestFinished);
            EXPECT_EQ(r->fileName, nullptr);
            delete r;
        }
    }
    EXPECT_EQ(GR_Texture_Get_NoLoad(id)->loadFailure, 0);
}

// Queued with upload: read, decoder chosen by the first bytes, decoded on a worker,
// which hands the pixels back through the request id.
TEST_F(TextureLoadTest, QueuedPagesDecodeOnWorkers)
{
    const int32_t id = ExternalPage(3, 0);
    WriteAll(m_game + "texture_3.qftex", Fixture("png_rgba.png"));
    int width = 0, height = 0;
    const std::string png = Fixture("png_rgba.png");
    ASSERT_TRUE(ReadPNGFileHeader(png.data(), int(png.size()), &width, &height));

    STextureLoadRequest* r = NewRequest(id, true);
    // Kept apart from the request, which is gone once it has finished. Later look-ups by id cannot
    // touch freed memory.
    const int32_t requestId = r->id;
    m_manager.ProcessTextureLoadRequest(r, true);
    EXPECT_EQ(r->state.load(), 1);
    EXPECT_EQ(m_manager.GetTextureLoadRequestInProgress(id, true), requestId);
    m_manager.Process();                          // 1: read (the read calls back at once)
    EXPECT_EQ(r->state.load(), 3);
    m_manager.Process();                          // 3: PNG by its signature, onto a worker
    EXPECT_EQ(r->decoder.load(), 1);
    // Process is not called while waiting, so the request stays in the list and can be read after
    // the worker has set state 6.
    ASSERT_TRUE(WaitFor([&] { return r->state.load() == 6; }));
    EXPECT_EQ(r->width.load(), width);
    EXPECT_EQ(r->height.load(), height);
    // Stops as soon as the request has left, and after four rounds at most, so a stuck request
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 4 && m_manager.GetTextureLoadRequest(requestId) != nullptr; ++i) m_manager.Process();
    EXPECT_EQ(m_manager.GetTextureLoadRequest(requestId), nullptr) << "finished and removed";
    const RTexture* e = GR_Texture_Get_NoLoad(id);
    EXPECT_EQ(e->loadFailure, 0);
    ASSERT_NE(e->pTexture, nullptr);
    EXPECT_EQ(e->width, width);
    EXPECT_EQ(e->textureHeight, height);
}

// An ASTC page (first word 0x5CA1AB13) goes to no worker: its bytes become the texture's
// source as they are, and the size comes from its header.
TEST_F(TextureLoadTest, AnAstcPageIsKeptAsItsBytesWithoutADecode)
{
    const int32_t id = ExternalPage(5, 0);
    // The length 16 is given because the header contains zero bytes, at which a plain C string
    // would end.
    std::string astc("\x13\xAB\xA1\x5C\x06\x05\x01\x0A\x00\x00\x06\x00\x00\x01\x00\x00", 16);
    astc.append(4 * 16, '\x33');
    WriteAll(m_game + "texture_5.qftex", astc);
    STextureLoadRequest* r = NewRequest(id, true);
    const int32_t requestId = r->id;
    m_manager.ProcessTextureLoadRequest(r, true);
    m_manager.Process();
    ASSERT_EQ(r->state.load(), 3);
    m_manager.Process();
    EXPECT_EQ(r->decoder.load(), 5);
    // State 5 right after the step shows that no decode was started; a page given to a worker
    // would be waited for instead.
    EXPECT_EQ(r->state.load(), 5) << "not onto a worker";
    for (int i = 0; i < 4 && m_manager.GetTextureLoadRequest(requestId) != nullptr; ++i) m_manager.Process();
    EXPECT_EQ(m_manager.GetTextureLoadRequest(requestId), nullptr);
    const RTexture* e = GR_Texture_Get_NoLoad(id);
    ASSERT_NE(e->pTexture, nullptr);
    // All 80 bytes are kept, the 16 of the header included, as the texture's source still needs
    // them.
    ASSERT_EQ(e->pTexture->sourceLength, astc.size());
    EXPECT_EQ(std::memcmp(e->pTexture->source, astc.data(), astc.size()), 0);
    EXPECT_EQ(e->width, 10);
    EXPECT_EQ(e->height, 6);
}

TEST_F(TextureLoadTest, AnAbortWhileDecodingLetsTheDecodeFinishThenEnds)
{
    const int32_t id = ExternalPage(1, 0);
    WriteAll(m_game + "texture_1.qftex", Fixture("png_rgb.png"));
    STextureLoadRequest* r = NewRequest(id, true);
    const int32_t requestId = r->id;
    m_manager.ProcessTextureLoadRequest(r, true);
    m_manager.Process();
    m_manager.Process();
    // The second Process has put the page on a worker, so the abort meets a decode under way. It
    // marks the request and does not take it out, since the worker still has to report back.
    m_manager.AbortTextureLoadRequests(id, false);
    ASSERT_TRUE(WaitFor([&] { return r->state.load() == 6; })) << "the decode still runs to its end";
    m_manager.Process();                          // 6 aborted: pixels released
    // The request can still be read here: state 9 is set in one round and the removal happens in
    // the next.
    EXPECT_EQ(r->state.load(), 9);
    m_manager.Process();
    EXPECT_EQ(m_manager.GetTextureLoadRequest(requestId), nullptr);
    EXPECT_EQ(GR_Texture_Get_NoLoad(id)->pTexture, nullptr);

    // Callbacks for requests that have left hand their blocks back (the leak checker
    // would see them otherwise).
    TextureDecompressAsyncFunc(static_cast<unsigned char*>(MemoryManager::Alloc(64, __FILE__, __LINE__, false)), 4, 4,
                               reinterpret_cast<void*>(intptr_t(requestId)));
    // The callbacks get the request's id in the pointer argument, not its address. An id that is
    // no longer in the list is simply not found, so a late callback does not reach into a deleted
    // request and has just its own block to release.
    TextureLoadRequestAsyncFunc(static_cast<uint8_t*>(MemoryManager::Alloc(64, __FILE__, __LINE__, false)), 64,
                                reinterpret_cast<void*>(intptr_t(requestId)));
}

TEST_F(TextureLoadTest, UndecodableDataEndsInTheDecodeFailure)
{
    const int32_t id = ExternalPage(2, 0);
    // A whole PNG signature followed by filler: the signature chooses the decoder, so the failure
    // comes from the decode itself and not from an unknown format.
    WriteAll(m_game + "texture_2.qftex", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
    STextureLoadRequest* r = NewRequest(id, true);
    m_manager.ProcessTextureLoadRequest(r, true);
    m_manager.Process();
    m_manager.Process();
    ASSERT_TRUE(WaitFor([&] { return r->state.load() == 13; }));
    // State 13 is left in a single round, and the request goes with it.
    m_manager.Process();
    EXPECT_EQ(m_manager.m_textureRequests.count, 0);
}

TEST_F(TextureLoadTest, LoadingAndUnloadingGroups)
{
    // Both pages are without files, so the load of their group will end in failure.
    const int32_t a = ExternalPage(0, 0), b = ExternalPage(1, 1);
    MakeGroups({{"Main", nullptr, nullptr, 0},
                {"Level", "lv", ".png", 1},
                {"Empty", nullptr, nullptr, 1},
                {"Bare", nullptr, nullptr, 1}},
               {{}, {a, b}, {}, {}});
    // One capture serves the whole test. The messages gather in it, which is why they are searched
    // for and not compared.
    OutputCapture out;
    // Asking for a default group counts as success, because it is loaded from the start; a message
    // says so and nothing is queued.
    EXPECT_TRUE(m_manager.LoadGroup("main", true, true));
    EXPECT_NE(OutputCapture::Text().find("\"Main\" is of type Default"), std::string::npos);
    EXPECT_FALSE(m_manager.UnloadGroup(0));
    EXPECT_NE(OutputCapture::Text().find("Texture group Main is in WAD and can't be unloaded"), std::string::npos);
    EXPECT_FALSE(m_manager.LoadGroup("nope", false, true));
    EXPECT_NE(OutputCapture::Text().find("LoadGroup(): Texture group nope not found"), std::string::npos);
    EXPECT_FALSE(m_manager.UnloadGroup(17));
    EXPECT_NE(OutputCapture::Text().find("UnloadGroup(): Texture group with index 17 not found"), std::string::npos);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 0);

    // Queued twice in a row: one request, the second call refused while it waits.
    EXPECT_TRUE(m_manager.LoadGroup("LEVEL", false, true));
    // Refused because the first request is still waiting, even though the group is not loaded yet.
    // The counts below show one group request and one texture request for each of the two pages.
    EXPECT_FALSE(m_manager.LoadGroup("LEVEL", false, true));
    EXPECT_EQ(m_manager.m_groupRequests.count, 1);
    EXPECT_EQ(m_manager.m_textureRequests.count, 2);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 1) << "loading";
    // More rounds than needed; Process with nothing left to do changes nothing.
    for (int i = 0; i < 8; ++i) m_manager.Process();
    EXPECT_EQ(m_manager.m_groupRequests.count, 0);
    EXPECT_TRUE(g_TextureGroupInfo[1].failed) << "lv/Level_0.png and lv/Level_1.png do not exist";
    EXPECT_EQ(GR_Texture_Get_NoLoad(b)->loadFailure, -1);

    // A group without pages is loaded at once.
    EXPECT_TRUE(m_manager.LoadGroup(2, true, false));
    // A group whose pages all failed can still be unloaded.
    EXPECT_TRUE(m_manager.UnloadGroup("Level"));

    // Queued too: no texture request refreshes its flags, the request itself does.
    EXPECT_TRUE(m_manager.LoadGroup("Bare", true, true));
    EXPECT_EQ(m_manager.m_groupRequests.count, 1);
    for (int i = 0; i < 4; ++i) m_manager.Process();
    EXPECT_EQ(m_manager.m_groupRequests.count, 0);
    EXPECT_EQ(TextureGroupInfo_GetStatus(3), 3) << "loaded and fetched";
}

// Unqueued, a group whose pages can be read but never become resident (no GL here)
// would wait for ever; the run ends as failed instead.
TEST_F(TextureLoadTest, AnUnqueuedGroupLoadThatCannotCompleteEnds)
{
    const int32_t a = ExternalPage(0, 0);
    MakeGroups({{"Level", nullptr, ".png", 1}}, {{a}});
    // The group is "Level" and the file is written in lower case. The last check of this test
    // relies on the read finding it under the game's folder.
    WriteAll(m_game + "level_0.png", Fixture("png_rgba.png"));
    OutputCapture out;
    EXPECT_FALSE(m_manager.LoadGroup(0, true, false));
    // Both lists must be empty after giving up, or the next Process would go on with a load whose
    // caller has already been told that it failed.
    EXPECT_EQ(m_manager.m_groupRequests.count, 0);
    EXPECT_EQ(m_manager.m_textureRequests.count, 0);
    EXPECT_EQ(GR_Texture_Get_NoLoad(a)->loadFailure, 0) << "the file was found";
}

// The image-loading event: exactly four entries, and the status by how the request ended.
TEST_F(TextureLoadTest, SpriteRequestsEndWithOneImageEvent)
{
    struct Case {
        const char* what;
        int32_t sprite;
        std::string data;
        int32_t httpStatus;
        bool cancel;
        int32_t status;
    };
    const std::string png = Fixture("png_rgba.png");
    // 0 is success, -2 a cancel, -4 no usable data or no sprite to put it in, -5 data that cannot
    // be decoded. Sprite 9 is not among the live ones. The first 60 bytes of the PNG still carry
    // the signature, so that case fails in the decoder, while the text before it matches no
    // format.
    const Case cases[] = {
        {"a decoded image", 4, png, 200, false, 0},
        {"a cancelled sprite", 4, png, 200, true, -2},
        {"no data", 4, "", 200, false, -4},
        {"an HTTP error", 4, png, 404, false, -4},
        {"a deleted sprite", 9, png, 200, false, -4},
        {"an unknown format", 4, "not an image at all", 200, false, -5},
        {"a broken PNG", 4, png.substr(0, 60), 200, false, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the queue so that the event counted below comes from this case.
        HttpFreeAllRequests();
        SSpriteLoadRequest* r = m_manager.AddSpriteLoadRequest(c.sprite, "pic.png", 2, 1, 1, false);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->state.load(), 1);
        EXPECT_EQ(m_manager.GetSpriteLoadRequestInProgress(c.sprite), r->id);
        // Stays null with length 0 in the case without data.
        uint8_t* data = nullptr;
        if (!c.data.empty()) {
            // The block passes to the request with the call below, on the error paths too; the
            // test does not free it.
            data = static_cast<uint8_t*>(MemoryManager::Alloc(c.data.size(), __FILE__, __LINE__, false));
            std::memcpy(data, c.data.data(), c.data.size());
        }
        SpriteLoadRequestDataFunc(r->id, data, int32_t(c.data.size()), c.httpStatus);
        // The cancel comes after the data has arrived and still decides the status: the image is
        // good, yet the event says -2.
        if (c.cancel) m_manager.CancelSpriteLoadRequests(c.sprite);
        // The predicate drives the manager as well as testing it, since the request needs rounds
        // before and after the decode. The request may be deleted in here, so it is not used
        // afterwards.
        ASSERT_TRUE(WaitFor([&] {
            m_manager.Process();
            return m_manager.m_spriteRequests.count == 0;
        }));
        const std::vector<CDS_Map*> events = ImageEvents();
        // Stops the test if there is no event, as the next lines read the first one.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]->Size(), 4);
        EXPECT_EQ(MapNumber(events[0], "status"), c.status);
        EXPECT_EQ(MapNumber(events[0], "http_status"), c.httpStatus);
        EXPECT_EQ(MapNumber(events[0], "id"), c.sprite);
        EXPECT_EQ(MapText(events[0], "filename"), "pic.png");
    }
    // Counted over all seven cases, so neither the cancelled request nor the failed ones called
    // the hook.
    EXPECT_EQ(s_setups, 1) << "only the decoded image reaches the sprite";

    // Aborted while decoding: the decode finishes, then the request leaves silently.
    HttpFreeAllRequests();
    SSpriteLoadRequest* r = m_manager.AddSpriteLoadRequest(4, "x.png", 1, 0, 0, true);
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
    std::memcpy(data, png.data(), png.size());
    SpriteLoadRequestDataFunc(r->id, data, int32_t(png.size()), 200);
    // An abort differs from a cancel in what the game sees: a cancelled request still sends its
    // event, an aborted one sends none.
    m_manager.AbortSpriteLoadRequests(4);
    ASSERT_TRUE(WaitFor([&] {
        m_manager.Process();
        return m_manager.m_spriteRequests.count == 0;
    }));
    EXPECT_TRUE(ImageEvents().empty());
}

// The skeleton steps of a sprite request without the skeleton loader: a request in
// the page-reading (2) or page-decoding (4) state that holds no skeleton (or no pages)
// has nothing to do; aborted and cancelled requests leave as the others do.
TEST_F(TextureLoadTest, SkeletonStepsWithoutASkeletonEnd)
{
    // The three outcomes for both states: an abort leaves without an event, a cancel reports -2,
    // and a request with neither reports -3 for the missing skeleton.
    const struct {
        int32_t state;
        bool abort, cancel;
        double status;                             // -999: no event
    } cases[] = {{2, false, false, -3}, {4, false, false, -3}, {2, true, false, -999},
                 {4, false, true, -2}, {2, false, true, -2}, {4, true, false, -999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << (c.abort ? " aborted" : "") << (c.cancel ? " cancelled" : ""));
        HttpFreeAllRequests();
        SSpriteLoadRequest* r = m_manager.AddSpriteLoadRequest(4, "rig.json", 1, 0, 0, false);
        ASSERT_NE(r, nullptr);
        // Set by hand before the first Process. No worker has the request yet, so nothing else
        // changes its state meanwhile.
        r->state = c.state;
        r->aborted = c.abort;
        r->cancelled = c.cancel;
        ASSERT_TRUE(WaitFor([&] {
            m_manager.Process();
            return m_manager.m_spriteRequests.count == 0;
        }));
        const std::vector<CDS_Map*> events = ImageEvents();
        if (c.status == -999) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(MapNumber(events[0], "status"), c.status);
        }
    }
    EXPECT_EQ(s_setups, 0);
}

// A page that is not loaded yet borrows the fallback image's texture while its own
// load is queued; without an image named for the fallback it gets nothing.
TEST_F(TextureLoadTest, UnloadedPagesBorrowTheFallbackImage)
{
    const std::string png = Fixture("png_rgb.png");
    // The texture takes the bytes.
    auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(png.size(), __FILE__, __LINE__, false));
    std::memcpy(bytes, png.data(), png.size());
    // Made from bytes in memory, so the lender has a texture at once without any file.
    const int32_t lender = GR_Texture_Create(bytes, uint32_t(png.size()), false, true);
    ASSERT_NE(GR_Texture_Get_NoLoad(lender)->pTexture, nullptr);
    const int32_t page = ExternalPage(7, 0);

    // "sphere" comes first and gives no fallback. The second name merely contains the word, which
    // is enough to be chosen.
    for (const char* name : {"sphere", "my_fallbacktexture"}) {
        SCOPED_TRACE(name);
        ImageWriter w;
        const uint32_t nameAt = w.Text(name);
        // The image's entry is six pairs of 16-bit numbers; the first half of the last pair is the
        // texture id, here the lender's.
        const uint32_t entryAt = w.U16Pair(0, 0);
        for (int k = 0; k < 4; ++k) w.U16Pair(1, 1);
        w.U16Pair(uint16_t(lender), 0);
        const uint32_t chunk = w.U32(1);
        w.U32(1);
        w.U32(nameAt);
        w.U32(entryAt);
        ASSERT_TRUE(EmbeddedImages_LoadChunk(w.At(chunk), w.Size() - chunk, w.Data(), w.Size()));
        // Has to follow the load, because it picks the fallback from the names of the embedded
        // images.
        SetupFallbackTexture();

        RTexture* e = GR_Texture_Get(page, false, false, false, true);
        const bool fallback = g_pFallbackTexture != nullptr;
        if (fallback) {
            ASSERT_NE(e, nullptr);
            // The page points at the lender's own texture, not at a copy. The borrowed mark
            // records that the texture is not the page's.
            EXPECT_EQ(e->pTexture, GR_Texture_Get_NoLoad(lender)->pTexture);
            EXPECT_TRUE(e->borrowed);
        } else {
            EXPECT_EQ(e, nullptr);
        }
        EXPECT_GE(m_manager.GetTextureLoadRequestInProgress(page, true), 0) << "its own load is queued";
        // Runs the queued load to its end, so that the next round of the loop asks for the page
        // again with no older request in the way.
        for (int i = 0; i < 6; ++i) m_manager.Process();
        EXPECT_EQ(GR_Texture_Get_NoLoad(page)->loadFailure, -1) << "texture_7.qftex does not exist";
        EmbeddedImages_Clear();
    }
}
