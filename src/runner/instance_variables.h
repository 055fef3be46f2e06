// The instance built-in variables: the rows of the built-in variable table that read
// and write one instance's state (x, speed, sprite_index, path_speed, phy_rotation,
// layer, ...). They are registered first, so they take the lowest built-in ids (x is
// 0). Their accessors are reached only through the table.
#pragma once

// Registers the instance rows (called by INITIALIZE_Variable_BuiltIn).
void InitLocalVariables();
