// Test helpers of the files suite: a fresh pair of file areas per test (a game
// folder and a save folder under one temporary folder), built-in calls by name,
// and small byte helpers. Every global changed is put back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "builtins/buffers.h"
#include "builtins/digests.h"
#include "builtins/files.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/load_save.h"
#include "platform/shell.h"
#include "platform/system_paths.h"
#include "script/code_function.h"
#include "script/global_variables.h"
#include "support/output_capture.h"
#include "support/value_support.h"

inline std::string Hex(const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    const size_t cut = path.rfind('/');
    std::string folder = path.substr(0, cut);
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0777);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string TextOf(const RValue& v)
{
    return (v.kind & MASK_KIND_RVALUE) == VALUE_STRING ? std::string(RValueText(v)) : std::string("<not a string>");
}

// Registers the file family, the buffer and the digest built-ins once.
inline void RegisterFileBuiltIns()
{
    static bool done = false;
    if (done) return;
    done = true;
    InitFileFunctions();
    InitBufferFunctions();
    InitDigestFunctions();
}

// Two file areas: <root>/game (the game file's folder, read-only to the runtime) and
// <root>/data/pelmont (the save area, through XDG_DATA_HOME).
class FileAreas : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/files_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        m_game = m_root + "/game/";
        m_save = m_root + "/data/pelmont/";
        mkdir(m_game.c_str(), 0777);
        const char* old = getenv("XDG_DATA_HOME");
        m_hadXdg = old != nullptr;
        if (m_hadXdg) m_oldXdg = old;
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        m_oldGame = g_pGameName;
        g_pGameName = QFStrDup((m_game + "game.ios").c_str());
        m_oldWorking = g_pWorkingDirectory;
        g_pWorkingDirectory = QFStrDup(m_game.c_str());
        g_InitFilePathBuffer = false;
        option_disablesandbox = false;
        RegisterFileBuiltIns();
    }
    void TearDown() override
    {
        for (RValue& r : m_results) FREE_RValue(&r);
        FINALIZE_Function_File();
        FreeWhiteList(&g_pLoadWhitelist);
        FreeWhiteList(&g_pSaveWhitelist);
        QFStrFree(g_pGameName);
        g_pGameName = m_oldGame;
        QFStrFree(g_pWorkingDirectory);
        g_pWorkingDirectory = m_oldWorking;
        if (m_hadXdg) setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        g_InitFilePathBuffer = false;
        option_disablesandbox = false;
        iDeleteDirectory(m_root.c_str());
    }

    // Calls the built-in with the arguments; the report it made goes to m_report. The
    // fixture keeps (and frees) the result: callers never free it.
    RValue Call(const char* name, std::initializer_list<RValue> list)
    {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue> args(list);
        RValue result = Undefined();
        if (id < 0) return result;
        RFunction* before = g_pFunction;
        g_pFunction = &the_functions[id];
        m_report = m_errors.During([&] {
            OutputCapture::Clear();
            the_functions[id].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
            m_console = OutputCapture::Text();
        });
        g_pFunction = before;
        m_results.push_back(result);
        return result;
    }
    double CallReal(const char* name, std::initializer_list<RValue> list)
    {
        RValue r = Call(name, list);
        return REAL_RValue(&r);
    }
    std::string CallString(const char* name, std::initializer_list<RValue> list)
    {
        return TextOf(Call(name, list));
    }

    std::string m_root, m_game, m_save;
    std::string m_report;                         // the last call's error report, empty for none
    std::string m_console;                        // what the last call wrote to the consoles
    std::vector<RValue> m_results;                // every result Call made, freed at the end
    ErrorCapture m_errors;

private:
    bool m_hadXdg = false;
    std::string m_oldXdg;
    char* m_oldGame = nullptr;
    char* m_oldWorking = nullptr;
};

// Keeps a text alive as a string argument for the length of a test.
struct Str {
    RValue v;
    explicit Str(const std::string& text) { v = Text(text.c_str()); }
    ~Str() { FREE_RValue(&v); }
    operator RValue() const { return v; }
};
