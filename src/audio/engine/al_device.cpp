// Output devices and the context: sample formats, the panning set-up, the null
// device's mixing thread, the default output over the platform, the device and
// context calls, the listener calls and the core's error model.
//
// Relies on: the mix loop (al_mix.cpp), the device listener (engine.h), the
// platform's audio output (platform/os/audio_output.h).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio/engine/al_core.h"
#include "audio/engine/capture.h"
#include "audio/engine/engine.h"
#include "platform/os/audio_output.h"

// Opens the output that plays the mix, computes how a sound's direction is spread over its
// speakers, and holds the current context, its listener state and the error code. qfalcOpenDevice
// builds the default output, sets up panning and starts playback; if an error code turns up along
// the way, it deletes that device and starts a null device instead. Both devices drive the same
// loop: aluMixData fills a block, then aluAdvanceSource moves on by the same number of frames.
// Failures travel through g_ALError rather than return values, so a step's error has to be
// collected with qfalGetError. The listener calls write to the current context under its lock.
std::atomic<ALCcontext_struct*> g_pCurrentContext{nullptr};
// One code for the whole engine: a later error overwrites an earlier one that nobody has read yet.
std::atomic<int32_t> g_ALError{0};

namespace {

using Speaker = SpeakerPosition;

enum Layout { LAYOUT_MONO, LAYOUT_STEREO, LAYOUT_QUAD, LAYOUT_51, LAYOUT_61, LAYOUT_71, LAYOUT_NONE };

// Groups sample formats by speaker arrangement, whatever their sample width. The double and LOKI
// formats are not listed and come out as LAYOUT_NONE, which initPanning handles like stereo and
// ReorderChannels leaves alone.
Layout LayoutOf(int format)
{
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: return LAYOUT_MONO;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32: return LAYOUT_STEREO;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: return LAYOUT_QUAD;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32: return LAYOUT_51;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32: return LAYOUT_61;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32: return LAYOUT_71;
    default: return LAYOUT_NONE;
    }
}

} // namespace

// Samples per frame, with 0 for an unknown format, so a size computed from it becomes 0 as well.
int channelsFromFormat(int format)
{
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT: return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
    case AL_FORMAT_QUAD8_LOKI: case AL_FORMAT_QUAD16_LOKI: return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32: return 6;
    // 6.1 maps seven slots: counted as six, one of them would go unwritten.
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32: return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32: return 8;
    default: return 0;
    }
}

// Bytes of one sample, not of one frame. A frame takes this times channelsFromFormat:
// AL_FORMAT_STEREO16 gives 2 * 2 = 4 bytes.
int bytesFromFormat(int format)
{
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8: case AL_FORMAT_QUAD8_LOKI: return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16: case AL_FORMAT_QUAD16_LOKI: return 2;
    case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT: return 8;
    default: return 0;
    }
}

// ---- device base ------------------------------------------------------------------

ALCdevice_struct::ALCdevice_struct()
{
    // A device built after the initial one joins sources that may already be under way, so its
    // first render has to catch up through Resync.
    needsResync = !DeviceListener::DeviceIsInitial();
}

// Sets which speaker identity each interleaved output slot carries. The slot is the array index
// and the value is the identity, which is also the column in panningTable: in 6.1, slot 4 carries
// identity 6, the back center. Mono and stereo keep the map that initPanning wrote.
void ALCdevice_struct::ReorderChannels()
{
    static const int quad[] = {0, 1, 4, 5};
    static const int c51[] = {0, 1, 2, 3, 4, 5};
    static const int c61[] = {0, 1, 2, 3, 6, 7, 8};
    static const int c71[] = {0, 1, 2, 3, 4, 5, 7, 8};
    switch (LayoutOf(format)) {
    case LAYOUT_QUAD: std::memcpy(channelMap, quad, sizeof(quad)); break;
    case LAYOUT_51: std::memcpy(channelMap, c51, sizeof(c51)); break;
    case LAYOUT_61: std::memcpy(channelMap, c61, sizeof(c61)); break;
    case LAYOUT_71: std::memcpy(channelMap, c71, sizeof(c71)); break;
    default: break;
    }
}

