// The load/save layer: file areas, sandbox, white lists (which the core's run folders
// enter through WhiteListHooks), whole-file reads and atomic writes, and the in-memory
// file handles.
#include "data/load_save.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <utf8proc.h>

#include "core/console.h"
#include "core/file_paths.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "data/buffer.h"
#include "data/zip_archives.h"
#include "platform/os/system_paths.h"

QFWhitelistFilename* g_pLoadWhitelist = nullptr;
QFWhitelistFilename* g_pSaveWhitelist = nullptr;
bool option_disablesandbox = false;

namespace {

constexpr int kPathSize = 2048;

bool PathExists(const char* path)
{
    struct stat st;
    return path != nullptr && path[0] != '\0' && stat(path, &st) == 0;
}

// Code points compared after lower-casing, for file entries of the white lists.
bool EqualIgnoringCase(const char* a, const char* b)
{
    while (*a != '\0' && *b != '\0') {
        const int ca = utf8_extract_char(a);
        const int cb = utf8_extract_char(b);
        if (ca != cb && utf8proc_tolower(ca) != utf8proc_tolower(cb)) return false;
    }
    return *a == '\0' && *b == '\0';
}

std::string Slashes(const char* name)
{
    std::string s = name;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string FullPath(const char* name)
{
    char full[kPathSize];
    GetFullPathName(Slashes(name).c_str(), full, sizeof full);
    return full;
}

// The working directory the names are relative to, with its trailing "/".
std::string WorkingDirectory()
{
    if (g_pWorkingDirectory != nullptr && g_pWorkingDirectory[0] != '\0') {
        std::string wd = Slashes(g_pWorkingDirectory);
        if (wd.back() != '/') wd += '/';
        return wd;
    }
    return sysGetFilePrePend();
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Folder prefix on a component boundary: "/a/b" is under "/a" but "/ab" is not.
bool UnderFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty() || !StartsWith(path, folder)) return false;
    return folder.back() == '/' || path.size() == folder.size() || path[folder.size()] == '/';
}

std::string SaveMapping(const char* name)
{
    const std::string full = FullPath(name);
    const std::string wd = WorkingDirectory();
    const std::string save = sysGetSavePrePend();
    // A path already in the save area stays there: a working directory that holds the
    // save area (a game file at "/" or in the home folder) would otherwise nest it again.
    if (UnderFolder(full, save) || full + "/" == save) return full;
    if (UnderFolder(full, wd)) return save + full.substr(wd.size());
    if (full + "/" == wd) return save;
    if (option_disablesandbox || IsFilenameInWhiteList(g_pSaveWhitelist, full.c_str())) return full;
    return std::string();
}

// The game-files path and where lower-casing starts (npos: never).
std::string BundleMapping(const char* name, size_t* lowerFrom)
{
    *lowerFrom = std::string::npos;
    const std::string full = FullPath(name);
    const std::string prefix = sysGetFilePrePend();
    char* cwdText = GetCurrentDir();
    const std::string cwd = cwdText != nullptr ? cwdText : "/";
    MemoryManager::Free(cwdText);
    if (cwd != "/" && UnderFolder(full, cwd) && full.size() > cwd.size()) {
        // With the game files inside the current folder, only paths inside the game
        // files qualify here: the rest of the current folder is outside the sandbox.
        if (UnderFolder(prefix, cwd)) {
            if (UnderFolder(full, prefix)) {
                *lowerFrom = cwd.size() + 1;
                return full;
            }
        } else {
            *lowerFrom = prefix.size();
            return prefix + full.substr(cwd.size() + 1);
        }
    }
    const std::string wd = WorkingDirectory();
    if (UnderFolder(full, wd)) {
        *lowerFrom = prefix.size();
        return prefix + full.substr(wd.size());
    }
    if (option_disablesandbox || IsFilenameInWhiteList(g_pLoadWhitelist, full.c_str())) return full;
    return std::string();
}

// The game-files form of a name: from `from` on, ASCII letters lower-cased and spaces
// made "_"; other bytes stay.
std::string AsciiLowerFrom(const std::string& path, size_t from)
{
    std::string out = path;
    for (size_t i = from; i < out.size(); ++i) {
        const char c = out[i];
        if (c == ' ') out[i] = '_';
        else if (c >= 'A' && c <= 'Z') out[i] = char(c - 'A' + 'a');
    }
    return out;
}

// The second look of a game-files search: character by character (UTF-8), a space
// made "_".
std::string LowerFrom(const std::string& path, size_t from)
{
    if (from >= path.size()) return path;
    std::string out = path.substr(0, from);
    const char* p = path.c_str() + from;
    while (*p != '\0') {
        int ch = utf8_extract_char(p);
        if (ch == ' ') ch = '_';
        else ch = utf8proc_tolower(ch);
        char bytes[8];
        char* cursor = bytes;
        utf8_add_char(cursor, ch);
        out.append(bytes, size_t(cursor - bytes));
    }
    return out;
}

int CopyOut(const std::string& path, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return -1;
    const size_t n = path.size() < size_t(size - 1) ? path.size() : size_t(size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return 0;
}

std::string SavePath(const char* name)
{
    return name != nullptr ? SaveMapping(name) : std::string();
}

// The existing game-files path of a name: the exact mapping first, then lower-cased.
// File names here are case-sensitive, so the name as mapped is tried before its stored
// form: a lower-cased absolute path (a font under /usr/share) names nothing.
std::string ExistingBundlePath(const char* name)
{
    if (name == nullptr) return std::string();
    size_t lowerFrom;
    const std::string exact = BundleMapping(name, &lowerFrom);
    if (exact.empty()) return exact;
    if (PathExists(exact.c_str()) || lowerFrom == std::string::npos) return exact;
    return LowerFrom(exact, lowerFrom);
}

void ReportReadFailure(const std::string& path)
{
    char what[2100];
    std::snprintf(what, sizeof what, "_ReadFile : %s ", path.c_str());
    std::perror(what);
    dbg_csol->Output("filename is %s\n", path.c_str());
}

uint8_t* _ReadFile(const std::string& path, int* size)
{
    if (size != nullptr) *size = 0;
    struct stat st;
    errno = ENOENT;                               // an empty path names nothing
    const bool found = !path.empty() && stat(path.c_str(), &st) == 0;
    const bool regular = found && S_ISREG(st.st_mode);
    // A folder opens for reading here, then sizes and reads as nonsense: it is refused as
    // the failure it is, not handed back as a file's bytes.
    if (found && !regular) errno = EISDIR;
    FILE* f = regular ? ::fopen(path.c_str(), "rb") : nullptr;
    if (f == nullptr) {
        ReportReadFailure(path);
        return nullptr;
    }
    static thread_local char stdioBuffer[32 * 1024];
    setvbuf(f, stdioBuffer, _IOFBF, sizeof stdioBuffer);
    long length = -1;
    if (::fseek(f, 0, SEEK_END) == 0) length = ::ftell(f);
    // A size the int count cannot hold would be cut short and read wrong.
    if (length > 0x7FFFFFFE) errno = EFBIG;
    if (length < 0 || length > 0x7FFFFFFE || ::fseek(f, 0, SEEK_SET) != 0) {
        ReportReadFailure(path);
        ::fclose(f);
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (data == nullptr) {
        ::fclose(f);
        return nullptr;
    }
    size_t done = 0;
    while (done < size_t(length)) {
        const size_t got = ::fread(data + done, 1, size_t(length) - done, f);
        if (got < size_t(length) - done) dbg_csol->Output("read underflow detected");
        if (got == 0) break;
        done += got;
    }
    ::fclose(f);
    data[done] = 0;
    if (size != nullptr) *size = int(done);
    return data;
}

// Writes beside the target, flushes to disk, then renames over it. A failure is
// reported through the system's error printer unless quiet.
bool _WriteFile(const std::string& path, const void* data, int length, bool quiet = false)
{
    const auto fail = [quiet] {
        if (!quiet) std::perror("_WriteFile");
    };
    // No path is a file that cannot be opened; a negative length or no bytes to write
    // are refused rather than read.
    if (path.empty() || length < 0 || (data == nullptr && length > 0)) {
        errno = path.empty() ? ENOENT : EINVAL;
        fail();
        return false;
    }
    std::string temp = path + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        fail();
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size_t(length)) {
        const ssize_t wrote = ::write(fd, bytes + done, size_t(length) - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            ok = false;
            break;
        }
        done += size_t(wrote);
    }
    const int error = ok ? 0 : errno;
    if (ok && fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        if (error != 0) errno = error;
        fail();
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- white lists

void AddToWhiteList(QFWhitelistFilename** list, const char* path, bool isDirectory)
{
    if (list == nullptr || path == nullptr) return;
    auto* entry = static_cast<QFWhitelistFilename*>(MemoryManager::Alloc(sizeof(QFWhitelistFilename), __FILE__, __LINE__, true));
    if (entry == nullptr) return;
    entry->m_pFilename = qf_strdup(path);
    entry->m_bIsDirectory = isDirectory ? 1 : 0;
    entry->m_pNext = *list;
    *list = entry;
}

bool IsDirectoryInWhitelist(const QFWhitelistFilename* list, const char* path)
{
    if (path == nullptr) return false;
    for (const QFWhitelistFilename* e = list; e != nullptr; e = e->m_pNext) {
        if (e->m_bIsDirectory == 0 || e->m_pFilename == nullptr) continue;
        if (std::strncmp(path, e->m_pFilename, std::strlen(e->m_pFilename)) == 0) return true;
    }
    return false;
}

bool IsFilenameInWhiteList(const QFWhitelistFilename* list, const char* path)
{
    if (path == nullptr) return false;
    if (IsDirectoryInWhitelist(list, path)) return true;
    for (const QFWhitelistFilename* e = list; e != nullptr; e = e->m_pNext)
        if (e->m_bIsDirectory == 0 && e->m_pFilename != nullptr && EqualIgnoringCase(e->m_pFilename, path)) return true;
    return false;
}

void FreeWhiteList(QFWhitelistFilename** list)
{
    while (list != nullptr && *list != nullptr) {
        QFWhitelistFilename* next = (*list)->m_pNext;
        MemoryManager::Free((*list)->m_pFilename);
        MemoryManager::Free(*list);
        *list = next;
    }
}

void AllowFolder(const char* folder)
{
    AddToWhiteList(&g_pLoadWhitelist, folder, true);
    AddToWhiteList(&g_pSaveWhitelist, folder, true);
}

namespace {

// Filled as the program starts: every program with the file functions has the run
// folders opened to them.
const bool g_whiteListHooksFilled = (g_WhiteListHooks.allowFolder = AllowFolder, true);

}  // namespace

void EnsureDirectoryIsCreated(const char* path)
{
    if (path == nullptr) return;
    std::string folder(path, strnlen(path, kPathSize));
    const size_t cut = folder.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) return;
    folder.resize(cut);
    ForceDirectories(folder.c_str());
}

namespace LoadSave {

// ---------------------------------------------------------------- mapping

int _GetSaveFileName(char* buffer, int size, const char* name)
{
    if (name == nullptr) {
        CopyOut(std::string(), buffer, size);
        return -1;
    }
    return CopyOut(SaveMapping(name), buffer, size);
}

int _GetBundleFileName(char* buffer, int size, const char* name)
{
    if (name == nullptr) {
        CopyOut(std::string(), buffer, size);
        return -1;
    }
    size_t lowerFrom;
    const std::string path = BundleMapping(name, &lowerFrom);
    return CopyOut(lowerFrom == std::string::npos ? path : AsciiLowerFrom(path, lowerFrom), buffer, size);
}

bool _TryGetSaveFilePath(const char* name, char* buffer, int size)
{
    const std::string path = SavePath(name);
    CopyOut(path, buffer, size);
    return PathExists(path.c_str());
}

bool _TryGetBundleFilePath(const char* name, char* buffer, int size)
{
    const std::string path = ExistingBundlePath(name);
    CopyOut(path, buffer, size);
    return PathExists(path.c_str());
}

// ---------------------------------------------------------------- whole files

bool SaveFileExists(const char* name, void*)
{
    return PathExists(SavePath(name).c_str());
}

bool SaveFileExistsForExtension(const char* name) { return SaveFileExists(name); }

bool BundleFileExists(const char* name)
{
    return PathExists(ExistingBundlePath(name).c_str());
}

uint8_t* ReadSaveFile(const char* name, int* size, void*)
{
    if (size != nullptr) *size = 0;
    return name != nullptr ? _ReadFile(SavePath(name), size) : nullptr;
}

uint8_t* ReadBundleFile(const char* name, int* size)
{
    if (size != nullptr) *size = 0;
    if (name == nullptr) return nullptr;
    // The bare name (relative to the current folder) only when the sandbox is off:
    // otherwise any readable file could be copied into the save area.
    if (option_disablesandbox && PathExists(name)) return _ReadFile(name, size);
    return _ReadFile(ExistingBundlePath(name), size);
}

uint8_t* ReadSaveOrBundleFile(const char* name, int* size)
{
    if (name != nullptr && SaveFileExists(name)) return ReadSaveFile(name, size);
    return ReadBundleFile(name, size);
}

bool ReadBundleFileAsync(const char* name, void (*callback)(uint8_t*, int, void*), void* value)
{
    if (name == nullptr || callback == nullptr) return false;
    int size = 0;
    uint8_t* data = ReadBundleFile(name, &size);
    callback(data, size, value);
    return true;
}

bool WriteFile(const char* name, const void* data, int length, void*, void*)
{
    const std::string path = SavePath(name);
    EnsureDirectoryIsCreated(path.c_str());
    return _WriteFile(path, data, length);
}

bool WriteFileQuietly(const char* name, const void* data, int length)
{
    const std::string path = SavePath(name);
    EnsureDirectoryIsCreated(path.c_str());
    return _WriteFile(path, data, length, true);
}

bool RemoveSaveFile(const char* name, void*)
{
    const std::string path = SavePath(name);
    return !path.empty() && ::remove(path.c_str()) == 0;
}

int _ExpandCompressedFile(const char* folder, const char* archive, char* names, int stride, int count)
{
    return archive != nullptr && folder != nullptr ? Command_Unzip(archive, folder, count, stride, names) : 0;
}

void SetUp(void*) {}

// ---------------------------------------------------------------- handles

_QFFILE* fopen(const char* path, const char* mode)
{
    if (path == nullptr || path[0] == '\0' || mode == nullptr) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool writing = append || std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;
    IBuffer* buffer = nullptr;
    if (std::strchr(mode, 'r') != nullptr || append) {
        int size = 0;
        uint8_t* data = ReadBundleFile(path, &size);
        if (data == nullptr) data = ReadSaveFile(path, &size);
        if (data != nullptr) {
            buffer = new IBuffer(size, eBuffer_Format_Grow, 1);
            if (size > 0 && buffer->m_Size == uint32_t(size)) std::memcpy(buffer->m_pData, data, size_t(size));
            buffer->m_UsedSize = int32_t(buffer->m_Size);
            MemoryManager::Free(data);
            if (text && size >= 3 && buffer->m_pData[0] == 0xEF && buffer->m_pData[1] == 0xBB && buffer->m_pData[2] == 0xBF)
                buffer->m_Tell = 3;
            if (append) buffer->m_Tell = buffer->m_UsedSize;
        }
    }
    if (buffer == nullptr) {
        if (!writing) return nullptr;
        buffer = new IBuffer(0, eBuffer_Format_Grow, 1);
    }
    auto* file = new _QFFILE{buffer, text, nullptr, false};
    if (writing) {
        file->m_pPath = qf_strdup(path);
        file->m_bWriteBack = true;
    }
    return file;
}

bool fclose(_QFFILE* file)
{
    if (file == nullptr) return false;
    bool saved = false;
    if (file->m_bWriteBack && file->m_pPath != nullptr)
        saved = WriteFile(file->m_pPath, file->m_pBuffer->m_pData, file->m_pBuffer->m_UsedSize);
    MemoryManager::Free(file->m_pPath);
    delete file->m_pBuffer;
    delete file;
    return saved;
}

int ftell(_QFFILE* file)
{
    return file != nullptr ? file->m_pBuffer->m_Tell : -1;
}

int fseek(_QFFILE* file, int offset, int origin)
{
    if (file == nullptr) return -1;
    if (origin < 0 || origin > 2) return file->m_pBuffer->m_Tell;
    return file->m_pBuffer->Seek(eBuffer_Seek(origin), offset);
}

// The end is the data held (the used size): a grown write buffer is larger than its bytes.
static int32_t DataEnd(const _QFFILE* file)
{
    return file->m_pBuffer->m_UsedSize;
}

bool qffeof(_QFFILE* file)
{
    return file == nullptr || file->m_pBuffer->m_Tell >= DataEnd(file);
}

bool qffeoln(_QFFILE* file)
{
    if (qffeof(file)) return true;
    const uint8_t c = file->m_pBuffer->m_pData[file->m_pBuffer->m_Tell];
    return c == '\r' || c == '\n';
}

int fgetc(_QFFILE* file)
{
    if (file == nullptr) return -1;
    if (qffeof(file)) {
        ++file->m_pBuffer->m_Tell;
        return -1;
    }
    // The byte as 0 to 255, as the C library's: read signed, 0xFF came out as -1 and a
    // reader could not tell it from the end of the file.
    return file->m_pBuffer->m_pData[file->m_pBuffer->m_Tell++];
}

void freadreal(_QFFILE* file, double* value)
{
    if (value != nullptr) *value = 0.0;
    if (file == nullptr) return;
    IBuffer* b = file->m_pBuffer;
    const int32_t end = DataEnd(file);
    while (b->m_Tell < end && std::strchr(" \t\n\v\f\r", b->m_pData[b->m_Tell]) != nullptr && b->m_pData[b->m_Tell] != 0)
        ++b->m_Tell;
    if (b->m_Tell >= end) return;
    // strtod on a terminated copy, so that the conversion never reads past the data: the
    // copy is the whole run of characters a number can hold (however long its digits),
    // so the longest prefix that is a number is all converted.
    const uint8_t* at = b->m_pData + b->m_Tell;
    int32_t run = 0;
    for (; run < end - b->m_Tell; ++run) {
        const uint8_t c = at[run];
        if (c == 0 || (!std::isalnum(c) && std::strchr(".+-()_", c) == nullptr)) break;
    }
    const std::string text(reinterpret_cast<const char*>(at), size_t(run));
    char* stop = nullptr;
    const double v = std::strtod(text.c_str(), &stop);
    if (stop != text.c_str()) {
        if (value != nullptr) *value = v;
        b->m_Tell += int32_t(stop - text.c_str());
    }
}

size_t fread(void* memory, size_t size, size_t count, _QFFILE* file)
{
    if (file == nullptr || memory == nullptr) return 0;
    IBuffer* b = file->m_pBuffer;
    const int64_t want = int64_t(size * count);
    const int64_t avail = int64_t(DataEnd(file)) - b->m_Tell;
    const int64_t n = want < avail ? want : (avail > 0 ? avail : 0);
    if (n > 0) std::memcpy(memory, b->m_pData + b->m_Tell, size_t(n));
    b->m_Tell += int32_t(n);
    return size_t(n);
}

size_t fwrite(const void* memory, size_t size, size_t count, _QFFILE* file)
{
    if (file == nullptr || memory == nullptr) return 0;
    return file->m_pBuffer->Write(memory, size, count);
}

int fputs(_QFFILE* file, const char* text)
{
    if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return int(file->m_pBuffer->Write(out.data(), 1, out.size()));
}

}  // namespace LoadSave

bool FileExists(const char* name)
{
    return LoadSave::SaveFileExists(name, nullptr) || LoadSave::BundleFileExists(name);
}
