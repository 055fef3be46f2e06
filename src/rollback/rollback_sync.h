// The core of rollback play: one input queue per player, the saved state of every
// frame in a ring of 22 with its Fletcher-32 checksum, the prediction barrier for
// local input, every player's input for the current frame, and the rollback that
// loads the first wrong frame and runs the game forward again.
#pragma once

#include <cstdint>
#include <vector>

#include "rollback/rollback_input_queue.h"
#include "rollback/rollback_session.h"

namespace Rollback {

// One player's connection as every side sees it: the disconnected flag in bit 0
// and the generation in bits 1 to 31 of `word`, then the last frame. Travels in
// the peers' input messages, 8 bytes each.
struct ConnectStatus {
    uint32_t word = 0;
    int32_t last_frame = -1;

    bool disconnected() const { return (word & 1) != 0; }
    int generation() const { return int32_t(word) >> 1; }
    void set_disconnected(bool on) { word = (word & ~1u) | (on ? 1u : 0u); }
    void set_generation(int generation) { word = (uint32_t(generation) << 1) | (word & 1u); }
};
static_assert(sizeof(ConnectStatus) == 8);

constexpr int kMaxPlayers = 4;  // UDP_MSG_MAX_PLAYERS

// The checksum peers compare: its form is part of the protocol.
uint32_t fletcher32_checksum(const void* data, size_t length);

class Sync {
public:
    struct Config {
        SessionListener* listener = nullptr;
        int num_prediction_frames = 8;
        int num_players = 0;
        int input_size = 0;  // bytes per player
    };
    struct SavedFrame {
        unsigned char* state = nullptr;  // from the listener
        int state_size = 0;
        unsigned char* extra = nullptr;
        int extra_size = 0;
        int frame = -1;
        int generation = -1;
        uint32_t checksum = 0;
    };
    static constexpr int kMaxSavedFrames = 22;

    explicit Sync(ConnectStatus* connect_status);
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(const Config& config);
    void ResetQueue(int player);

    void SetStartFrame(int frame) { _framecount = frame; }
    void SetStartGeneration(int generation) { _current_generation = generation; }
    void SetLastConfirmedFrame(int frame) { _last_confirmed_frame = frame; }
    int GetLastConfirmedFrame() const { return _last_confirmed_frame; }
    int GetFrameCount() const { return _framecount; }
    int GetCurrentGeneration() const { return _current_generation; }
    bool InRollback() const { return _rollingback; }
    void SetRollingBack(bool on) { _rollingback = on; }
    int TotalRollbackFrames() const { return _total_rollback_frames; }
    int RejectedInputs() const { return _rejected_inputs; }
    int NumPlayers() const { return _config.num_players; }
    InputQueue& Queue(int player) { return _input_queues[size_t(player)]; }

    void SetLastAddedFrame(int player, int frame);
    void SetLastAddedGenerationForFrame(int player, int generation, int frame);
    void SetFrameDelay(int player, int delay);
    void AdjustFrameDelay(int player, int delay);
    int GetFrameDelay(int player) const;
    void ResetPredictionAfter(int frame);

    // A result code and the inputs queued (padding, then the delayed input).
    int AddLocalInput(int player, GameInput& input, const std::vector<bool>& active,
                      std::vector<GameInput>* queued);
    void AddRemoteInput(int player, GameInput& input);
    int GetMinFrameWithAllInputs(const std::vector<bool>& active);
    int SynchronizeInputs(void* values, int size);
    int GetConfirmedInputs(void* values, int size, int frame);

    void CheckSimulation();
    void AdjustSimulation(int seek_to);
    void IncrementFrame();
    bool SyncOnFrame(bool new_generation, const std::vector<bool>& active);

    void SaveCurrentFrame();
    bool LoadFrame(int frame);  // false, and nothing changed, when the listener refuses the state
    SavedFrame& GetLastSavedFrame();
    int GetLastSavedFrameNumber() const { return _last_saved_frame; }
    SavedFrame& GetSavedState(int frame);
    bool HasSavedFrame(int frame) const;
    void SetSavedState(int generation, int frame, const char* data, int size);
    bool TryGetChecksum(int frame, int& checksum) const;

private:
    static int Slot(int frame) { return ((frame % kMaxSavedFrames) + kMaxSavedFrames) % kMaxSavedFrames; }
    bool CheckSimulationConsistency(int* seek_to);
    void Release(SavedFrame& saved);

    SessionListener* _callbacks = nullptr;
    SavedFrame _saved[kMaxSavedFrames];
    int _last_saved_frame = -1;
    Config _config;
    bool _rollingback = false;
    int _last_confirmed_frame = -1;
    int _current_generation = 0;
    int _reset_on_frame = -1;        // a sync-on-frame succeeded here during a re-run
    int _rerun_frame = -1;           // a sync-on-frame failed here: run it again
    int _framecount = 0;
    int _max_prediction_frames = 0;
    int _total_rollback_frames = 0;
    int _rejected_inputs = 0;
    std::vector<InputQueue> _input_queues;
    ConnectStatus* _local_connect_status;  // the backend's, one per player
};

}  // namespace Rollback
