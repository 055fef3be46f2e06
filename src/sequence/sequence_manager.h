// The sequence manager as the game step and the runner's shut-down call it: the
// sequence instances of a room are updated once per step and perform their own
// events beside the instances'.
//
// Not done yet: sequence instances, their events and registries come with the
// sequence subsystem; until then a room has no sequence instances and these calls
// find nothing to do.
#pragma once

class CRoom;

class CSequenceManager {
public:
    // Runs the sequences' event functions of the event (type, number) for the room's
    // sequence elements: type 3 number 1 begin step, 0 step, 2 end step; type 7 the
    // asynchronous events.
    static void PerformInstanceEvents(CRoom* room, int type, int number);
    // Advances and evaluates every sequence element of the room and drives its
    // instances, sounds and particle systems.
    static void UpdateInstancesForRoom(CRoom* room);
};

void FINALIZE_Sequence_Main();                    // empties the registries at shut-down
