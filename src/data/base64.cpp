// Base64, URL encoding and the text helpers.
#include "data/base64.h"

#include <cstdio>
#include <cstring>

#include "core/rvalue.h"
#include "script/code_error.h"

namespace {

// Encodes bytes as base64 text and decodes it again, percent-encodes text, and offers two small
// text helpers. The encoder picks characters from the alphabet by six-bit value, and Sextet is the
// reverse lookup that both the decoder and the length calculation rely on to find where the text
// stops. Call base64_decoded_length first to size the output that base64_decode fills. The only
// state kept between calls is the per-thread set of areas behind DecodeString.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The "=" padding and the terminating zero also give -1, so one test ends decoding for padding,
// the end of the text and foreign characters.
int Sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

constexpr unsigned char kScramble = 0x5A;

}  // namespace

void base64_encode(const char* bytes, unsigned int count, char* out, unsigned long room)
{
    if (out == nullptr) return;
    // Every started group of three bytes takes four characters: 3 bytes need 4, 4 bytes need 8.
    const unsigned long length = 4ul * ((count + 2ul) / 3ul);
    if (length > room) {
        QFError("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                int(length), int(room));
        return;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    char* o = out;
    unsigned int i = 0;
    for (; i + 3 <= count; i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46 and comes out as "TWFu".
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    // One byte left over fills two characters, the low four bits of the second being zero: "M"
    // becomes "TQ==".
    if (count - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (count - i == 2) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    // A text that exactly fills the room is written whole but unterminated: its
    // terminator would be the first byte past the room the caller gave.
    if (length < room) *o = '\0';
}

size_t base64_decode(const char* text, unsigned long room, char* out, bool terminate)
{
    if (text == nullptr || out == nullptr) return 0;
    size_t written = 0;
    unsigned acc = 0;
    int bits = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const int s = Sextet(*p);
        if (s < 0) break;
        // Old bits shift out of the top of acc harmlessly, since at most the lowest 12 are still
        // waiting to be written.
        acc = (acc << 6) | unsigned(s);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (written >= room) return written;
            out[written++] = char((acc >> bits) & 0xFF);
        }
    }
    if (terminate && written < room) out[written] = '\0';
    return written;
}

int base64_decoded_length(const char* text)
{
    if (text == nullptr || text[0] == '\0') return 0;
    const int n = int(std::strlen(text));
    // The last group is kept out of the full ones because it may hold padding. "TWFuTQ==" has one
    // full group and two valid characters after it, so 3 + 2 - 1 = 4 bytes.
    const int groups = (n - 1) / 4;
    int valid = 0;
    for (const char* p = text + groups * 4; *p != '\0' && Sextet(static_cast<unsigned char>(*p)) >= 0 && valid < 4; ++p)
        ++valid;
    return 3 * groups + valid - 1;
}

char* urlEncode(const char* text)
{
    if (text == nullptr || text[0] == '\0') return nullptr;
    const size_t n = std::strlen(text);
    // Room for the worst case, where every byte turns into three characters.
    auto* out = static_cast<char*>(QFAlloc(n * 3 + 1));
    char* o = out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            *o++ = char(c);
        } else {
            // The terminator that snprintf adds is overwritten by the next character; o advances
            // by three, as for a space giving "%20".
            o += snprintf(o, 4, "%%%02X", c);
        }
    }
    *o = '\0';
    return out;
}

char* DecodeString(char* text)
{
    // A returned text stays intact until the fourth later call on the same thread reuses its area.
    // Longer texts are cut to 4095 characters.
    static thread_local char areas[4][4096];
    static thread_local int next = 0;
    char* out = areas[next];
    next = (next + 1) & 3;
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i < sizeof areas[0] - 1; ++i) out[i] = char(text[i] ^ kScramble);
    out[i] = '\0';
    return out;
}

char* RemoveQuotes(char* text)
{
    for (char* p = text; p != nullptr && *p != '\0'; ++p)
        if (*p == '"') *p = ' ';
    return text;
}
