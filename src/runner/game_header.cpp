// The header chunk: both walks' reading of it and what the runtime keeps.
//
// Relies on the command line, the room module and the game timer; the window flags
// other than full screen are applied by the platform layer when it makes the window.
#include "runner/game_header.h"

#include <cstdio>
#include <cstring>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/timing.h"
#include "draw/surfaces.h"
#include "runner/command_line.h"
#include "runner/game_file.h"
#include "runner/input_events.h"
#include "runner/room_main.h"

// Reads one chunk in two passes, each of which runs the same check first so that a refusal at that
// stage leaves every global untouched. The startup pass takes the names, flags and window size;
// the later pass takes the ids, checksums, room order and frame rate. Fields sit at fixed offsets
// and later format versions append more, so reads are gated by version. Text offsets are resolved
// against g_pWADBaseAddress and g_nWADSize, which must therefore be set before either pass.
const char* g_pGameDisplayName = "Made with Tarnwick";
const char* g_pQuenforConfig = "Default";
uint32_t g_GameHeaderFlags = GAME_HEADER_NO_DEBUG;
uint8_t g_DebugBuild = 1;
int32_t g_wadVersion = 0;
uint8_t Game_GUID[16] = {};
int64_t g_FunctionClassification = -1;
uint32_t g_StoreApplicationId = 0;
uint32_t g_DebuggerPort = 6502;
uint32_t g_HeaderCRC = 0;
uint8_t g_HeaderMD5[16] = {};
int64_t g_HeaderBuildTime = 0;
float g_GameSpeed = 0.0f;
bool g_HeaderSandboxed = false;
bool g_IsRunningFromIDE = false;
bool g_HeaderTransparent = false;
int32_t g_InitialScreenSizeX = 800;
int32_t g_InitialScreenSizeY = 480;
uint32_t g_InitialScreenFlags = 2;

namespace {

constexpr int kOldestVersion = 6;
constexpr uint32_t kReservedAfterOrder = 40;      // version 14: skipped between the order and the frame rate
constexpr uint32_t kFlagFullScreen = 0x1;

int32_t S32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The header's own text at a string offset: null for 0, "" when it lies outside.
const char* HeaderString(const uint8_t* chunk, uint32_t at)
{
    const uint32_t offset = ReadU32(chunk + at);
    if (offset == 0) return nullptr;
    return DataString(g_pWADBaseAddress, g_nWADSize, offset);
}

// The result belongs to MemoryManager and must be released with MemoryManager::Free; the size
// counts the terminating zero.
char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// Checks the version and that every field of it lies in the chunk.
bool CheckHeader(const uint8_t* chunk, uint32_t length, int* version)
{
    // The version is byte 1, so two bytes are needed before anything can be judged.
    if (length < 2) {
        GameData_Error("chunk \"GEN8\" of %u bytes has no format version", length);
        return false;
    }
    *version = chunk[1];
    if (*version < kOldestVersion) {
        GameData_Error("chunk \"GEN8\": format version %d is too old (6 or later is read)", *version);
        return false;
    }
    // The fixed fields read for a version all end at or before its room order, so this one length
    // test covers them together with the room count.
    const uint32_t orderAt = Header_RoomOrderOffset(*version);
    if (length < orderAt + 4) {
        GameData_Error("chunk \"GEN8\" of %u bytes is too short for a version-%d header", length, *version);
        return false;
    }
    const uint64_t rooms = ReadU32(chunk + orderAt);
    // Summed in 64 bits because the count comes from the file: 0x40000000 rooms times 4 would wrap
    // to 0 in 32 bits. A version-14 header with 3 rooms needs 128 + 4 + 12 + 44 = 188 bytes.
    uint64_t end = orderAt + 4 + rooms * 4;
    if (*version >= 14) end += kReservedAfterOrder + 4;
    if (end > length) {
        GameData_Error("chunk \"GEN8\" of %u bytes is shorter than its room order of %llu rooms says", length,
                       (unsigned long long)rooms);
        return false;
    }
    for (uint32_t at : {8u, 40u}) {
        if (ReadU32(chunk + at) != 0 && HeaderString(chunk, at) == nullptr) {
            GameData_Error("chunk \"GEN8\": the text at header offset %u lies outside the file", at);
            return false;
        }
    }
    // Tested only from version 10 on, because in versions 8 and 9 offset 100 holds the room count.
    if (*version >= 10 && ReadU32(chunk + 100) != 0 && HeaderString(chunk, 100) == nullptr) {
        GameData_Error("chunk \"GEN8\": the display name lies outside the file");
        return false;
    }
    return true;
}

// Callers must have version 8 or later; in older headers these offsets fall beyond the start of
// the room order. Both passes call it, so the second sets the sizes and flags from the file again.
void ReadWindow(const uint8_t* chunk)
{
    g_InitialScreenSizeX = S32(chunk + 60);
    g_InitialScreenSizeY = S32(chunk + 64);
    g_InitialScreenFlags = ReadU32(chunk + 68);
    // Running in a window overrides the file's full-screen bit, and has to be applied after the
    // flags are loaded.
    if (g_bInAWindow) g_InitialScreenFlags &= ~kFlagFullScreen;
    g_ApplicationWidth = g_InitialScreenSizeX;
    g_ApplicationHeight = g_InitialScreenSizeY;
}

}  // namespace

