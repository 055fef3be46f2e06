// What the GL device asks of drawing's surfaces above it (draw/surfaces.h): that every
// surface go, when the device is lost (their contents went with it) and at the end.
// draw/surfaces.cpp fills the table as the program starts. An empty entry stops the
// program with a message: surfaces left over a lost device would draw garbage.
#pragma once

struct SurfaceHooks {
    void (*freeAll)();                            // GR_Surface_FreeAll
};
extern SurfaceHooks g_SurfaceHooks;

[[noreturn]] void SurfaceHookMissing(const char* entry);   // stops the program, naming the entry

inline void SurfacesFreeAll()
{
    if (g_SurfaceHooks.freeAll == nullptr) SurfaceHookMissing("freeAll");
    g_SurfaceHooks.freeAll();
}
