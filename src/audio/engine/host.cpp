// Host services of the engine: error text, log, and the hooks for memory, mutexes,
// threads and files with their built-in defaults (std threads, recursive mutexes,
// stdio files).
//
// Relies on: the core's error query (al_core.h) for the core-error report, the file
// manager (file_manager.h) for the file wrappers.
// Not done yet: nothing.
#include "audio/engine/host.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/engine/al_core.h"
#include "audio/engine/engine.h"
#include "audio/engine/file_manager.h"

namespace {

// Puts replaceable functions between the engine and its platform: memory, mutexes, threads, files
// and log text. The qfal wrappers call whichever set is current, and the QFAL_Set functions swap a
// set whole or, given null, restore the defaults. Handles and blocks carry no mark of the
// functions that made them, so a set may change only while nothing made through the old one is in
// use. File calls go through the engine's file manager and fail while no engine exists.
void* DefaultMalloc(size_t size) { return std::calloc(1, size ? size : 1); }
void* DefaultAlignedAlloc(size_t, size_t size) { return std::calloc(1, size ? size : 1); }
void DefaultFree(void* p) { std::free(p); }

// The text is printed through %s, so a percent sign in it is not read as a format again. No
// newline is added; messages bring their own.
void DefaultLog(int, const char* text) { std::printf("%s", text); }

// Recursive, so a thread that already holds the lock can take it again; each lock needs its own
// unlock.
void* DefaultMutexCreate() { return new std::recursive_mutex(); }
void DefaultMutexDestroy(void* h) { delete static_cast<std::recursive_mutex*>(h); }
void DefaultMutexLock(void* h) { static_cast<std::recursive_mutex*>(h)->lock(); }
void DefaultMutexUnlock(void* h) { static_cast<std::recursive_mutex*>(h)->unlock(); }

struct DefaultThread {
    std::thread thread;
    std::atomic<bool> stop{false};
};

void DefaultThreadCreate(void** slot, qfal_thread_fn fn, void* arg)
{
    auto* t = new DefaultThread();
    // The slot is written before the thread runs, so the thread can already ask for its stop flag.
    *slot = t;
    t->thread = std::thread(fn, arg);
}

void DefaultThreadJoin(void* h)
{
    auto* t = static_cast<DefaultThread*>(h);
    if (!t) return;
    // The flag goes up before the join: a thread function that loops until stop_requested would
    // otherwise never return, and the join would wait for ever.
    t->stop.store(true);
    if (t->thread.joinable()) t->thread.join();
    delete t;
}

void DefaultThreadSleep(uint32_t ms)
{
    if (ms == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool DefaultThreadStopRequested(void* h)
{
    return h && static_cast<DefaultThread*>(h)->stop.load();
}

void* (*s_malloc)(size_t) = DefaultMalloc;
void* (*s_alignedAlloc)(size_t, size_t) = DefaultAlignedAlloc;
void (*s_free)(void*) = DefaultFree;

qfal_mutex_fns_t s_mutexFns = {DefaultMutexCreate, DefaultMutexDestroy, DefaultMutexLock, DefaultMutexUnlock};
qfal_thrd_fns_t s_threadFns = {DefaultThreadCreate, DefaultThreadJoin, DefaultThreadSleep, DefaultThreadStopRequested};

// Answers before it returns: the callback runs inside this call, on the caller's thread, and the
// result repeats the outcome, 0 after onLoaded and -1 after onError.
int DefaultFopen(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        onError(user);
        return -1;
    }
    onLoaded(f, user);
    return 0;
}
int DefaultFclose(void* f) { return std::fclose(static_cast<FILE*>(f)); }
size_t DefaultFread(void* b, size_t s, size_t c, void* f) { return std::fread(b, s, c, static_cast<FILE*>(f)); }
int DefaultFseek(void* f, int64_t o, int w) { return fseeko(static_cast<FILE*>(f), static_cast<off_t>(o), w); }
int64_t DefaultFtell(void* f) { return ftello(static_cast<FILE*>(f)); }

} // namespace

// A const at namespace scope is local to its file by default; this declaration gives the table
// external linkage, so the file manager can copy it into s_fns.
extern const qfal_fs_fns_t g_DefaultFsFns;
const qfal_fs_fns_t g_DefaultFsFns = {DefaultFopen, DefaultFclose, DefaultFread, DefaultFseek, DefaultFtell};

namespace qfal {

char error::m_msg[1024];
void (*log::_log)(int, const char*) = DefaultLog;

// Returns the code it was given, so a failing function can report and leave in one statement. Text
// beyond 1023 characters is cut.
qfal_result_t error::set(qfal_result_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_msg, sizeof(m_msg), format, args);
    va_end(args);
    return code;
}

qfal_result_t error::null_argument() { return set(QFAL_NULL_ARGUMENT, "A given parameter was nullptr\n"); }
qfal_result_t error::no_mixer() { return set(QFAL_NOT_INITIALISED, "Audio mixer has not been initialised\n"); }
qfal_result_t error::no_bus() { return set(QFAL_INVALID_INDEX, "Handle did not map to an existing audio bus\n"); }

// Formats into a local buffer, cutting at 1023 characters; with a null hook the message is
// dropped.
void log::_prelog(int level, const char* format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (_log) _log(level, text);
}

void log::init(void (*fn)(int, const char*)) { _log = fn; }

void* malloc(size_t size) { return s_malloc(size); }
void* aligned_alloc(size_t alignment, size_t size) { return s_alignedAlloc(alignment, size); }
// Null stops here and does not reach the hook. The one hook takes back blocks from both malloc and
// aligned_alloc, so a host's free must accept either.
void free(void* p)
{
    if (p) s_free(p);
}

mutex::mutex() : m_handle(s_mutexFns.create()) {}
mutex::~mutex()
{
    if (m_handle) s_mutexFns.destroy(m_handle);
}
// The source gives up its handle, so just one destructor destroys the mutex. A moved-from mutex
// must not be locked, as lock passes the null handle straight on.
mutex::mutex(mutex&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
void mutex::lock() { s_mutexFns.lock(m_handle); }
void mutex::unlock() { s_mutexFns.unlock(m_handle); }

thread::thread(qfal_thread_fn fn, void* arg) { s_threadFns.create(&m_handle, fn, arg); }
thread::~thread() { join(); }
thread::thread(thread&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
// Swaps instead of joining: the thread this object held goes to other and is joined when other is
// destroyed or restarted.
thread& thread::operator=(thread&& other) noexcept
{
    void* h = m_handle;
    m_handle = other.m_handle;
    other.m_handle = h;
    return *this;
}
void thread::start(qfal_thread_fn fn, void* arg)
{
    // Waits for a previous thread first; overwriting m_handle would lose the means to join it.
    join();
    s_threadFns.create(&m_handle, fn, arg);
}

void thread::join()
{
    if (m_handle) {
        s_threadFns.join(m_handle);
        // Cleared only after the hook returns, because the thread function may still poll
        // stop_requested through this object, and a null handle reads as false. A second join then
        // does nothing.
        m_handle = nullptr;
    }
}
bool thread::stop_requested() const { return m_handle && s_threadFns.stop_requested(m_handle); }
void thread::sleep(uint32_t ms) { s_threadFns.sleep(ms); }

int fopen(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError)
{
    Engine* engine = Engine::Get();
    if (!engine || !engine->GetFileManager()) {
        // The error callback runs here too, so the caller gets its answer even without an engine;
        // no Request exists yet, so user is passed as given.
        onError(user);
        return -1;
    }
    return engine->GetFileManager()->Open(path, user, onLoaded, onError);
}

// Here and in fread, fseek and ftell, file is the FileHandle that the load callback delivered, not
// the host's own file pointer.
int fclose(void* file)
{
    Engine* engine = Engine::Get();
    if (!engine || !engine->GetFileManager()) return -1;
    return engine->GetFileManager()->Close(static_cast<FileManager::FileHandle*>(file));
}

size_t fread(void* buffer, size_t size, size_t count, void* file)
{
    Engine* engine = Engine::Get();
    if (!engine || !engine->GetFileManager()) return 0;
    return engine->GetFileManager()->Read(buffer, size, count, static_cast<FileManager::FileHandle*>(file));
}

int fseek(void* file, int64_t offset, int whence)
{
    Engine* engine = Engine::Get();
    if (!engine || !engine->GetFileManager()) return -1;
    return engine->GetFileManager()->Seek(static_cast<FileManager::FileHandle*>(file), offset, whence);
}

int64_t ftell(void* file)
{
    Engine* engine = Engine::Get();
    if (!engine || !engine->GetFileManager()) return -1;
    return engine->GetFileManager()->Tell(static_cast<FileManager::FileHandle*>(file));
}

// Changes to the wall clock do not disturb this value. Its origin is arbitrary, so only
// differences mean something: 500 ms apart is 500000000.
int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace qfal

int __CheckAL(const char* step, const char* file, const char* function, int line)
{
    int code = qfalGetError();
    if (code != 0) {
        qfal::log::_prelog(2, "AL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n",
                           code, qfalGetString(code), step, file, function, line);
    }
    return code;
}

// ---- hook installation ---------------------------------------------------------

qfal_result_t QFAL_SetAllocatorFunctions(const qfal_alloc_fns_t* fns)
{
    if (!fns) {
        s_malloc = DefaultMalloc;
        s_alignedAlloc = DefaultAlignedAlloc;
        s_free = DefaultFree;
        return QFAL_SUCCESS;
    }
    // All three are checked before the first assignment, so a rejected table leaves the current
    // functions in place.
    if (!fns->malloc || !fns->aligned_alloc || !fns->free)
        return qfal::error::set(QFAL_NULL_ARGUMENT, "Required allocator function was not supplied\n");
    s_malloc = fns->malloc;
    s_alignedAlloc = fns->aligned_alloc;
    s_free = fns->free;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_SetFilesystemFunctions(const qfal_fs_fns_t* fns)
{
    if (!fns) {
        qfal::FileManager::SetCallbacks(g_DefaultFsFns);
        return QFAL_SUCCESS;
    }
    if (!fns->fopen || !fns->fclose || !fns->fread || !fns->fseek || !fns->ftell)
        return qfal::error::set(QFAL_NULL_ARGUMENT, "Required filesystem function was not supplied\n");
    qfal::FileManager::SetCallbacks(*fns);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_SetLogFunctions(const qfal_log_fns_t* fns)
{
    if (!fns) {
        qfal::log::init(DefaultLog);
        return QFAL_SUCCESS;
    }
    if (!fns->log) return qfal::error::set(QFAL_NULL_ARGUMENT, "Required logging function was not supplied\n");
    qfal::log::init(fns->log);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_SetMutexFunctions(const qfal_mutex_fns_t* fns)
{
    if (!fns) {
        s_mutexFns = {DefaultMutexCreate, DefaultMutexDestroy, DefaultMutexLock, DefaultMutexUnlock};
        return QFAL_SUCCESS;
    }
    if (!fns->create || !fns->destroy || !fns->lock || !fns->unlock)
        return qfal::error::set(QFAL_NULL_ARGUMENT, "Required mutex function was not supplied\n");
    s_mutexFns = *fns;
    return QFAL_SUCCESS;
}

// thread::join calls only the join hook, so a host's join has to raise whatever its stop_requested
// reports before it waits for a polling thread.
qfal_result_t QFAL_SetThreadFunctions(const qfal_thrd_fns_t* fns)
{
    if (!fns) {
        s_threadFns = {DefaultThreadCreate, DefaultThreadJoin, DefaultThreadSleep, DefaultThreadStopRequested};
        return QFAL_SUCCESS;
    }
    if (!fns->create || !fns->join || !fns->sleep || !fns->stop_requested)
        return qfal::error::set(QFAL_NULL_ARGUMENT, "Required thread function was not supplied\n");
    s_threadFns = *fns;
    return QFAL_SUCCESS;
}

// 1.0 gives 0 dB, 0.5 about -6.02 and 0 negative infinity. A negative input gives NaN, still with
// QFAL_SUCCESS, since only the pointer is checked.
qfal_result_t QFAL_LinToDb(double* out, double linear)
{
    if (!out) return qfal::error::set(QFAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = 20.0 * std::log10(linear);
    return QFAL_SUCCESS;
}

// Inverse of QFAL_LinToDb: -20 dB gives 0.1, 0 dB gives 1, and negative infinity comes back as 0.
qfal_result_t QFAL_DbToLin(double* out, double decibels)
{
    if (!out) return qfal::error::set(QFAL_NULL_ARGUMENT, "A given parameter was nullptr\n");
    *out = std::pow(10.0, decibels / 20.0);
    return QFAL_SUCCESS;
}

// Points at the shared buffer itself: the next failure changes the text, and a success does not
// clear it.
const char* QFAL_GetErrorMsg() { return qfal::error::m_msg; }
