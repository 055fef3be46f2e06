// Input queues: delay, padding, prediction and the first wrong frame.
#include "rollback/rollback_input_queue.h"

#include <algorithm>

#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {

// Stores a player's inputs in a ring of 128 entries and answers requests for a frame with the
// stored input or a guess. AddInput shifts an input by the frame delay, PrepareQueueForFrame fills
// the gap before it, and AddDelayedInputToQueue stores it and checks it against a running
// prediction. GetInput starts that prediction when the frame is not there. After a mismatch
// _first_incorrect_frame stays set, and ResetPredictionAfter has to clear it before GetInput may
// be called again.
int NormaliseDelay(int delay)
{
    // With the cap of 20 below, the result lies between 1 and 20: -1 gives 5, 0 gives 1 and 30
    // gives 20.
    if (delay < 0) return 5;
    if (delay == 0) return 1;
    return std::min(delay, 20);
}

}  // namespace

InputQueue::InputQueue(int input_size)
{
    Init(-1, input_size);
}

void InputQueue::Init(int id, int input_size)
{
    _id = id;
    _first_frame = true;
    _start_frame = -1;
    _last_user_added_frame = -1;
    _last_user_added_generation = -1;
    _last_added_frame = -1;
    _last_added_frame_generation = -1;
    _first_incorrect_frame = -1;
    _last_frame_requested = -1;
    _frame_delay = 0;
    _prediction.init(nullptr, input_size);
    for (GameInput& entry : _inputs) entry.init(nullptr, input_size);
}

int InputQueue::GetLastConfirmedFrame()
{
    Log("returning last confirmed frame %d.\n", _last_added_frame);
    return _last_added_frame;
}

void InputQueue::SetFrameDelay(int delay)
{
    if (delay == _frame_delay) return;
    _frame_delay = NormaliseDelay(delay);
    Log("frame delay set to %d.\n", _frame_delay);
}

void InputQueue::AdjustFrameDelay(int target)
{
    // One call moves the delay by at most 5, and differences up to 2 are ignored, which keeps
    // small swings from changing it: from 4, a target of 12 gives 9 and a target of 6 changes
    // nothing.
    target = std::clamp(target, _frame_delay - 5, _frame_delay + 5);
    if (std::abs(target - _frame_delay) <= 2) return;
    _frame_delay = NormaliseDelay(target);
    Log("frame delay set to %d.\n", _frame_delay);
}

// Has to run before an input is added. Tagging the slot lets the next frame find its predecessor,
// and GetInput refuses frames up to this one: after 99 the queue starts at 100.
void InputQueue::SetLastAddedFrame(int frame)
{
    ROLLBACK_ASSERT(_first_frame);
    _last_added_frame = frame;
    _last_user_added_frame = frame;
    _inputs[Index(frame)].frame = frame;
    _start_frame = frame + 1;
}

// Gives the last added frame its generation, so that the next input of that generation continues
// from it instead of starting a new run. A call for another frame is ignored.
void InputQueue::SetLastAddedGenerationForFrame(int generation, int frame)
{
    if (frame != _last_added_frame) return;
    _last_user_added_generation = generation;
    _last_added_frame_generation = generation;
    _inputs[Index(frame)].generation = generation;
}

bool InputQueue::AcceptsRemote(const GameInput& input) const
{
    if (input.frame < 0 || input.generation < 0 || input.size != _prediction.size) return false;
    if (input.frame > _last_user_added_frame + 1) return false;
    const bool same_generation = input.generation == _last_added_frame_generation;
    // A new generation starts at the frame equal to its number, so generation 200 expects frame
    // 200 first.
    const int expected = same_generation ? _last_added_frame + 1 : input.generation;
    const int target = input.frame + _frame_delay;
    if (target < expected) return true;  // dropped by AddInput itself
    if (target == expected && target != 0 && _inputs[Index(target - 1)].frame != target - 1) return false;
    if (expected != 0) {
        const GameInput& before = _inputs[Index(expected - 1)];
        if (before.generation == input.generation && before.frame != expected - 1) return false;
    }
    const bool predicting = _prediction.frame != GameInput::NullFrame && _prediction.generation == input.generation;
    // AddDelayedInputToQueue asserts that a stored frame does not pass the one the prediction
    // waits for.
    return !(predicting && expected > _prediction.frame);
}

