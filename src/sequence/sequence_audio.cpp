// The audio entry points of sequences (sequence_audio.h).
#include "sequence/sequence_audio.h"

#include "audio/audio_sounds.h"

namespace {

// Stand-ins until the audio layer has emitters.
int32_t NoEmitter() { return -1; }
void IgnoreEmitter(int32_t) {}
void IgnorePosition(int32_t, float, float, float) {}
void IgnoreGain(int32_t, float, int32_t) {}
void IgnorePitch(int32_t, float) {}

}  // namespace

SequenceAudioCalls SequenceAudio_Defaults()
{
    return {NoEmitter,      Audio_EmitterExists,       IgnoreEmitter,  IgnorePosition,  IgnoreGain,
            IgnorePitch,    IgnorePosition,            Audio_PlaybackPropsCreate,       Audio_SoundPlay,
            Audio_SoundStop, Audio_SoundPause,         Audio_SoundResume,               Audio_SoundIsPaused};
}

SequenceAudioCalls g_SequenceAudio = SequenceAudio_Defaults();