const char* GetConfigValue(const char*, const char*, const char* def) { return def; }
bool ConfigValueExists(const char*, const char*) { return false; }
int GetConfigValueInt(const char*, const char*, int def) { return def; }
float GetConfigValueFloat(const char*, const char*, float def) { return def; }
bool GetConfigValueBool(const char*, const char*, bool def) { return def; }

// Works through the comma-separated items one at a time, so a bad item costs only itself and the
// others still apply. The final sort is needed because initPanning looks for neighbouring speakers
// in ascending order of angle.
void ParseSpeakerLayout(const char* key, const char* text, std::vector<SpeakerPosition>& ring)
{
    static const struct {
        const char* name;
        int identity;
    } kNames[] = {{"front-left", 0}, {"front-right", 1}, {"front-center", 2}, {"back-left", 4},
                  {"back-right", 5}, {"back-center", 6}, {"side-left", 7},    {"side-right", 8}};
    if (text == nullptr || text[0] == '\0') return;
    const std::string layout = text;
    size_t at = 0;
    while (at <= layout.size()) {
        size_t end = layout.find(',', at);
        if (end == std::string::npos) end = layout.size();
        std::string item = layout.substr(at, end - at);
        // Steps past the comma. For the last item, end equals the size, so at becomes size + 1 and
        // the loop ends; a trailing comma gives one more, empty item, which is skipped below.
        at = end + 1;
        const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
        if (first == std::string::npos) continue;
        item = item.substr(first, last - first + 1);
        const size_t equals = item.find('=');
        // With no equals sign, find returned npos and substr takes the whole item as the name.
        std::string name = item.substr(0, equals);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        int identity = -1;
        for (const auto& n : kNames)
            if (name == n.name) identity = n.identity;
        if (identity < 0) {
            qfal::log::_prelog(3, "Unknown speaker for %s: \"%s\"\n", key, name.c_str());
            continue;
        }
        // An item without an equals sign means straight ahead, 0 degrees. strtol skips blanks
        // before the number and stops at the first character that does not belong to it, so "= 30"
        // reads as 30.
        const long angle = equals == std::string::npos ? 0 : std::strtol(item.c_str() + equals + 1, nullptr, 10);
        if (angle < -180 || angle > 180) {
            qfal::log::_prelog(3, "Invalid angle for speaker \"%s\": %ld\n", name.c_str(), angle);
            continue;
        }
        // A known speaker that this ring lacks, such as back-center in stereo, matches nothing and
        // is dropped without a log line.
        for (SpeakerPosition& s : ring)
            if (s.identity == identity) s.degrees = float(angle);
    }
    // By angle, each identity moving with its angle.
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        // Selection sort. The loop bound is written as i + 1 < size because size - 1 would wrap
        // around for the empty mono ring.
        size_t lowest = i;
        for (size_t j = i + 1; j < ring.size(); ++j)
            if (ring[j].degrees < ring[lowest].degrees) lowest = j;
        std::swap(ring[i], ring[lowest]);
    }
}

