// The flex-panel built-ins: scripts create flexbox node trees from structs and JSON,
// style them, insert and remove children, lay them out, read the computed boxes and
// the struct form of a subtree (ui/flex_panel_nodes.h holds the nodes).
//
// Not done yet: UI layers; inserting into a UI layer's tree and the lazy layout of
// a UI layer before a position query wait for them.
#pragma once

// Registers the seventy flex-panel built-ins; the miscellaneous area's registration
// calls it first, so that they take the ids before that area's rows.
void InitYogaFunctions();
