// The sequences' events in the step (event_step_begin, event_step, event_step_end,
// the asynchronous and broadcast events) and the sprite-sequence messages.
//
// Not done yet: sequences. Until a room can hold sequence elements no stage has
// anything to run, and each entry point returns at once.
#pragma once

class CRoom;

// Runs the sequences' event functions of the event (type, number) for the room's
// sequence elements: type 3 number 1 begin step, 0 step, 2 end step; type 7 the
// asynchronous events.
void PerformInstanceEvents(CRoom* room, int type, int number);
// The sprite sequences' broadcast messages gathered in the step; then their list is emptied.
void ProcessSpriteMessageEvents();
void ResetSpriteMessageEvents();
