// The load/save layer: script file names mapped into the two file areas (the
// writable save area and the read-only game files), the sandbox and its white
// lists, whole-file reads and atomic whole-file writes, and _QFFILE, the
// in-memory file handle of the text and binary file built-ins.
//
// Relies on the shell's folders and path helpers (platform/os/system_paths.h), the
// buffer (data/buffer.h), the memory manager and the debug console.
//
// Mapping (both areas): "\" is taken as "/" before anything else, so a name can
// not climb out of an area through backslashes; the full path of the name is
// standardised; a path under the working directory maps into the area, a path
// already in the area stays, and any other absolute path is refused (the empty
// text) unless the sandbox is off (option_disablesandbox) or the path is on the
// area's white list. Game-file names are lower-cased with spaces turned into "_"
// when the exact name does not exist.
//
// Writes never replace a good file with a half-written one: the bytes go to a
// temporary file beside the target, which is flushed to disk and then renamed
// over it. A failed write (full disk, refused name) leaves the old file, is
// reported on the debug console and returns false.
//
// Blocks handed out come from the memory manager; the caller frees them.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

// One entry of a file-access white list.
struct QFWhitelistFilename {
    QFWhitelistFilename* m_pNext;                 // next entry
    char* m_pFilename;                            // own copy of the path (memory manager)
    int32_t m_bIsDirectory;                       // 1 a folder (a prefix of allowed paths), 0 one file
};

extern QFWhitelistFilename* g_pLoadWhitelist;
extern QFWhitelistFilename* g_pSaveWhitelist;
extern bool option_disablesandbox;                // the game's options turned the sandbox off

// A new entry with a copy of the path at the front of the list; duplicates are allowed.
void AddToWhiteList(QFWhitelistFilename** list, const char* path, bool isDirectory);
// A folder entry that is a prefix of the path, or a file entry equal to it in any case.
bool IsFilenameInWhiteList(const QFWhitelistFilename* list, const char* path);
// A folder entry that is a prefix of the path.
bool IsDirectoryInWhitelist(const QFWhitelistFilename* list, const char* path);
void FreeWhiteList(QFWhitelistFilename** list);
// Enters a folder in both lists; the core's run folders do so through WhiteListHooks
// (core/file_paths.h), which this library fills.
void AllowFolder(const char* folder);

// Creates the folders of a path (everything before its last separator).
void EnsureDirectoryIsCreated(const char* path);
// True when the file exists in the save area or, failing that, in the game files.
bool FileExists(const char* name);

// The in-memory file handle.
struct _QFFILE {
    IBuffer* m_pBuffer;                           // the whole file, grow format, alignment 1
    bool m_bText;                                 // text mode: LF written as CR LF, BOM skipped on read
    char* m_pPath;                                // where the bytes go at close; null for read-only
    bool m_bWriteBack;                            // save at close
};

namespace LoadSave {

// Mapped paths (at most size - 1 bytes); -1 and the empty text for a null name.
int _GetSaveFileName(char* buffer, int size, const char* name);
int _GetBundleFileName(char* buffer, int size, const char* name);
bool _TryGetSaveFilePath(const char* name, char* buffer, int size);
bool _TryGetBundleFilePath(const char* name, char* buffer, int size);

bool SaveFileExists(const char* name, void* = nullptr);
bool SaveFileExistsForExtension(const char* name);   // SaveFileExists for the extensions' table
bool BundleFileExists(const char* name);
// The whole file in a block of its size plus a terminating zero byte; null when it
// cannot be read (or the name maps to nothing).
uint8_t* ReadSaveFile(const char* name, int* size, void* = nullptr);
uint8_t* ReadBundleFile(const char* name, int* size);
// The save area's copy when there is one, else the game's own file (as ReadBundleFile).
uint8_t* ReadSaveOrBundleFile(const char* name, int* size);
// Reads as ReadBundleFile and hands the block (or null) to the callback, which owns it.
bool ReadBundleFileAsync(const char* name, void (*callback)(uint8_t*, int, void*), void* value);
// Writes the bytes as the whole file in the save area, atomically; true on success.
bool WriteFile(const char* name, const void* data, int length, void* = nullptr, void* = nullptr);
// As WriteFile, for a file whose save fails without a message (the high-score table).
bool WriteFileQuietly(const char* name, const void* data, int length);
bool RemoveSaveFile(const char* name, void* = nullptr);
// Expands the zip archive at archive (a full path) into folder with zip_unzip's checks
// (data/zip_archives.h): the number of entries, or 0 when it cannot be opened. The
// paths of the first count entries go to names, stride bytes apart.
int _ExpandCompressedFile(const char* folder, const char* archive, char* names, int stride, int count);
void SetUp(void* options);

// File handles (mode letters: r read, w write, a append, + update, t text, b binary).
_QFFILE* fopen(const char* path, const char* mode);
bool fclose(_QFFILE* file);                       // true when a written file was saved
int ftell(_QFFILE* file);
int fseek(_QFFILE* file, int offset, int origin);
bool qffeof(_QFFILE* file);
bool qffeoln(_QFFILE* file);
int fgetc(_QFFILE* file);                         // a byte 0 to 255, or -1 at the end
void freadreal(_QFFILE* file, double* value);
size_t fread(void* memory, size_t size, size_t count, _QFFILE* file);
size_t fwrite(const void* memory, size_t size, size_t count, _QFFILE* file);
int fputs(_QFFILE* file, const char* text);

}  // namespace LoadSave
