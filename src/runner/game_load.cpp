// What the game data loader hands to script execution: the global-script and code
// chunks, and the linking of the compiled code's references.
//
// Relies on the variable and function tables for the ids it hands out, and on
// core/game_chunk.h for the checked reads.
#include "runner/game_load.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/timing.h"
#include "runner/game_file.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/llvm_vars.h"
#include "script/script_main.h"
#include "script/variable_main.h"

// ---------------------------------------------------------------- chunks

// A chunk of a u32 count and count u32 words; the count, or -1 when the chunk is
// shorter than it says (or the count does not fit the runtime's signed counts).
static int64_t CountedWords(const uint8_t* chunk, uint32_t length)
{
    if (chunk == nullptr || length < 4) return -1;
    const uint32_t count = ReadU32(chunk);
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 4) return -1;
    return count;
}

bool GLOB_Load(uint8_t* chunk, uint32_t length, uint8_t*)
{
    const int64_t count = CountedWords(chunk, length);
    if (count < 0) {
        QFError("Global script chunk of %u bytes is shorter than its count of global scripts says",
                length);
        return false;
    }
    g_numGlobalScripts = int32_t(count);
    g_pGlobalScripts = reinterpret_cast<uint32_t*>(chunk + 4);
    return true;
}

// A handler the game file names but the runner's compiled code lacks would run as
// nothing, with no word said: a game built against another runner's code, or a
// developer's code table out of step with the manifest. Said once per entry at load.
// A handler found at another position is named with both positions, since a table out
// of order is the usual cause and its fix is to move the entry.
static void WarnUncompiledEntries(const uint8_t* chunk, int64_t count, const uint8_t* base)
{
    std::unordered_map<std::string_view, int> positions;    // made at the first entry out of place
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        const uint8_t* entry = at != 0 ? DataRange(base, g_nWADSize, at, 4) : nullptr;
        const char* name = entry != nullptr ? DataString(base, g_nWADSize, ReadU32(entry)) : nullptr;
        if (name == nullptr) continue;
        const SQFCodeEntry* compiled = QFC_CodeEntry(int(i));
        if (compiled != nullptr && compiled->pFunc != nullptr && compiled->pName != nullptr &&
            std::strcmp(compiled->pName, name) == 0)
            continue;
        if (positions.empty()) {
            for (int j = 0; j < g_nQFCode; ++j) {
                const SQFCodeEntry* other = QFC_CodeEntry(j);
                if (other != nullptr && other->pFunc != nullptr && other->pName != nullptr)
                    positions.emplace(other->pName, j);
            }
        }
        const auto found = positions.find(name);
        if (found != positions.end())
            dbg_csol->Output("Warning: code entry %d \"%s\" of the game file is at position %d of the compiled code "
                             "table; the game file expects it at position %d\n",
                             int(i), name, found->second, int(i));
        else
            dbg_csol->Output("Warning: code entry %d \"%s\" of the game file has no compiled code in this runner\n",
                             int(i), name);
    }
}

bool Code_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    const int64_t count = CountedWords(chunk, length);
    if (g_fQFC) {
        if (count > 0 && base != nullptr) WarnUncompiledEntries(chunk, count, base);
        return true;
    }
    if (count < 0) {
        QFError("Code chunk of %u bytes is shorter than its count of code entries says", length);
        return false;
    }
    g_nQFCode = int32_t(count);
    g_ppQFCode = reinterpret_cast<uint32_t*>(chunk + 4);
    return true;
}

// ---------------------------------------------------------------- compiled code

namespace {
SLLVMVars* s_linkRecord = nullptr;               // the loader's own, from NewLinkRecord
}  // namespace

SLLVMVars* NewLinkRecord()
{
    FreeLinkRecord();
    s_linkRecord = static_cast<SLLVMVars*>(MemoryManager::Alloc(sizeof(SLLVMVars), __FILE__, __LINE__, true));
    return s_linkRecord;
}

void FreeLinkRecord()
{
    if (s_linkRecord == nullptr) return;
    if (g_pLLVMVars == s_linkRecord) g_pLLVMVars = nullptr;
    MemoryManager::Free(s_linkRecord);
    s_linkRecord = nullptr;
}

void TakeCompiledCode(SLLVMVars* vars)
{
    g_pLLVMVars = vars;
    if (vars == nullptr) return;
    g_nQFCode = vars->nCompiledFunctions > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(vars->nCompiledFunctions);
    g_ppQFStackTrace = vars->ppStackTraceHead;
}

