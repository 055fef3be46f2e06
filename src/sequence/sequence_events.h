// The sprite-sequence messages of the step (sequence elements' own step events run
// through CSequenceManager::PerformInstanceEvents).
//
// Not done yet: sequences. Until a sprite can be driven by a sequence there are no
// messages, and each entry point returns at once.
#pragma once

// The sprite sequences' broadcast messages gathered in the step; then their list is emptied.
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
