// Message windows.
#pragma once

// Shows a modal message window with the text (an empty one for null) and returns
// when it is dismissed.
void ShowMessage(const char* text);

// What the message window asks of the drawing layer above it, filled as the program
// starts by the file that owns the caption.
struct MessageBoxHooks {
    const char* (*caption)();                     // the game window's caption; null: ""
};
extern MessageBoxHooks g_MessageBoxHooks;
