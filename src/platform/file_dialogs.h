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
// Adds the extensions of one pattern text ("*.png;*.jpg") to the list.
void parse_filter_string_helper(std::string patterns, std::vector<std::string>& list);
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

// Whether the panels' program can be started (found on PATH, or the named file runs).
bool FileDialogProgramFound();

// One run of the panels' program (arguments passed directly, no shell), its printed
// answer collected as it comes. Ok when it ends with status 0, Cancelled otherwise
// (also when it could not start); a run still going when this is destroyed is ended.
class DialogRun {
public:
    enum class End { Running, Ok, Cancelled };
    DialogRun() = default;
    ~DialogRun() { Stop(); }
    DialogRun(const DialogRun&) = delete;
    DialogRun& operator=(const DialogRun&) = delete;
    bool Start(const std::vector<std::string>& arguments);
    bool Running() const { return m_pid > 0; }
    End Poll(std::string* text);                  // at once: Running while it goes on
    End Wait(std::string* text);                  // until it ends
    void Stop();

private:
    void Drain();
    End Finish(int status, std::string* text);
    int m_pid = -1;
    int m_out = -1;                               // its standard output, read without waiting
    std::string m_text;
};
