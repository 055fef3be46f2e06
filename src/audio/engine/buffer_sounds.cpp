// Buffer sounds: sounds made from a region of the host's sample bytes without a copy,
// with the host's buffer id kept so that the host learns when the bytes are free again;
// and the pending list of queue events the host collects each frame.
//
// Relies on: the core's buffers (al_core.h), the sound tables and voices (sounds.h).
// Not done yet: play queues (creating, queueing regions on a voice, releasing played
// regions); their entry points answer that they are not available, so the event list
// stays empty.
#include <cstdio>

#include "audio/engine/al_core.h"
#include "audio/engine/sounds.h"

namespace {

constexpr const char* kUnit = "QFAL/src/Audio_BufferSound";
constexpr int32_t kBufferSoundBase = 100000;

std::vector<QFAL_QueueEventData> s_queueEvents;

qfal_result_t NullArgument() { return qfal::error::set(QFAL_NULL_ARGUMENT, "A given parameter was nullptr\n"); }
qfal_result_t NoQueues() { return qfal::error::set(QFAL_FAILED, "Audio queues are not available yet\n"); }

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
    if (!bytes || !out) return NullArgument();
    const size_t slot = TakeSlot(g_BufferSounds, new cAudio_Sound());
    const int32_t id = kBufferSoundBase + static_cast<int32_t>(slot);
    uint32_t buffer = 0;
    qfalGenBuffers(1, &buffer);
    if (CHECK_AL("Generating buffer", kUnit, "QFAL_BufferSoundCreate") != 0 || buffer == 0) {
        DropSlot(slot);
        return qfal::error::set(QFAL_FAILED, "Failed to generate an audio buffer for a buffer sound\n");
    }
    const int format = AL_FORMAT_MONO8 + (bytesPerSample != 1 ? 1 : 0) + (layout == 1 ? 2 : 0);
    qfalBufferData(buffer, format, static_cast<const uint8_t*>(bytes) + offset, length, rate);
    if (CHECK_AL("Buffering data", kUnit, "QFAL_BufferSoundCreate") != 0) {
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
    if (!outHostBufferId) return NullArgument();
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

qfal_result_t QFAL_QueueCreate(int32_t, int32_t, int32_t, bool, int32_t* out)
{
    if (!out) return NullArgument();
    return NoQueues();
}

qfal_result_t QFAL_QueueBuffer(int32_t, const void*, int32_t, int32_t, int32_t, int32_t* out)
{
    if (!out) return NullArgument();
    return NoQueues();
}

qfal_result_t QFAL_QueueFree(int32_t) { return NoQueues(); }

qfal_result_t QFAL_QueueGetNumBuffers(int32_t, int32_t* out)
{
    if (!out) return NullArgument();
    return NoQueues();
}

qfal_result_t QFAL_QueueGetNumEvents(int32_t* out)
{
    if (!out) return NullArgument();
    *out = static_cast<int32_t>(s_queueEvents.size());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_QueueGetEvents(QFAL_QueueEventData* out)
{
    if (!out) return NullArgument();
    for (size_t i = 0; i < s_queueEvents.size(); ++i) out[i] = s_queueEvents[i];
    s_queueEvents.clear();
    return QFAL_SUCCESS;
}
