// The audio chunks of the game data file (sounds "SOND", audio groups "AGRP", the
// default group's audio data "AUDO") handed to the engine while the game file loads,
// and the audio-group data files read when a script loads a group.
//
// Relies on: the engine (qfal.h), the check policy (audio_main.h), the bundle folder's
// files (data/load_save.h). Every count, offset and string reference is checked
// against the bytes it points into before it is trusted; what does not fit is
// reported on the debug console and skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The chunk loaders; the file is the whole game data image (offsets count from it).
bool Audio_WADLoadAssets(const uint8_t* chunk, uint32_t length, const uint8_t* file, uint32_t fileSize);
bool Audio_WADLoadGroups(const uint8_t* chunk, uint32_t length, const uint8_t* file, uint32_t fileSize);
bool Audio_WADLoadAudioDataForGroup(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint32_t baseSize,
                                    int32_t group);

bool Audio_GroupLoad(int32_t group);
void Audio_ProcessGroupRequests();

// The sample-data blocks of an "AUDO" offset table (count, then count u32 offsets from
// base): null for offset 0 and for a block whose u32 length runs past baseSize. False,
// with the reason, when the table itself does not fit in its bytes.
bool ReadAudioDataTable(const uint8_t* table, size_t tableLength, const uint8_t* base, size_t baseSize,
                        std::vector<const uint8_t*>& blocks, std::string& error);
// An audio-group data file: its tag at byte 8 must be "AUDO" and its length at byte 12
// not 0; then its offset table. False with the console's "Format error" line text (or
// the table's reason) when it is refused.
bool ReadAudioGroupFile(const uint8_t* file, size_t size, const char* path, std::vector<const uint8_t*>& blocks,
                        std::string& error);
