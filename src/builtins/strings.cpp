// String built-ins on UTF-8 text: conversion, formatting, codes, lengths, searches,
// copies, edits, case, filters, repetition, replacement and counting.
//
// Relies on the argument fetchers (texts of other kinds come converted from the
// nursery), QFError and QFWarning, and the C library's wide-character tables of the
// "C.UTF-8" locale. Templates and the rest are in string_templates.cpp.
#include "builtins/strings.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <wctype.h>

#include "builtins/string_steps.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/utf8.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// ---------------------------------------------------------------- wide-character tables

// The UTF-8 character tables, made once; null falls back to the process locale.
locale_t Utf8Locale()
{
    // Built on first use and kept for the life of the program. If neither locale name exists, the
    // null is kept too and the lookup is not repeated.
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (made == locale_t(nullptr)) made = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(nullptr));
        return made;
    }();
    return locale;
}

bool WideIsUpper(int c)
{
    // In the fallback the answer for non-ASCII characters depends on the locale the process has
    // set.
    const locale_t l = Utf8Locale();
    return l != locale_t(nullptr) ? iswupper_l(wint_t(c), l) != 0 : iswupper(wint_t(c)) != 0;
}
bool WideIsLower(int c)
{
    const locale_t l = Utf8Locale();
    return l != locale_t(nullptr) ? iswlower_l(wint_t(c), l) != 0 : iswlower(wint_t(c)) != 0;
}
bool WideIsAlpha(int c)
{
    const locale_t l = Utf8Locale();
    return l != locale_t(nullptr) ? iswalpha_l(wint_t(c), l) != 0 : iswalpha(wint_t(c)) != 0;
}
int WideToLower(int c)
{
    const locale_t l = Utf8Locale();
    return int(l != locale_t(nullptr) ? towlower_l(wint_t(c), l) : towlower(wint_t(c)));
}
int WideToUpper(int c)
{
    const locale_t l = Utf8Locale();
    return int(l != locale_t(nullptr) ? towupper_l(wint_t(c), l) : towupper(wint_t(c)));
}

// ---------------------------------------------------------------- helpers

// Whether the bytes at p (with `left` bytes before the terminator) begin with part.
inline bool BeginsWith(const char* p, size_t left, const char* part, size_t partLength)
{
    // The length test keeps memcmp inside the text. An empty part begins at every position, the
    // terminator included.
    return left >= partLength && std::memcmp(p, part, partLength) == 0;
}

// The start of the character before p (stepping back over continuation bytes).
inline const char* PreviousChar(const char* text, const char* p)
{
    // At the start of the text there is nothing before p, so it is returned unchanged; callers
    // have to test for that themselves to end a backward walk.
    if (p == text) return p;
    --p;
    while (p > text && IsContinuationByte(static_cast<unsigned char>(*p))) --p;
    return p;
}

enum class CaseChange { Lower, Upper };

