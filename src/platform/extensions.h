// Extension packages: the native functions a game's extensions define.
//
// Not done yet: loading extension packages from the game data. Until then no
// extension is loaded, so no name resolves to an extension function.
#pragma once

// The id of the extension function with that name, or -1.
int Extension_Function_GetId(const char* name);
// The argument count of extension function id, -100 when no extension defines it.
int Extension_Function_GetArguments(int id);
