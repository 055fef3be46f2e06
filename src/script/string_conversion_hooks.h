// What compiled code's string() asks of the string built-ins above it
// (builtins/strings.h): the text of its arguments, "{0}" placeholders of the first
// filled from the others. builtins/string_templates.cpp fills the entry as the program
// starts. An empty entry stops the program with a message: a string() that silently
// gave undefined would hide a program built without the built-ins.
#pragma once

struct RValue;
class CInstance;

struct StringConversionHooks {
    // F_StringInternal: the built-in "@@string@@", escapes left as written.
    void (*fromValues)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
};
extern StringConversionHooks g_StringConversionHooks;

[[noreturn]] void StringConversionHookMissing(const char* entry);   // stops the program, naming the entry

inline void StringFromValues(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (g_StringConversionHooks.fromValues == nullptr) StringConversionHookMissing("fromValues");
    g_StringConversionHooks.fromValues(result, self, other, argc, args);
}
