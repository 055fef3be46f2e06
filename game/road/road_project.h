// The road's projection as the frame calls it, beside its script road_project
// (scr_road_paint).
#pragma once

#include "support/game_support.h"

// road_project's work for a camera of plain reals: the point projected in reals (true)
// when its own fields are plain reals too, with frame's lines as the script's; false,
// with nothing done, for any other point, which the script then takes the whole way.
bool RoadProjectReals(SQFStackTrace& frame, const QFRValue& p, double camX, double camY, double camZ);
