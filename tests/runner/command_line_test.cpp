// The command line and the options file: the tokenizer against Python's shlex, the
// switches, options.ini as Python's configparser wrote it, and OverwriteGameINIKey.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/timing.h"
#include "data/ini_file.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "net/wallpaper.h"
#include "platform/input/io_state.h"
#include "runner/command_line.h"
#include "runner/loaded_game.h"
#include "runner/start_up.h"
#include "script/code_error.h"
#include "script/vm_exec.h"

namespace {

// The configparser file, parsed from its text (the files layer's sandbox is not the
// subject here).
IniFile OptionsFile()
{
    const std::vector<uint8_t> bytes = ReadTestFile("start_up/options.ini");
    const std::string text(bytes.begin(), bytes.end());
    IniFile ini;
    ini.SetText(text.c_str());
    return ini;
}

std::vector<std::string> Tokens(const char* line)
{
    std::vector<std::string> out;
    int at = 0;
    for (;;) {
        while (line[at] != '\0' && uint8_t(line[at]) <= 32) ++at;
        if (line[at] == '\0') break;
        at = GetNextCmd(at, line);
        out.push_back(g_CmdBuffer);
    }
    return out;
}

// Puts back what ProcessCommandLine changes.
struct CommandLineScope {
    OutputCapture capture;
    uint32_t sleep = g_SleepMargin;
    bool displayErrors = option_displayerrors;
    ~CommandLineScope()
    {
        FreeCommandLine();
        g_SleepMargin = sleep;
        option_displayerrors = displayErrors;
        g_bDebugMode = false;
        g_fTraceScripts = false;
        g_bInAWindow = false;
        g_fNoAudio = false;
        g_WallpaperDisplayMode = 1;
        g_WallpaperMonitor = 0;
        g_bWallpaper = g_fDoWallpaper = false;
        GraphicsPerf::ms_DisplayFlags = 0;
        GraphicsPerf::ms_MinimisedFlags = 0;
        g_DefaultOrient_landscape = g_DefaultOrient_landscapeFlipped = 1;
        g_DefaultOrient_portrait = g_DefaultOrient_portraitFlipped = 1;
        g_ClickOnTap = 0;
        g_bManualClear = g_bHardwareMode = false;
        g_DebugConsoleOutput = g_ConsoleOutput = 0;
        g_AppMajorVersion = g_AppMinorVersion = g_AppBuildVersion = 0;
    }
};

TEST(CommandLine, TokenizerAgreesWithShlex)
{
    CommandLineScope scope;
    JsonFile expected("start_up/expected.json");
    json_object* rows = JsonFile::Get(expected.Root(), "tokens");
    ASSERT_NE(rows, nullptr);
    for (size_t i = 0; i < json_object_array_length(rows); ++i) {
        json_object* row = json_object_array_get_idx(rows, i);
        const char* line = json_object_get_string(JsonFile::Get(row, "line"));
        SCOPED_TRACE(line);
        std::vector<std::string> want;
        json_object* tokens = JsonFile::Get(row, "tokens");
        for (size_t t = 0; t < json_object_array_length(tokens); ++t)
            want.push_back(json_object_get_string(json_object_array_get_idx(tokens, t)));
        EXPECT_EQ(Tokens(line), want);
        FreeCommandLine();
    }
}

TEST(CommandLine, TokenizerEdges)
{
    CommandLineScope scope;
    // A null text or a position at the end: unchanged, empty token.
    EXPECT_EQ(GetNextCmd(0, nullptr), 0);
    EXPECT_STREQ(g_CmdBuffer, "");
    EXPECT_EQ(GetNextCmd(3, "abc"), 3);
    // Trailing separators: the end's position and an empty token, not in the list.
    const int before = g_nArgC;
    EXPECT_EQ(GetNextCmd(0, " \t "), 3);
    EXPECT_STREQ(g_CmdBuffer, "");
    EXPECT_EQ(g_nArgC, before);
    // a, quote, b, blank, c, quote, d: one token of five characters.
    EXPECT_EQ(GetNextCmd(0, "a\"b c\"d"), 7);
    EXPECT_STREQ(g_CmdBuffer, "ab cd");
    EXPECT_STREQ(g_pArgV[g_nArgC - 1], "ab cd");
}

TEST(CommandLine, LongTokensAndManyTokensStayInsideTheBuffers)
{
    CommandLineScope scope;
    std::string line = "-game " + std::string(5000, 'x') + " -noaudio";
    for (int i = 0; i < 150; ++i) line += " t" + std::to_string(i);
    line += " -inawindow";
    ProcessCommandLine(line.c_str());
    ASSERT_NE(g_pGameName, nullptr);
    EXPECT_EQ(std::string(g_pGameName), std::string(CMD_BUFFER_SIZE - 1, 'x'));
    // Switches after the long token and past the list's room still act.
    EXPECT_TRUE(g_fNoAudio);
    EXPECT_TRUE(g_bInAWindow);
    EXPECT_EQ(g_nArgC, MAX_ARGS);
}

TEST(CommandLine, Switches)
{
    struct Case {
        const char* line;
        const char* game;                         // null: none set
        bool debug;
    };
    const Case cases[] = {
        {"-game \"/tmp/a folder/game.ios\" -debug", "/tmp/a folder/game.ios", false},
        {"-debug -game file.ios", "file.ios", true},
        {"-game", "", false},                     // an argument at the end is empty
        {"-unknown -debug", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLineScope scope;
        ProcessCommandLine(c.line);
        if (c.game == nullptr) EXPECT_EQ(g_pGameName, nullptr);
        else EXPECT_STREQ(g_pGameName, c.game);
        EXPECT_EQ(g_bDebugMode, c.debug);
        EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, c.debug ? 0x40000002u : 0u);
        EXPECT_EQ(GraphicsPerf::ms_MinimisedFlags, c.debug ? 0x40000002u : 0u) << "the FPS window collapsed";
    }
}

TEST(CommandLine, SwitchArgumentsAndFlags)
{
    CommandLineScope scope;
    ProcessCommandLine("-noaudio -inawindow -sleepmargin 4 -noerrors -audiodebug -monitor main -profiledump out.txt 250 "
                       "-record in.rec");
    EXPECT_TRUE(g_fNoAudio);
    EXPECT_TRUE(g_bInAWindow);
    EXPECT_EQ(g_SleepMargin, 4u);
    EXPECT_FALSE(option_displayerrors);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000010u);
    EXPECT_EQ(g_WallpaperDisplayMode, 0);
    EXPECT_STREQ(g_pProfileDumpFile, "out.txt");
    EXPECT_EQ(g_ProfileDumpInterval, 250);
    EXPECT_TRUE(g_IO_Record);
    EXPECT_STREQ(g_pIO_RecordFileName, "in.rec");
    EXPECT_EQ(g_nArgC, 13);
    EXPECT_STREQ(g_pArgV[12], "in.rec");

