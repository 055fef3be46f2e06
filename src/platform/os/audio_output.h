// The system's default audio output as the audio engine sees it: a pull callback
// that is asked for interleaved 32-bit float frames on the output's own thread.
//
// Relies on: SDL2's audio subsystem (SDL_AUDIODRIVER picks the driver; "dummy" and
// "disk" need no sound card).
// SDL2 has no default-device notification (the sound server moves the stream
// itself); an open output that goes away is reported instead.
#pragma once

#include <cstdint>

typedef void (*AudioOutputCallback)(void* user, float* out, int frames);

struct AudioOutputFormat {
    int32_t frequency;                            // Hz
    int32_t channels;
};

// The default output's preferred format, or false (with the reason in *error) when
// the audio subsystem cannot start.
bool AudioOutput_QueryDefault(AudioOutputFormat* format, const char** error);

// Opens the default output paused, in float32 with the given channel count at the
// given rate or the output's own; returns a device id above 0, or 0 with *error set.
// The callback's block is zeroed before every call.
uint32_t AudioOutput_Open(const AudioOutputFormat& wanted, AudioOutputCallback callback, void* user,
                          AudioOutputFormat* obtained, const char** error);
// Called (on whichever thread SDL reports it) when an open output goes away, so the
// engine can reopen the default output. Null stops the reports.
void AudioOutput_SetLostCallback(void (*lost)());
void AudioOutput_Start(uint32_t device);
void AudioOutput_Stop(uint32_t device);
// Returns only after the callback has finished for the last time.
void AudioOutput_Close(uint32_t device);