// Decodes, maps and re-encodes one character at a time. The mapping is one to one, so a letter
// whose other case needs several characters cannot expand, but a character's byte length may
// change, which makes the reserved size just an estimate.
void ChangeCase(RValue& result, int argc, RValue* args, CaseChange change)
{
    PaddedArgs<1> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    std::string out;
    out.reserve(std::strlen(text));
    char encoded[4];
    for (const char* p = text; *p != '\0'; p = NextChar(p)) {
        int c = CodePointAt(p);
        // ASCII is mapped by arithmetic ('A' 65 + 32 = 'a' 97) without consulting the locale
        // tables.
        if (c < 128) {
            if (change == CaseChange::Lower && c >= 'A' && c <= 'Z') c += 'a' - 'A';
            else if (change == CaseChange::Upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
        } else if (change == CaseChange::Lower && WideIsUpper(c)) {
            // The table is asked only for characters of the opposite case; others keep their code
            // point.
            c = WideToLower(c);
        } else if (change == CaseChange::Upper && WideIsLower(c)) {
            c = WideToUpper(c);
        }
        out.append(encoded, size_t(EncodeCodePoint(uint32_t(c), encoded)));
    }
    SetStringResult(result, out.data(), out.size());
}

enum : unsigned { kKeepDigits = 1, kKeepLetters = 2 };

// Kept characters are copied as their original bytes, not re-encoded. From "a1é-2", the letters
// filter gives "aé" and the digits filter gives "12".
void FilterChars(RValue& result, int argc, RValue* args, unsigned keep)
{
    PaddedArgs<1> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    std::string out;
    for (const char* p = text; *p != '\0';) {
        const char* next = NextChar(p);
        const unsigned char b = static_cast<unsigned char>(*p);
        bool kept = false;
        if (b < 128) {
            kept = ((keep & kKeepDigits) != 0 && b >= '0' && b <= '9') ||
                   ((keep & kKeepLetters) != 0 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')));
        } else if ((keep & kKeepLetters) != 0) {
            // Beyond ASCII there are letters alone; digits of other scripts are not kept by the
            // digits flag.
            kept = WideIsAlpha(CodePointAt(p));
        }
        if (kept) out.append(p, size_t(next - p));
        p = next;
    }
    SetStringResult(result, out.data(), out.size());
}

// Replaces from left to right without overlaps and never looks into inserted text: replacing "aa"
// by "b" in "aaa" gives "ba".
void Replace(RValue& result, int argc, RValue* args, bool all)
{
    PaddedArgs<3> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const char* part = QFGetString(a.get(), 1);
    const char* with = QFGetString(a.get(), 2);
    const size_t length = std::strlen(text);
    const size_t partLength = std::strlen(part);
    // An empty part would match without moving p and the loop would not end, so the text is
    // returned as it is.
    if (partLength == 0) {
        SetStringResult(result, text, length);
        return;
    }
    const size_t withLength = std::strlen(with);
    const char* end = text + length;
    std::string out;
    out.reserve(length + 1);
    const char* literal = text;
    const char* p = text;
    // p never passes `end`, so the difference stays non-negative, and memcmp has enough bytes to
    // read.
    while (size_t(end - p) >= partLength) {
        // Comparing the first byte spares the memcmp call at most positions of ordinary text.
        if (*p == *part && std::memcmp(p, part, partLength) == 0) {
            out.append(literal, size_t(p - literal));
            out.append(with, withLength);
            p += partLength;
            // Uncopied text now begins behind the match; this also sets the tail correctly when a
            // single replacement breaks out of the loop.
            literal = p;
            if (!all) break;
        } else {
            p = NextChar(p);
        }
    }
    out.append(literal, size_t(end - literal));
    SetStringResult(result, out.data(), out.size());
}

}  // namespace

// ---------------------------------------------------------------- shared

int CharCount(const char* text) { return utf8_strlen(text); }

const char* SkipChars(const char* p, int64_t n, int64_t* skipped)
{
    // A zero or negative n skips nothing. At the end of the text the returned pointer is the
    // terminator, which callers can read.
    int64_t done = 0;
    while (done < n && *p != '\0') {
        p = NextChar(p);
        ++done;
    }
    if (skipped != nullptr) *skipped = done;
    return p;
}

// ---------------------------------------------------------------- formatting and codes

void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    // A string is passed through without padding; the width and decimals apply to numbers.
    if (a.get()[0].kind == VALUE_STRING) {
        SetTextResult(result, RValueText(a.get()[0]));
        return;
    }
    const double value = QFGetReal(a.get(), 0);
    const int32_t tot = QFGetInt32(a.get(), 1);
    const int32_t dec = QFGetInt32(a.get(), 2);
    // Only the first 255 bytes are kept, so widths and precisions beyond these
    // bounds cannot change them; the bounds keep the formatter's work small.
    const int d = std::clamp(dec, 0, 1200);
    // `tot` counts the places before the decimal point, so the field also needs the decimals and
    // the point itself. For 3.14159 with tot 5 and dec 2, w is 5 + 2 + 1 = 8 and the result is
    // "3.14" behind four spaces.
    const int w = std::clamp(tot, 0, 2048) + d + (dec > 0 ? 1 : 0);
    char out[256];
    // snprintf cuts longer output to 255 bytes and still writes the terminator.
    std::snprintf(out, sizeof out, "%*.*f", w, d, value);
    SetTextResult(result, out);
}

