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
#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "script/code_function.h"
#include "runner/global_variables.h"
#include "support/output_capture.h"
#include "support/save_area.h"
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

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::string TextOf(const RValue& v)
{
    return (v.kind & MASK_KIND_RVALUE) == VALUE_STRING ? std::string(RValueText(v)) : std::string("<not a string>");
}

// The two file areas of SaveAreaTest, with the sandbox on and the file built-ins
// registered. Unless a game registered every family already, the test registers the
// file, buffer and digest families and empties the table after, as the other suites
// that register a family do: a family left behind would be registered twice by the
// next game the program loads.
class FileAreas : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        option_disablesandbox = false;
        int id = -1;
        m_ownTable = !Code_Function_Find("file_bin_open", &id);
        if (m_ownTable) {
            InitFileFunctions();
            InitBufferFunctions();
            InitDigestFunctions();
        }
    }
    void TearDown() override
    {
        for (RValue& r : m_results) FREE_RValue(&r);
        FINALIZE_Function_File();
        if (m_ownTable) FINALIZE_Code_Function();
        FreeWhiteList(&g_pLoadWhitelist);
        FreeWhiteList(&g_pSaveWhitelist);
        option_disablesandbox = false;
        SaveAreaTest::TearDown();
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

    std::string m_report;                         // the last call's error report, empty for none
    std::string m_console;                        // what the last call wrote to the consoles
    std::vector<RValue> m_results;                // every result Call made, freed at the end
    bool m_ownTable = false;                      // SetUp registered the families
    ErrorCapture m_errors;
};

// Keeps a text alive as a string argument for the length of a test.
struct Str {
    RValue v;
    explicit Str(const std::string& text) { v = Text(text.c_str()); }
    ~Str() { FREE_RValue(&v); }
    operator RValue() const { return v; }
};
