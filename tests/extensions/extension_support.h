// The extension tests' setting: the sample module's folder as the game-files area, a
// fresh save area, the built-in table, and a game's EXTN chunk written by the game-data
// writer and made the loaded game data.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "platform/extensions.h"
#include "platform/os/system_paths.h"
#include "runner/global_variables.h"
#include "support/output_capture.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

constexpr const char* kLibraryFile = "libtwsample.so";

// Functions of the sample module as an extension declares them (id, name, symbol,
// argument types, result type; types 1 string, 2 real).
inline gamedata::ExtensionFunction SampleFunction(int id, const char* name, const char* symbol, std::vector<int> types,
                                                  int result = 2)
{
    gamedata::ExtensionFunction f;
    f.id = id;
    f.name = name;
    f.externalName = symbol;
    f.argTypes = std::move(types);
    f.returnType = result;
    return f;
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A game data file holding the extensions, and where its EXTN chunk body lies.
class ExtensionImage {
public:
    explicit ExtensionImage(const std::vector<gamedata::Extension>& extensions)
    {
        gamedata::Game game;
        game.extensions = extensions;
        m_bytes = gamedata::WriteGameData(game);
        for (size_t at = 8; at + 8 <= m_bytes.size();) {
            uint32_t length = 0;
            std::memcpy(&length, &m_bytes[at + 4], 4);
            if (std::memcmp(&m_bytes[at], "EXTN", 4) == 0) {
                m_chunk = at + 8;
                m_length = length;
                break;
            }
            at += 8 + length;
        }
    }

    std::vector<uint8_t>& Bytes() { return m_bytes; }
    uint8_t* Chunk() { return m_bytes.data() + m_chunk; }
    uint32_t ChunkLength() const { return m_length; }
    uint32_t ChunkAt() const { return uint32_t(m_chunk); }

    // Loads the chunk with the image as the game data.
    bool Load()
    {
        uint8_t* base = g_pWADBaseAddress;
        const uint32_t size = g_nWADSize;
        g_pWADBaseAddress = m_bytes.data();
        g_nWADSize = uint32_t(m_bytes.size());
        const bool ok = Extension_Load(Chunk(), m_length, m_bytes.data());
        g_pWADBaseAddress = base;
        g_nWADSize = size;
        return ok;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_chunk = 0;
    uint32_t m_length = 0;
};

// The game-files area is the folder the sample module was built into.
class ExtensionTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        char save[] = "/tmp/extension_test.XXXXXX";
        ASSERT_NE(mkdtemp(save), nullptr);
        m_save = save;
        m_paths.Point(std::string(TW_EXTENSION_LIBRARY_DIR) + "/game.ios", std::string(TW_EXTENSION_LIBRARY_DIR) + "/", m_save);
    }
    void TearDown() override
    {
        Extension_Clear();
        m_paths.Restore();
        std::string remove = "rm -rf '" + m_save + "'";
        EXPECT_EQ(std::system(remove.c_str()), 0);
        BuiltinTest::TearDown();
    }

    // A built-in's result with the error it reported (empty for none).
    QFRValue CallReporting(const char* name, const std::vector<QFRValue>& args, std::string* report)
    {
        QFRValue result;
        *report = errors.During([&] { result = Call(name, args); });
        return result;
    }

    std::string m_save;

private:
    GamePathsOverride m_paths;
};
