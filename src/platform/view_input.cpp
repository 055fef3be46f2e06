#include "platform/view_input.h"

#include <cmath>
#include <cstring>

#include "core/utf8.h"
#include "debug/debug_gui.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "platform/main_window.h"
#include "platform/os/backend.h"
#include "platform/os/display_size.h"
#include "runner/game_header.h"

namespace {

int32_t s_vkeys[256];
bool s_vkeysBuilt = false;
bool s_newMouseDown = false;
bool s_controlClick = false;                      // the left button went down as the right one
// The typing since the last take; bounded, as it also fills while no panel takes it.
std::u32string s_typedEdits;
constexpr size_t kTypedEditsMax = 1024;

void CreateVKeyLookUps()
{
    for (int32_t c = 0; c < 256; ++c) s_vkeys[c] = (c >= 97 && c <= 122) ? c - 32 : c;
    static const uint8_t pairs[][2] = {
        // digits
        {29, 48}, {18, 49}, {19, 50}, {20, 51}, {21, 52}, {23, 53}, {22, 54}, {26, 55}, {28, 56}, {25, 57},
        // letters
        {0, 65}, {1, 83}, {2, 68}, {3, 70}, {4, 72}, {5, 71}, {6, 90}, {7, 88}, {8, 67}, {9, 86}, {11, 66},
        {12, 81}, {13, 87}, {14, 69}, {15, 82}, {16, 89}, {17, 84}, {31, 79}, {32, 85}, {34, 73}, {35, 80},
        {37, 76}, {38, 74}, {40, 75}, {45, 78}, {46, 77},
        // punctuation
        {27, 109}, {30, 221}, {33, 219}, {39, 222}, {41, 186}, {42, 220}, {43, 188}, {44, 191}, {47, 190},
        {50, 223},
        // keypad
        {65, 110}, {67, 106}, {69, 107}, {75, 111}, {78, 109}, {82, 96}, {83, 97}, {84, 98}, {85, 99},
        {86, 100}, {87, 101}, {88, 102}, {89, 103}, {91, 104}, {92, 105}, {76, 13},
        // navigation; 51 is set again below and ends as Backspace
        {121, 34}, {116, 33}, {51, 46}, {117, 46}, {115, 36}, {119, 35}, {114, 45}, {126, 38}, {124, 39},
        {123, 37}, {125, 40},
        // control keys
        {49, 32}, {53, 27}, {51, 8}, {48, 9}, {36, 13},
        // function keys
        {122, 112}, {120, 113}, {99, 114}, {118, 115}, {96, 116}, {97, 117}, {98, 118}, {100, 119},
        {101, 120}, {109, 121}, {103, 122}, {111, 123},
        // Keys whose own code is a letter's or a digit's number: left as they were, F13 to
        // F16 read as I, K, Q and J, keypad "=" as Q, Clear (Num Lock here) as G and the
        // volume keys as H, I and J, so a press of one pressed that letter for the game.
        {64, 128}, {105, 124}, {107, 125}, {113, 126}, {106, 127}, {79, 129}, {80, 130}, {90, 131},
        {81, 146}, {71, 144}, {72, 175}, {73, 174}, {74, 173},
    };
    for (const auto& p : pairs) s_vkeys[p[0]] = p[1];
    s_vkeysBuilt = true;
}

void Release(int32_t k, bool edgeOnlyWhenHeld)
{
    if (k >= 0 && k < IO_KEY_COUNT) {
        if (!edgeOnlyWhenHeld || g_mac_keysDown[k]) g_mac_keysUpEdge[k] = 1;
        g_mac_keysDown[k] = 0;
    }
    if (g_mac_curkey == k) g_mac_curkey = 0;
}

int ButtonBit(int number)
{
    static const int bits[] = {1, 2, 4, 8, 16};
    return number >= 0 && number < 5 ? bits[number] : 0;
}

}  // namespace

int32_t GetVirtualKeyEquivalent(uint32_t layoutChar, int32_t keyCode)
{
    if (layoutChar >= 'A' && layoutChar <= 'Z') return int32_t(layoutChar);
    if (layoutChar >= 'a' && layoutChar <= 'z') return int32_t(layoutChar) - 32;
    if (!s_vkeysBuilt) CreateVKeyLookUps();
    return keyCode >= 0 && keyCode < 256 ? s_vkeys[keyCode] : 0;
}

void ViewKeyDown(int32_t keyCode, uint32_t layoutChar, uint32_t typedChar)
{
    const int32_t k = cIO_Keymap_Get(GetVirtualKeyEquivalent(layoutChar, keyCode));
    const bool held = k >= 0 && k < IO_KEY_COUNT && g_mac_keysDown[k];
    // A repeat of a held key types nothing more and is no new press.
    if (!held && typedChar != 0) AppendToIOString(typedChar);
    IO_Stage_KeyDown(k);
}

void ViewKeyUp(int32_t keyCode, uint32_t layoutChar)
{
    Release(cIO_Keymap_Get(GetVirtualKeyEquivalent(layoutChar, keyCode)), false);
}

void ViewFlagsChanged(int32_t keyCode, uint32_t flags)
{
    struct Modifier {
        uint32_t flag;
        int32_t generic;                          // 0: none
        int32_t leftCode, leftKey, rightCode, rightKey;
    };
    static const Modifier modifiers[] = {
        {kModShift, 16, 56, 160, 60, 161},
        {kModControl, 17, 59, 162, 62, 163},
        {kModOption, 18, 58, 164, 61, 165},
        // The left Command key (55) is the left one (91): the sides were swapped.
        {kModCommand, 0, 55, 91, 54, 92},
    };
    for (const Modifier& m : modifiers) {
        const bool on = (flags & m.flag) != 0;
        int32_t side = 0;
        if (keyCode == m.leftCode) side = m.leftKey;
        if (keyCode == m.rightCode) side = m.rightKey;
        for (int32_t key : {m.generic, side}) {
            if (key == 0) continue;
            if (on) IO_Stage_KeyDown(key);
            else Release(key, true);
        }
    }
}

