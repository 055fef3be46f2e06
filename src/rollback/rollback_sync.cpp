// Synchronisation: saved frames, the prediction barrier and rollbacks.
#include "rollback/rollback_sync.h"

#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

// The sums wrap as 32-bit signed sums do (a block of 360 words of 0x7FFF carries sum2
// past 2^31); they are kept unsigned so that the wrap is defined, and shifted as signed.
static uint32_t Fold(uint32_t sum) { return uint32_t(int32_t(sum) >> 16) + (sum & 0xFFFF); }

// Reads the data as little-endian 16-bit words, keeps two running sums and folds both after each
// block of at most 360 words. With length 0 the data is never read, so null is fine there, and the
// result is 0xFFFFFFFF. Peers compare this value, so the block size, the start values and the
// signed arithmetic must stay the same on every side.
uint32_t fletcher32_checksum(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    size_t words = length / 2;
    size_t at = 0;
    while (words) {
        size_t block = words > 360 ? 360 : words;
        words -= block;
        while (block--) {
            // The word is sign-extended before it is added: bytes FF FF count as -1 and take sum1
            // from 0xFFFF to 0xFFFE. Adding them as 65535 would give other checksums for some
            // data.
            const int16_t w = int16_t(uint16_t(bytes[at] | (bytes[at + 1] << 8)));
            at += 2;
            sum1 += uint32_t(int32_t(w));
            sum2 += sum1;
        }
        sum1 = Fold(sum1);
        sum2 = Fold(sum2);
    }
    // An odd last byte is added as an unsigned value on its own, without a padding byte, and after
    // the last fold.
    if (length & 1) {
        sum1 += bytes[length - 1];
        sum2 += sum1;
    }
    // The upper half is the low half of sum2 plus its high half: 0x00012345 gives 0x2346. The
    // lower half is the folded sum1.
    return ((sum2 + (sum2 << 16)) & 0xFFFF0000u) | Fold(sum1);
}

// The status array is borrowed, not copied: the backend's later changes to it are seen here, and
// it must stay valid as long as inputs are read through this object.
Sync::Sync(ConnectStatus* connect_status) : _local_connect_status(connect_status) {}

Sync::~Sync()
{
    for (SavedFrame& saved : _saved) Release(saved);
}

// Buffers go back to the listener that supplied them, so the listener must still exist when Sync
// is destroyed. The pointers are cleared so that a second release frees nothing. The frame number,
// generation and checksum stay, and SaveCurrentFrame overwrites them straight afterwards.
void Sync::Release(SavedFrame& saved)
{
    if (_callbacks) {
        if (saved.state) _callbacks->free_buffer(saved.state);
        if (saved.extra) _callbacks->free_buffer(saved.extra);
    }
    saved.state = nullptr;
    saved.extra = nullptr;
    saved.state_size = 0;
    saved.extra_size = 0;
}

// Starts the frame count and the counters again and rebuilds one queue per player. The current
// generation and the last confirmed frame are not touched here; they have setters of their own.
void Sync::Init(const Config& config)
{
    _config = config;
    _callbacks = config.listener;
    _framecount = 0;
    _rollingback = false;
    _total_rollback_frames = 0;
    _rejected_inputs = 0;
    _max_prediction_frames = config.num_prediction_frames;
    _input_queues.assign(size_t(config.num_players), InputQueue(config.input_size > 0 ? config.input_size : 1));
    for (int i = 0; i < config.num_players; ++i) _input_queues[size_t(i)].Init(i, config.input_size);
}

void Sync::ResetQueue(int player) { _input_queues[size_t(player)].Init(player, _config.input_size); }

void Sync::SetLastAddedFrame(int player, int frame) { _input_queues[size_t(player)].SetLastAddedFrame(frame); }

void Sync::SetLastAddedGenerationForFrame(int player, int generation, int frame)
{
    _input_queues[size_t(player)].SetLastAddedGenerationForFrame(generation, frame);
}

void Sync::SetFrameDelay(int player, int delay) { _input_queues[size_t(player)].SetFrameDelay(delay); }
void Sync::AdjustFrameDelay(int player, int delay) { _input_queues[size_t(player)].AdjustFrameDelay(delay); }
int Sync::GetFrameDelay(int player) const { return _input_queues[size_t(player)].GetFrameDelay(); }

