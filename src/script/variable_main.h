// Global variables: the global struct that holds them.
//
// Not done yet: declarations, the scope chain and the saved-globals record.
#pragma once

class QFObjectBase;

// The global struct, a collector root made by the game data loader; null before.
extern QFObjectBase* g_pGlobal;
// The head of the scope chain: the global struct once loaded; null before.
extern QFObjectBase* g_pScopeHead;

// Frees the names of the built-in variable rows, clears every row and empties the
// built-in name index.
void FINALIZE_Variable_Main();
