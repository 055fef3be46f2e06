// The saved game state of a rollback game: the rollback frame, the room, every managed
// instance's record (rollback_serial.h), the combined player input of the frame
// (rollback_inputs.h) and the random generator's state; saving it, loading it back
// with the instances that exist now reconciled against the saved ones, and
// compressing it for the network.
//
// The state buffer, little-endian, no padding:
//   u64 frame, s32 room, s32 instance count, the instance records, the combined
//   input (players x input size bytes), 72 bytes of random state (16 u32 words, the
//   u32 index, the seed).
// The instance id list beside it: s32 count, then the saved instances' ids.
//
// A state is checked whole before any of it is applied: a cut or damaged state, one
// naming a room or object that does not exist, or one loaded while a room change is
// pending is refused with a message on the debug console and the running game is
// left exactly as it was.
//
// The listener's frame, event and readiness operations belong to the rollback runtime
// (rollback_runtime.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rollback/rollback_session.h"

class CInstance;
class IBuffer;

namespace Rollback {

class InstanceDeserializingContext;
class StateReader;

// The runtime's side of the session: what the session asks of the game's state.
class TWSessionListener : public SessionListener {
public:
    bool save_game_state(unsigned char*& state, int& state_size, unsigned char*& extra, int& extra_size) override;
    bool load_game_state(unsigned char* state, int state_size, unsigned char* extra, int extra_size) override;
    bool compress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out, unsigned& out_size) override;
    bool decompress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out, unsigned& out_size) override;
    unsigned char* allocate_buffer(unsigned size) override;
    void free_buffer(unsigned char* buffer) override;
    // Logging (rollback_log.h): a summary and hex dump, and a diff of two states.
    void log_game_state(const char* file_name, unsigned char* state, int size) override;
    void log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) override;
    // The rollback runtime's (rollback_runtime.cpp, rollback_players.cpp).
    bool advance_frame() override;
    bool on_event(const Event& event) override;
    bool is_ready_to_start() override;
};
extern TWSessionListener twSessionListener;
TWSessionListener* multiplayerGetSessionListener();

// What the last save wrote, for the session's statistics: the bytes of the instance
// count and records, and the number of managed instances.
extern int64_t last_state_instance_bytes;
extern int32_t last_state_instance_count;

constexpr int kRandomStateBytes = 72;

// Writes the count and the records of the managed instances; ids gets a new[] id list.
bool SaveManagedInstances(IBuffer* buffer, unsigned char*& ids, int& ids_size, int& count);
// Reads the instance part of a state (already checked) and reconciles the room's
// managed instances with it.
bool LoadManagedInstances(StateReader& in, const unsigned char* ids, int ids_size);
// Reads an instance count and that many records into new instances that belong to no
// room (for logs and diffs); the caller frees them with FreeDetachedInstances.
bool DeserializeInstances(StateReader& in, std::vector<CInstance*>& out);
void FreeDetachedInstances(std::vector<CInstance*>& instances);
// A new dummy-object instance at (0, 0) in the running room with the next record read into it.
CInstance* ResurrectManagedInstance(StateReader& in, InstanceDeserializingContext& context);
// Puts an instance back on the layer its layer id names when another layer holds it.
void RestoreInstanceLayer(CInstance* instance);

// Walks a whole state without changing anything; false with the reason in why when it
// cannot be loaded as it is.
bool CheckGameState(const unsigned char* state, int state_size, const unsigned char* extra, int extra_size,
                    std::string& why);

}  // namespace Rollback
