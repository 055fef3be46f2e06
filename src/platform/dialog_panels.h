// The panels of the asynchronous dialogs, shown over the game's window. They block
// until the player answers (SDL's message boxes are modal); without a window nothing is
// shown and the answer says so.
//
// Not done yet: a text-entry and a login panel; SDL has none, and an in-window one
// needs text drawing.
#pragma once

// The message window: true once the player pressed OK, false when no window can show it.
bool DialogPanel_Message(const char* caption, const char* message);
// The yes/no panel: 1 yes, 0 no, -1 when no window can show it.
int DialogPanel_Question(const char* caption, const char* message);
