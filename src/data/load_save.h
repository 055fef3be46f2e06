// The load/save layer: the file areas (the save area and the game files), whole-file
// reads, the file-access white lists and the folder prefixes.
//
// Not built yet: this is the least the core needs until the files subsystem exists.
// What it does now:
//   - a name starting with "/" is used as it is: no sandbox, no lower-casing;
//   - any other name is taken inside the save area ($XDG_DATA_HOME/pelmont/, by default
//     ~/.local/share/pelmont/) or the game-files area (sysGetFilePrePend());
//   - the game-files prefix is "/" (no game file is named yet);
//   - the white lists are kept, but nothing consults them yet.
// Blocks handed out come from the memory manager; the caller frees them.
#pragma once

#include <cstdint>

// One entry of a file-access white list.
struct QFWhitelistFilename {
    QFWhitelistFilename* m_pNext;                 // next entry
    char* m_pFilename;                            // own copy of the path (memory manager)
    int32_t m_bIsDirectory;                       // 1 a folder (a prefix of allowed paths), 0 one file
};

extern QFWhitelistFilename* g_pLoadWhitelist;
extern QFWhitelistFilename* g_pSaveWhitelist;

// A new entry with a copy of the path at the front of the list; duplicates are allowed.
void AddToWhiteList(QFWhitelistFilename** list, const char* path, bool isDirectory);

namespace LoadSave {

bool SaveFileExists(const char* name, void* = nullptr);
bool BundleFileExists(const char* name);
// The whole file in a block of its size plus a terminating zero byte; null when it
// cannot be read.
uint8_t* ReadSaveFile(const char* name, int* size, void* = nullptr);
// The name itself when it exists relative to the current folder, else the game-files area.
uint8_t* ReadBundleFile(const char* name, int* size);

}  // namespace LoadSave
