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

}  // namespace

void Debug_AddTag(int kind, const char* format, ...)
{
    if (int(s_tags.size()) >= kMaxDebugTags) return;
    char text[kMaxDebugTagLength + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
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
