// The application shell. TODO: the SDL shell and its start-up state machine come
// with the platform layer; Terminate will stop the audio once it exists.
#include "platform/shell.h"

#include <ftw.h>
#include <cstdio>
#include <sys/stat.h>

void Terminate() {}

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

void INITIALIZE_PlatformSpecific() {}
void FINALIZE_PlatformSpecific() {}
void Platform_ProcessMessages() {}
bool ShouldDisplaySplash() { return false; }
void Platform_DrawSplash(int) {}
void UpdateQuenforFunctions() {}
void QuitQuenforFunctions() {}
void Gamepad_Init() {}
void Gamepad_Restart() {}
