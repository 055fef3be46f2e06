// Raising a runtime error. The values, the objects and every library above them raise
// their errors through QFError; what a report is made of (the event and object it
// happened in, the compiled frames, the interpreter's position) and where it goes (a
// script exception, the error window, the end of the game) is the error reporter's
// (script/code_error.h), which the core reaches through ErrorHooks. The reporter
// fills them as the program starts, from a static initialiser in the file that
// defines the report; an entry left null gives the answer named beside it.
//
// While errors are suppressed, QFError only records that one happened.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>

// Flags that other threads read or set are atomic.
extern std::atomic<bool> g_fSuppressErrors;       // while set, QFError only sets Code_Error_Occured
extern std::atomic<bool> Code_Error_Occured;      // an error happened while suppressed (or a compile error); users clear it

// While alive, QFError only marks that an error happened, and Failed() tells whether
// one did since it began. At its end the suppression and the mark are as they were
// before it: a caller's own mark is neither lost nor made up by what ran inside.
class QuietErrors {
public:
    QuietErrors() : m_suppressed(g_fSuppressErrors.exchange(true)), m_occurred(Code_Error_Occured.exchange(false)) {}
    ~QuietErrors()
    {
        Code_Error_Occured = m_occurred;
        g_fSuppressErrors = m_suppressed;
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

    bool Failed() const { return Code_Error_Occured; }

private:
    bool m_suppressed;
    bool m_occurred;
};

struct ErrorHooks {
    // Error_Show_Action: builds the report of the message and raises it as a script
    // exception, or shows it (abort: the game ends; noThrow: never raised to scripts).
    // Null (a program without the reporter): the message goes to the release console
    // as a shown error's does, and the call returns.
    void (*showAction)(const char* message, bool abort, bool noThrow);
};
extern ErrorHooks g_ErrorHooks;

// Reports a runtime error, formatted into at most 1,024 bytes (longer ones are cut).
// On the main thread, once the variable tables exist, it throws a QFTWSException and
// does not return; elsewhere, or while errors are suppressed, it returns.
void QFError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports the text as it is; it is never read as a format.
void QFErrorC(const char* text);
// Hands a finished message to the reporter (ErrorHooks::showAction).
void ErrorShowAction(const char* message, bool abort, bool noThrow);

// A text cut at length bytes must not end inside a character: drops one the cut left
// incomplete, by ending the text before it.
void TrimCutCharacter(char* text, size_t length);
// Formats into a caller's buffer of size bytes, cut at a character boundary.
void FormatCut(char* buffer, size_t size, const char* format, va_list args);
