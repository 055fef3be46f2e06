// Stand-in sequence manager: no room has sequence instances yet.
#include "sequence/sequence_manager.h"

void CSequenceManager::PerformInstanceEvents(CRoom*, int, int) {}
void CSequenceManager::UpdateInstancesForRoom(CRoom*) {}
void FINALIZE_Sequence_Main() {}
