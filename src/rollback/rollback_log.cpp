// State summaries and hex dumps (rollback_log.h), and the listener's logging calls.
#include "rollback/rollback_log.h"

#include <vector>

#include "core/console.h"
#include "core/instance.h"
#include "rollback/rollback_diff.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_serial.h"
#include "runner/object_main.h"

namespace Rollback {

// Prints a game state to the debug console by decoding it from front to back. One StateReader
// moves through frame, room, instances, input bytes and random state, so the reads must keep the
// layout's order or later values come out wrong. The listener's callback adds the raw bytes below
// that summary, and leaves comparing two states to DumpDiff.
void log_instance_info(const CInstance* instance)
{
    dbg_csol->Output("- %s, x: %4f, y: %4f\n", Object_Name(instance->i_objectindex), double(instance->i_x),
                     double(instance->i_y));
}

void log_game_state_summary(const unsigned char* state, int size)
{
    // A negative size becomes 0 here, since converted to size_t it would turn into a huge length.
    StateReader in(state, size_t(size > 0 ? size : 0));
    const uint64_t frame = in.U64();
    const int32_t room = in.S32();
    dbg_csol->Output("** state summary **\n");
    dbg_csol->Output("current frame: %d, current room: %d\n", int(frame), room);
    dbg_csol->Output("size: %d bytes\n\n", size);
    std::vector<CInstance*> instances;
    DeserializeInstances(in, instances);
    dbg_csol->Output("number of instances: %d\n", int(instances.size()));
    for (const CInstance* i : instances) log_instance_info(i);
    dbg_csol->Output("\n");
    // The instances were built from the bytes just for this listing, so they are released after
    // their last use.
    FreeDetachedInstances(instances);
    dbg_csol->Output("\ninput data:\n");
    // The block's length comes from the current combined input, not from the state: two players of
    // 3 bytes each give 6 bytes to read.
    for (int k = 0; k < GetInputState().GetSize() && in.Ok(); ++k) dbg_csol->Output("%02x ", unsigned(in.U8()));
    dbg_csol->Output("\n");
    // The words precede index and seed in the state but are printed after them, so they are held
    // here.
    uint32_t words[16];
    for (uint32_t& w : words) w = in.U32();
    const uint32_t index = in.U32();
    const int32_t seed = in.S32();
    dbg_csol->Output("random state:\n");
    dbg_csol->Output("seed: %d\n", seed);
    dbg_csol->Output("index: %d\n", int(index));
    dbg_csol->Output("state: ");
    for (uint32_t w : words) dbg_csol->Output("%04x ", w);
    dbg_csol->Output("\n");
    // The fields above read as zeros past a short state's end; say so, or the summary
    // would pass a damaged state as a whole one.
    if (!in.Ok()) dbg_csol->Output("(the state ends early: %s)\n", in.Why().c_str());
}

void TWSessionListener::log_game_state(const char*, unsigned char* state, int size)
{
    dbg_csol->Output("--------------------------\n");
    log_game_state_summary(state, size);
    dbg_csol->Output("\n");
    for (int i = 0; i < size; ++i) {
        dbg_csol->Output("%02x ", unsigned(state[i]));
        if ((i + 1) % 32 == 0) dbg_csol->Output("\n");
    }
    dbg_csol->Output("\n--------------------------\n");
}

void TWSessionListener::log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size)
{
    DumpDiff().Show(a, a_size, b, b_size);
}

}  // namespace Rollback
