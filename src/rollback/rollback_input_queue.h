// One player's inputs by frame: the frame delay, padding of gaps, prediction of
// frames not received yet, and the first frame whose real input differed from the
// prediction. Generations start new runs of inputs (a late join, a sync point):
// older generations are dropped and a new one pads with zeroed input.
#pragma once

#include <vector>

#include "rollback/rollback_game_input.h"

namespace Rollback {

class InputQueue {
public:
    static constexpr int kLength = 128;  // entries; frame f lives at f mod 128

    explicit InputQueue(int input_size = 1);
    void Init(int id, int input_size);

    int GetLastConfirmedFrame();
    int GetFirstIncorrectFrame() const { return _first_incorrect_frame; }
    int GetFrameDelay() const { return _frame_delay; }
    int GetStartFrame() const { return _start_frame; }
    int GetLastAddedFrame() const { return _last_added_frame; }
    int GetLastAddedGeneration() const { return _last_added_frame_generation; }
    int GetLastUserAddedFrame() const { return _last_user_added_frame; }
    int GetInputSize() const { return _prediction.size; }
    void SetFrameDelay(int delay);
    void AdjustFrameDelay(int target);
    void SetLastAddedFrame(int frame);
    void SetLastAddedGenerationForFrame(int generation, int frame);

    // Whether an input from the network keeps the queue's order (AddInput checks its
    // own invariants, which a peer could otherwise break).
    bool AcceptsRemote(const GameInput& input) const;
    // The inputs stored (padding, then the delayed input); empty when dropped.
    std::vector<GameInput> AddInput(GameInput& input);
    // True for a confirmed input; false for a prediction (out filled) or a frame
    // before the start frame (out untouched).
    bool GetInput(int generation, int frame, GameInput* out);
    bool GetConfirmedInput(int frame, GameInput* out);
    void ResetPredictionAfter(int frame);
    void DiscardFrames(int start_frame, int generation);
    void WriteQueueToLog();

private:
    static int Index(int frame) { return ((frame % kLength) + kLength) % kLength; }
    int PrepareQueueForFrame(int generation, int frame, std::vector<GameInput>& padding);
    void AddDelayedInputToQueue(GameInput& input, int frame_number);

    int _id = -1;
    bool _first_frame = true;
    int _start_frame = -1;                 // -1: from the beginning
    int _last_user_added_frame = -1;
    int _last_user_added_generation = -1;
    int _last_added_frame = -1;
    int _last_added_frame_generation = -1;
    int _first_incorrect_frame = -1;
    int _last_frame_requested = -1;
    int _frame_delay = 0;
    GameInput _inputs[kLength];
    GameInput _prediction;                 // frame -1 when not predicting
};

}  // namespace Rollback
