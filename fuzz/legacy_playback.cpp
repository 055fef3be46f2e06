// Legacy "-playback" files from arbitrary bytes: each whole frame is copied over the
// input state, so every word of it may hold anything; reading the state back (the
// text, the keys, the buttons, the pointer) must stay inside the runtime's tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/rvalue.h"
#include "platform/input/input_recording.h"
#include "platform/input/io_state.h"
#include "support/harness.h"

namespace {
char s_path[] = "/tmp/legacy_playback_XXXXXX";
volatile uint32_t s_seen;                          // keeps the reads
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    const int fd = mkstemp(s_path);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(s_path); });
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(s_path, "wb");
    if (file == nullptr) std::abort();
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    g_pIO_RecordFileName = s_path;                 // only while this input plays
    g_IO_Playback = true;
    IO_Init();
    const size_t frames = size / IO_LEGACY_FRAME_SIZE + 1;   // and the cut-short last piece
    uint32_t seen = 0;
    for (size_t f = 0; f < frames; ++f) {
        IO_Start_Step();
        for (const char* p = IO_String_Get(); *p != '\0'; ++p) seen += uint8_t(*p);
        const int32_t keys[] = {IO_Key_Current_Get(), IO_Key_Last_Get(), int32_t(IO_Char_Last_Get())};
        for (int32_t key : keys) seen += IO_Key_Down(key) + IO_Key_Pressed(key) + IO_Key_Released(key);
        for (int32_t device = 0; device < 2; ++device) {
            const int32_t button = IO_Button_Current_Get(device);
            seen += IO_Button_Down(button, device) + IO_Button_Pressed(button, device) +
                    IO_Button_Released(button, device) + IO_Wheel_Up(device) + IO_Wheel_Down(device);
        }
    }
    s_seen = seen;
    IO_Quit();
    g_IO_Playback = false;
    g_pIO_RecordFileName = nullptr;
    IO_String_Clear();
    return 0;
}