// Fills channelMap and the 512-direction panningTable from format, so format must be final before
// this runs. Playback must start afterwards, since the render side mixes with these tables. For
// each direction it finds the two ring speakers on either side and splits the sound between them
// at constant power.
void ALCdevice_struct::initPanning()
{
    // Nothing configures these (the lookups answer their defaults): the built-in rings apply.
    const char* layoutText = GetConfigValue(nullptr, "layout", "");
    GetConfigValueBool(nullptr, "stereodup", false);
    GetConfigValueBool(nullptr, "scalemix", false);
    std::vector<Speaker> ring;
    std::vector<int> map;
    Layout layout = LayoutOf(format);
    // The map holds every identity the format carries and sets the channel count; the ring holds
    // the speakers that take part in panning, by ascending angle. Identity 3 is in the larger maps
    // but in no ring, so its column in the table stays 0.
    switch (layout) {
    case LAYOUT_MONO: map = {2}; break;
    case LAYOUT_STEREO: map = {0, 1}; ring = {{0, -90}, {1, 90}}; break;
    case LAYOUT_QUAD: map = {4, 0, 1, 5}; ring = {{4, -135}, {0, -45}, {1, 45}, {5, 135}}; break;
    case LAYOUT_51: map = {4, 0, 2, 1, 5, 3}; ring = {{4, -110}, {0, -30}, {2, 0}, {1, 30}, {5, 110}}; break;
    case LAYOUT_61:
        // Seven slots for a seven-channel format: six ring speakers plus the LFE.
        map = {7, 0, 2, 1, 8, 6, 3};
        ring = {{7, -90}, {0, -30}, {2, 0}, {1, 30}, {8, 90}, {6, 180}};
        break;
    case LAYOUT_71:
        map = {4, 7, 0, 2, 1, 8, 5, 3};
        ring = {{4, -150}, {7, -90}, {0, -30}, {2, 0}, {1, 30}, {8, 90}, {5, 150}};
        break;
    default: map = {0, 1}; ring = {{0, -90}, {1, 90}}; break;
    }
    ParseSpeakerLayout("layout", layoutText, ring);
    // Replaces whatever count the device had. The map must therefore be as long as the format has
    // channels, or frames would be laid out with the wrong stride.
    numChannels = static_cast<int32_t>(map.size());
    // Clears all nine slots first, so those beyond numChannels hold 0 rather than values from an
    // earlier layout.
    std::memset(channelMap, 0, sizeof(channelMap));
    for (size_t i = 0; i < map.size(); ++i) channelMap[i] = map[i];

    std::vector<float> angles;
    for (const Speaker& s : ring) angles.push_back(s.degrees * kPi / 180.0f);

    for (int p = 0; p < 512; ++p) {
        float* row = panningTable[p];
        for (int c = 0; c < 9; ++c) row[c] = 0.0f;
        // Mono has an empty ring, so it must leave here: further down, ring.size() - 1 would wrap
        // around and angles[0] would not exist.
        if (layout == LAYOUT_MONO) {
            row[2] = 1.0f;
            continue;
        }
        // Each run of 128 entries covers a quarter turn: 0 to 90 degrees, 90 to 180, -180 to -90,
        // then -90 to 0. Within a quarter the index splits 128 between the two axes, and the
        // arctangent of their ratio gives the angle: p = 64 gives atan(64 / 64) = 45 degrees, p =
        // 320 gives 45 - 180 = -135. The divisor is at least 1 in each branch.
        float theta;
        float fp = static_cast<float>(p);
        if (p < 128) theta = std::atan(fp / (128.0f - fp));
        else if (p < 256) theta = kPi / 2.0f + std::atan((fp - 128.0f) / (256.0f - fp));
        else if (p < 384) theta = std::atan((fp - 256.0f) / (384.0f - fp)) - kPi;
        else theta = std::atan((fp - 384.0f) / (512.0f - fp)) - kPi / 2.0f;

        bool placed = false;
        for (size_t s = 0; s + 1 < ring.size(); ++s) {
            // Half-open, so a direction exactly on a speaker belongs to one pair only. Two
            // speakers at the same angle can't match, which keeps the division below from dividing
            // by zero.
            if (angles[s] <= theta && theta < angles[s + 1]) {
                // Maps the position between the two speakers to 0 to 90 degrees, so the squares of
                // the cosine and sine gains add up to 1 and loudness holds across the gap. In
                // stereo, straight ahead gives 45 degrees and 0.707 on each side; a source at 45
                // degrees right gives 67.5, so 0.383 left and 0.924 right.
                float alpha = (theta - angles[s]) * (kPi / 2.0f) / (angles[s + 1] - angles[s]);
                row[ring[s].identity] = std::cos(alpha);
                row[ring[s + 1].identity] = std::sin(alpha);
                placed = true;
                break;
            }
        }
        // The direction lies in the gap behind the listener, between the last speaker and the
        // first. Angles below the first get a full turn added so that they follow the last one. In
        // stereo, -135 becomes 225, alpha is (225 - 90) * 90 / 180 = 67.5 degrees, and the gains
        // are 0.383 right and 0.924 left.
        if (!placed) {
            size_t last = ring.size() - 1;
            if (theta < angles[0]) theta += 2.0f * kPi;
            float alpha = (theta - angles[last]) * (kPi / 2.0f) / (angles[0] + 2.0f * kPi - angles[last]);
            row[ring[last].identity] = std::cos(alpha);
            row[ring[0].identity] = std::sin(alpha);
        }
    }
    // Must come last: it overwrites the slot order written above for quad and larger layouts. The
    // call is virtual, so a device can supply its own order; the identities have to stay the same
    // set, as numChannels is already fixed.
    ReorderChannels();
}

