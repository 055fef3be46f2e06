// The GL context of the benchmarks that draw on llvmpipe: a window of SDL's offscreen
// driver, opened once per program.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/backend.h"

// A window of the size with a current GL context; false, with the reason, when there is none.
inline bool OpenOffscreenWindow(const char* title, int width, int height, std::string* why)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return Backend::VideoInit(why) && Backend::CreateWindow(title, width, height, false, why) &&
           Backend::CreateGLContext(why);
}

// Runs the program's `open` when first asked; every run after a failed opening is
// skipped with the reason.
inline bool GLOpened(benchmark::State& state, bool (*open)(std::string* why))
{
    static std::string why;
    static const bool opened = open(&why);
    if (!opened) state.SkipWithError(("no OpenGL context: " + why).c_str());
    return opened;
}
