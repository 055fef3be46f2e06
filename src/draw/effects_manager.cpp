// Stand-in layer effects: no room has effects yet.
#include "draw/effects_manager.h"

void EffectsManager::StepEffectsForRoom(CRoom*) {}
