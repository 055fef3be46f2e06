// Message windows.
#pragma once

// Shows a modal message window with the text (an empty one for null) and returns
// when it is dismissed.
void ShowMessage(const char* text);
