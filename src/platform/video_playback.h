// One video at a time, decoded by FFmpeg (libavformat, libavcodec, libswscale) into
// RGBA frames: the playback state the video built-ins read and drive.
//
// The player's clock is the wall clock while playing (frozen while paused); the frame
// handed out is the last one whose time is at or before the clock. Readiness and the
// end of play are noticed by Video_Poll, which the shell calls once a frame, so that an
// open never answers "ready" before the frame that follows it.
//
// The sound track plays through the audio layer beside the picture (video_sound.h).
#pragma once

#include <cstdint>

// Module state (read by the built-ins and tests).
extern int32_t video_status;                      // 0 closed, 1 preparing, 2 playing, 3 paused
extern int32_t VideoToSurfaceStatus;              // -2 nothing playable, 0 playable

constexpr int32_t EVENT_ASYNC_VIDEO = 70;

void QFVideoOpen(const char* path);
void QFVideoClose();
// Copies the frame for the clock's time into the buffer as packed RGBA rows of the
// natural width; 1 when a frame was copied, else 0 (also when that frame was handed
// out already). Never writes past bufferSize.
int QFVideoDraw(uint8_t* buffer, int bufferSize, int width, int height);
int QFVideoW();                                   // natural size once ready, else 0
int QFVideoH();
int QFVideoReady();                               // VideoToSurfaceStatus; -2 without a video
void QFVideoPause();
void QFVideoResume();
void QFVideoEnableLoop(double flag);
void QFVideoSeekTo(double ms);
double QFVideoGetDuration();                      // milliseconds; 0 without a video
double QFVideoGetPosition();                      // milliseconds; 0 without a video
double QFVideoGetStatus();
double QFVideoGetFormat();                        // 0: frames are RGBA, no second plane
double QFVideoIsLooping();
double QFVideoGetVolume();
void QFVideoSetVolume(double volume);

// Once a frame: an item that became ready starts playing (event "video_start"); one
// whose clock passed its duration loops or closes (event "video_end").
void Video_Poll();
// The application ends: a video still open is released, with no event.
void Video_Shutdown();
// The player's clock in microseconds (steady by default); tests step their own.
void Video_SetClock(int64_t (*clock)());
