// A saved game from outside bytes, loaded into a small running game. Each input starts
// from the same saved game; a refused stream must leave the game exactly as it was, and
// an accepted one saves to bytes that load back and save again unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/main_thread.h"
#include "support/harness.h"
#include "support/runtime.h"
#include "support/saved_game_world.h"

namespace {

std::vector<uint8_t> g_start;                     // the game every input starts from

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    fuzz::MakeSavedGameWorld();
    g_start = fuzz::SavedGameBytes();
    std::atexit([] {
        fuzz::DropSavedGameWorld();
        fuzz::FreeEveryObject();
    });
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    if (!fuzz::LoadSavedGameBytes(g_start.data(), g_start.size())) fuzz::Fail("the starting game is refused");
    // A load writes only the globals it holds, so one an earlier input added is still
    // there: a refusal is measured against the game as it is now, not the starting bytes.
    const std::vector<uint8_t> before = fuzz::SavedGameBytes();
    fuzz::MemoryBudget budget(size);
    if (!fuzz::LoadSavedGameBytes(data, size)) {
        fuzz::Check(fuzz::SavedGameBytes() == before, "a refused saved game changed the running game");
    } else {
        const std::vector<uint8_t> saved = fuzz::SavedGameBytes();
        if (!fuzz::LoadSavedGameBytes(saved.data(), saved.size())) fuzz::Fail("a saved game is refused");
        fuzz::Check(fuzz::SavedGameBytes() == saved, "a saved game loads back otherwise");
    }
    DoFullGC();                                   // the instances the loads replaced
    return 0;
}