void ViewTypedText(const char* utf8)
{
    for (const char* p = utf8; p != nullptr && *p != '\0';) AppendToIOString(uint32_t(utf8_extract_char(p)));
}

void ViewMouseMoved(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) return;
    g_MouseX = int32_t(std::trunc(double(x) * double(g_DeviceWidth) / double(w)));
    g_MouseY = int32_t(std::trunc(float(y) * float(g_DeviceHeight) / float(h)));
}

void ViewMouseDown(int number, uint32_t flags)
{
    if (number == 0 && (flags & kModControl)) {
        number = 1;                               // a Control-click is the right button
        s_controlClick = true;
    }
    g_DoMouseButton |= ButtonBit(number);
    s_newMouseDown = true;
}

void ViewUpdateEvents()
{
    SInputEvent& e = g_InputEvents[0];
    e.state = g_DoMouseButton == 0 ? 0 : int32_t(s_newMouseDown ? 0x80000003u : 0x80000002u);
    e.x = g_MouseX;
    e.y = g_MouseY;
    s_newMouseDown = false;
}

namespace {

// Filled as the program starts, so that every program linking this file has the
// input step take the window's events.
const bool g_pumpEventsHookFilled = (g_InputHooks.pumpEvents = ViewUpdateEvents, true);

}  // namespace

void ViewMouseUp(int number, uint32_t flags)
{
    // A release is the button's its press set, whatever Control is doing by then: a
    // Control-click's the right one, a plain click's the left one, so that neither
    // button stays held.
    (void)flags;
    if (number == 0 && s_controlClick) {
        number = 1;
        s_controlClick = false;
    }
    g_DoMouseButton &= ~ButtonBit(number);
    s_newMouseDown = false;
}

void ViewScrollWheel(float dx, float dy)
{
    g_MouseWheelX = dx;
    g_MouseWheelY = dy;
    if (dy > 0.0f) g_MouseWheelUp = 1;
    if (dy < 0.0f) g_MouseWheelDown = 1;
}

void AppendToIOString(uint32_t ch)
{
    ImGui_ImplTW_AddChar(ch);                     // the overlay takes every character, editing ones included
    if ((ch >= 32 || ch == 127) && s_typedEdits.size() < kTypedEditsMax) s_typedEdits += char32_t(ch);
    int32_t& i = g_IO_String_Curr;
    if (i >= IO_STRING_MAX - 1) {
        // Full: the text restarts with only its last character.
        const uint32_t last = g_mac_IO_String[i - 1];
        std::memset(g_mac_IO_String, 0, sizeof g_mac_IO_String);
        g_mac_IO_String[0] = last;
        i = 1;
    }
    if (ch == 127) {
        if (g_mac_IO_String[0] != 0 && i > 0) --i;
        g_mac_IO_String[i] = 0;
    } else if (ch >= 32) {
        g_mac_IO_String[i++] = ch;
        g_mac_lastchar = ch;
        g_mac_IO_String[i] = 0;
    } else {
        g_mac_IO_String[i] = 0;
    }
}

std::u32string ViewTakeTypedEdits()
{
    std::u32string taken;
    taken.swap(s_typedEdits);
    return taken;
}

void clearkey(int32_t key) { Release(key, true); }

void ClearKeys()
{
    std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
    std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
    std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
}

bool ViewPerformKeyEquivalent(uint32_t modifiers, uint32_t layoutChar)
{
    // Exactly Control with Command among the device-independent flags (Caps Lock counts).
    if ((modifiers & ~0xFFFFu) != (kModControl | kModCommand) || (layoutChar != 'f' && layoutChar != 'F')) return false;
    // Offered, the key is the full-screen menu entry's; not offered, it is swallowed.
    if (g_InitialScreenFlags & kScreenFullScreenSwitch) ToggleFullScreen();
    return true;
}

bool ViewInputEvent(const Backend::Event& e)
{
    using Backend::EventKind;
    switch (e.kind) {
    case EventKind::KeyDown:
        if (!ViewPerformKeyEquivalent(e.modifiers, e.layoutChar)) ViewKeyDown(e.key, e.layoutChar, e.typedChar);
        return true;
    case EventKind::KeyUp: ViewKeyUp(e.key, e.layoutChar); return true;
    case EventKind::Modifiers: ViewFlagsChanged(e.key, e.modifiers); return true;
    case EventKind::Text: ViewTypedText(e.text); return true;
    // A drag sets no button: the one its press set is held already, and setting the left
    // one under a Control-click would leave it held after the right one's release.
    case EventKind::MouseMotion:
    case EventKind::MouseDown:
    case EventKind::MouseUp: {
        int w = 0, h = 0;
        Backend::GetSize(&w, &h);
        ViewMouseMoved(e.a, e.b, w, h);
        if (e.kind == EventKind::MouseDown) ViewMouseDown(e.key, e.modifiers);
        if (e.kind == EventKind::MouseUp) ViewMouseUp(e.key, e.modifiers);
        return true;
    }
    case EventKind::MouseWheel: ViewScrollWheel(e.wheelX, e.wheelY); return true;
    default: return false;
    }
}
