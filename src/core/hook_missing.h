// What a hook table does when asked for an entry nobody filled.
#pragma once

// A lower library calls up through a table that a higher one fills at start-up; an
// empty entry means the filler's library is not linked into this program. Stops the
// program, naming the table, the entry and who fills it.
[[noreturn]] void HookMissing(const char* table, const char* entry, const char* filler);
