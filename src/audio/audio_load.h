// The audio chunks of the game data file (sounds, audio groups, audio data) as the
// chunk walk hands them over. Not built yet: the sound table; each chunk is recorded
// for it.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

extern GameDataChunk g_SoundChunk;                // SOND
extern GameDataChunk g_AudioGroupChunk;           // AGRP
extern GameDataChunk g_AudioDataChunk;            // AUDO of group 0

bool Audio_WADLoadAssets(uint8_t* chunk, uint32_t length);
bool Audio_WADLoadGroups(uint8_t* chunk, uint32_t length);
bool Audio_WADLoadAudioDataForGroup(uint8_t* chunk, uint32_t length, uint8_t* file, int32_t group);
// Options chunk: whether audio errors raise exceptions.
extern bool g_AudioThrowOnError;
void Audio_ThrowOnError(bool flag);
