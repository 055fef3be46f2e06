// Video playback built-ins (see video.h).
#include "platform/video.h"

#include <cstdio>
#include <string>

#include "builtins/buffer_surfaces.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "data/load_save.h"
#include "draw/surfaces.h"
#include "platform/video_playback.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

namespace {

constexpr int kFrameSurfaceFormat = 6;            // RGBA, 8 bits a channel

// Ids of the frame surface and buffer and the size they were made for; -1 none.
double VideoPlayer_surface = -4, VideoPlayer_buffer = -4;
// Neither -4 nor the -1 of a reset can match a real frame size.
double VideoPlayer_w = -4, VideoPlayer_h = -4;

bool FrameSurfaceExists() { return VideoPlayer_surface >= 0 && GR_Surface_Exists(int32_t(VideoPlayer_surface)); }

void DestroyFrameBuffer()
{
    // The id is cleared after the free, so a second call does nothing.
    if (VideoPlayer_buffer >= 0) FreeIBuffer(int32_t(VideoPlayer_buffer));
    VideoPlayer_buffer = -1;
}

// Leaves the stored id as it is; both callers assign a new one afterwards.
void FreeFrameSurface()
{
    if (FrameSurfaceExists()) GR_Surface_Free(int32_t(VideoPlayer_surface), false);
}

// [first, surface, surface -1].
void DrawResult(RValue& result, double first, double surface)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    MakeArrayValue(&result, nullptr);
    RValue items[3];
    SetReal(&items[0], first);
    items[1] = MakeRef(REF_SURFACE, int32_t(surface));
    items[2] = MakeRef(REF_SURFACE, -1);
    for (int i = 2; i >= 0; --i) SET_RValue_Array(&result, &items[i], nullptr, i);
}

// Adapts a playback function to the built-in signature. The function is a template argument, so
// each one gets its own instance, and the script receives 0.
template <void (*Call)()>
void Plain(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Call();
    SetResultReal(result, 0.0);
}

template <void (*Call)(double)>
void WithReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    Call(QFGetReal(p.get(), 0));
    SetResultReal(result, 0.0);
}

template <double (*Ask)()>
void Query(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, Ask());
}

}  // namespace

// Frees before overwriting the ids, because the helpers find what to free through them. A repeated
// call sees -1 and frees nothing.
void Video_ResetSurface()
{
    FreeFrameSurface();
    DestroyFrameBuffer();
    VideoPlayer_surface = VideoPlayer_w = VideoPlayer_h = -1;
}

// Looks in the bundle first and in the save area only if that fails. A name found in neither goes
// to the player unchanged, cut to 1023 characters.
void F_video_open(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    const char* name = QFGetString(p.get(), 0);
    char path[1024];
    // The paths of files that exist (the name mappings alone may fold the case).
    if (!LoadSave::_TryGetBundleFilePath(name, path, sizeof path) &&
        !LoadSave::_TryGetSaveFilePath(name, path, sizeof path)) {
        rel_csol->Output("Unable to find file in bundle or save area, passing to video open as-is (%s)\n", name);
        std::snprintf(path, sizeof path, "%s", name != nullptr ? name : "");
    }
    QFVideoOpen(path);
    SetResultReal(result, 0.0);
}

