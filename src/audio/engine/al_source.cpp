// Buffers and sources of the core: buffer data without copies, the source
// parameter table, play/pause/stop/fade, buffer queues, offsets, loop sections
// and the per-period gains (distance models, cone, Doppler, panning).
//
// Relies on: the context and devices (al_device.cpp), buffer queues
// (buffer_queue.h) for streaming sources.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/engine/al_core.h"
#include "audio/engine/buffer_queue.h"

namespace {

// Takes no lock itself, so the caller must already hold the context's lock. The returned pointer
// may be used just while that lock is held.
ALsource* LockedSource(ALCcontext_struct* ctx, uint32_t id) { return ctx ? ctx->FindSource(id) : nullptr; }

// Scales a 3-vector to length 1 in place. A zero vector stays zero instead of turning into NaN,
// and callers rely on that for a source at the origin or without a direction.
void Normalise(float* v)
{
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Takes b out of s's doubly linked queue and moves the head or tail when b was at an end. The
// links live in the buffer itself, so a buffer can sit on one queue at a time. The queued and
// processed counts are left to the caller.
void UnlinkFromQueue(ALsource* s, ALbuffer* b)
{
    if (b->queuePrev) b->queuePrev->queueNext = b->queueNext;
    else s->queueHead = b->queueNext;
    if (b->queueNext) b->queueNext->queuePrev = b->queuePrev;
    else s->queueTail = b->queuePrev;
    b->queueNext = b->queuePrev = nullptr;
}

bool IsQueuedOn(const ALsource* s, const ALbuffer* b)
{
    for (ALbuffer* q = s->queueHead; q; q = q->queueNext)
        if (q == b) return true;
    return false;
}

// Truncation for the integer getters: the unbounded parameters may hold +infinity or a
// value past an int, which has no int value; those read as the largest int.
int TruncatedToInt(float value)
{
    // 2^31 is exact as a float while the largest int is not, so the upper test is made against
    // 2^31 with >=. The lower test is strict because -2^31 is itself a valid int.
    if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (value < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

// ---- buffers ------------------------------------------------------------------------

void ALbuffer::SetLoopStart(double seconds)
{
    uint32_t f = static_cast<uint32_t>(std::max(0.0, std::trunc(frequency * seconds)));
    // A loop end of 0 stands for the end of the buffer.
    int64_t end = loopEnd ? loopEnd : frames;
    // The start stays at least one frame before the end: at 48000 Hz with the end at 48000, 1.5 s
    // gives 72000 and is cut to 47999. An end of 2 or less leaves a limit below 2, which becomes
    // 0, so such a short section starts at the first frame.
    int64_t limit = end - 1;
    if (limit < 2) limit = 0;
    loopStart = static_cast<uint32_t>(std::min<int64_t>(f, limit));
}

// The end is held against the current start and SetLoopStart holds the start against the current
// end, so the order of calls matters. Moving a section 0-12000 to 24000-36000 needs the end first;
// with the start first it would be cut to 11999.
void ALbuffer::SetLoopEnd(double seconds)
{
    int64_t f = static_cast<int64_t>(std::max(0.0, std::trunc(frequency * seconds)));
    // Zero seconds asks for the whole buffer, not for an empty section.
    if (f == 0) f = frames;
    // Keeps at least one frame in the section: with the start at 24000, a requested end of 12000
    // becomes 24001. The frame count caps both the floor and the result.
    int64_t floor = std::min<int64_t>(frames, static_cast<int64_t>(loopStart) + 1);
    loopEnd = static_cast<uint32_t>(std::min<int64_t>(frames, std::max<int64_t>(f, floor)));
}

// Converts count samples to floats, with separate divisors for the two halves so that both
// extremes land exactly on 1 and -1: 8-bit 255 gives 127/127 and 0 gives -128/128. ToFloat in the
// mix uses a single divisor, so positive samples differ slightly between the two. A null input or
// another sample width leaves out untouched.
void ConvertData(float* out, const void* in, int bytesPerSample, int count)
{
    if (!in) return;
    switch (bytesPerSample) {
    case 1: {
        auto* s = static_cast<const uint8_t*>(in);
        for (int i = 0; i < count; ++i) out[i] = s[i] >= 128 ? (s[i] - 128) / 127.0f : (s[i] - 128) / 128.0f;
        break;
    }
    case 2: {
        auto* s = static_cast<const int16_t*>(in);
        for (int i = 0; i < count; ++i) out[i] = s[i] >= 0 ? s[i] / 32767.0f : s[i] / 32768.0f;
        break;
    }
    case 4: std::memcpy(out, in, sizeof(float) * static_cast<size_t>(count)); break;
    case 8: {
        auto* s = static_cast<const double*>(in);
        for (int i = 0; i < count; ++i) out[i] = static_cast<float>(s[i]);
        break;
    }
    default: break;
    }
}

// Appends n empty buffers to the context's list. Ids come from a running counter, so a deleted
// buffer's id is not handed out again here. Without a current context the ids array is left
// unwritten.
void qfalGenBuffers(int n, uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || n <= 0 || !ids) return;
    qfal::lock_guard guard(ctx->lock);
    for (int i = 0; i < n; ++i) {
        auto* b = new ALbuffer();
        b->id = ctx->nextBufferId++;
        b->prev = ctx->buffersTail;
        if (ctx->buffersTail) ctx->buffersTail->next = b;
        else ctx->buffersHead = b;
        ctx->buffersTail = b;
        ids[i] = b->id;
    }
}

// Walks the whole buffer list once and frees each buffer whose id is listed, so unknown and
// repeated ids do no harm.
void qfalDeleteBuffers(int n, const uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || n <= 0 || !ids) return;
    qfal::lock_guard guard(ctx->lock);
    ALbuffer* b = ctx->buffersHead;
    while (b) {
        // Read before the body runs, because b may be deleted in it.
        ALbuffer* next = b->next;
        if (std::find(ids, ids + n, b->id) != ids + n) {
            // A buffer still in use would leave the mix reading freed memory: detach it first.
            for (ALsource* s : ctx->sources) {
                if (s->currentBuffer == b || IsQueuedOn(s, b)) {
                    // Stopping the source first can already change its queue: for a streaming
                    // source HandleSourceDeinit unlinks every queued buffer, for others it just
                    // drops currentBuffer. That is why the queue is searched again below before b
                    // is unlinked.
                    if (s->state != AL_INITIAL && s->state != AL_STOPPED) ctx->HandleSourceDeinit(s);
                    if (IsQueuedOn(s, b)) {
                        UnlinkFromQueue(s, b);
                        s->queued = std::max(0, s->queued - 1);
                        // The queue has become shorter, so the processed count must not exceed it;
                        // FastUnqueue and qfalSourceUnqueueBuffers take that many buffers off the
                        // head.
                        s->processed = std::min(s->processed, s->queued);
                    }
                    if (s->currentBuffer == b) {
                        s->currentBuffer = nullptr;
                        s->sampleOffset = 0;
                        s->fraction = 0;
                    }
                }
            }
            if (b->prev) b->prev->next = b->next;
            else ctx->buffersHead = b->next;
            if (b->next) b->next->prev = b->prev;
            else ctx->buffersTail = b->prev;
            // Sample memory belongs to the caller unless qfalBufferMarkNeedsFreed handed it over.
            if (b->ownsData) qfal::free(const_cast<void*>(b->data));
            delete b;
        }
        b = next;
    }
}

bool qfalIsBuffer(uint32_t id)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return false;
    qfal::lock_guard guard(ctx->lock);
    return ctx->FindBuffer(id) != nullptr;
}

// Points the buffer at the caller's samples without copying or converting them, so that memory
// must stay valid as long as the buffer can be played. A size that is not a whole number of frames
// is refused before anything is written: 4410 bytes of 16-bit stereo leave 2 over at 4 bytes a
// frame. The loop section is reset to the whole buffer.
int LoadAndConvertData(ALbuffer* buffer, const void* data, int size, int frequency, int format)
{
    int frameSize = channelsFromFormat(format) * bytesFromFormat(format);
    if (frameSize == 0 || size % frameSize != 0) return AL_INVALID_VALUE;
    buffer->data = data;
    buffer->size = size;
    buffer->format = format;
    buffer->frequency = frequency;
    buffer->frames = static_cast<uint32_t>(size / frameSize);
    buffer->loopStart = 0;
    buffer->loopEnd = buffer->frames;
    return 0;
}

void qfalBufferData(uint32_t id, int format, const void* data, int size, int frequency)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    ALbuffer* b = ctx->FindBuffer(id);
    if (!b || size <= 0) return alSetError(ctx, AL_INVALID_VALUE);
    // Two separate ranges of format values are accepted; anything outside them is an unknown enum,
    // not a bad value.
    bool known = (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
                 (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE_EXT);
    if (!known) return alSetError(ctx, AL_INVALID_ENUM);
    if (LoadAndConvertData(b, data, size, frequency, format) != 0) return alSetError(ctx, AL_INVALID_VALUE);
    // Waypoints describe the samples that were just replaced, so GetSecondsOffset must not use
    // them any longer.
    b->waypoints = nullptr;
}

// Attaches a decoded block to the buffer that carries its id. Both the samples and the waypoints
// stay inside the block, which therefore must outlive their use by the source.
void qfalBufferData(DecodingBuffer* block)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || !block) return;
    qfal::lock_guard guard(ctx->lock);
    qfalBufferData(block->GetId(), block->GetFormat(), block->GetData(), static_cast<int>(block->GetUsedSize()),
                   block->GetSampleRate());
    // Has to follow the call above, which clears the waypoints.
    if (ALbuffer* b = ctx->FindBuffer(block->GetId())) b->waypoints = &block->GetWaypoints();
}

