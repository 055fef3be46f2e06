// The text nursery: short-lived memory (converted argument texts, methods made
// on the fly) valid until the next main-loop tick, when it is reset as a whole.
// Any thread may allocate; the nursery mutex serialises it.
#pragma once

#include <cstddef>
#include <cstdint>

extern uint8_t* g_pStringNursery;           // the main block
extern int64_t g_nStringNurserySize;        // its size in bytes
extern int64_t g_nStringNurseryTargetSize;  // the size it takes at the next reset
extern uint8_t* g_pCurrStringNursery;       // next free byte
extern int64_t g_nStringNurseryFree;        // bytes left in the block in use
extern uint8_t* g_pStringNurseryLastAlloc;  // the most recent allocation, or null
extern void* g_pStringNurseryTemp;          // overflow blocks: next pointer, then data

void* NurseryAlloc(size_t len);
void NurseryFree(void* block);      // only the most recent allocation is given back
void NurseryReset();                // once per tick, on the main thread
void NurseryCheck();                // takes and releases the nursery mutex

// A copy of text in nursery memory.
char* NurseryStrDup(const char* text, size_t len);
