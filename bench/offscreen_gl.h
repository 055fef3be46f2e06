// The GL context of the benchmarks that draw on llvmpipe: a window of SDL's offscreen
// driver, opened once per program, with the driver's draws timed and the thread's CPU clock.
#pragma once

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/console.h"
#include "gfx/graphics_frame.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"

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

// Seconds spent inside the driver's glDrawArrays since the caller last zeroed it, from
// wherever the batch calls it: the batch also draws part-way when it runs full.
inline double& DriverDrawSeconds()
{
    static double seconds = 0;
    return seconds;
}

inline PFNGLDRAWARRAYSPROC& DriverDrawArrays()
{
    static PFNGLDRAWARRAYSPROC draw = nullptr;
    return draw;
}

// glDrawArrays calls and their vertices since the caller last zeroed them: the draw
// calls the driver saw.
inline long& DriverDrawCalls()
{
    static long calls = 0;
    return calls;
}
inline long& DriverDrawVertices()
{
    static long vertices = 0;
    return vertices;
}

// The calling thread's CPU time in µs: what a busy machine's scheduler adds is left out.
inline double ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The calling thread's CPU time in µs inside the driver's draws since the caller last
// zeroed it: on llvmpipe the vertex stage, triangle setup and binning run there, the
// pixels on the rasteriser's own threads. A frame's CPU less this is the runner's and
// the game's.
inline double& DriverDrawCpuMicros()
{
    static double micros = 0;
    return micros;
}

// Whether the draws read the thread's CPU clock too. It is a system call (about a
// microsecond on a virtual machine) where the wall clock is not, and half of each
// reading falls outside the draw: at a hundred draws a frame that is some 100 us a
// frame charged to the runner. A run that turns it off times the draws by the wall
// clock alone.
inline bool& DriverDrawCpuClock()
{
    static bool on = true;
    return on;
}

inline void GLAPIENTRY TimedDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    const auto t = std::chrono::steady_clock::now();
    if (!DriverDrawCpuClock()) {
        DriverDrawArrays()(mode, first, count);
    } else {
        const double cpu = ThreadCpuMicros();
        DriverDrawArrays()(mode, first, count);
        DriverDrawCpuMicros() += ThreadCpuMicros() - cpu;
    }
    DriverDrawSeconds() += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    ++DriverDrawCalls();
    DriverDrawVertices() += count;
}

// Puts the timing of the driver's draws in place, once, on the current context.
inline void TimeDriverDraws()
{
    if (DriverDrawArrays() != nullptr) return;
    glDrawArrays(GL_POINTS, 0, 0);                // lets libepoxy put the driver's entry in place first
    DriverDrawArrays() = epoxy_glDrawArrays;
    epoxy_glDrawArrays = TimedDrawArrays;
}

// The GL device opened as the runner opens it, on an offscreen window without vsync,
// with the driver's draws timed. The device starts an empty texture table.
inline bool OpenBenchGLDevice(const char* title, int width, int height, std::string* why)
{
    if (!OpenOffscreenWindow(title, width, height, why)) return false;
    Backend::SetSwapInterval(0);
    g_DeviceWidth = width;
    g_DeviceHeight = height;
    // The device's report of the driver's features would bury the results.
    tagIConsole* console = dbg_csol;
    dbg_csol = &g_dummyConsole;
    const bool opened = GR_D3D_Init(nullptr, width, height, 0);
    dbg_csol = console;
    if (!opened) {
        *why = "the GL device did not open";
        return false;
    }
    TimeDriverDraws();
    return true;
}
