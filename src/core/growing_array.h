// The collector's growing arrays: a memory-manager block whose capacity
// doubles from 1 until it holds what is needed. Contents are kept.
#pragma once

#include <cstddef>

#include "core/memory_manager.h"

template <typename T, typename C>
void GrowArray(T*& array, C& capacity, C needed)
{
    if (needed <= capacity) return;
    C grown = capacity < 1 ? 1 : capacity;
    while (grown < needed) grown *= 2;
    array = static_cast<T*>(MemoryManager::ReAlloc(array, sizeof(T) * size_t(grown), __FILE__, __LINE__, false));
    capacity = grown;
}

// Appends item, growing the array first when it is full.
template <typename T, typename C>
void AppendToArray(T*& array, C& count, C& capacity, T item)
{
    GrowArray(array, capacity, C(count + 1));
    array[count++] = item;
}
