// The command-line tokenizer and switches, and the options file's start-up keys.
//
// Relies on the switches' owners: error display, consoles, the collector, timing.
#include "runner/command_line.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "data/ini_file.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "net/sockets.h"
#include "net/wallpaper.h"
#include "platform/os/console_output.h"
#include "runner/main_loop.h"
#include "runner/start_up.h"
#include "runner/start_up_hooks.h"
#include "script/code_error.h"
#include "script/vm_exec.h"

// Splits a command line into tokens, turns them into switch state held in globals, and fills more
// such globals from the options file. GetNextCmd leaves the token in one shared buffer and adds a
// copy to the argument list, so a caller must use or copy the buffer before it reads another
// token. ProcessCommandLine drives it from left to right and keeps text arguments as owned copies
// through KeepText. Platform_Setup overrides the debug and trace switches when the file has those
// keys, so its order relative to ProcessCommandLine matters. FreeCommandLine gives back the
// argument list and most of the texts.
char g_CmdBuffer[CMD_BUFFER_SIZE];
bool g_CmdTokenTruncated = false;

bool g_bDebugMode = false;
bool g_fTraceScripts = false;
bool g_bExtensionsEnabled = true;
bool g_fUseInterpreter = true;
bool g_bInAWindow = false;
bool g_bMiniDump = false, g_bFullMiniDump = false;
bool g_bOutputDebugString = false;
char* g_pMiniDumpDir = nullptr;
char* g_pExitGame_CMD = nullptr;
char* g_pExitDir = nullptr;
char* g_pQFDebugPath = nullptr;
bool g_bSteam = false;
bool g_SteamWorkshop = false;
bool g_bSoftwareVertexProcessing = false;
bool g_bHardwareMode = false;
bool g_bVanillaGFX = false;
char* g_pProfileDumpFile = nullptr;
int32_t g_ProfileDumpInterval = 0;
bool g_bMultiVB = false, g_bNoVB = false, g_bCompressTextures = false, g_bManualVSync = false, g_bNoDirectInput = false;
bool g_bRunTest = false;
int32_t g_WallpaperDisplayMode = 1;
int32_t g_WallpaperMonitor = 0;

char* g_pAppDisplayName = nullptr;
char* g_pAppCopyright = nullptr;
int32_t g_AppMajorVersion = 0, g_AppMinorVersion = 0, g_AppBuildVersion = 0;
// All four start allowed, so the options file has to refuse an orientation by its key.
int32_t g_DefaultOrient_landscape = 1, g_DefaultOrient_portrait = 1, g_DefaultOrient_landscapeFlipped = 1,
        g_DefaultOrient_portraitFlipped = 1;

namespace {

constexpr uint32_t kDebugOverlayFlags = 0x40000002;
constexpr uint32_t kAudioDebugFlags = 0x40000010;

// The option texts live until the next command line or FreeCommandLine.
char* KeepText(char*& slot, const char* text)
{
    // The old copy is freed before the new one is made, so text must not point into the slot's own
    // string.
    QFStrFree(slot);
    slot = QFStrDup(text);
    return slot;
}

// Frees the copies but keeps the array, which GetNextCmd fills again from index 0.
void ClearArgs()
{
    for (int i = 0; i < g_nArgC && g_pArgV != nullptr; ++i) QFStrFree(g_pArgV[i]);
    g_nArgC = 0;
}

// strtol takes the leading number and ignores the rest: "12ms" gives 12, and text without a
// number, such as an empty argument, gives 0.
int32_t Decimal(const char* text) { return int32_t(std::strtol(text, nullptr, 10)); }

// "True", "False" or a number; a missing key keeps the earlier value.
void ReadOrientation(IniFile* options, const char* key, int32_t& value)
{
    const IniFile::Key* entry = options->GetKey("Mac", key);
    if (entry == nullptr) return;
    // The two words match in this exact case only. Other text goes through Decimal, so "1" and
    // "-3" allow the orientation while "0" or a word without a number refuses it.
    if (entry->value == "True") value = 1;
    else if (entry->value == "False") value = 0;
    else value = Decimal(entry->value.c_str()) != 0 ? 1 : 0;
}

}  // namespace

