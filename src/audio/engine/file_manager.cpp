// The engine's file manager over the host's file functions (see file_manager.h).
//
// Relies on: the engine singleton (a load reported after the engine has gone is dropped).
// Not done yet: nothing.
#include "audio/engine/file_manager.h"

#include "audio/engine/engine.h"

// Turns the host's callback-style open into handles the engine can pass around. Open packs the
// path, the user pointer and both callbacks into a heap Request, and the host answers through one
// of the two wrappers, which deletes it. Close, Read, Seek and Tell unwrap the handle and go
// through the same function table, s_fns.
extern const qfal_fs_fns_t g_DefaultFsFns;

namespace qfal {

qfal_fs_fns_t FileManager::s_fns = g_DefaultFsFns;

void FileManager::SetCallbacks(const qfal_fs_fns_t& fns) { s_fns = fns; }

void FileManager::OnLoadWrapper(void* file, void* arg)
{
    auto* request = static_cast<Request*>(arg);
    if (Engine::Get()) {
        auto* handle = new FileHandle{request->path, file};
        request->onLoaded(handle, request->user);
    }
    delete request;
}

void FileManager::OnErrorWrapper(void* arg)
{
    auto* request = static_cast<Request*>(arg);
    request->onError(request->user);
    delete request;
}

int FileManager::Open(const char* path, void* user, qfal_file_loaded_fn onLoaded, qfal_file_error_fn onError)
{
    // A null path becomes an empty string. Hooks that answer at once have already had the request
    // deleted when fopen returns, so nothing may touch it afterwards.
    auto* request = new Request{path ? path : "", user, onLoaded, onError};
    return s_fns.fopen(request->path.c_str(), request, OnLoadWrapper, OnErrorWrapper);
}

int FileManager::Close(FileHandle* handle)
{
    if (!handle) return -1;
    int result = s_fns.fclose(handle->file);
    delete handle;
    return result;
}

size_t FileManager::Read(void* buffer, size_t size, size_t count, FileHandle* handle)
{
    return handle ? s_fns.fread(buffer, size, count, handle->file) : 0;
}

int FileManager::Seek(FileHandle* handle, int64_t offset, int whence)
{
    return handle ? s_fns.fseek(handle->file, offset, whence) : -1;
}

int64_t FileManager::Tell(FileHandle* handle) { return handle ? s_fns.ftell(handle->file) : -1; }

// Unlike OnLoadWrapper, this leaves the request for the caller to delete.
void FileManager::HandleOpenedFile(void* file, Request* request)
{
    auto* handle = new FileHandle{request->path, file};
    request->onLoaded(handle, request->user);
}

} // namespace qfal
