// What the benches of a race's parts share: the game booted with its GL device (frames
// reach the driver as in play, on SDL's offscreen driver, with the driver's draws
// counted), and the race room entered on a fixed stage.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/foundation.h"
#include "game_title.h"
#include "offscreen_gl.h"

// The game booted to its title room with a GL device; false when either failed.
// Mesa's software rasteriser gets threads of its own even on one pinned core, so the
// main thread's CPU time is the runner's, not the pixels' that a GPU would fill.
inline bool BootDrawnGame()
{
    static const bool ready = [] {
        setenv("LP_NUM_THREADS", "2", 0);
        if (!BootGameToTitle(true)) return false;
        TimeDriverDraws();
        return true;
    }();
    return ready;
}

// The plain floor of a frame's drawing: its vertices, in the batch's layout, written
// into an array.
class PlainVertices {
public:
    explicit PlainVertices(long count) : m_vertices(static_cast<size_t>(count)) {}
    void Write()
    {
        for (size_t i = 0; i < m_vertices.size(); ++i)
            m_vertices[i] = {float(i % 320), float(i % 224), 0, 0xFF000000u | uint32_t(i), 0, 0};
        benchmark::DoNotOptimize(m_vertices.data());
        benchmark::ClobberMemory();
    }

    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const std::vector<Vertex>& Vertices() const { return m_vertices; }

private:
    std::vector<Vertex> m_vertices;
};
