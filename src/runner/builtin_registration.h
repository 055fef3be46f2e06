// Registration of every area's script built-ins into the function table.
#pragma once

// Registers each area's built-ins in the fixed order that gives the built-ins their
// function ids, announcing each area on the start-up console. Runs once, at the end of
// the header's handling in the first walk of the game data.
void InitTWSFunctions();
