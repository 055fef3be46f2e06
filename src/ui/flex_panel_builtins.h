// The flex-panel built-ins: scripts create flexbox node trees from structs and JSON,
// style them, insert and remove children, lay them out, read the computed boxes and
// the struct form of a subtree (ui/flex_panel_nodes.h holds the nodes). A panel
// inserted under a UI layer makes its room elements there; a position query lays an
// out-of-date tree out first.
#pragma once

// Registers the seventy flex-panel built-ins; the miscellaneous area's registration
// calls it first, so that they take the ids before that area's rows.
void InitYogaFunctions();
