// The session: one backend at a time, every call forwarded to it.
#include "rollback/rollback_session.h"

#include <cstring>

#include "rollback/rollback_backend_local.h"
#include "rollback/rollback_game_input.h"

namespace Rollback {

// Nothing happens when the count already matches and the array exists (or n is 0). Otherwise the
// old entries are dropped, not copied: going from 2 to 3 gives three zeroed entries, and pointers
// into the old array dangle.
void Stats::ResizePeers(int n)
{
    if (n == num_peers && (peers || n == 0)) return;
    delete[] peers;
    peers = n > 0 ? new PeerStats[size_t(n)]() : nullptr;
    num_peers = n;
}

// The member is switched before the old backend is deleted, so code reached from that destructor
// never finds a half-destroyed backend here. Callers build next first, so both exist for a moment.
void Session::Replace(Backend* next)
{
    Backend* old = backend;
    backend = next;
    delete old;
}

int Session::start_singleplayer(SessionListener* listener, bool manual_start, bool prefs_required)
{
    Replace(new SinglePlayerBackend(listener, manual_start, prefs_required));
    return kResultOk;
}

// The name argument is ignored. Bad sizes are refused before Replace, so a session already running
// survives a refused request.
int Session::start_synctest(SessionListener* listener, const char*, int num_players, int input_size,
                            bool manual_start, bool prefs_required)
{
    // Every player's input must fit one frame's record.
    if (num_players < 1 || input_size < 1 || input_size > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS)
        return kResultInvalidRequest;
    Replace(new SyncTestBackend(listener, num_players, input_size, manual_start, prefs_required));
    return kResultOk;
}

// The macro holds the return itself. Without a backend the arguments are not evaluated and output
// parameters such as handle keep their old values.
#define FORWARD(call) return backend ? backend->call : kResultNoBackend

int Session::add_player(Player& player, int& handle) { FORWARD(AddPlayer(player, handle)); }
int Session::add_local_input(int handle, void* values, int size) { FORWARD(AddLocalInput(handle, values, size)); }
int Session::synchronize_input(void* values, int size, int& disconnect_flags)
{
    FORWARD(SyncInput(values, size, disconnect_flags));
}
int Session::disconnect_player(int handle) { FORWARD(DisconnectPlayer(handle)); }
int Session::advance_frame() { FORWARD(IncrementFrame()); }
// The backend takes these two in the opposite order.
int Session::get_network_stats(int handle, NetworkStats& stats) { FORWARD(GetNetworkStats(stats, handle)); }
int Session::set_frame_delay(int frames) { FORWARD(SetFrameDelay(frames)); }
int Session::set_disconnect_timeout(int ms) { FORWARD(SetDisconnectTimeout(ms)); }
int Session::set_disconnect_notify_start(int ms) { FORWARD(SetDisconnectNotifyStart(ms)); }
int Session::set_report_checksum(bool on) { FORWARD(SetReportChecksum(on)); }
int Session::use_random_input(bool on) { FORWARD(UseRandomInput(on)); }
int Session::sync_on_frame(bool new_generation) { FORWARD(SyncOnFrame(new_generation)); }
int Session::start_game() { FORWARD(StartGame()); }
int Session::send_chat_message(const char* text, int to) { FORWARD(SendChatMsg(text, to)); }
int Session::set_player_prefs(char* data, unsigned size) { FORWARD(SetPlayerPrefs(data, size)); }
int Session::set_player_prefs(char* data, unsigned size, unsigned player)
{
    FORWARD(SetPlayerPrefs(data, size, player));
}
int Session::set_extra_network_latency(int ms) { FORWARD(SetExtraNetworkLatency(ms)); }

#undef FORWARD

// Not forwarded by the macro: kResultNoBackend is 1 and would read as frame 1.
int Session::get_last_confirmed_frame() { return backend ? backend->GetLastConfirmedFrame() : -1; }

int Session::idle()
{
    if (!backend) return kResultNoBackend;
    const int result = backend->DoPoll();
    // Runs whatever the poll returned, so statistics are refreshed after a failed poll too.
    backend->UpdateStats(stats_);
    return result;
}

// A second close answers kResultNoBackend. The statistics keep their last values.
int Session::close()
{
    if (!backend) return kResultNoBackend;
    Replace(nullptr);
    return kResultOk;
}

}  // namespace Rollback
