// The runner's start-up and shut-down, as far as built so far.
#pragma once

// The status the process ends with; 0 until something sets it.
extern int g_ReturnCode;

// Finalises the runner (the shut-down order). Not done yet: the modules' finalisers
// are run by their own owners until start-up exists.
void Quit();
