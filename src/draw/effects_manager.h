// Layer effects as the game step calls them.
//
// Not done yet: effects come with drawing; rooms have none until then.
#pragma once

class CRoom;

class EffectsManager {
public:
    static void StepEffectsForRoom(CRoom* room);  // the step of every effect on the room's layers
};
