// Video playback built-ins: one video at a time, decoded into frames a script draws.
//
// Not built yet: decoding. The fourteen rows are registered so that games that name
// them load; each reports that it is not available yet.
#pragma once

// Registers the video_* rows in their fixed order (called from InitQuenforFunctions).
void InitVideoFunctions();
