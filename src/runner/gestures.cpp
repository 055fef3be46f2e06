// Stand-in gestures.
#include "runner/gestures.h"

void HandleGestures() {}
void CleanGestures() {}
