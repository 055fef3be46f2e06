// Registration of every area's script built-ins into the function table. The areas
// reach every library's built-ins, the debugger's, rollback's and the shell's among
// them, so the table is the shell's; the runner reaches it through BuiltinHooks
// (runner/builtin_hooks.h), which the shell fills.
#pragma once

// Registers each area's built-ins in the fixed order that gives the built-ins their
// function ids, announcing each area on the start-up console. Runs once, at the end of
// the header's handling in the first walk of the game data.
void InitTWSFunctions();

// The game area (game control, geometry, collision, instances, activation, movement)
// and the graphics area (drawing, display, window, capture, surfaces, sprite info,
// skeletons, debug overlay).
void InitGameFunctions();
void InitGraphicFunctions();
