// The game's names as the runtime links them. Variables (globals, instance variables,
// struct fields) get the slot the game numbers them with, 100,000 + k, k counted over
// the distinct names in the order the game's files declare them, leaving out the names
// of built-in variables: a member so named (a struct's x, id, score) is stored under
// the built-in's id, as every lookup of the name by text finds it, so no game script
// keeps one on an instance, where that id is the built-in itself. Built-ins get the id
// of their row, found by name when the game file loads. Each file declares the names
// it uses (a name declared in several files is one variable), so no list of every
// name has to be kept by hand.
//
// The code table, the third table of the link record, is made by the build from the
// game's manifest (`gamedata codes`): a function the manifest names and no file
// defines yet is a null entry, which the runtime treats as an empty event.
#pragma once

#include <string>
#include <vector>

#include "core/object_base.h"
#include "script/llvm_vars.h"

// A game variable name; its slot is fixed when the link record is filled (before the
// game file loads) and is -1 until then; a built-in variable's name gets its row's id
// when the game file loads.
class GameVar {
public:
    explicit GameVar(const char* name);
    GameVar(const GameVar&) = delete;
    GameVar& operator=(const GameVar&) = delete;

    int slot() const { return m_ref.id; }
    const char* name() const { return m_ref.pName; }
    // Where the name's value lay in the last shaped struct a member access met.
    StructVarsMap::ShapeHint* hint() const { return &m_hint; }

    // The global struct's own variable of the name, as a read last found it there, and
    // the token the struct's map held then (StructVarsMap::Token): the variable is still
    // the name's while the map holds that token. kNotKept matches no map's token.
    static constexpr uint32_t kNotKept = 0xFFFFFFFFu;
    uint32_t globalToken() const { return m_globalToken; }
    RValue* globalValue() const { return m_globalValue; }
    void KeepGlobal(uint32_t token, RValue* value) const
    {
        m_globalToken = token != 0 ? token : kNotKept;
        m_globalValue = value;
    }

private:
    friend void FillGameLinkRecord(SLLVMVars* vars);
    static_assert(kNotKept > StructVarsMap::kLastToken, "a token a map can hold is never the one kept for none");
    SQFVarRef m_ref;
    mutable StructVarsMap::ShapeHint m_hint;
    mutable uint32_t m_globalToken = kNotKept;
    mutable RValue* m_globalValue = nullptr;
};

// A built-in variable (application_surface, current_year ...), linked to its row.
class BuiltinVar {
public:
    explicit BuiltinVar(const char* name);
    BuiltinVar(const BuiltinVar&) = delete;
    BuiltinVar& operator=(const BuiltinVar&) = delete;

    int id() const { return m_ref.id; }
    const char* name() const { return m_ref.pName; }

private:
    friend void FillGameLinkRecord(SLLVMVars* vars);
    SQFVarRef m_ref;
};

// A built-in the game calls through the built-in table; its id is 0 until linked.
class GameFunc {
public:
    explicit GameFunc(const char* name);
    GameFunc(const GameFunc&) = delete;
    GameFunc& operator=(const GameFunc&) = delete;

    int id() const { return m_ref.id; }
    const char* name() const { return m_ref.pName; }

private:
    friend void FillGameLinkRecord(SLLVMVars* vars);
    SQFFuncRef m_ref;
};

// The script id of one of the game's scripts (100,000 + its place in the code table
// until the game file links it): what a constructor asks its static struct by.
struct GameScriptId {
    SQFScriptRef* ref;
    int id() const { return ref->id; }
};

// Fills the link record with the game's three tables; InitLLVM calls it, once the
// runtime has registered its built-in variables (whose names number no user slot).
void FillGameLinkRecord(SLLVMVars* vars);
// How many times the link record has been filled: a game's load counts one more.
extern uint32_t g_gameLinkCount;

// After the game file linked them: the built-ins and built-in variables the game names
// that the runtime has no row for (a call of one would fail at run time), and the game
// variables whose slot is not the one the runtime gives their name.
std::vector<std::string> UnlinkedGameNames();

// The code table's script reference of a compiled script, by its function name.
#define GAME_SCRIPT_ID(function) (GameScriptId{&g_ScriptRef_##function})
#define DECLARE_GAME_SCRIPT_ID(function) extern SQFScriptRef g_ScriptRef_##function