std::vector<GameInput> InputQueue::AddInput(GameInput& input)
{
    Log("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
    ROLLBACK_ASSERT(input.frame <= _last_user_added_frame + 1);
    // Noted before the drop check, so a dropped input still counts and the next user frame stays
    // in sequence.
    _last_user_added_frame = input.frame;
    _last_user_added_generation = input.generation;
    std::vector<GameInput> stored;
    const int target = PrepareQueueForFrame(input.generation, input.frame, stored);
    if (target == -1) return {};
    AddDelayedInputToQueue(input, target);
    // The caller's input comes back with the delayed frame: user frame 10 with a delay of 3
    // becomes 13.
    input.frame = target;
    stored.push_back(input);
    return stored;
}

int InputQueue::PrepareQueueForFrame(int generation, int frame, std::vector<GameInput>& padding)
{
    Log("Prepare queue for frame (%d, %d).\n", generation, frame);
    const bool same_generation = generation == _last_added_frame_generation;
    const int expected = same_generation ? _last_added_frame + 1 : generation;
    // A changed delay shows up here. With user frame 10 stored at 12, going from 2 to 4 puts frame
    // 11 at 15 and pads 13 and 14; with 10 stored at 14, going from 4 to 2 puts frame 11 at 13,
    // which is taken already, so it is dropped.
    const int target = frame + _frame_delay;
    if (target < expected) {
        Log("Dropping input frame %d (expected next frame to be %d).\n", target, expected);
        return -1;
    }
    for (int i = expected; i < target; ++i) {
        Log("Adding padding frame (%d, %d), is_new_generation: %d.\n", generation, i, !same_generation);
        GameInput pad;
        if (same_generation) {
            pad = _inputs[Index(i - 1)];
        } else {
            pad = _inputs[Index(i)];
            pad.clear_bits();
            pad.generation = generation;
        }
        pad.frame = i;
        AddDelayedInputToQueue(pad, i);
        padding.push_back(pad);
    }
    {
        const int frame = target;
        const int last_index = Index(frame - 1);
        ROLLBACK_ASSERT(frame == 0 || frame == _inputs[last_index].frame + 1);
    }
    return target;
}

void InputQueue::AddDelayedInputToQueue(GameInput& input, int frame_number)
{
    Log("adding delayed input frame number (%d, %d) to queue.\n", input.generation, frame_number);
    ROLLBACK_ASSERT(input.size == _prediction.size);
    ROLLBACK_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
    if (frame_number != 0 && _inputs[Index(frame_number - 1)].generation == input.generation)
        ROLLBACK_ASSERT(_inputs[Index(frame_number - 1)].frame == frame_number - 1);

    GameInput& entry = _inputs[Index(frame_number)];
    entry = input;
    entry.frame = frame_number;
    _first_frame = false;
    _last_added_frame = frame_number;
    _last_added_frame_generation = input.generation;

    if (_prediction.generation != input.generation || _prediction.frame == GameInput::NullFrame) return;
    ROLLBACK_ASSERT(frame_number <= _prediction.frame);
    // Bits alone are compared, since the prediction's frame moves on. The first mismatch is kept,
    // as later ones lie after it.
    if (_first_incorrect_frame == GameInput::NullFrame && !_prediction.equal(entry, true)) {
        Log("frame %d does not match prediction.  marking error.\n", frame_number);
        _first_incorrect_frame = frame_number;
    }
    // _prediction.frame is the next frame to be confirmed. Predicting from 10 with 12 requested
    // last, correct inputs for 10 and 11 move it to 12, and a correct input for 12 ends the
    // prediction.
    if (_prediction.frame == _last_frame_requested && _first_incorrect_frame == GameInput::NullFrame) {
        Log("prediction is correct!  dumping out of prediction mode.\n");
        _prediction.frame = GameInput::NullFrame;
    } else if (_prediction.frame == frame_number) {
        _prediction.frame = frame_number + 1;
    }
}

bool InputQueue::GetInput(int generation, int frame, GameInput* out)
{
    Log("requesting input frame (%d, %d).\n", generation, frame);
    if (frame < _start_frame) return false;
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
    _last_frame_requested = frame;

    if (_prediction.frame == GameInput::NullFrame) {
        const GameInput& entry = _inputs[Index(frame)];
        // Frames 5 and 133 share a slot, so the frame tag must match as well as the generation.
        if (entry.generation == generation && entry.frame == frame) {
            *out = entry;
            Log("returning confirmed frame number (%d, %d).\n", entry.generation, entry.frame);
            return true;
        }
        if (generation == _last_added_frame_generation) {
            Log("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n",
                Index(_last_added_frame), _inputs[Index(_last_added_frame)].generation,
                _inputs[Index(_last_added_frame)].frame);
            _prediction = _inputs[Index(_last_added_frame)];
        } else {
            Log("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n",
                generation);
            _prediction.clear_bits();
            _prediction.generation = generation;
        }
        _prediction.frame = frame;
    }
    ROLLBACK_ASSERT(_prediction.frame >= 0);
    *out = _prediction;
    out->frame = frame;
    Log("returning prediction frame number %d (%d, %d).\n", frame, _prediction.generation, _prediction.frame);
    return false;
}

bool InputQueue::GetConfirmedInput(int frame, GameInput* out)
{
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame < _first_incorrect_frame);
    const GameInput& entry = _inputs[Index(frame)];
    // Fails when the slot is empty or holds another frame of the ring; the generation is not
    // compared.
    if (entry.frame != frame) return false;
    *out = entry;
    return true;
}

