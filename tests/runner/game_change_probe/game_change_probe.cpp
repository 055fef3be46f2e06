// A stand-in runner for the game_change test (game_control_test.cpp).
//
// "game_change_probe <game-files folder> <folder> <launch parameters>" names its game
// file in the first folder and calls the game_change built-in with the other two; if the
// built-in returns it says "probe returned" and exits with status 5. Restarted as
// "game_change_probe -game <path>", it prints "probe pid=<its pid>", answers through the
// notify pipe as the runner does once its window is up, and stays until its standard
// input closes, so that the test can read its /proc entries meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/game_control.h"
#include "core/rvalue.h"
#include "platform/os/system_paths.h"

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "-game") == 0) {
        printf("probe pid=%d\n", int(getpid()));
        fflush(stdout);
        if (const char* fd = getenv("TARNWICK_EXEC_NOTIFY_PIPE")) {
            const unsigned char one = 1;
            if (write(atoi(fd), &one, 1) != 1) return 4;
            close(atoi(fd));
        }
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {}
        return 0;
    }
    if (argc != 4) {
        fprintf(stderr, "usage: game_change_probe <game-files folder> <folder> <launch parameters>\n");
        return 2;
    }
    g_pGameName = QFStrDup((std::string(argv[1]) + "/game.ios").c_str());
    RValue args[2] = {};
    QFSetString(&args[0], argv[2]);
    QFSetString(&args[1], argv[3]);
    RValue result{};
    F_GameChange(result, nullptr, nullptr, 2, args);
    FREE_RValue(&args[0]);
    FREE_RValue(&args[1]);
    QFStrFree(g_pGameName);
    printf("probe returned\n");
    fflush(stdout);
    return 5;
}