void Sync::ResetPredictionAfter(int frame)
{
    for (InputQueue& queue : _input_queues) queue.ResetPredictionAfter(frame);
}

// Stamps the input with the current generation and frame, then queues it, unless the game is too
// far ahead of the slowest active player. With a limit of 8 at frame 10, a minimum of 2 is refused
// and a minimum of 3 is accepted. The first test lets frames 0 to 7 pass even while some player
// has sent nothing and the minimum is -1.
int Sync::AddLocalInput(int player, GameInput& input, const std::vector<bool>& player_is_active,
                        std::vector<GameInput>* queued)
{
    ROLLBACK_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    const int min = GetMinFrameWithAllInputs(player_is_active);
    if (_framecount >= _max_prediction_frames && _framecount - min >= _max_prediction_frames) {
        ++_rejected_inputs;
        Log("Rejecting input from emulator: reached prediction barrier.\n");
        // A refused input leaves nothing queued, so the caller must not find entries from an
        // earlier call in its list.
        if (queued) queued->clear();
        return kResultPredictionBarrier;
    }
    // IncrementFrame saves only the frames it moves to, so frame 0 has to be saved here; without
    // it a rollback to the start would find no state.
    if (_framecount == 0) SaveCurrentFrame();
    Log("Sending undelayed local frame (%d, %d) to queue %d.\n", _current_generation, _framecount, player);
    input.generation = _current_generation;
    input.frame = _framecount;
    std::vector<GameInput> stored = _input_queues[size_t(player)].AddInput(input);
    if (queued) *queued = std::move(stored);
    return kResultOk;
}

void Sync::AddRemoteInput(int player, GameInput& input)
{
    // SyncOnFrame starts a new generation and discards the queued frames before it, so input still
    // under way from an older generation no longer has a place.
    if (input.generation < _current_generation) {
        Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
        return;
    }
    // Inputs from the network that the queue could not take in order are dropped: a
    // forged peer message (a gap, another size) would otherwise stop the program at
    // the queue's invariant.
    InputQueue& queue = _input_queues[size_t(player)];
    if (!queue.AcceptsRemote(input)) {
        Log("Dropping received input out of order (%d, %d).\n", input.generation, input.frame);
        return;
    }
    queue.AddInput(input);
}

// Gives the newest frame for which every active player's input has been added. Last frames of 5,
// -1 and 7 give -1. Inactive players do not hold the minimum back, and with no active player the
// result is -1.
int Sync::GetMinFrameWithAllInputs(const std::vector<bool>& player_is_active)
{
    ROLLBACK_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    // A queue that has no input yet reports -1 and holds the minimum there. Taken as "no
    // minimum yet", -1 would be replaced by the next player's frame, so a silent player
    // listed first would let local input run past the barrier and past the saved frames
    // a rollback can reach.
    int min = -1;
    bool set = false;
    for (int i = 0; i < _config.num_players; ++i) {
        if (!player_is_active[size_t(i)]) continue;
        const int last = _input_queues[size_t(i)].GetLastAddedFrame();
        Log("considering last confirmed frame %d reported by queue %d.\n", last, i);
        if (!set || last < min) {
            min = last;
            set = true;
        }
    }
    return min;
}