void InputQueue::ResetPredictionAfter(int frame)
{
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
    Log("resetting all prediction errors back to frame %d.\n", frame);
    // A prediction that waits for an earlier frame is left running; otherwise the next GetInput
    // looks in the ring again.
    if (_prediction.frame == GameInput::NullFrame || _prediction.frame >= frame) {
        _prediction.frame = GameInput::NullFrame;
        _first_incorrect_frame = GameInput::NullFrame;
        _last_frame_requested = GameInput::NullFrame;
    }
}

void InputQueue::DiscardFrames(int start_frame, int generation)
{
    Log("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", _id, start_frame, generation);
    for (int i = start_frame; i < start_frame + kLength; ++i) {
        GameInput& entry = _inputs[Index(i)];
        // Delayed inputs of the new run cannot land here, so these frames become confirmed zero
        // input: with a delay of 3 and start 200, frames 200 to 202 are filled and user frame 200
        // goes to 203.
        if (i < start_frame + _frame_delay) {
            Log("Reset input before frame_delay offset in queue: %d, %d.\n", _id, i);
            entry.clear_bits();
            entry.generation = generation;
            entry.frame = i;
            continue;
        }
        if (entry.frame != i || entry.generation == generation) break;
        if (LogEnabled()) {
            char text[400];
            entry.desc(text, sizeof text);
            Log("Discarding input in queue: %d, %s.\n", _id, text);
        }
        entry.clear_bits();
        entry.frame = GameInput::NullFrame;
    }
}

void InputQueue::WriteQueueToLog()
{
    if (!LogEnabled()) return;
    Log("------------------\n");
    Log("InputQueue content id: %d.\n", _id);
    // Enough for 30 bytes: 270 characters of bits and spaces plus a head cut at 95.
    char text[400];
    for (int i = 0; i < kLength; ++i) {
        const GameInput& entry = _inputs[i];
        entry.desc(text, sizeof text);
        const int f = entry.frame;
        const bool set = f != GameInput::NullFrame;
        Log("%3d: %s%s%s%s%s\n", i, text, set && f == _last_added_frame ? " +" : "",
            set && f == _last_user_added_frame ? " u" : "", set && f == _first_incorrect_frame ? " x" : "",
            set && f == _last_frame_requested ? " ->" : "");
    }
    _prediction.desc(text, sizeof text);
    Log("prediction: %s\n", text);
    Log("------------------\n");
}

}  // namespace Rollback
