// The flex-panel built-ins: script access to flexbox node trees and the node trees
// of UI layers.
//
// Not done yet: the nodes, their layout and the built-ins themselves come with the
// flex-panel subsystem; until then nothing is registered.
#pragma once

// Registers the flex-panel built-ins; the miscellaneous area's registration calls it
// first, so that they take the ids before that area's rows.
void InitYogaFunctions();
