// The game's music and sound.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_audio_init);
