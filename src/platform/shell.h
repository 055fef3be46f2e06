// The application shell.
#pragma once

// Stops the audio; the error path calls it once the game is ending.
void Terminate();
