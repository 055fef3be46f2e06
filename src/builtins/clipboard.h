// The text clipboard's built-ins (rows in misc_registration.cpp).
#pragma once

struct RValue;
class CInstance;

// clipboard_has_text(): bool, whether the clipboard holds text.
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// clipboard_set_text(text): real 0; the clipboard then holds the argument's text.
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// clipboard_get_text(): the clipboard's text; undefined when it holds none.
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
