// What the catcher of last resort asks of the JSON writer above it
// (data/json_encode.h) when the game runs with "-jsonErrors": the JSON text of the
// error struct. data/json_encode.cpp fills the entry as the program starts. An empty
// entry stops the program with a message, which an uncaught error stops anyway.
#pragma once

struct RValue;
class CInstance;

struct ErrorJsonHooks {
    // F_JsonEncodeExt: json_stringify(value, pretty) into result.
    void (*stringify)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
};
extern ErrorJsonHooks g_ErrorJsonHooks;

[[noreturn]] void ErrorJsonHookMissing(const char* entry);   // stops the program, naming the entry

inline void ErrorJsonStringify(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (g_ErrorJsonHooks.stringify == nullptr) ErrorJsonHookMissing("stringify");
    g_ErrorJsonHooks.stringify(result, self, other, argc, args);
}
