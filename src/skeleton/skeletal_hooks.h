// The runner's hooks for the skeletal runtime: its memory goes through the memory
// manager, so skeletons count in the runner's figures and budgets.
#pragma once

#include <cstddef>

void* Ostrel_Malloc(size_t size, const char* file, int line);
void* Ostrel_Realloc(void* ptr, size_t size);
void Ostrel_Free(void* ptr);

// Installs the three; done by the sprite initialiser before any skeleton loads.
void Skeleton_InstallMemoryHooks();
