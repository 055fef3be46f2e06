// The game's reader of WAV files from the player's music folder (music_wav_load): the
// game is booted once, silent and on SDL's offscreen driver, and every input is written
// to a file and read. Whatever the bytes, the reader returns -1 or a sound, and a file
// it refuses leaves no buffer behind.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/instance.h"
#include "music/music.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "support/harness.h"

namespace {

std::string g_folder;
GameFunc f_buffer_create{"buffer_create"}, f_buffer_delete{"buffer_delete"}, f_buffer_exists{"buffer_exists"};
GameVar v_custom_buf{"custom_buf"};

CInstance* Self() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/fuzz_music_wav_XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    g_folder = folder;
    setenv("XDG_DATA_HOME", folder, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static std::string game = GAME_DATA_FILE;
    static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                           const_cast<char*>("-noaudio"), nullptr};
    if (!Shell_Launch(4, argv)) std::abort();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Current_Room != 1 && std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
        Shell_HandleEvents();
        Shell_TimerTick();
    }
    if (Current_Room != 1) std::abort();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string path = g_folder + "/input.wav";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CInstance* self = Self();
    // The next free buffer index: where the reader's own buffers would land.
    const QFRValue probe = Call(self, self, f_buffer_create, 1, 0, 1);
    Call(self, self, f_buffer_delete, probe);
    SetGlobal(v_custom_buf, -1);
    QFRValue text;
    QFCreateString(&text, path.c_str());
    const QFRValue sound = Run(self, self, tws_Script_music_wav_load, text);
    const QFRValue buffer = Global(v_custom_buf);
    if (sound < QFRValue(0)) {
        // Refused: the loaded bytes and their fixed copy are both gone.
        if (!(buffer == QFRValue(-1))) std::abort();
        for (int i = 0; i < 2; ++i) {
            if (bool(Call(self, self, f_buffer_exists, probe.val + i))) std::abort();
        }
    }
    return 0;
}
