// Under the sanitizers the GL driver loaded for a context stays loaded after the video
// ends: LeakSanitizer names the driver's own blocks by its module at the exit, and an
// unloaded driver's blocks (Mesa's offscreen driver keeps two) were reported as leaks
// of no module. The context runs in a child process: the video stays for the process.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/backend.h"
#include "support/child_require.h"

namespace {

bool GlDriverOffscreenMapped()
{
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* seen) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                *static_cast<bool*>(seen) = true;
            return 0;
        },
        &found);
    return found;
}

void GlDriverOffscreenOutlivesTheVideo()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    REQUIRE(Backend::VideoInit(&error));
    if (!Backend::CreateWindow("driver", 64, 64, false, &error) || !Backend::CreateGLContext(&error)) {
        std::fprintf(stderr, "no context: %s\n", error.c_str());
        std::_Exit(0);                            // no EGL under the offscreen driver: nothing to test
    }
    if (!GlDriverOffscreenMapped()) std::_Exit(0);   // a driver of another name: nothing to check
    Backend::DestroyGLContext();
    Backend::DestroyWindow();
    Backend::VideoQuit();
    REQUIRE(GlDriverOffscreenMapped());
    std::_Exit(0);
}

TEST(GlDriverOffscreen, StaysLoadedAfterTheVideoEndsUnderTheSanitizers)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the driver is pinned only where LeakSanitizer reads it";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(GlDriverOffscreenOutlivesTheVideo(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
