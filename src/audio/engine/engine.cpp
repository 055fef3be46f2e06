// The Engine singleton, its start and shut-down (QFAL_Init, QFAL_Quit), the
// engine-wide entry points, the tick with its gain ramps and device changes,
// and the end-of-playback ledger.
//
// Relies on: the core (al_core.h), the mixer (mixer.h), sounds, groups and voices
// (sounds.h), buffer queues and decoding threads (buffer_queue.h, decoding.h).
#include "audio/engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <forward_list>

#include "audio/engine/capture.h"
#include "audio/engine/sync_groups.h"
#include "audio/engine/al_core.h"
#include "audio/engine/buffer_queue.h"
#include "audio/engine/decoding.h"
#include "audio/engine/file_manager.h"
#include "audio/engine/sounds.h"

// Null before Engine::Create and again after Engine::Destroy, which is why the entry points test
// what Engine::Get returns.
Engine* Engine::s_self = nullptr;
std::atomic<EndOfPlaybackManager*> g_EndOfPlaybackManager{nullptr};
// Source ids indexed by a voice's sourceSlot. The array is replaced as a whole when the voice
// count changes, so a slot is only meaningful until then.
uint32_t* g_pAudioSources = nullptr;
int32_t g_falloffmodel = 0;
uint32_t g_GlobalListenerMask = 1;
const float g_Audio_Max_Distance = 100000.0f;

