// The in-window file panel that stands in for the open and save panels where
// there is no dialog program: a title, a path field typed into (the view's typed
// characters, Backspace), a note, and OK and Cancel (Enter and Escape too), drawn over
// the game's view in a loop of its own (which reads the window's events) until the
// player answers or the window is asked to close.
//
// Relies on the drawing layer (rectangles, the built-in font) and the view's input
// staging; without a drawing context every panel is cancelled.
#pragma once

#include <string>
#include <vector>

#include "platform/download_panels.h"

enum class FilePanelKind { Open, Save };

struct FilePanelView {
    FilePanelKind kind = FilePanelKind::Open;
    std::string title;
    std::string path;                             // the field
    std::string note;                             // why the last OK was refused; "" none
};

struct FilePanelLayout {
    PanelRect box, field, okButton, cancelButton;
};

enum class FilePanelAction { None, Ok, Cancel };

FilePanelView& FilePanel_View();
FilePanelLayout FilePanel_Layout(float width, float height);
// Whether the path answers the panel: an existing file to open, or a
// name in an existing folder to save to; why not in note.
// With a list of allowed extensions ("*" any), a file to open or save must have one of
// them (case aside).
bool FilePanel_Accepts(FilePanelKind kind, const std::string& path, std::string* note,
                       const std::vector<std::string>* allowed = nullptr);
// Starts taking the view's typed characters (the game's keyboard text is kept aside).
void FilePanel_BeginInput();
// The typed characters since the last call into the field (the game's keyboard text put
// back), Backspace, Enter and Escape, and clicks that begin and end over a button.
FilePanelAction FilePanel_Input(float width, float height);
void FilePanel_Draw(float width, float height);

// The blocking panel: true with the chosen path once OK takes it; false when the player
// cancelled or nothing can be drawn.
bool FilePanel_Choose(FilePanelKind kind, const char* title, const std::string& start, std::string* chosen,
                      const std::vector<std::string>* allowed = nullptr);