    EXPECT_FALSE(g_fDoWallpaper);

    // Live-wallpaper mode: the link, and the runner's own flag that the interpreter and
    // the buffers read.
    ProcessCommandLine("-wallpaper");
    EXPECT_TRUE(g_bWallpaper);
    EXPECT_TRUE(g_fDoWallpaper);
    ProcessCommandLine("-monitor 2");
    EXPECT_EQ(g_WallpaperDisplayMode, 1);
    EXPECT_EQ(g_WallpaperMonitor, 2);
    // "-intel" turns the graphics layer's clear into a drawn one.
    EXPECT_FALSE(g_bManualClear);
    ProcessCommandLine("-intel");
    EXPECT_TRUE(g_bManualClear);
    EXPECT_TRUE(g_bHardwareMode);
    ProcessCommandLine("-monitor span");
    EXPECT_EQ(g_WallpaperDisplayMode, 2);
    // A new command line resets the switches of the reset list and empties the list.
    EXPECT_FALSE(g_fNoAudio);
    EXPECT_FALSE(g_bInAWindow);
    EXPECT_EQ(g_nArgC, 2);
}

// Numeric arguments take their leading decimal digits; a text without any, or an
// argument missing at the end of the line, gives 0.
TEST(CommandLine, NumericArgumentsTakeTheirLeadingDigits)
{
    CommandLineScope scope;
    const struct {
        const char* line;
        unsigned margin;
    } cases[] = {
        {"-sleepmargin 12ms", 12},
        {"-sleepmargin 007", 7},
        {"-sleepmargin abc", 0},
        {"-sleepmargin", 0},
    };
    for (const auto& c : cases) {
        g_SleepMargin = 99;
        ProcessCommandLine(c.line);
        EXPECT_EQ(g_SleepMargin, c.margin) << c.line;
    }
}

