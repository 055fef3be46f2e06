// The engine's host services: the last-error text, the log, the allocation,
// mutex, thread and file wrappers over the hooks the host installs (qfal.h).
//
// Relies on: the C++ standard library for the built-in default hooks.
// Not done yet: nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "audio/engine/qfal.h"

namespace qfal {

namespace error {
// Formats the message of a failure into the one process-wide buffer and returns code.
qfal_result_t set(qfal_result_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));
extern char m_msg[1024];
// The failures many entry points share: a null argument, no mixer yet, a bus handle
// that maps to no bus.
qfal_result_t null_argument();
qfal_result_t no_mixer();
qfal_result_t no_bus();
}

namespace log {
enum Level { REMARK = 1, ERROR = 2, WARNING = 3, NOTE = 4, DETAIL = 5 };
void _prelog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void init(void (*fn)(int, const char*));
extern void (*_log)(int, const char*);
}

void* malloc(size_t size);                        // zero-filled
void* aligned_alloc(size_t alignment, size_t size);   // the host's; by default zero-filled, alignment not kept
void free(void* p);

class mutex {
public:
    mutex();
    ~mutex();
    mutex(mutex&& other) noexcept;
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;
    void lock();
    void unlock();

private:
    void* m_handle;
};

// Holds a qfal::mutex for the life of a scope.
class lock_guard {
public:
    explicit lock_guard(mutex& m) : m_mutex(m) { m_mutex.lock(); }
    ~lock_guard() { m_mutex.unlock(); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    mutex& m_mutex;
};

class thread {
public:
    thread() = default;
    thread(qfal_thread_fn fn, void* arg);
    ~thread();
    thread(thread&& other) noexcept;
    thread& operator=(thread&& other) noexcept;
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Starts the thread on this object itself, so that the thread can already read its own
    // handle (a moved-in temporary would hand it over only after the start).
    void start(qfal_thread_fn fn, void* arg);
    void join();
    bool joinable() const { return m_handle != nullptr; }
    bool stop_requested() const;
    static void sleep(uint32_t milliseconds);

private:
    void* m_handle = nullptr;
};

// File functions over the engine's file manager; answer like a missing file without one.
int fopen(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError);
int fclose(void* file);
size_t fread(void* buffer, size_t size, size_t count, void* file);
int fseek(void* file, int64_t offset, int whence);
int64_t ftell(void* file);

int64_t now_ns();                                 // steady clock

} // namespace qfal

// The core-error report: logs the pending core error of a step; returns the code.
int __CheckAL(const char* step, const char* file, const char* function, int line);
#define CHECK_AL(step, file, function) __CheckAL(step, file, function, __LINE__)
