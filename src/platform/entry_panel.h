// The in-window text entry that stands in for the message panel (a prompt over a text
// field) and the login panel's fields where there is no dialog program: the prompt, a
// field that takes any text the window's text input gives (Backspace erases the last
// character), and OK and Cancel (Enter and Escape too). The open form is up when it
// returns and the shell's step draws it while the game waits, as the drawn message
// window does; the blocking form runs a loop of its own that reads the window's events.
//
// Relies on the drawing layer (rectangles, the built-in font) and the view's input
// staging; without a drawing context the blocking form answers as cancelled.
#pragma once

#include <string>

#include "platform/download_panels.h"

struct EntryPanelView {
    std::string title;                            // the dialog's caption; "" none
    std::string prompt;
    std::string text;                             // the field
    bool hidden = false;                          // a password: shown as dots
};

struct EntryPanelLayout {
    PanelRect box, field, okButton, cancelButton;
};

enum class EntryPanelAction { None, Ok, Cancel };

EntryPanelView& EntryPanel_View();
EntryPanelLayout EntryPanel_Layout(float width, float height);
// The typed characters into the field, Backspace, Enter and Escape, and clicks that
// begin and end over a button.
EntryPanelAction EntryPanel_Input(float width, float height);
void EntryPanel_Draw(float width, float height);

// The open form: closed(ok, text) runs once OK or Cancel closes it.
void EntryPanel_Open(const EntryPanelView& view, void (*closed)(bool ok, const std::string& text));
bool EntryPanel_Up();
// The open panel's input and drawing into the current target (render size W x H);
// closes it and answers once OK or Cancel is taken.
void EntryPanel_Update(float width, float height);
// One frame of the open panel inside a render the caller began and ends.
void EntryPanel_Frame();
// One frame with its own render (the shell's states without the game's render).
void EntryPanel_Step();
// The blocking form: true with the text once OK takes it; false when the player
// cancelled, the window was asked to close or nothing can be drawn.
bool EntryPanel_Run(const EntryPanelView& view, std::string* text);
