// The sound track of the video on show: its first audio stream decoded whole by FFmpeg
// (libavcodec, libswresample) into signed 16-bit samples at a rate the mixer takes, and
// played as a buffer sound through the runner's audio layer at the video's volume,
// started, paused, moved and stopped with the picture.
//
// The track is decoded when the video opens (the mixer reads a buffer sound from memory);
// one longer than kMaxSoundSeconds is cut there, with a console line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct VideoSoundTrack {
    std::vector<int16_t> samples;                 // interleaved, channels per frame
    int32_t rate = 0;                             // frames per second
    int32_t channels = 0;                         // 1 mono, 2 stereo (more are mixed down)
};

constexpr double kMaxSoundSeconds = 600.0;
// The largest block FFmpeg may take (the largest picture a surface holds, with room): a
// damaged header that asks for more refuses the file rather than taking the memory.
constexpr size_t kLargestFFmpegBlock = size_t(300) << 20;

// The first audio stream of the file; false (and an empty track) when it has none or it
// cannot be decoded.
bool VideoSound_Decode(const char* path, VideoSoundTrack* out);

// The track of the video just opened; the sound stays silent until VideoSound_Play.
void VideoSound_Open(const char* path);
// Plays from the position (seconds) at the volume; nothing without a track or audio.
void VideoSound_Play(double seconds, double volume);
void VideoSound_Pause();
void VideoSound_Resume();
void VideoSound_Seek(double seconds);
void VideoSound_SetVolume(double volume);
// Stops the voice and gives back the buffer sound and its buffer.
void VideoSound_Close();

// What tests read: the decoded track, and the voice playing it (-1 none).
const VideoSoundTrack& VideoSound_Track();
int32_t VideoSound_Voice();
