// String templates with numbered placeholders, trimming, prefix and suffix tests,
// splitting, joining, concatenation and per-character calls.
//
// Relies on the stepping rules of string_steps.h, the argument fetchers, array
// values (core/rvalue_array.h) and CALL_RValue for string_foreach.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/arrays.h"
#include "builtins/string_steps.h"
#include "builtins/strings.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/utf8.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/string_conversion_hooks.h"

namespace {

// ---------------------------------------------------------------- texts of values

// The text of a value as an argument fetcher gives it: a string's own text, else its
// converted text (nursery memory).
std::string_view TextOf(const RValue& value)
{
    // The view borrows its bytes, either from the value itself or from the fetcher's converted
    // text, so it has to be used while that memory still stands.
    if (value.Kind() == VALUE_STRING) return RValueText(value);
    return QFGetString(const_cast<RValue*>(&value), 0);
}

// ---------------------------------------------------------------- templates

// A placeholder "{k}" at p, written as the decimal k without leading zeros, naming
// one of count items: its index, with *end past the closing brace; else -1.
int64_t PlaceholderAt(const char* p, int64_t count, const char** end)
{
    const char* q = p + 1;
    // A digit must follow the brace directly, so "{}", "{-1}" and "{ 0}" stay plain text.
    if (*q < '0' || *q > '9') return -1;
    // "{0}" is accepted but "{00}" and "{01}" are not, which leaves one spelling for each index.
    if (*q == '0' && q[1] != '}') return -1;
    int64_t k = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        k = k * 10 + (*q - '0');
        // Testing the range after each digit also bounds k, so a long run of digits is refused
        // before it could overflow. With three items, "{12}" passes at k = 1 and is refused at k =
        // 12.
        if (k >= count) return -1;
    }
    if (*q != '}') return -1;
    *end = q + 1;
    return k;
}

// Works in one pass: `literal` marks the start of the text not yet copied and r the brace being
// tested. Inserted items go straight to the output and are not scanned again, so an item whose
// text is "{1}" comes out as those three characters.
std::string ExpandPlaceholders(const char* text, const std::vector<std::string_view>& items, bool escapes)
{
    // With nothing to insert the text comes back as it is; doubled braces are not reduced here,
    // even with escapes on.
    if (items.empty()) return text;
    std::string out;
    out.reserve(128);
    const int64_t count = int64_t(items.size());
    const char* literal = text;
    const char* r = text;
    // Moves by whole characters and stops at the next brace of either kind or at the terminator,
    // which ends the main loop.
    auto nextBrace = [](const char* p) {
        while (*p != '\0' && *p != '{' && *p != '}') p = NextChar(p);
        return p;
    };
    r = nextBrace(r);
    while (*r != '\0') {
        const char* end = nullptr;
        // `end` is set when a placeholder is recognised and is read in that case alone; a closing
        // brace can at most be half of an escape.
        const int64_t k = *r == '{' ? PlaceholderAt(r, count, &end) : -1;
        if (k >= 0) {
            out.append(literal, size_t(r - literal));
            out.append(items[size_t(k)]);
            r = literal = end;
        } else if (escapes && r[1] == r[0]) {
            // Each doubled brace becomes one. With the single item "X", "{{0}}" gives "{0}", while
            // "{{{0}}}" gives "{X}", because the scan resumes right after the first pair and meets
            // a real placeholder there.
            out.append(literal, size_t(r - literal));
            out += *r;
            r = literal = r + 2;
        } else {
            // A lone brace stays in the pending literal. Stepping over it is needed, as nextBrace
            // would otherwise stop on the same brace forever.
            r = NextChar(r);
        }
        r = nextBrace(r);
    }
    // r stands on the terminator now, so this copies the tail behind the last replacement, or the
    // whole text if nothing was replaced.
    out.append(literal, size_t(r - literal));
    return out;
}