// Moves the sources forward by the step the device listener reports, without mixing those frames.
// It acts once per device: the flag is cleared even when the step is zero or negative, and later
// calls return at once.
void ALCdevice_struct::Resync(int frames)
{
    if (!needsResync) return;
    int64_t step = DeviceListener::GetContextSyncStep(frames, static_cast<int>(frequency));
    if (step > 0) aluAdvanceSource(this, static_cast<int>(step));
    needsResync = false;
}

// ---- null device --------------------------------------------------------------------

ALCdevice_null::~ALCdevice_null()
{
    // The thread writes into block while it mixes, so the block may be freed only after the join.
    thread.join();
    qfal::free(block);
}

void ALCdevice_null::startPlayback()
{
    // Starting twice must not launch a second thread, since both would mix into the same block and
    // advance the sources twice.
    if (thread.joinable()) return;
    thread.start(ThreadFn, this);
}

void ALCdevice_null::stopPlayback() { thread.join(); }

// Paces mixing by the clock, as no hardware asks for samples. It compares the frames due since
// start with the block size, sleeps a millisecond while less than a block is due, and otherwise
// mixes whole blocks.
void ALCdevice_null::ThreadFn(void* arg)
{
    auto* self = static_cast<ALCdevice_null*>(arg);
    int channels = channelsFromFormat(self->format);
    int bytes = bytesFromFormat(self->format);
    // Allocated on the first run and kept across stop and start. With the default format this is
    // 1600 * 2 * 2 = 6400 bytes.
    if (!self->block) self->block = qfal::malloc(static_cast<size_t>(self->updateSize) * channels * bytes);
    int64_t start = qfal::now_ns();
    // The length of one block, cut to whole microseconds: 1600 frames at 48000 Hz give 33333000
    // ns.
    int64_t blockNs = static_cast<int64_t>(static_cast<double>(self->updateSize) / self->frequency * 1000000.0) * 1000;
    while (!self->thread.stop_requested()) {
        int64_t available = static_cast<int64_t>((qfal::now_ns() - start) / 1e9 * self->frequency);
        if (available < static_cast<int64_t>(self->updateSize)) {
            qfal::thread::sleep(1);
            continue;
        }
        // Catches up after a long sleep: 110 ms at 48000 Hz makes 5280 frames due, so three blocks
        // of 1600 are mixed back to back. The remaining 480 stay due, because start moves on by
        // the blocks mixed and not to the current time. A stop request is seen once this loop
        // ends.
        while (available >= static_cast<int64_t>(self->updateSize)) {
            aluMixData(self, self->block, static_cast<int>(self->updateSize), true);
            aluAdvanceSource(self, static_cast<int>(self->updateSize));
            start += blockNs;
            available -= self->updateSize;
        }
    }
}

// ---- default output ------------------------------------------------------------------

ALCdevice_output::ALCdevice_output()
{
    if (InitOutput()) return;
    Deinit();
    // A constructor can't return a failure, so the code is left in g_ALError, where
    // qfalcOpenDevice collects it straight after construction.
    g_ALError = AL_INVALID_OPERATION;
}

ALCdevice_output::~ALCdevice_output() { Deinit(); }

