// The audio entry points of sequences (sequence_audio.h).
#include "sequence/sequence_audio.h"

#include "audio/audio_sounds.h"

namespace {

// The table's float forms of the audio layer's emitter setters.
void SetPosition(int32_t emitter, float x, float y, float z) { Audio_EmitterSetPosition(emitter, x, y, z); }
void SetGain(int32_t emitter, float gain, int32_t milliseconds) { Audio_EmitterSetGain(emitter, gain, milliseconds); }
void SetPitch(int32_t emitter, float pitch) { Audio_EmitterSetPitch(emitter, pitch); }
void SetFalloff(int32_t emitter, float reference, float maximum, float factor)
{
    Audio_EmitterSetFalloff(emitter, reference, maximum, factor);
}

}  // namespace

SequenceAudioCalls SequenceAudio_Defaults()
{
    return {Audio_EmitterCreate, Audio_EmitterExists,   Audio_EmitterFree, SetPosition,      SetGain,
            SetPitch,            SetFalloff,            Audio_PlaybackPropsCreate,          Audio_SoundPlay,
            Audio_SoundStop,     Audio_SoundPause,      Audio_SoundResume,                  Audio_SoundIsPaused};
}

SequenceAudioCalls g_SequenceAudio = SequenceAudio_Defaults();
