// Audio chunks recorded for the sound table. TODO: read them when the audio front end
// is built.
#include "audio/audio_load.h"

GameDataChunk g_SoundChunk;
GameDataChunk g_AudioGroupChunk;
GameDataChunk g_AudioDataChunk;
bool g_AudioThrowOnError = false;

bool Audio_WADLoadAssets(uint8_t* chunk, uint32_t length) { return g_SoundChunk.Record(chunk, length); }
bool Audio_WADLoadGroups(uint8_t* chunk, uint32_t length) { return g_AudioGroupChunk.Record(chunk, length); }
bool Audio_WADLoadAudioDataForGroup(uint8_t* chunk, uint32_t length, uint8_t*, int32_t)
{
    return g_AudioDataChunk.Record(chunk, length);
}
void Audio_ThrowOnError(bool flag) { g_AudioThrowOnError = flag; }
