// Runtime error reporting: the report's text, the error window's layout, and the
// decision to end the game.
//
// Relies on the consoles, the running event (core/run_state.h) and the runner's names
// for it (ErrorPlaceHooks), the main-thread marker, the compiled-code frame chain and
// the interpreter's current record. Reports from
// several threads are serialised by one lock; formatting uses per-call buffers, so
// nothing is shared while a message is built.
#include "script/code_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/hook_missing.h"
#include "core/main_thread.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/runtime_error.h"
#include "core/shell_hooks.h"
#include "core/threads.h"
#include "core/tw_assert.h"
#include "core/utf8.h"
#include "platform/os/display_mode.h"
#include "platform/os/message_box.h"
#include "script/code_entry.h"
#include "script/debug_callstack.h"
#include "script/script_exception.h"
#include "script/shader_errors.h"
#include "script/stack_trace.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"

// ---------------------------------------------------------------- state

constinit RValue Code_Error_String{{0.0}, 0, VALUE_UNDEFINED};
constinit std::atomic<bool> aborterror{false};
constinit RValue Display_Error_Message{{0.0}, 0, VALUE_UNDEFINED};
constinit std::atomic<bool> Display_Error_Occurred{false};
constinit bool g_fNoErrorWindow = false;
constinit bool g_fJsonErrors = false;
constinit bool option_displayerrors = true;
constinit bool option_aborterrors = false;
constinit std::atomic<bool> g_ForceErrorOnWarning{false};
bool g_ForceBreakOnError = false;
constinit char g_lastOstrelError[OSTREL_ERROR_SIZE] = {};
constinit int32_t g_totalOstrelErrors = 0;
constinit Code_Error ErrorForm{nullptr, false};
constinit const char* g_pszDebuggerErrorMsg = nullptr;
constinit ErrorPlaceHooks g_ErrorPlaceHooks = {nullptr, nullptr, nullptr};

void ErrorPlaceHookMissing(const char* entry) { HookMissing("ErrorPlaceHooks", entry, "the runner"); }
constinit ErrorInputHooks g_ErrorInputHooks = {nullptr};

void ErrorInputHookMissing(const char* entry) { HookMissing("ErrorInputHooks", entry, "the input"); }

namespace {

constexpr size_t kMessageSize = 1024;             // QFWarning and QFprintf format into this, as QFError does
constexpr size_t kHeadSize = 32768;               // the report's heading, terminator included
constexpr size_t kConsoleChunk = 4000;            // stays below the console's 4,096-byte line
constexpr size_t kFormTabWidth = 7;
constexpr const char* kFormRule = "___________________________________________";  // 43

// An error reported on another thread, waiting for the main thread to show it.
struct PendingReport {
    char* text;                                   // QFStrDup block; null: nothing pending
    bool leaveFullScreen;                         // the window flags as they were at the error
    bool showWindow;
};
constinit PendingReport s_pending{nullptr, false, false};  // under ErrorLock

// Serialises the reports of different threads: the shown message, the decision to end
// the game and the pending report. Recursive, since a failed allocation while reporting
// reports again. Never destroyed: worker threads may still report during exit.
Mutex& ErrorLock()
{
    static Mutex* lock = new Mutex("ErrorLock");
    return *lock;
}

class ErrorLockHold {
public:
    ErrorLockHold() { ErrorLock().Lock(); }
    ~ErrorLockHold() { ErrorLock().Unlock(); }
    ErrorLockHold(const ErrorLockHold&) = delete;
    ErrorLockHold& operator=(const ErrorLockHold&) = delete;
};

// Formats into a new text of at most max bytes, cut at a character boundary.
std::string FormatText(size_t max, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string FormatText(size_t max, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int wanted = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (wanted > 0) {
        text.resize(std::min(size_t(wanted), max));
        vsnprintf(text.data(), text.size() + 1, format, again);
        if (size_t(wanted) > max) {
            TrimCutCharacter(text.data(), text.size());
            text.resize(strlen(text.c_str()));
        }
    }
    va_end(again);
    return text;
}

// Writes prefix, text and suffix whole: a long text goes in chunks the console
// cannot cut.
void OutputWhole(tagIConsole* console, const char* prefix, const char* text, const char* suffix)
{
    size_t length = strlen(text);
    if (strlen(prefix) + length + strlen(suffix) < kConsoleChunk) {
        console->Output("%s%s%s", prefix, text, suffix);
        return;
    }
    console->Output("%s", prefix);
    for (size_t at = 0; at < length; at += kConsoleChunk)
        console->Output("%.*s", int(std::min(kConsoleChunk, length - at)), text + at);
    console->Output("%s", suffix);
}

// The number the name ends with (an object event's code name ends with its event
// number); fallback when it ends with no digits or the number does not fit.
int32_t TrailingNumber(const char* name, int32_t fallback)
{
    const char* end = name + strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9')
        --digits;
    if (digits == end)
        return fallback;
    int64_t number = 0;
    for (const char* p = digits; p < end; ++p) {
        number = number * 10 + (*p - '0');
        if (number > INT32_MAX)
            return fallback;
    }
    return int32_t(number);
}

// Step 5 of a shown error: keep the text and log it. Under ErrorLock.
void RecordShown(const char* text)
{
    QFCreateString(&Display_Error_Message, text);
    if (!g_fSuppressErrors)
        OutputWhole(rel_csol, "ERROR!!! :: ", text, "\n");
    Display_Error_Occurred = true;
}

// The pending room -400 makes the step's room-change check end the run. Under ErrorLock.
void EndGame()
{
    aborterror = true;
    New_Room = ROOM_ABORT;
}

std::string LayOutForm(const char* text)
{
    std::string form = "\r\n";
    form += kFormRule;
    form += "\r\n";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            form += "\r\n";
            if (p[1] == '\r' || p[1] == '\n')     // one more is the same line end: a blank line goes
                ++p;
        } else if (*p == '\t') {
            form.append(kFormTabWidth, ' ');
        } else {
            form += *p;
        }
    }
    return form;
}