// Passes ownership of the sample memory to the buffer: qfalDeleteBuffers will release it with
// qfal::free, so it must come from the matching allocator and the caller must not free it too.
void qfalBufferMarkNeedsFreed(uint32_t id)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (ALbuffer* b = ctx->FindBuffer(id)) b->ownsData = true;
    else alSetError(ctx, AL_INVALID_NAME);
}

void qfalBufferDebugName(uint32_t id, const char* name)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (ALbuffer* b = ctx->FindBuffer(id)) b->debugName = name ? name : "";
    else alSetError(ctx, AL_INVALID_NAME);
}

// Writes *out on success alone, so a caller should preset it. A null pointer is tested after the
// context is locked because the error is recorded on that context.
void qfalGetBufferi(uint32_t id, int param, int* out)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (!out) return alSetError(ctx, AL_INVALID_VALUE);
    ALbuffer* b = ctx->FindBuffer(id);
    if (!b) return alSetError(ctx, AL_INVALID_NAME);
    switch (param) {
    case AL_FREQUENCY: *out = b->frequency; break;
    case AL_BITS: *out = bytesFromFormat(b->format) * 8; break;
    case AL_CHANNELS: *out = channelsFromFormat(b->format); break;
    case AL_SIZE: *out = b->size; break;
    default: alSetError(ctx, AL_INVALID_ENUM); break;
    }
}

// ---- sources: creation --------------------------------------------------------------------

void qfalGenSources(int n, uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || n <= 0 || !ids) return;
    qfal::lock_guard guard(ctx->lock);
    for (int i = 0; i < n; ++i) {
        ALsource* s;
        if (!ctx->freeSources.empty()) {
            s = ctx->freeSources.back();
            ctx->freeSources.pop_back();
        } else {
            s = new ALsource();
            s->id = ctx->nextSourceId++;
        }
        ctx->sources.push_back(s);
        ids[i] = s->id;
    }
}

// Moves the listed sources to the free list without deleting the objects. The scan ends early once
// n of them have moved; unknown or repeated ids just make it run to the end of the list.
void qfalDeleteSources(int n, const uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || n <= 0 || !ids) return;
    qfal::lock_guard guard(ctx->lock);
    int moved = 0;
    for (auto it = ctx->sources.begin(); it != ctx->sources.end() && moved < n;) {
        if (std::find(ids, ids + n, (*it)->id) != ids + n) {
            // A released source must not stay in the mix's active set: buffers are detached
            // only from listed sources, so one left playing would go on reading a buffer
            // deleted after it.
            ctx->activeSources.erase(*it);
            ctx->freeSources.push_back(*it);
            it = ctx->sources.erase(it);
            ++moved;
        } else {
            ++it;
        }
    }
}

