// What makes pelmont into pelmont_soak, the suite's soak runner (tests/CMakeLists.txt),
// linked beside held_clock.cpp:
// - from before main, the main thread's sleeps are skipped (SkipSleeps), so the soak's
//   minutes of play take the time of their steps alone, however fast the machine runs
//   them;
// - every GL context the runner makes drops its primitives before rasterizing them
//   (SDL_GL_CreateContext, linked with --wrap). The soak judges memory, handles and
//   errors, never a pixel, and the game reads none back; llvmpipe's shading of the
//   frames took most of the run's time. The runner still draws through OpenGL, call for
//   call, as a replay's steps do.
#include <epoxy/gl.h>

#include "support/held_clock.h"

struct SDL_Window;
extern "C" void* __real_SDL_GL_CreateContext(SDL_Window* window);

extern "C" void* __wrap_SDL_GL_CreateContext(SDL_Window* window)
{
    void* context = __real_SDL_GL_CreateContext(window);
    if (context != nullptr) glEnable(GL_RASTERIZER_DISCARD);   // made current by its creation
    return context;
}

namespace {

const bool s_sleepsSkipped = (SkipSleeps(), true);

}  // namespace
