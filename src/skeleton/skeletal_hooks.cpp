/*
 * Adapts MemoryManager to the skeletal runtime's hook signatures and installs the three hooks
 * together, so that a block is resized and freed by the manager that allocated it.
 */
#include "skeletal_hooks.h"

#include "core/memory_manager.h"
#include "skeletal_base.h"

void* Ostrel_Malloc(size_t size, const char* file, int line) { return MemoryManager::Alloc(size, file, line, false); }

// The realloc hook carries no caller position, so this file and line are passed instead.
void* Ostrel_Realloc(void* ptr, size_t size) { return MemoryManager::ReAlloc(ptr, size, __FILE__, __LINE__, false); }

void Ostrel_Free(void* ptr) { MemoryManager::Free(ptr); }

void Skeleton_InstallMemoryHooks()
{
    _spSetDebugMalloc(Ostrel_Malloc);
    _spSetRealloc(Ostrel_Realloc);
    _spSetFree(Ostrel_Free);
}
