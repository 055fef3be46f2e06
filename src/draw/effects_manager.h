// Layer effects as the game step and the layers call them.
//
// Not done yet: effect instances come with the filter host; no value is an effect
// until then, and the step has nothing to run.
#pragma once

struct RValue;
class CRoom;

class EffectsManager {
public:
    static void StepEffectsForRoom(CRoom* room);  // the step of every effect on the room's layers
    // A struct value whose object is an effect instance.
    static bool IsRValueAnEffect(const RValue* value);
};
