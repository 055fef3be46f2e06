// A game data file read into memory and put through both chunk walks, for the runner's
// loader tests; everything the walks set is put back when it goes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "audio/engine/qfal.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "core/timing.h"
#include "draw/draw_chunks.h"
#include "gfx/texture_table.h"
#include "layers/tileset.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/language_manager.h"
#include "runner/option_main.h"
#include "runner/room_main.h"
#include "runner/tag_manager.h"
#include "script/script_main.h"
#include "support/game_image.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

inline std::vector<uint8_t> ReadTestFile(const std::string& name)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, uint64_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A parsed JSON file of tests/data; freed with the object.
class JsonFile {
public:
    explicit JsonFile(const std::string& name)
        : m_root(json_object_from_file((std::string(TW_TEST_DATA) + "/" + name).c_str())) {}
    ~JsonFile() { json_object_put(m_root); }
    JsonFile(const JsonFile&) = delete;
    JsonFile& operator=(const JsonFile&) = delete;
    json_object* Root() const { return m_root; }
    static json_object* Get(json_object* object, const char* key)
    {
        json_object* value = nullptr;
        json_object_object_get_ex(object, key, &value);
        return value;
    }

private:
    json_object* m_root;
};

// Loading sets the game speed and the timer's rate from the header: put back when the
// scope ends (declare it before the game).
struct GameSpeedScope {
    float speed = g_GameSpeed;
    double rate = g_GameTimer.GetFrameRate();
    ~GameSpeedScope()
    {
        g_GameSpeed = speed;
        g_GameTimer.SetFrameRate(rate);
    }
};

class LoadedGame {
public:
    // Reads the file (or takes the bytes) and runs the first walk and, when it passed,
    // the second.
    explicit LoadedGame(const std::string& file) : LoadedGame(ReadTestFile("game_files/" + file)) {}
    explicit LoadedGame(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes))
    {
        init_csol = dbg_csol;
        g_fQFC = true;
        g_subFunctionsOption = 0;
        m_first = GetResolution(m_bytes.data(), uint32_t(m_bytes.size()));
        if (m_first) m_second = LoadGameData(m_bytes.data(), uint32_t(m_bytes.size()));
        m_error = GameData_LastError();
        m_log = OutputCapture::Text();
    }
    ~LoadedGame()
    {
        GR_Texture_Free_All();                    // while their sources are known to lie in the file
        FINALIZE_Runner_Form();
        FINALIZE_Tileset();                       // the tilesets point into the file
        Font_Init();                              // the fonts the font chunk made
        // The sound and group chunks made engine records; the engine's end drops them.
        QFAL_Quit();
        CTagManager::Clean();
        CLangMan::Clean();
        Option_Init();
        Script_Init();
        Room_Free();
        g_pRoomOrder = nullptr;
        g_RoomOrderCount = 0;
        g_pGameDisplayName = "Made with Tarnwick";
        g_pQuenforConfig = "Default";
        g_wadVersion = 0;
        init_csol = m_initConsole;
    }
    LoadedGame(const LoadedGame&) = delete;
    LoadedGame& operator=(const LoadedGame&) = delete;

    bool Loaded() const { return m_first && m_second; }
    bool FirstWalk() const { return m_first; }
    const std::string& Error() const { return m_error; }
    const std::string& Log() const { return m_log; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    uint32_t Word(uint64_t at) const { return WordAt(m_bytes, at); }

private:
    OutputCapture m_capture;
    tagIConsole* m_initConsole = init_csol;
    CodeStateScope m_code;
    std::vector<uint8_t> m_bytes;
    bool m_first = false;
    bool m_second = false;
    std::string m_error;
    std::string m_log;
};