// Skips blanks (bytes up to 32), then copies up to the next blank outside quotes. Called at 5 on
// -game "my quest" -debug, it leaves my quest in the buffer and returns 16, the blank after the
// closing quote. When no token is left the buffer is empty and the argument list is unchanged.
int GetNextCmd(int position, const char* text)
{
    g_CmdBuffer[0] = '\0';
    g_CmdTokenTruncated = false;
    if (text == nullptr || position < 0 || text[position] == '\0') return position;
    while (text[position] != '\0' && uint8_t(text[position]) <= 32) ++position;
    if (text[position] == '\0') return position;

    bool quoted = false;
    int length = 0;
    for (; text[position] != '\0'; ++position) {
        // The unsigned byte keeps UTF-8 text out of the blank test: as a signed char, 0xC3 would
        // be negative and end the token.
        const uint8_t c = uint8_t(text[position]);
        if (c <= 32 && !quoted) break;
        // A quote toggles the state and is dropped wherever it stands, so ab"c d"e reads as abc
        // de. Without a closing quote the token runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // A longer token keeps its head and is read to its end all the same.
        if (length < CMD_BUFFER_SIZE - 1) g_CmdBuffer[length++] = char(c);
        else g_CmdTokenTruncated = true;
    }
    g_CmdBuffer[length] = '\0';
    if (g_pArgV == nullptr)
        g_pArgV = static_cast<char**>(MemoryManager::Alloc(MAX_ARGS * sizeof(char*), __FILE__, __LINE__, true));
    // Past the hundredth token the list stops growing, but the buffer still holds the token, so
    // later switches keep working.
    if (g_nArgC < MAX_ARGS) g_pArgV[g_nArgC++] = QFStrDup(g_CmdBuffer);
    return position;
}

