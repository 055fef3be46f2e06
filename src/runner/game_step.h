// The game step's deferred instance lists, as instance code uses them.
//
// Not done yet: the step itself and the depth change list.
#pragma once

class CInstance;

// Takes a dying instance out of the pending activation set and the pending object
// change array (the remaining entries keep their order).
void RemoveFromActiveLists(CInstance* instance);
