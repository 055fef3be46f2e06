// The audio layer's life: guard, check policy, host services, start-up and shut-down,
// the tick and the asynchronous audio events.
#include "audio/audio_main.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/audio_bus.h"
#include "audio/audio_load.h"
#include "audio/audio_sounds.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/threads.h"
#include "data/async_events.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "script/code_error.h"

// Connects the runner to the sound engine: it installs allocation, file, log, mutex and thread
// callbacks, starts and stops the engine, and turns its results into script events. Audio_Init
// hands over the callbacks before QFAL_Init and then sets g_AudioState to 1, the value
// Audio_Running demands of guarded entries. Audio_Tick advances the engine first and then empties
// its playback, queue, group and recording results into maps posted as asynchronous events. Engine
// results are judged by CheckQFAL, where g_fAudioThrowOnError picks between QFError and a warning
// for the more serious codes. Audio_Quit releases what is left and sets the state to 2.
bool g_fNoAudio = false;
// Goes to 1 in Audio_Init and to 2 in Audio_Quit. Audio_Running lets calls through at 1 alone;
// Audio_Quit and Audio_BusDestroy also test for 2 themselves, so that work after shut-down causes
// no warning.
int32_t g_AudioState = 0;
bool g_fAudioThrowOnError = true;

namespace {

// ---------------------------------------------------------------- host services

void* Audio_HostAlloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, true); }
// The engine passes the alignment first, the memory manager takes the size first. Both are size_t,
// so swapped arguments would compile without complaint.
void* Audio_HostAllocAligned(size_t alignment, size_t size)
{
    return MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, true);
}
void Audio_HostFree(void* p) { MemoryManager::Free(p, false); }

// The opened file reaches the engine only through onLoaded, which runs before this returns; the
// return value says just 0 for opened or -1 for not. A null path takes the same onError route as a
// file that cannot be opened.
int _fopen_qfal(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError)
{
    FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file != nullptr) {
        if (onLoaded != nullptr) onLoaded(file, user);
        return 0;
    }
    if (onError != nullptr) onError(user);
    return -1;
}
int _fclose_qfal(void* file) { return std::fclose(static_cast<FILE*>(file)); }
size_t _fread_qfal(void* buffer, size_t size, size_t count, void* file)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}
int _fseek_qfal(void* file, int64_t offset, int whence) { return fseeko(static_cast<FILE*>(file), offset, whence); }
int64_t _ftell_qfal(void* file) { return ftello(static_cast<FILE*>(file)); }

void Audio_HostLog(int level, const char* text)
{
    if (text == nullptr) return;
    // Levels 2 and 3 become runtime warnings, the rest goes to the debug console. The text is
    // passed as an argument to "%s" so that a percent sign in it is not read as a conversion.
    if (level == 2 || level == 3) QFWarning("%s", text);
    else dbg_csol->Output("%s", text);
}

void* Audio_HostMutexCreate() { return new Mutex(""); }
void Audio_HostMutexDestroy(void* handle) { delete static_cast<Mutex*>(handle); }
void Audio_HostMutexLock(void* handle) { static_cast<Mutex*>(handle)->Lock(); }
void Audio_HostMutexUnlock(void* handle) { static_cast<Mutex*>(handle)->Unlock(); }

// Carries the engine's function and argument over to the new thread. It lives on the heap because
// Audio_HostThreadCreate may return before the thread has read it; once the thread runs,
// Audio_HostThreadEntry owns it.
struct ThreadStart {
    qfal_thread_fn function;
    void* argument;
};

int Audio_HostThreadEntry(void* record)
{
    auto* start = static_cast<ThreadStart*>(record);
    // Both fields are copied out and the record is deleted before the call, since the engine's
    // function may run for as long as the thread lives.
    const qfal_thread_fn function = start->function;
    void* argument = start->argument;
    delete start;
    function(argument);
    return 0;
}

// The thread object's term mutex guards its stop flag (m_quitRequested).
void Audio_HostThreadCreate(void** slot, qfal_thread_fn function, void* argument)
{
    auto* start = new ThreadStart{function, argument};
    auto* thread = new CThread();
    // The mutex, the cleared flag and the engine's slot are all in place before Start, because the
    // new thread may ask Audio_HostThreadStopRequested about its handle as soon as it runs.
    thread->m_pTermMutex = new Mutex("TermMutex");
    thread->m_quitRequested = false;
    *slot = thread;
    // A thread that did not start never reaches Audio_HostThreadEntry, so the record must be freed
    // here.
    if (!thread->Start(Audio_HostThreadEntry, start, "qfal")) delete start;
}

