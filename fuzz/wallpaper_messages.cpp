// The companion host's messages as the wallpaper link receives them: u32 lengths and
// JSON text cut over reads of the input's choosing, parsed and dispatched by type.
#include <algorithm>
#include <cstdint>

#include "net/wallpaper.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t step = 1 + data[0] % 97;
    Wallpaper::NetworkManager link(0);
    for (size_t at = 1; at < size; at += step)
        if (!link.Receive(data + at, std::min(step, size - at))) break;
    return 0;
}
