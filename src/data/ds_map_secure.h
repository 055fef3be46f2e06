// Secure map save and load: a map (with everything nested in it) as its JSON text in
// base64, behind an 80-character key derived from the device id, so that a save loads
// only on the device that wrote it. The content is encoded, not enciphered.
//
// Saved form: the 80 key characters, then the base64 text of the JSON text and its
// terminating zero byte; no length, separator or terminator.
#pragma once

#include <cstddef>
#include <string>

class CInstance;
struct RValue;

constexpr int kSecureKeyLength = 80;

// The key of a device id: ten groups of eight lower-case hexadecimal digits.
std::string DsMapSecureKeyFor(const std::string& deviceId);
// The running device's key (GetUDID).
std::string DsMapSecureKey();
// True when the first 80 characters of the text are the running device's key.
bool DsMapSecureKeyMatches(const char* text);

// The saved form of the map's JSON text (the key first).
std::string DsMapSecureEncode(const std::string& key, const std::string& json);
// A new map from a saved form: its id, or -1 when the key differs or the rest is not
// the base64 of a JSON object.
int DsMapSecureDecode(const char* bytes, size_t size);

void F_DsMapSecureSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
