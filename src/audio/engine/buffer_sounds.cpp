// Buffer sounds: sounds made from a region of the host's sample bytes without a copy,
// with the host's buffer id kept so that the host learns when the bytes are free again;
// play queues, whose regions become buffer sounds queued on the queue's one voice and
// are released (with an event for the host) once played.
//
// Relies on: the core's buffers and sources (al_core.h), the sound tables and voices
// (sounds.h).
#include <cstdio>
#include <deque>

#include "audio/engine/al_core.h"
#include "audio/engine/sounds.h"

namespace {

constexpr const char* kBufferSoundUnit = "QFAL/src/Audio_BufferSound";
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueBase = 200000;

std::vector<QFAL_QueueEventData> s_queueEvents;

qfal_result_t NoQueue() { return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio queue\n"); }

cAudio_Sound* QueueOf(int32_t id)
{
    const int32_t slot = id - kQueueBase;
    if (id < kQueueBase || slot >= static_cast<int32_t>(g_QueueSounds.size())) return nullptr;
    return g_QueueSounds[static_cast<size_t>(slot)];
}

// The slot a new record takes: the first free one, else a new one at the end.
size_t TakeSlot(std::vector<cAudio_Sound*>& table, cAudio_Sound* record)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == nullptr) {
            table[i] = record;
            return i;
        }
    }
    table.push_back(record);
    return table.size() - 1;
}

void DropSlot(size_t slot)
{
    delete g_BufferSounds[slot];
    g_BufferSounds[slot] = nullptr;
}

} // namespace