void Audio_HostThreadJoin(void* handle)
{
    auto* thread = static_cast<CThread*>(handle);
    if (thread == nullptr) return;
    CThread::QuitAndDelete(thread);
}

void Audio_HostThreadSleep(uint32_t milliseconds) { CThread::Sleep(milliseconds); }

bool Audio_HostThreadStopRequested(void* handle)
{
    auto* thread = static_cast<CThread*>(handle);
    thread->m_pTermMutex->Lock();
    const bool stop = thread->m_quitRequested;
    thread->m_pTermMutex->Unlock();
    return stop;
}

// These tables are filled by position, so the order has to match the fields of the engine's
// structs.
constexpr qfal_alloc_fns_t kAllocFns = {Audio_HostAlloc, Audio_HostAllocAligned, Audio_HostFree};
constexpr qfal_fs_fns_t kFileFns = {_fopen_qfal, _fclose_qfal, _fread_qfal, _fseek_qfal, _ftell_qfal};
constexpr qfal_log_fns_t kLogFns = {Audio_HostLog};
constexpr qfal_mutex_fns_t kMutexFns = {Audio_HostMutexCreate, Audio_HostMutexDestroy, Audio_HostMutexLock,
                                        Audio_HostMutexUnlock};
constexpr qfal_thrd_fns_t kThreadFns = {Audio_HostThreadCreate, Audio_HostThreadJoin, Audio_HostThreadSleep,
                                        Audio_HostThreadStopRequested};

// ---------------------------------------------------------------- reports

void ReportErrorText(const char* text)
{
    // The text is already formatted, hence "%s" in both branches. The flag is read at each report,
    // so Audio_ThrowOnError takes effect from the next error on.
    if (g_fAudioThrowOnError) QFError("%s", text);
    else QFWarning("Error: %s", text);
}

void PostMap(int32_t event, const DsMapEntry* entries, int count)
{
    CreateAsynEventWithDSMap(CreateDsMap(count, entries), event);
}

// ---------------------------------------------------------------- tick steps

// Pops an engine queue until it answers 8 (empty); any other failure is reported and
// ends the loop for this tick.
template <class T, class Pop, class Use>
void Drain(Pop pop, Use use)
{
    for (;;) {
        // A fresh, zeroed item for each round, so nothing of the previous record can carry over
        // into the next.
        T item{};
        const qfal_result_t result = pop(&item);
        if (result != QFAL_SUCCESS) {
            if (result != QFAL_EMPTY) CheckQFAL(result);
            return;
        }
        use(item);
    }
}

void Audio_GenerateEndOfPlaybackEvents()
{
    if (!Audio_Running("Audio_GenerateEndOfPlaybackEvents")) return;
    Drain<QFAL_EndOfPlaybackData>(QFAL_PopEndOfPlaybackEvent, [](const QFAL_EndOfPlaybackData& record) {
        // An entry is key, number, text: numeric entries leave the text null, and text entries put
        // 0.0 in the number's place.
        const DsMapEntry entries[] = {{"sound_id", double(record.voice), nullptr},
                                      {"asset_id", double(record.asset), nullptr},
                                      {"was_stopped", record.stopped ? 1.0 : 0.0, nullptr}};
        PostMap(EVENT_ASYNC_AUDIO_PLAYBACK, entries, 3);
    });
}

// The group files the engine no longer reads.
void FreeUnloadedGroupFiles()
{
    // These blocks are the files Audio_ProcessGroupRequests gave to QFAL_GroupLoad. The engine
    // held them from then on, and popping one hands the duty to free it back. There is no
    // Audio_Running guard, since Audio_Quit drains this queue after QFAL_Quit.
    Drain<const void*>(QFAL_GroupPopUnloadQueue, [](const void* block) { MemoryManager::Free(block, false); });
}

void Audio_TickGroups()
{
    if (!Audio_Running("Audio_TickGroups")) return;
    // Waiting requests go to the engine before the load queue is read, so a group that is ready at
    // once can be announced in this same tick.
    Audio_ProcessGroupRequests();
    Drain<int32_t>(QFAL_GroupPopLoadQueue, [](int32_t group) {
        const DsMapEntry entries[] = {{"type", 0.0, "audiogroup_load"}, {"group_id", double(group), nullptr}};
        PostMap(EVENT_ASYNC_AUDIO_GROUP, entries, 2);
    });
    FreeUnloadedGroupFiles();
}

}  // namespace

