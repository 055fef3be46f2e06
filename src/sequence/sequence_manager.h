// The sequence manager as the game step calls it: the sequence instances of a room
// are updated once per step and perform their own events beside the instances',
// and sprite message events are delivered once per step.
//
// Not done yet: sequence instances, their events and message events come with the
// sequence subsystem; until then a room has no sequence instances and these calls
// find nothing to do.
#pragma once

class CRoom;

class CSequenceManager {
public:
    static void PerformInstanceEvents(CRoom* room, int type, int number);
    static void UpdateInstancesForRoom(CRoom* room);
};

void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
bool Sequence_Prepare();                          // false: "Failed to prepare Sequences"
void FINALIZE_Sequence_Main();