// The first argument decides the path: a string with further arguments is a template, a string
// alone is copied unchanged (its doubled braces too), and any other kind is converted to text,
// with the remaining arguments ignored.
void StringFromArguments(RValue& result, int argc, RValue* args, bool escapes)
{
    if (argc <= 0) {
        SetStringResult(result, "", 0);
        return;
    }
    if (args[0].kind == VALUE_STRING) {
        if (argc < 2) {
            COPY_RValue(&result, &args[0]);
            return;
        }
        std::vector<std::string_view> items;
        items.reserve(size_t(argc - 1));
        // Item i of the script call becomes placeholder i - 1, so "{0}" names the second argument.
        for (int i = 1; i < argc; ++i) items.push_back(QFGetString(args, i));
        const std::string out = ExpandPlaceholders(RValueText(args[0]), items, escapes);
        SetStringResult(result, out.data(), out.size());
        return;
    }
    const ValueText text(args[0]);
    SetStringResult(result, text.c_str(), size_t(text.length()));
}

// ---------------------------------------------------------------- trimming

// The trim strings of an array; false when an element is not a string. Empty strings
// are left out: they match without consuming anything.
bool TrimStrings(const RefDynamicArrayOfRValue* array, std::vector<std::string_view>* out)
{
    // A null array counts as an empty one and succeeds, which means nothing gets trimmed.
    for (int i = 0; array != nullptr && i < array->length; ++i) {
        const RValue& element = array->m_Array[i];
        if (element.kind != VALUE_STRING) return false;
        const std::string_view s = RValueText(element);
        // An empty string would match in every round of the trim loops and keep them from ending.
        if (!s.empty()) out->push_back(s);
    }
    return true;
}

// Bit flags, so that one call can ask for both sides.
enum TrimSides : unsigned { kTrimStart = 1, kTrimEnd = 2 };

// `start` is the number of bytes cut from the front and `keep` the number of bytes taken from
// there on. The end is trimmed on what is left after the start, so a text made up of trimmable
// characters yields start = its length and keep = 0, not a negative length.
void Trim(RValue& result, int argc, RValue* args, unsigned sides, const char* name, const char* countError)
{
    if (argc != 1 && argc != 2) {
        QFError("%s", countError);
        return;
    }
    const char* text = QFGetString(args, 0);
    int64_t start = 0, keep = int64_t(std::strlen(text));
    if (argc == 1) {
        // For "  ab " this gives start = 2; the end trim then sees "ab " and sets keep to 2.
        // Without an end trim, keep still holds the full length and has to lose the bytes cut from
        // the front.
        if ((sides & kTrimStart) != 0) String_Trim_Start(text, &start);
        if ((sides & kTrimEnd) != 0) String_Trim_End(text + start, &keep);
        else keep -= start;
    } else {
        const RefDynamicArrayOfRValue* array = QFGetArray(args, 1, false);
        if (array == nullptr) return;
        if ((sides & kTrimStart) != 0) String_Trim_Start(text, array, &start);
        // A failed start trim leaves start at -1, which must not be used as an offset, so both
        // follow-ups are skipped in that case.
        if (start >= 0 && (sides & kTrimEnd) != 0) String_Trim_End(text + start, array, &keep);
        else if (start >= 0) keep -= start;
        // Either overload reports a non-string element as -1. The end-only call shows it in
        // `keep`, the others in `start`.
        if (start < 0 || keep < 0) {
            QFError("%s :: argument1 should be an array of strings", name);
            return;
        }
    }
    SetStringResult(result, text + start, size_t(keep));
}

// ---------------------------------------------------------------- arrays of pieces

// result becomes a new array of the pieces' texts, filled last to first.
void SetPiecesResult(RValue& result, const std::vector<std::string_view>& pieces)
{
    // Made before the loop so that an empty list of pieces still gives an array.
    MakeArrayValue(&result, nullptr);
    RValue piece;
    SetUndefined(&piece);
    for (size_t i = pieces.size(); i-- > 0;) {
        SetStringResult(piece, pieces[i].data(), pieces[i].size());
        SET_RValue_Array(&result, &piece, nullptr, int(i));
    }
    FREE_RValue(&piece);
}

struct SplitOptions {
    bool removeEmpty = false;
    double maxSplits = INT32_MAX;                 // a real: splitting stops once the count reaches it
};