// Asks the platform for its default format, opens an output with it and derives format and
// frequency from the result. On failure it returns false with no flag set. It opens but does not
// start the output, which leaves time for initPanning.
bool ALCdevice_output::InitOutput()
{
    AudioOutputFormat wanted{};
    const char* reason = nullptr;
    if (!AudioOutput_QueryDefault(&wanted, &reason)) {
        qfal::log::_prelog(2, "Error: Failed to find audio output component\n");
        if (reason) qfal::log::_prelog(5, "%s\n", reason);
        return false;
    }
    int n = wanted.channels;
    // These are the counts that have a speaker layout here. For another, such as 3, the request
    // itself is changed to 2 as well, so that the output is opened with the channel count the mix
    // will write.
    if (n != 1 && n != 2 && n != 4 && n != 6 && n != 7 && n != 8) {
        qfal::log::_prelog(3, "Warning: Audio output channel count (%d) is unsupported - defaulting to a stereo mix\n", n);
        n = 2;
        wanted.channels = 2;
    }
    AudioOutputFormat obtained{};
    // An output that goes away is a device change: the next tick reopens the default.
    AudioOutput_SetLostCallback(DeviceListener::DeviceUpdated);
    // The platform keeps this pointer for its callback, so the object must stay alive and in place
    // until the handle is closed in Deinit.
    handle = static_cast<int32_t>(AudioOutput_Open(wanted, RenderCallback, this, &obtained, &reason));
    if (handle == 0) {
        qfal::log::_prelog(2, "Error: Failed to create audio output unit [%d]\n", -1);
        if (reason) qfal::log::_prelog(5, "%s\n", reason);
        return false;
    }
    flags |= 1 | 2;
    // The callback receives a float buffer, so each choice is a 4-byte format with exactly n
    // channels.
    switch (n) {
    case 1: format = AL_FORMAT_MONO_FLOAT32; break;
    case 2: format = AL_FORMAT_STEREO_FLOAT32; break;
    case 4: format = AL_FORMAT_QUAD32; break;
    case 6: format = AL_FORMAT_51CHN32; break;
    case 7: format = AL_FORMAT_61CHN32; break;
    default: format = AL_FORMAT_71CHN32; break;
    }
    // The rate comes from what the platform granted, not from what was asked for.
    frequency = static_cast<uint32_t>(obtained.frequency);
    numChannels = n;
    return true;
}

// Undoes the steps in reverse, each guarded by its flag: stop, then close. After a failed open no
// flag is set and it does nothing; a second call does nothing either, so both the constructor and
// the destructor can use it.
void ALCdevice_output::Deinit()
{
    if (flags & 4) {
        AudioOutput_Stop(static_cast<uint32_t>(handle));
        flags &= ~4u;
    }
    flags &= ~2u;
    if (flags & 1) {
        AudioOutput_Close(static_cast<uint32_t>(handle));
        handle = 0;
        flags &= ~1u;
    }
}

// Also serves as resume. A refused start is logged and sets no error code, so the opening code
// learns of a failed device from the constructor's error instead.
void ALCdevice_output::startPlayback()
{
    if (flags & 4) {
        qfal::log::_prelog(3, "Warning: Audio output start request rejected - device is already active\n");
        return;
    }
    if (!IsInitialised()) {
        qfal::log::_prelog(3, "Warning: Audio output start request rejected - device has not been initialised\n");
        return;
    }
    AudioOutput_Start(static_cast<uint32_t>(handle));
    flags |= 4;
}

// Also serves as pause: it clears just the started bit, so the handle stays open and startPlayback
// can go on with it.
void ALCdevice_output::stopPlayback()
{
    if (!(flags & 4)) {
        qfal::log::_prelog(3, "Warning: Audio output stop request rejected - device is already inactive\n");
        return;
    }
    if (!(flags & 2)) {
        qfal::log::_prelog(3, "Warning: Audio output stop request rejected - device has not been initialised\n");
        return;
    }
    AudioOutput_Stop(static_cast<uint32_t>(handle));
    flags &= ~4u;
}

