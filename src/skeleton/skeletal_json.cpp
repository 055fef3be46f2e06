/*
 * Builds a tree of Json nodes from text by recursive descent, then answers lookups by walking
 * sibling lists. Each parse step takes a position in the text and returns the position after what
 * it consumed, or null, which is passed straight up to Json_create. Nodes are linked into the tree
 * before they are filled, so one Json_dispose of the root releases a half-built tree. A syntax
 * error leaves its position in g_error, which all parses share; a failed allocation leaves it
 * null.
 */
#include "skeletal_json.h"

#include <cmath>
#include <cstring>

#include "skeletal_base.h"

namespace {

// Points into the text given to Json_create, so it can be read only while that text lives.
const char* g_error = nullptr;

// Nesting deeper than this is refused rather than risking the stack; exported
// skeletons nest a few levels.
constexpr int kMaxDepth = 512;

// The unsigned cast keeps bytes from 0x80 up, which may be negative as char, from counting as
// blanks.
const char* SkipBlank(const char* in)
{
    while (*in != 0 && static_cast<unsigned char>(*in) <= 32) ++in;
    return in;
}

// Zero-filling matters: null links and texts let Json_dispose take a node at any stage, and values
// that are never set read as 0.
Json* NewNode() { return SP_CALLOC(Json, 1); }

// A double beyond float's range becomes the infinity of its sign.
float ToFloat(double n)
{
    if (n > 3.4028234663852886e38) return INFINITY;
    if (n < -3.4028234663852886e38) return -INFINITY;
    return static_cast<float>(n);
}

// A number beyond the int's range holds at its end (and NaN reads 0): the plain
// conversion of such a number is undefined.
int32_t TruncateToInt(double n)
{
    if (std::isnan(n)) return 0;
    if (n >= 2147483647.0) return INT32_MAX;
    if (n <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(n);
}

// Sums the digits in double, so a long number loses precision instead of overflowing an integer.
// For -1.25e2 the whole part is 1, the fraction 25 / 100, the sign makes it -1.25 and the exponent
// -125. num must start at '-' or a digit, as ParseValue checks.
const char* ParseNumber(Json* item, const char* num)
{
    double n = 0, sign = 1;
    if (*num == '-') {
        sign = -1;
        ++num;
    }
    while (*num >= '0' && *num <= '9') n = n * 10.0 + (*num++ - '0');
    if (*num == '.') {
        ++num;
        double fraction = 0, scale = 1;
        while (*num >= '0' && *num <= '9') {
            fraction = fraction * 10.0 + (*num++ - '0');
            scale *= 10.0;
        }
        n += fraction / scale;
    }
    n *= sign;
    if (*num == 'e' || *num == 'E') {
        ++num;
        bool negative = false;
        if (*num == '-' || *num == '+') negative = *num++ == '-';
        double exponent = 0;
        while (*num >= '0' && *num <= '9') exponent = exponent * 10.0 + (*num++ - '0');
        const double power = std::pow(10.0, exponent);
        n = negative ? n / power : n * power;
    }
    item->type = Json_Number;
    item->valueFloat = ToFloat(n);
    item->valueInt = TruncateToInt(n);
    return num;
}

int JsonHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u" at in (in points at the 'u'); false when the string
// ends first. A digit that is not hex makes the whole escape read as 0.
bool ReadHex4(const char* in, const char* end, unsigned& code)
{
    code = 0;
    bool valid = true;
    for (int i = 1; i <= 4; ++i) {
        if (in + i >= end) return false;
        const int d = JsonHexDigit(in[i]);
        if (d < 0) valid = false;
        code = code * 16 + unsigned(d < 0 ? 0 : d);
    }
    if (!valid) code = 0;
    return true;
}

// Writes one to four bytes without a terminator and returns the position after them: 0x20AC
// becomes E2 82 AC.
char* PutUtf8(char* out, unsigned code)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// str points at the opening quote. Returns the position after the closing quote (or
// the terminator), or null when the text cannot be allocated. The string's end is
// found first, so an escape can never carry the copy past it.
const char* ParseString(Json* item, const char* str)
{
    const char* end = str + 1;
    int length = 0;
    while (*end != '"' && *end != 0) {
        if (*end++ == '\\') {
            if (*end == 0) break;
            ++end;
        }
        ++length;
    }
    char* out = static_cast<char*>(_spMalloc(size_t(length) + 1, __FILE__, __LINE__));
    if (out == nullptr) return nullptr;
    char* put = out;
    for (const char* ptr = str + 1; ptr < end; ++ptr) {
        if (*ptr != '\\') {
            *put++ = *ptr;
            continue;
        }
        if (++ptr >= end) break;
        switch (*ptr) {
        case 'b': *put++ = '\b'; break;
        case 'f': *put++ = '\f'; break;
        case 'n': *put++ = '\n'; break;
        case 'r': *put++ = '\r'; break;
        case 't': *put++ = '\t'; break;
        case 'u': {
            unsigned code = 0;
            if (!ReadHex4(ptr, end, code)) {
                // The string ends inside the escape: moving ptr to end drops the remaining digits
                // and finishes the loop.
                ptr = end;
                break;
            }
            ptr += 4;
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate counts only with a low one in the escape right after.
                if (ptr + 2 >= end || ptr[1] != '\\' || ptr[2] != 'u') break;
                unsigned low = 0;
                if (!ReadHex4(ptr + 2, end, low)) {
                    ptr = end;
                    break;
                }
                ptr += 6;
                // A wrong second half drops both escapes. Otherwise each gives ten bits: D83D and
                // DE00 make 0x10000 + 0xF600 = 0x1F600.
                if (low < 0xDC00 || low > 0xDFFF) break;
                code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
            } else if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) {
                // Dropped without output: a zero would end the text early, and a lone low
                // surrogate is no character. An escape with a wrong digit arrives here as 0 too.
                break;
            }
            put = PutUtf8(put, code);
            break;
        }
        // Covers the quote, backslash and slash, and keeps the character of an unknown escape.
        default: *put++ = *ptr; break;
        }
    }
    *put = 0;
    item->type = Json_String;
    item->valueString = out;
    return *end == '"' ? end + 1 : end;
}

