// The overlay's log window: every console line once the GUI exists (trimmed to whole
// lines past 10,240 characters), and a command line that calls a built-in or script
// with arguments or prints a built-in variable, with history and name completion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debug/debug_overlay.h"
#include "debug/debug_view.h"

struct RValue;
struct ImGuiInputTextCallbackData;

constexpr int32_t g_ImGuiTextBuffLimit = 10240;

// The console's output hook: appends text to the log (any thread), then hands it to
// the hook that was installed before, so that nothing listening earlier loses lines.
void ImGui_OutputFunc(const char* text);
void DebugConsole_InstallOutputHook();
std::string DebugConsole_LogText();               // a copy of the log (tests, the window)
void DebugConsole_ClearLog();

// One typed command in the history.
class LogText : public DBGControl {
public:
    explicit LogText(const char* text);
    ~LogText() override;
    char* m_pText;                                // owned
};

class TWLogWindow : public TWDebugWindowBase {
public:
    TWLogWindow();
    void Render() override;

    static int MyCallback(ImGuiInputTextCallbackData* data);
    // Splits line in place; the array (memory manager) points into it and is the caller's.
    static void CreateArgumentArray(char* line, int size, int* count, char*** arguments);
    // Runs one command; returns what it printed (also printed unless quiet).
    static void Execute(int count, char** arguments, bool quiet);
    static void ConvertToRValue(RValue& value, const char* text);
    static void PopulateCandidates(std::vector<const char*>& candidates, const char* pattern);
    static bool CandidateCompareFunc(const char* a, const char* b);
    void CheckAndPopulateCandidates(ImGuiInputTextCallbackData* data);
    void DrawAutoComplete(float x, float y, float w, float h, bool* focused);
    // Enter on the input line as the window handles it (tests call it with a line).
    void SubmitLine(const char* line);
    // The history walk of Up and Down with the popup hidden: the entry's text, or null.
    const char* HistoryStep(bool up);

    bool m_scrollToBottom = true;
    bool m_reclaimFocus = true;
    char m_input[1024] = {};
    bool m_scrollToHighlighted = false;
    bool m_popupShown = false;
    int32_t m_chosen = -1;
    int32_t m_highlighted = -1;
    int32_t m_lastSpanLength = -1;
    std::vector<const char*> m_candidates;
    LogText* m_pHistoryFirst = nullptr;
    LogText* m_pHistoryLast = nullptr;
    LogText* m_pHistoryPos = nullptr;

    static const char* ms_pPrefix;
    static int ms_nLenPrefix;
};
