// The window's keyboard and mouse events, written into the input layer's staging
// records (input/io_state.h) between steps. Key codes here are the platform key codes of
// the back end (backend.h); they become the runtime's key numbers through the key
// translation table and then the input layer's key map.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/backend.h"

using Backend::kModCapsLock, Backend::kModCommand, Backend::kModControl, Backend::kModOption, Backend::kModShift;

// The runtime key number of a key: a Latin letter by the character it types on the
// layout (ignoring modifiers), everything else by the key translation table.
int32_t GetVirtualKeyEquivalent(uint32_t layoutChar, int32_t keyCode);

// A key went down (or repeats): typedChar is the character it types, 0 none.
void ViewKeyDown(int32_t keyCode, uint32_t layoutChar, uint32_t typedChar);
void ViewKeyUp(int32_t keyCode, uint32_t layoutChar);
// The modifier flags changed; keyCode is the modifier key that changed them.
void ViewFlagsChanged(int32_t keyCode, uint32_t flags);
// Text typed without a key of its own (an input method).
void ViewTypedText(const char* utf8);

// Pointer at (x, y) in window points, origin top left, the window being w by h.
void ViewMouseMoved(int x, int y, int w, int h);
// Button numbers: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
void ViewMouseDown(int number, uint32_t flags);
void ViewMouseUp(int number, uint32_t flags);
void ViewScrollWheel(float dx, float dy);
// Once per step: the first pointer-event record of the virtual keys (input/virtual_keys.h)
// from the buttons held: 0x80000003 for a button that went down since, 0x80000002 for
// one still held, 0 for none.
void ViewUpdateEvents();

void AppendToIOString(uint32_t ch);
// Every character and deletion (127) the view passed to AppendToIOString since the last
// take, in the order typed: a drawn panel edits its own text with them, where the game's
// keyboard text alone would lose a character typed right after a deletion.
std::u32string ViewTakeTypedEdits();
void clearkey(int32_t key);                       // releases a key as a key-up would
void ClearKeys();                                 // forgets every held key and edge

// Control-Command-F, the full-screen key: true when a key-down is taken by it and never
// reaches the game; it toggles full screen where switching is offered (bit 7 of the
// screen flags) and is swallowed where it is not.
bool ViewPerformKeyEquivalent(uint32_t modifiers, uint32_t layoutChar);

// Routes a keyboard or mouse event of the back end; false for other events.
bool ViewInputEvent(const Backend::Event& event);
