// The networked session kinds: through a relay server, and as a spectator.
#include "rollback/rollback_p2p.h"
#include "rollback/rollback_session.h"
#include "rollback/rollback_spectator.h"

namespace Rollback {

int Session::start_relay(SessionListener* listener, const char* game_name, int input_size, unsigned game_id,
                         const char* relay_host, unsigned short relay_port, long long room_id,
                         const char* player_token, bool manual_start, bool prefs_required)
{
    // An input that does not fit one frame's record would overrun it: refuse, keeping the current session.
    if (input_size < 1 || input_size > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS) return kResultInvalidRequest;
    Peer2PeerBackend* backend = new Peer2PeerBackend(listener, game_name, input_size, game_id, relay_host,
                                                     relay_port, room_id, manual_start, prefs_required);
    Replace(backend);
    return backend->SetPlayerToken(player_token);
}

int Session::start_spectating(SessionListener* listener, const char* game_name, int num_players, int input_size,
                              unsigned short local_port, char* host_address, unsigned short host_port)
{
    // Every player's input must fit one frame's record; refuse otherwise, keeping the current session.
    if (num_players < 1 || input_size < 1 || num_players * input_size > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS)
        return kResultInvalidRequest;
    Replace(new SpectatorBackend(listener, game_name, local_port, num_players, input_size, host_address, host_port));
    return kResultOk;
}

}  // namespace Rollback
