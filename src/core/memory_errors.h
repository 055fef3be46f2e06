// The memory manager's error hook: where an allocation failure that may be raised is
// reported. Kept apart from memory_manager.h so that the hook's users alone see it.
#pragma once

// The text, and whether the program can go on; null: raised through QFError. The
// runner installs its own at start-up.
typedef void (*MemoryErrorHandler)(const char* text, bool recoverable);
extern MemoryErrorHandler g_MemoryErrorHandler;
