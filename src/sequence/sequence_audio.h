// The audio entry points sequences use for their audio tracks, gathered in one table
// so that the voices and emitters a sequence drives can be followed call by call.
//
// Not done yet: audio buses are not linked.
#pragma once

#include <cstdint>

#include "audio/engine/qfal.h"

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
};

extern SequenceAudioCalls g_SequenceAudio;
// The table as it starts.
SequenceAudioCalls SequenceAudio_Defaults();