// Tests the real argument count, not a padded one, so an option that was not passed keeps its
// default.
SplitOptions ReadSplitOptions(int argc, RValue* args)
{
    SplitOptions options;
    if (argc >= 3) options.removeEmpty = QFGetBool(args, 2);
    if (argc >= 4) options.maxSplits = QFGetReal(args, 3);
    return options;
}

// Splits at the first of the delimiters (in order) that matches at each character start.
std::vector<std::string_view> SplitText(std::string_view text, const std::vector<std::string_view>& delimiters,
                                        const SplitOptions& options)
{
    // The pieces are views into `text`, so the text must outlive them. It must also be followed by
    // a terminating zero, because NextChar reads up to one.
    std::vector<std::string_view> pieces;
    auto add = [&](size_t from, size_t to) {
        // An empty piece can be dropped here, yet the delimiter that produced it still counts as a
        // split.
        if (to > from || !options.removeEmpty) pieces.push_back(text.substr(from, to - from));
    };
    // With no delimiters this stays at SIZE_MAX, the loop is skipped and the whole text becomes
    // one piece.
    size_t shortest = SIZE_MAX;
    for (const std::string_view d : delimiters) shortest = std::min(shortest, d.size());
    size_t start = 0, p = 0;
    int64_t splits = 0;
    // The limit is compared as a real: 1.5 allows two splits, since 0 and 1 lie below it and 2
    // does not. A NaN limit makes the comparison false and so sets no limit.
    while (!(double(splits) >= options.maxSplits) && shortest != SIZE_MAX && text.size() - p >= shortest) {
        const std::string_view* hit = nullptr;
        // List order decides, not length: splitting "a->b" by "-" and then "->" takes "-" and
        // gives "a" and ">b".
        for (const std::string_view& d : delimiters) {
            if (text.size() - p >= d.size() && text.compare(p, d.size(), d) == 0) {
                hit = &d;
                break;
            }
        }
        if (hit != nullptr) {
            add(start, p);
            ++splits;
            // Both callers keep empty delimiters out, so p moves forward here on each hit.
            p += hit->size();
            start = p;
        } else {
            if (p >= text.size()) break;
            p = size_t(NextChar(text.data() + p) - text.data());
        }
    }
    // Whatever follows the last split is one piece, even if it holds more delimiters: "a,b,c" with
    // a limit of 1 gives "a" and "b,c".
    add(start, text.size());
    return pieces;
}

// ---------------------------------------------------------------- array ranges

// The elements [first, first + count) or, backwards, [first, first - count) of a range
// read from the optional offset and length arguments at args[at], args[at + 1];
// false (after the warning) when the offset lies outside.
bool ArrayRange(int argc, RValue* args, int at, int n, const char* warning, int* first, int* count, int* step)
{
    // Without the optional arguments the range is the whole array.
    double offset = 0.0, length = n;
    if (argc > at) offset = QFGetReal(args, at);
    if (argc > at + 1) length = QFGetReal(args, at + 1);
    // Negative offsets down to -n are accepted: with n = 5, -5 passes while -6 and 5 give the
    // warning. Zero is let through separately because an empty array would otherwise fail 0 >= 0.
    if (offset != 0.0 && !std::isnan(offset) && (offset < -n || offset >= n)) {
        QFWarning("%s", warning);
        return false;
    }
    // The start is found from the offset as a real, then truncated: the array walks' rule.
    const ArrayWalk walk = computeIterationValues(n, offset, length);
    *first = walk.start;
    *count = walk.count;
    *step = walk.step;
    return true;
}

// A step of -1 reads the elements backwards: first 4, count 3 visits 4, 3, 2, and the texts are
// joined in that order.
void JoinRange(RValue& result, RefDynamicArrayOfRValue* array, int first, int count, int step, std::string_view delimiter,
               bool withDelimiters)
{
    std::string out;
    for (int k = 0; k < count; ++k) {
        const int i = first + k * step;
        if (array == nullptr || i < 0 || i >= array->length) break;   // a callee may not shrink it; be safe
        // Written ahead of every element but the first one visited, so none trails at the end.
        if (k > 0 && withDelimiters) out.append(delimiter);
        out.append(TextOf(array->m_Array[i]));
    }
    SetStringResult(result, out.data(), out.size());
}

}  // namespace

