// File dialogs.
// The open and save panels are zenity's file selection, run as a child process with
// its arguments passed directly (no shell); without zenity, the in-window file panel
// (file_panel.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RValue;
class CInstance;

// The extensions a filter allows ("Images|*.png;*.jpg" gives png and jpg), or none
// when it allows every file.
std::optional<std::vector<std::string>> parseFilterString(const char* filter);
// The dialog program's arguments for a panel.
std::vector<std::string> FileDialogArguments(bool save, const char* filter, const char* fileName, const char* folder,
                                             const char* title);
// The program the panels run; "zenity" (found on PATH) unless a test replaces it.
extern const char* g_pFileDialogProgram;

// Modal open and save panels: the chosen path (QFStrDup; QFStrFree it), or null when the
// player cancelled. filter is "name|*.ext;*.ext2|..."; folder and title may be empty.
char* QFGetOpenFileName(const char* filter, const char* fileName, const char* folder, const char* title);
char* QFGetSaveFileName(const char* filter, const char* fileName, const char* folder, const char* title);

// The folder panel (zenity's directory selection), for a player's folder of files: the
// chosen folder (QFStrDup; QFStrFree it), or null when the player cancelled.
char* QFGetFolderName(const char* folder, const char* title);
std::vector<std::string> FolderDialogArguments(const char* folder, const char* title);
// Whether the panels' program can be started (found on PATH, or the named file runs).
bool FileDialogProgramFound();