// "-output" and "-debugoutput" name the files and turn on the switch of each.
TEST(CommandLine, OutputFilesTurnOnTheirSwitches)
{
    struct Case {
        const char* line;
        uint8_t debugOn, outputOn;
        const char *debugFile, *outputFile;   // null: none set
    } cases[] = {
        {"-output out.log", 0, 1, nullptr, "out.log"},
        {"-debugoutput dbg.log", 1, 0, "dbg.log", nullptr},
        {"-output a.log -debugoutput b.log", 1, 1, "b.log", "a.log"},
        {"-noaudio", 0, 0, nullptr, nullptr},
    };
    tagIConsole* const init = init_csol;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLineScope scope;
        g_DebugConsoleOutputFileName = g_ConsoleOutputFileName = nullptr;
        ProcessCommandLine(c.line);
        EXPECT_EQ(g_DebugConsoleOutput, c.debugOn);
        EXPECT_EQ(g_ConsoleOutput, c.outputOn);
        if (c.debugFile == nullptr) EXPECT_EQ(g_DebugConsoleOutputFileName, nullptr);
        else EXPECT_STREQ(g_DebugConsoleOutputFileName, c.debugFile);
        if (c.outputFile == nullptr) EXPECT_EQ(g_ConsoleOutputFileName, nullptr);
        else EXPECT_STREQ(g_ConsoleOutputFileName, c.outputFile);
        init_csol = init;
    }
}

TEST(OptionsFile, ConfigparserFileReadsBackTheSameKeys)
{
    IniFile ini = OptionsFile();
    JsonFile expected("start_up/expected.json");
    json_object* sections = JsonFile::Get(expected.Root(), "ini");
    size_t count = 0;
    json_object_object_foreach(sections, section, keys)
    {
        ++count;
        json_object_object_foreach(keys, key, value)
        {
            SCOPED_TRACE(std::string(section) + "/" + key);
            const IniFile::Key* entry = ini.GetKey(section, key);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->value, json_object_get_string(value));
        }
    }
    EXPECT_EQ(ini.SectionsInOrder().size(), count);
    EXPECT_EQ(ini.GetKey("mac", "DisplayName"), nullptr);   // names are case-sensitive
}

TEST(OptionsFile, PlatformSetupReadsTheStartUpKeys)
{
    CommandLineScope scope;
    IniFile ini = OptionsFile();
    g_DefaultOrient_portraitFlipped = 0;                  // no key: keeps its earlier value
    OutputCapture capture;
    Platform_Setup(&ini);
    EXPECT_STREQ(g_pAppDisplayName, "Pelmont Racer");
    EXPECT_STREQ(g_pAppCopyright, "(c) 2026 Pelmont");
    EXPECT_EQ(g_AppMajorVersion, 3);
    EXPECT_EQ(g_AppMinorVersion, 14);
    EXPECT_EQ(g_AppBuildVersion, 159);
    bool orient[4];
    Platform_GetOrientations(orient);
    EXPECT_FALSE(orient[0]);                      // landscape "0"
    EXPECT_TRUE(orient[1]);                       // portrait "True"
    EXPECT_TRUE(orient[2]);                       // landscape flipped: missing
    EXPECT_FALSE(orient[3]);                      // portrait flipped: missing, kept
    EXPECT_TRUE(g_bDebugMode);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000002u);
    EXPECT_FALSE(g_fTraceScripts);
    EXPECT_EQ(g_ClickOnTap, 0);                   // the input layer's key, not a platform key
    IO_Setup(&ini);
    EXPECT_EQ(g_ClickOnTap, 1);
    // Two sections name initialiser libraries, neither of which exists.
    const std::string log = OutputCapture::Text();
    EXPECT_NE(log.find("Failed to initialized extension, tried files: libone.so.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to initialized extension, tried files: libtwo.so.\n"), std::string::npos) << log;

    // Without a file nothing changes.
    Platform_Setup(nullptr);
    EXPECT_TRUE(g_bDebugMode);
}

TEST(OptionsFile, OverwriteGameINIKeyCopiesOnlyPresentKeys)
{
    IniFile target, source;
    const char text[] = "[Mac]\nDisplayName=Old\nKeep = yes\n";
    target.SetText(text);
    const char other[] = "[Mac]\nDisplayName = 'New Name' trailing\n";
    source.SetText(other);
    OverwriteGameINIKey(&target, &source, "Mac", "DisplayName");
    OverwriteGameINIKey(&target, &source, "Mac", "Keep");
    OverwriteGameINIKey(&target, &source, "Other", "Key");
    EXPECT_EQ(target.GetKey("Mac", "DisplayName")->value, "New Name");
    EXPECT_EQ(target.GetKey("Mac", "Keep")->value, "yes");
    EXPECT_EQ(target.GetSection("Other"), nullptr);
}

}  // namespace
