// Video playback on Mesa: clips made at test time by the ffmpeg tool from its test
// pattern, played on a clock the test steps; each frame "video_draw" puts in its surface
// is read back and compared with the frame the ffmpeg tool decodes for that time, and the
// sound track's samples with the tool's decoding of it. Also
// the states, seeking, looping, the start and end events, and the answers without a
// video or with a file that does not play.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "builtins/buffer_surfaces.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/async_events.h"
#include "data/buffer_manager.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "draw/surfaces.h"
#include "gfx/batch_gl_context.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "platform/video.h"
#include "platform/video_playback.h"
#include "platform/video_sound.h"
#include "support/gc_support.h"
#include "support/temp_folder.h"

namespace {

constexpr int kW = 64, kH = 48, kFps = 10, kSeconds = 2;

int64_t s_now = 0;                                // the player's clock, microseconds
int64_t TestClock() { return s_now; }
void At(double seconds) { s_now = int64_t(seconds * 1e6); }

// The "type" of every video event queued since the last call, taken off the request list.
std::vector<std::string> TakeVideoEvents()
{
    std::vector<std::string> events;
    HTTP_REQ_CONTEXT* head = g_pHttpHead;
    g_pHttpHead = nullptr;
    for (HTTP_REQ_CONTEXT* record = head; record != nullptr;) {
        HTTP_REQ_CONTEXT* next = record->m_pNext;
        auto* payload = static_cast<SAsyncEventPayload*>(record->m_pUserData);
        if (CDS_Map* map = payload != nullptr ? GetDsMap(payload->m_map) : nullptr) {
            RValue key;
            QFSetString(&key, "type");
            if (payload->m_event == EVENT_ASYNC_VIDEO)
                if (MapStore* type = map->Find(&key)) events.emplace_back(QFGetString(&type->v, 0));
            FREE_RValue(&key);
        }
        record->m_pNext = nullptr;
        HttpDestroyRequest(record);
        record = next;
    }
    return events;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Drawn {
    double status = -99;
    int32_t surface = -99, second = -99;
};

Drawn Draw()
{
    RValue result;
    SetUndefined(&result);
    F_video_draw(result, nullptr, nullptr, 0, nullptr);
    Drawn d;
    if (result.Kind() == VALUE_ARRAY && result.pArray != nullptr && result.pArray->length == 3) {
        const RValue* a = result.pArray->m_Array;
        d.status = a[0].Kind() == VALUE_REAL ? a[0].val : -99;
        d.surface = a[1].Kind() == VALUE_REF && RefType(a[1]) == REF_SURFACE ? RefIndex(a[1]) : -99;
        d.second = a[2].Kind() == VALUE_REF && RefType(a[2]) == REF_SURFACE ? RefIndex(a[2]) : -99;
    }
    FREE_RValue(&result);
    return d;
}

void Open(const std::string& path)
{
    RValue name, result;
    SetUndefined(&result);
    QFSetString(&name, path.c_str());
    F_video_open(result, nullptr, nullptr, 1, &name);
    FREE_RValue(&name);
    FREE_RValue(&result);
}

std::vector<uint8_t> SurfacePixels(int32_t surface)
{
    const int buffer = CreateBuffer(1, eBuffer_Format_Grow, 1);
    BufferGetSurface(GetIBuffer(buffer), surface);
    IBuffer* b = GetIBuffer(buffer);
    std::vector<uint8_t> pixels(b->m_pData, b->m_pData + b->m_UsedSize);
    FreeIBuffer(buffer);
    return pixels;
}

// Largest difference of one channel; the size mismatch as 999.
int MaxDifference(const std::vector<uint8_t>& a, const uint8_t* b, size_t size)
{
    if (a.size() != size) return 999;
    int most = 0;
    for (size_t i = 0; i < size; ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

class VideoPlayback : public GLBatch {
protected:
    static void SetUpTestSuite()
    {
        GLBatch::SetUpTestSuite();
        s_folder = ProcessTempFolder("video");
        s_haveTool = RunQuietly("ffmpeg -version");
    }
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        if (!s_haveTool) GTEST_SKIP() << "the ffmpeg tool is not installed (scripts/setup-deps.sh)";
        GetOpenGLInfo();
        InitTextureResources();
        initRenderBufferStack();
        MakeGlobalRoot();                         // draw results are arrays the collector owns
        Video_SetClock(TestClock);
        At(0);
        TakeVideoEvents();
    }
    void TearDown() override
    {
        if (Skip().empty() && s_haveTool) {
            if (video_status != 0) QFVideoClose();
            QFVideoEnableLoop(0);
            Video_ResetSurface();
            Video_SetClock(nullptr);
            TakeVideoEvents();
            GR_Surface_FreeAll();
            FreeTextureResources();
            FreeEveryObject();
        }
        GLBatch::TearDown();
    }

    // A clip of the ffmpeg tool's test pattern in the given codec, and the RGBA frames the
    // tool decodes from it.
    static std::string MakeClip(const std::string& name, const std::string& codec, std::vector<uint8_t>* frames)
    {
        const std::string path = s_folder + "/" + name;
        const std::string raw = path + ".rgba";
        if (!std::filesystem::exists(path)) {
            const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(kW) + "x" +
                                     std::to_string(kH) + ":rate=" + std::to_string(kFps) +
                                     ":duration=" + std::to_string(kSeconds) + " " + codec + " " + path;
            EXPECT_TRUE(RunQuietly(make)) << make;
            EXPECT_TRUE(RunQuietly("ffmpeg -v error -y -i " + path + " -f rawvideo -pix_fmt rgba " + raw));
        }
        *frames = ReadFileBytes(raw);
        return path;
    }

    static std::string s_folder;
    static bool s_haveTool;
};

std::string VideoPlayback::s_folder;
bool VideoPlayback::s_haveTool = false;

TEST_F(VideoPlayback, NothingOpenAnswersMinusTwo)
{
    const Drawn d = Draw();
    EXPECT_EQ(d.status, -2);
    EXPECT_EQ(d.surface, -1);
    EXPECT_EQ(d.second, -1);
    EXPECT_EQ(QFVideoGetStatus(), 0);
    EXPECT_EQ(QFVideoGetDuration(), 0);
    EXPECT_EQ(QFVideoGetPosition(), 0);
    QFVideoResume();                              // nothing open: nothing happens
    EXPECT_EQ(QFVideoGetStatus(), 0);
    QFVideoClose();                               // only logs
    EXPECT_TRUE(TakeVideoEvents().empty());
}

// Every frame of each clip at its own time, through the surface and back.
TEST_F(VideoPlayback, FramesAtTheirTimesEqualTheToolsDecoding)
{
    const struct {
        const char* name;
        const char* codec;
        int tolerance;                            // our colour conversion beside the tool's
    } clips[] = {
        {"lossless.mkv", "-c:v ffv1 -pix_fmt bgr0", 0},
        {"mpeg4.mp4", "-c:v mpeg4 -q:v 2 -pix_fmt yuv420p", 6},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        std::vector<uint8_t> frames;
        const std::string path = MakeClip(clip.name, clip.codec, &frames);
        const size_t frameBytes = size_t(kW) * kH * 4;
        ASSERT_EQ(frames.size(), frameBytes * kFps * kSeconds);

        At(0);
        Open(path);
        EXPECT_EQ(QFVideoGetStatus(), 1);
        // Before the item is ready: the 1 x 1 surface is made, nothing is copied.
        Drawn d = Draw();
        EXPECT_EQ(d.status, -1);
        EXPECT_EQ(d.surface, -1);
        Video_Poll();
        EXPECT_EQ(QFVideoGetStatus(), 2);
        EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"});
        EXPECT_NEAR(QFVideoGetDuration(), 2000.0, 1.0);

        for (int i = 0; i < kFps * kSeconds; ++i) {
            SCOPED_TRACE(i);
            // Just after a frame's time: that frame.
            At(double(i) / kFps + 0.001);
            d = Draw();
            ASSERT_EQ(d.status, 0);
            ASSERT_EQ(d.second, -1);
            ASSERT_EQ(GR_Surface_Get_Width(d.surface), kW);
            ASSERT_EQ(GR_Surface_Get_Height(d.surface), kH);
            EXPECT_LE(MaxDifference(SurfacePixels(d.surface), frames.data() + size_t(i) * frameBytes, frameBytes),
                      clip.tolerance);
            // Just before the next one's: no new frame, so -1, and the surface keeps this one.
            At(double(i + 1) / kFps - 0.002);
            TErrStreamConsole log;
            tagIConsole* before = dbg_csol;
            dbg_csol = &log;
            const Drawn again = Draw();
            dbg_csol = before;
            EXPECT_EQ(again.status, -1);
            EXPECT_EQ(again.surface, -1);
            EXPECT_EQ(again.second, -1);
            EXPECT_EQ(Occurrences(log.Text(), "Failed to retrieve pixelBuffer at time "), 1u) << log.Text();
            EXPECT_LE(MaxDifference(SurfacePixels(d.surface), frames.data() + size_t(i) * frameBytes, frameBytes),
                      clip.tolerance);
        }
        At(kSeconds + 0.01);
        Video_Poll();
        EXPECT_EQ(QFVideoGetStatus(), 0);
        EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"});
        EXPECT_EQ(Draw().status, -2);
    }
}

TEST_F(VideoPlayback, PauseSeekAndLoop)
{
    std::vector<uint8_t> frames;
    const std::string path = MakeClip("lossless.mkv", "-c:v ffv1 -pix_fmt bgr0", &frames);
    const size_t frameBytes = size_t(kW) * kH * 4;
    ASSERT_EQ(frames.size(), frameBytes * kFps * kSeconds);
    auto showsFrame = [&](int i) {
        const Drawn d = Draw();
        return d.status == 0 && MaxDifference(SurfacePixels(d.surface), frames.data() + size_t(i) * frameBytes,
                                              frameBytes) == 0;
    };
    Open(path);
    Open(path);                                   // refused while one is open
    Video_Poll();
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"});

    At(0.35);
    EXPECT_TRUE(showsFrame(3));
    QFVideoPause();
    QFVideoPause();
    EXPECT_EQ(QFVideoGetStatus(), 3);
    At(1.25);                                     // the clock stands while paused
    EXPECT_NEAR(QFVideoGetPosition(), 350.0, 0.01);
    const Drawn paused = Draw();
    EXPECT_EQ(paused.status, 0);
    EXPECT_GE(paused.surface, 0);
    QFVideoResume();
    EXPECT_EQ(QFVideoGetStatus(), 2);
    At(1.35);
    EXPECT_TRUE(showsFrame(4));

    QFVideoSeekTo(1500);
    EXPECT_NEAR(QFVideoGetPosition(), 1500.0, 0.01);
    EXPECT_TRUE(showsFrame(15));
    QFVideoSeekTo(300);                           // back past the frame on show
    EXPECT_TRUE(showsFrame(3));

    // Looping: the end goes back to the start with no event.
    QFVideoEnableLoop(1);
    EXPECT_EQ(QFVideoIsLooping(), 1);
    At(1.35 + 1.75);
    Video_Poll();
    EXPECT_EQ(QFVideoGetStatus(), 2);
    EXPECT_NEAR(QFVideoGetPosition(), 0.0, 0.01);
    EXPECT_TRUE(showsFrame(0));
    EXPECT_TRUE(TakeVideoEvents().empty());

    QFVideoSetVolume(0.25);
    EXPECT_EQ(QFVideoGetVolume(), 0.25);
    EXPECT_EQ(QFVideoGetFormat(), 0);
    QFVideoClose();
    QFVideoClose();                               // the second only logs
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"});
}

// A file that is no video still "opens"; it never becomes ready, draws -1 and says
// once that its item failed.
TEST_F(VideoPlayback, FileThatDoesNotPlayNeverStarts)
{
    const std::string path = s_folder + "/not_a_video.mp4";
    std::ofstream(path) << "this is text, not a video";
    for (const std::string& name : {path, s_folder + "/missing.mp4"}) {
        SCOPED_TRACE(name);
        TErrStreamConsole log;
        tagIConsole* before = dbg_csol;
        dbg_csol = &log;
        Open(name);
        EXPECT_EQ(QFVideoGetStatus(), 1);
        Video_Poll();
        At(0.5);
        Video_Poll();
        Video_Poll();
        dbg_csol = before;
        EXPECT_EQ(Occurrences(log.Text(), "Observer called with playeritem status 2\n"), 1u) << log.Text();
        EXPECT_EQ(QFVideoGetStatus(), 1);
        EXPECT_EQ(Draw().status, -1);
        EXPECT_EQ(QFVideoW(), 0);
        QFVideoClose();
        EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_end"});
    }
}

// The file is the first that exists of: the name in the bundle's resources, under
// their "games/" folder, the working directory's text followed by the name, the name.
TEST_F(VideoPlayback, FileIsLookedForInTheBundleItsGamesFolderTheWorkingDirectoryThenAsGiven)
{
    namespace fs = std::filesystem;
    const std::string bundle = GetBundleResourcesDir();
    const bool madeBundle = !fs::exists(bundle);
    fs::create_directories(bundle + "video_order");
    fs::create_directories(bundle + "games/video_order");
    const std::string here = s_folder + "/here/";
    fs::create_directories(here + "video_order");
    const std::string oldCwd = fs::current_path();
    fs::current_path(here);
    char* oldWorking = g_pWorkingDirectory;
    std::string working = s_folder + "/wd_";         // no separator of its own: the texts are joined
    g_pWorkingDirectory = working.data();
    const std::string name = "video_order/clip.txt";
    const std::string inBundle = bundle + name, inGames = bundle + "games/" + name, inWorking = working + name,
                      asGiven = here + name;
    fs::create_directories(s_folder + "/wd_video_order");
    const struct {
        std::vector<std::string> present;
        std::string played;
    } cases[] = {
        {{inBundle, inGames, inWorking, asGiven}, inBundle},
        {{inGames, inWorking, asGiven}, inGames},
        {{inWorking, asGiven}, inWorking},
        {{asGiven}, name},
        {{}, name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.played + " of " + std::to_string(c.present.size()));
        for (const std::string& file : {inBundle, inGames, inWorking, asGiven}) fs::remove(file);
        for (const std::string& file : c.present) std::ofstream(file) << "not a video";
        TErrStreamConsole log;
        tagIConsole* before = dbg_csol;
        dbg_csol = &log;
        QFVideoOpen(name.c_str());
        dbg_csol = before;
        const std::string text = log.Text();
        EXPECT_NE(text.find("playing asset " + c.played + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Error reaching video resource ") != std::string::npos, c.present.empty()) << text;
        QFVideoClose();
    }
    for (const std::string& file : {inBundle, inGames, inWorking, asGiven}) fs::remove(file);
    g_pWorkingDirectory = oldWorking;
    fs::current_path(oldCwd);
    fs::remove(bundle + "video_order");
    fs::remove(bundle + "games/video_order");
    fs::remove(bundle + "games");
    if (madeBundle) fs::remove(bundle);
    TakeVideoEvents();
}

// The application ending with a video open releases it without an event.
TEST_F(VideoPlayback, ShutdownReleasesAnOpenVideoQuietly)
{
    std::vector<uint8_t> frames;
    Open(MakeClip("lossless.mkv", "-c:v ffv1 -pix_fmt bgr0", &frames));
    Video_Poll();
    EXPECT_EQ(TakeVideoEvents(), std::vector<std::string>{"video_start"});
    Video_Shutdown();
    EXPECT_EQ(QFVideoGetStatus(), 0);
    EXPECT_EQ(Draw().status, -2);
    EXPECT_TRUE(TakeVideoEvents().empty());
}

// The sound track: decoded as the tool decodes it, then played by the mixer at the
// video's volume, paused, moved and stopped with the picture.
TEST_F(VideoPlayback, SoundTrackIsTheToolsDecodingPlayedAtTheVideosVolume)
{
    const struct {
        const char* name;
        const char* audio;                        // the tool's sound options
        int rate;                                 // what the mixer is given
        int channels;
        int tolerance;                            // our resampler beside the tool's
    } clips[] = {
        {"sound_pcm.mkv", "-c:a pcm_s16le -ar 22050", 22050, 2, 0},
        {"sound_aac.mkv", "-c:a aac -b:a 128k -ar 44100", 44100, 2, 1},
        {"sound_vorbis_mono.mkv", "-c:a libvorbis -ac 1 -ar 32000", 32000, 1, 1},
        {"sound_96k.mkv", "-c:a pcm_s24le -ar 96000", 48000, 2, 1},
    };
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.name);
        const std::string path = s_folder + "/" + clip.name, raw = path + ".s16";
        const std::string make =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=2 -f lavfi -i "
            "\"aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=48000:d=2\" -c:v ffv1 -pix_fmt bgr0 " +
            std::string(clip.audio) + " -shortest " + path;
        ASSERT_TRUE(RunQuietly(make)) << make;
        ASSERT_TRUE(RunQuietly("ffmpeg -v error -y -i " + path + " -vn -f s16le -ac " + std::to_string(clip.channels) + " -ar " +
                               std::to_string(clip.rate) + " " + raw));
        const std::vector<uint8_t> bytes = ReadFileBytes(raw);
        std::vector<int16_t> expected(bytes.size() / 2);
        std::memcpy(expected.data(), bytes.data(), expected.size() * 2);

        VideoSoundTrack track;
        ASSERT_TRUE(VideoSound_Decode(path.c_str(), &track));
        EXPECT_EQ(track.rate, clip.rate);
        EXPECT_EQ(track.channels, clip.channels);
        ASSERT_EQ(track.samples.size(), expected.size());
        int most = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            most = std::max(most, std::abs(int(track.samples[i]) - int(expected[i])));
        EXPECT_LE(most, clip.tolerance);
    }
    VideoSoundTrack none;
    std::vector<uint8_t> frames;
    EXPECT_FALSE(VideoSound_Decode(MakeClip("lossless.mkv", "-c:v ffv1 -pix_fmt bgr0", &frames).c_str(), &none));
    EXPECT_TRUE(none.samples.empty());
    // Below the mixer's lowest rate a track is not played (it would be stretched many times).
    const std::string slow = s_folder + "/sound_4k.wav";
    ASSERT_TRUE(RunQuietly("ffmpeg -v error -y -f lavfi -i sine=frequency=200:sample_rate=4000:duration=1 " + slow));
    EXPECT_FALSE(VideoSound_Decode(slow.c_str(), &none));
    // Nor far above the highest rate a track has: the resampler's set-up for a damaged
    // header's gigahertz alone takes seconds.
    const std::string fast = s_folder + "/sound_1m.wav";
    ASSERT_TRUE(RunQuietly("ffmpeg -v error -y -f lavfi -i sine=frequency=200:sample_rate=1000000:duration=0.1 " + fast));
    EXPECT_FALSE(VideoSound_Decode(fast.c_str(), &none));

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_fNoAudio = false;
    Audio_Init();
    ASSERT_EQ(g_AudioState, 1);
    QFVideoSetVolume(0.5);                        // before the open: the voice starts at it
    Open(s_folder + "/sound_pcm.mkv");
    EXPECT_EQ(VideoSound_Voice(), -1);            // silent until the item is ready
    Video_Poll();
    const int32_t voice = VideoSound_Voice();
    ASSERT_GE(voice, 0);
    EXPECT_TRUE(Audio_SoundIsPlaying(voice));
    EXPECT_FLOAT_EQ(Audio_SoundGetGain(voice), 0.5f);
    QFVideoSetVolume(0.25);
    EXPECT_FLOAT_EQ(Audio_SoundGetGain(voice), 0.25f);
    EXPECT_EQ(QFVideoGetVolume(), 0.25);
    QFVideoPause();
    EXPECT_TRUE(Audio_SoundIsPaused(voice));
    QFVideoSeekTo(1500);
    EXPECT_NEAR(Audio_SoundGetPlaybackPosition(voice), 1.5, 0.01);
    QFVideoResume();
    EXPECT_FALSE(Audio_SoundIsPaused(voice));
    QFVideoClose();
    EXPECT_FALSE(Audio_SoundIsPlaying(voice));
    EXPECT_EQ(VideoSound_Voice(), -1);
    TakeVideoEvents();
    Audio_Quit();
    g_AudioState = 0;
    QFVideoSetVolume(1.0);
}

}  // namespace
