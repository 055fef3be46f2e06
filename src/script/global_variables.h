// The global built-in variables: the rows of the built-in variable table that
// describe the game as a whole (room, score, arguments, input, the clock, ...).
// They are registered after the instance rows, from g_nStartGlobalVariables.
// Not done yet: the rows.
#pragma once

// Registers the global rows (called by INITIALIZE_Variable_BuiltIn).
void InitGlobalVariables();
