// Video playback built-ins (see video.h).
#include "platform/video.h"

#include "builtins/registration_rows.h"

void InitVideoFunctions()
{
    static constexpr BuiltinRow kRows[] = {
        {"video_open", nullptr, 1},         {"video_close", nullptr, 0},        {"video_draw", nullptr, 0},
        {"video_set_volume", nullptr, 1},   {"video_pause", nullptr, 0},        {"video_resume", nullptr, 0},
        {"video_enable_loop", nullptr, 1},  {"video_seek_to", nullptr, 1},      {"video_get_duration", nullptr, 0},
        {"video_get_position", nullptr, 0}, {"video_get_status", nullptr, 0},   {"video_get_format", nullptr, 0},
        {"video_is_looping", nullptr, 0},   {"video_get_volume", nullptr, 0},
    };
    RegisterRows(kRows);
}
