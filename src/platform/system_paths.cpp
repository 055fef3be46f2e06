/*
 * Builds the runner's folder and executable paths from the environment and /proc. Except for the
 * fixed prefix, each lives in a function-local static, so environment changes after the first call
 * have no effect and the returned pointers stay valid.
 */
#include "platform/system_paths.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/file_paths.h"

const char* sysGetFilePrePend()
{
    return "/";
}

const char* sysGetCacheDir()
{
    static const std::string dir = [] {
        const char* base = getenv("XDG_CACHE_HOME");
        std::string path;
        // A relative value counts as unset, so the cache never depends on the working directory.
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

const char* GetExeName()
{
    static const std::string exe = [] {
        char path[2048];
        // readlink adds no terminator, so the string is built from the returned length; failure
        // gives an empty path.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, size_t(n)) : std::string();
    }();
    return exe.c_str();
}

const char* GetSavePrePend()
{
    static const std::string dir = [] {
        const char* base = getenv("XDG_DATA_HOME");
        if (base != nullptr && base[0] == '/') return std::string(base) + "/pelmont/";
        const char* home = getenv("HOME");
        return std::string(home != nullptr ? home : "") + "/.local/share/pelmont/";
    }();
    return dir.c_str();
}
