// The game's reader of WAV files from the player's music folder (music_wav_load): the
// game is booted once, silent and on SDL's offscreen driver, and every input is written
// to a file and read. Whatever the bytes, the reader returns -1 or a sound, and a file
// it refuses leaves no buffer behind.
#include <fstream>
#include <string>

#include "music/music.h"
#include "support/game_harness.h"

namespace {

std::string g_saveArea;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_saveArea = fuzz::BootGameWithOwnSaveArea("fuzz_music_wav");
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    // The save area: where the game's file layer lets it read.
    const std::string path = g_saveArea + "/input.wav";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CInstance* self = fuzz::GameSelf();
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
