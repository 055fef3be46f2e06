// The engine's file manager: every file operation goes to the host's file
// functions; opening answers through callbacks, possibly later and on another
// thread. The path registry is kept for its callers and holds nothing.
//
// Relies on: the host's qfal_fs_fns_t (qfal.h).
// Not done yet: nothing.
#pragma once

#include <cstdint>
#include <string>

#include "audio/engine/qfal.h"

namespace qfal {

class FileManager {
public:
    struct Request {
        std::string path;
        void* user;
        qfal_file_loaded_fn onLoaded;
        qfal_file_error_fn onError;
    };
    struct FileHandle {
        std::string path;
        void* file;                               // the host's file
    };

    static void SetCallbacks(const qfal_fs_fns_t& fns);
    static void OnLoadWrapper(void* file, void* request);
    static void OnErrorWrapper(void* request);

    int Open(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError);
    int Close(FileHandle* handle);
    size_t Read(void* buffer, size_t size, size_t count, FileHandle* handle);
    int Seek(FileHandle* handle, int64_t offset, int whence);
    int64_t Tell(FileHandle* handle);
    void HandleOpenedFile(void* file, Request* request);

    void Add(const char*, int32_t) {}
    void Remove(const char*, bool) {}
    static void QueuedAdd(const char*, int32_t) {}
    int32_t GetFileId(const char*) const { return -1; }

    static qfal_fs_fns_t s_fns;
};

} // namespace qfal
