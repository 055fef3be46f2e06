// The game's reader of WAV files from the player's music folder (music_wav_load): the
// game is booted once, silent and on SDL's offscreen driver, and every input is written
// to a file and read. Whatever the bytes, the reader returns -1 or a sound, and a file
// it refuses leaves no buffer behind.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/instance.h"
#include "music/music.h"
#include "platform/gl_view.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "support/harness.h"

namespace {

std::string g_folder;
GameFunc f_buffer_exists{"buffer_exists"};
GameVar v_custom_buf{"custom_buf"};

void Require(bool ok, const char* what)
{
    if (!ok) fuzz::Fail(what);
}

int BufferCount(CInstance* self)
{
    int count = 0;
    for (int i = 0; i < 64; ++i) count += bool(Call(self, self, f_buffer_exists, i)) ? 1 : 0;
    return count;
}

CInstance* Self() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/fuzz_music_wav_XXXXXX";
    Require(mkdtemp(folder) != nullptr, "a folder for the inputs");
    g_folder = folder;
    setenv("XDG_DATA_HOME", folder, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static std::string game = GAME_DATA_FILE;
    static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                           const_cast<char*>("-noaudio"), nullptr};
    Require(Shell_Launch(4, argv), "the runner starts");
    {
        // Mesa keeps a few blocks from making the GL context for the life of the
        // process, reached only through frames the leak checker cannot walk.
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        while (!GLView_ContextCreated() && !Shell_Ended()) {
            Shell_HandleEvents();
            Shell_TimerTick();
        }
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Current_Room != 1 && std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
        Shell_HandleEvents();
        Shell_TimerTick();
    }
    if (Current_Room != 1) std::fprintf(stderr, "room %d ended %d\n", int(Current_Room), int(Shell_Ended()));
    Require(Current_Room == 1, "the game boots to its title room");
    std::filesystem::create_directories(g_folder + "/pelmont");
    // Ended as the window's close button ends it, so the runner frees what it made.
    std::atexit([] {
        Shell_RequestClose();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Shell_Ended() && std::chrono::steady_clock::now() < end) Shell_TimerTick();
        Shell_Finish();
        std::filesystem::remove_all(g_folder);
    });
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    // The save area: where the game's file layer lets it read.
    const std::string path = g_folder + "/pelmont/input.wav";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CInstance* self = Self();
    SetGlobal(v_custom_buf, -1);
    const int before = BufferCount(self);
    QFRValue text;
    QFCreateString(&text, path.c_str());
    const QFRValue sound = Run(self, self, tws_Script_music_wav_load, text);
    const QFRValue buffer = Global(v_custom_buf);
    if (sound < QFRValue(0)) {
        // Refused: the loaded bytes and their fixed copy are both gone.
        Require(buffer == QFRValue(-1), "a refused file hands over no buffer");
        Require(BufferCount(self) == before, "a refused file leaves no buffer");
    }
    return 0;
}
