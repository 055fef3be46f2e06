// Single-player and sync-test backends.
#include "rollback/rollback_backend_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rollback/rollback_platform.h"

namespace Rollback {

namespace {

// Runs a session without a network and reports to the game through listener events. In both
// backends AddLocalInput merges input into the current frame, SyncInput hands it out and
// IncrementFrame clears it for the next one; local input is refused until DoPoll has raised the
// running event. The sync test also keeps the last frame's inputs, state copy and checksum, goes
// back inside IncrementFrame and calls the game's advance_frame, which has to come back through
// SyncInput and IncrementFrame. _rollingback tells those nested calls from the live ones.
void RaisePrefs(SessionListener* listener, int player, const char* data, unsigned size)
{
    Event event{};
    event.code = kEventPlayerPrefs;
    event.u.prefs.player = player;
    event.u.prefs.length = int(size);
    if (size) memcpy(event.u.prefs.data, data, size);
    listener->on_event(event);
}

void RaiseChat(SessionListener* listener, const char* text, int to)
{
    Event event{};
    event.code = kEventChat;
    event.u.chat.sender = 0;
    event.u.chat.to = to;
    if (text) strncpy(event.u.chat.text, text, kMaxChatText);
    listener->on_event(event);
}

void RaiseRunning(SessionListener* listener)
{
    Event event{};
    event.code = kEventRunning;
    listener->on_event(event);
}

}  // namespace

// ---------------------------------------------------------------- single player

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manual_start, bool prefs_required)
    : _callbacks(listener), _manual_start(manual_start), _prefs_required(prefs_required)
{
    _input.init(nullptr, GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
}

// With neither a manual start nor preferences asked for, the first poll raises the running event;
// otherwise it waits for an accepted StartGame. _running changes only after the listener returns,
// so AddLocalInput called from within the event still gets kResultNotSynchronized.
int SinglePlayerBackend::DoPoll()
{
    if (!_running && ((!_manual_start && !_prefs_required) || _start_requested)) {
        RaiseRunning(_callbacks);
        _running = true;
    }
    return kResultOk;
}

int SinglePlayerBackend::AddPlayer(Player& player, int& handle)
{
    if (player.player_num != 1) return kResultPlayerOutOfRange;
    handle = 0;
    return kResultOk;
}

int SinglePlayerBackend::AddLocalInput(int handle, void* values, int size)
{
    if (!_running) return kResultNotSynchronized;
    if (handle != 0 || size < 0 || size > _input.size || (size && !values)) return kResultInvalidRequest;
    const uint8_t* bytes = static_cast<const uint8_t*>(values);
    // OR lets several calls in one frame add up: 0x01 and then 0x04 leave 0x05 until
    // IncrementFrame clears the bits.
    for (int i = 0; i < size; ++i) _input.bits[i] |= bytes[i];
    return kResultOk;
}

int SinglePlayerBackend::SyncInput(void* values, int size, int& disconnect_flags)
{
    // More bytes than one frame's input holds would be read past it.
    if (size < 0 || size > _input.size) return kResultInvalidRequest;
    memcpy(values, _input.bits, size_t(size));
    disconnect_flags = 0;
    return kResultOk;
}

int SinglePlayerBackend::IncrementFrame()
{
    // _frame starts at -1, so the first call makes it 0.
    ++_frame;
    _input.clear_bits();
    return kResultOk;
}

// Only notes the request; the event comes from the next DoPoll. With preferences required,
// SetPlayerPrefs has to succeed first.
int SinglePlayerBackend::StartGame()
{
    if (_prefs_required && !_prefs_set) return kResultInvalidRequest;
    _start_requested = true;
    return kResultOk;
}

int SinglePlayerBackend::SendChatMsg(const char* text, int to)
{
    RaiseChat(_callbacks, text, to);
    return kResultOk;
}

int SinglePlayerBackend::SetPlayerPrefs(char* data, unsigned size)
{
    if (!_prefs_required || _running) return kResultInvalidRequest;
    if (size > unsigned(kMaxPlayerPrefs)) return kResultPrefsTooLong;
    RaisePrefs(_callbacks, 0, data, size);
    _prefs_set = true;
    return kResultOk;
}

// ---------------------------------------------------------------- sync test

SyncTestBackend::SyncTestBackend(SessionListener* listener, int num_players, int input_size, bool manual_start,
                                 bool prefs_required)
    : _callbacks(listener),
      _sync(_connect_status),
      _num_players(num_players),
      _input_size(input_size),
      _manual_start(manual_start),
      _prefs_required(prefs_required)
{
    // Sync is given no players and no input size, because the inputs live in this class's vectors;
    // it serves here for the frame count and for saving and loading states.
    Sync::Config config;
    config.listener = listener;
    config.num_prediction_frames = 8;
    config.num_players = 0;
    config.input_size = 0;
    _sync.Init(config);
    const int per_player = input_size > 0 ? input_size : 1;
    GameInput empty;
    empty.init(nullptr, per_player);
    _current_inputs.assign(size_t(num_players > 0 ? num_players : 0), empty);
    _saved_frame.inputs = _current_inputs;
    _last_inputs = _current_inputs;
}

SyncTestBackend::~SyncTestBackend() = default;

int SyncTestBackend::DoPoll()
{
    if (!_running && ((!_manual_start && !_prefs_required) || _start_requested)) {
        RaiseRunning(_callbacks);
        _running = true;
    }
    return kResultOk;
}

int SyncTestBackend::AddPlayer(Player& player, int& handle)
{
    if (player.player_num < 1 || player.player_num > _num_players) return kResultPlayerOutOfRange;
    handle = player.player_num - 1;
    return kResultOk;
}

int SyncTestBackend::AddLocalInput(int handle, void* values, int size)
{
    if (!_running) return kResultNotSynchronized;
    if (handle < 0 || handle >= _num_players) return kResultPlayerOutOfRange;
    if (size < 0 || size > _input_size || (size && !values)) return kResultInvalidRequest;
    const uint8_t* bytes = static_cast<const uint8_t*>(values);
    for (int i = 0; i < size; ++i) _current_inputs[size_t(handle)].bits[i] |= bytes[i];
    return kResultOk;
}

int SyncTestBackend::SyncInput(void* values, int size, int& disconnect_flags)
{
    // A buffer too small for every player's input would be written past its end.
    if (size < _num_players * _input_size) return kResultInvalidRequest;
    const std::vector<GameInput>* inputs = &_current_inputs;
    // A re-run gets the very inputs of the live run. Drawing new random ones could change the
    // outcome and fail the comparison for a deterministic game.
    if (_rollingback) {
        inputs = &_last_inputs;
    } else {
        // Frame 0 has no IncrementFrame before it, so its starting state is saved here, ahead of
        // the game's advance.
        if (_sync.GetFrameCount() == 0) _sync.SaveCurrentFrame();
        // Random bytes replace whatever AddLocalInput merged for handles from 1 up; handle 0 keeps
        // its real input.
        if (_random_input && _num_players >= 2 && _input_size > 0)
            for (int p = 1; p < _num_players; ++p)
                for (int i = 0; i < _input_size; ++i) _current_inputs[size_t(p)].bits[i] = uint8_t(rand() & 0xFF);
    }
    // Kept because IncrementFrame clears _current_inputs before it copies these to _last_inputs
    // for the re-run.
    _saved_frame.inputs = *inputs;
    uint8_t* out = static_cast<uint8_t*>(values);
    for (int p = 0; p < _num_players; ++p)
        memcpy(out + p * _input_size, (*inputs)[size_t(p)].bits, size_t(_input_size));
    disconnect_flags = 0;
    return kResultOk;
}

int SyncTestBackend::IncrementFrame()
{
    const int framecount = _sync.GetFrameCount();
    _sync.IncrementFrame();
    for (GameInput& input : _current_inputs) input.clear_bits();
    // The nested call from the re-run ends here; going on would overwrite the live run's checksum
    // and start another rollback.
    if (_rollingback) return kResultOk;

    const int frame = _sync.GetFrameCount();
    _saved_frame.frame = frame;
    _last_inputs = _saved_frame.inputs;
    Sync::SavedFrame& saved = _sync.GetLastSavedFrame();
    // Copied rather than referenced, since the re-run saves this frame again before the two are
    // compared. A null state gives an empty copy.
    _saved_frame.buf.assign(saved.state, saved.state + (saved.state ? saved.state_size : 0));
    _saved_frame.checksum = saved.checksum;

    // The step from the frame marked by SyncOnFrame and the one after it are not compared. Marked
    // at 10, the steps 10 to 11 and 11 to 12 only move _last_verified, and the step 12 to 13 loads
    // frame 12. The initial -1 makes the step from frame 0 match the second test, so it is skipped
    // too.
    if (framecount == _sync_on_frame || framecount == _sync_on_frame + 1) {
        _last_verified = frame;
        return kResultOk;
    }
    // A refused load leaves nothing to re-run and compare.
    if (_last_verified < frame && _sync.LoadFrame(_last_verified)) {
        _rollingback = true;
        // advance_frame must bring about one IncrementFrame call, which returns the frame count to
        // the saved number checked below.
        _callbacks->advance_frame();

        if (_saved_frame.frame != _sync.GetFrameCount()) {
            fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _sync.GetFrameCount(),
                    _saved_frame.frame);
            RollbackPlatform::DebugBreak();
        }
        Sync::SavedFrame& again = _sync.GetLastSavedFrame();
        if (again.checksum != _saved_frame.checksum) {
            _callbacks->log_game_state("state-original.log", _saved_frame.buf.data(), int(_saved_frame.buf.size()));
            _callbacks->log_game_state("state-rollback.log", again.state, again.state_size);
            _callbacks->log_game_state_diff(_saved_frame.buf.data(), int(_saved_frame.buf.size()), again.state,
                                            again.state_size);
            fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", frame, int(again.checksum),
                    int(_saved_frame.checksum));
            RollbackPlatform::DebugBreak();
        }
    }
    // Set whatever the outcome, so the next step goes back to this frame and not to an older one.
    _last_verified = frame;
    _rollingback = false;
    return kResultOk;
}