const char* ParseValue(Json* item, const char* value, int depth);

const char* Fail(const char* at)
{
    g_error = at;
    return nullptr;
}

// One element at value: its value with the blanks around it; the position after, or null.
const char* ParseElement(Json* child, const char* value, int depth)
{
    value = ParseValue(child, SkipBlank(value), depth + 1);
    return value == nullptr ? nullptr : SkipBlank(value);
}

// value points at '['. A comma must be followed by another element, so [1,] fails at the bracket.
// A failed allocation returns null without calling Fail, which leaves g_error null.
const char* ParseArray(Json* item, const char* value, int depth)
{
    item->type = Json_Array;
    value = SkipBlank(value + 1);
    if (*value == ']') return value + 1;
    Json* child = NewNode();
    if (child == nullptr) return nullptr;
    item->child = child;
    item->size = 1;
    value = ParseElement(child, value, depth);
    while (value != nullptr && *value == ',') {
        Json* next = NewNode();
        if (next == nullptr) return nullptr;
        child->next = next;
        child = next;
        ++item->size;
        value = ParseElement(child, value + 1, depth);
    }
    if (value == nullptr) return nullptr;
    if (*value == ']') return value + 1;
    return Fail(value);
}

// A member at value: its name, ':' and its value; the position after, or null.
const char* ParseMember(Json* child, const char* value, int depth)
{
    if (*value != '"') return Fail(value);
    value = ParseString(child, value);
    if (value == nullptr) return nullptr;
    // ParseString stored the name as the node's value. It moves to name, and clearing valueString
    // keeps Json_dispose from freeing it twice; ParseValue then sets the member's real type.
    child->name = child->valueString;
    child->valueString = nullptr;
    value = SkipBlank(value);
    if (*value != ':') return Fail(value);
    value = ParseValue(child, SkipBlank(value + 1), depth + 1);
    return value == nullptr ? nullptr : SkipBlank(value);
}

