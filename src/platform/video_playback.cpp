// Video playback over FFmpeg (see video_playback.h).
#include "platform/video_playback.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/async_events.h"
#include "data/ds_tables.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "platform/video_sound.h"

namespace {

int64_t SteadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t (*s_clock)() = SteadyMicros;

// A frame whose time is within this of the clock counts as due (timestamps are rounded).
constexpr double kTimeSlack = 1e-6;
// The largest surface side; a larger picture is never decoded (nor its size multiplied).
constexpr int kMaxPictureSide = 8192;

class VideoPlayback {
public:
    ~VideoPlayback() { Release(); }

    // Opens the container and the first video stream's decoder; false when the file
    // cannot be played (the player then never becomes ready).
    bool Open(const std::string& path)
    {
        // Failures are reported by our own lines; FFmpeg's would only repeat them.
        av_log_set_level(AV_LOG_FATAL);
        av_max_alloc(kLargestFFmpegBlock);
        if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(m_format, nullptr) < 0) return false;
        m_opened = true;
        m_hasSound = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
        const int stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) return true;              // ready, but with no picture to show
        const AVStream* s = m_format->streams[stream];
        const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
        if (codec == nullptr || s->codecpar->width <= 0 || s->codecpar->height <= 0) return true;
        if (s->codecpar->width > kMaxPictureSide || s->codecpar->height > kMaxPictureSide) {
            dbg_csol->Output("Video picture %d x %d is larger than a surface can be (%d a side)\n", s->codecpar->width,
                             s->codecpar->height, kMaxPictureSide);
            return true;
        }
        m_codec = avcodec_alloc_context3(codec);
        if (m_codec == nullptr || avcodec_parameters_to_context(m_codec, s->codecpar) < 0 ||
            avcodec_open2(m_codec, codec, nullptr) < 0) {
            avcodec_free_context(&m_codec);
            return true;
        }
        m_stream = stream;
        m_timeBase = s->time_base;
        m_startTime = s->start_time != AV_NOPTS_VALUE ? double(s->start_time) * av_q2d(m_timeBase) : 0.0;
        m_width = s->codecpar->width;
        m_height = s->codecpar->height;
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            m_duration = double(m_format->duration) / AV_TIME_BASE;
        else if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            m_duration = double(s->duration) * av_q2d(m_timeBase);
        m_packet = av_packet_alloc();
        m_shown = av_frame_alloc();
        m_next = av_frame_alloc();
        return m_packet != nullptr && m_shown != nullptr && m_next != nullptr;
    }

    bool Opened() const { return m_opened; }
    bool HasPicture() const { return m_stream >= 0; }
    bool HasSound() const { return m_hasSound; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    double Duration() const { return m_duration; }

    // ------------------------------------------------------------ the clock

    double Position() const
    {
        double t = m_base;
        if (m_running) t += double(s_clock() - m_clockStart) / 1e6;
        return m_duration > 0.0 ? std::min(t, m_duration) : t;
    }
    double RawPosition() const { return m_running ? m_base + double(s_clock() - m_clockStart) / 1e6 : m_base; }
    void Play()
    {
        if (m_running) return;
        m_clockStart = s_clock();
        m_running = true;
    }
    void Pause()
    {
        if (!m_running) return;
        m_base = RawPosition();
        m_running = false;
    }
    void SeekTo(double seconds)
    {
        m_base = std::max(seconds, 0.0);
        m_clockStart = s_clock();
        if (m_stream < 0) return;
        const int64_t ts = int64_t((m_base + m_startTime) / av_q2d(m_timeBase));
        av_seek_frame(m_format, m_stream, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_codec);
        ForgetFrames();
    }

    // Whether the stream ran out and the clock is past its last frame (for files whose
    // container gives no duration).
    bool PastLastFrame()
    {
        if (m_stream < 0 || !m_eof || m_haveNext) return false;
        const double frame = m_codec->framerate.num > 0 ? av_q2d(av_inv_q(m_codec->framerate)) : 0.04;
        return RawPosition() >= m_shownTime + frame;
    }

    // ------------------------------------------------------------ frames

    // Packed RGBA of the frame due at the clock's time into the buffer, at most size
    // bytes; false when there is no new frame for that time (none yet, or the one
    // already handed out: the caller's surface keeps it).
    bool WriteFrame(uint8_t* buffer, int size)
    {
        if (m_stream < 0 || !FrameAt(Position()) || m_handedOut) return false;
        const size_t frameBytes = size_t(m_width) * size_t(m_height) * 4;
        m_rgba.resize(frameBytes);
        m_sws = sws_getCachedContext(m_sws, m_shown->width, m_shown->height, AVPixelFormat(m_shown->format), m_width,
                                     m_height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (m_sws == nullptr) return false;
        uint8_t* planes[4] = {m_rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {m_width * 4, 0, 0, 0};
        if (sws_scale(m_sws, m_shown->data, m_shown->linesize, 0, m_shown->height, planes, strides) <= 0) return false;
        // Whole rows only, and never past the caller's buffer.
        const int rows = std::min(m_height, std::max(size, 0) / (m_width * 4));
        std::memcpy(buffer, m_rgba.data(), size_t(rows) * size_t(m_width) * 4);
        m_handedOut = true;
        return rows > 0;
    }

private:
    void ForgetFrames()
    {
        av_frame_unref(m_shown);
        av_frame_unref(m_next);
        m_haveShown = m_haveNext = false;
        m_handedOut = false;
        m_eof = m_drained = false;
    }

    double FrameTime(const AVFrame* f) const
    {
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * av_q2d(m_timeBase) - m_startTime;
    }

    // The next decoded frame of the stream into 'into'; false at its end or on an error
    // the decoder cannot get past.
    bool DecodeNext(AVFrame* into)
    {
        for (;;) {
            const int got = avcodec_receive_frame(m_codec, into);
            if (got == 0) return true;
            if (got != AVERROR(EAGAIN) || m_drained) {
                m_eof = true;
                return false;
            }
            if (av_read_frame(m_format, m_packet) < 0) {
                avcodec_send_packet(m_codec, nullptr);
                m_drained = true;
                continue;
            }
            // A damaged packet is dropped; the decoder picks up at the next one.
            if (m_packet->stream_index == m_stream) avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
        }
    }

    // Moves to the last frame at or before t; false when there is none yet.
    bool FrameAt(double t)
    {
        if (m_haveShown && t + kTimeSlack < m_shownTime) SeekTo(t);
        for (;;) {
            if (!m_haveNext) {
                if (m_eof || !DecodeNext(m_next)) break;
                m_haveNext = true;
                m_nextTime = FrameTime(m_next);
            }
            if (m_nextTime > t + kTimeSlack && m_haveShown) break;
            // The first frame shows from time zero even when its stamp is a little later.
            if (m_nextTime > t + kTimeSlack && t > kTimeSlack) break;
            std::swap(m_shown, m_next);
            m_shownTime = m_nextTime;
            m_haveShown = true;
            m_handedOut = false;
            m_haveNext = false;
            av_frame_unref(m_next);
        }
        return m_haveShown;
    }

    void Release()
    {
        sws_freeContext(m_sws);
        av_frame_free(&m_shown);
        av_frame_free(&m_next);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwsContext* m_sws = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_shown = nullptr;                   // the frame on show
    AVFrame* m_next = nullptr;                    // decoded ahead, not yet due
    bool m_haveShown = false, m_haveNext = false;
    bool m_handedOut = false;                     // the frame on show was copied out already
    double m_shownTime = 0.0, m_nextTime = 0.0;   // seconds from the stream's start
    bool m_eof = false;                           // the decoder gave its last frame
    bool m_drained = false;                       // the end of the file was sent to the decoder
    bool m_opened = false;
    bool m_hasSound = false;                      // the file has an audio stream
    int m_stream = -1;
    AVRational m_timeBase{1, 1};
    double m_startTime = 0.0;                     // seconds of the stream's first stamp
    int m_width = 0, m_height = 0;
    double m_duration = 0.0;                      // seconds; 0 when the container does not say
    std::vector<uint8_t> m_rgba;                  // the converted frame
    double m_base = 0.0;                          // clock seconds at m_clockStart
    int64_t m_clockStart = 0;
    bool m_running = false;
};

VideoPlayback* mVideo = nullptr;
bool doneAdd = false;
bool looping = false;
int32_t lastVideoW = -1, lastVideoH = -1;
double volume = 1.0;
bool s_statusReported = false;                    // the failed item's status was logged

void PostVideoEvent(const char* type)
{
    const DsMapEntry entries[] = {{"type", 0.0, type}};
    CreateAsynEventWithDSMap(CreateDsMap(1, entries), EVENT_ASYNC_VIDEO);
}

bool Reachable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// The item became ready: the picture's size, play, and "video_start".
void ItemBecameReady()
{
    doneAdd = true;
    if (!mVideo->HasPicture()) return;
    lastVideoW = mVideo->Width();
    lastVideoH = mVideo->Height();
    dbg_csol->Output("Ready to play, adding output to item\n");
    mVideo->Play();
    VideoSound_Play(mVideo->Position(), volume);
    VideoToSurfaceStatus = 0;
    video_status = 2;
    PostVideoEvent("video_start");
}

}  // namespace

int32_t video_status = 0;
int32_t VideoToSurfaceStatus = -2;

void Video_SetClock(int64_t (*clock)()) { s_clock = clock != nullptr ? clock : SteadyMicros; }

void QFVideoOpen(const char* path)
{
    if (video_status != 0) {
        dbg_csol->Output("Please close video player before attempting to play a new one current status %d\n",
                         video_status);
        return;
    }
    VideoToSurfaceStatus = -2;
    doneAdd = false;
    delete mVideo;
    mVideo = new VideoPlayback();
    // The first reachable of: the bundle's resource, the bundle's "games/" resource, the
    // working directory followed by the name, the name itself (the last goes on regardless).
    const std::string given = path != nullptr ? path : "";
    const std::string bundle = GetBundleResourcesDir();
    const std::string candidates[] = {bundle + given, bundle + "games/" + given,
                                      std::string(g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : "") + given,
                                      given};
    std::string name;
    for (const std::string& candidate : candidates) {
        name = candidate;
        if (Reachable(name)) break;
    }
    if (!Reachable(name))
        dbg_csol->Output("Error reaching video resource %s error:%s\n", name.c_str(), std::strerror(errno));
    s_statusReported = false;
    dbg_csol->Output("playing asset %s\n", name.c_str());
    mVideo->Open(name);
    if (mVideo->HasSound()) VideoSound_Open(name.c_str());
    VideoToSurfaceStatus = 0;
    video_status = 1;
}

void QFVideoClose()
{
    video_status = 0;
    if (mVideo == nullptr) {
        dbg_csol->Output("Video Close called without mVideo being defined, aborting\n");
        return;
    }
    VideoSound_Close();
    delete mVideo;
    mVideo = nullptr;
    doneAdd = false;
    PostVideoEvent("video_end");
}

int QFVideoDraw(uint8_t* buffer, int bufferSize, int, int)
{
    if (mVideo == nullptr) return 0;
    if (!doneAdd) {
        dbg_csol->Output("PlayerItem status %d not allowing us to render\n", mVideo->Opened() ? 0 : 2);
        return 0;
    }
    if (!mVideo->WriteFrame(buffer, bufferSize)) {
        dbg_csol->Output("Failed to retrieve pixelBuffer at time %f with status %d\n", mVideo->Position(), 1);
        return 0;
    }
    return 1;
}

int QFVideoW() { return mVideo != nullptr && doneAdd ? lastVideoW : 0; }
int QFVideoH() { return mVideo != nullptr && doneAdd ? lastVideoH : 0; }
int QFVideoReady() { return mVideo != nullptr ? VideoToSurfaceStatus : -2; }

void QFVideoPause()
{
    if (mVideo == nullptr || video_status == 3) return;
    video_status = 3;
    mVideo->Pause();
    VideoSound_Pause();
}

void QFVideoResume()
{
    if (mVideo == nullptr) return;
    video_status = 2;
    // Before the item is ready the player only remembers to play; readiness starts it.
    if (!doneAdd) return;
    mVideo->Play();
    VideoSound_Resume();
}

void QFVideoEnableLoop(double flag) { looping = flag >= 0.5; }

void QFVideoSeekTo(double ms)
{
    if (mVideo == nullptr) return;
    mVideo->SeekTo(double(int64_t(ms)) / 1000.0);
    VideoSound_Seek(mVideo->Position());
}

double QFVideoGetDuration() { return mVideo != nullptr ? double(float(mVideo->Duration())) * 1000.0 : 0.0; }
double QFVideoGetPosition() { return mVideo != nullptr ? double(float(mVideo->Position())) * 1000.0 : 0.0; }
double QFVideoGetStatus() { return video_status; }
double QFVideoGetFormat() { return 0.0; }
double QFVideoIsLooping() { return looping ? 1.0 : 0.0; }
double QFVideoGetVolume() { return volume; }
void QFVideoSetVolume(double v)
{
    volume = v;
    if (mVideo != nullptr) VideoSound_SetVolume(v);
}

void Video_Poll()
{
    if (mVideo == nullptr || video_status == 0) return;
    if (!doneAdd) {
        if (mVideo->Opened()) ItemBecameReady();
        else if (!s_statusReported) {
            // The item failed (status 2); its observer reports that once.
            s_statusReported = true;
            dbg_csol->Output("Observer called with playeritem status %d\n", 2);
        }
        return;
    }
    if (!mVideo->HasPicture()) return;
    const double duration = mVideo->Duration();
    const bool ended = duration > 0.0 ? mVideo->RawPosition() >= duration : mVideo->PastLastFrame();
    if (!ended) return;
    if (looping) {
        mVideo->SeekTo(0.0);
        VideoSound_Seek(0.0);
        return;
    }
    VideoToSurfaceStatus = -2;
    QFVideoClose();
}

void Video_Shutdown()
{
    VideoSound_Close();
    delete mVideo;
    mVideo = nullptr;
    doneAdd = false;
    video_status = 0;
    VideoToSurfaceStatus = -2;
}
