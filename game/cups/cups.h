// The cups table: four cups of fifteen stages each.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_cups_table);
