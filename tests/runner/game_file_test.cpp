// The game data file through both walks: files packed by an independent writer
// (tests/data/make_game_files.py, from the format's tables) and files from the
// game-data writer; the header of every version, options, languages, tags, the
// reference patching and the old-code rewrite, the walk's rules for unknown chunks,
// and damaged files refused with the chunk named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/code_variable.h"
#include "core/file_paths.h"
#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/object_model.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "data/buffer_manager.h"
#include "data/json_encode.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "platform/extensions.h"
#include "runner/builtin_hooks.h"
#include "runner/command_line.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/global_variables.h"
#include "runner/input_events.h"
#include "runner/loaded_game.h"
#include "runner/option_main.h"
#include "runner/run_main.h"
#include "runner/saved_game.h"
#include "script/code_function.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "support/gc_support.h"

namespace {

json_object* FileEntry(const JsonFile& index, const char* file)
{
    return JsonFile::Get(JsonFile::Get(index.Root(), "files"), file);
}

int64_t IntOf(json_object* entry, const char* key) { return json_object_get_int64(JsonFile::Get(entry, key)); }

// Where the chunk's data starts in the file; 0 when the file has no such chunk.
uint32_t ChunkData(const std::vector<uint8_t>& bytes, const char* tag)
{
    for (uint64_t at = 8; at + 8 <= bytes.size(); at += 8 + WordAt(bytes, at + 4))
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) return uint32_t(at + 8);
    return 0;
}

// Restores the switches the options chunk and the header set. The header's later fields
// start at the runner's defaults too, as in a fresh process: an older header leaves them
// as they were, and an earlier test may have loaded a newer one.
struct SwitchesScope {
    bool compat = g_Collision_Compatibility_Mode;
    bool strict = g_strictStringNumberConversion;
    bool copyOnWrite = g_fCopyOnWriteEnabled;
    uint32_t sleep = g_SleepMargin;
    bool inAWindow = g_bInAWindow;
    SwitchesScope() { HeaderDefaults(); }
    ~SwitchesScope()
    {
        g_Collision_Compatibility_Mode = compat;
        g_strictStringNumberConversion = strict;
        g_fCopyOnWriteEnabled = copyOnWrite;
        g_SleepMargin = sleep;
        g_bInAWindow = inAWindow;
        HeaderDefaults();
    }
    static void HeaderDefaults()
    {
        g_DebuggerPort = 6502;
        g_StoreApplicationId = 0;
        g_FunctionClassification = -1;
        g_GameSpeed = 0.0f;
    }
};

// ---------------------------------------------------------------- header