// ---------------------------------------------------------------- guard and policy

bool Audio_Running(const char* entry)
{
    if (g_fNoAudio) return false;
    if (g_AudioState != 1) {
        QFWarning("Warning: Prevented call into an uninitialised qfal from %s\n", entry);
        return false;
    }
    return true;
}

qfal_result_t CheckQFAL(qfal_result_t code)
{
    // QFAL_EMPTY is an ordinary answer from the polling calls, such as a queue with nothing in it,
    // so it is passed back without a report.
    if (code == QFAL_SUCCESS || code == QFAL_EMPTY) return code;
    const char* message = QFAL_GetErrorMsg();
    if (message == nullptr) message = "";
    switch (code) {
    // These four codes only ever warn, whatever g_fAudioThrowOnError says; the state, index and
    // value codes below, and unknown ones, follow the flag.
    case QFAL_FAILED:
    case QFAL_NOT_INITIALISED:
    case QFAL_NULL_ARGUMENT:
    case QFAL_INVALID_VOICE: QFWarning("Error: %s", message); break;
    case QFAL_INVALID_STATE:
    case QFAL_INVALID_INDEX:
    case QFAL_INVALID_VALUE: {
        // The engine's text goes in as it stands: a percent sign in it is no conversion.
        char text[1024] = {};
        std::snprintf(text, sizeof text, "%s", message);
        ReportErrorText(text);
        break;
    }
    default: Audio_ReportError("Unknown qfal error - please report this as a bug!\n"); break;
    }
    // The code comes back unchanged, so a caller can report and branch in one expression, as
    // Audio_GroupUnload does.
    return code;
}

void Audio_ReportError(const char* format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off, and the end mark is still written.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ReportErrorText(text);
}

void Audio_ThrowOnError(bool flag) { g_fAudioThrowOnError = flag; }

qfal_fs_fns_t Audio_GetFilesystemFunctions() { return kFileFns; }

// ---------------------------------------------------------------- life

void Audio_Init()
{
    if (g_fNoAudio) return;
    // The callbacks are installed before QFAL_Init so that the engine already has them when it
    // starts up.
    CheckQFAL(QFAL_SetAllocatorFunctions(&kAllocFns));
    const qfal_fs_fns_t files = Audio_GetFilesystemFunctions();
    CheckQFAL(QFAL_SetFilesystemFunctions(&files));
    CheckQFAL(QFAL_SetLogFunctions(&kLogFns));
    CheckQFAL(QFAL_SetMutexFunctions(&kMutexFns));
    CheckQFAL(QFAL_SetThreadFunctions(&kThreadFns));
    CheckQFAL(QFAL_Init());
    // Set before the bus manager starts, because any guarded entry reached from there would be
    // refused while the state is still 0.
    g_AudioState = 1;
    AudioBusStructManager::Init();
}

void Audio_Quit()
{
    // A second quit, or one with audio off, ends here quietly; without the test for 2,
    // Audio_Running would warn about it.
    if (g_AudioState == 2 || g_fNoAudio) return;
    if (!Audio_Running("Audio_Quit")) return;
    // Engine objects whose freeing was put off, see Audio_BusDestroy, are dealt with while the
    // engine is still up.
    Audio_ReleaseCollected();
    CheckQFAL(QFAL_Quit());
    // Quitting hands back every loaded group's file; nothing ticks to free them later.
    FreeUnloadedGroupFiles();
    g_AudioState = 2;
}

void Audio_Suspend()
{
    if (Audio_Running("Audio_Suspend")) CheckQFAL(QFAL_Suspend());
}
void Audio_Unsuspend()
{
    if (Audio_Running("Audio_Unsuspend")) CheckQFAL(QFAL_Unsuspend());
}
void Audio_DevicePause()
{
    if (Audio_Running("Audio_DevicePause")) CheckQFAL(QFAL_DevicePause());
}
void Audio_DeviceResume()
{
    if (Audio_Running("Audio_DeviceResume")) CheckQFAL(QFAL_DeviceResume());
}
void Audio_InputPause()
{
    if (Audio_Running("Audio_InputPause")) CheckQFAL(QFAL_InputPause());
}
void Audio_InputResume()
{
    if (Audio_Running("Audio_InputResume")) CheckQFAL(QFAL_InputResume());
}

// ---------------------------------------------------------------- tick and events

