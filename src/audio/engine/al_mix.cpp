// The mix loop: once per device period the playing sources are resampled with
// 14-bit fixed-point linear interpolation, panned with gain ramps into their bus
// buffers, run through the mixer and written in the device's format; then every
// playing source advances by the same amount.
//
// Relies on: sources and buffers (al_source.cpp), the mixer (mixer.h), the
// end-of-playback manager and device listener (engine.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/engine/al_core.h"
#include "audio/engine/buffer_queue.h"
#include "audio/engine/engine.h"
#include "audio/engine/mixer.h"

std::atomic<int64_t> g_mixerTimestamp{0};
std::atomic<int64_t> g_audioTimestamp{0};

namespace {

constexpr int FRACTION_BITS = 14;
constexpr int FRACTION_ONE = 1 << FRACTION_BITS;
constexpr int FRACTION_MASK = FRACTION_ONE - 1;
constexpr float kRoute707 = 0.707f;               // single-precision 0.707, not the square root of a half

template <typename T> inline float ToFloat(T s);
template <> inline float ToFloat<uint8_t>(uint8_t s) { return (static_cast<int>(s) - 128) / 128.0f; }
template <> inline float ToFloat<int16_t>(int16_t s) { return s / 32768.0f; }
template <> inline float ToFloat<float>(float s) { return s; }

struct Frame {
    const ALbuffer* buffer;
    uint32_t index;
};

// The frame interpolated against `current`: the loop start across the loop end, the next
// queued buffer across the end, or the frame itself when nothing follows.
Frame Partner(const ALsource* source, const ALbuffer* buffer, uint32_t current)
{
    if (source->looping && current < source->loopEnd && current + 1 >= source->loopEnd) return {buffer, source->loopStart};
    if (current + 1 >= buffer->frames) {
        const ALbuffer* next = buffer->queueNext;
        if (next && next->frames > 0 && next->data) return {next, 0};
        return {buffer, current};
    }
    return {buffer, current + 1};
}

int ResampleStep(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device)
{
    float step = source->pitchFactor * source->pitch * static_cast<float>(buffer->frequency) /
                 static_cast<float>(device->frequency) * static_cast<float>(FRACTION_ONE);
    // No step for a pitch factor that is not a number (Doppler of a velocity that is not
    // one) or below 0: it would walk the source backwards out of its buffer. A step past an
    // int (Doppler with a tiny factor) has no value as an int, and one near its top overflows
    // as a frame's fraction is added; 2e9 is about 122,000 frames a frame.
    if (!(step > 0.0f)) return 0;
    if (step > 2.0e9f) return 2000000000;
    return static_cast<int>(step);
}

// Where a resampling walk stands: a frame of a queued buffer and the 14-bit fraction past it.
struct Walk {
    const ALbuffer* buffer;
    uint32_t current;
    uint32_t fraction;
};

// One output frame's advance by step: across the loop end into the loop section, or past
// the buffer's end into the next queued one. The samples of the buffer the walk is then
// in; null when it ran past the last queued buffer.
template <typename T>
const T* AdvanceToNext(const ALsource* source, Walk& walk, int step)
{
    walk.fraction += static_cast<uint32_t>(step);
    uint32_t next = walk.current + (walk.fraction >> FRACTION_BITS);
    walk.fraction &= FRACTION_MASK;
    if (source->looping && walk.current < source->loopEnd && next >= source->loopEnd) {
        // A step longer than the loop section would otherwise land past the section.
        uint32_t length = source->loopEnd - source->loopStart;
        next = source->loopStart + (length ? (next - source->loopEnd) % length : 0);
    } else {
        while (next >= walk.buffer->frames) {
            const ALbuffer* following = walk.buffer->queueNext;
            if (!following || following->frames == 0) return nullptr;
            next -= walk.buffer->frames;
            walk.buffer = following;
        }
    }
    walk.current = next;
    return static_cast<const T*>(walk.buffer->data);
}

template <typename T, int CH>
int Resample(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    const int step = ResampleStep(source, buffer, device);
    Walk walk = {buffer, source->sampleOffset, static_cast<uint32_t>(source->fraction)};
    const ALbuffer*& buf = walk.buffer;
    uint32_t& current = walk.current;
    uint32_t& fraction = walk.fraction;
    if (current >= buf->frames) return 0;
    int i = 0;
    while (i < frames) {
        // Fast stretch: while the partner is simply the next frame of this buffer, no
        // loop or queue rule can apply.
        uint32_t limit = buf->frames;
        if (source->looping && current < source->loopEnd) limit = std::min(limit, source->loopEnd);
        if (current + 1 < limit) {
            const T* data = static_cast<const T*>(buf->data);
            uint64_t span = (static_cast<uint64_t>(limit - 1 - current) << FRACTION_BITS) - fraction;
            // Frames whose advance also stays short of the limit; the frame that reaches it
            // takes the careful path below.
            int safe = step > 0 ? static_cast<int>(std::min<uint64_t>((span - 1) / static_cast<uint32_t>(step),
                                                                        static_cast<uint64_t>(frames - i)))
                                : frames - i;
            for (int k = 0; k < safe; ++k, ++i) {
                const T* a = data + static_cast<size_t>(current) * CH;
                float t = static_cast<float>(fraction) / FRACTION_ONE;
                for (int c = 0; c < CH; ++c) out[i * CH + c] = ToFloat<T>(a[c]) * (1.0f - t) + ToFloat<T>(a[CH + c]) * t;
                fraction += static_cast<uint32_t>(step);
                current += fraction >> FRACTION_BITS;
                fraction &= FRACTION_MASK;
            }
            if (i >= frames) break;
            if (safe > 0) continue;
        }

        Frame partner = Partner(source, buf, current);
        const T* a = static_cast<const T*>(buf->data) + static_cast<size_t>(current) * CH;
        const T* b = static_cast<const T*>(partner.buffer->data) + static_cast<size_t>(partner.index) * CH;
        float t = static_cast<float>(fraction) / FRACTION_ONE;
        for (int c = 0; c < CH; ++c) out[i * CH + c] = ToFloat<T>(a[c]) * (1.0f - t) + ToFloat<T>(b[c]) * t;
        if (AdvanceToNext<T>(source, walk, step) == nullptr) return i;
        ++i;
    }
    return frames;
}

} // namespace