// Runs when the platform wants frames; arg is the device pointer given to AudioOutput_Open. Resync
// comes first so that a replacement device's first block is already mixed from the caught-up
// positions.
void ALCdevice_output::RenderCallback(void* arg, float* out, int frames)
{
    auto* self = static_cast<ALCdevice_output*>(arg);
    self->Resync(frames);
    aluMixData(self, out, frames, true);
    aluAdvanceSource(self, frames);
}

// ---- device and context calls ----------------------------------------------------------

ALCdevice_struct* qfalcOpenDevice(const char*)
{
    // The name passed in is ignored; the default output is opened whatever it says.
    ALCdevice_struct* device = new ALCdevice_output();
    // qfalGetError clears the code as it reads it, so each step's result is added to failed with
    // OR. After a failure the remaining steps still run: startPlayback then logs a warning and
    // returns, and the device is replaced below.
    int failed = qfalGetError();
    device->openPlayback("null");
    failed |= qfalGetError();
    device->initPanning();
    failed |= qfalGetError();
    device->resetPlayback();
    failed |= qfalGetError();
    device->startPlayback();
    failed |= qfalGetError();
    if (failed) {
        delete device;
        qfal::log::_prelog(3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
        qfal::log::_prelog(3, "Note: No audio will be heard.\n");
        device = new ALCdevice_null();
        device->openPlayback("null");
        device->initPanning();
        device->resetPlayback();
        device->startPlayback();
    }
    return device;
}

int qfalcCloseDevice(ALCdevice_struct* device)
{
    if (!device) return 0;
    // Stopped before deletion, while the derived object is still whole. For a default output that
    // is already paused, this logs a warning and changes nothing; the destructor then closes the
    // handle.
    device->stopPlayback();
    device->closePlayback();
    delete device;
    return 1;
}

ALCcontext_struct* qfalcCreateContext(ALCdevice_struct* device, const int*)
{
    auto* context = new ALCcontext_struct();
    // The context borrows the device. Its destructor does not close it, so the caller must do so
    // separately.
    context->device = device;
    return context;
}

int qfalcMakeContextCurrent(ALCcontext_struct* context)
{
    g_pCurrentContext = context;
    return 1;
}

ALCcontext_struct* qfalcGetCurrentContext() { return g_pCurrentContext; }

// Leaves g_pCurrentContext as it is, so a context that is current must be replaced there before it
// is destroyed.
void qfalcDestroyContext(ALCcontext_struct* context) { delete context; }

ALCdevice_struct* qfalcGetContextsDevice(ALCcontext_struct* context) { return context ? context->device : nullptr; }

void qfalcSetContextsDevice(ALCcontext_struct* context, ALCdevice_struct* device)
{
    // Swaps the pointer and nothing else: the old device is neither stopped nor deleted, and
    // remains the caller's to close.
    if (context) context->device = device;
}

void qfalcSetListenerMask(uint32_t mask)
{
    if (ALCcontext_struct* ctx = g_pCurrentContext) ctx->listenerMask = mask;
}

void alcPauseCurrentDevice()
{
    // Loads the atomic once, so the null check and the use below see the same context even if
    // another thread changes it in between.
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (ctx && ctx->device) ctx->device->pausePlayback();
}

void alcResumeCurrentDevice()
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (ctx && ctx->device) ctx->device->resumePlayback();
}

int qfalcGetError(ALCdevice_struct* device) { return device ? device->lastError : 0; }

void qfalcGetIntegerv(ALCdevice_struct* device, int param, int size, int* out)
{
    if (param == ALC_CAPTURE_SAMPLES) {
        if (size > 0 && out && device) *out = device->getRecordingDataLen();
        return;
    }
    qfal::log::_prelog(1, "ZADeziDu qfalcGetIntegerv currently does not support parameter %d\n", param);
}

