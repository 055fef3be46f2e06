// The runner's folders and the shell's path helpers.
#include "platform/os/system_paths.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/file_paths.h"
#include "core/memory_manager.h"

char* g_pGameName = nullptr;
char* g_pWorkingDirectory = nullptr;
std::atomic<bool> g_InitFilePathBuffer{false};

namespace {

std::string g_filePrePend;                        // game-files prefix
std::string g_savePrePend;                        // save prefix
// Job workers ask for the prefixes too (asynchronous saves and loads): one thread
// computes them, and the others wait for it rather than rewrite the texts under it.
std::mutex g_prePendLock;

void ComputePrePends()
{
    std::string file;
    if (g_pGameName != nullptr && g_pGameName[0] != '\0') {
        std::string game = g_pGameName;
        size_t cut = game.rfind('/');
        if (cut == std::string::npos) cut = game.rfind('\\');
        file = cut == std::string::npos ? std::string("/") : game.substr(0, cut) + "/";
    } else {
        file.assign(1, '/');  // GCC 12 misreads assigning a literal here (-Wrestrict)
    }

    std::string save = appLibraryPath("Application Support");
    if (save.size() > 2046) save.resize(2046);
    save += "/";
    // A text that did not change keeps its block, so a pointer handed out before the
    // flag was cleared still reads it.
    if (file != g_filePrePend) g_filePrePend = file;
    if (save != g_savePrePend) g_savePrePend = save;
}

void EnsurePrePends()
{
    if (g_InitFilePathBuffer.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(g_prePendLock);
    if (g_InitFilePathBuffer.load(std::memory_order_acquire)) return;
    ComputePrePends();
    g_InitFilePathBuffer.store(true, std::memory_order_release);
}

}  // namespace

const char* sysGetFilePrePend()
{
    EnsurePrePends();
    return g_filePrePend.c_str();
}

const char* sysGetSavePrePend()
{
    EnsurePrePends();
    return g_savePrePend.c_str();
}

const char* GetSavePrePend()
{
    return sysGetSavePrePend();
}

const char* GetExeName()
{
    static const std::string exe = [] {
        char path[2048];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, size_t(n)) : std::string();
    }();
    return exe.c_str();
}

void GetFullPathName(const char* path, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    if (path == nullptr) return;
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else {
        const char* base = g_pWorkingDirectory != nullptr && g_pWorkingDirectory[0] != '\0' ? g_pWorkingDirectory
                                                                                              : sysGetFilePrePend();
        full = std::string(base) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    if (out.empty()) out.assign(1, '/');
    const size_t n = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(buffer, out.data(), n);
    buffer[n] = '\0';
}

char* GetCurrentDir()
{
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr) return nullptr;
    return qf_strdup(path);
}

// Filled as the program starts, so that every program linking this file can restart
// the runner; the shell adds the window's state.
const bool g_restartHooksFilled =
    (g_RestartHooks.exeName = GetExeName, g_RestartHooks.gameFilesPrefix = sysGetFilePrePend, true);
