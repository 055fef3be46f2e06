// The sequence manager: see sequence_manager.h. TODO: the instance registry and the
// track updates come with sequence instances.
#include "sequence/sequence_manager.h"

void UpdateInstancesForRoom(CRoom*) {}
void FINALIZE_Sequence_Main() {}