bool qfalIsSource(uint32_t id)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return false;
    qfal::lock_guard guard(ctx->lock);
    return ctx->FindSource(id) != nullptr;
}

// ---- sources: parameters -------------------------------------------------------------------

// Runs f(context, source) under the context's lock; nothing happens without a current
// context or without a source of that id.
template <typename F>
void WithLockedSource(uint32_t id, F&& f)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    // Held for the whole of f. Several of the functions passed in call HandleSourceDeinit, which
    // locks again, so the lock must be one that the same thread can take twice.
    qfal::lock_guard guard(ctx->lock);
    if (ALsource* s = LockedSource(ctx, id)) f(ctx, s);
}

void qfalSourcef(uint32_t id, int param, float value)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        // Both bounds are inclusive. NaN fails both comparisons and is reported as an invalid
        // value, so it cannot reach the stored parameters, while infinity passes where the upper
        // bound is inf.
        auto inRange = [&](float lo, float hi) {
            if (value >= lo && value <= hi) return true;
            alSetError(ctx, AL_INVALID_VALUE);
            return false;
        };
        const float inf = std::numeric_limits<float>::infinity();
        switch (param) {
        case AL_CONE_INNER_ANGLE: if (inRange(0, 360)) s->coneInnerAngle = value; break;
        case AL_CONE_OUTER_ANGLE: if (inRange(0, 360)) s->coneOuterAngle = value; break;
        case AL_PITCH: if (inRange(0, inf)) s->pitch = value; break;
        case AL_GAIN:
            // Sets the target that the next mix ramps to. During a fade the new gain is dropped,
            // because a fading source ends when its gain reaches 0 and another target would keep
            // it alive.
            if (inRange(0, inf) && s->state != AL_FADING) s->targetGain = value;
            break;
        case AL_MIN_GAIN: if (inRange(0, 1)) s->minGain = value; break;
        case AL_MAX_GAIN: if (inRange(0, 1)) s->maxGain = value; break;
        case AL_REFERENCE_DISTANCE: if (inRange(0, inf)) s->referenceDistance = value; break;
        case AL_ROLLOFF_FACTOR: if (inRange(0, inf)) s->rolloffFactor = value; break;
        case AL_CONE_OUTER_GAIN: if (inRange(0, 1)) s->coneOuterGain = value; break;
        case AL_MAX_DISTANCE: if (inRange(0, inf)) s->maxDistance = value; break;
        case AL_SEC_OFFSET:
        case AL_SAMPLE_OFFSET:
            if (inRange(0, inf)) s->SetOffset(param, value);
            break;
        case AL_BYTE_OFFSET: inRange(0, inf); break;
        case AL_DOPPLER_SCALE: if (inRange(0, 1)) s->dopplerScale = value; break;
        default: alSetError(ctx, AL_INVALID_ENUM); break;
        }
    });
}

void qfalSourcei(uint32_t id, int param, int value)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        switch (param) {
        case AL_SOURCE_RELATIVE:
            if (value == 0 || value == 1) s->headRelative = value;
            else alSetError(ctx, AL_INVALID_VALUE);
            break;
        case AL_LOOPING:
            if (value == 0 || value == 1) s->looping = value;
            else alSetError(ctx, AL_INVALID_VALUE);
            break;
        // The buffer can be changed only before the first play or after a stop. An unknown id is
        // no error here: it detaches the current buffer.
        case AL_BUFFER: {
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) return alSetError(ctx, AL_INVALID_VALUE);
            ALbuffer* b = ctx->FindBuffer(static_cast<uint32_t>(value));
            s->currentBuffer = b;
            s->sampleOffset = 0;
            // The source gets its own copy of the loop section, so loop points set on the source
            // must come after the buffer is attached; attaching overwrites them.
            s->loopStart = b ? b->loopStart : 0;
            s->loopEnd = b ? b->loopEnd : 0;
            if (!b) s->processed = 0;
            break;
        }
        case AL_SOURCE_TYPE:
            if (value == AL_STATIC || value == AL_STREAMING || value == AL_UNDETERMINED) s->sourceType = value;
            else alSetError(ctx, AL_INVALID_VALUE);
            break;
        // Joins the source to the target's family. Naming the source itself makes it leave the
        // family it is in.
        case AL_SOURCE_SYNC: {
            ALsource* target = ctx->FindSource(static_cast<uint32_t>(value));
            if (!target) return alSetError(ctx, AL_INVALID_VALUE);
            s->SyncTo(target);
            break;
        }
        case AL_SOURCE_NOTIFY:
            if (value == 0 || value == 1) s->notify = value;
            else alSetError(ctx, AL_INVALID_VALUE);
            break;
        // Stored unchecked; CalcDistanceAttenuation answers 1 for a model it doesn't list, which
        // means no attenuation.
        case AL_DISTANCE_MODEL: s->distanceModel = value; break;
        case AL_SOURCE_NON_POSITIONAL: s->nonPositional = value != 0; break;
        default: alSetError(ctx, AL_INVALID_ENUM); break;
        }
    });
}

void qfalSource3f(uint32_t id, int param, float x, float y, float z)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        float* v = param == AL_POSITION ? s->position : param == AL_DIRECTION ? s->direction
                 : param == AL_VELOCITY ? s->velocity : nullptr;
        if (!v) return alSetError(ctx, AL_INVALID_ENUM);
        v[0] = x;
        v[1] = y;
        v[2] = z;
    });
}

void qfalSourced(uint32_t id, int param, double value)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        if (param == AL_LOOP_START) s->SetLoopStart(value);
        else if (param == AL_LOOP_END) s->SetLoopEnd(value);
        else alSetError(ctx, AL_INVALID_ENUM);
    });
}

