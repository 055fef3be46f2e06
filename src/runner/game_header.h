// The game data file's header chunk ("GEN8"; "GEN7" and "GENL" are older tags for it):
// what the first walk takes to make the window and register the built-ins, what the
// second walk takes for the rooms and the game timer, and what the runtime keeps.
//
// Relies on the command line ("-inawindow"), the room module (id bases, room order)
// and the game timer.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

extern const char* g_pGameDisplayName;            // the name shown to players; "Made with Tarnwick" until loaded
extern const char* g_pQuenforConfig;              // the configuration name; "Default" until loaded
// The header's first word. Bit 0 set: the game was built without debugging; a
// runtime without a game file counts as such a build.
extern uint32_t g_GameHeaderFlags;
constexpr uint32_t GAME_HEADER_NO_DEBUG = 0x1;
extern uint8_t g_DebugBuild;                      // the header's debug flag (byte 0)
extern int32_t g_wadVersion;                      // format version; 0 until a header is read
extern uint8_t Game_GUID[16];
extern int64_t g_FunctionClassification;          // all bits set below version 12
extern uint32_t g_StoreApplicationId;
extern uint32_t g_DebuggerPort;                   // 6502 unless the header says otherwise
extern uint32_t g_HeaderCRC;
extern uint8_t g_HeaderMD5[16];
extern int64_t g_HeaderBuildTime;                 // seconds since 1970, UTC
extern float g_GameSpeed;                         // frames per second from a version-14 header; 0 before
extern bool g_HeaderSandboxed;                    // window flag bit 12: as "-steam"
extern bool g_IsRunningFromIDE;                   // window flag bit 16
extern bool g_HeaderTransparent;                  // window flag bit 17

// Initial window: size and flags (bit 0 full screen). Defaults 800, 480 and 2. The
// header's size is also the application surface's (g_ApplicationWidth, runner/input_events.h).
extern int32_t g_InitialScreenSizeX;
extern int32_t g_InitialScreenSizeY;
extern uint32_t g_InitialScreenFlags;

// Where the room order's count lies in the header of a format version, from the
// chunk's start.
uint32_t Header_RoomOrderOffset(int version);

// First walk: the start-up fields. False (reported, naming the chunk) when the
// header is too short for its version or its version is 5 or below.
bool Header_LoadStartup(uint8_t* chunk, uint32_t length);
// Second walk: ids, window, checksums and build time (logged), the room order and,
// from version 14, the frame rate.
bool Header_Load(uint8_t* chunk, uint32_t length);

// One of the header's time lines, "written - ..." and the like: the UTC calendar fields
// of a time as day of month, month from 0, years since 1900, hours, minutes, seconds.
// Empty when the time has no calendar date.
std::string Header_TimeLine(const char* label, int64_t seconds);
