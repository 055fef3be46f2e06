// Every test program runs its tests on the thread that starts it: that thread
// is the main one, as the runner's start-up marks it.
#include "core/main_thread.h"

namespace {
const bool s_marked = (SetMainThread(), true);
}
