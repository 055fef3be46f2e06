/*
 * Runs the audio layer for tests on a dummy output and gives their results back in comparable
 * form. SetUp clears the layer's globals and the request list, Start brings the engine up, and
 * TearDown shuts it down and clears what the test left, so tests don't see each other's state.
 * Events are read by running the process callback of each queued request and turning the map it
 * names into texts, after which the whole list is freed.
 */
#include "audio_layer_support.h"

#include <cstdio>

#include "audio/audio_sounds.h"
#include "audio/engine/sounds.h"
#include "audio_test_support.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"

namespace audiotest {

std::vector<PostedEvent> TakePostedEvents()
{
    std::vector<PostedEvent> events;
    for (HTTP_REQ_CONTEXT* record = g_pHttpHead; record != nullptr; record = record->m_pNext) {
        PostedEvent event;
        int32_t map = -1;
        // The callback reports its map through the third argument; the id stays at -1 if it names
        // none, and the event then has a number but no values.
        event.number = record->m_pProcess(record, record->m_pUserData, &map);
        if (CDS_Map* contents = GetDsMap(map)) {
            for (MapStore* entry = contents->FindFirst(); entry != nullptr; entry = contents->FindNext(&entry->k)) {
                char number[64];
                std::snprintf(number, sizeof number, "%g", entry->v.val);
                event.values[RValueText(entry->k)] =
                    entry->v.Kind() == VALUE_STRING ? RValueText(entry->v) : std::string(number);
            }
        }
        DestroyDsMap(map, true);
        events.push_back(event);
    }
    HttpFreeAllRequests();
    return events;
}

int MakeScriptBuffer(const std::vector<uint8_t>& bytes, int usedSize, int format)
{
    const int id = CreateBuffer(int(bytes.size()), eBuffer_Format(format), 1);
    IBuffer* buffer = GetIBuffer(id);
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), buffer->m_pData);
    // A used size of 0 differs from the default -1: 16 bytes with 0 make a buffer that has storage
    // but counts as empty.
    buffer->m_UsedSize = usedSize < 0 ? int(bytes.size()) : usedSize;
    return id;
}

void AudioLayerTest::SetUp()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    MakeGlobalRoot();
    g_fNoAudio = false;
    g_AudioState = 0;
    g_fAudioThrowOnError = true;
    TakePostedEvents();
    errors.Take();
}

void AudioLayerTest::Start()
{
    Audio_Init();
    errors.Take();
}

void AudioLayerTest::TearDown()
{
    // State 2 means the test has already quit, so the engine is shut down here only from state 1,
    // and before the hooks are reset.
    if (g_AudioState == 1) Audio_Quit();
    g_AudioState = 0;
    g_fNoAudio = false;
    g_fAudioThrowOnError = true;
    QFAL_SetAllocatorFunctions(nullptr);
    QFAL_SetFilesystemFunctions(nullptr);
    QFAL_SetLogFunctions(nullptr);
    QFAL_SetMutexFunctions(nullptr);
    QFAL_SetThreadFunctions(nullptr);
    TakePostedEvents();
    FreeAllBuffers();
    FreeEveryObject();
}

int32_t AudioLayerTest::AddWavAsset(const std::vector<uint8_t>& wav, const char* name)
{
    // The engine gets a pointer into this block. When the outer vector grows it moves its
    // elements, so the bytes of earlier blocks stay where they are.
    blocks.push_back(MakeBlock(wav));
    const std::string fallback = "snd_" + std::to_string(assets);
    const QFAL_Asset record{name != nullptr ? name : fallback.c_str(), nullptr, 0, 1.0f, 0, assets, -1.0f};
    int32_t id = -1;
    EXPECT_EQ(QFAL_AudioCreate(&record, &id), QFAL_SUCCESS);
    EXPECT_EQ(QFAL_WADLoadAssetAudioData(0, assets, blocks.back().data()), QFAL_SUCCESS);
    ++assets;
    // No group record holds it, so nothing prepares it at the start.
    if (cAudio_Sound* asset = Audio_GetSound(id)) asset->Prepare();
    return id;
}

}  // namespace audiotest
