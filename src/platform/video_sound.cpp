// The video's sound track (see video_sound.h).
#include "platform/video_sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "core/console.h"
#include "data/buffer_manager.h"

namespace {

// The mixer's buffer sounds take 8 to 48 kHz; higher rates are resampled to the top one.
constexpr int32_t kLowestRate = 8000, kHighestRate = 48000;
// The highest source rate a track may have: the resampler's set-up for a rate far above
// it (a damaged header may claim gigahertz) takes seconds.
constexpr int32_t kHighestSourceRate = 768000;
constexpr int32_t kBufferS16 = 4;                 // buffer_s16
constexpr int32_t kMono = 0, kStereo = 1;         // audio_mono, audio_stereo

struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Decoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Converts samples (null flushes the resampler) onto the end of the track, up to the cap.
bool Append(Decoder& d, const uint8_t* const* input, int count, size_t maxFrames, VideoSoundTrack* out)
{
    const int room = swr_get_out_samples(d.swr, count);
    if (room <= 0) return true;
    const size_t had = out->samples.size();
    out->samples.resize(had + size_t(room) * size_t(out->channels));
    uint8_t* target = reinterpret_cast<uint8_t*>(out->samples.data() + had);
    const int got = swr_convert(d.swr, &target, room, const_cast<const uint8_t**>(input), count);
    out->samples.resize(had + size_t(std::max(got, 0)) * size_t(out->channels));
    if (out->samples.size() / size_t(out->channels) <= maxFrames) return got >= 0;
    out->samples.resize(maxFrames * size_t(out->channels));
    return false;
}

int32_t s_buffer = -1;                            // the buffer holding the track's bytes
int32_t s_sound = -1;                             // the buffer sound over it
int32_t s_voice = -1;
bool s_paused = false;
double s_volume = 1.0;
VideoSoundTrack s_track;

bool AudioUp() { return !g_fNoAudio && g_AudioState == 1; }

bool VoiceAlive() { return s_voice >= 0 && (Audio_SoundIsPlaying(s_voice) || Audio_SoundIsPaused(s_voice)); }

// The track as a buffer sound, made on first use.
bool MakeSound()
{
    if (s_sound >= 0) return true;
    const size_t bytes = s_track.samples.size() * sizeof(int16_t);
    if (bytes == 0 || bytes > size_t(INT32_MAX)) return false;
    s_buffer = CreateBuffer(int(bytes), eBuffer_Format_Fixed, 1);
    IBuffer* data = GetIBuffer(s_buffer);
    if (data == nullptr) return false;
    std::memcpy(data->m_pData, s_track.samples.data(), bytes);
    data->m_UsedSize = int(bytes);
    s_sound = Audio_BufferSoundCreate(s_buffer, kBufferS16, s_track.rate, 0, int(bytes),
                                      s_track.channels == 1 ? kMono : kStereo);
    if (s_sound >= 0) return true;
    FreeIBuffer(s_buffer);
    s_buffer = -1;
    return false;
}

}  // namespace

