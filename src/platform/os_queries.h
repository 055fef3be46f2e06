// The OS queries a game asks of the platform: the user's preferred language.
//
// Not built yet: the other OS, device, locale and display queries and the rest of the
// platform's built-in rows, which come with the platform's whole registration.
#pragma once

#include <string>

class CInstance;
struct RValue;

// The first two characters of the user's first preferred language ("de" from de_AT),
// worked out on first use and kept for the run. On Linux the preference is the first
// of LANGUAGE (its first colon-separated entry), LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; "C" and "POSIX" name no language. Empty when none is known.
const char* GetLanguageString();
// The same rule on given variable values, for the tests: the two-character language.
std::string LanguageFromLocale(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

// "os_get_language"
void F_Quenfor_GetLanguage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the platform's built-in rows that are built (os_get_language), then the
// internal built-ins of the language constructs.
void InitQuenforFunctions();
