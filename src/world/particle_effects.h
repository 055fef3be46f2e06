// The built-in particle effects as a room start clears them.
//
// Not done yet: the effects and their two systems; there is nothing to clear.
#pragma once

void Effect_Clear();                              // removes every effect particle