// Fetches the current frame into a buffer, copies that to the surface and returns the array from
// DrawResult. Surface and buffer are kept between calls and remade only when the frame size
// changes.
void F_video_draw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0.0);
    // In this status no new frame is fetched: the script gets the surface of the last one, or -1
    // if it is gone.
    if (video_status == 3) {
        DrawResult(result, QFVideoReady(), FrameSurfaceExists() ? VideoPlayer_surface : -1);
        return;
    }
    const int ready = QFVideoReady();
    // A nonzero answer drops the surface and buffer and is handed to the script as the first
    // element, with -1 for the surface.
    if (ready != 0) {
        Video_ResetSurface();
        DrawResult(result, ready, -1);
        return;
    }
    // A 1 by 1 placeholder with its 4 bytes, so the steps below have a surface and buffer even
    // while the video reports no size. It also covers a surface that was freed elsewhere.
    if (!FrameSurfaceExists()) {
        VideoPlayer_w = VideoPlayer_h = 1;
        VideoPlayer_surface = GR_Surface_Create(1, 1, -1, kFrameSurfaceFormat);
        DestroyFrameBuffer();
        VideoPlayer_buffer = CreateBuffer(4, eBuffer_Format_Fixed, 1);
    }
    const int w = QFVideoW(), h = QFVideoH();
    // A zero width or height keeps the present pair. A change from 1 by 1 to 1280 by 720 makes a
    // new surface and a buffer of 1280 * 720 * 4 = 3686400 bytes.
    if (w != 0 && h != 0 && (w != VideoPlayer_w || h != VideoPlayer_h)) {
        VideoPlayer_w = w;
        VideoPlayer_h = h;
        FreeFrameSurface();
        DestroyFrameBuffer();
        // The flag is global, so it is turned off just for this surface and then put back for
        // those created later.
        const bool depth = g_createsurfacedepthbuffers;
        g_createsurfacedepthbuffers = false;
        VideoPlayer_surface = GR_Surface_Create(w, h, -1, kFrameSurfaceFormat);
        g_createsurfacedepthbuffers = depth;
        VideoPlayer_buffer = CreateBuffer(w * h * 4, eBuffer_Format_Fixed, 1);
    }
    IBuffer* buffer = GetIBuffer(int(VideoPlayer_buffer));
    // The checks run left to right, so the draw call is reached only with a buffer and a surface.
    // On failure the script gets -1 in all three elements, and the pair stays for the next call.
    if (buffer == nullptr || !FrameSurfaceExists() ||
        QFVideoDraw(buffer->m_pData, int(buffer->m_Size), int(VideoPlayer_w), int(VideoPlayer_h)) == 0) {
        DrawResult(result, -1, -1);
        return;
    }
    BufferSetSurface(buffer, int32_t(VideoPlayer_surface), 0);
    // Readiness is asked again, so the first element tells the state after this frame was drawn.
    DrawResult(result, QFVideoReady(), VideoPlayer_surface);
}

// Gives each template instance a named function for the table below; F_video_close, for example,
// forwards to Plain<QFVideoClose>.
#define TW_VIDEO_BUILTIN(name, body) \
    void name(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { body(r, s, o, c, a); }
TW_VIDEO_BUILTIN(F_video_close, Plain<QFVideoClose>)
TW_VIDEO_BUILTIN(F_video_setVolume, WithReal<QFVideoSetVolume>)
TW_VIDEO_BUILTIN(F_video_pause, Plain<QFVideoPause>)
TW_VIDEO_BUILTIN(F_video_resume, Plain<QFVideoResume>)
TW_VIDEO_BUILTIN(F_video_enable_loop, WithReal<QFVideoEnableLoop>)
TW_VIDEO_BUILTIN(F_video_seek_to, WithReal<QFVideoSeekTo>)
TW_VIDEO_BUILTIN(F_video_get_duration, Query<QFVideoGetDuration>)
TW_VIDEO_BUILTIN(F_video_get_position, Query<QFVideoGetPosition>)
TW_VIDEO_BUILTIN(F_video_get_status, Query<QFVideoGetStatus>)
TW_VIDEO_BUILTIN(F_video_get_format, Query<QFVideoGetFormat>)
TW_VIDEO_BUILTIN(F_video_is_looping, Query<QFVideoIsLooping>)
TW_VIDEO_BUILTIN(F_video_get_volume, Query<QFVideoGetVolume>)
#undef TW_VIDEO_BUILTIN

void InitVideoFunctions()
{
    // The number is the count of arguments the function reads: 1 for video_open and the WithReal
    // ones, 0 for the rest.
    static constexpr BuiltinRow kVideoRows[] = {
        {"video_open", F_video_open, 1},
        {"video_close", F_video_close, 0},
        {"video_draw", F_video_draw, 0},
        {"video_set_volume", F_video_setVolume, 1},
        {"video_pause", F_video_pause, 0},
        {"video_resume", F_video_resume, 0},
        {"video_enable_loop", F_video_enable_loop, 1},
        {"video_seek_to", F_video_seek_to, 1},
        {"video_get_duration", F_video_get_duration, 0},
        {"video_get_position", F_video_get_position, 0},
        {"video_get_status", F_video_get_status, 0},
        {"video_get_format", F_video_get_format, 0},
        {"video_is_looping", F_video_is_looping, 0},
        {"video_get_volume", F_video_get_volume, 0},
    };
    RegisterRows(kVideoRows);
}
