// The OS queries: the user's preferred language from the locale variables.
#include "platform/os_queries.h"

#include <cstdlib>
#include <cstring>

#include "core/js_functions.h"
#include "core/rvalue.h"
#include "script/code_function.h"

namespace {

bool Names(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::string LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    const char* chosen = nullptr;
    for (const char* candidate : {language, lcAll, lcMessages, lang}) {
        if (Names(candidate)) {
            chosen = candidate;
            break;
        }
    }
    if (chosen == nullptr) return "";
    // LANGUAGE lists preferences separated by colons; the locales carry a region,
    // an encoding and a modifier after the language.
    std::string first(chosen, std::strcspn(chosen, ":"));
    if (first == "C" || first.rfind("C.", 0) == 0 || first == "POSIX") return "";
    return first.substr(0, 2);
}

const char* GetLanguageString()
{
    static const std::string language =
        LanguageFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                           std::getenv("LANG"));
    return language.c_str();
}

void F_Quenfor_GetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QFCreateString(&result, GetLanguageString());
}

void InitQuenforFunctions()
{
    Function_Add("os_get_language", F_Quenfor_GetLanguage, 0, false);
    // The language constructs' internal built-ins ("@@NewTWSObject@@" ...) come last.
    InitJavaScriptFunctions();
}
