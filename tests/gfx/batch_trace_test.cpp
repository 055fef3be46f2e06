// The draw calls of a scripted frame as apitrace (Debian's apitrace, an outside
// tracer of every GL call) records them: the test runs this program's own
// BatchTrace.ScriptedFrame under "apitrace trace" on a private Xvfb (GLX: apitrace's
// EGL wrapper cannot serve libepoxy's GLX probe), then reads "apitrace dump".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch_gl_context.h"
#include "gfx/graphics_texture.h"
#include "support/x_server.h"

namespace {

using BatchTrace = GLBatch;

// Two same-texture 6-vertex triangle lists, then strips of 4, 5 and 4 vertices.
TEST_F(BatchTrace, ScriptedFrame)
{
    uint8_t pixels[16] = {};
    Texture texture;
    texture.width = texture.height = 2;
    texture.pixels = pixels;
    Texture* t = &texture;
    // A grown array first, without drawing: on an empty one the second request
    // would not fit.
    g_GraphicsInitialised = false;
    Graphics::AllocVerts(ePT_TriangleList, nullptr, 36, 1000);
    Graphics::Flush();
    g_GraphicsInitialised = true;
    for (int n : {6, 6}) {
        auto* v = static_cast<TexturedVertex*>(Graphics::AllocVerts(ePT_TriangleList, t, 24, n));
        for (int i = 0; i < n; ++i) v[i] = {float(i % 2), float(i / 2 % 2), 0, 0xFFFFFFFFu, 0, 0};
    }
    Graphics::Flush();
    for (int n : {4, 5, 4}) {
        auto* v = static_cast<BatchVertex16*>(Graphics::AllocVerts(ePT_TriangleStrip, nullptr, 16, n));
        for (int i = 0; i < n; ++i) v[i] = {float(i % 2), float(i / 2), 0, 0xFF00FF00u};
    }
    Graphics::Flush();
}

TEST(BatchTraced, OneDrawForMergedRequestsAndEighteenVerticesForJoinedStrips)
{
    if (access("/usr/bin/apitrace", X_OK) != 0) GTEST_SKIP() << "no apitrace (install apitrace)";
    XServer x;
    std::string why;
    if (!x.Start(&why)) GTEST_SKIP() << why;
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    char folder[] = "/tmp/batch_traceXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string trace = std::string(folder) + "/frame.trace";
    const std::string run = XServer::Run(
        "SDL_VIDEODRIVER=x11 ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 /usr/bin/apitrace trace --api gl -o " +
        trace + " " + self + " --gtest_filter=BatchTrace.ScriptedFrame");
    ASSERT_NE(run.find("[  PASSED  ] 1 test"), std::string::npos) << run;
    const std::string dump = XServer::Run("/usr/bin/apitrace dump --color=never " + trace);
    std::remove(trace.c_str());
    rmdir(folder);

    std::vector<std::string> draws;
    const std::string call = "glDrawArrays(mode = ";
    for (size_t at = dump.find(call); at != std::string::npos; at = dump.find(call, at + 1)) {
        char mode[64] = {};
        int first = -1, count = -1;
        if (std::sscanf(dump.c_str() + at + call.size(), "%63[A-Z_], first = %d, count = %d)", mode, &first, &count) == 3)
            draws.push_back(std::string(mode) + " " + std::to_string(first) + " " + std::to_string(count));
    }
    EXPECT_EQ(draws, (std::vector<std::string>{"GL_TRIANGLES 0 12", "GL_TRIANGLE_STRIP 0 18"})) << dump.substr(0, 2000);
}

}  // namespace