qfal_result_t QFAL_BufferSoundCreate(const void* bytes, int32_t hostBufferId, int32_t bytesPerSample, int32_t rate,
                                     int32_t offset, int32_t length, int32_t layout, int32_t* out)
{
    if (!bytes || !out) return qfal::error::null_argument();
    const size_t slot = TakeSlot(g_BufferSounds, new cAudio_Sound());
    const int32_t id = kBufferSoundBase + static_cast<int32_t>(slot);
    uint32_t buffer = 0;
    qfalGenBuffers(1, &buffer);
    if (CHECK_AL("Generating buffer", kBufferSoundUnit, "QFAL_BufferSoundCreate") != 0 || buffer == 0) {
        DropSlot(slot);
        return qfal::error::set(QFAL_FAILED, "Failed to generate an audio buffer for a buffer sound\n");
    }
    const int format = AL_FORMAT_MONO8 + (bytesPerSample != 1 ? 1 : 0) + (layout == 1 ? 2 : 0);
    qfalBufferData(buffer, format, static_cast<const uint8_t*>(bytes) + offset, length, rate);
    if (CHECK_AL("Buffering data", kBufferSoundUnit, "QFAL_BufferSoundCreate") != 0) {
        qfalDeleteBuffers(1, &buffer);
        DropSlot(slot);
        return qfal::error::set(QFAL_FAILED, "Failed to buffer the given data\n");
    }
    cAudio_Sound* sound = g_BufferSounds[slot];
    sound->buffer = static_cast<int32_t>(buffer);
    sound->metadata.channels = layout == 1 ? 2 : 1;
    sound->metadata.sampleRate = rate;
    const int32_t frames = length / (sound->metadata.channels * (bytesPerSample != 1 ? 2 : 1));
    sound->metadata.duration = static_cast<double>(static_cast<float>(frames) / static_cast<float>(rate));
    sound->hostBufferId = static_cast<uint32_t>(hostBufferId);
    char name[32];
    std::snprintf(name, sizeof name, "buffer sound: %d", id);
    sound->name = name;
    *out = id;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_BufferSoundFree(int32_t id, int32_t* outHostBufferId)
{
    if (!outHostBufferId) return qfal::error::null_argument();
    const int32_t slot = id - kBufferSoundBase;
    if (id < kBufferSoundBase || slot >= static_cast<int32_t>(g_BufferSounds.size()) || !g_BufferSounds[slot])
        return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing buffer sound\n");
    // No source may go on reading the host's bytes once the host gets them back.
    for (CNoise* voice : playingsounds)
        if (voice->active && voice->assetId == id) Audio_StopSoundNoise(voice, true);
    *outHostBufferId = static_cast<int32_t>(g_BufferSounds[slot]->hostBufferId);
    DropSlot(static_cast<size_t>(slot));
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_QueueCreate(int32_t bytesPerSample, int32_t rate, int32_t layout, bool postsEvents, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    auto* queue = new cAudio_Sound();
    queue->buffer = -1;
    queue->metadata.sampleRate = rate;
    queue->metadata.channels = 1;
    queue->queueFormat = bytesPerSample;
    queue->queueLayout = layout;
    queue->isQueue = true;
    queue->queuePostsEvents = postsEvents;
    const int32_t id = kQueueBase + static_cast<int32_t>(TakeSlot(g_QueueSounds, queue));
    qfal::log::_prelog(5, "create queue %d\n", id);
    *out = id;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_QueueBuffer(int32_t id, const void* bytes, int32_t hostBufferId, int32_t offset, int32_t length,
                               int32_t* outVoice)
{
    if (!outVoice) return qfal::error::null_argument();
    cAudio_Sound* queue = QueueOf(id);
    if (!queue) return NoQueue();
    int32_t region = -1;
    if (QFAL_BufferSoundCreate(bytes, hostBufferId, queue->queueFormat, queue->metadata.sampleRate, offset, length,
                               queue->queueLayout, &region) != QFAL_SUCCESS)
        return qfal::error::set(QFAL_FAILED, "Failed to create a buffer sound from a given buffer\n");
    CNoise* voice = queue->queueVoice;
    if (!voice || voice->stopping) {
        AudioPlaybackProperties props(id, 10.0f, false);
        voice = Audio_GetSoundSourceToPlay(id, 10.0f);
        if (!voice) {
            // The region would otherwise stay in the table unqueued, holding the host's bytes.
            int32_t unused = -1;
            QFAL_BufferSoundFree(region, &unused);
            return qfal::error::set(QFAL_FAILED, "Failed to reserve a voice for an audio queue\n");
        }
        voice->LoadProps(props);
        queue->queueVoice = voice;
    }
    uint32_t buffer = static_cast<uint32_t>(g_BufferSounds[static_cast<size_t>(region - kBufferSoundBase)]->buffer);
    qfalSourceQueueBuffers(voice->Source(), 1, &buffer);
    CHECK_AL("Queueing source buffer", kBufferSoundUnit, "QFAL_QueueBuffer");
    qfalSourcei(voice->Source(), AL_LOOPING, 0);
    CHECK_AL("Setting source loop state", kBufferSoundUnit, "QFAL_QueueBuffer");
    *outVoice = static_cast<int32_t>(voice->voiceId);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_QueueFree(int32_t id)
{
    cAudio_Sound* queue = QueueOf(id);
    if (!queue) return NoQueue();
    if (CNoise* voice = queue->queueVoice) {
        // Starting and stopping counts every region still queued as played.
        qfalSourcePlay(voice->Source());
        CHECK_AL("Playing source", kBufferSoundUnit, "QFAL_QueueFree");
        qfalSourceStop(voice->Source());
        CHECK_AL("Stopping source", kBufferSoundUnit, "QFAL_QueueFree");
        Audio_Unqueue_Processed_Buffers(voice, id, true);
        Audio_StopSoundNoise(voice, true);
    }
    delete queue;
    g_QueueSounds[static_cast<size_t>(id - kQueueBase)] = nullptr;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_QueueGetNumBuffers(int32_t id, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    // An id from BASE_SOUND_INDEX up names the asset of its remainder here; no voice
    // plays under such an id, so the count it gets is 0.
    if (!Audio_GetSound(id >= BASE_SOUND_INDEX ? id % 100000 : id)) return NoQueue();
    *out = 0;
    for (CNoise* voice : playingsounds) {
        if (voice->assetId != id || voice->stopping) continue;
        qfalGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, out);
        CHECK_AL("Getting source buffers queued", kBufferSoundUnit, "QFAL_QueueGetNumBuffers");
        break;
    }
    return QFAL_SUCCESS;
}

void Audio_Unqueue_Processed_Buffers(CNoise* voice, int32_t queueId, bool shutdown)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!voice || !ctx) return;
    qfal::lock_guard guard(ctx->lock);
    auto it = ctx->bufferNotifications.find(voice->Source());
    if (it == ctx->bufferNotifications.end()) return;
    std::deque<uint32_t>& played = it->second;
    const cAudio_Sound* queue = IsAudioQueueId(voice->assetId) ? Audio_GetSound(voice->assetId) : nullptr;
    while (!played.empty()) {
        const uint32_t buffer = played.front();
        played.pop_front();
        int32_t hostBufferId = -1;
        for (size_t slot = 0; slot < g_BufferSounds.size(); ++slot) {
            if (g_BufferSounds[slot] && g_BufferSounds[slot]->buffer == static_cast<int32_t>(buffer)) {
                QFAL_BufferSoundFree(kBufferSoundBase + static_cast<int32_t>(slot), &hostBufferId);
                break;
            }
        }
        if (queue && queue->queuePostsEvents) s_queueEvents.push_back({voice->assetId, hostBufferId, shutdown});
    }
    (void)queueId;
}

// The tick hands back a queue's regions through the first voice playing it that is not
// stopping, not through the queue's own link: a fading voice keeps its regions until it ends.
void Audio_UnqueueAllProcessedBuffers()
{
    for (size_t slot = 0; slot < g_QueueSounds.size(); ++slot) {
        if (!g_QueueSounds[slot]) continue;
        const int32_t id = kQueueBase + static_cast<int32_t>(slot);
        CNoise* player = nullptr;
        for (CNoise* voice : playingsounds)
            if (voice->assetId == id && !voice->stopping) {
                player = voice;
                break;
            }
        Audio_Unqueue_Processed_Buffers(player, id, false);
    }
}

qfal_result_t QFAL_QueueGetNumEvents(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = static_cast<int32_t>(s_queueEvents.size());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_QueueGetEvents(QFAL_QueueEventData* out)
{
    if (!out) return qfal::error::null_argument();
    for (size_t i = 0; i < s_queueEvents.size(); ++i) out[i] = s_queueEvents[i];
    s_queueEvents.clear();
    return QFAL_SUCCESS;
}