// Stores a raw pointer without taking ownership, so the bus or queue must live as long as the
// source refers to it. The pointer must have been exactly an AudioBus* or BufferQueue* when it
// became void*, since it is cast straight back.
void qfalSourcePtr(uint32_t id, int param, void* pointer)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    ALsource* s = LockedSource(ctx, id);
    if (!s) return alSetError(ctx, AL_INVALID_NAME);
    if (param == AL_SOURCE_BUS) s->bus = static_cast<AudioBus*>(pointer);
    else if (param == AL_SOURCE_BUFFER_QUEUE) s->bufferQueue = static_cast<BufferQueue*>(pointer);
    else alSetError(ctx, AL_INVALID_ENUM);
}

void qfalGetSourcei(uint32_t id, int param, int* out)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (!out) return alSetError(ctx, AL_INVALID_VALUE);
    ALsource* s = LockedSource(ctx, id);
    if (!s) return alSetError(ctx, AL_INVALID_NAME);
    switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->headRelative; break;
    case AL_CONE_INNER_ANGLE: *out = static_cast<int>(s->coneInnerAngle); break;
    case AL_CONE_OUTER_ANGLE: *out = static_cast<int>(s->coneOuterAngle); break;
    case AL_LOOPING: *out = s->looping; break;
    // Tells whether a buffer is attached, not which one: the result is 1 or 0, never an id.
    case AL_BUFFER: *out = s->currentBuffer ? 1 : 0; break;
    case AL_SOURCE_STATE: *out = s->state; break;
    case AL_BUFFERS_QUEUED: *out = s->queued; break;
    case AL_BUFFERS_PROCESSED: *out = s->processed; break;
    case AL_PENDING_STATE: *out = s->pendingState; break;
    case AL_REFERENCE_DISTANCE: *out = TruncatedToInt(s->referenceDistance); break;
    case AL_ROLLOFF_FACTOR: *out = TruncatedToInt(s->rolloffFactor); break;
    case AL_MAX_DISTANCE: *out = TruncatedToInt(s->maxDistance); break;
    case AL_SEC_OFFSET: *out = static_cast<int>(s->GetSecondsOffset()); break;
    case AL_SAMPLE_OFFSET: *out = static_cast<int>(s->GetSampleOffset()); break;
    case AL_BYTE_OFFSET: *out = 0; break;
    case AL_SOURCE_TYPE: *out = s->sourceType; break;
    case AL_SOURCE_SYNC:
    case AL_SOURCE_NOTIFY: *out = s->notify; break;
    // The scale lies between 0 and 1, so truncation reads 0 for everything below a full 1;
    // qfalGetSourcef gives the exact value.
    case AL_DOPPLER_SCALE: *out = static_cast<int>(s->dopplerScale); break;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
    default: alSetError(ctx, AL_INVALID_ENUM); break;
    }
}

void qfalGetSourcef(uint32_t id, int param, float* out)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (!out) return alSetError(ctx, AL_INVALID_VALUE);
    ALsource* s = LockedSource(ctx, id);
    if (!s) return alSetError(ctx, AL_INVALID_NAME);
    switch (param) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; break;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; break;
    case AL_PITCH: *out = s->pitch; break;
    // Reports the gain last mixed, not the one last set: after setting 0.5 the old value is
    // returned until aluMixData has run for this source.
    case AL_GAIN: *out = s->currentGain; break;
    case AL_MIN_GAIN: *out = s->minGain; break;
    case AL_MAX_GAIN: *out = s->maxGain; break;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; break;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
    case AL_MAX_DISTANCE: *out = s->maxDistance; break;
    case AL_SEC_OFFSET: *out = static_cast<float>(s->GetSecondsOffset()); break;
    case AL_SAMPLE_OFFSET: *out = static_cast<float>(s->GetSampleOffset()); break;
    case AL_BYTE_OFFSET: *out = 0.0f; break;
    case AL_DOPPLER_SCALE: *out = s->dopplerScale; break;
    default: alSetError(ctx, AL_INVALID_ENUM); break;
    }
}

// ---- sources: state changes ------------------------------------------------------------------

void qfalSourcePlay(uint32_t id)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        switch (s->state) {
        case AL_INITIAL:
        case AL_STOPPED:
        case AL_PAUSED:
            if (s->state == AL_PAUSED) {
                s->state = AL_PLAYING;
                ctx->activeSources.insert(s);
            } else {
                s->state = AL_WAITING;
                s->pendingState = AL_PLAYING;
            }
            // Play overwrites the mask with the context's, so qfalSourceSetListenerMask has to be
            // called after it.
            s->listenerMask = ctx->listenerMask;
            // Lets the mix start the sound part way into a period. If this time is 5 ms past the
            // mixer's timestamp at 48000 Hz, the delay is 240 frames, and in a 480-frame period
            // just the last 240 are filled. It matters only while sampleOffset is 0.
            s->playTimestamp = g_audioTimestamp;
            // Makes the first period start directly at the target gain instead of ramping from
            // gains left over from earlier playback.
            s->firstMix = true;
            s->framesMixed = 0;
            break;
        case AL_WAITING: s->pendingState = AL_PLAYING; break;
        default: break;
        }
    });
}

void qfalSourcePlayv(int n, const uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || !ids) return;
    qfal::lock_guard guard(ctx->lock);           // the whole family changes within one mix cycle
    // Each call takes the lock again on the same thread, which works only because the lock is
    // re-entrant.
    for (int i = 0; i < n; ++i) qfalSourcePlay(ids[i]);
}

// Leaving the active set stops the mixing, and the offset stays so that play goes on from the same
// frame. A waiting source remembers the pause instead and becomes paused, not playing, once its
// data arrives.
void qfalSourcePause(uint32_t id)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        ctx->activeSources.erase(s);
        if (s->state == AL_PLAYING) s->state = AL_PAUSED;
        else if (s->state == AL_WAITING) s->pendingState = AL_PAUSED;
    });
}

void qfalSourcePausev(int n, const uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || !ids) return;
    qfal::lock_guard guard(ctx->lock);           // the whole family changes within one mix cycle
    for (int i = 0; i < n; ++i) qfalSourcePause(ids[i]);
}

void qfalSourceStop(uint32_t id)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        ctx->activeSources.erase(s);
        // A source that is initial or already stopped is skipped, so it is not reported as
        // finished a second time.
        if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_WAITING || s->state == AL_FADING)
            ctx->HandleSourceDeinit(s);
    });
}

