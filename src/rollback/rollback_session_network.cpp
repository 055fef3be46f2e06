// The networked session kinds. Not built yet: the relay and spectator backends
// come with the UDP layer; until then these starts answer "not supported".
#include "rollback/rollback_session.h"

namespace Rollback {

int Session::start_relay(SessionListener*, const char*, int, unsigned, const char*, unsigned short, long long,
                         const char*, bool, bool)
{
    return kResultNotSupported;
}

int Session::start_spectating(SessionListener*, const char*, int, int, unsigned short, char*, unsigned short)
{
    return kResultNotSupported;
}

}  // namespace Rollback
