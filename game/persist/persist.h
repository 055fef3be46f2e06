// Persistence: the settings and progress file "pelmont.ini" and the driver's profile.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_profile_init);
DECLARE_SCRIPT(tws_Script_save_load);
DECLARE_SCRIPT(tws_Script_save_store);
