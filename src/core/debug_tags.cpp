// The debugger's tag list.
#include "core/debug_tags.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Tag {
    int kind;
    std::string text;
};
std::vector<Tag> s_tags;

// The length of the first `length` bytes of text less a character they cut short.
size_t WholeCharacters(const char* text, size_t length)
{
    size_t lead = length;
    while (lead > 0 && (uint8_t(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return length;                 // no lead byte at all: not UTF-8, left as it is
    const uint8_t b = uint8_t(text[lead - 1]);
    const size_t size = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return lead - 1 + size > length ? lead - 1 : length;
}

}  // namespace

void Debug_AddTag(int kind, const char* format, ...)
{
    if (int(s_tags.size()) >= kMaxDebugTags) return;
    char text[kMaxDebugTagLength + 1];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (wanted < 0) text[0] = '\0';
    // A cut text ends on a whole UTF-8 character: a half one would reach the debugger
    // as a broken text.
    if (wanted > kMaxDebugTagLength) text[WholeCharacters(text, kMaxDebugTagLength)] = '\0';
    s_tags.push_back(Tag{kind, text});
}

int Debug_TagCount() { return int(s_tags.size()); }

const char* Debug_GetTag(int index, int* kind)
{
    if (index < 0 || index >= int(s_tags.size())) return nullptr;
    if (kind != nullptr) *kind = s_tags[size_t(index)].kind;
    return s_tags[size_t(index)].text.c_str();
}

void Debug_ClearTags() { s_tags.clear(); }