bool VideoSound_Decode(const char* path, VideoSoundTrack* out)
{
    *out = VideoSoundTrack{};
    Decoder d;
    av_max_alloc(kLargestFFmpegBlock);
    if (path == nullptr || avformat_open_input(&d.format, path, nullptr, nullptr) < 0) return false;
    // The container's header usually says all the decoder needs; the costlier probe of
    // the packets runs only when it does not.
    int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0 || d.format->streams[stream]->codecpar->sample_rate <= 0 ||
        d.format->streams[stream]->codecpar->ch_layout.nb_channels <= 0) {
        if (avformat_find_stream_info(d.format, nullptr) < 0) return false;
        stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (stream < 0) return false;
    const AVCodecParameters* par = d.format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) return false;
    d.codec = avcodec_alloc_context3(codec);
    if (d.codec == nullptr || avcodec_parameters_to_context(d.codec, par) < 0 || avcodec_open2(d.codec, codec, nullptr) < 0)
        return false;
    AVChannelLayout in{}, target{};
    if (d.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, d.codec->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &d.codec->ch_layout) < 0)
        return false;
    // Below the mixer's lowest rate a track would be stretched many times over (a tiny
    // file claiming 1 Hz would become minutes at 48 kHz): such a track is not played.
    if (d.codec->sample_rate < kLowestRate) {
        dbg_csol->Output("Video sound of %s at %d Hz is below %d Hz and is not played\n", path, d.codec->sample_rate,
                         kLowestRate);
        av_channel_layout_uninit(&in);
        return false;
    }
    if (d.codec->sample_rate > kHighestSourceRate) {
        dbg_csol->Output("Video sound of %s at %d Hz is above %d Hz and is not played\n", path, d.codec->sample_rate,
                         kHighestSourceRate);
        av_channel_layout_uninit(&in);
        return false;
    }
    out->channels = in.nb_channels == 1 ? 1 : 2;
    out->rate = std::min(d.codec->sample_rate, kHighestRate);
    av_channel_layout_default(&target, out->channels);
    const int made = swr_alloc_set_opts2(&d.swr, &target, AV_SAMPLE_FMT_S16, out->rate, &in, d.codec->sample_fmt,
                                         d.codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&target);
    if (made < 0 || swr_init(d.swr) < 0) return false;
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (d.packet == nullptr || d.frame == nullptr) return false;

    const size_t maxFrames = size_t(kMaxSoundSeconds * out->rate);
    bool room = true, drained = false;
    while (room) {
        const int got = avcodec_receive_frame(d.codec, d.frame);
        if (got == 0) {
            room = Append(d, d.frame->extended_data, d.frame->nb_samples, maxFrames, out);
            av_frame_unref(d.frame);
            continue;
        }
        if (got != AVERROR(EAGAIN) || drained) break;
        if (av_read_frame(d.format, d.packet) < 0) {
            avcodec_send_packet(d.codec, nullptr);
            drained = true;
            continue;
        }
        // A damaged packet is dropped; the decoder picks up at the next one.
        if (d.packet->stream_index == stream) avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
    }
    if (room) Append(d, nullptr, 0, maxFrames, out);
    else dbg_csol->Output("Video sound of %s is cut at %.0f seconds\n", path, kMaxSoundSeconds);
    if (out->samples.empty()) *out = VideoSoundTrack{};
    return !out->samples.empty();
}

void VideoSound_Open(const char* path)
{
    VideoSound_Close();
    VideoSound_Decode(path, &s_track);
}

void VideoSound_Play(double seconds, double volume)
{
    s_volume = volume;
    if (!AudioUp() || s_track.samples.empty() || !MakeSound()) return;
    if (VoiceAlive()) Audio_SoundStop(s_voice);
    const double length = double(s_track.samples.size() / size_t(s_track.channels)) / s_track.rate;
    s_voice = -1;
    s_paused = false;
    if (seconds >= length) return;                // past the sound's end: silence until a seek back
    QFAL_PlaybackProperties request = Audio_PlaybackPropsCreate();
    request.sound = s_sound;
    request.gain = Audio_ClampGain(volume);
    request.offset = std::max(seconds, 0.0);
    s_voice = Audio_SoundPlay(request);
}

void VideoSound_Pause()
{
    s_paused = true;
    if (AudioUp() && VoiceAlive()) Audio_SoundPause(s_voice);
}

void VideoSound_Resume()
{
    s_paused = false;
    if (AudioUp() && VoiceAlive()) Audio_SoundResume(s_voice);
}

void VideoSound_Seek(double seconds)
{
    if (!AudioUp() || s_sound < 0) return;
    if (VoiceAlive()) {
        Audio_SoundSetPlaybackPosition(s_voice, float(std::max(seconds, 0.0)));
        return;
    }
    // The voice ended with the sound: a seek back plays it again from there.
    const bool paused = s_paused;
    VideoSound_Play(seconds, s_volume);
    if (paused) VideoSound_Pause();
}

void VideoSound_SetVolume(double volume)
{
    s_volume = volume;
    if (AudioUp() && VoiceAlive()) Audio_SoundSetGain(s_voice, float(Audio_ClampGain(volume)), 0);
}

void VideoSound_Close()
{
    // Freeing the buffer sound stops its voice.
    if (AudioUp() && s_sound >= 0) Audio_BufferSoundFree(s_sound);
    if (s_buffer >= 0 && GetIBuffer(s_buffer) != nullptr) FreeIBuffer(s_buffer);
    s_buffer = s_sound = s_voice = -1;
    s_paused = false;
    s_track = VideoSoundTrack{};
}

const VideoSoundTrack& VideoSound_Track() { return s_track; }
int32_t VideoSound_Voice() { return s_voice; }