// Same shape as ParseArray, but blanks are skipped here before a member, since ParseMember expects
// the quote at once. Repeated names are all kept, in text order.
const char* ParseObject(Json* item, const char* value, int depth)
{
    item->type = Json_Object;
    value = SkipBlank(value + 1);
    if (*value == '}') return value + 1;
    Json* child = NewNode();
    if (child == nullptr) return nullptr;
    item->child = child;
    item->size = 1;
    value = ParseMember(child, value, depth);
    while (value != nullptr && *value == ',') {
        Json* next = NewNode();
        if (next == nullptr) return nullptr;
        child->next = next;
        child = next;
        ++item->size;
        value = ParseMember(child, SkipBlank(value + 1), depth);
    }
    if (value == nullptr) return nullptr;
    if (*value == '}') return value + 1;
    return Fail(value);
}

const char* ParseValue(Json* item, const char* value, int depth)
{
    if (value == nullptr) return nullptr;
    // The limit also bounds the recursion of Json_dispose, which goes one call deeper per level.
    if (depth > kMaxDepth) return Fail(value);
    switch (*value) {
    case '"': return ParseString(item, value);
    case '[': return ParseArray(item, value, depth);
    case '{': return ParseObject(item, value, depth);
    case 't':
        // strncmp stops at the terminator, so a text cut short here is not read past its end.
        if (std::strncmp(value + 1, "rue", 3) != 0) break;
        item->type = Json_True;
        item->valueInt = 1;
        return value + 4;
    case 'f':
        if (std::strncmp(value + 1, "alse", 4) != 0) break;
        item->type = Json_False;
        return value + 5;
    case 'n':
        if (std::strncmp(value + 1, "ull", 3) != 0) break;
        item->type = Json_NULL;
        return value + 4;
    default:
        if (*value == '-' || (*value >= '0' && *value <= '9')) return ParseNumber(item, value);
        break;
    }
    return Fail(value);
}

int CompareIgnoringCase(const char* a, const char* b)
{
    while (*a != 0 && *b != 0) {
        char ca = *a++, cb = *b++;
        if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return *a == *b ? 0 : (*a == 0 ? -1 : 1);
}

}  // namespace

Json* Json_create(const char* value)
{
    g_error = nullptr;
    if (value == nullptr) return nullptr;
    Json* root = NewNode();
    if (root == nullptr) return nullptr;
    if (ParseValue(root, SkipBlank(value), 0) == nullptr) {
        Json_dispose(root);
        return nullptr;
    }
    return root;
}

void Json_dispose(Json* json)
{
    // Siblings are walked in a loop and only children recurse, so a long array costs no stack.
    // next is read before the node is freed.
    while (json != nullptr) {
        Json* next = json->next;
        if (json->child != nullptr) Json_dispose(json->child);
        if (json->valueString != nullptr) SP_FREE(json->valueString);
        if (json->name != nullptr) SP_FREE(json->name);
        SP_FREE(json);
        json = next;
    }
}

const char* Json_getError() { return g_error; }

Json* Json_getItem(Json* object, const char* name)
{
    if (object == nullptr) return nullptr;
    // Searches in text order, so the first of several equal names wins.
    for (Json* c = object->child; c != nullptr; c = c->next) {
        if (name == nullptr ? c->name == nullptr : (c->name != nullptr && CompareIgnoringCase(c->name, name) == 0))
            return c;
    }
    return nullptr;
}

Json* Json_getItemAtIndex(Json* array, int index)
{
    if (array == nullptr) return nullptr;
    // An index past the end gives null; zero or a negative one gives the first child.
    Json* c = array->child;
    while (c != nullptr && index-- > 0) c = c->next;
    return c;
}

const char* Json_getString(Json* object, const char* name, const char* defaultValue)
{
    Json* item = Json_getItem(object, name);
    return item != nullptr ? item->valueString : defaultValue;
}

float Json_getFloat(Json* object, const char* name, float defaultValue)
{
    Json* item = Json_getItem(object, name);
    // The default stands in only for a missing name. A child that is no number reads its
    // zero-filled field, so true gives 0 here but 1 from Json_getInt.
    return item != nullptr ? item->valueFloat : defaultValue;
}

int Json_getInt(Json* object, const char* name, int defaultValue)
{
    Json* item = Json_getItem(object, name);
    return item != nullptr ? item->valueInt : defaultValue;
}
