// Script exceptions as they cross native code, the catcher of last resort, and the
// support compiled code uses for static variables and constructors.
//
// A runtime error on the main thread (QFError) is raised as a QFTWSException holding
// an error struct; an uncaught script throw leaves the interpreter as one. The main
// loop, event dispatch, start-up and shut-down catch it and hand it to
// QFCatchTWSException, which ends the game.
#pragma once

#include <cstdint>

#include "core/hash_map.h"
#include "core/rvalue.h"

class CInstance;
class QFObjectBase;
class QFRValue;

// Holds one script value, raw: copying the exception copies the value without taking
// a reference, and nothing is released when it is destroyed.
class QFTWSException {
public:
    RValue m_value;

    // Holds a copy of the value, taking its reference.
    explicit QFTWSException(const QFRValue& value);
    // Builds an error struct of class "QFTWSException" with "message", "longMessage",
    // "script", "line" and "stacktrace". The frame texts are QFStrDup blocks the caller
    // made; each is freed here and its slot set to null.
    QFTWSException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                   const char* script, int line, char** frames, int frameCount);

    QFTWSException& GetExceptionObject() { return *this; }
};

// Whether a throw now would find a try block in an active interpreter frame.
bool HasTWSExceptionHandler();
// Reports the exception (the script's unhandled-exception handler, whose result is
// the exit status; JSON with "-jsonErrors"; or the report between two rules of 92 '#'),
// ends the game through GameQuitHooks and exits the process with the status (1 but
// for the handler's). An error of the handler itself is reported in place of e.
// Never returns.
[[noreturn]] void QFCatchTWSException(const QFTWSException& e);

// What the catcher of last resort asks of the start-up above it (runner/start_up.h):
// the game's end with an exit status, its finalisers run. runner/start_up.cpp fills
// the table as the program starts; an empty entry stops the program, since a game
// that exits without its finalisers would lose what they write.
struct GameQuitHooks {
    void (*quit)(int status);                     // sets g_ReturnCode, then Quit
};
extern GameQuitHooks g_GameQuitHooks;

[[noreturn]] void GameQuitHookMissing(const char* entry);  // stops the program, naming the entry

inline void GameQuit(int status)
{
    if (g_GameQuitHooks.quit == nullptr) GameQuitHookMissing("quit");
    g_GameQuitHooks.quit(status);
}
// Writes the script call stack to the release console and rethrows the native
// exception being handled. Call only inside a catch block.
[[noreturn]] void QFCatchUnhandledCPUException();

// ---------------------------------------------------------------- statics and constructors

// 1 for the length of each constructor call made by new; PrepareInheritanceCall adds
// one, and a constructor body consumes one when it links its static struct.
extern int32_t g_QFCConstructorCalledFromNew;
// Script index to its static struct (null cached too); made with 8 slots on first use.
extern CHashMap<int32_t, QFObjectBase*, 3>* g_pHashStaticObjs;

// The answers QFTWS_GetStaticObject last gave, by script index modulo their count: every
// constructor asks for its statics on every struct it makes, and an entry here costs
// one compare where the map hashes. An entry counts only for the map that gave it.
struct StaticFrontEntry {
    const void* map;
    int32_t index;
    QFObjectBase* statics;
};
constexpr int32_t kStaticFront = 64;
extern StaticFrontEntry g_staticFront[kStaticFront];
// The front's entry for a script index (id less 100,000, not below 0), or null where
// only the map can answer.
inline const StaticFrontEntry* StaticFrontHit(int32_t index)
{
    const StaticFrontEntry& front = g_staticFront[index & (kStaticFront - 1)];
    return front.map == g_pHashStaticObjs && front.index == index && g_pHashStaticObjs != nullptr ? &front : nullptr;
}

QFObjectBase* QFTWS_GetStaticObject(int id);      // script id; null below 100,000 or when nothing has it
QFObjectBase* QFTWS_GetStaticObject(CInstance* obj);  // obj's prototype
void QFTWS_SetStaticObject(CInstance* obj, CInstance* staticStruct);
void QFTWS_PrepareInheritanceCall();
void QFTWS_SetObjectConstructorName(CInstance* obj, const char* name);
// Stops the program when an interpreter frame header has lost its marker.
void CheckAllVMCallStackFrames();
// Drops the static-struct cache (the structs themselves belong to the collector).
void FINALIZE_Script_Exception();