// A token that matches no switch is passed over without a message, though it stays in the argument
// list. A switch with an argument takes the next token whatever it looks like: "-game -debug"
// names the game "-debug".
void ProcessCommandLine(const char* text)
{
    rel_csol->Output("\n***************************************\n *     Tarnwick v%d.%d.%d.%d    *\n"
                     "***************************************\n",
                     2026, 0, 0, 32908);
    // Only these go back to their defaults. The other switches, "-trace" and "-headless" among
    // them, keep what an earlier command line set.
    g_bDebugMode = false;
    g_bExtensionsEnabled = true;
    g_IO_Record = false;
    g_IO_Playback = false;
    g_fUseInterpreter = true;
    g_fNoAudio = false;
    g_bInAWindow = false;
    GraphicsPerf::ms_DisplayFlags = 0;
    // A null text still gets the reset above, but the previous argument list stays.
    if (text == nullptr) return;
    ClearArgs();

    int at = 0;
    // The next token as a switch's argument: empty at the end of the text.
    auto argument = [&]() -> const char* {
        at = GetNextCmd(at, text);
        return g_CmdBuffer;
    };
    for (;;) {
        while (text[at] != '\0' && uint8_t(text[at]) <= 32) ++at;
        // The loop ends on the end of the text and not on an empty buffer, because a quoted empty
        // token leaves the buffer empty too.
        if (text[at] == '\0') break;
        at = GetNextCmd(at, text);
        // Points at the shared buffer, which argument() overwrites, so no comparison may follow a
        // call of it. The else-if chain keeps to that, since a matched branch is the last one
        // tried.
        const char* sw = g_CmdBuffer;
        auto is = [&](const char* name) { return std::strcmp(sw, name) == 0; };
        if (is("-debug")) {
            // Order matters here: with no name set beforehand, "-debug -game x" turns debug mode
            // on and "-game x -debug" leaves it off.
            if (g_pGameName == nullptr) {
                g_bDebugMode = true;
                GraphicsPerf::ms_DisplayFlags = kDebugOverlayFlags;
                GraphicsPerf::ms_MinimisedFlags = kDebugOverlayFlags;
            }
        } else if (is("-trace")) {
            g_fTraceScripts = true;
        } else if (is("-vmtrace")) {
            g_fVMTrace = true;
        } else if (is("-ext")) {
            g_bExtensionsEnabled = false;
        } else if (is("-noerrors")) {
            option_displayerrors = false;
        } else if (is("-oldexec")) {
            g_fUseInterpreter = false;
        } else if (is("-noaudio")) {
            g_fNoAudio = true;
        } else if (is("-inawindow")) {
            g_bInAWindow = true;
        } else if (is("-minidump")) {
            g_bMiniDump = true;
        } else if (is("-fullminidump")) {
            g_bFullMiniDump = true;
        } else if (is("-outputdebugstring")) {
            g_bOutputDebugString = true;
            g_OutputDebugOutput = true;
        } else if (is("-minidumpdir")) {
            KeepText(g_pMiniDumpDir, argument());
        } else if (is("-game")) {
            KeepText(g_pGameName, argument());
        } else if (is("-exit")) {
            KeepText(g_pExitGame_CMD, argument());
        } else if (is("-dir")) {
            KeepText(g_pExitDir, argument());
        } else if (is("-qfdebugpath")) {
            KeepText(g_pQFDebugPath, argument());
        } else if (is("-record")) {
            KeepText(g_pIO_RecordFileName, argument());
            g_IO_Record = true;
        } else if (is("-playback")) {
            KeepText(g_pIO_RecordFileName, argument());      // one file name serves both
            g_IO_Playback = true;
        } else if (is("-steam")) {
            g_bSteam = true;
            g_SteamWorkshop = true;
        } else if (is("-software")) {
            g_bSoftwareVertexProcessing = true;
        } else if (is("-intel")) {
            g_bManualClear = true;                // the graphics layer clears by drawing
            g_bHardwareMode = true;
        } else if (is("-audiodebug")) {
            // Adds its bits where "-debug" assigns: "-debug -audiodebug" ends with 0x40000012, the
            // reverse order with 0x40000002.
            GraphicsPerf::ms_DisplayFlags |= kAudioDebugFlags;
        } else if (is("-networkdebug")) {
            g_DebugNetworkOutput = true;
        } else if (is("-vanillaGFX")) {
            g_bVanillaGFX = true;
        } else if (is("-output")) {
            static char* s_output = nullptr;
            g_ConsoleOutputFileName = KeepText(s_output, argument());
            g_ConsoleOutput = 1;
        } else if (is("-debugoutput")) {
            static char* s_debugOutput = nullptr;
            g_DebugConsoleOutputFileName = KeepText(s_debugOutput, argument());
            g_DebugConsoleOutput = 1;
            init_csol = dbg_csol;
        } else if (is("-headless")) {
            g_fHeadless = true;
            g_fNoErrorWindow = true;
            g_fDoGC = 0;
            g_bMiniDump = true;
        } else if (is("-profiledump")) {
            KeepText(g_pProfileDumpFile, argument());
            // KeepText has already copied the file name, so this second argument may overwrite the
            // buffer.
            g_ProfileDumpInterval = Decimal(argument());
        } else if (is("-sleepmargin")) {
            g_SleepMargin = uint32_t(Decimal(argument()));
        } else if (is("-multivb")) {
            g_bMultiVB = true;
        } else if (is("-novb")) {
            g_bNoVB = true;
        } else if (is("-compresstextures")) {
            g_bCompressTextures = true;
        } else if (is("-manualvsync")) {
            g_bManualVSync = true;
        } else if (is("-nodirectinput")) {
            g_bNoDirectInput = true;
        } else if (is("-runTest")) {
            g_bRunTest = true;
        } else if (is("-wallpaper")) {
            g_bWallpaper = true;
            g_fDoWallpaper = true;                // the interpreter's stamps and the buffers' clearing
        } else if (is("-jsonErrors")) {
            g_fJsonErrors = true;
        } else if (is("-monitor")) {
            const char* mode = argument();
            if (std::strcmp(mode, "span") == 0) {
                g_WallpaperDisplayMode = 2;
            } else if (std::strcmp(mode, "main") == 0) {
                g_WallpaperDisplayMode = 0;
            } else {
                g_WallpaperDisplayMode = 1;
                // Anything but "span" and "main" is read as a number: "2" picks monitor 2, a
                // missing argument monitor 0.
                g_WallpaperMonitor = Decimal(mode);
            }
        }
    }
}