int SyncTestBackend::UseRandomInput(bool on)
{
    _random_input = on;
    return kResultOk;
}

int SyncTestBackend::SyncOnFrame(bool)
{
    _sync_on_frame = _sync.GetFrameCount();
    return kResultOk;
}

int SyncTestBackend::StartGame()
{
    if (_prefs_required && !_prefs_set) return kResultInvalidRequest;
    _start_requested = true;
    return kResultOk;
}

int SyncTestBackend::SendChatMsg(const char* text, int to)
{
    RaiseChat(_callbacks, text, to);
    return kResultOk;
}

int SyncTestBackend::SetPlayerPrefs(char* data, unsigned size) { return SetPlayerPrefs(data, size, 0); }

int SyncTestBackend::SetPlayerPrefs(char* data, unsigned size, unsigned player)
{
    if (!_prefs_required || _running) return kResultInvalidRequest;
    if (size > unsigned(kMaxPlayerPrefs)) return kResultPrefsTooLong;
    RaisePrefs(_callbacks, int(player), data, size);
    _prefs_set = true;
    return kResultOk;
}

// A frame counts as confirmed only in its re-run: a count of 5 gives 4 in the live run and 5 while
// rolling back. A count of 0 gives 0 in both.
int SyncTestBackend::GetLastConfirmedFrame()
{
    const int frame = _rollingback ? _sync.GetFrameCount() : _sync.GetFrameCount() - 1;
    return frame < 0 ? 0 : frame;
}

}  // namespace Rollback