// ---------------------------------------------------------------- templates

void String_Trim_Start(const char* text, int64_t* count)
{
    // Counts bytes, not characters, so that the caller can add the result to the text pointer.
    const char* p = text;
    while (*p != '\0' && utf8_is_space(p)) p = NextChar(p);
    *count = p - text;
}

void String_Trim_End(const char* text, int64_t* count)
{
    // Scans forward and remembers the end of the last non-space character, so inner spaces
    // survive: "ab c  " keeps 4 bytes. A text of spaces alone keeps 0.
    int64_t keep = 0;
    for (const char* p = text; *p != '\0';) {
        const char* next = NextChar(p);
        if (!utf8_is_space(p)) keep = next - text;
        p = next;
    }
    *count = keep;
}

// Sets *count to the number of leading bytes to drop, or to -1 when the array holds something
// other than strings.
void String_Trim_Start(const char* text, const RefDynamicArrayOfRValue* trims, int64_t* count)
{
    std::vector<std::string_view> strings;
    if (!TrimStrings(trims, &strings)) {
        *count = -1;
        return;
    }
    const std::string_view view(text);
    size_t at = 0;
    // After each match the list is tried again from its first string, so order matters where
    // strings overlap: from "aab", the list "a", "ab" leaves "b", while "ab", "a" removes
    // everything.
    for (bool again = true; again;) {
        again = false;
        for (const std::string_view t : strings) {
            if (view.size() - at >= t.size() && view.compare(at, t.size(), t) == 0) {
                at += t.size();
                again = true;
                break;
            }
        }
    }
    *count = int64_t(at);
}

// Unlike the start version, *count is the number of bytes to keep, not to drop; -1 again reports a
// non-string element.
void String_Trim_End(const char* text, const RefDynamicArrayOfRValue* trims, int64_t* count)
{
    std::vector<std::string_view> strings;
    if (!TrimStrings(trims, &strings)) {
        *count = -1;
        return;
    }
    const std::string_view view(text);
    size_t end = view.size();
    for (bool again = true; again;) {
        again = false;
        for (const std::string_view t : strings) {
            // The size test comes first because end - t.size() is unsigned and would wrap for a
            // string longer than what is left.
            if (end >= t.size() && view.compare(end - t.size(), t.size(), t) == 0) {
                end -= t.size();
                again = true;
                break;
            }
        }
    }
    *count = int64_t(end);
}

std::string StringExpandPlaceholders(const char* text, const std::vector<std::string>& items, bool escapes)
{
    // The views borrow from `items`, which lives through the call; the returned string owns its
    // bytes.
    const std::vector<std::string_view> views(items.begin(), items.end());
    return ExpandPlaceholders(text, views, escapes);
}

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StringFromArguments(result, argc, args, true);
}

// Placeholders without brace escapes: for "{{0}}" and "X" this gives "{X}", where F_String gives
// "{0}".
void F_StringInternal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    StringFromArguments(result, argc, args, false);
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    if (a.get()[0].Kind() != VALUE_STRING) {
        QFError("string_ext :: argument 0 is not a string");
        return;
    }
    if (a.get()[1].Kind() != VALUE_ARRAY) {
        QFError("string_ext :: argument 1 is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = a.get()[1].pArray;
    std::vector<std::string_view> items;
    // Elements of any kind are accepted and converted to text; only the template itself has to be
    // a string.
    for (int i = 0; array != nullptr && i < array->length; ++i) items.push_back(TextOf(array->m_Array[i]));
    const std::string out = ExpandPlaceholders(RValueText(a.get()[0]), items, true);
    SetStringResult(result, out.data(), out.size());
}

// ---------------------------------------------------------------- trimming and ends

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimStart, "string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments");
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimEnd, "string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments");
}

