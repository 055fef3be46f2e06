// Runtime error reporting. Every runtime error of scripts, built-ins and the runner
// is raised through QFError (core/runtime_error.h), which hands the message here
// through ErrorHooks: the message is combined with where it happened (event and
// object, time line, room creation code or shader; compiled-code frames; the
// interpreter's position) and raised to scripts as a QFTWSException, or, when no
// exception can be raised, shown in the error window, after which the game ends.
// Warnings and diagnostics go to the consoles.
//
// Errors may be reported from any thread, but only the main thread opens the window:
// an error on another thread is logged and ends the game at once, and the main loop
// shows its window later through Error_Show_Pending.
//
// An error is raised only on the main thread once the instance-variable name table
// exists; before that (early start-up) and on other threads it is shown.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/rvalue.h"

class CCode;

// ---------------------------------------------------------------- state

// Flags that other threads read or set are atomic; the strings are written under the
// reporter's lock. Whether errors are suppressed, and whether one happened meanwhile,
// are the core's (core/runtime_error.h).
extern RValue Code_Error_String;                  // text of the first compile error (string value)
extern std::atomic<bool> aborterror;              // the game is ending: further errors show nothing
extern RValue Display_Error_Message;              // the last shown report (string value)
extern std::atomic<bool> Display_Error_Occurred;  // a report has been shown
extern bool g_fNoErrorWindow;                     // "-headless": reports are only logged
extern bool g_fJsonErrors;                        // "-jsonErrors": an uncaught error is written as JSON
extern bool option_displayerrors;                 // show the error window (on unless the game turns it off)
extern bool option_aborterrors;                   // every error ends the game (game option)
extern std::atomic<bool> g_ForceErrorOnWarning;   // QFWarning reports through QFError instead
extern bool g_ForceBreakOnError;                  // runtime errors stop in a debugger (none attaches yet)

constexpr size_t OSTREL_ERROR_SIZE = 1024;
extern char g_lastOstrelError[OSTREL_ERROR_SIZE]; // last skeleton-library error, cut at a character boundary
extern int32_t g_totalOstrelErrors;               // skeleton-library errors so far

// The error window's content. Main thread only.
class Code_Error {
public:
    void Create() {}
    // Writes the text verbatim to the debug console and shows it in a message box (an
    // empty one when there is no text). Always true: the box offers no choice.
    bool Show();

    char* m_pText;                                // laid-out text (QFStrDup block); null: none
    bool m_abortable;                             // the user may choose to end the game
};
extern Code_Error ErrorForm;
extern const char* g_pszDebuggerErrorMsg;         // the form's text while a debugger shows it; null: none

// What a report is made of. A script exception raised from it carries the same things.
struct ErrorReport {
    std::string head;                             // where it happened, then the message
    std::string text;                             // the head and the interpreter position: what is shown
    std::string scriptName;                       // outermost compiled frame's function; empty: none
    int32_t line = 0;                             // source line at the interpreter's position
    std::vector<std::string> frames;              // compiled frames, innermost first: "name (line n)", or "name"
};

// What a report asks of the runner above it for the place an error happened: the
// names of the running event, time line and room (runner/event_state.h,
// runner/timeline_main.h, runner/room_main.h). runner/event_state.cpp fills the table
// as the program starts; an empty entry stops the program rather than report an
// error with no place.
struct ErrorPlaceHooks {
    const char* (*eventName)(int32_t type, int32_t number);  // Get_Event_Name
    const char* (*timeLineName)(int32_t index);              // TimeLine_Name
    const char* (*roomName)(int32_t index);                  // Room_Name
};
extern ErrorPlaceHooks g_ErrorPlaceHooks;

[[noreturn]] void ErrorPlaceHookMissing(const char* entry);  // stops the program, naming the entry

inline const char* ErrorPlaceEventName(int32_t type, int32_t number)
{
    if (g_ErrorPlaceHooks.eventName == nullptr) ErrorPlaceHookMissing("eventName");
    return g_ErrorPlaceHooks.eventName(type, number);
}
inline const char* ErrorPlaceTimeLineName(int32_t index)
{
    if (g_ErrorPlaceHooks.timeLineName == nullptr) ErrorPlaceHookMissing("timeLineName");
    return g_ErrorPlaceHooks.timeLineName(index);
}
inline const char* ErrorPlaceRoomName(int32_t index)
{
    if (g_ErrorPlaceHooks.roomName == nullptr) ErrorPlaceHookMissing("roomName");
    return g_ErrorPlaceHooks.roomName(index);
}

// What the error window asks of the input above it (platform/input/io_state.h): the
// keys, buttons and typed text held when it opened forgotten, so that none of them
// reaches the game as still held. platform/input/io_state.cpp fills the table as the
// program starts; an empty entry stops the program.
struct ErrorInputHooks {
    void (*clear)();                              // IO_Clear
};
extern ErrorInputHooks g_ErrorInputHooks;

[[noreturn]] void ErrorInputHookMissing(const char* entry);  // stops the program, naming the entry

inline void ErrorInputClear()
{
    if (g_ErrorInputHooks.clear == nullptr) ErrorInputHookMissing("clear");
    g_ErrorInputHooks.clear();
}

// ---------------------------------------------------------------- reporting

// QFError and QFErrorC, which report a runtime error, are the core's (core/runtime_error.h).
// Writes a warning naming the innermost compiled frame to the release console.
void QFWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a diagnostic of at most 1,024 bytes to the debug console.
void QFprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Builds the report of a message from the current context. Off the main thread the
// compiled frames and the interpreter position are not read: they belong to the
// main thread's stack.
void Error_Build_Report(const char* message, ErrorReport* report);
// Builds the report and raises it as a QFTWSException, or shows it (abort: the game
// ends; noThrow: never raised to scripts). QFError reaches it through ErrorHooks.
void Error_Show_Action(const char* message, bool abort, bool noThrow);
// Shows a finished report, then ends the game when abort is set or the game asks for it.
void Error_Show(const char* text, bool abort);
// Lays out and shows the error window; returns whether the game is to end. Main thread only.
bool ShowForm(const char* text, bool abortable);
// Shows the window of an error reported on another thread, clears the input and stops
// the audio. The main loop calls it on the main thread every tick; elsewhere it does nothing.
void Error_Show_Pending();

// Records a compile error of a code entry's source text at a character position:
// only the first since Code_Error_Occured was cleared is kept, as Code_Error_String
// with the line and column. A null message stops the program.
void Code_Report_Error(CCode* code, int position, const char* message);

// The error hook given to the skeleton library.
void ReportOstrelError(const char* text);