void qfalSourceStopv(int n, const uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || !ids) return;
    qfal::lock_guard guard(ctx->lock);           // the whole family changes within one mix cycle
    for (int i = 0; i < n; ++i) qfalSourceStop(ids[i]);
}

// Fades a playing source out over one mix period: aluMixData ramps to the target of 0, then
// aluAdvanceSource sees the gain at 0 and stops it. Waiting, paused or silent sources have nothing
// to ramp and stop at once. *stopped tells which happened; it is left untouched for a source that
// is initial, stopped or already fading, so callers should preset it.
void qfalSourceFade(uint32_t id, bool* stopped)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        if (s->state == AL_WAITING || s->state == AL_PAUSED) {
            ctx->HandleSourceDeinit(s);
            if (stopped) *stopped = true;
        } else if (s->state == AL_PLAYING) {
            if (s->currentGain != 0.0f) {
                s->state = AL_FADING;
                s->targetGain = 0.0f;
                if (stopped) *stopped = false;
            } else {
                ctx->HandleSourceDeinit(s);
                if (stopped) *stopped = true;
            }
        }
    });
}

// The stopped array, when given, needs n entries; each follows the rules of qfalSourceFade.
void qfalSourceFadev(int n, const uint32_t* ids, bool* stopped)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || !ids) return;
    qfal::lock_guard guard(ctx->lock);
    for (int i = 0; i < n; ++i) qfalSourceFade(ids[i], stopped ? &stopped[i] : nullptr);
}

void qfalSourceSetListenerMask(uint32_t id, uint32_t mask)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (ALsource* s = LockedSource(ctx, id)) s->listenerMask = mask;
}

// The common end of playback, whether by stop, fade, end of data or deletion of a buffer. It
// detaches data, queue, bus and family and records the id as finished. Callers usually hold the
// lock already, so it is taken a second time here.
void ALCcontext_struct::HandleSourceDeinit(ALsource* s)
{
    qfal::lock_guard guard(lock);
    if (s->sourceType == AL_STREAMING) {
        // Marking every queued buffer as processed makes FastUnqueue empty the whole queue, which
        // also clears currentBuffer.
        s->processed = s->queued;
        s->FastUnqueue();
        // Must come after FastUnqueue, which still needs bufferQueue to give the blocks back.
        s->ReleaseBufferQueue();
    } else {
        s->currentBuffer = nullptr;
    }
    s->state = AL_STOPPED;
    s->pendingState = 0;
    s->sampleOffset = 0;
    s->fraction = 0;
    // Reset after the streaming test above, which depends on it. A source that is to stream again
    // needs its type and its queue set anew.
    s->sourceType = AL_UNDETERMINED;
    s->bus = nullptr;
    s->SyncTo(s);
    // Followers of this source lose their target too; otherwise they would go on asking a stopped
    // source whether the family is ready.
    for (ALsource* o : s->observers) o->syncTarget = nullptr;
    s->observers.clear();
    activeSources.erase(s);
    // aluAdvanceSource collects these ids under the lock and passes them to the end-of-playback
    // manager after releasing it, so even an explicit stop is reported from there.
    finishedSources.push_back(s->id);
}

// ---- queues --------------------------------------------------------------------------------

void ALsource::FastUnqueue()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    while (processed > 0 && queueHead) {
        ALbuffer* b = queueHead;
        UnlinkFromQueue(this, b);
        if (currentBuffer == b) currentBuffer = nullptr;
        --queued;
        --processed;
        // The buffer is unlinked by now, so the mix no longer reaches it through this source when
        // the block is filled again.
        if (bufferQueue) bufferQueue->ReturnFreeBuffer(b->id);
        if (notify && ctx) ctx->bufferNotifications[id].push_back(b->id);
    }
    // Drops a count left over from a processed number larger than the queue was.
    if (!queueHead) processed = 0;
}

void ALsource::ReleaseBufferQueue()
{
    if (bufferQueue) {
        BufferQueue* q = bufferQueue;
        // Cleared before the flag is raised, so the source no longer refers to the queue once it
        // is marked as released.
        bufferQueue = nullptr;
        q->SetFlag(BufferQueue::FLAG_SOURCE_RELEASED);
    }
}

// Throws away everything decoded but not yet played, both the filled blocks still in the buffer
// queue and those linked to the source, and waits for new data at offset 0. The state from before
// is kept as pending, so a playing source plays on and a paused one stays paused.
void ALsource::InvalidateBuffers()
{
    if (bufferQueue) bufferQueue->ReclaimFilledBuffers();
    processed = queued;
    FastUnqueue();
    sampleOffset = 0;
    fraction = 0;
    // A source already waiting keeps its pending state; storing waiting there would lose what it
    // should become.
    if (state != AL_WAITING) {
        if (ALCcontext_struct* ctx = g_pCurrentContext) ctx->activeSources.erase(this);
        pendingState = state;
        state = AL_WAITING;
    }
}

// Leaves the old family before joining the new one, so a source is registered with one target at a
// time. Passing the source itself as target means leaving only.
void ALsource::SyncTo(ALsource* target)
{
    if (syncTarget) syncTarget->RemoveObserver(this);
    if (target == this) {
        syncTarget = nullptr;
    } else {
        syncTarget = target;
        target->AddObserver(this);
    }
}

// Parks a source that lacks data. aluAdvanceSource moves playing sources alone, so the offset
// stands still until TransitionToPending brings the earlier state back.
void ALsource::TransitionToWaiting()
{
    if (ALCcontext_struct* ctx = g_pCurrentContext) ctx->activeSources.erase(this);
    if (state != AL_WAITING) {
        pendingState = state;
        state = AL_WAITING;
    }
}

void ALsource::TransitionToPending()
{
    // Outside waiting the pending state is normally 0, and taking it over would wipe the real
    // state.
    if (state != AL_WAITING) return;
    state = pendingState;
    pendingState = 0;
    if (state == AL_PLAYING)
        if (ALCcontext_struct* ctx = g_pCurrentContext) ctx->activeSources.insert(this);
}