int ResampleMono8BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    return Resample<uint8_t, 1>(out, frames, buffer, source, device);
}

int ResampleMono16BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    return Resample<int16_t, 1>(out, frames, buffer, source, device);
}

int ResampleMonoFloatToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    return Resample<float, 1>(out, frames, buffer, source, device);
}

int ResampleStereo8BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    return Resample<uint8_t, 2>(out, frames, buffer, source, device);
}

int ResampleStereo16BitToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    return Resample<int16_t, 2>(out, frames, buffer, source, device);
}

int ResampleStereoFloatToFloat(float* out, int frames, ALbuffer* buffer, ALsource* source, ALCdevice_struct* device)
{
    return Resample<float, 2>(out, frames, buffer, source, device);
}

namespace {

typedef int (*ResampleFunc)(float*, int, ALbuffer*, ALsource*, ALCdevice_struct*);

// Indexed by source channels (0-2) and bytes per sample (0-4).
const ResampleFunc g_convertResampleFunct[3][5] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, ResampleMono8BitToFloat, ResampleMono16BitToFloat, nullptr, ResampleMonoFloatToFloat},
    {nullptr, ResampleStereo8BitToFloat, ResampleStereo16BitToFloat, nullptr, ResampleStereoFloatToFloat},
};

float get_stereo_mix_gain(int deviceChannels, int sourceChannel, int c)
{
    int cc = c & ~4;
    switch (deviceChannels) {
    case 1: return kRoute707;
    case 2: return c == sourceChannel ? 1.0f : 0.0f;
    case 4: return cc == sourceChannel ? 1.0f : 0.0f;
    case 6:
        if (cc == sourceChannel) return 1.0f;
        return c == 2 ? kRoute707 : 0.0f;
    case 7:
        if (cc == sourceChannel) return 1.0f;
        return cc == 2 ? kRoute707 : 0.0f;
    case 8:
        if (cc == sourceChannel) return 1.0f;
        if (c == 2) return kRoute707;
        if ((sourceChannel == 0 && c == 7) || (sourceChannel == 1 && c == 8)) return 0.5f;
        return 0.0f;
    default: return 0.0f;
    }
}

std::vector<uint32_t>& FinishedScratch()
{
    thread_local std::vector<uint32_t> scratch;
    return scratch;
}

} // namespace

float get_mix_gain(ALCdevice_struct* device, int sourceChannels, int deviceChannels, int sourceChannel, int slot)
{
    if (sourceChannels == 1) return 1.0f;
    if (sourceChannels == 2) return get_stereo_mix_gain(deviceChannels, sourceChannel, device->channelMap[slot]);
    return 0.0f;
}