// Fills `values` with each player's input for the current frame, player i starting at byte i *
// input_size, and returns a mask of the players who have none. The buffer is cleared first, so a
// flagged player's bytes read as zero.
int Sync::SynchronizeInputs(void* values, int size)
{
    ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
    uint8_t* out = static_cast<uint8_t*>(values);
    memset(out, 0, size_t(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        InputQueue& queue = _input_queues[size_t(i)];
        const ConnectStatus& status = _local_connect_status[i];
        // A player who left with last frame 40 still supplies frame 40 and is flagged from 41 on.
        // One whose queue starts later than the current frame is flagged until that frame is
        // reached.
        if ((status.disconnected() && status.last_frame < _framecount) || _framecount < queue.GetStartFrame()) {
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        queue.GetInput(_current_generation, _framecount, &input);
        memcpy(out + i * _config.input_size, input.bits, size_t(_config.input_size));
    }
    return flags;
}

int Sync::GetConfirmedInputs(void* values, int size, int frame)
{
    ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
    uint8_t* out = static_cast<uint8_t*>(values);
    memset(out, 0, size_t(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        const ConnectStatus& status = _local_connect_status[i];
        if (status.disconnected() && status.last_frame < frame) {
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        // A connected player without a confirmed input for this frame keeps zero bytes and gets no
        // flag, so the mask alone does not show that every input was there.
        if (_input_queues[size_t(i)].GetConfirmedInput(frame, &input))
            memcpy(out + i * _config.input_size, input.bits, size_t(_config.input_size));
    }
    return flags;
}

void Sync::CheckSimulation()
{
    int seek_to = -1;
    if (!CheckSimulationConsistency(&seek_to)) AdjustSimulation(seek_to);
}

// Returns true when nothing has to run again. Otherwise `seek_to` receives the earlier of the
// first wrongly predicted frame and the frame where SyncOnFrame failed: 15 and 12 give 12. The
// failed frame is cleared once used, so it asks for only one re-run.
bool Sync::CheckSimulationConsistency(int* seek_to)
{
    int first_incorrect = GameInput::NullFrame;
    for (int i = 0; i < _config.num_players; ++i) {
        const int incorrect = _input_queues[size_t(i)].GetFirstIncorrectFrame();
        Log("considering incorrect frame %d reported by queue %d.\n", incorrect, i);
        if (incorrect != GameInput::NullFrame &&
            (first_incorrect == GameInput::NullFrame || incorrect < first_incorrect))
            first_incorrect = incorrect;
    }
    if (first_incorrect != GameInput::NullFrame) {
        Log("rerunning frame. first_incorrect: %d, _rerun_frame: %d.\n", first_incorrect, _rerun_frame);
        *seek_to = (_rerun_frame != -1 && _rerun_frame < first_incorrect) ? _rerun_frame : first_incorrect;
        _rerun_frame = -1;
        return false;
    }
    if (_rerun_frame == -1) {
        Log("prediction ok.  proceeding.\n");
        return true;
    }
    Log("rerunning frame. first_incorrect: %d, _rerun_frame: %d.\n", -1, _rerun_frame);
    *seek_to = _rerun_frame;
    _rerun_frame = -1;
    return false;
}

// Loads the state of `seek_to` and has the listener advance until the old frame is reached again:
// from 20 back to 15 makes five calls. Each advance_frame call has to move the frame count on
// itself; the loop does not.
void Sync::AdjustSimulation(int seek_to)
{
    const int framecount = _framecount;
    Log("Reset from: %d, to: %d. Now catching up one frame at the time!\n", _framecount, seek_to);
    _rollingback = true;
    if (!LoadFrame(seek_to)) {
        // Nothing was restored, so nothing is re-run: the queues keep their first wrong
        // frame and the next check tries again.
        _rollingback = false;
        Log("---\n");
        return;
    }
    _total_rollback_frames += framecount - seek_to;
    ROLLBACK_ASSERT(_framecount == seek_to);
    // Must follow the load and precede the first re-run frame, so that the queues drop their
    // predictions from this frame on.
    ResetPredictionAfter(seek_to);
    // A mark left from an earlier sync would otherwise end this re-run after its first frame.
    _reset_on_frame = -1;
    for (int i = 0; i < framecount - seek_to; ++i) {
        _callbacks->advance_frame();
        // A sync during the re-run began a new generation and discarded the older inputs, so the
        // remaining old frames are not replayed. The mark was set before the frame count moved on,
        // hence the difference of one.
        if (_reset_on_frame != -1) {
            ROLLBACK_ASSERT(_reset_on_frame == _framecount - 1);
            break;
        }
    }
    ROLLBACK_ASSERT(_framecount <= framecount);
    _rollingback = false;
    Log("---\n");
}

// The state saved under a number is the one before that frame's input is applied, so loading frame
// N and advancing once runs N again.
void Sync::IncrementFrame()
{
    ++_framecount;
    SaveCurrentFrame();
}

// Succeeds when every active player's input up to the current frame has been added, so the state
// depends on no prediction. With `new_generation`, success at frame 30 starts generation 31, and
// AddRemoteInput then drops inputs of lower generations.
bool Sync::SyncOnFrame(bool new_generation, const std::vector<bool>& active)
{
    const int min = GetMinFrameWithAllInputs(active);
    Log("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount, min);
    if (min >= _framecount) {
        Log("SyncOnFrame sync succeeded!.\n");
        if (new_generation) {
            _reset_on_frame = _framecount;
            _last_confirmed_frame = _framecount;
            _current_generation = _framecount + 1;
            for (InputQueue& queue : _input_queues) {
                queue.DiscardFrames(_current_generation, _current_generation);
                queue.ResetPredictionAfter(_framecount);
            }
        }
        return true;
    }
    // Keeps the first failed frame until CheckSimulation consumes it; a later failure must not
    // move the re-run forward past it.
    if (_rerun_frame == -1) _rerun_frame = _framecount;
    return false;
}

void Sync::SaveCurrentFrame()
{
    // Frame 25 goes to slot 3 and replaces frame 3. The old buffers are released before the
    // listener supplies new ones, otherwise their pointers would be lost.
    SavedFrame& saved = _saved[Slot(_framecount)];
    Release(saved);
    saved.frame = _framecount;
    saved.generation = _current_generation;
    _callbacks->save_game_state(saved.state, saved.state_size, saved.extra, saved.extra_size);
    // Covers `state` only; `extra` does not enter the checksum. A null state counts as empty.
    saved.checksum = fletcher32_checksum(saved.state, saved.state ? size_t(saved.state_size) : 0);
    Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", saved.frame, saved.state_size, saved.checksum);
    _last_saved_frame = _framecount;
}

bool Sync::LoadFrame(int frame)
{
    SavedFrame* state = &_saved[Slot(frame)];
    // The slot may have been reused by a frame 22 or more later, so a rollback must not reach
    // further back than the ring does.
    ROLLBACK_ASSERT(state->frame == frame);
    Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->state_size, state->checksum);
    ROLLBACK_ASSERT(state->state && state->state_size);
    // A load the listener refused restored nothing: winding the frame count back would
    // re-run the game from a state it never had.
    if (!_callbacks->load_game_state(state->state, state->state_size, state->extra, state->extra_size)) {
        Log("=== Loading frame %d refused; the frame count stays %d.\n", frame, _framecount);
        return false;
    }
    _framecount = frame;
    _last_saved_frame = frame;
    return true;
}

Sync::SavedFrame& Sync::GetLastSavedFrame() { return _saved[Slot(_last_saved_frame)]; }

// The frame must still be in the ring; callers that are not sure ask HasSavedFrame first.
Sync::SavedFrame& Sync::GetSavedState(int frame)
{
    SavedFrame& state = _saved[Slot(frame)];
    ROLLBACK_ASSERT(state.frame == frame);
    return state;
}

// Unused slots carry frame -1 and Slot maps -1 to 21, so without the sign test frame -1 would
// count as saved.
bool Sync::HasSavedFrame(int frame) const { return frame >= 0 && _saved[Slot(frame)].frame == frame; }

// Installs a state that did not come from save_game_state. The bytes are copied into a buffer from
// the listener, because Release gives buffers back to it. Neither the frame count nor the last
// saved frame changes; the caller sets the frame count through SetStartFrame.
void Sync::SetSavedState(int generation, int frame, const char* data, int size)
{
    SavedFrame& saved = _saved[Slot(frame)];
    if (saved.state && _callbacks) _callbacks->free_buffer(saved.state);
    saved.state = _callbacks->allocate_buffer(unsigned(size));
    if (size > 0) memcpy(saved.state, data, size_t(size));
    saved.state_size = size;
    if (saved.extra && _callbacks) _callbacks->free_buffer(saved.extra);
    saved.extra = nullptr;
    saved.extra_size = 0;
    saved.frame = frame;
    saved.generation = generation;
    saved.checksum = fletcher32_checksum(saved.state, size_t(size));
}

// On false `checksum` is left unchanged. The value is the same 32 bits as stored, so it may read
// as negative.
bool Sync::TryGetChecksum(int frame, int& checksum) const
{
    if (frame < 0) return false;
    const SavedFrame& saved = _saved[Slot(frame)];
    if (saved.frame != frame) return false;
    checksum = int(saved.checksum);
    return true;
}

}  // namespace Rollback
