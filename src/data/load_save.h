// The load/save layer: the file areas (the save area and the game files), whole-file
// reads, the file-access white lists and the folder prefixes.
//
// Not built yet: this is the least the core needs until the files subsystem exists,
// and it is written inline here because src/data/ has no library of its own yet; the
// bodies move to load_save.cpp when it gets one. What it does now:
//   - a name starting with "/" is used as it is: no sandbox, no lower-casing;
//   - any other name is taken inside the save area ($XDG_DATA_HOME/pelmont/, by default
//     ~/.local/share/pelmont/) or the game-files area (sysGetFilePrePend());
//   - the game-files prefix is "/" (no game file is named yet);
//   - the white lists are kept, but nothing consults them yet.
// Blocks handed out come from the memory manager; the caller frees them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.h"
#include "core/file_paths.h"
#include "core/memory_manager.h"

// One entry of a file-access white list.
struct QFWhitelistFilename {
    QFWhitelistFilename* m_pNext;                 // next entry
    char* m_pFilename;                            // own copy of the path (memory manager)
    int32_t m_bIsDirectory;                       // 1 a folder (a prefix of allowed paths), 0 one file
};

inline QFWhitelistFilename* g_pLoadWhitelist = nullptr;
inline QFWhitelistFilename* g_pSaveWhitelist = nullptr;

// A new entry with a copy of the path at the front of the list; duplicates are allowed.
inline void AddToWhiteList(QFWhitelistFilename** list, const char* path, bool isDirectory)
{
    if (list == nullptr || path == nullptr)
        return;
    auto* entry = static_cast<QFWhitelistFilename*>(
        MemoryManager::Alloc(sizeof(QFWhitelistFilename), __FILE__, __LINE__, true));
    if (entry == nullptr)
        return;
    entry->m_pFilename = qf_strdup(path);
    entry->m_bIsDirectory = isDirectory ? 1 : 0;
    entry->m_pNext = *list;
    *list = entry;
}

// The game-files prefix. TODO: the folder of the game file once the shell names it.
inline const char* sysGetFilePrePend()
{
    return "/";
}

// The user's cache folder with a trailing "/": $XDG_CACHE_HOME/pelmont/ (by default
// ~/.cache/pelmont/), created with its parents; computed once.
inline const char* sysGetCacheDir()
{
    static const std::string dir = [] {
        const char* base = getenv("XDG_CACHE_HOME");
        std::string path;
        if (base != nullptr && base[0] == '/') {
            path = base;
        } else {
            const char* home = getenv("HOME");
            path = std::string(home != nullptr ? home : "") + "/.cache";
        }
        path += "/pelmont/";
        ForceDirectories(path.c_str());
        return path;
    }();
    return dir.c_str();
}

// The path of the running executable; computed once.
inline const char* GetExeName()
{
    static const std::string exe = [] {
        char path[2048];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, size_t(n)) : std::string();
    }();
    return exe.c_str();
}

namespace LoadSave {

// The save area's folder with a trailing "/".
inline std::string SavePrefix()
{
    const char* base = getenv("XDG_DATA_HOME");
    if (base != nullptr && base[0] == '/')
        return std::string(base) + "/pelmont/";
    const char* home = getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/pelmont/";
}

inline std::string SavePath(const char* name)
{
    return name[0] == '/' ? std::string(name) : SavePrefix() + name;
}

inline std::string BundlePath(const char* name)
{
    return name[0] == '/' ? std::string(name) : std::string(sysGetFilePrePend()) + name;
}

inline bool PathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The whole file in a block of its size plus a terminating zero byte; null when it
// cannot be read.
inline uint8_t* _ReadFile(const std::string& path, int* size)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        perror(("_ReadFile : " + path + " ").c_str());
        dbg_csol->Output("filename is %s\n", path.c_str());
        return nullptr;
    }
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    if (length < 0 || length > 0x7FFFFFFE || fseek(f, 0, SEEK_SET) != 0) {
        dbg_csol->Output("_ReadFile : cannot size %s\n", path.c_str());
        fclose(f);
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (data == nullptr) {
        fclose(f);
        return nullptr;
    }
    size_t done = 0;
    while (done < size_t(length)) {
        const size_t got = fread(data + done, 1, size_t(length) - done, f);
        if (got < size_t(length) - done)
            dbg_csol->Output("read underflow detected\n");
        if (got == 0)
            break;
        done += got;
    }
    fclose(f);
    data[done] = 0;
    if (size != nullptr)
        *size = int(done);
    return data;
}

inline bool SaveFileExists(const char* name, void* = nullptr)
{
    return name != nullptr && PathExists(SavePath(name));
}

inline bool BundleFileExists(const char* name)
{
    return name != nullptr && PathExists(BundlePath(name));
}

inline uint8_t* ReadSaveFile(const char* name, int* size, void* = nullptr)
{
    return name != nullptr ? _ReadFile(SavePath(name), size) : nullptr;
}

// The name itself when it exists relative to the current folder, else the game-files area.
inline uint8_t* ReadBundleFile(const char* name, int* size)
{
    if (name == nullptr)
        return nullptr;
    return _ReadFile(PathExists(name) ? std::string(name) : BundlePath(name), size);
}

}  // namespace LoadSave
