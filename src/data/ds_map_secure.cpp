// Secure map save and load (see ds_map_secure.h).
#include "data/ds_map_secure.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/sha1.h"
#include "data/base64.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_builtins.h"
#include "data/ds_tables.h"
#include "data/json_encode.h"
#include "data/load_save.h"
#include "platform/os/os_queries.h"

namespace {

// The salt digit's two masks, by the parity of its position; any fixed pair serves, as
// long as it never changes: saved maps depend on it.
constexpr unsigned kEvenMask = 0x5A, kOddMask = 0xC3;

// SHA-1 of the text and its terminating zero byte.
void Digest(const std::string& text, uint32_t words[5])
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, reinterpret_cast<const unsigned char*>(text.c_str()), unsigned(text.size() + 1));
    SHA1Result(&ctx);
    std::memcpy(words, ctx.Message_Digest, sizeof ctx.Message_Digest);
}

std::string MapJson(int id)
{
    // The text handed back is a block owned here: it is copied into a string first and then
    // released with QFFree. When no text comes back, an empty JSON object takes its place, so the
    // saved form still has an object to decode.
    char* json = nullptr;
    DSMapToJSON(id, &json);
    std::string text = json != nullptr ? json : "{ }";
    QFFree(json);
    return text;
}

std::string Base64Of(const std::string& json)
{
    // The JSON text goes with its terminating zero byte.
    const size_t count = json.size() + 1;
    // Base64 turns each started group of 3 bytes into 4 characters, and one more slot holds the
    // terminator. For "{ }" the count is 4 with its zero byte, giving 4 * 2 + 1 = 9.
    std::vector<char> out(4 * ((count + 2) / 3) + 1);
    base64_encode(json.c_str(), unsigned(count), out.data(), out.size());
    return out.data();
}

int MapIdArg(RValue* args)
{
    const int count = themaps.Count();   // before the slots: see DSTable
    return QFGetRefDS(args, 0, REF_DS_MAP_TYPE, count, reinterpret_cast<void* const*>(themaps.Slots()));
}

}  // namespace

// ---------------------------------------------------------------- key

std::string DsMapSecureKeyFor(const std::string& deviceId)
{
    // The byte sum picks the place where a three-digit salt goes into the id. For "AB" the sum is
    // 65 + 66 = 131, so at is 1 and c is 'B' (0x42); the odd mask gives 0x81, the salt is "129"
    // and the salted text "A129B". An empty id avoids the division by zero and takes at 0 and c 0,
    // hence the salt "090". Any change in these steps makes existing saves unloadable.
    unsigned sum = 0;
    for (unsigned char c : deviceId) sum += c;
    const size_t at = deviceId.empty() ? 0 : sum % deviceId.size();
    const unsigned c = deviceId.empty() ? 0u : static_cast<unsigned char>(deviceId[at]);
    char salt[4];
    // The mask to one byte keeps the number at 255 or less, so it prints as exactly three digits
    // and fills salt together with its terminator.
    std::snprintf(salt, sizeof salt, "%03u", (c ^ (at % 2 == 0 ? kEvenMask : kOddMask)) & 0xFF);
    const std::string salted = deviceId.substr(0, at) + salt + deviceId.substr(at);
    uint32_t a[5], b[5];
    Digest(salted, a);
    Digest(salt, b);
    char key[kSecureKeyLength + 1];
    // Words of the two digests alternate: a[0], b[0], a[1], b[1] and so on. Each round writes 16
    // digits and a terminator that the next round overwrites; the last terminator lands at index
    // 80, which is why key has one extra char.
    for (int i = 0; i < 5; ++i) std::snprintf(key + i * 16, 17, "%08x%08x", a[i], b[i]);
    return std::string(key, kSecureKeyLength);
}

std::string DsMapSecureKey() { return DsMapSecureKeyFor(GetUDID()); }

bool DsMapSecureKeyMatches(const char* text)
{
    const std::string key = DsMapSecureKey();
    // The comparison stops at a terminator, so a text shorter than the key simply fails to match.
    return std::strncmp(text, key.c_str(), kSecureKeyLength) == 0;
}

// ---------------------------------------------------------------- form

