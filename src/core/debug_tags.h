// The debugger's tag list: short texts (debug messages and commands) kept for a
// debugger to fetch, at most 4,096 tags of at most 511 characters.
//
// The debugger's ping sends and clears them (debugger_session.cpp). Nothing in the
// start-up makes the debug server, so in a normal run they are only kept.
#pragma once

#include <cstdint>

constexpr int kMaxDebugTags = 4096;
constexpr int kMaxDebugTagLength = 511;

// Adds a formatted tag of a kind; nothing once the list is full.
void Debug_AddTag(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Debug_TagCount();
const char* Debug_GetTag(int index, int* kind);   // null outside the list
void Debug_ClearTags();
