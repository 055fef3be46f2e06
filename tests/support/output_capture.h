// Test helpers that capture what the consoles write, and that let the game go
// on after a reported error. Each restores every global it changes.
#pragma once

#include <mutex>
#include <string>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "platform/os/console_output.h"
#include "runner/room_main.h"
#include "script/code_error.h"
#include "script/script_exception.h"

// Collects TConsole output and keeps it off standard output and out of files.
class OutputCapture {
public:
    OutputCapture()
    {
        Clear();
        m_inhibit = g_fInhibitDefaultOutput.exchange(true);
        m_debugFile = g_DebugConsoleOutputFileName;
        m_outputFile = g_ConsoleOutputFileName;
        g_DebugConsoleOutputFileName = nullptr;
        g_ConsoleOutputFileName = nullptr;
        SetConsoleOutputHook(Capture);
    }
    ~OutputCapture()
    {
        SetConsoleOutputHook(nullptr);
        g_fInhibitDefaultOutput = m_inhibit;
        g_DebugConsoleOutputFileName = m_debugFile;
        g_ConsoleOutputFileName = m_outputFile;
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
    // A raised report gives the exception's "longMessage" (without the interpreter's
    // position that is the heading alone, with no line end of its own).
    template <class Call>
    std::string During(Call&& call)
    {
        Take();
        std::string report;
        // A raised report skips the pops of the calls it leaves; a script's catch
        // puts the context stack back the same way, so no stale owner outlives the call.
        const int32_t contextDepth = g_ContextStackTop;
        try {
            call();
        } catch (const QFTWSException& e) {
            g_ContextStackTop = contextDepth;
            report = LongMessage(e);
            Take();
            return report;
        }
        Error_Show_Pending();
        if (Display_Error_Occurred && Display_Error_Message.Kind() == VALUE_STRING &&
            Display_Error_Message.pRefString->get() != nullptr)
            report = Display_Error_Message.pRefString->get();
        Take();
        return report;
    }
    // Runs the call with errors suppressed, so that a report returns and the call goes
    // on as it does after a shown error; whether it reported.
    template <class Call>
    static bool Suppressed(Call&& call)
    {
        const bool suppressed = g_fSuppressErrors.exchange(true);
        const bool occurred = Code_Error_Occured.exchange(false);
        call();
        const bool reported = Code_Error_Occured;
        g_fSuppressErrors = suppressed;
        Code_Error_Occured = occurred;
        return reported;
    }
    // The "longMessage" of a raised error struct; the empty text for any other value.
    static std::string LongMessage(const QFTWSException& e)
    {
        const RValue& value = e.m_value;
        if (value.Kind() != VALUE_OBJECT || value.pObj == nullptr) return "";
        const RValue* text = value.pObj->FindValue("longMessage");
        return text != nullptr && text->Kind() == VALUE_STRING ? RValueText(*text) : "";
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

// Errors on the main thread are raised as script exceptions once the variable name
// table exists, and shown before. This makes the table for the scope when it is
// missing (and frees it again), so the errors of a test are surely raised.
class RaisedErrors {
public:
    RaisedErrors() : m_made(!Code_Variable_InstanceTableExists())
    {
        if (m_made) Code_Variable_Init(0, 0, 0);
    }
    ~RaisedErrors()
    {
        if (m_made) Code_Variable_Free();
    }
    RaisedErrors(const RaisedErrors&) = delete;
    RaisedErrors& operator=(const RaisedErrors&) = delete;

private:
    bool m_made;
};

// The opposite: hides the variable name table for the scope, as in early start-up,
// so that the errors of a test are surely shown.
class ShownErrors {
public:
    ShownErrors() : m_lookup(g_instanceVarLookup) { g_instanceVarLookup = nullptr; }
    ~ShownErrors() { g_instanceVarLookup = m_lookup; }
    ShownErrors(const ShownErrors&) = delete;
    ShownErrors& operator=(const ShownErrors&) = delete;

private:
    CHashMap<const char*, int32_t, 3>* m_lookup;
};