// Called on the head of a family. If the head and every observer are ready, all waiting members
// resume in this one call; if one is not, the playing and paused members are parked with it, so
// they stay on the same frame. aluMixData runs this through BufferNewData for the members in turn
// before it mixes, so a member that gets its data later in that loop can still release the family
// for the same period. Fading members are left alone.
void ALsource::CheckObservers()
{
    // A member that has not been started yet (initial or stopped) is not ready either,
    // so a family is never released while its play call is still under way.
    auto ready = [](const ALsource* s) { return s->CanSync() && s->state != AL_INITIAL && s->state != AL_STOPPED; };
    bool all = ready(this);
    for (const ALsource* o : observers) all = all && ready(o);
    if (all) {
        TransitionToPending();
        for (ALsource* o : observers) o->TransitionToPending();
        return;
    }
    if (state == AL_PLAYING || state == AL_PAUSED) TransitionToWaiting();
    for (ALsource* o : observers)
        if (o->state == AL_PLAYING || o->state == AL_PAUSED) o->TransitionToWaiting();
}

// Appends buffers to the source's queue in the given order. Unknown ids are skipped without an
// error.
void qfalSourceQueueBuffers(uint32_t id, int n, const uint32_t* ids)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx || !ids) return;
    qfal::lock_guard guard(ctx->lock);
    ALsource* s = LockedSource(ctx, id);
    if (!s) return;
    for (int i = 0; i < n; ++i) {
        ALbuffer* b = ctx->FindBuffer(ids[i]);
        // Linking a buffer a second time would overwrite its links and break the chain, so a
        // repeat is ignored.
        if (!b || IsQueuedOn(s, b)) continue;
        b->queuePrev = s->queueTail;
        b->queueNext = nullptr;
        if (s->queueTail) s->queueTail->queueNext = b;
        else s->queueHead = b;
        s->queueTail = b;
        ++s->queued;
    }
    // Gives a new source, or one whose queue had run dry, something to play; BufferNewData takes
    // this as the sign that waiting can end.
    if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

void qfalSourceUnqueueBuffers(uint32_t id, int n, uint32_t* out)
{
    WithLockedSource(id, [&](ALCcontext_struct* ctx, ALsource* s) {
        // All or nothing: asking for more than has been processed returns no buffers and leaves
        // out untouched. On success out receives the ids oldest first.
        if (n > s->processed || !out) return alSetError(ctx, AL_INVALID_VALUE);
        for (int i = 0; i < n && s->queueHead; ++i) {
            ALbuffer* b = s->queueHead;
            UnlinkFromQueue(s, b);
            out[i] = b->id;
            --s->queued;
            --s->processed;
            if (s->currentBuffer == b) s->currentBuffer = nullptr;
        }
    });
}

void qfalSourceInvalidateBuffers(uint32_t id)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    ALsource* s = LockedSource(ctx, id);
    if (!s) return alSetError(ctx, AL_INVALID_NAME);
    s->InvalidateBuffers();
}

// Runs at the start of each mix period, under the context's lock, for every source that is neither
// initial nor stopped. It moves the decoded blocks into the source's queue and then decides
// whether a waiting source may start.
void ALsource::BufferNewData()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    if (bufferQueue) {
        while (DecodingBuffer* block = bufferQueue->GetFilledBuffer()) {
            // The samples are attached before the buffer is queued, because queueing may make it
            // the current buffer and the mix then reads its frame count and data.
            qfalBufferData(block);
            CHECK_AL("Buffering data", "QFAL/src/ZADeziDU/ALsource", "BufferNewData");
            uint32_t bid = block->GetId();
            qfalSourceQueueBuffers(id, 1, &bid);
            CHECK_AL("Queueing buffer", "QFAL/src/ZADeziDU/ALsource", "BufferNewData");
        }
    }
    // A member of a family never starts by itself; the head decides for all of them.
    if (IsSyncing()) {
        (syncTarget ? syncTarget : this)->CheckObservers();
        return;
    }
    if (state != AL_WAITING) return;
    if (!currentBuffer) {
        // Nothing to play and nothing more to come: the source ends here. Without these flags it
        // keeps waiting for the decoder.
        if (bufferQueue && (bufferQueue->GetFlags() & (BufferQueue::FLAG_END_OF_STREAM | BufferQueue::FLAG_DECODER_DONE)))
            ctx->HandleSourceDeinit(this);
        return;
    }
    state = pendingState;
    pendingState = 0;
    if (state == AL_PLAYING) ctx->activeSources.insert(this);
}

// ---- offsets and loops ---------------------------------------------------------------------

double ALsource::GetSecondsOffset() const
{
    if (!currentBuffer || state == AL_INITIAL || state == AL_STOPPED || state == AL_FADING) return 0.0;
    if (currentBuffer->frequency <= 0) return 0.0;
    // A queued block counts its frames from 0, so its own offset says nothing about the place in
    // the stream. The last waypoint at or before the offset supplies that; the search expects them
    // in rising frame order. With a waypoint at frame 1000 for position 480000, offset 1480 at
    // 48000 Hz gives 480480 / 48000 = 10.01 s.
    if (sourceType != AL_STATIC && currentBuffer->waypoints) {
        const auto& points = *static_cast<const std::vector<DecodingBuffer::Waypoint>*>(currentBuffer->waypoints);
        const DecodingBuffer::Waypoint* best = nullptr;
        for (const auto& w : points)
            if (w.frame <= static_cast<int64_t>(sampleOffset)) best = &w;
        if (best)
            return static_cast<double>(best->position + sampleOffset - best->frame) / currentBuffer->frequency;
    }
    return static_cast<double>(sampleOffset) / currentBuffer->frequency;
}

// Frames within the current buffer, without waypoints. A waiting source reads 0 here, though
// GetSecondsOffset still answers for it while it has a buffer.
uint32_t ALsource::GetSampleOffset() const
{
    return (state == AL_PLAYING || state == AL_PAUSED) ? sampleOffset : 0;
}

