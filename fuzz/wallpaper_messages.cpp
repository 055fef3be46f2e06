// The companion host's messages as the wallpaper link receives them: u32 lengths and
// JSON text cut over reads of the input's choosing, parsed and dispatched by type. The
// game has defined its configuration (a section, a number, a text and a flag), so
// updates, resets and the connect reach the values a script reads; the events they
// raise are counted, with no room to run them in.
#include <algorithm>
#include <cstdint>

#include "core/run_state.h"
#include "core/rvalue.h"
#include "data/json_encode.h"
#include "net/wallpaper.h"
#include "script/code_function.h"
#include "support/harness.h"
#include "support/runtime.h"

namespace {

int g_events = 0;

void CountEvent(int32_t, int32_t) { ++g_events; }

void DefineConfiguration()
{
    RValue definition;
    SetUndefined(&definition);
    JsonParse(&definition,
              "[{\"type\": \"section\", \"name\": \"look\", \"children\": ["
              "{\"type\": \"range\", \"name\": \"speed\", \"value\": 3, \"min\": 0, \"max\": 10},"
              "{\"type\": \"color\", \"name\": \"tint\", \"value\": \"#ff8000\"}]},"
              "{\"type\": \"boolean\", \"name\": \"rain\", \"value\": true}]");
    int id = -1;
    if (!Code_Function_Find("wallpaper_set_config", &id)) fuzz::Fail("wallpaper_set_config is registered");
    RValue result;
    SetUndefined(&result);
    the_functions[id].f_routine(result, nullptr, nullptr, 1, &definition);
    FREE_RValue(&definition);
    if (g_events != 1) fuzz::Fail("defining the configuration raises its event");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    fuzz::g_collectAfterEachInput = true;
    g_EventHooks.performAll = CountEvent;
    Wallpaper::InitWallpaperFunctions();
    DefineConfiguration();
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
