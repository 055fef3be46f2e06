// The sequence manager as the step and the runner's shut-down call it.
//
// Not done yet: sequence instances. Until a room can hold sequence elements the
// update has nothing to advance and the shut-down nothing to free.
#pragma once

class CRoom;

// Advances and evaluates every sequence element of the room and drives its instances,
// sounds and particle systems.
void UpdateInstancesForRoom(CRoom* room);
void FINALIZE_Sequence_Main();                    // empties the registries at shut-down