// Step 8 of a report: throws it as a script exception. Every text the exception does
// not own is released before the throw.
[[noreturn]] void RaiseReport(const char* message, const ErrorReport& report)
{
    const VMExec* exec = g_pCurrentExec;
    CInstance* self = reinterpret_cast<CInstance*>(exec != nullptr ? exec->pSelf : g_pGlobal);
    CInstance* other = reinterpret_cast<CInstance*>(exec != nullptr ? exec->pOther : g_pGlobal);
    const std::string& longMessage = exec != nullptr ? report.text : report.head;
    const char* script = !report.scriptName.empty() ? report.scriptName.c_str()
                         : exec != nullptr         ? (exec->pName != nullptr ? exec->pName : "")
                                                   : "unknown";
    std::vector<char*> frames;
    frames.reserve(report.frames.size());
    for (const std::string& frame : report.frames)
        frames.push_back(QFStrDup(frame.c_str()));
    QFTWSException raised(self, other, message != nullptr ? message : "", longMessage.c_str(), script, report.line,
                          frames.data(), int(frames.size()));
    throw raised;
}

}  // namespace

// ---------------------------------------------------------------- the error form

bool Code_Error::Show()
{
    if (m_pText != nullptr) {
        OutputWhole(dbg_csol, "", m_pText, "");
        ShowMessage(m_pText);
    } else {
        ShowMessage(nullptr);
    }
    return true;
}

bool ShowForm(const char* text, bool abortable)
{
    ExitFullScreen();
    std::string form = LayOutForm(text ? text : "");
    QFStrFree(ErrorForm.m_pText);
    ErrorForm.m_pText = QFStrDup(form.c_str());
    ErrorForm.m_abortable = abortable;
    if (VMDebuggerConnected()) {
        g_pszDebuggerErrorMsg = ErrorForm.m_pText;
        g_DebugStepType = -1;
        if (g_VMDebugHooks.messageLoop != nullptr) g_VMDebugHooks.messageLoop();
        g_pszDebuggerErrorMsg = nullptr;
        return false;
    }
    return ErrorForm.Show();
}

// ---------------------------------------------------------------- reports