std::string DsMapSecureEncode(const std::string& key, const std::string& json) { return key + Base64Of(json); }

int DsMapSecureDecode(const char* bytes, size_t size)
{
    if (bytes == nullptr || size < size_t(kSecureKeyLength)) return -1;
    const std::string key(bytes, kSecureKeyLength);
    if (!DsMapSecureKeyMatches(key.c_str())) return -1;
    const std::string text(bytes + kSecureKeyLength, size - kSecureKeyLength);
    // Four characters decode to at most three bytes; the spare bytes cover rounding and the
    // terminator. Eight characters give a block of 10, of which the decoder is offered 9, leaving
    // room for the zero written after the decoded bytes.
    std::vector<char> json(text.size() * 3 / 4 + 4);
    const size_t got = base64_decode(text.c_str(), json.size() - 1, json.data(), false);
    json[got] = '\0';
    return JSONToDSMap(json.data(), -1);
}

// ---------------------------------------------------------------- built-ins

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is real 0 on every path, so a script cannot tell from it whether the map was
    // written.
    FREE_RValue(&result);
    SetReal(&result, 0.0);
    const int id = MapIdArg(args);
    const std::string name = QFGetString(args, 1);
    if (id < 0) return;
    const std::string saved = DsMapSecureEncode(DsMapSecureKey(), MapJson(id));
    LoadSave::WriteFile(name.c_str(), saved.data(), int(saved.size()));
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The handle starts as -1 so that the early return below already reports that no map was made.
    DSSetHandle(result, REF_DS_MAP_TYPE, -1);
    int size = 0;
    uint8_t* bytes = LoadSave::ReadSaveFile(QFGetString(args, 0), &size);
    if (bytes == nullptr) return;
    const int id = DsMapSecureDecode(reinterpret_cast<const char*>(bytes), size_t(size));
    // The file block belongs to this function. Decoding works on its own copies, so the block can
    // go before the result is set.
    MemoryManager::Free(bytes);
    DSSetHandle(result, REF_DS_MAP_TYPE, id);
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FREE_RValue(&result);
    SetReal(&result, 0.0);
    const int id = MapIdArg(args);
    const int buffer = QFGetInt32(args, 1);
    if (id < 0) return;
    QFRValue text;
    SetUndefined(&text);
    // Passing the text as a C string loses nothing: hexadecimal digits and base64 characters
    // contain no zero byte.
    QFSetString(&text, DsMapSecureEncode(DsMapSecureKey(), MapJson(id)).c_str());
    SetReal(&result, double(QFTWS_BUFFER_Write(buffer, eBuffer_Text, text)));
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DSSetHandle(result, REF_DS_MAP_TYPE, -1);
    const int32_t index = QFGetRef(args, 0, REF_BUFFER, g_BufferCount, nullptr, false, false);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return;
    // The key is read and checked alone first, so a foreign or short buffer is refused before the
    // rest is copied.
    std::vector<char> bytes(kSecureKeyLength);
    if (buffer->Read(bytes.data(), 1, bytes.size()) < bytes.size()) return;
    if (!DsMapSecureKeyMatches(std::string(bytes.data(), bytes.size()).c_str())) return;
    // The buffer's size less 79 bytes from its position, as far as it reaches: one byte
    // past the text, which a wrapping buffer the save filled brings round from its start.
    const uint32_t asked = uint32_t(kSecureKeyLength - 1);
    // The comparison keeps the unsigned subtraction from wrapping in a buffer of 79 bytes or
    // fewer. A buffer of 88 bytes gives 9, one more than the 8 that follow an 80-byte key at its
    // start.
    const size_t rest = buffer->m_Size > asked ? buffer->m_Size - asked : 0;
    bytes.resize(kSecureKeyLength + rest);
    const size_t got = buffer->Read(bytes.data() + kSecureKeyLength, 1, rest);
    bytes.resize(kSecureKeyLength + got);
    // Text ends at its first zero byte, as the saved text has no terminator of its own.
    const size_t end = std::strlen(std::string(bytes.begin(), bytes.end()).c_str());
    DSSetHandle(result, REF_DS_MAP_TYPE, DsMapSecureDecode(bytes.data(), end));
}