// The offset grows by the fields each version adds, for example 8 bytes from 11 to 12 for the
// function classification. Versions above 14 share its layout.
uint32_t Header_RoomOrderOffset(int version)
{
    if (version <= 7) return 44;
    if (version <= 9) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

bool Header_LoadStartup(uint8_t* chunk, uint32_t length)
{
    int version = 0;
    if (!CheckHeader(chunk, length, &version)) return false;
    // Points into the caller's image without copying, so the image must outlive its use.
    g_pQFHeader = chunk;
    g_wadVersion = version;
    g_GameHeaderFlags = ReadU32(chunk);
    g_DebugBuild = chunk[0];

    const char* config = HeaderString(chunk, 8);
    g_pQuenforConfig = config != nullptr ? config : "Default";
    // The project name is the one text held as an own copy, so the previous copy is released
    // before a new one is made.
    MemoryManager::Free(g_pGameProjectName);
    const char* project = HeaderString(chunk, 40);
    g_pGameProjectName = CopyText(project != nullptr ? project : "");
    Game_Id = S32(chunk + 20);

    if (version >= 8) {
        const uint32_t flags = ReadU32(chunk + 68);
        g_HeaderSandboxed = (flags & (1u << 12)) != 0;
        // Depends on g_bSteam, which must be settled before this pass.
        g_SteamWorkshop = g_bSteam || g_HeaderSandboxed;
        g_IsRunningFromIDE = (flags & (1u << 16)) != 0;
        g_HeaderTransparent = (flags & (1u << 17)) != 0;
    }
    if (version >= 10) {
        const char* display = HeaderString(chunk, 100);
        // Without a display name the earlier value stays, unlike the configuration, which returns
        // to "Default".
        if (display != nullptr) g_pGameDisplayName = display;
    }
    if (version >= 12) std::memcpy(&g_FunctionClassification, chunk + 112, 8);
    else g_FunctionClassification = -1;
    if (version >= 13) g_StoreApplicationId = ReadU32(chunk + 120);
    if (version >= 14) g_DebuggerPort = ReadU32(chunk + 124);
    if (version >= 8) ReadWindow(chunk);
    g_subFunctionsOption = version > 14 ? 1 : 0;
    return true;
}

bool Header_Load(uint8_t* chunk, uint32_t length)
{
    int version = 0;
    if (!CheckHeader(chunk, length, &version)) return false;
    g_pQFHeader = chunk;
    g_wadVersion = version;
    Game_Id = S32(chunk + 20);
    std::memcpy(Game_GUID, chunk + 24, 16);
    Room_Set_maxid(S32(chunk + 12));
    Room_Set_maxtileid(S32(chunk + 16));
    if (version >= 8) {
        ReadWindow(chunk);
        g_HeaderCRC = ReadU32(chunk + 72);
        std::memcpy(g_HeaderMD5, chunk + 76, 16);
        std::memcpy(&g_HeaderBuildTime, chunk + 92, 8);
        const uint8_t* m = g_HeaderMD5;
        init_csol->Output("crc=%08lx md5=%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x\n",
                          (unsigned long)g_HeaderCRC, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9],
                          m[10], m[11], m[12], m[13], m[14], m[15]);
        const int64_t now = int64_t(std::time(nullptr));
        init_csol->Output("%s", Header_TimeLine("written - ", g_HeaderBuildTime).c_str());
        init_csol->Output("%s", Header_TimeLine("now     - ", now).c_str());
        int64_t diff;
        // The build time can be any 64-bit value from the file, so the subtraction may overflow;
        // the line is then left out.
        if (!__builtin_sub_overflow(now, g_HeaderBuildTime, &diff))
            init_csol->Output("%s", Header_TimeLine("diff    - ", diff).c_str());
    }
    const uint32_t orderAt = Header_RoomOrderOffset(version);
    // The loader gets everything from the room count to the chunk's end. If it refuses, the ids,
    // window and checksum values set above remain changed.
    if (!Room_LoadOrder(chunk + orderAt, length - orderAt)) return false;
    if (version >= 14) {
        const uint32_t rooms = ReadU32(chunk + orderAt);
        float rate;
        // The rate follows the order and the reserved bytes: with 3 rooms it is at 128 + 4 + 12 +
        // 40 = 184. The check has already bounded the count, so this sum cannot wrap. Below
        // version 14 the speed and timer are left alone.
        std::memcpy(&rate, chunk + orderAt + 4 + 4 * rooms + kReservedAfterOrder, 4);
        g_GameSpeed = rate;
        g_GameTimer.SetFrameRate(rate);
    }
    return true;
}

std::string Header_TimeLine(const char* label, int64_t seconds)
{
    const time_t t = time_t(seconds);
    struct tm fields;
    // Fails when the year does not fit the field; the empty string then prints nothing.
    if (gmtime_r(&t, &fields) == nullptr) return std::string();
    char text[128];
    // Prints the raw tm fields, with months from 0 and years from 1900: 0 seconds gives "1/0/70
    // 0:0:0". A difference goes through the same conversion, so 90061 seconds reads "2/0/70
    // 1:1:1".
    std::snprintf(text, sizeof text, "%s%d/%d/%d %d:%d:%d\n", label, fields.tm_mday, fields.tm_mon, fields.tm_year,
                  fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}
