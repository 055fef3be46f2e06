// Fuzzes the video player over whatever a file holds: the container probe, the picture
// and sound decoders (the sound track is decoded whole at the open) and the frame copy
// at a few clock times, with a seek back; a file that does not play
// must only leave the player preparing, and nothing is written past the frame buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/http_requests.h"
#include "platform/os/console_output.h"
#include "platform/video_playback.h"
#include "support/harness.h"

namespace {

int64_t s_now = 0;
int64_t FuzzClock() { return s_now; }

// The start and end events would pile up on the request list: they are dropped.
void DropEvents()
{
    HTTP_REQ_CONTEXT* head = g_pHttpHead;
    g_pHttpHead = nullptr;
    while (head != nullptr) {
        HTTP_REQ_CONTEXT* next = head->m_pNext;
        head->m_pNext = nullptr;
        HttpDestroyRequest(head);
        head = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fInhibitDefaultOutput = true;
    Video_SetClock(FuzzClock);
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("video", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) == ssize_t(size)) {
        s_now = 0;
        QFVideoOpen(("/proc/self/fd/" + std::to_string(fd)).c_str());
        Video_Poll();
        // Pictures whose frame alone would pass the harness's memory budget are probed only.
        const size_t frameBytes = size_t(QFVideoW()) * size_t(QFVideoH()) * 4;
        if (frameBytes <= (size_t(1) << 18)) {
            std::vector<uint8_t> frame(frameBytes);
            for (const int64_t t : {0, 150000, 1000000, 50000}) {
                s_now = t;
                QFVideoDraw(frame.data(), int(frame.size()), QFVideoW(), QFVideoH());
                Video_Poll();
            }
        }
        if (video_status != 0) QFVideoClose();
        DropEvents();
    }
    close(fd);
    return 0;
}
