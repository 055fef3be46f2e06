// The system's audio inputs as the audio engine sees them: a device list and
// capture devices that push signed 16-bit mono blocks at the device's own rate
// to a callback on the input's own thread.
//
// Relies on: SDL2's audio subsystem (SDL_AUDIODRIVER picks the driver; "disk"
// reads SDL_DISKAUDIOFILEIN, so tests need no microphone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef void (*AudioCaptureCallback)(void* user, const int16_t* samples, int frames);

// The input devices' names in the system's order; empty when there are none or the
// audio subsystem cannot start.
std::vector<std::string> AudioCapture_DeviceNames();

// Opens the named input paused, in signed 16-bit mono at the device's own rate (48000
// when it states none). Callbacks carry at most maxFrames frames. Returns a device id
// above 0 with *rate and *blockFrames set, or 0 with *error set.
uint32_t AudioCapture_Open(const char* name, int maxFrames, AudioCaptureCallback callback, void* user, int32_t* rate,
                           int32_t* blockFrames, const char** error);
void AudioCapture_Start(uint32_t device);
void AudioCapture_Stop(uint32_t device);
// Returns only after the callback has finished for the last time.
void AudioCapture_Close(uint32_t device);