TEST(GameFileHeader, EveryVersionReadsItsFieldsAndRoomOrder)
{
    struct Case {
        const char* file;
        int version;
        bool display, classification, store, port, frameRate;
    };
    const Case cases[] = {
        {"header_v7.ios", 7, false, false, false, false, false},
        {"header_v9.ios", 9, false, false, false, false, false},
        {"header_v10.ios", 10, true, false, false, false, false},
        {"header_v11.ios", 11, true, false, false, false, false},
        {"header_v12.ios", 12, true, true, false, false, false},
        {"header_v13.ios", 13, true, true, true, false, false},
        {"header_v14.ios", 14, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SwitchesScope switches;
        g_GameTimer.SetFrameRate(0.0);
        LoadedGame game(c.file);
        ASSERT_TRUE(game.Loaded()) << game.Error();
        EXPECT_EQ(g_wadVersion, c.version);
        EXPECT_EQ(Game_Id, 4242);
        EXPECT_STREQ(g_pGameProjectName, "FixtureGame");
        EXPECT_STREQ(g_pQuenforConfig, "Default");
        EXPECT_EQ(Game_GUID[0], 1);
        EXPECT_EQ(Game_GUID[15], 16);
        EXPECT_EQ(room_maxid, 100500);
        EXPECT_EQ(room_maxtileid, 10000050);
        ASSERT_EQ(g_RoomOrderCount, 3);
        EXPECT_EQ(g_pRoomOrder[0], 4);
        EXPECT_EQ(g_pRoomOrder[1], 1);
        EXPECT_EQ(g_pRoomOrder[2], 3);
        EXPECT_EQ(Room_First(), 4);
        EXPECT_STREQ(g_pGameDisplayName, c.display ? "Fixture Display" : "Made with Tarnwick");
        EXPECT_EQ(g_FunctionClassification, c.classification ? int64_t(0x0200000000000000) : int64_t(-1));
        EXPECT_EQ(g_StoreApplicationId, c.store ? 777u : 0u);
        EXPECT_EQ(g_DebuggerPort, c.port ? 6600u : 6502u);
        EXPECT_EQ(g_GameSpeed, c.frameRate ? 30.0f : 0.0f);
        EXPECT_EQ(g_GameTimer.GetFrameRate(), c.frameRate ? 30.0 : 0.0);
        if (c.version >= 8) {
            EXPECT_EQ(g_InitialScreenSizeX, 320);
            EXPECT_EQ(g_InitialScreenSizeY, 224);
            EXPECT_EQ(g_ApplicationWidth, 320);
            EXPECT_EQ(g_ApplicationHeight, 224);
            EXPECT_EQ(g_HeaderCRC, 0xDEADBEEFu);
            EXPECT_EQ(g_HeaderMD5[0], 0xA0);
            EXPECT_EQ(g_HeaderBuildTime, 1700000000);
            EXPECT_NE(game.Log().find("crc=deadbeef md5=a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\n"), std::string::npos);
            EXPECT_NE(game.Log().find("written - 14/10/123 22:13:20\n"), std::string::npos);
        }
    }
    g_GameTimer.SetFrameRate(0.0);
}

TEST(GameFileHeader, FrameRateOfAVersion14HeaderWithThreeRoomsLiesAtOffset184)
{
    SwitchesScope switches;
    JsonFile index("game_files/index.json");
    json_object* entry = FileEntry(index, "v14_three_rooms.ios");
    LoadedGame game("v14_three_rooms.ios");
    ASSERT_TRUE(game.Loaded()) << game.Error();
    const uint32_t header = ChunkData(game.Bytes(), "GEN8");
    float stored;
    std::memcpy(&stored, game.Bytes().data() + header + IntOf(entry, "frame_rate_offset_in_chunk"), 4);
    EXPECT_EQ(stored, 30.0f);
    EXPECT_EQ(g_GameSpeed, 30.0f);
    ASSERT_EQ(g_RoomOrderCount, 3);
    EXPECT_EQ(Room_First(), 2);
    g_GameTimer.SetFrameRate(0.0);
}

// A header whose order counts no rooms loads; the game then starts in no room. The
// frame rate after the order is still read, right after the count.
TEST(GameFileHeader, AnEmptyRoomOrderLoads)
{
    SwitchesScope switches;
    g_GameTimer.SetFrameRate(0.0);
    LoadedGame game("empty_room_order.ios");
    ASSERT_TRUE(game.Loaded()) << game.Error();
    EXPECT_EQ(g_RoomOrderCount, 0);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
    EXPECT_EQ(g_GameSpeed, 30.0f);
    g_GameTimer.SetFrameRate(0.0);
}

// The header registers the built-ins the first time a walk reads one in the process,
// and says so then only: a second registration would report every name as registered
// twice. The process's own registration, whichever test it comes in, goes through.
int g_registrations = 0;                          // registrations the hook below saw
void (*g_registerAll)() = nullptr;                // the hook it stands in front of

TEST(GameFileHeader, TheBuiltInsAreRegisteredOncePerProcess)
{
    g_registrations = 0;
    g_registerAll = g_BuiltinHooks.registerAll;
    g_BuiltinHooks.registerAll = [] {
        ++g_registrations;
        if (g_registerAll != nullptr) g_registerAll();
    };
    std::string logs[2];
    for (std::string& log : logs) {
        SwitchesScope switches;
        LoadedGame game("v14_three_rooms.ios");
        ASSERT_TRUE(game.FirstWalk()) << game.Error();
        log = game.Log();
        g_GameTimer.SetFrameRate(0.0);
    }
    g_BuiltinHooks.registerAll = g_registerAll;
    EXPECT_LE(g_registrations, 1);
    EXPECT_EQ(logs[0].find("InitTWSFunctions\n") != std::string::npos, g_registrations == 1) << logs[0];
    EXPECT_EQ(logs[1].find("InitTWSFunctions\n"), std::string::npos) << logs[1];
}

TEST(GameFileHeader, OlderTagsAreReadByTheFirstWalkOnly)
{
    struct Case {
        const char* file;
        const char* unknown;
    };
    const Case cases[] = {
        {"header_gen7.ios", "unknown Chunk GEN7:927876423\n"},
        {"header_genl.ios", "unknown Chunk GENL:1280197959\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SwitchesScope switches;
        LoadedGame game(c.file);
        EXPECT_TRUE(game.FirstWalk());
        EXPECT_FALSE(game.Loaded());
        EXPECT_NE(game.Log().find(c.unknown), std::string::npos) << game.Log();
    }
    g_GameTimer.SetFrameRate(0.0);
}

TEST(GameFileHeader, InAWindowClearsFullScreenInHeaderAndOptions)
{
    for (bool inAWindow : {false, true}) {
        SwitchesScope switches;
        g_bInAWindow = inAWindow;
        std::vector<uint8_t> bytes = ReadTestFile("game_files/v14_three_rooms.ios");
        const uint32_t header = ChunkData(bytes, "GEN8");
        const uint32_t flags = 0x3;                // full screen and bit 1
        std::memcpy(bytes.data() + header + 68, &flags, 4);
        LoadedGame game(std::move(bytes));
        ASSERT_TRUE(game.Loaded()) << game.Error();
        EXPECT_EQ(g_InitialScreenFlags, inAWindow ? 0x2u : 0x3u);
        EXPECT_EQ(option_fullscreen, !inAWindow);
    }
    g_GameTimer.SetFrameRate(0.0);
}

// Bit 30 of the options flags turns strict JSON off: json_parse then takes a text with
// something after its value.
TEST(GameFileHeader, OptionsBit30LetsJsonParseIgnoreTrailingText)
{
    for (bool lenient : {true, false}) {
        SCOPED_TRACE(lenient);
        SwitchesScope switches;
        std::vector<uint8_t> bytes = ReadTestFile("game_files/v14_three_rooms.ios");
        const uint32_t options = ChunkData(bytes, "OPTN");
        ASSERT_NE(options, 0u);
        uint64_t flags;
        std::memcpy(&flags, bytes.data() + options + 8, 8);
        flags = lenient ? flags | uint64_t(1) << 30 : flags & ~(uint64_t(1) << 30);
        std::memcpy(bytes.data() + options + 8, &flags, 8);
        LoadedGame game(std::move(bytes));
        ASSERT_TRUE(game.Loaded()) << game.Error();
        RValue value;
        SetUndefined(&value);
        EXPECT_EQ(JsonParse(&value, "true x"), lenient);
        FREE_RValue(&value);
        g_strictJsonHandling = true;
    }
    g_GameTimer.SetFrameRate(0.0);
}

TEST(GameFileHeader, TimeLinesAgreeWithPythonDatetime)
{
    JsonFile expected("start_up/expected.json");
    json_object* times = JsonFile::Get(expected.Root(), "times");
    ASSERT_NE(times, nullptr);
    for (size_t i = 0; i < json_object_array_length(times); ++i) {
        json_object* row = json_object_array_get_idx(times, i);
        const int64_t stamp = IntOf(row, "stamp");
        SCOPED_TRACE(stamp);
        EXPECT_EQ(Header_TimeLine("written - ", stamp), json_object_get_string(JsonFile::Get(row, "line")));
    }
}

// ---------------------------------------------------------------- the v14 game's chunks

class V14Game : public ::testing::Test {
protected:
    SwitchesScope switches;
    JsonFile index{"game_files/index.json"};
    LoadedGame game{"v14_three_rooms.ios"};
    json_object* entry = FileEntry(index, "v14_three_rooms.ios");

    void TearDown() override { g_GameTimer.SetFrameRate(0.0); }
};

TEST_F(V14Game, OldCodeIsRewrittenAndReferencesPatched)
{
    ASSERT_TRUE(game.Loaded()) << game.Error();
    const int64_t code = IntOf(entry, "code");
    json_object* words = JsonFile::Get(entry, "new_words");
    for (size_t i = 0; i < json_object_array_length(words); ++i) {
        json_object* want = json_object_array_get_idx(words, i);
        if (want == nullptr) continue;            // operands: checked below
        SCOPED_TRACE(i);
        EXPECT_EQ(game.Word(code + 4 * i), uint32_t(json_object_get_int64(want)));
    }
    // Old opcode 19 is the comparison: opcode 21, kind 3 in bits 8 to 15.
    EXPECT_EQ(game.Word(code) >> 24 & 0x1F, 21u);
    EXPECT_EQ(game.Word(code) >> 8 & 0xFF, 3u);

    // The variable chain: slot in bits 0 to 26, bits 27 to 31 kept.
    const uint32_t slot = uint32_t(Code_Variable_Find("speed")) & 0x07FFFFFF;
    EXPECT_EQ(game.Word(code + 8), 0xA0000000u | slot);
    EXPECT_EQ(game.Word(code + 16), 0xB8000000u | slot);
    // The function reference: 4 bytes after the reference, the plain id.
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("scr_move", &id));
    EXPECT_EQ(game.Word(code + 24), uint32_t(id));
}

TEST_F(V14Game, StringsFeaturesAndScriptListsAreKept)
{
    ASSERT_TRUE(game.Loaded()) << game.Error();
    EXPECT_EQ(g_QFStringCount, 32);
    EXPECT_STREQ(GameData_String(0), "Default");
    EXPECT_STREQ(GameData_String(31), "beta");
    EXPECT_EQ(GameData_String(32), nullptr);
    EXPECT_TRUE(IsFeatureEnabled("alpha"));
    EXPECT_TRUE(IsFeatureEnabled("beta"));
    EXPECT_FALSE(IsFeatureEnabled("alph"));
    EXPECT_FALSE(IsFeatureEnabled(nullptr));
    EXPECT_EQ(g_numGlobalScripts, 1);
    EXPECT_EQ(g_numGameEndScripts, 2);
}

TEST_F(V14Game, OptionsChunkSetsFlagsColourAndConstants)
{
    ASSERT_TRUE(game.Loaded()) << game.Error();
    EXPECT_TRUE(option_fullscreen);
    EXPECT_TRUE(option_interpolate);
    EXPECT_TRUE(option_showcursor);
    EXPECT_FALSE(option_screenkey);               // bit 9 clear
    EXPECT_TRUE(g_Collision_Compatibility_Mode);
    EXPECT_FALSE(g_strictStringNumberConversion);  // bit 31 set
    EXPECT_TRUE(g_strictJsonHandling);             // bit 30 clear
    EXPECT_EQ(g_OptionWindowColour, 0xFF112233u);
    EXPECT_EQ(GR_Window_Get_Color(), 0x112233u);  // handed to the window
    EXPECT_EQ(g_SleepMargin, 7u);
    // "@@DrawColour" 0x0000FF is the drawing colour now and the one the game starts in.
    EXPECT_EQ(g_InitialDrawColour, 255u);
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF0000FFu);  // the alpha stays Draw_Alpha's
    QFTWS_draw_set_colour(0x00FF00);
    Game_Prepare();
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF0000FFu);
    g_InitialDrawColour = 0xFF000000u;
    QFTWS_draw_set_colour(0);
    EXPECT_EQ(g_GameVersionMajor, 3);
    // Only the constant that is neither applied at once nor a version number is kept.
    ASSERT_EQ(g_OptionConstantCount, 1);
    EXPECT_STREQ(g_ppOptionConstantNames[0], "kart");
    EXPECT_STREQ(g_ppOptionConstantValues[0], "fast");
}

