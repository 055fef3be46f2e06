// The game's link record: variable slots numbered over distinct names, built-in
// references, and the code table generated from the manifest.
#include "support/game_link.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/code_variable.h"
#include "core/qf_value.h"
#include "script/stack_trace.h"
#include "script/variable_builtin.h"

namespace {

std::vector<GameVar*>& Vars()
{
    static std::vector<GameVar*> vars;            // in declaration order
    return vars;
}

std::vector<BuiltinVar*>& BuiltinVars()
{
    static std::vector<BuiltinVar*> vars;
    return vars;
}

std::vector<GameFunc*>& Funcs()
{
    static std::vector<GameFunc*> funcs;
    return funcs;
}

}  // namespace

GameVar::GameVar(const char* name) : m_ref{name, -1} { Vars().push_back(this); }

BuiltinVar::BuiltinVar(const char* name) : m_ref{name, -1} { BuiltinVars().push_back(this); }

GameFunc::GameFunc(const char* name) : m_ref{name, 0} { Funcs().push_back(this); }

// ---------------------------------------------------------------- code table

// Every handler is declared weak: one that no file defines yet is a null entry.
#define GAME_SCRIPT(name)                                                                                   \
    [[gnu::weak]] QFRValue& name(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args); \
    SQFScriptRef g_ScriptRef_##name{#name, 0};
#define GAME_EVENT(name) [[gnu::weak]] void name(CInstance* self, CInstance* other);
#include "game_code_table.inc"
#undef GAME_SCRIPT
#undef GAME_EVENT

namespace {

SQFCodeEntry g_GameCode[] = {
#define GAME_SCRIPT(name) {#name, reinterpret_cast<void (*)()>(&name), &g_ScriptRef_##name},
#define GAME_EVENT(name) {#name, reinterpret_cast<void (*)()>(&name), nullptr},
#include "game_code_table.inc"
#undef GAME_SCRIPT
#undef GAME_EVENT
};

}  // namespace

uint32_t g_gameLinkCount = 0;

void FillGameLinkRecord(SLLVMVars* vars)
{
    ++g_gameLinkCount;
    // A script's id before linking is 100,000 + its code id.
    for (size_t i = 0; i < std::size(g_GameCode); ++i) {
        if (g_GameCode[i].pScriptRef != nullptr) g_GameCode[i].pScriptRef->id = int32_t(100000 + i);
    }

    static std::vector<SQFVarRef*> varTable;
    static std::vector<SQFFuncRef*> funcTable;
    varTable.clear();
    funcTable.clear();
    // The table opens with one record per user name, in slot order: the loader registers
    // the first count records as globals, each taking the next user slot, and so the very
    // slot numbered here. The other declarations of a name follow, then the names that
    // are built-in variables: those are never user variables (on a struct the built-in
    // id is an ordinary member's slot, the one a lookup of the name by text gives), and
    // the loader links them to their row.
    std::unordered_map<std::string_view, int32_t> slots;
    std::vector<SQFVarRef*> repeats, builtinNamed;
    for (GameVar* var : Vars()) {
        // A slot found for the name's last slot id is not this one's.
        var->KeepGlobal(0, nullptr);
        if (Variable_BuiltIn_Find(var->m_ref.pName) >= 0) {
            var->m_ref.id = -1;
            builtinNamed.push_back(&var->m_ref);
            continue;
        }
        auto [at, added] = slots.emplace(var->m_ref.pName, int32_t(100000 + slots.size()));
        var->m_ref.id = at->second;
        (added ? varTable : repeats).push_back(&var->m_ref);
    }
    const int32_t userNames = int32_t(varTable.size());
    varTable.insert(varTable.end(), repeats.begin(), repeats.end());
    varTable.insert(varTable.end(), builtinNamed.begin(), builtinNamed.end());
    for (BuiltinVar* var : BuiltinVars()) {
        var->m_ref.id = -1;
        varTable.push_back(&var->m_ref);
    }
    varTable.push_back(nullptr);
    for (GameFunc* func : Funcs()) funcTable.push_back(&func->m_ref);
    funcTable.push_back(nullptr);

    *vars = SLLVMVars{};
    vars->nGlobalVariables = userNames;
    vars->nInstanceVariables = userNames;
    vars->nCompiledFunctions = uint32_t(std::size(g_GameCode));
    vars->ppVars = varTable.data();
    vars->ppFuncs = funcTable.data();
    vars->pCodeEntries = g_GameCode;
    vars->ppStackTraceHead = &SQFStackTrace::s_pStart;
}

std::vector<std::string> UnlinkedGameNames()
{
    std::vector<std::string> names;
    for (const GameFunc* func : Funcs())
        if (func->id() < 0) names.push_back(func->name());
    for (const BuiltinVar* var : BuiltinVars())
        if (var->id() < 0 || var->id() >= 100000) names.push_back(var->name());
    // A game variable reads through its slot, the runtime by the name's text: the two
    // must meet, a built-in name at its row and any other at the one user slot of it.
    for (const GameVar* var : Vars()) {
        const bool met = var->slot() < 100000
                             ? var->slot() >= 0 && std::strcmp(Variable_BuiltIn_Find_Name(var->slot()), var->name()) == 0
                             : Code_Variable_Find_Slot_From_Name(nullptr, var->name()) == var->slot();
        if (!met) names.push_back(var->name());
    }
    return names;
}

void InitLLVM(SLLVMVars* vars) { FillGameLinkRecord(vars); }
