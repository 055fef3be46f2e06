// Video playback built-ins: one video at a time (platform/video_playback.h), its
// frame drawn into a surface that "video_draw" hands back each frame.
#pragma once

class CInstance;
struct RValue;

// Registers the video_* rows in their fixed order (called from InitQuenforFunctions).
void InitVideoFunctions();

// The frame surface and its buffer go back to "none" (the game's end, tests).
void Video_ResetSurface();

void F_video_open(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_video_draw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