// A header of format version 5 or older is refused with its reason, by both walks.
TEST(GameFileHeader, AVersionOf5OrOlderIsRefused)
{
    for (uint8_t version : {uint8_t(0), uint8_t(5)}) {
        SCOPED_TRACE(int(version));
        std::vector<uint8_t> chunk(256, 0);
        chunk[1] = version;
        GameData_ClearError();
        EXPECT_FALSE(Header_LoadStartup(chunk.data(), uint32_t(chunk.size())));
        EXPECT_NE(std::string(GameData_LastError()).find("format version " + std::to_string(version) + " is too old"),
                  std::string::npos)
            << GameData_LastError();
        GameData_ClearError();
        EXPECT_FALSE(Header_Load(chunk.data(), uint32_t(chunk.size())));
        GameData_ClearError();
    }
}

// An options chunk of an older form, or of another version, reads none of its fields:
// the start-up defaults stay, and only the other version answers false.
TEST(GameFileOptions, AnOlderFormOrAnotherVersionKeepsTheDefaults)
{
    const struct {
        const char* what;
        int32_t marker, version;
        bool answer;
    } cases[] = {
        {"older form", 0, 2, true},
        {"version 3", -1, 3, false},
        {"version 1", -1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Option_Init();
        std::vector<uint8_t> chunk(128, 0xFF);   // every flag set, were it read
        std::memcpy(chunk.data(), &c.marker, 4);
        std::memcpy(chunk.data() + 4, &c.version, 4);
        EXPECT_EQ(Option_Load(chunk.data(), uint32_t(chunk.size())), c.answer);
        EXPECT_FALSE(option_interpolate);
        EXPECT_FALSE(option_aborterrors);
        EXPECT_TRUE(option_screenkey);
        EXPECT_EQ(g_OptionConstantCount, 0);
    }
    Option_Init();
}

TEST_F(V14Game, TexturesAndPagesAreMade)
{
    ASSERT_TRUE(game.Loaded()) << game.Error();
    ASSERT_EQ(g_NumQFTextures, 2);
    const RTexture* embedded = GR_Texture_Get_NoLoad(g_QFTextures[0]);
    const RTexture* external = GR_Texture_Get_NoLoad(g_QFTextures[1]);
    ASSERT_NE(embedded, nullptr);
    ASSERT_NE(external, nullptr);
    ASSERT_NE(embedded->pTexture, nullptr);
    EXPECT_NE(embedded->pTexture->source, nullptr);
    EXPECT_EQ(embedded->pTexture->flags & kTextureKeepSize, 0u);   // a page scales
    EXPECT_EQ(external->pTexture, nullptr);
    EXPECT_EQ(external->width, 64);
    EXPECT_EQ(external->height, 32);
    EXPECT_FLOAT_EQ(external->texelW, 1.0f / 64);
    EXPECT_FLOAT_EQ(external->texelH, 1.0f / 32);
    EXPECT_EQ(external->indexInGroup, 5);
    EXPECT_EQ(external->mipCount, 3);
    EXPECT_EQ(external->dataIndex, 1);

    // Pages name texture ids now; the page naming texture 7 of a two-texture file gets
    // none, and the log says so.
    auto tp = [&](int page) {
        const uint32_t at = WordAt(game.Bytes(), ChunkData(game.Bytes(), "TPAG") + 4 + 4 * page);
        int16_t value;
        std::memcpy(&value, game.Bytes().data() + at + 20, 2);
        return value;
    };
    EXPECT_EQ(tp(0), g_QFTextures[0]);
    EXPECT_EQ(tp(1), g_QFTextures[1]);
    EXPECT_EQ(tp(2), -1);
    EXPECT_NE(game.Log().find("what!!!!\n"), std::string::npos);
    EXPECT_NE(game.Log().find("fallback"), std::string::npos);
}

// A texture count of 0 or less makes no textures and the load goes on: every page then
// names a texture the file does not have.
TEST(GameFileTextures, ACountOfZeroOrLessMakesNoTexturesAndTheLoadGoesOn)
{
    for (const int32_t count : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        SwitchesScope switches;
        std::vector<uint8_t> bytes = ReadTestFile("game_files/v14_three_rooms.ios");
        const uint32_t textures = ChunkData(bytes, "TXTR"), pages = ChunkData(bytes, "TPAG");
        ASSERT_NE(textures, 0u);
        ASSERT_NE(pages, 0u);
        std::memcpy(bytes.data() + textures, &count, 4);
        {
            LoadedGame game(std::move(bytes));
            ASSERT_TRUE(game.Loaded()) << game.Error();
            EXPECT_EQ(g_NumQFTextures, 0);
            EXPECT_EQ(g_QFTextures, nullptr);
            const uint32_t n = game.Word(pages);
            ASSERT_EQ(n, 3u);
            for (uint32_t p = 0; p < n; ++p) {
                int16_t tp;
                std::memcpy(&tp, game.Bytes().data() + game.Word(pages + 4 + 4 * p) + 20, 2);
                EXPECT_EQ(tp, -1) << p;
            }
            EXPECT_NE(game.Log().find("what!!!!\n"), std::string::npos);
        }
        g_GameTimer.SetFrameRate(0.0);
    }
}

// An external texture's texel size is the reciprocal of the record's size; a side of 0
// gets 0, never infinity (texture coordinates would be NaN).
TEST(GameFileTextures, AnExternalTexturesSideOf0GetsATexelSizeOf0)
{
    struct Case {
        int16_t width, height;
        float texelW, texelH;
    };
    const Case cases[] = {{64, 32, 1.0f / 64, 1.0f / 32}, {0, 32, 0.0f, 1.0f / 32}, {64, 0, 1.0f / 64, 0.0f},
                          {0, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SwitchesScope switches;
        std::vector<uint8_t> bytes = ReadTestFile("game_files/v14_three_rooms.ios");
        const uint32_t textures = ChunkData(bytes, "TXTR");
        ASSERT_NE(textures, 0u);
        const uint32_t record = WordAt(bytes, textures + 8);       // the second, external texture
        ASSERT_EQ(WordAt(bytes, record + 24), 0u);
        std::memcpy(bytes.data() + record + 12, &c.width, 2);
        std::memcpy(bytes.data() + record + 16, &c.height, 2);
        {
            LoadedGame game(std::move(bytes));
            ASSERT_TRUE(game.Loaded()) << game.Error();
            ASSERT_EQ(g_NumQFTextures, 2);
            const RTexture* external = GR_Texture_Get_NoLoad(g_QFTextures[1]);
            ASSERT_NE(external, nullptr);
            EXPECT_EQ(external->width, c.width);
            EXPECT_EQ(external->height, c.height);
            EXPECT_EQ(external->texelW, c.texelW);
            EXPECT_EQ(external->texelH, c.texelH);
        }
        g_GameTimer.SetFrameRate(0.0);
    }
}

TEST_F(V14Game, LanguagesAndTagsAreLoaded)
{
    ASSERT_TRUE(game.Loaded()) << game.Error();
    ASSERT_EQ(CLangMan::m_languageCount, 3);
    EXPECT_EQ(CLangMan::m_stringCount, 2);
    EXPECT_EQ(CLangMan::m_active, 0);
    EXPECT_STREQ(CLangMan::m_stringIds[1], "leave");
    EXPECT_STREQ(CLangMan::m_languages[1].texts[0], "Howdy");

    const char* both[] = {"enemy", "fast"};
    EXPECT_TRUE(CTagManager::AssetHasTags(2, 1, both, 2, true));
    const char* boss[] = {"boss"};
    EXPECT_TRUE(CTagManager::AssetHasTags(0, 3, boss, 1, true));
    const char* bossAgain[] = {"boss"};
    EXPECT_FALSE(CTagManager::AssetHasTags(2, 1, bossAgain, 1, false));
}

// ---------------------------------------------------------------- the newer form

TEST(GameFileReferences, NewFormPatchesVariablesAndFunctionsAndLeavesCode)
{
    SwitchesScope switches;
    JsonFile index("game_files/index.json");
    json_object* entry = FileEntry(index, "v15_references.ios");
    LoadedGame game("v15_references.ios");
    ASSERT_TRUE(game.Loaded()) << game.Error();
    const int64_t code = IntOf(entry, "code");
    EXPECT_EQ(game.Word(code), 0x13220000u);       // current instruction set: not rewritten

    const uint32_t slot = uint32_t(Code_Variable_Find("speed")) & 0x07FFFFFF;
    EXPECT_EQ(game.Word(code + 8), 0xF0000000u | slot);
    EXPECT_EQ(game.Word(code + 16), 0x58000000u | slot);
    EXPECT_EQ(g_nGlobalVariables, 3);
    EXPECT_EQ(g_nInstanceVariables, 2);            // 0 in the chunk is taken as 2

    int id = -1;
    ASSERT_TRUE(Code_Function_Find("scr_move", &id));
    // The reference after an instruction whose low half is -11 takes bits 24 and 26.
    EXPECT_EQ(game.Word(IntOf(entry, "func_ref")), uint32_t(id) + 0x05000000u);
    EXPECT_EQ(game.Word(IntOf(entry, "func_ref2")), uint32_t(id));
    g_GameTimer.SetFrameRate(0.0);
}

// ---------------------------------------------------------------- walk rules

TEST(GameFileWalk, UnknownChunkFailsTheLoadAfterTheWalkEnds)
{
    LoadedGame game("unknown_after_known.ios");
    EXPECT_TRUE(game.FirstWalk());
    EXPECT_FALSE(game.Loaded());
    EXPECT_NE(game.Log().find("Process Chunk: FEAT"), std::string::npos);
    EXPECT_NE(game.Log().find("unknown Chunk ZZZZ:1515870810\n"), std::string::npos);
    EXPECT_NE(game.Error().find("ZZZZ"), std::string::npos);
    // Nothing of a refused file stays in use.
    EXPECT_FALSE(IsFeatureEnabled("alpha"));
    EXPECT_EQ(g_QFStringCount, 0);
    g_GameTimer.SetFrameRate(0.0);
}

// A tag is printed as text with every byte outside printable ASCII as '?', so a damaged
// file puts no control bytes on the console; the number is the tag's own.
TEST(GameFileWalk, AnUnprintableTagIsPrintedWithQuestionMarks)
{
    std::vector<uint8_t> bytes(8 + 8 + 4, 0);
    const uint8_t tag[4] = {'Z', 0x1B, '\n', 0};
    std::memcpy(bytes.data() + 8, tag, 4);
    bytes[12] = 4;
    LoadedGame game(std::move(bytes));
    EXPECT_TRUE(game.FirstWalk());
    EXPECT_FALSE(game.Loaded());
    EXPECT_NE(game.Log().find("Process Chunk: Z???   4  (0.00MB)\n"), std::string::npos) << game.Log();
    EXPECT_NE(game.Log().find("unknown Chunk Z???:" + std::to_string(0x000A1B5A) + "\n"), std::string::npos)
        << game.Log();
    EXPECT_EQ(game.Log().find('\x1B'), std::string::npos);
}

// The second walk reads the image the first one checked and patched, and no other: the
// loaders bound their reads by the first image's length.
TEST(GameFileWalk, TheSecondWalkRefusesAnotherImageThanTheFirst)
{
    for (const bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "another address" : "another length");
        SwitchesScope switches;
        LoadedGame game("zero_length_unknown.ios");
        ASSERT_TRUE(game.Loaded()) << game.Error();
        std::vector<uint8_t> copy = game.Bytes();
        uint8_t* file = moved ? copy.data() : game.Bytes().data();
        const uint32_t length = uint32_t(game.Bytes().size()) - (moved ? 0 : 4);
        EXPECT_FALSE(LoadGameData(file, length));
        EXPECT_NE(std::string(GameData_LastError()).find("the second walk was given another image than the first"),
                  std::string::npos)
            << GameData_LastError();
        EXPECT_FALSE(IsFeatureEnabled("beta"));
        g_GameTimer.SetFrameRate(0.0);
    }
}

// The second walk checks the chunk container again before it walks: the first walk's
// patches may have landed on a chunk header, and a length read from it unchecked would
// walk past the image.
TEST(GameFileWalk, TheSecondWalkChecksTheChunkContainerAgain)
{
    SwitchesScope switches;
    LoadedGame game("zero_length_unknown.ios");
    ASSERT_TRUE(game.Loaded()) << game.Error();
    const uint32_t first = game.Word(12);         // the first chunk's length, after "FORM", its length and the tag
    const uint32_t longer = first + 1;
    std::memcpy(game.Bytes().data() + 12, &longer, 4);
    EXPECT_FALSE(LoadGameData(game.Bytes().data(), uint32_t(game.Bytes().size())));
    EXPECT_NE(std::string(GameData_LastError()).find("not a multiple of 4"), std::string::npos) << GameData_LastError();
    std::memcpy(game.Bytes().data() + 12, &first, 4);
    g_GameTimer.SetFrameRate(0.0);
}

TEST(GameFileWalk, ZeroLengthUnknownChunkIsSkipped)
{
    LoadedGame game("zero_length_unknown.ios");
    ASSERT_TRUE(game.Loaded()) << game.Error();
    EXPECT_TRUE(IsFeatureEnabled("beta"));
    EXPECT_EQ(game.Log().find("unknown Chunk"), std::string::npos);
    g_GameTimer.SetFrameRate(0.0);
}

TEST(GameFileWalk, ShortFilesHaveNoChunks)
{
    for (size_t size : {0u, 8u}) {
        std::vector<uint8_t> bytes(size, 0);
        if (size == 0) bytes.reserve(1);
        LoadedGame game(std::move(bytes));
        EXPECT_TRUE(game.Loaded()) << game.Error();
    }
}

// A variable chunk too short for its head sizes no variables, and the walk still keeps
// it whole.
TEST(GameFileWalk, AShortVariableChunkIsKept)
{
    std::vector<uint8_t> bytes(8 + 8 + 28, 0);
    std::memcpy(bytes.data() + 8, "VARI", 4);
    bytes[12] = 28;
    bytes[16 + 8] = 5;                            // the locals' word of a head
    LoadedGame game(std::move(bytes));
    ASSERT_TRUE(game.Loaded()) << game.Error();
    EXPECT_NE(game.Log().find("VARI_Load()\n"), std::string::npos);
    EXPECT_EQ(g_VariableCount, 7);
    ASSERT_EQ(g_ppVariables, reinterpret_cast<uint32_t*>(game.Bytes().data() + 16));
    EXPECT_EQ(g_ppVariables[2], 5u);
}

TEST(GameFileWalk, DamagedFilesAreRefusedNamingTheChunk)
{
    JsonFile index("game_files/index.json");
    json_object* damaged = JsonFile::Get(index.Root(), "damaged");
    ASSERT_NE(damaged, nullptr);
    ASSERT_GT(json_object_array_length(damaged), 10u);
    for (size_t i = 0; i < json_object_array_length(damaged); ++i) {
        json_object* row = json_object_array_get_idx(damaged, i);
        const std::string file = json_object_get_string(JsonFile::Get(row, "file"));
        const std::string chunk = json_object_get_string(JsonFile::Get(row, "chunk"));
        SCOPED_TRACE(file);
        SwitchesScope switches;
        std::vector<uint8_t> bytes = ReadTestFile("game_files/" + file);
        {
            LoadedGame game(std::move(bytes));
            EXPECT_FALSE(game.Loaded());
            EXPECT_NE(game.Error().find("\"" + chunk + "\""), std::string::npos) << game.Error();
            EXPECT_EQ(g_QFStringCount, 0);
            EXPECT_EQ(g_numFeatureFlags, 0);
        }
        g_GameTimer.SetFrameRate(0.0);
    }
}

TEST(GameFileWalk, DamagedExtensionChunkRefusesTheFile)
{
    gamedata::Game game;
    gamedata::Extension extension;
    extension.name = "Sample";
    extension.files.push_back({"helpers.tws", "", "", 1, {{"f", "f", 3, 12, 2, {}}}});
    game.extensions.push_back(extension);
    std::vector<uint8_t> bytes = gamedata::WriteGameData(game);
    const uint32_t chunk = ChunkData(bytes, "EXTN");
    ASSERT_NE(chunk, 0u);
    const uint32_t outside = uint32_t(bytes.size());       // the package record past the file's end
    std::memcpy(&bytes[chunk + 4], &outside, 4);
    SwitchesScope switches;
    {
        LoadedGame loaded(std::move(bytes));
        EXPECT_FALSE(loaded.FirstWalk());
        EXPECT_NE(loaded.Error().find("chunk \"EXTN\" is damaged"), std::string::npos) << loaded.Error();
        EXPECT_EQ(Extension_Main_number, 0);
    }
    g_GameTimer.SetFrameRate(0.0);
}

TEST(GameFileWalk, ReferenceChainsAreCheckedBeforeAnythingIsWritten)
{
    // The chain of the second variable leaves the file: the first one's references
    // stay as they were.
    JsonFile index("game_files/index.json");
    json_object* entry = FileEntry(index, "v14_three_rooms.ios");
    std::vector<uint8_t> bytes = ReadTestFile("game_files/v14_three_rooms.ios");
    const uint32_t vari = ChunkData(bytes, "VARI");
    const uint32_t count = 1, outside = uint32_t(bytes.size() + 40);
    std::memcpy(bytes.data() + vari + 12 + 4, &count, 4);
    std::memcpy(bytes.data() + vari + 12 + 8, &outside, 4);
    const int64_t code = IntOf(entry, "code");
    LoadedGame game(std::move(bytes));
    EXPECT_FALSE(game.Loaded());
    EXPECT_EQ(game.Word(code + 8), 0xA0000008u);
    EXPECT_EQ(game.Word(code + 16), 0xB8000000u);
}

TEST(GameFileWalk, AFunctionTheRuntimeDoesNotKnowRefusesTheFileOrEndsTheProgram)
{
    // The first function reference names the text "Default", which is no function.
    std::vector<uint8_t> bytes = ReadTestFile("game_files/v14_three_rooms.ios");
    const uint32_t strings = ChunkData(bytes, "STRG"), functions = ChunkData(bytes, "FUNC");
    uint32_t record;
    std::memcpy(&record, bytes.data() + strings + 4, 4);
    const uint32_t text = record + 4;
    ASSERT_STREQ(reinterpret_cast<const char*>(bytes.data() + text), "Default");
    std::memcpy(bytes.data() + functions, &text, 4);
    {
        LoadedGame game{std::vector<uint8_t>(bytes)};
        EXPECT_FALSE(game.Loaded());
        EXPECT_NE(game.Error().find("Unable to find function Default"), std::string::npos) << game.Error();
    }
    // A game that is to run reports it and ends with status 1, as the start-up's catch does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_bUnknownNamesEndTheProgram = true;
            try {
                LoadedGame game{std::vector<uint8_t>(bytes)};
            } catch (const QFTWSException& e) {
                QFCatchTWSException(e);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Unable to find function Default");
}

// ---------------------------------------------------------------- the compiled code's link record

// A file from the writer whose code table is the handlers given, in that order.
std::vector<uint8_t> GameWithCode(std::vector<std::string> code)
{
    gamedata::Game source;
    source.code = std::move(code);
    gamedata::Room room;
    room.name = "rm_only";
    source.rooms.push_back(room);
    return gamedata::WriteGameData(source);
}

void Handler(CInstance*, CInstance*) {}

TEST(GameFileCompiledCode, ABuiltInTheRuntimeLacksRefusesTheFileOrEndsTheProgram)
{
    const std::vector<uint8_t> bytes = GameWithCode({"tws_Object_o_Step_0"});
    struct Case {
        const char* name;
        bool loads;
    };
    const Case cases[] = {{"audio_play_sound", true}, {"audio_play_sond", false}, {"draw_self", true},
                          {"Draw_self", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchesScope switches;
        CodeStateScope state;
        CompiledTable table{{CodeEntry("tws_Object_o_Step_0", Handler)}};
        SQFFuncRef ref{c.name, 0};
        SQFFuncRef* funcs[] = {&ref, nullptr};
        table.Record().ppFuncs = funcs;
        LoadedGame game{std::vector<uint8_t>(bytes)};
        EXPECT_EQ(game.Loaded(), c.loads) << game.Error();
        if (c.loads) {
            EXPECT_GE(ref.id, 0);
        } else {
            EXPECT_EQ(game.Error(), std::string("Unable to find function ") + c.name);
        }
        g_GameTimer.SetFrameRate(0.0);
    }
    // A game that is to run reports it and ends with status 1.
    const auto run = [&bytes] {
        g_bUnknownNamesEndTheProgram = true;
        CodeStateScope state;
        CompiledTable table{{CodeEntry("tws_Object_o_Step_0", Handler)}};
        SQFFuncRef ref{"audio_play_sond", 0};
        SQFFuncRef* funcs[] = {&ref, nullptr};
        table.Record().ppFuncs = funcs;
        try {
            LoadedGame game{std::vector<uint8_t>(bytes)};
        } catch (const QFTWSException& e) {
            QFCatchTWSException(e);
        }
        std::exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "Unable to find function audio_play_sond");
}

TEST(GameFileCompiledCode, ACodeEntryOutOfPlaceIsNamedWithBothPositions)
{
    const std::vector<uint8_t> bytes = GameWithCode({"tws_Object_a_Step_0", "tws_Object_b_Step_0", "tws_Object_c_Step_0"});
    const auto moved = [](int entry, const char* name, int at) {
        return "Warning: code entry " + std::to_string(entry) + " \"" + name +
               "\" of the game file is at position " + std::to_string(at) +
               " of the compiled code table; the game file expects it at position " + std::to_string(entry) + "\n";
    };
    const auto absent = [](int entry, const char* name) {
        return "Warning: code entry " + std::to_string(entry) + " \"" + name +
               "\" of the game file has no compiled code in this runner\n";
    };
    struct Case {
        const char* what;
        std::vector<const char*> compiled;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"in order", {"tws_Object_a_Step_0", "tws_Object_b_Step_0", "tws_Object_c_Step_0"}, {}},
        {"two swapped",
         {"tws_Object_b_Step_0", "tws_Object_a_Step_0", "tws_Object_c_Step_0"},
         {moved(0, "tws_Object_a_Step_0", 1), moved(1, "tws_Object_b_Step_0", 0)}},
        {"one missing, the rest moved up",
         {"tws_Object_b_Step_0", "tws_Object_c_Step_0"},
         {moved(1, "tws_Object_b_Step_0", 0), moved(2, "tws_Object_c_Step_0", 1), absent(0, "tws_Object_a_Step_0")}},
        {"another name in its place", {"tws_Object_a_Step_0", "tws_Object_x_Step_0", "tws_Object_c_Step_0"},
         {absent(1, "tws_Object_b_Step_0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchesScope switches;
        CodeStateScope state;
        std::vector<SQFCodeEntry> entries;
        for (const char* name : c.compiled) entries.push_back(CodeEntry(name, Handler));
        CompiledTable table{std::move(entries)};
        LoadedGame game{std::vector<uint8_t>(bytes)};
        EXPECT_TRUE(game.Loaded()) << game.Error();
        for (const std::string& line : c.says) EXPECT_NE(game.Log().find(line), std::string::npos) << line << game.Log();
        size_t warnings = 0;
        for (size_t at = game.Log().find("Warning: code entry"); at != std::string::npos;
             at = game.Log().find("Warning: code entry", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.says.size()) << game.Log();
        g_GameTimer.SetFrameRate(0.0);
    }
}

// ---------------------------------------------------------------- the game-data writer's files

TEST(GameFileWriter, FileFromTheWriterLoads)
{
    gamedata::Game source;
    source.name = "WriterGame";
    source.displayName = "Writer Game";
    source.frameRate = 50.0f;
    source.windowWidth = 400;
    source.windowHeight = 300;
    for (const char* name : {"rm_a", "rm_b", "rm_c"}) {
        gamedata::Room room;
        room.name = name;
        source.rooms.push_back(room);
    }
    source.roomOrder = {"rm_c", "rm_a", "rm_b"};
    source.features = {"kart_physics"};
    source.languages.push_back({"en", "", {{"title", "RACE"}}});
    SwitchesScope switches;
    LoadedGame game(gamedata::WriteGameData(source));
    ASSERT_TRUE(game.Loaded()) << game.Error();
    EXPECT_STREQ(g_pGameProjectName, "WriterGame");
    EXPECT_STREQ(g_pGameDisplayName, "Writer Game");
    EXPECT_EQ(g_wadVersion, gamedata::kFormatVersion);
    EXPECT_EQ(g_GameSpeed, 50.0f);
    EXPECT_EQ(g_InitialScreenSizeX, 400);
    ASSERT_EQ(g_RoomOrderCount, 3);
    EXPECT_EQ(Room_First(), 2);
    EXPECT_TRUE(IsFeatureEnabled("kart_physics"));
    ASSERT_EQ(CLangMan::m_languageCount, 1);
    EXPECT_STREQ(CLangMan::m_languages[0].texts[0], "RACE");
    ASSERT_EQ(CountRooms(), 3);
    EXPECT_STREQ(Room_Name(2), "rm_c");
    EXPECT_EQ(Room_Find("rm_b"), 1);
    g_GameTimer.SetFrameRate(0.0);
}

// The header's game id is the one the scripts read as "game_id" and the one a saved
// game carries (its second word, after the version).
TEST(GameFileWriter, TheHeadersGameIdIsGameIdAndGoesIntoSavedGames)
{
    for (int32_t id : {4242, -7, INT32_MAX, 0}) {
        SCOPED_TRACE(id);
        gamedata::Game source;
        source.name = "IdGame";
        source.gameId = id;
        gamedata::Room room;
        room.name = "rm_only";
        source.rooms.push_back(room);
        source.roomOrder = {"rm_only"};
        SwitchesScope switches;
        Game_Id = 99;                             // what an earlier game left
        {
            LoadedGame game(gamedata::WriteGameData(source));
            ASSERT_TRUE(game.Loaded()) << game.Error();
            EXPECT_EQ(Game_Id, id);
            // This suite runs without the built-in variables: registered for the read.
            const bool registered = Variable_BuiltIn_Find("game_id") < 0;
            if (registered) INITIALIZE_Variable_BuiltIn();
            RValue v;
            SetUndefined(&v);
            EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("game_id"), ARRAY_INDEX_NO_INDEX, &v));
            if (registered) Variable_BuiltIn_ClearRows();
            EXPECT_EQ(v.val, double(id));
            const int32_t slot = CreateBuffer(1024, eBuffer_Format_Grow, 1);
            ASSERT_TRUE(Command_SaveGame(slot));
            int32_t saved[2] = {};
            std::memcpy(saved, GetIBuffer(slot)->m_pData, sizeof saved);
            FreeIBuffer(slot);
            EXPECT_EQ(saved[0], 854);
            EXPECT_EQ(saved[1], id);
        }
        Game_Id = 0;
        g_GameTimer.SetFrameRate(0.0);
    }
}

// The loader's global struct heads the scope chain, on the standard prototype: the
// global scope built-in answers it and a store through the chain lands in it.
TEST(GameFileWriter, TheGlobalStructHeadsTheScopeChain)
{
    FreeEveryObject();
    gamedata::Game source;
    source.name = "ScopeGame";
    gamedata::Room room;
    room.name = "rm_only";
    source.rooms.push_back(room);
    source.roomOrder = {"rm_only"};
    SwitchesScope switches;
    {
        LoadedGame game(gamedata::WriteGameData(source));
        ASSERT_TRUE(game.Loaded()) << game.Error();
        ASSERT_NE(g_pGlobal, nullptr);
        EXPECT_EQ(g_pScopeHead, g_pGlobal);
        EXPECT_EQ(g_pGlobal->m_pPrevObject, nullptr);
        EXPECT_EQ(g_pGlobal->m_pPrototype, g_pStandardObjectPrototype);
        EXPECT_NE(g_pStandardObjectPrototype, nullptr);

        RValue scope;
        F_JSGlobalScope(scope, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(scope.Kind(), uint32_t(VALUE_OBJECT));
        EXPECT_EQ(scope.pObj, g_pGlobal);

        const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "lap_count");
        RValue three;
        three.kind = VALUE_REAL;
        three.val = 3;
        Variable_Scope_SetVar(slot, ARRAY_INDEX_NO_INDEX, &three);
        RValue read;
        ASSERT_TRUE(Variable_Global_GetVar(slot, ARRAY_INDEX_NO_INDEX, &read, false, false));
        EXPECT_EQ(read.Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(read.val, 3.0);
        g_GameTimer.SetFrameRate(0.0);
    }
    FreeEveryObject();
}

// The global struct's prototype is given once the compiled code is linked: its
// "toString" then takes a slot past the compiled code's own, never the slot the code's
// first instance variable names.
TEST(GameFileWriter, TheGlobalPrototypesNamesTakeNoSlotOfTheCompiledCode)
{
    FreeEveryObject();
    gamedata::Game source;
    source.name = "SlotGame";
    gamedata::Room room;
    room.name = "rm_only";
    source.rooms.push_back(room);
    SwitchesScope switches;
    {
        CodeStateScope state;
        CompiledTable table({});
        SQFVarRef lap{"lap", USER_SLOT_BASE};
        SQFVarRef* refs[] = {&lap, nullptr};
        table.Record().nInstanceVariables = 1;
        table.Record().ppVars = refs;
        LoadedGame game(gamedata::WriteGameData(source));
        ASSERT_TRUE(game.Loaded()) << game.Error();
        ASSERT_NE(g_pGlobal->m_pPrototype, nullptr);
        EXPECT_EQ(lap.id, USER_SLOT_BASE);
        EXPECT_NE(g_toStringSlotID, lap.id);
        EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "toString"), g_toStringSlotID);
        EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "lap"), lap.id);
        g_GameTimer.SetFrameRate(0.0);
    }
    FreeEveryObject();
}

// The compiled code keeps its own pointer to the global struct: the setter it registered
// gets the struct once it exists, heading the scope chain, before any chunk is read.
std::vector<QFObjectBase*> g_globalsHanded;       // what the setter below was given
std::vector<bool> g_headedScopeWhenHanded;        // the struct headed the scope chain by then
std::vector<int> g_roomsWhenHanded;               // rooms loaded by then

TEST(GameFileWriter, TheCompiledCodesGlobalSetterGetsTheGlobalStruct)
{
    FreeEveryObject();
    gamedata::Game source;
    source.name = "SetterGame";
    gamedata::Room room;
    room.name = "rm_only";
    source.rooms.push_back(room);
    SwitchesScope switches;
    g_globalsHanded.clear();
    g_headedScopeWhenHanded.clear();
    g_roomsWhenHanded.clear();
    struct SetterScope {
        SetterScope()
        {
            g_pSetLLVMGlobal = [](QFObjectBase* global) {
                g_globalsHanded.push_back(global);
                g_headedScopeWhenHanded.push_back(g_pScopeHead == global);
                g_roomsWhenHanded.push_back(CountRooms());
            };
        }
        ~SetterScope() { g_pSetLLVMGlobal = nullptr; }
    } setter;
    {
        LoadedGame game(gamedata::WriteGameData(source));
        ASSERT_TRUE(game.Loaded()) << game.Error();
        ASSERT_NE(g_pGlobal, nullptr);
        ASSERT_EQ(g_globalsHanded.size(), 1u);
        EXPECT_EQ(g_globalsHanded[0], g_pGlobal);
        EXPECT_TRUE(g_headedScopeWhenHanded[0]);
        EXPECT_EQ(g_roomsWhenHanded[0], 0);
        EXPECT_EQ(CountRooms(), 1);
        g_GameTimer.SetFrameRate(0.0);
    }
    FreeEveryObject();
}

}  // namespace