void F_Chr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t code = QFGetInt32(a.get(), 0);
    char bytes[4];
    // Code 0 gives an empty text, since a zero byte would end the string anyway. Code 233 gives
    // the two bytes C3 A9.
    const int n = code == 0 ? 0 : EncodeCodePoint(uint32_t(code), bytes);
    SetStringResult(result, bytes, size_t(n));
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Makes one raw byte from the low 8 bits, not a UTF-8 character: values from 128 up yield a
    // byte that is not valid UTF-8 alone, and 256 wraps to 0 and so to an empty text.
    const char byte = char(QFGetInt32(a.get(), 0) & 0xFF);
    SetStringResult(result, &byte, byte == 0 ? 0 : 1);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    SetResultReal(result, double(*text == '\0' ? 0 : CodePointAt(text)));
}

// ---------------------------------------------------------------- lengths and searches

void F_StringLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, double(CharCount(QFGetString(a.get(), 0))));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Bytes, not characters: "é" has length 1 but byte length 2.
    SetResultReal(result, double(std::strlen(QFGetString(a.get(), 0))));
}

namespace {

// The 1-based index (counting on from `index` at p) of the first match at or after
// p, or 0.
int64_t SearchForward(const char* p, const char* end, const char* part, size_t partLength, int64_t index)
{
    // Matches are tried at character starts, and p and index advance together, so the result is a
    // character position and not a byte offset. An empty part matches at once and returns `index`.
    for (; size_t(end - p) >= partLength; p = NextChar(p), ++index) {
        if (std::memcmp(p, part, partLength) == 0) return index;
        if (*p == '\0') break;
    }
    return 0;
}

// Steps back from the character at p (with its index) to the first, giving the
// index of the first position where part begins, or 0.
int64_t SearchBackward(const char* text, const char* end, const char* p, int64_t index, const char* part,
                       size_t partLength)
{
    // The caller must pass the index that belongs to p, as it is just counted down from there. p
    // may be the terminator, where none but an empty part can match.
    for (;;) {
        if (BeginsWith(p, size_t(end - p), part, partLength)) return index;
        if (p == text) return 0;
        p = PreviousChar(text, p);
        --index;
    }
}

}  // namespace

void F_StringPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* part = QFGetString(a.get(), 0);
    const char* text = QFGetString(a.get(), 1);
    const size_t length = std::strlen(text), partLength = std::strlen(part);
    int64_t found = 0;
    // An empty part is found at position 1, even in an empty text.
    if (partLength <= length) found = SearchForward(text, text + length, part, partLength, 1);
    SetResultReal(result, double(found));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* part = QFGetString(a.get(), 0);
    const char* text = QFGetString(a.get(), 1);
    const int32_t start = QFGetInt32(a.get(), 2);
    const size_t length = std::strlen(text), partLength = std::strlen(part);
    int64_t found = 0;
    // A negative start finds nothing, while 0 is treated as 1.
    if (start >= 0 && partLength <= length) {
        const int64_t s = std::max<int64_t>(start, 1);
        const char* p = SkipChars(text, s - 1, nullptr);
        // The index starts at s, so the result counts from the beginning of the text: "a" in
        // "banana" from 3 gives 4. For an empty part s itself is returned, even when it lies past
        // the end.
        found = partLength == 0 ? s : SearchForward(p, text + length, part, partLength, s);
    }
    SetResultReal(result, double(found));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* part = QFGetString(a.get(), 0);
    const char* text = QFGetString(a.get(), 1);
    const size_t length = std::strlen(text), partLength = std::strlen(part);
    int64_t found = 0;
    // An empty text gives 0 here, even for an empty part, since there is no last character to
    // start from.
    if (partLength <= length && length > 0) {
        const char* end = text + length;
        // Starts on the last character, whose index is the character count. For "an" in "banana"
        // it tries positions 6 and 5 and returns 4.
        found = SearchBackward(text, end, PreviousChar(text, end), CharCount(text), part, partLength);
    }
    SetResultReal(result, double(found));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* part = QFGetString(a.get(), 0);
    const char* text = QFGetString(a.get(), 1);
    const int32_t start = QFGetInt32(a.get(), 2);
    const size_t length = std::strlen(text), partLength = std::strlen(part);
    int64_t found = 0;
    if (start >= 0 && partLength <= length) {
        const char* end = text + length;
        const int64_t count = CharCount(text);
        int64_t index = std::max<int64_t>(start, 1);
        const char* p = end;
        // A start beyond the text is pulled back to the terminator, one past the last character,
        // so that p and index agree before the backward search.
        if (index > count) index = count + 1;
        else p = SkipChars(text, index - 1, nullptr);
        found = SearchBackward(text, end, p, index, part, partLength);
    }
    SetResultReal(result, double(found));
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* part = QFGetString(a.get(), 0);
    const char* text = QFGetString(a.get(), 1);
    const size_t length = std::strlen(text), partLength = std::strlen(part);
    const char* end = text + length;
    int64_t count = 0;
    // Moves on by one character even after a match, so overlapping matches count: "aa" occurs
    // twice in "aaa". An empty part counts once per character.
    for (const char* p = text; *p != '\0'; p = NextChar(p))
        if (BeginsWith(p, size_t(end - p), part, partLength)) ++count;
    SetResultReal(result, double(count));
}

