// String built-ins.
//
// Not done yet: only the string built-in itself; the rest of the string
// built-ins come with the general built-ins.
#pragma once

struct RValue;
class CInstance;

// string(value) gives the value's text. string(format, v0, v1, ...) gives the
// format's text with each placeholder "{n}" replaced by the text of vn; braces
// that name no given value stay as they are. No argument gives "".
void F_StringInternal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
