// The application shell.
#pragma once

// Stops the audio; the error path calls it once the game is ending.
void Terminate();

// Removes the file or folder at the path, with everything in it; symbolic links are
// removed, never followed. A null path does nothing; failures are not reported.
void iDeleteDirectory(const char* path);
