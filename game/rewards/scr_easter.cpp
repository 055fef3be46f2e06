// scr_easter: the track's hidden extras. A stand-in until the rewards' own work: it
// places no extra and leaves the random generator untouched, so the track build's
// sequence goes on exactly as the scenery left it.
//
// TODO: the hidden extras themselves (water extras, Christmas sprites) wait for the
// rewards and their seasonal dates; they also need a way to put the generator's whole
// state back after their own draws, which the built-ins do not offer yet.
#include "rewards/rewards.h"

namespace {

GameVar v_track_easter_eggs{"track_easter_eggs"};

}  // namespace

QFRValue& tws_Script_track_easter_eggs(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_easter_eggs", 1);
    return result;
}

QFRValue& tws_GlobalScript_scr_easter(SCRIPT_PARAMS)
{
    BindGlobal(v_track_easter_eggs, tws_Script_track_easter_eggs);
    return result;
}