void ALsource::SetOffset(int param, double value)
{
    if (!currentBuffer) return;
    double frames = param == AL_SEC_OFFSET ? value * currentBuffer->frequency : value;
    // Compared as doubles before the cast, since the setter admits infinity and values too large
    // for 32 bits. The largest offset is the frame count itself: Resample then produces nothing
    // and aluAdvanceSource moves on to the next buffer or ends the source.
    uint32_t f = frames >= static_cast<double>(currentBuffer->frames) ? currentBuffer->frames
                                                                      : static_cast<uint32_t>(std::max(0.0, frames));
    sampleOffset = std::min(f, currentBuffer->frames);
}

// The buffer's rules, applied to a copy of its section: a voice's loop points must not
// move the loop of other voices playing the same buffer.
void ALsource::SetLoopStart(double seconds)
{
    // The rules need the buffer's rate and length, so without a buffer the call has no effect.
    if (!currentBuffer) return;
    ALbuffer section = {};
    section.frequency = currentBuffer->frequency;
    section.frames = currentBuffer->frames;
    section.loopStart = loopStart;
    section.loopEnd = loopEnd;
    section.SetLoopStart(seconds);
    loopStart = section.loopStart;
}

void ALsource::SetLoopEnd(double seconds)
{
    if (!currentBuffer) return;
    ALbuffer section = {};
    section.frequency = currentBuffer->frequency;
    section.frames = currentBuffer->frames;
    section.loopStart = loopStart;
    section.loopEnd = loopEnd;
    section.SetLoopEnd(seconds);
    loopEnd = section.loopEnd;
}

// ---- per-period gains --------------------------------------------------------------------------

float CalcDistanceAttenuation(int model, float d, float ref, float max, float r)
{
    // Written out because std::clamp is undefined when max is below ref; this form then simply
    // gives max.
    float clamped = std::min(std::max(d, ref), max);
    switch (model) {
    case AL_INVERSE_DISTANCE: {
        float denom = ref + r * (d - ref);
        if (ref <= 0.0f || denom <= 0.0f) return 1.0f;
        // With ref 1 and r 1, a distance of 4 gives 1 / (1 + 3) = 0.25.
        return ref / denom;
    }
    case AL_INVERSE_DISTANCE_CLAMPED: {
        float denom = ref + r * (clamped - ref);
        if (ref <= 0.0f || max < ref || denom <= 0.0f) return 1.0f;
        return ref / denom;
    }
    case AL_LINEAR_DISTANCE:
        if (max == ref) return 1.0f;
        // With ref 1, max 11 and r 1, a distance of 6 gives 1 - 5 / 10 = 0.5. A rolloff above 1
        // can take the result below 0; calcSourceParams then lifts it to minGain.
        return 1.0f - r * (std::min(d, max) - ref) / (max - ref);
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (max < ref || max == ref) return 1.0f;
        return 1.0f - r * (clamped - ref) / (max - ref);
    case AL_EXPONENT_DISTANCE:
        if (d <= 0.0f || ref <= 0.0f) return 1.0f;
        return static_cast<float>(std::pow(static_cast<double>(d / ref), static_cast<double>(-r)));
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (max < ref || clamped <= 0.0f || ref <= 0.0f) return 1.0f;
        return static_cast<float>(std::pow(static_cast<double>(clamped / ref), static_cast<double>(-r)));
    case AL_INVERSE_DISTANCE_CLAMPED_FADE: {
        float denom = ref + r * (clamped - ref);
        if (max <= ref || ref <= 0.0f || denom <= 0.0f) return 1.0f;
        // The fade is 1 at ref and reaches exactly 0 at max, which the plain inverse curve does
        // not. With ref 1, max 10, r 1 and d 5.5 it is 0.5 to the power 0.55, about 0.68, which
        // times 1 / 5.5 makes about 0.12.
        double fade = std::pow(static_cast<double>((max - clamped) / (max - ref)), static_cast<double>(clamped / max));
        return static_cast<float>((ref / denom) * fade);
    }
    case AL_EXPONENT_DISTANCE_CLAMPED_FADE: {
        if (ref <= 0.0f || max <= ref) return 1.0f;
        double base = std::pow(static_cast<double>(clamped / ref), static_cast<double>(-r));
        double fade = std::pow(static_cast<double>((max - clamped) / (max - ref)), static_cast<double>(clamped / max));
        return static_cast<float>(base * fade);
    }
    default: return 1.0f;
    }
}