void Audio_Tick()
{
    if (!Audio_Running("Audio_Tick")) return;
    Audio_ReleaseCollected();
    // The engine moves on before its queues are read, so events raised by this step are posted in
    // the same tick.
    CheckQFAL(QFAL_Tick());
    Audio_GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    Audio_TickGroups();
    Audio_TickInputs();
}

void Audio_TickInputs()
{
    if (!Audio_Running("Audio_TickInputs")) return;
    int32_t count = 0;
    CheckQFAL(QFAL_InputGetSlotCount(&count));
    if (count <= 0) return;
    // Every active recording is served, not only handles below the count: handles
    // are reused first-in first-out, so the two part ways once an older one stops.
    std::vector<int32_t> handles(static_cast<size_t>(count), -1);
    // The list starts as all -1, so entries the engine leaves unwritten are skipped in the loop.
    CheckQFAL(QFAL_InputGetActiveHandles(handles.data(), count));
    for (int32_t handle : handles) {
        if (handle < 0) continue;
        int32_t size = 0;
        const qfal_result_t sized = QFAL_InputGetDataSize(handle, &size);
        if (sized != QFAL_SUCCESS && sized != QFAL_EMPTY) CheckQFAL(sized);
        // QFAL_EMPTY or a size below 1 means nothing is waiting on this recording; the next handle
        // is tried.
        if (sized != QFAL_SUCCESS || size < 1) continue;
        const int buffer = CreateBuffer(size, eBuffer_Format_Fast, 0);
        IBuffer* data = GetIBuffer(buffer);
        // Without a buffer the engine is not asked at all, and QFAL_FAILED stands in so that the
        // failure path below handles both cases.
        const qfal_result_t copied = data != nullptr ? QFAL_InputGetData(handle, data->m_pData, size) : QFAL_FAILED;
        if (copied != QFAL_SUCCESS) {
            if (copied != QFAL_EMPTY && data != nullptr) CheckQFAL(copied);
            dbg_csol->Output("Error: Failed to fetch data for audio input handle %d\n", handle);
            if (data != nullptr) FreeIBuffer(buffer);
            return;
        }
        // The used size never exceeds the buffer's capacity. As recordings are 16-bit mono at
        // 16000 Hz, a size of 3200 bytes is 1600 samples, or 0.1 seconds.
        data->m_UsedSize = std::min<int32_t>(size, static_cast<int32_t>(data->m_Size));
        const DsMapEntry entries[] = {{"buffer_id", double(buffer), nullptr},
                                      {"channel_index", double(handle), nullptr},
                                      {"data_len", double(size), nullptr}};
        CreateAsynEventWithDSMapAndBuffer(CreateDsMap(3, entries), buffer, EVENT_ASYNC_AUDIO_RECORDING);
    }
}

void Audio_SubTick()
{
    if (Audio_Running("Audio_SubTick")) CheckQFAL(QFAL_SubTick());
}

void Audio_GenerateQueueEvents()
{
    if (!Audio_Running("Audio_GenerateQueueEvents")) return;
    int32_t count = 0;
    CheckQFAL(QFAL_QueueGetNumEvents(&count));
    if (count <= 0) return;
    auto* events = static_cast<QFAL_QueueEventData*>(
        MemoryManager::Alloc(sizeof(QFAL_QueueEventData) * size_t(count), __FILE__, __LINE__, true));
    // The call takes no length, so the array must have room for the count just read.
    CheckQFAL(QFAL_QueueGetEvents(events));
    for (int32_t i = 0; i < count; ++i) {
        const QFAL_QueueEventData& event = events[i];
        // A buffer freed meanwhile (or -1, no buffer sound) has no count to give back.
        Audio_ReleaseBufferRef(event.hostBufferId);
        const DsMapEntry entries[] = {{"queue_id", double(event.queueId), nullptr},
                                      {"buffer_id", double(event.hostBufferId), nullptr},
                                      {"queue_shutdown", event.queueShutdown ? 1.0 : 0.0, nullptr}};
        PostMap(EVENT_ASYNC_AUDIO_QUEUE, entries, 3);
    }
    MemoryManager::Free(events, false);
}

void Audio_EngineReportStatus()
{
    // There is no guard here, so the event is posted even with audio off; Audio_EngineIsAvailable
    // then answers false and the status reads "unavailable".
    const DsMapEntry entries[] = {{"event_type", 0.0, "audio_system_status"},
                                  {"status", 0.0, Audio_EngineIsAvailable() ? "available" : "unavailable"}};
    PostMap(EVENT_ASYNC_SYSTEM, entries, 2);
}
