// File dialogs and the directory test.
// Only the directory test exists yet; the open and save panels come with the shell.
#pragma once

bool DirectoryExists(const char* path);           // true when the path names an existing folder