void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimStart | kTrimEnd, "string_trim", "string_trim :: function expects either 1 or 2 arguments");
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const std::string_view text = QFGetString(a.get(), 0);
    const std::string_view prefix = QFGetString(a.get(), 1);
    // substr cuts to the text's length, so a longer prefix compares unequal. An empty prefix
    // matches any text.
    SetReal(&result, text.substr(0, prefix.size()) == prefix && prefix.size() <= text.size() ? 1.0 : 0.0);
    result.kind = VALUE_BOOL;
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const std::string_view text = QFGetString(a.get(), 0);
    const std::string_view suffix = QFGetString(a.get(), 1);
    // The size test must run first: the unsigned difference would wrap for a longer suffix, and
    // substr throws when its start lies past the end.
    const bool ends = suffix.size() <= text.size() && text.substr(text.size() - suffix.size()) == suffix;
    SetReal(&result, ends ? 1.0 : 0.0);
    result.kind = VALUE_BOOL;
}

// ---------------------------------------------------------------- splitting

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const std::string_view text = QFGetString(a.get(), 0);
    const std::string_view delimiter = QFGetString(a.get(), 1);
    const SplitOptions options = ReadSplitOptions(argc, args);
    // Nothing to split, so the array's one element is the first argument as it was passed: a
    // number stays a number here, whereas the normal path yields texts.
    if (options.maxSplits <= 0 || delimiter.empty()) {
        MakeArrayValue(&result, nullptr);
        SET_RValue_Array(&result, &a.get()[0], nullptr, 0);
        return;
    }
    SetPiecesResult(result, SplitText(text, {delimiter}, options));
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    MakeArrayValue(&result, nullptr);
    if (a.get()[1].Kind() != VALUE_ARRAY) {
        QFError("string_split_ext :: argument 1 is not an array");
        return;
    }
    const std::string_view text = QFGetString(a.get(), 0);
    const SplitOptions options = ReadSplitOptions(argc, args);
    if (options.maxSplits <= 0) {
        SET_RValue_Array(&result, &a.get()[0], nullptr, 0);
        return;
    }
    const RefDynamicArrayOfRValue* array = a.get()[1].pArray;
    std::vector<std::string_view> delimiters;
    for (int i = 0; array != nullptr && i < array->length; ++i) {
        const std::string_view d = TextOf(array->m_Array[i]);
        // If every delimiter is empty the list ends up empty, and SplitText returns the text
        // unsplit.
        if (!d.empty()) delimiters.push_back(d);
    }
    SetPiecesResult(result, SplitText(text, delimiters, options));
}

