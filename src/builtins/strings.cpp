// The string built-in: a value's text, or a format filled with values' texts.
#include "builtins/strings.h"

#include <cctype>
#include <string>

#include "core/qf_str_builder.h"
#include "core/rvalue.h"

namespace {

void AppendText(std::string& out, const RValue& value)
{
    QFStrBuilder text;
    text << value;
    out += text.buffer();
}

// The value index of a placeholder "{digits}" starting at open, or -1; end is
// set past the closing brace.
long PlaceholderIndex(const char* open, const char** end)
{
    const char* p = open + 1;
    long index = 0;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        index = index * 10 + (*p - '0');
        if (index > 1000000) return -1;   // more than any call can pass
    }
    if (*p != '}') return -1;
    *end = p + 1;
    return index;
}

}  // namespace

void F_StringInternal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string out;
    if (argc == 1) {
        AppendText(out, args[0]);
    } else if (argc > 1) {
        std::string format;
        AppendText(format, args[0]);
        const long valueCount = argc - 1;
        const char* p = format.c_str();
        while (*p != '\0') {
            const char* end = nullptr;
            const long index = *p == '{' ? PlaceholderIndex(p, &end) : -1;
            if (index >= 0 && index < valueCount) {
                AppendText(out, args[index + 1]);
                p = end;
            } else {
                out += *p++;
            }
        }
    }
    QFCreateString(&result, out.c_str());
}
