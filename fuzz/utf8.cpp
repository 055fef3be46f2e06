// The UTF-8 helpers over outside text: the input, cut at its first zero byte, gives
// two texts. Every walk must stay before the terminator, every search must answer a
// character inside the text, and encoding a decoded code point decodes to it again.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/utf8.h"
#include "support/harness.h"

namespace {

void WalkText(const std::string& text)
{
    const char* start = text.c_str();
    const char* end = start + text.size();
    int characters = 0;
    for (const char* p = start; *p != '\0';) {
        const char* at = p;
        const int ch = utf8_extract_char(p);
        fuzz::Check(p > at && p <= end, "a character is read forward, never past the terminator");
        const char* next = at;
        utf8_next_char(next);
        fuzz::Check(next == p, "stepping and reading move alike");
        fuzz::Check(utf8_get_char(at) == ch, "reading in place gives the same code point");
        utf8_is_space(at);
        if (ch > 0 && ch <= 0x10FFFF) {
            char buffer[8] = {};
            const int bytes = utf8_set_char(buffer, ch);
            fuzz::Check(bytes == utf8_char_size(ch) && bytes >= 1 && bytes <= 4, "an encoding has the size it announces");
            fuzz::Check(utf8_get_char(buffer) == ch, "an encoded code point decodes to itself");
        }
        ++characters;
    }
    fuzz::Check(utf8_strlen(start) >= 0 && utf8_strlen(start) <= int(text.size()), "a length counts no more than the bytes");
    std::string copy(text.size() + 1, 'x');
    utf8_strcpy(copy.data(), start);
    fuzz::Check(std::strcmp(copy.c_str(), start) == 0, "a copy holds the text");
    fuzz::Check(utf8_strcmp(start, start) == 0 && utf8_stricmp(start, start) == 0, "a text equals itself");
    (void)characters;
}

// Every character re-encodes to the bytes it was read from.
bool WellFormed(const std::string& text)
{
    for (const char* p = text.c_str(); *p != '\0';) {
        const char* at = p;
        const int ch = utf8_extract_char(p);
        char buffer[8] = {};
        if (ch <= 0 || ch > 0x10FFFF || utf8_set_char(buffer, ch) != p - at || std::memcmp(buffer, at, size_t(p - at)) != 0)
            return false;
    }
    return true;
}

bool InText(const std::string& text, const char* p)
{
    return p >= text.c_str() && p <= text.c_str() + text.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::MemoryBudget budget(size);
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t cut = size == 0 ? 0 : strnlen(bytes, size);
    const std::string a(bytes, cut);
    const std::string b = cut < size ? std::string(bytes + cut + 1, strnlen(bytes + cut + 1, size - cut - 1)) : std::string();
    WalkText(a);
    WalkText(b);
    utf8_strcmp(a.c_str(), b.c_str());
    utf8_stricmp(a.c_str(), b.c_str());
    utf8_strncmp(a.c_str(), b.c_str(), int(b.size() % 7));
    if (const char* found = utf8_strstr(a.c_str(), b.c_str())) {
        fuzz::Check(InText(a, found), "a found part lies in the text");
        // The helpers do not validate: only between well-formed texts is a match a
        // match of bytes.
        if (WellFormed(a) && WellFormed(b))
            fuzz::Check(std::strncmp(found, b.c_str(), b.size()) == 0, "a found part holds the part's bytes");
    }
    const int ch = b.empty() ? 0 : utf8_get_char(b.c_str());
    if (const char* found = utf8_strrchr(a.c_str(), ch, '/'))
        fuzz::Check(InText(a, found), "a found character lies in the text");
    return 0;
}
