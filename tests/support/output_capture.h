// Test helpers that capture what the consoles write, and that let the game go
// on after a reported error. Each restores every global it changes.
#pragma once

#include <mutex>
#include <string>

#include "core/rvalue.h"
#include "platform/console_output.h"
#include "runner/room_main.h"
#include "script/code_error.h"

// Collects TConsole output and keeps it off standard output and out of files.
class OutputCapture {
public:
    OutputCapture()
    {
        Clear();
        m_inhibit = g_bInhibitDefaultOutput.exchange(true);
        m_debugFile = g_pszDebugOutputFile;
        m_outputFile = g_pszOutputFile;
        g_pszDebugOutputFile = nullptr;
        g_pszOutputFile = nullptr;
        SetConsoleOutputHook(Capture);
    }
    ~OutputCapture()
    {
        SetConsoleOutputHook(nullptr);
        g_bInhibitDefaultOutput = m_inhibit;
        g_pszDebugOutputFile = m_debugFile;
        g_pszOutputFile = m_outputFile;
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    static std::string Text()
    {
        std::lock_guard<std::mutex> hold(Lock());
        return Buffer();
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> hold(Lock());
        Buffer().clear();
    }

private:
    static void Capture(const char* text)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Buffer() += text;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::string& Buffer()
    {
        static std::string text;
        return text;
    }

    bool m_inhibit = false;
    const char* m_debugFile = nullptr;
    const char* m_outputFile = nullptr;
};

// Captures error reports with the error window shut; Take() returns what was
// reported since the last call and lets the game run on (an error ends it).
class ErrorCapture : public OutputCapture {
public:
    ErrorCapture()
    {
        m_noWindow = g_fNoErrorWindow;
        g_fNoErrorWindow = true;
        Reset();
    }
    ~ErrorCapture()
    {
        Reset();
        g_fNoErrorWindow = m_noWindow;
    }
    // Runs the call and returns the text of the report it made, empty when it made
    // none. A report shown in the error window and one raised to scripts as a script
    // exception both count; write every test of an error text through this.
    template <class Call>
    std::string During(Call&& call)
    {
        Take();
        call();
        Error_Show_Pending();
        std::string report;
        if (Display_Error_Occurred && Display_Error_Message.Kind() == VALUE_STRING &&
            Display_Error_Message.pRefString->get() != nullptr)
            report = Display_Error_Message.pRefString->get();
        Take();
        return report;
    }
    std::string Take()
    {
        Error_Show_Pending();
        std::string out = Text();
        Clear();
        Reset();
        return out;
    }

private:
    static void Reset()
    {
        aborterror = false;
        New_Room = ROOM_NONE;
        Display_Error_Occurred = false;
        FREE_RValue(&Display_Error_Message);
    }

    bool m_noWindow = false;
};
