// Linked into pelmont_soak, the suite's soak runner, beside held_clock.cpp: from before
// main, the main thread's sleeps are skipped (SkipSleeps), so the soak's minutes of play
// take the time of their steps alone, however fast the machine runs them.
#include "support/held_clock.h"

namespace {

const bool s_sleepsSkipped = (SkipSleeps(), true);

}  // namespace
