// Raising a runtime error: the suppression flags, the formatting of the message and
// its hand-over to the reporter above (script/code_error.h) through ErrorHooks.
#include "core/runtime_error.h"

#include <cstdint>
#include <cstdio>

#include "core/console.h"
#include "core/utf8.h"

constinit std::atomic<bool> g_fSuppressErrors{false};
constinit std::atomic<bool> Code_Error_Occured{false};
constinit ErrorHooks g_ErrorHooks = {nullptr};

namespace {

constexpr size_t kMessageSize = 1024;             // QFError formats into this

}  // namespace

void TrimCutCharacter(char* text, size_t length)
{
    size_t start = length;
    for (int i = 0; i < 3 && start > 0 && (uint8_t(text[start - 1]) & 0xC0) == 0x80; ++i)
        --start;
    if (start == 0)
        return;
    size_t lead = start - 1;
    if (size_t(utf8_char_size(text + lead)) > length - lead)
        text[lead] = '\0';
}

void FormatCut(char* buffer, size_t size, const char* format, va_list args)
{
    int wanted = vsnprintf(buffer, size, format, args);
    if (wanted < 0)
        buffer[0] = '\0';
    else if (size_t(wanted) >= size)
        TrimCutCharacter(buffer, size - 1);
}

void ErrorShowAction(const char* message, bool abort, bool noThrow)
{
    if (g_ErrorHooks.showAction != nullptr) {
        g_ErrorHooks.showAction(message, abort, noThrow);
        return;
    }
    rel_csol->Output("ERROR!!! :: %s\n", message != nullptr ? message : "");
}

void QFError(const char* format, ...)
{
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatCut(message, sizeof message, format, args);
    va_end(args);
    ErrorShowAction(message, true, false);
}

void QFErrorC(const char* text)
{
    // Through "%s": read as a format, a percent sign in a message (a file name, a
    // script's own text) would read arguments that were never given.
    QFError("%s", text != nullptr ? text : "");
}
