// String built-ins: a value's text, fixed-point formatting, character codes,
// lengths, searches, copies, edits, case changes, filters, repetition, replacement
// and counting on UTF-8 text; templates, trimming, splitting, joining and
// per-character calls (string_templates.cpp).
//
// Positions count characters from 1 (the byte built-ins count bytes). Case changes
// and the letter filter use the C library's wide-character tables of a UTF-8
// locale, not the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;

#define TW_STRING_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// string(value) gives the value's text; string(template, items...) expands "{n}"
// placeholders with the items' texts, "{{" and "}}" giving single braces. A first
// argument that is not a string gives its own text, the rest ignored.
TW_STRING_BUILTIN(F_String);
// As F_String, but templates know no brace escapes (@@string@@, compiled code's string()).
TW_STRING_BUILTIN(F_StringInternal);

TW_STRING_BUILTIN(F_StringFormat);
TW_STRING_BUILTIN(F_Chr);
TW_STRING_BUILTIN(F_AnsiChar);
TW_STRING_BUILTIN(F_Ord);
TW_STRING_BUILTIN(F_StringLength);
TW_STRING_BUILTIN(F_StringByteLength);
TW_STRING_BUILTIN(F_StringPos);
TW_STRING_BUILTIN(F_StringPosExt);
TW_STRING_BUILTIN(F_StringLastPos);
TW_STRING_BUILTIN(F_StringLastPosExt);
TW_STRING_BUILTIN(F_StringCopy);
TW_STRING_BUILTIN(F_StringCharAt);
TW_STRING_BUILTIN(F_StringOrdAt);
TW_STRING_BUILTIN(F_StringByteAt);
TW_STRING_BUILTIN(F_StringSetByteAt);
TW_STRING_BUILTIN(F_StringDelete);
TW_STRING_BUILTIN(F_StringInsert);
TW_STRING_BUILTIN(F_StringLower);
TW_STRING_BUILTIN(F_StringUpper);
TW_STRING_BUILTIN(F_StringRepeat);
TW_STRING_BUILTIN(F_StringLetters);
TW_STRING_BUILTIN(F_StringDigits);
TW_STRING_BUILTIN(F_StringLettersDigits);
TW_STRING_BUILTIN(F_StringReplace);
TW_STRING_BUILTIN(F_StringReplaceAll);
TW_STRING_BUILTIN(F_StringCount);
TW_STRING_BUILTIN(F_StringHashToNewline);

// Templates, trimming, splitting and joining.
TW_STRING_BUILTIN(F_StringExt);
TW_STRING_BUILTIN(F_StringTrimStart);
TW_STRING_BUILTIN(F_StringTrimEnd);
TW_STRING_BUILTIN(F_StringTrim);
TW_STRING_BUILTIN(F_StringStartsWith);
TW_STRING_BUILTIN(F_StringEndsWith);
TW_STRING_BUILTIN(F_StringSplit);
TW_STRING_BUILTIN(F_StringSplitExt);
TW_STRING_BUILTIN(F_StringJoin);
TW_STRING_BUILTIN(F_StringJoinExt);
TW_STRING_BUILTIN(F_StringConcat);
TW_STRING_BUILTIN(F_StringConcatExt);
TW_STRING_BUILTIN(F_StringForEach);

// The template's text with each placeholder "{k}" of an item replaced by the item's
// text; with escapes "{{" and "}}" give single braces. No items: the template as is.
std::string StringExpandPlaceholders(const char* text, const std::vector<std::string>& items, bool escapes);
// Trimming: the byte length of the leading white space to skip (start), or of the text
// to keep before the trailing white space (end). The forms with an array do the same
// for the array's strings and give -1 when an element is not a string.
struct RefDynamicArrayOfRValue;
void String_Trim_Start(const char* text, int64_t* count);
void String_Trim_End(const char* text, int64_t* count);
void String_Trim_Start(const char* text, const RefDynamicArrayOfRValue* trims, int64_t* count);
void String_Trim_End(const char* text, const RefDynamicArrayOfRValue* trims, int64_t* count);

// The byte at a 1-based byte position, clamped to the text (0 for an empty text).
double QFTWS_StringByteAt(const char* text, int pos);
// The value as text: a string's own shared text (not the caller's), any other value's
// text in a new buffer of the runner's allocator that the caller frees (QFStrFree).
const char* QFTWS_string(const RValue& value);
