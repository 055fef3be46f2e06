// The audio entry points sequences use for their audio tracks, gathered in one table
// so that the voices, emitters and buses a sequence drives can be followed call by
// call; and the parameters that audio-effect sub-tracks push into their effects and
// into their audio track's bus.
#pragma once

#include <cstdint>

#include "audio/engine/qfal.h"

class AudioBusStruct;
class AudioEffectStruct;
class CSequenceBaseTrack;

struct SequenceAudioCalls {
    int32_t (*emitterCreate)();
    bool (*emitterExists)(int32_t emitter);
    void (*emitterFree)(int32_t emitter);
    void (*emitterSetPosition)(int32_t emitter, float x, float y, float z);
    void (*emitterSetGain)(int32_t emitter, float gain, int32_t milliseconds);
    void (*emitterSetPitch)(int32_t emitter, float pitch);
    void (*emitterSetFalloff)(int32_t emitter, float reference, float maximum, float factor);
    QFAL_PlaybackProperties (*playbackPropsCreate)();
    int32_t (*soundPlay)(const QFAL_PlaybackProperties& request);
    void (*soundStop)(int32_t voice);
    void (*soundPause)(int32_t voice);
    void (*soundResume)(int32_t voice);
    bool (*soundIsPaused)(int32_t voice);
    AudioBusStruct* (*busCreate)();               // null while audio is off
    AudioEffectStruct* (*effectCreate)(QFAL_EffectType type);   // null while audio is off
    AudioBusStruct* (*emitterGetBus)(int32_t emitter);
    void (*emitterSetBus)(int32_t emitter, AudioBusStruct* bus);
    void (*busClearEmitters)(AudioBusStruct* bus);   // its emitters back to the main bus
    AudioBusStruct* (*mainBus)();
};

extern SequenceAudioCalls g_SequenceAudio;
// The table as it starts.
SequenceAudioCalls SequenceAudio_Defaults();

// Reads every parameter of an audio-effect sub-track (parameter number 34 for its
// audio track's bus, 35-45 for its own effect) at head and hands the values to the
// bus or effect. flagged: the sub-track carries the evaluation flag; evaluatedMask:
// what the evaluation has given a value so far.
void Sequence_PushAudioEffectParams(CSequenceBaseTrack* subTrack, float head, float length, bool flagged,
                                    uint64_t evaluatedMask);