// For the capture specifier, a null device asks for the list of capture devices, while a real
// device has no name to give and gets null.
const char* qfalcGetString(ALCdevice_struct* device, int param)
{
    if (param == ALC_DEVICE_SPECIFIER) return device ? "ZADeziDU Device" : nullptr;
    if (param == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device) {
            qfal::log::_prelog(1, "ZADeziDu qfalcGetString currently does not support getting the name of a device\n");
            return nullptr;
        }
        return qfalcGetCaptureDeviceList();
    }
    qfal::log::_prelog(1, "ZADeziDu qfalcGetString currently does not support parameter %d\n", param);
    return nullptr;
}

// Live and released sources sit in separate lists, and a source must be in just one of them or it
// would be deleted twice. Sample data is freed only for buffers that own it; the rest point at
// memory that belongs to someone else.
ALCcontext_struct::~ALCcontext_struct()
{
    for (ALsource* s : sources) delete s;
    for (ALsource* s : freeSources) delete s;
    ALbuffer* b = buffersHead;
    while (b) {
        // Read before the delete, as the link lives inside the buffer being deleted.
        ALbuffer* next = b->next;
        if (b->ownsData) qfal::free(const_cast<void*>(b->data));
        delete b;
        b = next;
    }
}

ALsource* ALCcontext_struct::FindSource(uint32_t id)
{
    for (ALsource* s : sources)
        if (s->id == id) return s;
    return nullptr;
}

ALbuffer* ALCcontext_struct::FindBuffer(uint32_t id)
{
    // Buffer ids start at 1, so 0 means no buffer and needs no search.
    if (id == 0) return nullptr;
    for (ALbuffer* b = buffersHead; b; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

// ---- errors and listener -----------------------------------------------------------------

void alSetError(ALCcontext_struct* context, int32_t code)
{
    // With a null context the code still reaches g_ALError, which is the one qfalGetError reads.
    if (context) context->lastError = code;
    g_ALError = code;
}

int qfalGetError()
{
    // Reads and clears in one atomic step, so an error set by another thread is either returned
    // now or kept for the next call, not lost between the two.
    return g_ALError.exchange(0);
}

const char* qfalGetString(int code)
{
    switch (code) {
    case AL_NO_ERROR: return "No error";
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
    }
}

void qfalListenerf(int param, float value)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (param != AL_GAIN) return alSetError(ctx, AL_INVALID_ENUM);
    // Written as a negated comparison so that NaN is rejected along with negative gains; value < 0
    // would let NaN through.
    if (!(value >= 0.0f)) return alSetError(ctx, AL_INVALID_VALUE);
    ctx->listenerGain = value;
}

void qfalListener3f(int param, float x, float y, float z)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    float* target = param == AL_POSITION ? ctx->listenerPosition : param == AL_VELOCITY ? ctx->listenerVelocity : nullptr;
    // Nothing has been written yet at this point, so an unknown parameter leaves the listener
    // unchanged.
    if (!target) return alSetError(ctx, AL_INVALID_ENUM);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void qfalListenerfv(int param, const float* values)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    if (!values) return alSetError(ctx, AL_INVALID_VALUE);
    switch (param) {
    case AL_POSITION:
    case AL_VELOCITY: qfalListener3f(param, values[0], values[1], values[2]); break;
    case AL_GAIN: qfalListenerf(param, values[0]); break;
    // Takes six floats, the forward vector first and then up: 0, 0, -1, 0, 1, 0 gives the default
    // orientation.
    case AL_ORIENTATION:
        for (int i = 0; i < 3; ++i) {
            ctx->listenerAt[i] = values[i];
            ctx->listenerUp[i] = values[3 + i];
        }
        break;
    default: alSetError(ctx, AL_INVALID_ENUM); break;
    }
}

void qfalDistanceModel(int model)
{
    ALCcontext_struct* ctx = g_pCurrentContext;
    if (!ctx) return;
    qfal::lock_guard guard(ctx->lock);
    // The models run without a gap from 0xD001 to 0xD008, so a range check covers them, and 0 is
    // accepted besides. A new model has to extend the range at its end or it will be refused here.
    if (model != 0 && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED_FADE))
        return alSetError(ctx, AL_INVALID_VALUE);
    ctx->distanceModel = model;
}
