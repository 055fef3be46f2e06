// The development client's two panels, drawn in a small window of their own while the
// shell is in its download states: the download panel (the host as its label, the
// message, a progress bar, Exit and Settings) and the settings panel over it (the
// address and port fields and OK). SDL has no such panels, so they are drawn with the
// drawing layer's rectangles and built-in font and take the window's clicks and keys.
//
// The window opens when a panel is first shown and closes, with its drawing resources,
// when the package's game starts (its window is made afresh); a run without a display
// keeps only the console lines.
#pragma once

#include <string>

struct PanelRect {
    float x, y, w, h;
    bool Holds(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// What the panels show; filled from the download each frame (tests set it directly).
struct DownloadPanelsView {
    bool download = false;                        // the download panel is up
    std::string label, message;
    double progress = -1;                         // 0 to 1; -1 unknown
    bool settings = false;                        // the settings panel is up, over it
    std::string address, port;                    // the settings fields
    int focus = 0;                                // the field typed into: 0 address, 1 port
};

struct DownloadPanelsLayout {
    PanelRect progress, exitButton, settingsButton;
    PanelRect settingsBox, addressField, portField, okButton;
};

enum class DownloadPanelAction { None, Exit, ShowSettings, ConfirmSettings };

constexpr int kDownloadPanelWidth = 320, kDownloadPanelHeight = 224;

DownloadPanelsView& DownloadPanels_View();
DownloadPanelsLayout DownloadPanels_Layout(float width, float height);
// Called after each input event while the panels run: a change of the left button is
// kept with the pointer's place, so that a click that began and ended between two
// frames (a quick click on a loaded machine) still acts, as on a native button.
void DownloadPanels_PointerEvent();
// The button changes kept since the last call, then the pointer as it is now (window
// pixels, buttons held), and the typed keys, against the panels: a button acts when the
// press that ends over it also began over it; a press on a field gives it the keys.
DownloadPanelAction DownloadPanels_Input(float width, float height);
// The panels into the current target (the caller has begun the frame).
void DownloadPanels_Draw(float width, float height);

// One tick of the shell in its download states: the window opened or closed as the
// panels come and go, the view taken from the download, a frame drawn, and the action
// of a click carried out.
void DownloadPanels_Frame();
// Closes the window and frees what it drew with (the game starts, or the shell ends).
void DownloadPanels_Close();
