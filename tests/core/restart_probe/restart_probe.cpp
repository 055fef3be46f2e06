// A stand-in runner for the restart test (file_execute_test.cpp).
//
// Started as "restart_probe <folder> <launch parameters>", it sets a window state and
// restarts itself on <folder> through File_Execute. File_Execute runs it again as
// "restart_probe -game <path>"; that run reports, on standard output, what it was given
// (lines starting "probe "), then either tells the first run through the notify pipe
// that it is up, as the runner does once its window exists, or (RESTART_PROBE_MODE=silent)
// closes the pipe without a word and fails. If File_Execute returns, the first run says
// "probe returned" and exits with status 5.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_paths.h"
#include "platform/main_window.h"

namespace {

void Report(const char* key, const char* value)
{
    printf("probe %s=%s\n", key, value != nullptr ? value : "<unset>");
    fflush(stdout);
}

int RunRestarted(const char* game)
{
    Report("game", game);
    static const char* const kVariables[] = {
        "TARNWICK_INITIAL_WINDOW_FS",    "TARNWICK_INITIAL_WINDOW_FS_BORDERLESS", "TARNWICK_INITIAL_WINDOW_X",
        "TARNWICK_INITIAL_WINDOW_Y",     "TARNWICK_INITIAL_WINDOW_WIDTH",         "TARNWICK_INITIAL_WINDOW_HEIGHT",
        "TARNWICK_INITIAL_LAUNCH_PARAMETERS",
    };
    for (const char* name : kVariables)
        Report(name, getenv(name));

    const char* pipeText = getenv("TARNWICK_EXEC_NOTIFY_PIPE");
    const int fd = pipeText != nullptr ? atoi(pipeText) : -1;
    Report("notify_pipe_open", fd >= 0 && fcntl(fd, F_GETFD) != -1 ? "yes" : "no");
    const char* mode = getenv("RESTART_PROBE_MODE");
    if (mode != nullptr && strcmp(mode, "silent") == 0) {
        if (fd >= 0)
            close(fd);
        return 3;
    }
    const unsigned char one = 1;
    const bool sent = fd >= 0 && write(fd, &one, 1) == 1;
    if (fd >= 0)
        close(fd);
    unsetenv("TARNWICK_EXEC_NOTIFY_PIPE");
    Report("notified", sent ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "-game") == 0)
        return RunRestarted(argv[2]);
    if (argc != 3) {
        fprintf(stderr, "usage: restart_probe <folder> <launch parameters>\n");
        return 2;
    }
    g_WindowWidth = 640;
    g_WindowHeight = 480;
    wind_fullscreen = 1;
    wind_fullscreen_borderless = 0;
    File_Execute("ignored", argv[2], argv[1]);
    Report("returned", "yes");
    return 5;
}