void Mix(ALCdevice_struct* device, int sourceChannels, const float* source, int deviceChannels, float* destination,
         float* gainsFrom, const float* gainsTo, int rampFrames, int startFrame, int count)
{
    for (int i = 0; i < sourceChannels; ++i) {
        for (int j = 0; j < deviceChannels; ++j) {
            float f = get_mix_gain(device, sourceChannels, deviceChannels, i, j);
            float from = gainsFrom[j] * f;
            float to = gainsTo[j] * f;
            float step = rampFrames >= 1 ? (to - from) / static_cast<float>(rampFrames) : 0.0f;
            float* dst = destination + static_cast<size_t>(startFrame) * deviceChannels + j;
            const float* src = source + i;
            if (std::fabs(step) > 1.1920929e-7f) {
                float g = from;
                int n = std::min(rampFrames, count);
                int k = 0;
                for (; k < n; ++k) {
                    dst[static_cast<size_t>(k) * deviceChannels] += src[static_cast<size_t>(k) * sourceChannels] * g;
                    g += step;
                }
                if (n == rampFrames) g = gainsTo[j];
                gainsFrom[j] = g;
                for (; k < count; ++k)
                    dst[static_cast<size_t>(k) * deviceChannels] += src[static_cast<size_t>(k) * sourceChannels] * g;
            } else {
                for (int k = 0; k < count; ++k)
                    dst[static_cast<size_t>(k) * deviceChannels] += src[static_cast<size_t>(k) * sourceChannels] * from;
            }
        }
    }
}

void aluMixData(ALCdevice_struct* device, void* out, int frames, bool panning)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    AudioMixer* mixer = g_pAudioMixer;
    if (!ctx || !mixer || !mixer->GetMainBus() || frames <= 0) return;

    qfal::lock_guard mixerGuard(mixer->lock);
    int deviceChannels = device->numChannels;
    int deviceBytes = bytesFromFormat(device->format);
    {
        qfal::lock_guard contextGuard(ctx->lock);
        for (size_t i = 0; i < ctx->sources.size(); ++i) {
            ALsource* s = ctx->sources[i];
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) s->BufferNewData();
        }

        int maxSourceChannels = 0;
        for (ALsource* s : ctx->activeSources)
            if ((s->listenerMask & device->listenerMask) && s->currentBuffer)
                maxSourceChannels = std::max(maxSourceChannels, channelsFromFormat(s->currentBuffer->format));
        mixer->ResizeAndClearBuffers(maxSourceChannels, deviceChannels, frames);

        int64_t mixerTime = g_mixerTimestamp;
        for (ALsource* s : ctx->activeSources) {
            if (!(s->listenerMask & device->listenerMask)) continue;
            if (!s->bus) s->bus = mixer->GetMainBus();
            AudioBuffer& target = device->listenerMask == 1 ? s->bus->GetMixBuffer() : mixer->GetBypassBuffer();
            float* destination = target.GetData();
            ALbuffer* buffer = s->currentBuffer;
            if (!buffer || !buffer->data) continue;
            int channels = channelsFromFormat(buffer->format);
            int bytes = bytesFromFormat(buffer->format);

            int toMix = frames;
            int start = 0;
            s->framesMixed = 0;
            if (s->sampleOffset == 0 && mixerTime >= 1) {
                double delay = static_cast<double>(s->playTimestamp - mixerTime) / 1e9 * device->frequency;
                int64_t d = static_cast<int64_t>(delay);
                if (d >= 1 && d < frames) {
                    start = static_cast<int>(d);
                    toMix = frames - start;
                    s->framesMixed = toMix;
                }
            }
            bool firstPeriod = false;
            if (s->firstMix) {
                s->currentGain = s->targetGain;
                s->calcSourceParams(ctx, device, s->targetGain, &s->previous, panning);
                s->firstMix = false;
                firstPeriod = true;
            }
            SMixingParams now{};
            s->calcSourceParams(ctx, device, s->targetGain, &now, panning);

            ResampleFunc resample = (channels <= 2 && bytes <= 4) ? g_convertResampleFunct[channels][bytes] : nullptr;
            if (!resample) {
                qfal::log::_prelog(2, "no mixing function for %d source channels %d source bytes\n", channels, bytes);
                continue;
            }
            s->pitchFactor = now.pitch;
            float* temp = mixer->GetTempMixBuffer().GetData();
            int produced = resample(temp, toMix, buffer, s, device);
            float* from = panning ? s->previous.gains : now.gains;
            Mix(device, channels, temp, deviceChannels, destination + static_cast<size_t>(start) * deviceChannels, from,
                now.gains, firstPeriod ? 0 : toMix, 0, std::min(toMix, produced));
            s->previous = now;
            s->currentGain = s->targetGain;
        }
    }

    AudioBuffer* result = &mixer->GetBypassBuffer();
    if (device->listenerMask == 1) {
        AudioBuffer& temp = mixer->GetTempMixBuffer();
        temp.ExpandToFit(deviceChannels, frames);
        mixer->Process(temp.GetData(), deviceChannels, frames);
        Engine* engine = Engine::Get();
        if (engine && engine->GetDebugMode()) engine->StoreDebugSignal(temp);
        result = &temp;
    }

    size_t count = static_cast<size_t>(deviceChannels) * frames;
    const float* samples = result->GetData();
    // A source's gain may be endless (its range has no top), and endless times a silent
    // sample is NaN: such a sample leaves as silence, never as NaN (undefined as a
    // 16-bit sample, and noise or worse to the device).
    if (deviceBytes == 4) {
        auto* o = static_cast<float*>(out);
        for (size_t i = 0; i < count; ++i) o[i] = std::isnan(samples[i]) ? 0.0f : samples[i];
    } else if (deviceBytes == 2) {
        auto* o = static_cast<int16_t*>(out);
        for (size_t i = 0; i < count; ++i) {
            float v = samples[i] * 32768.0f;
            if (v > 32767.0f) v = 32767.0f;
            else if (v < -32768.0f) v = -32768.0f;
            else if (std::isnan(v)) v = 0.0f;
            o[i] = static_cast<int16_t>(v);
        }
    }

    if (device->listenerMask == 1) {
        g_mixerTimestamp = qfal::now_ns();
        DeviceListener::FinishedMix(g_mixerTimestamp, frames, static_cast<int>(device->frequency));
    }
}

