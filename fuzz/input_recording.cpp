// Input recordings from arbitrary bytes: loading and playing one back must never read
// outside the data, whatever its header, flags or length say.
#include <cstdint>

#include "core/rvalue.h"
#include "data/http_requests.h"
#include "platform/input/input_recording.h"
#include "platform/input/io_state.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    cInputSink sink;
    sink.LoadPlaybackBytes(data, size);
    sink.StartPlayback();
    // Frames of no data never reach the end; a bounded number of steps is enough.
    for (int step = 0; step < 64 && sink.Playing(); ++step) sink.PlaybackFrame();
    // The end notices queued by playback.
    while (HTTP_REQ_CONTEXT* record = g_pHttpHead) {
        g_pHttpHead = record->m_pNext;
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
    }
    IO_String_Clear();
    return 0;
}