void Error_Build_Report(const char* message, ErrorReport* report)
{
    if (message == nullptr)
        message = "";
    // The interpreter record and the frame chain live on the main thread's stack and
    // change as it runs: another thread reading them could follow a frame that is gone.
    const bool mainThread = IsMainThread();
    const VMExec* exec = mainThread ? g_pCurrentExec : nullptr;
    if (exec != nullptr) {
        uint32_t marker = 0;
        if (exec->pBP != nullptr)
            memcpy(&marker, exec->pBP, sizeof marker);
        TW_ASSERT(marker == VM_FRAME_MARKER);     // the interpreter's stack was overrun
    }

    int32_t action = Current_Action_Index + 1;
    report->line = 0;
    const char* codeName = exec != nullptr && exec->pName != nullptr ? exec->pName : "";
    char* fileName = nullptr;
    std::string sourceLine;
    if (exec != nullptr && exec->pBuffer != nullptr) {
        VMDebugInfo* pair = VM::DebugInfo(exec->pDebugInfo, exec->prevoffs);
        report->line = VM::DebugLineNumber(pair, exec->pScript, &fileName);
        if (fileName != nullptr)
            codeName = fileName;
        sourceLine = VM::DebugLine(pair, exec->pScript);
        if (strncmp(codeName, "tws_Object", 10) == 0)
            action = TrailingNumber(codeName, action);
    }

    report->frames.clear();
    report->scriptName.clear();
    if (mainThread) {
        for (const SQFStackTrace* frame = SQFStackTrace::s_pStart; frame != nullptr; frame = frame->pNext) {
            const char* name = frame->pName != nullptr ? frame->pName : "";
            report->frames.push_back(frame->line < 0 ? std::string(name)
                                                     : FormatText(kHeadSize - 1, "%s (line %d)", name, frame->line));
            report->scriptName = name;            // the last one walked is the outermost
        }
    }
    // The error structs' "callstack" and the text drawing's messages read it back.
    if (mainThread)
        Debug_RecordCallStack(report->frames);

    switch (Current_Event_Type) {
    case EVENT_TIMELINE_MOMENT: {
        const char* line = ErrorPlaceTimeLineName(Current_Object);   // none for a nameless record
        report->head = FormatText(kHeadSize - 1, "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "",
                                  action, Current_Event_Number, line != nullptr ? line : "", message);
        break;
    }
    case EVENT_SHADER_COMPILE:
        report->head = FormatText(kHeadSize - 1, "%s%s\n\n\n%s\n",
                                  g_ShaderVorP != 0 ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                    : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                                  g_ShaderErrorName != nullptr ? g_ShaderErrorName : "", message);
        break;
    case EVENT_ROOM_CREATION:
        report->head = FormatText(kHeadSize - 1, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                                  ErrorPlaceRoomName(Current_Room), message);
        break;
    default:
        report->head = FormatText(kHeadSize - 1, "%sERROR in action number %d\nof %s for object %s:\n%s", "", action,
                                  ErrorPlaceEventName(Current_Event_Type, Current_Event_Number),
                                  Object_Name(Current_Object), message);
        break;
    }

    TErrStreamConsole text;
    text.Output("%s\n", report->head.c_str());
    if (exec != nullptr) {
        if (exec->pBuffer != nullptr)
            text.Output(" at %s (line %d) - %s\n", report->scriptName.empty() ? codeName : report->scriptName.c_str(),
                        report->line, sourceLine.c_str());
        else
            text.Output("at %s\n", exec->pName != nullptr ? exec->pName : "");
    }
    report->text = text.Text() != nullptr ? text.Text() : report->head + "\n";
    QFStrFree(fileName);
}

void Error_Show_Action(const char* message, bool abort, bool noThrow)
{
    ErrorReport report;
    Error_Build_Report(message, &report);
    if (noThrow || !Code_Variable_InstanceTableExists() || !IsMainThread()) {
        Error_Show(report.text.c_str(), abort);
        return;
    }
    RaiseReport(message, report);
}

