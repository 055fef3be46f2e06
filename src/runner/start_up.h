// The runner's start-up and shut-down, as far as built so far.
#pragma once

// Finalises the runner (the shut-down order). Not done yet: the modules' finalisers
// are run by their own owners until start-up exists.
void Quit();
