// Integer-to-text, ASCII case change and byte/16-bit text conversion. Relies on the
// memory manager for the converted texts.
#include "core/text_conv.h"

#include <cstring>

#include "core/memory_manager.h"

char* _itoa(int value, char* buffer, int radix)
{
    // Centred on '0' so that the negative remainders of signed division pick the same
    // digit as positive ones: INT_MIN needs no negation.
    static const char kDigits[] =
        "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
    char* p = buffer;
    if (radix >= 2 && radix <= 36) {
        int v = value;
        do {
            int quotient = v / radix;
            *p++ = kDigits[35 + (v - quotient * radix)];
            v = quotient;
        } while (v != 0);
        if (value < 0)
            *p++ = '-';
    }
    *p = '\0';
    for (char *q = buffer, *r = p; q + 1 < r; ++q, --r) {
        char t = *q;
        *q = r[-1];
        r[-1] = t;
    }
    return buffer;
}

char* strlwr(char* text)
{
    for (char* p = text; p && *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
    return text;
}

char* strupr(char* text)
{
    for (char* p = text; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
    return text;
}

uint16_t* ASCIIToUnicode(const char* text)
{
    size_t length = text ? strlen(text) : 0;
    auto* units = static_cast<uint16_t*>(
        MemoryManager::Alloc((length + 1) * sizeof(uint16_t), __FILE__, __LINE__, true));
    if (!units)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        units[i] = uint16_t(int16_t(static_cast<signed char>(text[i])));
    return units;
}

char* UnicodeToASCII(const uint16_t* text)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    auto* bytes = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    if (!bytes)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char(text[i] & 0xFF);
    return bytes;
}
