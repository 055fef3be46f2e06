// The digest and encoding built-ins.
#include "builtins/digests.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/md5.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "core/sha1.h"
#include "core/utf8.h"
#include "data/base64.h"
#include "data/load_save.h"
#include "script/builtin_args.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

// Gives the 16-bit unit form as bytes, low byte first, for the two unicode digests. "A" becomes 41
// 00, and U+1F600 becomes the units F600 and 0001, so 00 F6 01 00. Changing the byte order or the
// unit form changes every digest of a non-empty text.
std::vector<uint8_t> UnitBytes(const char* text)
{
    const int count = CountNum16BitChars(text);
    // One unit more than the count, because ConvertQFWCharToUint16 also writes a terminating zero.
    // That zero stays out of the digest, since the loop below stops at count.
    std::vector<uint16_t> units(size_t(count) + 1);
    ConvertQFWCharToUint16(text, count, units.data());
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(units[size_t(i)] & 0xFF));
        bytes.push_back(uint8_t(units[size_t(i)] >> 8));
    }
    return bytes;
}

std::string Md5Hex(const uint8_t* bytes, size_t count)
{
    MD5_CTX ctx;
    MD5Init(&ctx);
    while (count > 0) {
        // MD5Update gets its length as an unsigned, so a larger size_t is fed in pieces of at most
        // 2^30 bytes; 2.5 GiB goes in as 1 GiB, 1 GiB and 0.5 GiB. With a count of 0 the loop is
        // skipped and bytes is never read, so an empty vector's pointer is fine here.
        const unsigned piece = count > 1u << 30 ? 1u << 30 : unsigned(count);
        MD5Update(&ctx, bytes, piece);
        bytes += piece;
        count -= piece;
    }
    MD5Final(&ctx);
    char text[33];
    // Each write is two digits and a terminator that the next write covers; the last terminator
    // lands at index 32, which is why text holds 33.
    for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", ctx.digest[i]);
    return text;
}

std::string Sha1Hex(const uint8_t* bytes, size_t count)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    while (count > 0) {
        const unsigned piece = count > 1u << 30 ? 1u << 30 : unsigned(count);
        SHA1Input(&ctx, bytes, piece);
        bytes += piece;
        count -= piece;
    }
    SHA1Result(&ctx);
    char text[41];
    // The digest is five 32-bit words, not bytes. %08x keeps leading zeros, so the text is 40
    // digits long whatever the value; the last terminator lands at index 40.
    for (int i = 0; i < 5; ++i) snprintf(text + 8 * i, 9, "%08x", ctx.Message_Digest[i]);
    return text;
}

// The file's bytes, the save area's copy first; false when neither area has it or
// it cannot be read.
bool FileBytes(const char* name, std::vector<uint8_t>& out)
{
    int size = 0;
    uint8_t* data = nullptr;
    // A save file that exists but cannot be read does not fall back to the bundle's copy: the
    // second branch is tried only when no save file exists.
    if (LoadSave::SaveFileExists(name)) data = LoadSave::ReadSaveFile(name, &size);
    else if (LoadSave::BundleFileExists(name)) data = LoadSave::ReadBundleFile(name, &size);
    if (data == nullptr) return false;
    out.assign(data, data + size);
    // The reader's buffer is released here once copied, so callers own only the vector.
    MemoryManager::Free(data);
    return true;
}

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

void F_Quenfor_Base64Encode(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::string text = QFGetString(args, 0);
    // Four characters for each three bytes begun, plus the terminator. One byte gives 4/3 + 4 = 5,
    // exactly four characters and the zero; four bytes give 5 + 4 = 9 for eight characters and the
    // zero.
    const size_t room = 4 * text.size() / 3 + 4;
    std::vector<char> out(room, '\0');
    base64_encode(text.data(), unsigned(text.size()), out.data(), room);
    SetTextResult(result, out.data());
}

void F_Quenfor_Base64Decode(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::string text = QFGetString(args, 0);
    const size_t room = 3 * text.size() / 4 + 4;
    std::vector<char> out(room, '\0');
    base64_decode(text.c_str(), room, out.data(), true);
    // Ends the text even if the decoder filled the whole buffer. The result is handed on as a C
    // string, so decoded data holding a zero byte is cut at that byte.
    out.back() = '\0';
    SetTextResult(result, out.data());
}

void F_Quenfor_MD5Utf8(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* text = QFGetString(args, 0);
    SetTextResult(result, Md5Hex(Bytes(text), std::strlen(text)));
}

void F_Quenfor_MD5Unicode(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::vector<uint8_t> bytes = UnitBytes(QFGetString(args, 0));
    SetTextResult(result, Md5Hex(bytes.data(), bytes.size()));
}

void F_Quenfor_SHA1Utf8(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const char* text = QFGetString(args, 0);
    SetTextResult(result, Sha1Hex(Bytes(text), std::strlen(text)));
}

void F_Quenfor_SHA1Unicode(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::vector<uint8_t> bytes = UnitBytes(QFGetString(args, 0));
    SetTextResult(result, Sha1Hex(bytes.data(), bytes.size()));
}

void F_Quenfor_MD5File(RValue& result, CInstance*, CInstance*, int, Args args)
{
    std::vector<uint8_t> bytes;
    // A file that cannot be read gives an empty text, which a script can tell from a digest
    // because those have 32 digits.
    SetTextResult(result, FileBytes(QFGetString(args, 0), bytes) ? Md5Hex(bytes.data(), bytes.size()) : std::string());
}

void F_Quenfor_SHA1File(RValue& result, CInstance*, CInstance*, int, Args args)
{
    std::vector<uint8_t> bytes;
    SetTextResult(result, FileBytes(QFGetString(args, 0), bytes) ? Sha1Hex(bytes.data(), bytes.size()) : std::string());
}

}  // namespace

int CountNum16BitChars(const char* text)
{
    int count = 0;
    const char* p = text;
    while (p != nullptr && *p != '\0') {
        const int ch = utf8_extract_char(p);
        count += ch >= 0x10000 ? 2 : 1;
    }
    return count;
}

// out needs room for CountNum16BitChars(text) + 1 units. Both functions step through the text with
// the same decoder and the same 0x10000 limit, so a change to one must be made in the other. A
// null text writes just the terminator.
void ConvertQFWCharToUint16(const char* text, int, uint16_t* out)
{
    const char* p = text;
    while (p != nullptr && *p != '\0') {
        const int ch = utf8_extract_char(p);
        *out++ = uint16_t(ch & 0xFFFF);
        if (ch >= 0x10000) *out++ = uint16_t(ch >> 16);
    }
    *out = 0;
}

// The handlers ignore their argument count and read argument 0 directly, so each row declares one
// argument.
void InitDigestFunctions()
{
    Function_Add("base64_encode", F_Quenfor_Base64Encode, 1, false);
    Function_Add("base64_decode", F_Quenfor_Base64Decode, 1, false);
    Function_Add("md5_string_unicode", F_Quenfor_MD5Unicode, 1, false);
    Function_Add("md5_string_utf8", F_Quenfor_MD5Utf8, 1, false);
    Function_Add("md5_file", F_Quenfor_MD5File, 1, false);
    Function_Add("sha1_string_unicode", F_Quenfor_SHA1Unicode, 1, false);
    Function_Add("sha1_string_utf8", F_Quenfor_SHA1Utf8, 1, false);
    Function_Add("sha1_file", F_Quenfor_SHA1File, 1, false);
}
