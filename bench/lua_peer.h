// The Lua peer of a benchmark: one script of bench/lua/ run under LuaJIT, the virtual
// machine a developer of another engine would write the same logic for, its global
// functions called by name with numbers. And the checksum the benchmarks compare the
// peers' work by: the bits of every figure, in the order they are added.
#pragma once

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "bench_paths.h"

class LuaPeer {
public:
    // Loads bench/lua/<script> of the checkout and runs its top level.
    explicit LuaPeer(const std::string& script) : m_name("bench/lua/" + script), m_state(luaL_newstate())
    {
        if (m_state == nullptr) {
            m_error = m_name + ": LuaJIT could not make a state";
            return;
        }
        luaL_openlibs(m_state);
        const std::string path = std::string(TW_SOURCE_DIR) + "/" + m_name;
        if (luaL_loadfile(m_state, path.c_str()) != 0 || lua_pcall(m_state, 0, 0, 0) != 0) Fail();
    }
    ~LuaPeer()
    {
        if (m_state != nullptr) lua_close(m_state);
    }
    LuaPeer(const LuaPeer&) = delete;
    LuaPeer& operator=(const LuaPeer&) = delete;

    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    lua_State* State() { return m_state; }

    // Calls the script's global function with numbers; its first result as a number, or
    // NaN (and Error() says why) when it failed or is not there.
    double Call(const char* function, std::initializer_list<double> args)
    {
        if (!Ready()) return std::nan("");
        lua_getglobal(m_state, function);
        if (!lua_isfunction(m_state, -1)) {
            lua_pop(m_state, 1);
            m_error = m_name + ": no function " + function;
            return std::nan("");
        }
        for (double arg : args) lua_pushnumber(m_state, arg);
        if (lua_pcall(m_state, int(args.size()), 1, 0) != 0) {
            Fail();
            return std::nan("");
        }
        const double result = lua_isnumber(m_state, -1) ? lua_tonumber(m_state, -1) : 0.0;
        lua_pop(m_state, 1);
        return result;
    }

    // A field of the table at the top of the stack, as a number (a truth value as 0 or 1).
    double Field(const char* name)
    {
        lua_getfield(m_state, -1, name);
        const double value = lua_isboolean(m_state, -1) ? double(lua_toboolean(m_state, -1)) : lua_tonumber(m_state, -1);
        lua_pop(m_state, 1);
        return value;
    }
    // Element i (from 1) of the table at the top of the stack, likewise.
    double Element(int i)
    {
        lua_rawgeti(m_state, -1, i);
        const double value = lua_isboolean(m_state, -1) ? double(lua_toboolean(m_state, -1)) : lua_tonumber(m_state, -1);
        lua_pop(m_state, 1);
        return value;
    }

private:
    void Fail()
    {
        const char* message = lua_tostring(m_state, -1);
        m_error = message != nullptr ? std::string(message) : m_name + ": an error without a message";
        lua_pop(m_state, 1);
    }

    std::string m_name;                  // the script, as the checkout names it
    lua_State* m_state;
    std::string m_error;                 // empty while every load and call succeeded
};

// FNV-1a over the bits of each figure: two peers agree only when every figure is the
// same double (a truth value or a count added as 0, 1, 2...).
class WorkChecksum {
public:
    void Add(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) m_hash = (m_hash ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    }
    uint64_t Value() const { return m_hash; }

private:
    uint64_t m_hash = 0xcbf29ce484222325ull;
};