// ---------------------------------------------------------------- joining

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string out;
    // A delimiter with nothing to join gives an empty text.
    if (argc >= 2) {
        const std::string delimiter = QFGetString(args, 0);
        for (int i = 1; i < argc; ++i) {
            if (i > 1) out += delimiter;
            out.append(QFGetString(args, i));
        }
    }
    SetStringResult(result, out.data(), out.size());
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        SetStringResult(result, "", 0);
        return;
    }
    const std::string delimiter = QFGetString(args, 0);
    if (args[1].Kind() != VALUE_ARRAY) {
        QFError("string_join_ext :: argument 1 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].pArray;
    const int n = array != nullptr ? array->length : 0;
    int first, count, step;
    // An offset outside the array ends the call after the warning, without setting a result.
    if (!ArrayRange(argc, args, 2, n, "string_join_ext :: index is not within the array bounds.\n", &first, &count, &step))
        return;
    JoinRange(result, array, first, count, step, delimiter, true);
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        QFError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    // A lone string needs no building and is copied as a value; a lone value of another kind goes
    // on to be converted.
    if (argc == 1 && args[0].kind == VALUE_STRING) {
        COPY_RValue(&result, &args[0]);
        return;
    }
    std::string out;
    for (int i = 0; i < argc; ++i) out.append(QFGetString(args, i));
    SetStringResult(result, out.data(), out.size());
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    if (a.get()[0].Kind() != VALUE_ARRAY) {
        QFError("string_concat_ext :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = a.get()[0].pArray;
    const int n = array != nullptr ? array->length : 0;
    int first, count, step;
    if (!ArrayRange(argc, args, 1, n, "string_concat_ext :: index is not within the array bounds.\n", &first, &count,
                    &step))
        return;
    JoinRange(result, array, first, count, step, std::string_view(), false);
}

// ---------------------------------------------------------------- per character

void F_StringForEach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // The text is copied: the callee may free the string it came from.
    const std::string text = QFGetString(a.get(), 0);
    RValue* function = QFGetMethod(a.get(), 1, self, other);
    if (function == nullptr) return;
    RValue callee;
    SetUndefined(&callee);
    // Holds the function in a local value for the whole walk; each way out from here has to free
    // it.
    COPY_RValue(&callee, function);
    const int64_t n = CharCount(text.c_str());
    const double pos = argc > 2 ? QFGetReal(args, 2) : 1.0;
    const double length = argc > 3 ? QFGetReal(args, 3) : double(n);
    // Clamped before the cast because converting an out-of-range real to an integer is undefined;
    // NaN is handled apart since clamp would pass it on.
    const int64_t p = std::isnan(pos) ? 0 : int64_t(std::clamp(pos, -1e18, 1e18));
    // Positions count from 1 and negative ones from the end: 1 and 0 both become 0, and -1 stays
    // -1 to mean the last character.
    const int64_t t = p > 0 ? p - 1 : p;
    // An empty text has n = 0, which no position satisfies, so it ends here with the warning.
    if (!(-n <= t && t < n)) {
        FREE_RValue(&callee);
        QFWarning("string_foreach :: index is not within the string bounds.\n");
        return;
    }
    const int64_t i = t < 0 ? std::max<int64_t>(t + n, 0) : std::min<int64_t>(t, n - 1);
    // A negative length walks backwards and includes the starting character. For "hello" with
    // position 4 and length -3, i is 3, count is min(3, 4) = 3, and the calls get "l", "l", "e" at
    // positions 4, 3, 2.
    const bool forward = !(length < 0);
    const int64_t count = std::isnan(length) ? 0
                          : forward ? std::min<int64_t>(int64_t(std::min(length, 1e18)), n - i)
                                    : std::min<int64_t>(int64_t(std::min(-length, 1e18)), i + 1);
    // Character starts, so the walk goes either way without rescanning.
    std::vector<size_t> starts;
    starts.reserve(size_t(n) + 1);
    for (const char* c = text.c_str(); *c != '\0'; c = NextChar(c)) starts.push_back(size_t(c - text.c_str()));
    // The extra entry marks the end of the text, so that the last character's size can be taken
    // like the others'.
    starts.push_back(text.size());
    RValue call[2];
    SetUndefined(&call[0]);
    SetUndefined(&call[1]);
    RValue ignored;
    SetUndefined(&ignored);
    try {
        // n counts non-continuation bytes while `starts` follows the lead bytes. On malformed text
        // the two can differ, so the walk is bounded by `starts` as well as by count.
        for (int64_t k = 0; k < count && size_t(i) < starts.size() - 1; ++k) {
            const int64_t at = forward ? i + k : i - k;
            if (at < 0 || size_t(at) + 1 >= starts.size()) break;
            const size_t from = starts[size_t(at)];
            const size_t bytes = std::min(starts[size_t(at) + 1], text.size()) - from;
            SetStringResult(call[0], text.data() + from, bytes);
            FREE_RValue(&call[1]);
            // The callee gets the character and its position counted from 1, also when walking
            // backwards.
            SetReal(&call[1], double(at + 1));
            CALL_RValue(self, other, &ignored, &callee, 2, call);
            FREE_RValue(&ignored);
        }
    } catch (...) {
        // If the callee throws, the values held here are released before the exception travels on.
        FREE_RValue(&call[0]);
        FREE_RValue(&ignored);
        FREE_RValue(&callee);
        throw;
    }
    FREE_RValue(&call[0]);
    FREE_RValue(&callee);
    (void)result;
}

namespace {

// Filled as the program starts, so that every program linking this file has compiled
// code's string().
const bool g_stringConversionHooksFilled = (g_StringConversionHooks.fromValues = F_StringInternal, true);

}  // namespace
