// The runner's audio layer: its switch and state, the guard every entry applies, the
// check policy that turns engine results into warnings or script errors, the host
// services installed in the engine, start-up and shut-down, the per-frame tick with
// the asynchronous audio events it posts, and the status event.
//
// Relies on: the engine's front door (audio/engine/qfal.h), the runtime's warnings and
// errors, mutexes and threads, the buffer table and the asynchronous event service.
#pragma once

#include <cstdint>

#include "audio/engine/qfal.h"

extern bool g_fNoAudio;                           // "-noaudio": audio off for the run
extern int32_t g_AudioState;                      // 0 not started, 1 running, 2 shut down
extern bool g_fAudioThrowOnError;                 // errors raise script errors, else warnings

// The guard: false, silently when audio is off, with the prevented-call warning naming
// the entry when the layer is not running.
bool Audio_Running(const char* entry);

qfal_result_t CheckQFAL(qfal_result_t code);
void Audio_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Audio_ThrowOnError(bool flag);
qfal_fs_fns_t Audio_GetFilesystemFunctions();

void Audio_Init();
void Audio_Quit();
void Audio_Suspend();
void Audio_Unsuspend();
void Audio_DevicePause();
void Audio_DeviceResume();
void Audio_InputPause();                         // every active recording, until Audio_InputResume
void Audio_InputResume();

void Audio_Tick();                                // once per main-loop tick, under the frame lock
void Audio_SubTick();                             // once per game step
void Audio_GenerateQueueEvents();
void Audio_TickInputs();                         // event 73 for every active recording with data waiting
void Audio_EngineReportStatus();                  // EVENT_ASYNC_SYSTEM, once after the first room started

// Asynchronous audio event numbers.
constexpr int32_t EVENT_ASYNC_AUDIO_GROUP = 72;
constexpr int32_t EVENT_ASYNC_AUDIO_RECORDING = 73;
constexpr int32_t EVENT_ASYNC_AUDIO_QUEUE = 74;
constexpr int32_t EVENT_ASYNC_AUDIO_PLAYBACK = 80;
