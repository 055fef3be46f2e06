// Touch gestures as the mouse stage and the shut-down call them.
//
// Not done yet: touch actions and gestures; no gesture events are raised.
#pragma once

void HandleGestures();                            // the gesture stage of the step
void CleanGestures();                             // drops every gesture at shut-down
