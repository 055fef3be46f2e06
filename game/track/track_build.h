// Track generation: the track build and its scenery (landmarks, props and signs,
// checkpoint and goal markers, the tunnel), of the unit scr_track.
#pragma once

#include "support/game_support.h"

// scr_track: the build
DECLARE_SCRIPT(tws_Script_track_build);
DECLARE_SCRIPT(tws_Script_track_tunnel_dip);
DECLARE_SCRIPT(tws_Script_track_place_markers);

// scr_track: the scenery
DECLARE_SCRIPT(tws_Script_track_decorate);
DECLARE_SCRIPT(tws_Script_track_landmarks);
DECLARE_SCRIPT(tws_Script_track_props);
DECLARE_SCRIPT(tws_Script_signs_for);
