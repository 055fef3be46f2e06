// The change lines of a recorded game run (tests/replay/*.keys) from arbitrary text:
// rebuilding the frames never writes outside a frame and never grows past its step
// limit, whatever step, field, index or value a line names.
#include <cstdint>
#include <string>

#include "replay/replay_keys.h"
#include "support/harness.h"

namespace {

// A line of a few bytes may ask for thousands of 5 KB frames, and the time an input may
// take goes by its length: past this many steps only the count of zero frames grows.
constexpr int kFuzzSteps = 256;

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const std::string raw = ExpandFrames(std::string(reinterpret_cast<const char*>(data), size), &error, kFuzzSteps);
    if (!raw.empty()) DescribeFrames(raw, int(raw.size() / 5138));
    return 0;
}