void Error_Show(const char* text, bool abort)
{
    if (text == nullptr)
        text = "";
    if (!IsMainThread()) {
        // A window opened here would run off the main thread, and the audio stopped
        // from an audio thread would wait on itself: end the game now and leave both
        // to the main thread.
        ErrorLockHold hold;
        if (aborterror)
            return;
        RecordShown(text);
        QFStrFree(s_pending.text);
        s_pending = {QFStrDup(text), !g_fNoErrorWindow, !g_fNoErrorWindow && option_displayerrors};
        EndGame();
        return;
    }

    if (aborterror)
        return;
    bool end = abort || option_aborterrors;
    if (!g_fNoErrorWindow) {
        ExitFullScreen();
        if (option_displayerrors) {
            if (end)
                ShowForm(text, false);
            else
                end = ShowForm(text, true);
        }
    }
    ErrorInputClear();
    {
        ErrorLockHold hold;
        RecordShown(text);
        if (end)
            EndGame();
    }
    if (end)
        ShellTerminate();
}

void Error_Show_Pending()
{
    if (!IsMainThread())
        return;
    PendingReport report;
    {
        ErrorLockHold hold;
        report = s_pending;
        s_pending = {nullptr, false, false};
    }
    if (report.text == nullptr)
        return;
    if (report.leaveFullScreen)
        ExitFullScreen();
    if (report.showWindow)
        ShowForm(report.text, false);
    ErrorInputClear();
    ShellTerminate();
    QFStrFree(report.text);
}

// ---------------------------------------------------------------- entry points

void QFWarning(const char* format, ...)
{
    const char* name = "<unknown>";
    int32_t line = 0;
    // Only the main thread runs compiled code; see Error_Build_Report.
    const SQFStackTrace* frame = IsMainThread() ? SQFStackTrace::s_pStart : nullptr;
    if (frame != nullptr) {
        if (frame->pName != nullptr)
            name = frame->pName;
        line = frame->line + 1;
    }
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatCut(text, sizeof text, format, args);
    va_end(args);
    if (g_ForceErrorOnWarning)
        QFError("%s", text);
    else
        rel_csol->Output("Warning! - %s(%d) : %s\n", name, line, text);
}

void QFprintf(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatCut(text, sizeof text, format, args);
    va_end(args);
    dbg_csol->Output("%s", text);
}

void Code_Report_Error(CCode* code, int position, const char* message)
{
    const char* str = message;
    TW_ASSERT(str != NULL);
    ExitFullScreen();
    if (Code_Error_Occured.exchange(true)) return;
    FREE_RValue(&Code_Error_String);

    const char* source = code != nullptr && code->GetText() != nullptr ? code->GetText() : "";
    const int length = int(std::strlen(source));
    const int at = std::clamp(position, 0, length);
    int line = 1;
    int lineStart = 0;
    int column = 0;
    for (int i = 0; i < at; ++i) {
        if (source[i] == '\n') {
            ++line;
            lineStart = i + 1;
            column = 0;
        } else if (source[i] != '\r') {
            ++column;
        }
    }
    int lineEnd = lineStart;
    while (lineEnd < length && source[lineEnd] != '\n' && source[lineEnd] != '\r') ++lineEnd;
    const std::string lineText(source + lineStart, size_t(lineEnd - lineStart));

    std::string text;
    const auto format = [&text](const char* form, auto... args) {
        const int size = std::snprintf(nullptr, 0, form, args...);
        text.resize(size_t(size > 0 ? size : 0));
        std::snprintf(text.data(), text.size() + 1, form, args...);
    };
    if (code != nullptr && code->i_kind == CODE_KIND_CODE)
        format("Error in code at line %d:\n   %s\n\nat position %d: %s", line, lineText.c_str(), column + 1, message);
    else
        format("Error in expression: %s\n position %d: %s", source, column + 1, message);
    QFCreateString(&Code_Error_String, text.c_str());
}

void ReportOstrelError(const char* text)
{
    if (text == nullptr)
        text = "";
    dbg_csol->Output("Ostrel Error:%s\n", text);
    ErrorLockHold hold;
    size_t whole = strlen(text);
    size_t length = std::min(whole, OSTREL_ERROR_SIZE - 1);
    memcpy(g_lastOstrelError, text, length);
    g_lastOstrelError[length] = '\0';
    if (length < whole)
        TrimCutCharacter(g_lastOstrelError, length);
    ++g_totalOstrelErrors;
}

namespace {

// QFError hands its messages to the report through the core's hook.
const bool g_errorHooksFilled = (g_ErrorHooks.showAction = Error_Show_Action, true);

}  // namespace