// ---------------------------------------------------------------- extracting

void F_StringCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t index = QFGetInt32(a.get(), 1);
    const int32_t count = QFGetInt32(a.get(), 2);
    const char* from = text;
    // An index of 1 or less, negatives included, copies from the first character.
    if (index > 1) {
        int64_t skipped = 0;
        from = SkipChars(text, int64_t(index) - 1, &skipped);
        if (skipped < int64_t(index) - 1) from = text + std::strlen(text);
    }
    // A count of zero or less gives an empty text, and one that runs past the end is cut there:
    // "hello" with index 2 and count 3 gives "ell".
    const char* to = count > 0 ? SkipChars(from, count, nullptr) : from;
    SetStringResult(result, from, size_t(to - from));
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t index = QFGetInt32(a.get(), 1);
    const char* p = index > 1 ? SkipChars(text, int64_t(index) - 1, nullptr) : text;
    // Past the end, p is the terminator, which NextChar does not step over, so the length is 0 and
    // the result is empty.
    SetStringResult(result, p, size_t(NextChar(p) - p));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t index = QFGetInt32(a.get(), 1);
    double code = -1.0;
    int64_t skipped = 0;
    const int64_t wanted = index > 1 ? int64_t(index) - 1 : 0;
    const char* p = SkipChars(text, wanted, &skipped);
    // Comparing the skipped count tells the place just after the text from places beyond it: in
    // "abc", index 3 gives 99, index 4 gives 0 and index 5 gives -1.
    if (skipped == wanted) code = *p == '\0' ? 0.0 : double(CodePointAt(p));
    SetResultReal(result, code);
}

const char* QFTWS_string(const RValue& value)
{
    if (value.Kind() == VALUE_STRING) return RValueText(value);
    const ValueText text(value);
    // The converted text belongs to the local `text`, so a duplicate is returned; a string value's
    // own text is returned directly, without a copy.
    return QFStrDup(text.c_str());
}

double QFTWS_StringByteAt(const char* text, int pos)
{
    if (text == nullptr) return 0.0;
    const int64_t length = int64_t(std::strlen(text));
    if (length == 0) return 0.0;                  // no byte to give
    // Positions are clamped, not refused: 0 reads the first byte and anything past the end reads
    // the last.
    const int64_t i = std::min<int64_t>(std::max(pos, 1), length);
    return double(static_cast<unsigned char>(text[i - 1]));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t pos = QFGetInt32(a.get(), 1);
    SetResultReal(result, QFTWS_StringByteAt(text, pos));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t pos = QFGetInt32(a.get(), 1);
    const int32_t byte = QFGetInt32(a.get(), 2);
    std::string copy(text);
    // Unlike reading a byte, writing does not clamp: a position outside 1 to the byte length
    // changes nothing and ends in the error, after the unchanged text has been set as the result.
    const bool inside = pos >= 1 && size_t(pos) <= copy.size();
    if (inside) copy[size_t(pos) - 1] = char(byte & 0xFF);
    SetTextResult(result, copy.c_str());        // a 0 byte ends the text there
    if (!inside) QFError("string_set_byte_at : index beyond end of string");
}

// ---------------------------------------------------------------- editing