// Computes one source's channel gains and Doppler factor for a period; aluMixData ramps from the
// previous result to this one. Positions are first expressed in the listener's axes: x to the
// right, y up, z to the back, so a source straight ahead has a negative z.
void ALsource::calcSourceParams(ALCcontext_struct* ctx, ALCdevice_struct* device, float gain, SMixingParams* out,
                                bool panning)
{
    float rel[3], vel[3], dir[3], lvel[3];
    if (!headRelative) {
        float at[3] = {ctx->listenerAt[0], ctx->listenerAt[1], ctx->listenerAt[2]};
        float up[3] = {ctx->listenerUp[0], ctx->listenerUp[1], ctx->listenerUp[2]};
        Normalise(at);
        Normalise(up);
        float right[3] = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2], at[0] * up[1] - at[1] * up[0]};
        // The cross product is shorter than 1 when the listener's at and up vectors are not
        // perpendicular.
        Normalise(right);
        float back[3] = {-at[0], -at[1], -at[2]};
        float p[3] = {position[0] - ctx->listenerPosition[0], position[1] - ctx->listenerPosition[1],
                      position[2] - ctx->listenerPosition[2]};
        auto toAxes = [&](const float* v, float* o) {
            o[0] = Dot(v, right);
            o[1] = Dot(v, up);
            o[2] = Dot(v, back);
        };
        toAxes(p, rel);
        toAxes(velocity, vel);
        toAxes(direction, dir);
        toAxes(ctx->listenerVelocity, lvel);
    } else {
        for (int i = 0; i < 3; ++i) {
            rel[i] = position[i];
            vel[i] = velocity[i];
            dir[i] = direction[i];
            // A head-relative source is already given in the listener's frame, in which the
            // listener does not move.
            lvel[i] = 0.0f;
        }
    }
    float d = std::sqrt(Dot(rel, rel));
    float toListener[3] = {-rel[0], -rel[1], -rel[2]};
    // A source exactly at the listener has no direction to it; the vector stays zero and no
    // division takes place.
    if (d > 0.0f)
        for (float& c : toListener) c /= d;
    Normalise(dir);

    float attenuation = CalcDistanceAttenuation(distanceModel, d, referenceDistance, maxDistance, rolloffFactor);

    // Angle between the source's direction and the line to the listener, 0 to 180 degrees.
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN, hence
    // the clamp.
    float angle = std::acos(std::clamp(Dot(dir, toListener), -1.0f, 1.0f)) * 180.0f / kPi;
    // Full gain inside the inner angle, outer gain beyond the outer one, linear between. With
    // angles 60 and 120 and outer gain 0.2, an angle of 90 gives 1 - 0.8 * 30 / 60 = 0.6.
    float cone;
    if (angle < coneInnerAngle) cone = 1.0f;
    // Equal inner and outer angles leave no span to ramp over (0 / 0): the edge itself
    // takes the outer gain, as every angle beyond it does.
    else if (angle <= coneOuterAngle && coneOuterAngle > coneInnerAngle)
        cone = 1.0f + (coneOuterGain - 1.0f) * (angle - coneInnerAngle) / (coneOuterAngle - coneInnerAngle);
    else cone = coneOuterGain;

    // minGain is a floor under distance, cone and source gain together; the listener's gain is
    // applied afterwards and can still silence the source.
    float g = ctx->listenerGain * std::max(minGain, attenuation * gain * cone);
    int n = device->numChannels;
    for (float& v : out->gains) v = 0.0f;

    // A non-positional source skips Doppler and panning, but g above still contains its distance
    // and cone gains. The 1 is the Doppler factor alone; ResampleStep multiplies in the source's
    // own pitch.
    if (nonPositional) {
        out->pitch = 1.0f;
        for (int j = 0; j < n && j < 9; ++j) out->gains[j] = g;
        return;
    }

    float D = ctx->dopplerFactor * dopplerScale;
    float pitchFactor = 1.0f;
    if (D != 0.0f) {
        float c = ctx->speedOfSound * ctx->dopplerVelocity;
        float L = c / D;
        // Speeds along the line from source to listener. A positive vs is a source coming closer
        // and raises the pitch: at speed of sound 343 and D 1, 34.3 gives 343 / 308.7, about 1.11.
        // A positive vl is a listener moving away and lowers it.
        float vs = Dot(vel, toListener);
        float vl = Dot(lvel, toListener);
        // At vs = L the divisor below is 0 and beyond it negative, so the speeds are held one unit
        // inside that limit: with L at 343, a speed of 400 counts as 342.
        if (vs >= L) vs = L - 1.0f;
        else if (vs <= -L) vs = 1.0f - L;
        if (vl >= L) vl = L - 1.0f;
        else if (vl <= -L) vl = 1.0f - L;
        pitchFactor = (c - D * vl) / (c - D * vs);
    }

    float x = 0.0f, z = 0.0f;
    // Within the reference distance the vector is shorter than 1, so the sound spreads over the
    // channels as it nears the listener instead of jumping from side to side.
    float scale = std::max(d, referenceDistance);
    if (scale > 0.0f) {
        x = rel[0] / scale;
        z = rel[2] / scale;
    }
    float ax = std::fabs(x), az = std::fabs(z);
    // Index of the direction in the 512-entry panning table, clockwise from the front: right is
    // 128, back 256, left 384. It follows ax / (ax + az), not the true angle: 30 degrees to the
    // right gives 47, not 43. The table has to be built with the same mapping.
    int p = 0;
    if (ax + az > 0.0f) p = static_cast<int>(std::floor(ax * 128.0f / (ax + az) + 0.5f));
    if (z > 0.0f) p = 256 - p;
    if (x < 0.0f) p = 512 - p;
    // A source barely left of the front rounds to 0 and becomes 512 above; this wraps it back to
    // 0.
    p = ((p % 512) + 512) % 512;
    if (!panning) {
        for (int j = 0; j < n && j < 9; ++j) out->gains[j] = g;
    } else {
        float Z = std::min(1.0f, std::sqrt(x * x + z * z));
        // Z is the directional share, and the rest goes equally to the n channels at constant
        // total power. At ref 4 with the source 1 to the right, Z is 0.25 and each stereo channel
        // gets 0.75 / 1.414, about 0.53, besides its table share. Height lowers Z as well.
        float base = (1.0f - Z) / std::sqrt(static_cast<float>(n));
        for (int j = 0; j < n && j < 9; ++j) {
            int c = device->channelMap[j];
            // Channel 3 takes the full gain whatever the direction.
            out->gains[j] = c == 3 ? g : g * (device->panningTable[p][c] * Z + base);
        }
    }
    out->pitch = pitchFactor;
}

// Writes gains straight into previous from currentGain and the position alone, leaving out
// distance, cone and Doppler. The position is used as listener-relative, without a change of axes.
// The index steps match those of calcSourceParams and must change together with them, as both read
// the same table.
void ALsource::calcNonAttnSourceParams(ALCcontext_struct* ctx, ALCdevice_struct* device)
{
    previous.pitch = pitch;
    float g = ctx->listenerGain * std::max(currentGain, minGain);
    float pos[3] = {position[0], position[1], position[2]};
    // Distance drops out here, so Z falls below 1 through height alone, or for a source at the
    // origin, which stays zero and is spread evenly.
    Normalise(pos);
    float x = pos[0], z = pos[2];
    float ax = std::fabs(x), az = std::fabs(z);
    int p = 0;
    if (ax + az > 0.0f) p = static_cast<int>(std::floor(ax * 128.0f / (ax + az) + 0.5f));
    if (z > 0.0f) p = 256 - p;
    if (x < 0.0f) p = 512 - p;
    p = ((p % 512) + 512) % 512;
    int n = device->numChannels;
    float Z = std::min(1.0f, std::sqrt(x * x + z * z));
    for (float& v : previous.gains) v = 0.0f;
    for (int j = 0; j < n && j < 9; ++j)
        previous.gains[j] = g * (device->panningTable[p][device->channelMap[j]] * Z + (1.0f - Z) / std::sqrt(static_cast<float>(n)));
}