namespace {

// QFAL_Quit and QFAL_EngineSetNumVoices delete as many sources as the engine's voice count says,
// so this must equal the count a new Engine reports.
constexpr int kInitialSources = 128;
constexpr const char* kMainUnit = "QFAL/src/Audio_Main";

qfal_result_t NoEngine() { return qfal::error::set(QFAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n"); }

// Holds pointers it doesn't own; a ramp takes itself off in its destructor. There is no lock, so
// ramps have to be set, updated and destroyed on one thread.
std::forward_list<TimeRampedParamLinear*> s_rampingParams;

void RemoveRamp(TimeRampedParamLinear* ramp) { s_rampingParams.remove(ramp); }

// Indexed by the host's model number, so the order is part of the interface. Audio_GetFallOffModel
// and QFAL_EngineSetFalloffModel both test for 0 to 8 and must change along with the table.
const int kFalloffModels[9] = {0, AL_INVERSE_DISTANCE, AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
                               AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED,
                               AL_INVERSE_DISTANCE_CLAMPED_FADE, AL_EXPONENT_DISTANCE_CLAMPED_FADE};

} // namespace

// ---- DebugSignal -----------------------------------------------------------------------

void DebugSignal::Store(const AudioBuffer& buffer)
{
    int write;
    {
        // The lock covers just the choice of buffer, so the copy doesn't hold up a reader. Acquire
        // hands out the other buffer, which keeps reader and writer apart as long as a single
        // thread calls Store.
        qfal::lock_guard guard(m_lock);
        write = m_write;
    }
    AudioBuffer& target = m_buffers[write];
    target.ExpandToFit(buffer.GetNumChannels(), buffer.GetNumFrames());
    std::memcpy(target.GetData(), buffer.GetData(),
                sizeof(float) * static_cast<size_t>(buffer.GetNumChannels()) * buffer.GetNumFrames());
    qfal::lock_guard guard(m_lock);
    // The buffers swap only while no reader holds one. From m_write 0, Store fills buffer 0 and
    // flips to 1, and Acquire then hands out 0. Until Release, further Stores overwrite buffer 1,
    // so the reader's view stays still and the newest signal wins.
    if (m_acquired < 0) m_write ^= 1;
}

AudioBuffer& DebugSignal::Acquire()
{
    qfal::lock_guard guard(m_lock);
    // The reference stays usable after the lock is gone because m_acquired stops Store from
    // flipping. A second Acquire without a Release gives the same buffer.
    m_acquired = m_write ^ 1;
    return m_buffers[m_acquired];
}

void DebugSignal::Release()
{
    qfal::lock_guard guard(m_lock);
    m_acquired = -1;
}

// ---- Engine ------------------------------------------------------------------------------

bool Engine::Create()
{
    if (s_self) return false;
    s_self = new Engine();
    return true;
}

void Engine::Destroy()
{
    // The destructor runs Deinit while s_self still points at the engine, so Engine::Get keeps
    // working until that is done.
    delete s_self;
    s_self = nullptr;
}

// QFAL_Quit has already called Deinit by this point; a second run is harmless because the pools
// are null by then.
Engine::~Engine() { Deinit(); }

bool Engine::Init()
{
    m_bufferQueuePool = std::make_unique<BufferQueuePool>();
    m_fileManager = std::make_unique<qfal::FileManager>();
    m_decodingPool = std::make_unique<DecodingThreadPool>(THREAD_MODE);
    // The state is 0 when shut down, 1 when suspended and 2 when running. It is set last, once all
    // three members exist.
    m_state.store(2);
    return true;
}

void Engine::Deinit()
{
    // Suspended decoding threads wait to be resumed: ending them without that would hang.
    if (m_decodingPool && m_state.load() == 1) m_decodingPool->ResumeAll();
    // The decoding threads end first, so that none is at work when the file manager and the buffer
    // queues go.
    m_decodingPool.reset();
    m_fileManager.reset();
    m_bufferQueuePool.reset();
    m_state.store(0);
}

void Engine::Suspend()
{
    if (m_state.load() == 1) return;
    // The state changes before the threads are suspended, and Unsuspend resets it after they
    // resume. State 1 thus covers the whole time a thread may be waiting, which Deinit relies on.
    m_state.store(1);
    if (m_decodingPool) m_decodingPool->SuspendAll();
}

void Engine::Unsuspend()
{
    if (m_state.load() != 1) return;
    if (m_decodingPool) m_decodingPool->ResumeAll();
    m_state.store(2);
}

void Engine::SetVoiceCount(uint64_t count)
{
    // The threads quit before the queues are resized, so no task can hold a queue that is being
    // replaced. They start again once the new queues are there.
    if (m_decodingPool) m_decodingPool->Quit();
    if (m_bufferQueuePool) {
        // Small counts get one queue per voice, larger ones fewer: 20 voices give 20 queues, 48
        // give 32, and 128 give 64.
        size_t queues = count < 32 ? count : count < 64 ? 32 : count / 2;
        m_bufferQueuePool->Resize(queues);
    }
    if (m_decodingPool) m_decodingPool->Init();
    m_voiceCount = count;
}

BufferQueue* Engine::GetBufferQueue() { return m_bufferQueuePool ? m_bufferQueuePool->GetQueue() : nullptr; }

void Engine::DelegateDecodingTask(DecodingTask&& task)
{
    if (m_decodingPool) m_decodingPool->DelegateTask(std::move(task));
}

void Engine::PushDecodingTaskMessage(int32_t voiceId, int32_t type, double value)
{
    if (!m_decodingPool) return;
    DecodingTask::Message message{};
    message.type = type;
    // Type 0 carries a yes or no, so any value but 0.0 becomes true; the other types pass the
    // number on as it is.
    if (type == 0) message.flag = value != 0.0;
    else message.value = value;
    m_decodingPool->PushMessage(voiceId, message);
}

// ---- ramps -----------------------------------------------------------------------------------

TimeRampedParamLinear::~TimeRampedParamLinear() { RemoveRamp(this); }

void TimeRampedParamLinear::Set(float value, int32_t milliseconds)
{
    // Removing the ramp first keeps it from being listed twice, and lets an immediate Set cancel a
    // glide that is under way.
    RemoveRamp(this);
    int64_t now = qfal::now_ns();
    if (milliseconds <= 0) {
        m_current = m_target = value;
        m_endTime = now;
        return;
    }
    // Starting from the current value avoids a jump when a ramp is interrupted: a fade from 0 to 1
    // that has reached 0.4 and is sent back to 0 starts at 0.4 with a delta of -0.4.
    m_start = m_current;
    m_target = value;
    m_delta = m_target - m_start;
    m_startTime = now;
    // The cast has to come before the multiplication: 3000 ms is 3,000,000,000 ns, more than 32
    // bits with a sign can hold.
    m_endTime = now + static_cast<int64_t>(milliseconds) * 1000000;
    // Milliseconds is above 0 here, so the division is defined. Keeping the reciprocal lets Update
    // multiply instead of divide.
    m_inverseDuration = 1.0f / (static_cast<float>(milliseconds) * 1000000.0f);
    s_rampingParams.push_front(this);
}

bool TimeRampedParamLinear::Update()
{
    int64_t now = qfal::now_ns();
    if (now < m_endTime) {
        // For a ramp from 1 to 0 over 200 ms, 50 ms in, progress is 0.25 and the value 1 + (-1 *
        // 0.25) = 0.75. The clamp absorbs rounding in the float product.
        float progress = std::clamp(m_inverseDuration * static_cast<float>(now - m_startTime), 0.0f, 1.0f);
        m_current = std::fma(m_delta, progress, m_start);
        return true;
    }
    // Assigning the target ends the ramp on the exact value, with no rounding left over. Returning
    // false gets the ramp taken off the list.
    m_current = m_target;
    return false;
}

void UpdateRampingParams()
{
    // The predicate does the work: it advances each ramp and drops the finished ones in the same
    // pass. Update must not call Set, which would change the list during the walk.
    s_rampingParams.remove_if([](TimeRampedParamLinear* ramp) { return !ramp->Update(); });
}

size_t CountRampingParams(const TimeRampedParamLinear* ramp)
{
    return static_cast<size_t>(std::count(s_rampingParams.begin(), s_rampingParams.end(), ramp));
}

// ---- DeviceListener ----------------------------------------------------------------------------

std::atomic<bool> DeviceListener::s_deviceUnchanged{true};
std::atomic<bool> DeviceListener::s_deviceIsInitial{true};
std::atomic<int64_t> DeviceListener::s_nextMixTime{0};
// The part of a frame left over from the last sync step. It is neither atomic nor locked, so
// GetContextSyncStep belongs to a single thread.
double DeviceListener::s_frameFrac = 0.0;

void DeviceListener::DeviceUpdated()
{
    // The flag is inverted: false means that a change is waiting to be handled.
    s_deviceUnchanged.store(false, std::memory_order_release);
    s_deviceIsInitial.store(false);
}

// Reading and resetting in one exchange means that a change arriving at the same moment isn't
// lost, and that several changes before a tick lead to one restart.
bool DeviceListener::DeviceWasUpdated() { return !s_deviceUnchanged.exchange(true); }

void DeviceListener::FinishedMix(int64_t time, int frames, int sampleRate)
{
    // Whole seconds only: a usual period adds nothing, since the sync step takes the new
    // mix's own frames off the time since this mix ended.
    int64_t seconds = sampleRate > 0 ? static_cast<int64_t>(frames) / sampleRate : 0;
    // The division above is between integers: 480 frames at 48000 Hz add 0 seconds, 96000 frames
    // add 2.
    s_nextMixTime.store(time + seconds * 1000000000);
}

int64_t DeviceListener::GetContextSyncStep(int frames, int sampleRate)
{
    for (;;) {
        // Elapsed time is turned into frames, plus the fraction carried over. With 480 frames at
        // 48000 Hz, 10.5 ms gives 504 and a step of 24, while 8 ms gives 384, so the loop waits.
        // The rate has to be above 0 for the wait to end.
        double elapsed = static_cast<double>(qfal::now_ns() - s_nextMixTime.load()) / 1e9 * sampleRate + s_frameFrac;
        int64_t whole = static_cast<int64_t>(elapsed);
        if (whole - frames >= 0) {
            // Carrying the fraction keeps rounding from adding up: of 504.6 frames, 504 count now
            // and 0.6 is added to the next step.
            s_frameFrac = elapsed - static_cast<double>(whole);
            return whole - frames;
        }
        qfal::thread::sleep(1);
    }
}

// ---- end-of-playback ledger ------------------------------------------------------------------------

size_t EndOfPlaybackManager::TimesFinished(uint32_t source) const
{
    // Counts how often the source waits in m_finished, which is how many of its playbacks are
    // already accounted for. It takes no lock itself, so the caller must hold m_lock.
    return static_cast<size_t>(std::count(m_finished.begin(), m_finished.end(), source));
}

void EndOfPlaybackManager::RegisterPlayback(int32_t slot, int32_t voice, int32_t asset)
{
    if (!g_pAudioSources || slot < 0) return;
    qfal::lock_guard guard(m_lock);
    // A source can be played again before its last ending has been processed, so each one has a
    // queue of playbacks, oldest first.
    m_playbacks[g_pAudioSources[slot]].emplace_back(voice, asset);
}

void EndOfPlaybackManager::RegisterStoppage(int32_t slot)
{
    if (!g_pAudioSources || slot < 0) return;
    qfal::lock_guard guard(m_lock);
    uint32_t source = g_pAudioSources[slot];
    auto& queue = m_playbacks[source];
    // When the source is listed as often as it has playbacks, they have all ended already and this
    // stop is ignored. With one playback queued and one entry listed, 1 >= 1 returns, so the host
    // doesn't get the same ending twice.
    if (TimesFinished(source) >= queue.size()) return;
    // A stop concerns the newest playback; older ones in the queue have given way to it.
    queue.back().FlagAsStopped();
    m_finished.push_back(source);
}

void EndOfPlaybackManager::QueueFinishedSources(std::vector<uint32_t>& sources)
{
    if (sources.empty()) return;
    {
        qfal::lock_guard guard(m_lock);
        for (uint32_t source : sources) {
            // A source that was never registered gets an empty queue here, and the next test, 0 >=
            // 0, skips it.
            auto& queue = m_playbacks[source];
            if (TimesFinished(source) >= queue.size()) continue;
            m_finished.push_back(source);
        }
    }
    // The list is emptied even when entries were skipped, so the caller can fill it again without
    // reporting the same sources twice.
    sources.clear();
}

void EndOfPlaybackManager::ProcessQueue()
{
    qfal::lock_guard guard(m_lock);
    while (!m_finished.empty()) {
        uint32_t source = m_finished.front();
        m_finished.pop_front();
        // Each finished entry releases the oldest playback of its source. If a source played voice
        // 10 and then voice 11 and is listed twice, the events come out as 10, then 11.
        auto& queue = m_playbacks[source];
        if (queue.empty()) continue;
        m_events.push_back(queue.front());
        queue.pop_front();
    }
}

void EndOfPlaybackManager::Reset()
{
    qfal::lock_guard guard(m_lock);
    for (auto& entry : m_playbacks) {
        // Playbacks still outstanding become events marked as stopped, including any that had
        // ended but weren't yet processed. Events already waiting stay in place, so the host hears
        // of all of them.
        for (EndOfPlaybackData& data : entry.second) {
            data.FlagAsStopped();
            m_events.push_back(data);
        }
    }
    m_playbacks.clear();
    m_finished.clear();
}

qfal_result_t QFAL_PopEndOfPlaybackEvent(QFAL_EndOfPlaybackData* out)
{
    if (!out) return qfal::error::null_argument();
    EndOfPlaybackManager* manager = g_EndOfPlaybackManager;
    // An empty queue is the normal end of the host's polling loop, so it gets its own code and no
    // error message.
    if (!manager || manager->GetEventQueue().empty()) return QFAL_EMPTY;
    // This refers to the entry inside the queue, so the fields have to be copied out before
    // pop_front destroys it.
    const EndOfPlaybackData& data = manager->GetEventQueue().front();
    out->voice = data.GetVoiceHandle();
    out->asset = data.GetAssetIndex();
    out->stopped = data.WasStopped();
    manager->GetEventQueue().pop_front();
    return QFAL_SUCCESS;
}

// ---- lifecycle ----------------------------------------------------------------------------------------

qfal_result_t QFAL_Init()
{
    ALCdevice_struct* device = qfalcOpenDevice(nullptr);
    ALCcontext_struct* context = qfalcCreateContext(device, nullptr);
    // The context must be current before sources are generated or the distance model is set, since
    // those calls act on the current context.
    qfalcMakeContextCurrent(context);

    Engine::Create();
    Engine::Get()->Init();
    if (!g_pAudioMixer) g_pAudioMixer = new AudioMixer();
    if (!g_pAudioListener) g_pAudioListener = new CListener();

    // The parentheses fill the array with zeros, so its entries are defined even if generating the
    // sources fails.
    g_pAudioSources = new uint32_t[kInitialSources]();
    qfalGenSources(kInitialSources, g_pAudioSources);
    CHECK_AL("Generating sources", kMainUnit, "QFAL_Init");
    qfalDistanceModel(AL_INVERSE_DISTANCE);
    CHECK_AL("Setting distance model", kMainUnit, "QFAL_Init");

    g_pAudioListener->SetPosition(0, 0, 0);
    // Two vectors, as OpenAL lays them out: the listener looks along +z, and up is +y.
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    g_pAudioListener->SetOrientation(orientation);

    if (CAudioGroup* group = g_AudioGroups.GetGroup(0)) {
        // The sounds of group 0 are prepared once the context exists, and the group's load state
        // changes only after the last one is done.
        for (cAudio_Sound* asset : group->GetAssets())
            if (asset) asset->Prepare();
        group->SetLoadState(2);
    }
    if (!g_EndOfPlaybackManager) g_EndOfPlaybackManager = new EndOfPlaybackManager();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_Quit()
{
    Audio_StopAllVoices();
    // Sync groups stop their sources as they go, so they go while the sources exist.
    if (Engine* engine = Engine::Get()) engine->DestroySyncGroups();
    Audio_CaptureShutdown();

    ALCcontext_struct* context = g_pCurrentContext;
    // The device goes first: its thread must not mix while the rest is taken down.
    if (context && context->device) {
        qfalcCloseDevice(context->device);
        // Clearing the pointer keeps the context's later destruction from reaching a device that
        // is already closed.
        context->device = nullptr;
    }
    if (context) {
        // Sources must let go of their buffer queues before the queue pool goes.
        qfal::lock_guard guard(context->lock);
        for (ALsource* s : context->sources) s->ReleaseBufferQueue();
    }
    Engine* engine = Engine::Get();
    if (engine && g_pAudioSources) {
        // The count comes from the engine, so this has to happen before the engine is destroyed.
        qfalDeleteSources(static_cast<int>(engine->GetVoiceCount()), g_pAudioSources);
        CHECK_AL("Deleting sources", kMainUnit, "QFAL_Quit");
    }
    delete[] g_pAudioSources;
    g_pAudioSources = nullptr;
    if (engine) {
        engine->Deinit();
        Engine::Destroy();
    }

    // The context takes every core buffer with it; the groups and sounds after it find none.
    qfalcMakeContextCurrent(nullptr);
    qfalcDestroyContext(context);
    delete g_pAudioListener;
    g_pAudioListener = nullptr;
    g_AudioGroups.DestroyAll();
    for (CEmitter* emitter : g_Emitters) delete emitter;
    g_Emitters.clear();
    FreeAllSounds();
    Audio_DeleteAllVoices();
    // The exchange makes the global null before the mixer is deleted, so code that loads it from
    // then on finds no mixer.
    delete g_pAudioMixer.exchange(nullptr);
    delete g_EndOfPlaybackManager.exchange(nullptr);
    return QFAL_SUCCESS;
}

void QFAL_ReInit()
{
    ALCcontext_struct* context = g_pCurrentContext;
    if (!context || !context->device) return;
    qfalcCloseDevice(context->device);
    // Detaching the context means it never points at the closed device while a new one is opened.
    // The context itself stays, and its sources with it.
    qfalcSetContextsDevice(context, nullptr);
    ALCdevice_struct* device = qfalcOpenDevice(nullptr);
    qfalcSetContextsDevice(context, device);
    // The new device may differ in sample rate, on which delay lines and filters depend, so the
    // mixer is told its properties last.
    if (AudioMixer* mixer = g_pAudioMixer) mixer->DeviceUpdated(QFAL_DeviceGetProps());
}

qfal_result_t QFAL_Suspend()
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    engine->Suspend();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_Unsuspend()
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    engine->Unsuspend();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_DevicePause()
{
    alcPauseCurrentDevice();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_DeviceResume()
{
    alcResumeCurrentDevice();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineIsAvailable(bool* out)
{
    if (!out) return qfal::error::null_argument();
    *out = true;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineGetNumSources(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    ALCcontext_struct* context = g_pCurrentContext;
    if (!context) return qfal::error::set(QFAL_NOT_INITIALISED, "Audio context has not been initialised\n");
    // The list belongs to the context, so it is read under the context's lock. It holds all the
    // context's sources, not just those in g_pAudioSources.
    qfal::lock_guard guard(context->lock);
    *out = static_cast<int32_t>(context->sources.size());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineSetNumVoices(int32_t count)
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    if (count < 0) count = 0;
    // Setting the same count again must not cut off what is playing, as the steps below stop all
    // voices.
    if (static_cast<uint64_t>(count) == engine->GetVoiceCount()) return QFAL_SUCCESS;
    qfal::log::_prelog(4, "Setting audio channel count to %d\n", count);
    Audio_StopAllVoices();
    // The old count has to be read before SetVoiceCount overwrites it; it tells how many sources
    // the old array holds.
    int old = static_cast<int>(engine->GetVoiceCount());
    engine->SetVoiceCount(static_cast<uint64_t>(count));
    if (g_pAudioSources) {
        qfalDeleteSources(old, g_pAudioSources);
        CHECK_AL("Deleting sources", kMainUnit, "QFAL_EngineSetNumVoices");
        delete[] g_pAudioSources;
        g_pAudioSources = nullptr;
    }
    Audio_DeleteAllVoices();
    // The ledger is keyed by the ids of sources that were just deleted. It is emptied before new
    // sources are made, so that a reused id can't pick up an old playback.
    if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager) manager->Reset();
    // The array keeps at least one entry even for a count of 0, while qfalGenSources is still
    // given the true count.
    g_pAudioSources = new uint32_t[count > 0 ? count : 1]();
    qfalGenSources(count, g_pAudioSources);
    CHECK_AL("Generating sources", kMainUnit, "QFAL_EngineSetNumVoices");
    return QFAL_SUCCESS;
}

int Audio_GetFallOffModel()
{
    if (g_falloffmodel < 0 || g_falloffmodel > 8) {
        qfal::log::_prelog(2, "Audio falloff is an unknown model\n");
        return -1;
    }
    return kFalloffModels[g_falloffmodel];
}

qfal_result_t QFAL_EngineSetFalloffModel(int32_t model)
{
    if (model < 0 || model > 8) return qfal::error::set(QFAL_INVALID_VALUE, "Value does not map to an audio falloff model\n");
    qfalDistanceModel(kFalloffModels[model]);
    CHECK_AL("Setting distance model", kMainUnit, "QFAL_EngineSetFalloffModel");
    g_falloffmodel = model;
    return QFAL_SUCCESS;
}

// ---- debug views ----------------------------------------------------------------------------------------

qfal_result_t QFAL_EngineSetDebugMode(bool on)
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    engine->SetDebugMode(on);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineAcquireDebugSignal(QFAL_DebugSignal* out)
{
    if (!out) return qfal::error::null_argument();
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    if (!engine->GetDebugMode()) return qfal::error::set(QFAL_INVALID_STATE, "Debug mode is not enabled\n");
    AudioBuffer& buffer = engine->AcquireDebugSignal();
    // The host gets a pointer into the acquired buffer, not a copy. It must call
    // QFAL_EngineReleaseDebugSignal when done, or the view stays on the same signal.
    out->samples = buffer.GetData();
    out->frames = buffer.GetNumFrames();
    out->channels = buffer.GetNumChannels();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineReleaseDebugSignal()
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    // Releasing needs debug mode too, so a signal has to be released before the mode is switched
    // off.
    if (!engine->GetDebugMode()) return qfal::error::set(QFAL_INVALID_STATE, "Debug mode is not enabled\n");
    engine->ReleaseDebugSignal();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_EngineGetDebugInfo(QFAL_SourceDebugInfo* out, int32_t* count)
{
    if (!out || !count) return qfal::error::null_argument();
    ALCcontext_struct* context = g_pCurrentContext;
    if (!context) return qfal::error::set(QFAL_NOT_INITIALISED, "The audio context has not been initialised\n");
    qfal::lock_guard guard(context->lock);
    // On entry count is the room in the host's array, on return the number of entries written:
    // room for 10 with 3 sources gives 3, and a negative count gives 0.
    const size_t room = *count > 0 ? static_cast<size_t>(*count) : 0;
    const size_t n = std::min(room, context->sources.size());
    *count = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        const ALsource* s = context->sources[i];
        QFAL_SourceDebugInfo& info = out[i];
        const ALbuffer* b = s->currentBuffer;
        info.sourceId = static_cast<int32_t>(s->id);
        info.bufferId = b ? static_cast<int32_t>(b->id) : -1;
        // The name points into the buffer's own string, so it lasts no longer than that buffer
        // does.
        info.name = b && !b->debugName.empty() ? b->debugName.c_str() : "none";
        info.syncSourceId = s->syncTarget ? static_cast<int32_t>(s->syncTarget->id) : -1;
        info.queued = s->queued;
        // Gain is given as a whole number with 1.0 as 65535; the cast cuts off the rest, so 0.5
        // gives 32767.
        info.gain = static_cast<int32_t>(s->currentGain * 65535.0f);
        info.sampleOffset = s->sampleOffset;
        // The test on frames avoids a division by zero for an empty buffer. An offset of 12000 in
        // 48000 frames gives 0.25.
        info.progress = b && b->frames ? static_cast<float>(s->sampleOffset) / static_cast<float>(b->frames) : 0.0f;
        switch (s->state) {
        case AL_INITIAL: info.state = 0; break;
        case AL_WAITING: info.state = 1; break;
        case AL_PLAYING: info.state = 2; break;
        case AL_PAUSED: info.state = 3; break;
        case AL_FADING: info.state = 4; break;
        case AL_STOPPED: info.state = 5; break;
        default: break;
        }
    }
    return QFAL_SUCCESS;
}

// ---- tick -------------------------------------------------------------------------------------------------

qfal_result_t QFAL_Tick()
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    if (engine->IsSuspended()) return QFAL_SUCCESS;

    // The device is replaced before anything else, so the rest of the tick already works with the
    // new one.
    if (DeviceListener::DeviceWasUpdated()) QFAL_ReInit();
    if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager) manager->ProcessQueue();

    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        int state = 0;
        qfalGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
        CHECK_AL("Getting source state", kMainUnit, "QFAL_Tick");
        // The core stops a source when its sound has run out; this is where the voice learns of it
        // and becomes inactive.
        if (state == AL_STOPPED) Audio_SetNoiseInactive(voice);
    }

    engine->TickSyncGroups();
    int64_t now = qfal::now_ns();
    if (g_mixerTimestamp == 0) g_mixerTimestamp = now;
    g_audioTimestamp = now;

    g_AudioGroups.Update();
    if (g_pAudioListener) g_pAudioListener->Update();

    if (DecodingThreadPool* pool = engine->GetDecodingThreadPool()) {
        // The finished tasks are handed over as unique_ptrs, so they are freed at the end of this
        // block whether they failed or not.
        std::vector<std::unique_ptr<DecodingTask>> completed = pool->GetCompletedTasks();
        for (auto& task : completed) {
            if (task->GetState() != 4) continue;
            qfal::log::_prelog(2, "Error: %s", task->GetError());
            for (CNoise* voice : playingsounds) {
                // The task knows its voice only by id. If the voice has ended or is already
                // stopping, none matches and the failure is merely logged.
                if (voice->active && !voice->stopping && static_cast<int32_t>(voice->voiceId) == task->GetId()) {
                    // The stoppage is registered before the voice goes inactive, while its
                    // sourceSlot is at hand. Should the source be reported as finished later, the
                    // ledger finds it already counted.
                    if (EndOfPlaybackManager* manager = g_EndOfPlaybackManager) manager->RegisterStoppage(voice->sourceSlot);
                    qfalSourceStop(voice->Source());
                    CHECK_AL("Stopping source", kMainUnit, "HandleFailedDecodingTask");
                    Audio_SetNoiseInactive(voice);
                    break;
                }
            }
        }
    }

    // Ramps advance before the gains are sent, so the loop below passes on this tick's values
    // rather than the last one's.
    UpdateRampingParams();

    for (CNoise* voice : playingsounds) {
        // Stopping voices are left out so that the normal gain doesn't override the way they end.
        if (!voice->active || voice->stopping) continue;
        qfalSourcef(voice->Source(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
        CHECK_AL("Setting source gain", kMainUnit, "QFAL_Tick");
    }

    for (CEmitter* emitter : g_Emitters) {
        if (!emitter->active) continue;
        // Position and velocity go to the emitter's stopping voices as well, so a sound that is
        // ending still moves with its emitter.
        for (CNoise* voice : emitter->voices) {
            if (!voice) continue;
            qfalSource3f(voice->Source(), AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
            CHECK_AL("Setting source position", kMainUnit, "QFAL_Tick");
            qfalSource3f(voice->Source(), AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
            CHECK_AL("Setting source velocity", kMainUnit, "QFAL_Tick");
        }
    }
    Audio_UnqueueAllProcessedBuffers();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_SubTick()
{
    Engine* engine = Engine::Get();
    if (!engine) return NoEngine();
    if (engine->IsSuspended()) return QFAL_SUCCESS;
    // Moves the decoding pool along between full ticks, without touching voices, ramps or events.
    if (DecodingThreadPool* pool = engine->GetDecodingThreadPool()) pool->TickAll();
    return QFAL_SUCCESS;
}
