// Saved script variables, as saved games hold them for an instance and for the
// globals: a run of (slot id, value) pairs. A reader takes every pair into owned
// values before anything they restore changes, so damaged data changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class IBuffer;

struct SavedVariable {
    int32_t slot;
    RValue value;
};

// Owns the values it holds.
class SavedVariableList {
public:
    std::vector<SavedVariable> items;

    SavedVariableList() = default;
    ~SavedVariableList();
    SavedVariableList(const SavedVariableList&) = delete;
    SavedVariableList& operator=(const SavedVariableList&) = delete;
};

// A signed 32-bit field, written through the buffer's typed access.
void WriteSavedInt(IBuffer* buffer, int32_t number);
// Reads a signed 32-bit field; false when the data does not hold one.
bool ReadSavedInt(IBuffer* buffer, int32_t* number);

// Bytes between the buffer's read position and the end of its data.
int64_t BytesLeft(const IBuffer* buffer);

// Appends count pairs, reading each slot id and value. False, with the reason in why,
// when the data cannot hold them, a slot id names no variable, or a value is damaged or
// of no known kind. The value reader's own reports are held back: the caller makes the
// one report that says what was wrong.
bool ReadSavedVariables(IBuffer* buffer, int32_t count, SavedVariableList* list, char* why, size_t whySize);
