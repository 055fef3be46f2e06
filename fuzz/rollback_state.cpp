// A rollback game state from outside bytes (a saved frame or a peer's state), loaded
// into a small running rollback game with managed instances whose variables hold every
// kind of value. Each input starts from the same game; a refused state must leave it
// exactly as it was, and an accepted one saves to bytes that load back and save again
// unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/main_thread.h"
#include "support/harness.h"
#include "support/rollback_state_world.h"
#include "support/runtime.h"

namespace {

fuzz::SavedRollbackState g_start;                 // the game every input starts from

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    fuzz::MakeGlobalRoot();
    room_maxid = 100000;
    fuzz::MakeRollbackStateWorld();
    fuzz::RollbackGraphMaker(3).Make(3);
    g_start = fuzz::SaveRollbackState();
    std::atexit([] {
        fuzz::DropRollbackStateWorld();
        fuzz::FreeEveryObject();
    });
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    if (!fuzz::LoadRollbackState(g_start.state, &g_start.ids)) fuzz::Fail("the starting state is refused");
    Run_Room->RemoveMarked(false);
    fuzz::MemoryBudget budget(size);
    std::vector<uint8_t> ids = g_start.ids;
    if (!fuzz::LoadRollbackState(std::vector<uint8_t>(data, data + size), &ids)) {
        fuzz::Check(fuzz::SaveRollbackState().state == g_start.state, "a refused state changed the running game");
    } else {
        Run_Room->RemoveMarked(false);
        const fuzz::SavedRollbackState saved = fuzz::SaveRollbackState();
        std::vector<uint8_t> savedIds = saved.ids;
        if (!fuzz::LoadRollbackState(saved.state, &savedIds)) fuzz::Fail("a saved state is refused");
        Run_Room->RemoveMarked(false);
        fuzz::Check(fuzz::SaveRollbackState().state == saved.state, "a saved state loads back otherwise");
        // Going back to the start must undo all of it, as a rollback to an older frame does.
        if (!fuzz::LoadRollbackState(g_start.state, &g_start.ids)) fuzz::Fail("the starting state is refused");
        Run_Room->RemoveMarked(false);
        const std::vector<uint8_t> back = fuzz::SaveRollbackState().state;
        if (back != g_start.state) {
            size_t at = 0;
            while (at < back.size() && at < g_start.state.size() && back[at] == g_start.state[at]) ++at;
            std::fprintf(stderr, "the start's state differs from byte %zu\n", at);
            fuzz::Fail("an accepted state left the game where loading the start does not undo it");
        }
    }
    DoFullGC();                                   // the objects the loads replaced
    return 0;
}