namespace {

void CreateGlobalStruct()
{
    // A game of bytecode alone has no variable table before its VARI chunk, and the
    // struct's first member needs a name slot: an empty table, as a missing chunk gets.
    if (!Code_Variable_InstanceTableExists()) Code_Variable_Init(0, 0, 0);
    // Room for one at least: a struct made with none accepts no variables through the
    // variable module, and before the walk a game without compiled code still has both
    // counts at 0, so variable_global_set, variable_global_get and a saved game's
    // globals would all be passed over without a word.
    const int nvars = std::max({g_nInstanceVariables, g_nGlobalVariables, 1});
    g_pGlobal = QFObjectBase::Alloc(unsigned(nvars), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_pGCObjectContainer = new GCObjectContainer();
    // The global struct heads the scope chain, with nothing after it; it gets the
    // standard prototype once the load has linked the compiled code
    // (GiveGlobalStructItsPrototype).
    g_pGlobal->m_pPrevObject = nullptr;
    g_pScopeHead = g_pGlobal;
    // The container is a root of its own, not a member of the global struct: the struct
    // is made before the game data's variable table, which hands the slot a name took
    // here to the game's first global; the container (and every room instance it keeps)
    // would then hang from no root, and the first collection of every generation would
    // free them all while the rooms still list them.
    if (g_fGarbageCollection) {
        g_GCGens[4].AddContainerRoot(g_pGlobal);
        g_GCGens[4].AddContainerRoot(g_pGCObjectContainer);
        // Without it every object a collection finds dead is taken apart by the
        // main thread inside the collector's step budget.
        StartGCThread();
    }
}

}  // namespace

void MakeGlobalStruct()
{
    for (int i = 0; i < 5; ++i) g_GCGens[i].m_index = i;
    g_NewObjGCgen = 4;
    if (g_pGlobal == nullptr) CreateGlobalStruct();
    if (g_pSetLLVMGlobal != nullptr) g_pSetLLVMGlobal(g_pGlobal);
}

void GiveGlobalStructItsPrototype()
{
    if (g_pGlobal == nullptr || g_pGlobal->m_pPrototype != nullptr) return;
    // Not before: the prototype's "toString" takes a slot id, and the compiled code's
    // instance variables take theirs from its own table when it is linked, so a name
    // looked up earlier would share its id with one of the game's variables. Nothing
    // of the game runs in between.
    g_pGlobal->m_pPrototype = Create_StandardBuiltInObjectPrototype();
    DeterminePotentialRoot(g_pGlobal, g_pGlobal->m_pPrototype);
}

void RegisterCompiledGlobals(SLLVMVars* vars)
{
    if (vars == nullptr) return;
    // The global count is the global struct's size, fixed once the struct exists; the
    // instance count is the compiled code's whenever it gives one.
    if (g_pGlobal == nullptr && vars->nGlobalVariables > 0) g_nGlobalVariables = vars->nGlobalVariables;
    if (vars->nInstanceVariables > 0) g_nInstanceVariables = vars->nInstanceVariables;
    Code_Variable_Init(g_nGlobalVariables, g_nInstanceVariables, 0);
    if (vars->ppVars == nullptr) return;
    // The table is null-terminated: a count larger than the table stops at its end.
    for (int32_t i = 0; i < vars->nGlobalVariables && vars->ppVars[i] != nullptr; ++i) {
        SQFVarRef* ref = vars->ppVars[i];
        char* name = QFStrDup(ref->pName);
        ref->id = Code_Variable_Find_Set(name, 1, 1);
        if (g_VarNamesGlobal.AddPointer(name) < 0) QFStrFree(name);
    }
}

bool LinkCompiledCode(SLLVMVars* vars)
{
    if (vars == nullptr) return true;
    const int64_t start = Timing_Time();

    // The flat table spans the compiled code's instance slots first, so that a name found
    // now is appended past them and never takes a slot a later record names.
    Code_Variable_Size_Names(g_nInstanceVariables);
    int32_t varCount = 0;
    for (SQFVarRef** ref = vars->ppVars; ref != nullptr && *ref != nullptr; ++ref, ++varCount) {
        if ((*ref)->id < USER_SLOT_BASE)
            (*ref)->id = Code_Variable_Find((*ref)->pName);
        else
            Code_Variable_Set_Slot_Name((*ref)->id, (*ref)->pName);
    }
    const int64_t varsDone = Timing_Time();

    int32_t funcCount = 0;
    for (SQFFuncRef** ref = vars->ppFuncs; ref != nullptr && *ref != nullptr; ++ref, ++funcCount) {
        int id = -1;
        Code_Function_Find((*ref)->pName, &id);
        (*ref)->id = id;
        // A misspelled built-in would otherwise load and answer undefined at every call.
        if (id < 0) {
            UnknownName("function", (*ref)->pName != nullptr ? (*ref)->pName : "(null)");
            return false;
        }
    }
    const int64_t funcsDone = Timing_Time();

    for (uint32_t i = 0; vars->pCodeEntries != nullptr && i < vars->nCompiledFunctions; ++i) {
        const SQFCodeEntry& entry = vars->pCodeEntries[i];
        if (entry.pScriptRef == nullptr) continue;
        int id = -1;
        if (Code_Function_Find(entry.pName, &id) && id > 0) entry.pScriptRef->id = id;
    }
    const int64_t end = Timing_Time();

    dbg_csol->Output("QFC lookup took %d (%d) (%d) (%d) ms with %d userfuncs %d patched funcs %d vars\n",
                     int((end - start) / 1000), int((varsDone - start) / 1000), int((funcsDone - varsDone) / 1000),
                     int((end - funcsDone) / 1000), int(vars->nCompiledFunctions), funcCount, varCount);
    return true;
}