// ---------------------------------------------------------------- options file

void Platform_SetupM(IniFile* options)
{
    if (options == nullptr) return;
    if (const IniFile::Key* k = options->GetKey("Mac", "DisplayName")) KeepText(g_pAppDisplayName, k->value.c_str());
    if (const IniFile::Key* k = options->GetKey("Mac", "Copyright")) KeepText(g_pAppCopyright, k->value.c_str());
    // The present value serves as the default, so a missing key changes nothing.
    g_AppMajorVersion = options->ReadInt("Mac", "MajorVersion", g_AppMajorVersion);
    g_AppMinorVersion = options->ReadInt("Mac", "MinorVersion", g_AppMinorVersion);
    g_AppBuildVersion = options->ReadInt("Mac", "BuildVersion", g_AppBuildVersion);
    // Every section is searched, not just "Mac", so each may name a file of its own to call;
    // without an argument key the call gets an empty string.
    for (const IniFile::Section* section : options->SectionsInOrder()) {
        auto file = section->keys.find("PreGraphicsInitFile");
        if (file == section->keys.end()) continue;
        auto arg = section->keys.find("PreGraphicsInitArg");
        NativeCallInitFunctions(file->second.value.c_str(), "PreGraphicsInitialisation",
                                arg != section->keys.end() ? arg->second.value.c_str() : "");
    }
}

void Platform_Setup(IniFile* options)
{
    Platform_SetupM(options);
    if (options == nullptr) return;
    ReadOrientation(options, "OrientLandscape", g_DefaultOrient_landscape);
    ReadOrientation(options, "OrientLandscapeFlipped", g_DefaultOrient_landscapeFlipped);
    ReadOrientation(options, "OrientPortrait", g_DefaultOrient_portrait);
    ReadOrientation(options, "OrientPortraitFlipped", g_DefaultOrient_portraitFlipped);
    // The key is looked for first, so that a file without it leaves "-debug" as it was.
    if (options->GetKey("Mac", "Debug") != nullptr) {
        g_bDebugMode = options->ReadInt("Mac", "Debug", 0) != 0;
        if (g_bDebugMode) GraphicsPerf::ms_DisplayFlags = kDebugOverlayFlags;
    }
    if (options->GetKey("Mac", "Trace") != nullptr) g_fTraceScripts = options->ReadInt("Mac", "Trace", 0) != 0;
}

void Platform_GetOrientations(bool out[4])
{
    out[0] = g_DefaultOrient_landscape != 0;
    out[1] = g_DefaultOrient_portrait != 0;
    out[2] = g_DefaultOrient_landscapeFlipped != 0;
    out[3] = g_DefaultOrient_portraitFlipped != 0;
}

void Misc_Setup(IniFile*) {}
void OverwriteGameINI(IniFile*, IniFile*) {}

void OverwriteGameINIKey(IniFile* target, IniFile* source, const char* section, const char* key)
{
    if (target == nullptr || source == nullptr) return;
    const IniFile::Key* entry = source->GetKey(section, key);
    if (entry != nullptr) target->SetKey(section, key, entry->value.c_str());
}

void FreeCommandLine()
{
    // Has to come before the array is freed, since it reads the copies' pointers from it.
    ClearArgs();
    MemoryManager::Free(g_pArgV);
    // GetNextCmd allocates when it finds null here, so another command line can follow.
    g_pArgV = nullptr;
    // Each slot returns to null so that KeepText cannot free the same text again. The "-output"
    // and "-debugoutput" texts are not in the list: the consoles' file names still point at them.
    for (char** text : {&g_pMiniDumpDir, &g_pGameName, &g_pExitGame_CMD, &g_pExitDir, &g_pQFDebugPath, &g_pIO_RecordFileName,
                        &g_pProfileDumpFile, &g_pAppDisplayName, &g_pAppCopyright}) {
        QFStrFree(*text);
        *text = nullptr;
    }
}
