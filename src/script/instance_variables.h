// The instance built-in variables: the rows of the built-in variable table that read
// and write one instance's state (x, y, speed, sprite_index, ...). They are
// registered first, so they take the lowest built-in ids.
// Not done yet: the rows.
#pragma once

// Registers the instance rows (called by INITIALIZE_Variable_BuiltIn).
void InitLocalVariables();
