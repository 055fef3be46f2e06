// Rollback-managed instances: the instances of the running room that a rollback game
// saves and restores (managed, and neither provisionally dead nor marked for removal).
#pragma once

#include <vector>

class CInstance;

namespace Rollback {

// Whether the instance is saved and restored with the game state.
bool IsManagedInstance(const CInstance* instance);
// The running room's managed instances in the order of its instance list.
std::vector<CInstance*> CollectManagedInstances();

}  // namespace Rollback
