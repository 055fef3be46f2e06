// Entry points through which compiled code calls functions and methods.
//
// Not done yet: the calls themselves; only the callability test exists so far.
#pragma once

struct RValue;

// Whether the value can be called: a method, or an object the object model
// calls.
bool RValue_IsCallable(const RValue* value);
