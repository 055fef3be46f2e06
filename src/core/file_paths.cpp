// Path helpers, run folders, environment and restarting the runner.
#include "core/file_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"

extern char** environ;

RestartHooks g_RestartHooks = {nullptr, nullptr, nullptr};
constinit WhiteListHooks g_WhiteListHooks = {nullptr};
char* g_pGameProjectName = nullptr;

namespace {

char s_tempDir[1024];                             // the temporary folder with its trailing "/"
bool s_tempDirCreated = false;
char* s_pCacheDir = nullptr;                      // kept after the first File_CacheDir (memory manager)

// A memory-manager copy of count bytes of text with a terminator; null for null text.
char* CopyText(const char* text, size_t count)
{
    if (text == nullptr)
        return nullptr;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(count + 1, __FILE__, __LINE__, false));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, text, count);
    copy[count] = '\0';
    return copy;
}

bool IsDelimiter(char c)
{
    return c == '\\' || c == '/';
}

// Index of the last delimiter, or -1.
long LastDelimiter(const char* path)
{
    long last = -1;
    for (long i = 0; path[i] != '\0'; ++i)
        if (IsDelimiter(path[i]))
            last = i;
    return last;
}

// read() that retries when a signal interrupts it.
ssize_t ReadRetrying(int fd, void* buffer, size_t count)
{
    ssize_t n;
    do {
        n = read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

// ---------------------------------------------------------------- paths

char* ExtractFileName(const char* path)
{
    if (path == nullptr)
        return nullptr;
    return QFStrDup(path + LastDelimiter(path) + 1);
}

char* ExtractFilePath(const char* path, bool withDelimiter)
{
    if (path == nullptr)
        return nullptr;
    const long last = LastDelimiter(path);
    if (last < 0)
        return QFStrDup("");
    return CopyText(path, size_t(last) + (withDelimiter ? 1 : 0));
}

char* ExtractFileExt(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // The last point of the name alone: searched in the whole path, a folder's point
    // made "a.b/c" answer ".b/c" for a name that has no extension.
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = strrchr(name, '.');
    return QFStrDup(dot != nullptr ? dot : "");
}

char* ExtractFileDrive(const char* path)
{
    return QFStrDup(path);
}

bool IsPathDelimiter(const char* text, int position)
{
    if (text == nullptr || position < 1)
        return false;
    const size_t length = strlen(text);
    return size_t(position) < length && IsDelimiter(text[position]);
}

char* ExcludeTrailingPathDelimiter(char* text)
{
    if (text != nullptr) {
        const size_t length = strlen(text);
        if (length >= 2 && IsDelimiter(text[length - 1]))
            text[length - 1] = '\0';
    }
    return text;
}

void replaceDotDot(char* path)
{
    if (path == nullptr)
        return;
    size_t k = 0;
    while (path[k] != '\0') {
        const bool step = k > 0 && path[k - 1] == '/' && path[k] == '.' && path[k + 1] == '.' &&
                          (path[k + 2] == '/' || path[k + 2] == '\0');
        if (step) {
            // The component before the "/..": from just after the previous '/' to it.
            const size_t slash = k - 1;
            size_t start = slash;
            while (start > 0 && path[start - 1] != '/')
                --start;
            const size_t length = slash - start;
            const bool named = length > 0 && !(length == 1 && path[start] == '.') &&
                               !(length == 2 && path[start] == '.' && path[start + 1] == '.');
            if (named) {
                const size_t end = k + 2 + (path[k + 2] == '/' ? 1 : 0);
                memmove(path + start, path + end, strlen(path + end) + 1);
                k = start;                        // a ".." moved here may now follow a name
                continue;
            }
        }
        ++k;
    }
}

bool ForceDirectories(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    if (DirectoryExists(path))
        return true;
    char* parent = ExtractFilePath(path, false);
    const bool parentMade = parent == nullptr || parent[0] == '\0' || ForceDirectories(parent);
    MemoryManager::Free(parent);
    if (!parentMade)
        return false;
    if (mkdir(path, 0777) == 0)
        return true;
    const int error = errno;
    // Made meanwhile by someone else is fine; a file of that name is not.
    if (error == EEXIST && DirectoryExists(path))
        return true;
    dbg_csol->Output("Error creating directory %s: %s\n", path, strerror(error));
    return false;
}

void DestroyDir(const char* path)
{
    iDeleteDirectory(path);
}

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;                                     // keep going: remove what can be removed
}

}  // namespace