void F_StringDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t index = QFGetInt32(a.get(), 1);
    const int32_t count = QFGetInt32(a.get(), 2);
    const int64_t n = CharCount(text);
    // Turns the 1-based index into a 0-based one; negative values stay as they are and count from
    // the end, and 0 means the first character.
    const int64_t i = index > 0 ? int64_t(index) - 1 : int64_t(index);
    // Out of bounds, the text is returned unchanged along with the warning. An empty text has no
    // valid index and takes this way every time.
    if (!(-n <= i && i < n)) {
        SetTextResult(result, text);
        QFWarning("string_delete :: index is not within the string bounds.\n");
        return;
    }
    const int64_t s = i < 0 ? std::max<int64_t>(i + n, 0) : std::min<int64_t>(i, n - 1);
    int64_t first = s, k = 0;
    if (count >= 0) {
        k = std::min<int64_t>(count, n - s);
    } else {
        // A negative count deletes backwards and includes the character at s. For "abcdef" with
        // index 4 and count -2, s is 3, k is 2 and first is 2, leaving "abef". The count is
        // widened before negation because the lowest 32-bit value has no positive counterpart.
        k = std::min<int64_t>(-int64_t(count), s + 1);
        first = s + 1 - k;
    }
    const char* from = SkipChars(text, first, nullptr);
    const char* to = SkipChars(from, k, nullptr);
    std::string out(text, size_t(from - text));
    out.append(to);
    SetStringResult(result, out.data(), out.size());
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const char* part = QFGetString(a.get(), 0);
    const char* text = QFGetString(a.get(), 1);
    const int32_t index = QFGetInt32(a.get(), 2);
    // An index of 1 or less inserts in front, and one past the end appends, since SkipChars stops
    // at the terminator.
    const char* at = index > 1 ? SkipChars(text, int64_t(index) - 1, nullptr) : text;
    std::string out(text, size_t(at - text));
    out.append(part);
    out.append(at);
    SetStringResult(result, out.data(), out.size());
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ChangeCase(result, argc, args, CaseChange::Lower);
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ChangeCase(result, argc, args, CaseChange::Upper);
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FilterChars(result, argc, args, kKeepLetters);
}

void F_StringDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FilterChars(result, argc, args, kKeepDigits);
}

void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FilterChars(result, argc, args, kKeepLetters | kKeepDigits);
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    const int32_t count = QFGetInt32(a.get(), 1);
    const size_t length = std::strlen(text);
    if (count < 1 || length == 0) {
        SetStringResult(result, "", 0);
        return;
    }
    // Multiplied in 64 bits so that the limit is tested against the real size and not a wrapped
    // one.
    const uint64_t total = uint64_t(length) * uint64_t(count);
    // A string's length is 32 bits: a longer result would wrap its size and overrun the copy.
    if (total > g_MaxRepeatedText) {
        SetStringResult(result, "", 0);
        QFError("string_repeat :: result of %llu bytes is too long", static_cast<unsigned long long>(total));
        return;
    }
    char* out = static_cast<char*>(QFAlloc(size_t(total) + 1));
    // The offset is computed as size_t, because i * length may exceed the range of a 32-bit
    // integer.
    for (int32_t i = 0; i < count; ++i) std::memcpy(out + size_t(i) * length, text, length);
    out[total] = '\0';
    // The result takes over the buffer, so it is not freed here.
    QFAdoptString(&result, out, uint32_t(total));
    result.flags = 0;
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Replace(result, argc, args, false); }

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Replace(result, argc, args, true);
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const char* text = QFGetString(a.get(), 0);
    std::string out;
    out.reserve(std::strlen(text) + 8);
    for (const char* p = text; *p != '\0';) {
        // The pair is consumed together, so its '#' does not become a line break: "a#b\#c" turns
        // into "a", a CR LF pair and "b#c". A backslash before anything else is copied. p[1] is at
        // worst the terminator.
        if (p[0] == '\\' && p[1] == '#') {
            out += '#';
            p += 2;
        } else if (*p == '#') {
            out += "\r\n";
            ++p;
        } else {
            const char* next = NextChar(p);
            out.append(p, size_t(next - p));
            p = next;
        }
    }
    SetStringResult(result, out.data(), out.size());
}
