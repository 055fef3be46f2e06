// The drawn panels' typing and clicks (see panel_typing.h).
#include "platform/panel_typing.h"

#include <algorithm>

#include "core/utf8.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "draw/text_draw.h"
#include "platform/input/io_state.h"
#include "platform/panel_style.h"
#include "platform/view_input.h"

void PanelTyping::Begin()
{
    m_gameLength = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
    m_gameText.assign(g_mac_IO_String, g_mac_IO_String + IO_STRING_MAX + 1);
    ViewTakeTypedEdits();                         // typed before the panel: the game's
    m_wasDown = (g_DoMouseButton & 1) != 0;
    m_released = false;
    m_pressX = m_pressY = -1;
}

void PanelTyping::TakeTyped(std::string& text, size_t limit)
{
    // From the view's own record, not the game's text: a deletion then a character in
    // one batch of events leave the game's text as long as before, and the character
    // would not show there as typed.
    PanelTakeKey(kKeyBackspace);                  // the deletion's press is the panel's
    char encoded[5];
    for (const char32_t c : ViewTakeTypedEdits()) {
        if (c == 127) {
            PanelEraseLast(text);
            continue;
        }
        if (c > 0x10FFFF) continue;
        char* end = encoded;
        utf8_add_char(end, int(c));
        if (text.size() + size_t(end - encoded) <= limit) text.append(encoded, end);
    }
    if (!m_gameText.empty()) std::copy(m_gameText.begin(), m_gameText.end(), g_mac_IO_String);
    g_IO_String_Curr = m_gameLength;
}

void PanelTyping::UpdatePointer()
{
    const bool down = (g_DoMouseButton & 1) != 0;
    if (down && !m_wasDown) {
        m_pressX = float(g_MouseX);
        m_pressY = float(g_MouseY);
    }
    m_released = !down && m_wasDown;
    m_wasDown = down;
}

bool PanelTyping::Clicked(const PanelRect& r) const
{
    return m_released && r.Holds(float(g_MouseX), float(g_MouseY)) && r.Holds(m_pressX, m_pressY);
}

bool PanelTakeKey(int key)
{
    const bool pressed = g_mac_keysDownEdge[key] != 0;
    g_mac_keysDownEdge[key] = 0;
    return pressed;
}

void PanelEraseLast(std::string& text)
{
    while (!text.empty() && (uint8_t(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty()) text.pop_back();
}

void PanelFill(const PanelRect& r, uint32_t colour, bool outline)
{
    QFTWS_draw_set_colour(colour);
    QFTWS_draw_rectangle(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, outline);
}

void PanelText(float x, float y, const std::string& text, uint32_t colour, float width)
{
    QFTWS_draw_set_colour(colour);
    GR_Text_Draw(x, y, text.c_str(), kTextGap, int(width));
}

void PanelButton(const PanelRect& r, const char* text)
{
    PanelFill(r, r.Holds(float(g_MouseX), float(g_MouseY)) ? kButtonOver : kButton);
    PanelFill(r, kBlack, true);
    const float w = float(GR_Text_Width(text, kTextGap, int(r.w), 0.0f));
    PanelText(r.x + (r.w - w) / 2, r.y + (r.h - float(kTextGap)) / 2, text, kText, r.w);
}