void aluAdvanceSource(ALCdevice_struct* device, int frames)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    std::vector<uint32_t>& finished = FinishedScratch();
    {
        qfal::lock_guard guard(ctx->lock);
        for (size_t i = 0; i < ctx->sources.size(); ++i) {
            ALsource* s = ctx->sources[i];
            if (s->state == AL_FADING) {
                if (s->currentGain == 0.0f) ctx->HandleSourceDeinit(s);
                continue;
            }
            if (s->state != AL_PLAYING || !s->currentBuffer) continue;
            int n = s->framesMixed > 0 ? s->framesMixed : frames;
            s->framesMixed = 0;
            uint32_t step = static_cast<uint32_t>(ResampleStep(s, s->currentBuffer, device));
            // In 64 bits: at pitch 256 one frame is 2^22, so a period of 512 frames or more
            // would overflow 32 bits.
            uint64_t position = static_cast<uint64_t>(s->fraction) + static_cast<uint64_t>(n) * step;
            uint64_t added = position >> FRACTION_BITS;
            uint64_t offset = s->sampleOffset + added;
            s->fraction = static_cast<int32_t>(position & FRACTION_MASK);
            for (;;) {
                ALbuffer* b = s->currentBuffer;
                if (s->looping && s->loopEnd > 0 && offset >= s->loopEnd && offset - added < s->loopEnd) {
                    uint32_t length = s->loopEnd - s->loopStart;
                    offset = s->loopStart + (length ? (offset - s->loopEnd) % length : offset - s->loopEnd);
                    added = 0;
                    continue;
                }
                if (offset < b->frames) break;
                if (s->sourceType != AL_STREAMING) {
                    ctx->HandleSourceDeinit(s);
                    break;
                }
                offset -= b->frames;
                ALbuffer* next = b->queueNext;
                if (next) {
                    ++s->processed;
                    s->FastUnqueue();
                    s->currentBuffer = next;
                    added = offset;
                    continue;
                }
                if (s->bufferQueue &&
                    !(s->bufferQueue->GetFlags() & (BufferQueue::FLAG_END_OF_STREAM | BufferQueue::FLAG_DECODER_DONE))) {
                    // The overshoot stays: the next block goes on where the period ended, so a
                    // dry member of a family stays on the same frame as the others.
                    ++s->processed;
                    s->FastUnqueue();
                    s->TransitionToWaiting();
                } else {
                    ctx->HandleSourceDeinit(s);
                }
                break;
            }
            if (s->state == AL_PLAYING || s->state == AL_WAITING) s->sampleOffset = static_cast<uint32_t>(offset);
        }
        finished.clear();
        finished.swap(ctx->finishedSources);
    }
    if (!finished.empty()) {
        if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager) manager->QueueFinishedSources(finished);
        finished.clear();
    }
}
