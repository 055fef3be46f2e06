// What the panels drawn in the game's window share: what they take from the view's staging while they
// are up: the characters typed since the panel opened (any text the window's text
// input gives and its deletions, the game's keyboard text kept aside and put back), key presses taken
// once, and clicks of the left button that begin and end over the same rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/download_panels.h"

class PanelTyping {
public:
    // From now on: the game's keyboard text is put aside; a press already held is not
    // the panel's.
    void Begin();
    // The typing since the last call applied to text in the order typed: a character
    // appended while the text stays within limit bytes, a deletion taking its last
    // character; the game's text put back.
    void TakeTyped(std::string& text, size_t limit);
    // Once per frame, before Clicked: the left button's change.
    void UpdatePointer();
    bool Clicked(const PanelRect& r) const;

private:
    std::vector<uint32_t> m_gameText;
    int32_t m_gameLength = 0;
    bool m_wasDown = false, m_released = false;
    float m_pressX = -1, m_pressY = -1;
};

// Drawing in the panels' style: a filled (or outlined) rectangle, a text in the built-in
// font, a button that lights up under the pointer.
void PanelFill(const PanelRect& r, uint32_t colour, bool outline = false);
void PanelText(float x, float y, const std::string& text, uint32_t colour, float width);
void PanelButton(const PanelRect& r, const char* text);

// Whether the key went down since the last input update; the mark is taken.
bool PanelTakeKey(int key);
// The last character of a UTF-8 text removed (a whole character).
void PanelEraseLast(std::string& text);
