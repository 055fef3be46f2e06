// Plain-function hooks of the platform shell that the runtime calls.
// Only the folder removal exists yet; the others come with the shell.
#pragma once

// Removes the file or folder at the path, with everything in it; symbolic links are
// removed, never followed. A null path does nothing; failures are not reported.
void iDeleteDirectory(const char* path);