void iDeleteDirectory(const char* path)
{
    if (path == nullptr)
        return;
    // Depth first, so a folder is empty by the time it is removed; FTW_PHYS keeps the
    // walk from following a link out of the folder.
    nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// ---------------------------------------------------------------- run folders

std::string XdgBaseFolder(const char* variable, const char* homeFallback)
{
    const char* base = getenv(variable);
    if (base != nullptr && base[0] == '/') return base;
    const char* home = getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/" + homeFallback;
}

std::string appLibraryPath(const char* folder)
{
    const std::string name = folder != nullptr ? folder : "";
    std::string path;
    if (name == "Caches") path = XdgBaseFolder("XDG_CACHE_HOME", ".cache") + "/pelmont";
    else if (name == "Application Support" || name.empty()) path = XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/pelmont";
    else path = XdgBaseFolder("XDG_DATA_HOME", ".local/share") + "/pelmont/" + name;
    ForceDirectories(path.c_str());
    return path;
}

const char* sysGetCacheDir()
{
    static const std::string dir = appLibraryPath("Caches") + "/";
    return dir.c_str();
}

bool MakeTempDir()
{
    if (s_tempDirCreated)
        return true;
    const char* project = g_pGameProjectName != nullptr && g_pGameProjectName[0] != '\0' ? g_pGameProjectName
                                                                                            : "Tarnwick";
    // The name comes from the game file: a delimiter in it must not lead out of /tmp,
    // and it is cut so that the six X always fit.
    char name[sizeof s_tempDir - 32];
    size_t n = 0;
    for (; project[n] != '\0' && n < sizeof name - 1; ++n)
        name[n] = IsDelimiter(project[n]) ? '_' : project[n];
    name[n] = '\0';

    snprintf(s_tempDir, sizeof s_tempDir, "/tmp/%s.XXXXXX", name);
    if (mkdtemp(s_tempDir) == nullptr) {
        dbg_csol->Output("Unable to create temporary directory - %s\n", strerror(errno));
        s_tempDir[0] = '\0';
        return false;
    }
    strcat(s_tempDir, "/");
    s_tempDirCreated = true;
    if (g_WhiteListHooks.allowFolder != nullptr) g_WhiteListHooks.allowFolder(s_tempDir);
    return true;
}

void DestroyTempDir()
{
    if (!s_tempDirCreated)
        return;
    DestroyDir(s_tempDir);
    s_tempDirCreated = false;
    s_tempDir[0] = '\0';
}

char* File_TempDir()
{
    return s_tempDirCreated ? QFStrDup(s_tempDir) : nullptr;
}

char* File_CacheDir()
{
    if (s_pCacheDir == nullptr) {
        s_pCacheDir = QFStrDup(sysGetCacheDir());
        if (s_pCacheDir == nullptr)
            return nullptr;
        if (g_WhiteListHooks.allowFolder != nullptr) g_WhiteListHooks.allowFolder(s_pCacheDir);
    }
    return QFStrDup(s_pCacheDir);
}

void INITIALIZE_Support_File()
{
    MakeTempDir();
}

void FINALIZE_Support_File()
{
    DestroyTempDir();
}

// ---------------------------------------------------------------- environment and processes

char* EnvironmentGetVariable(const char* name)
{
    return name != nullptr ? QFStrDup(getenv(name)) : nullptr;
}

void File_Execute(const char*, const char* launchParameters, const char* folder)
{
    const char* exeName = g_RestartHooks.exeName != nullptr ? g_RestartHooks.exeName() : nullptr;
    const std::string exe = exeName != nullptr ? exeName : "";
    // Without a path there is nothing to start; the current game goes on.
    if (exe.empty()) {
        dbg_csol->Output("File_Execute: cannot find the runner's executable\n");
        return;
    }

    // The next run opens its window where this one is.
    if (g_RestartHooks.passWindowState != nullptr) g_RestartHooks.passWindowState();
    setenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS", launchParameters != nullptr ? launchParameters : "", 1);

    const char* prefix = g_RestartHooks.gameFilesPrefix != nullptr ? g_RestartHooks.gameFilesPrefix() : "";
    char game[2048];
    const int length = snprintf(game, sizeof game, "%s%s/game.ios", prefix, folder ? folder : "");
    // A cut path would start the runner on some other file.
    if (length < 0 || size_t(length) >= sizeof game) {
        dbg_csol->Output("File_Execute: the game path is longer than %zu bytes\n", sizeof game - 1);
        return;
    }
    replaceDotDot(game);

    // Both ends close on exec, so no other program started meanwhile inherits them; the
    // child hands only the write end on to the new runner.
    int notify[2];
    if (pipe2(notify, O_CLOEXEC) != 0) {
        dbg_csol->Output("pipe: %s\n", strerror(errno));
        return;
    }
    // Carries exec's error back; closes by itself when the exec succeeds.
    int failure[2];
    if (pipe2(failure, O_CLOEXEC) != 0) {
        dbg_csol->Output("pipe: %s\n", strerror(errno));
        close(notify[0]);
        close(notify[1]);
        return;
    }

    // Everything the child needs is made before the fork: a child of a threaded process
    // may only make async-signal-safe calls until it execs.
    static const char kNotifyName[] = "TARNWICK_EXEC_NOTIFY_PIPE=";
    std::string notifyEntry = kNotifyName + std::to_string(notify[1]);
    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (strncmp(*e, kNotifyName, sizeof kNotifyName - 1) != 0)
            env.push_back(*e);
    env.push_back(notifyEntry.data());
    env.push_back(nullptr);
    std::string exePath = exe;
    std::string gameOption = "-game";
    char* argv[] = {exePath.data(), gameOption.data(), game, nullptr};

    const pid_t pid = fork();
    if (pid < 0) {
        dbg_csol->Output("fork: %s\n", strerror(errno));
        close(notify[0]);
        close(notify[1]);
        close(failure[0]);
        close(failure[1]);
        return;
    }
    if (pid == 0) {
        close(notify[0]);
        close(failure[0]);
        fcntl(notify[1], F_SETFD, 0);
        execve(argv[0], argv, env.data());
        const int error = errno;
        const ssize_t sent = write(failure[1], &error, sizeof error);
        (void)sent;                               // nothing more can be done from here
        _exit(71);
    }

    close(notify[1]);
    close(failure[1]);
    int error = 0;
    const bool execFailed = ReadRetrying(failure[0], &error, sizeof error) == ssize_t(sizeof error);
    close(failure[0]);
    if (execFailed)
        dbg_csol->Output("Unable to re-exec: %s\n", strerror(error));

    char signal[16];
    const ssize_t got = ReadRetrying(notify[0], signal, sizeof signal);
    close(notify[0]);
    if (got > 0) {
        // The new runner is up: this one leaves at once, without running its shut-down
        // (worker threads may still be busy), but not leaving its folder behind.
        DestroyTempDir();
        fflush(nullptr);
        _exit(0);
    }
    // A failed exec has ended its child; a runner that closed the pipe without a word may
    // still be running and is left alone.
    waitpid(pid, nullptr, execFailed ? 0 : WNOHANG);
}

bool File_ShellExecute(const char*, const char*, const char*)
{
    return false;
}
