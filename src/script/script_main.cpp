// Scripts: the table the script chunk defines, its name index and lookups, their
// preparation (compiling and running the global scripts) and Script_Perform.
//
// Relies on code entries (bytecode mode) and the compiled-code table (compiled
// mode), the built-in function table, error reporting and the loader's bounds checks.
// Not done yet: compiling scripts from source (no compiler exists: a game without
// compiled code and without a code chunk cannot prepare its scripts).
#include "script/script_main.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/script_hooks.h"
#include "core/room.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/script_arguments.h"
#include "script/stack_trace.h"
#include "script/variable_main.h"
#include "script/vm_buffer.h"
#include "script/vm_exec.h"

// Script_Load raises this one slot at a time as it stores the items, and lookups and FreeTable
// stop at it. It counts slots, empty ones included, so it can be larger than the number of scripts
// that exist.
int32_t Script_Main_number = 0;
CScript** Script_Main_items = nullptr;
char** Script_Main_names = nullptr;
CHashMap<const char*, int32_t, 3> Script_Main_names_lookup;

int32_t g_numGlobalScripts = 0;
uint32_t* g_pGlobalScripts = nullptr;
// Its length is s_nGlobalScriptEntries, not g_numGlobalScripts, which other code sets.
CCode** g_ppGlobalScripts = nullptr;

namespace {

constexpr int32_t kGameEndRequest = -100;         // New_Room: the game is to end
constexpr const char kScriptPrefix[] = "tws_Script_";
// sizeof counts the closing zero: 12 bytes for the prefix, less 1, leaves the 11 characters that
// Script_Id_Name compares and skips.
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

// Kept apart from g_numGlobalScripts so that FreeGlobalScripts walks the length the array was made
// with, even if the other count has changed since.
int32_t s_nGlobalScriptEntries = 0;               // slots of g_ppGlobalScripts

// Lookup caches; negative answers are kept as null scripts.
CHashMap<int32_t, CScript*, 3>* g_pHashScriptIndex = nullptr;
// Both caches hold plain pointers to scripts they do not own, so they must not outlive the table.
CHashMap<PFUNC_TWS_SCRIPT, CScript*, 3>* g_pHashScriptRef = nullptr;

// Puts back the running call's arguments when a call ends, by any path.
class ArgumentScope {
public:
    // The initialisers read the old globals before the body overwrites them. With nested calls, a
    // script given 2 arguments that calls one given none finds g_ArgumentCount at 2 again
    // afterwards.
    ArgumentScope(RValue* args, int argc) : m_args(Argument), m_count(g_ArgumentCount)
    {
        Argument = args;
        g_ArgumentCount = argc;
    }
    ~ArgumentScope()
    {
        Argument = m_args;
        g_ArgumentCount = m_count;
    }
    ArgumentScope(const ArgumentScope&) = delete;
    ArgumentScope& operator=(const ArgumentScope&) = delete;

private:
    RValue* m_args;
    int32_t m_count;
};

// Also decides how the second word of a script record is read: as a code id when true, as the
// offset of source text when false.
bool HasCompiledCode() { return g_fQFC || g_fCompiledToVM; }

// The maps are deleted rather than emptied; the next lookup makes a new one. FreeTable calls this
// because a kept answer would point to a deleted script, or still deny one that a later load
// brings in.
void DropCaches()
{
    delete g_pHashScriptIndex;
    g_pHashScriptIndex = nullptr;
    delete g_pHashScriptRef;
    g_pHashScriptRef = nullptr;
}

// Deletes every script, name and index entry; the counts become 0.
void FreeTable()
{
    for (int32_t i = 0; i < Script_Main_number; ++i) {
        if (Script_Main_names != nullptr && Script_Main_names[i] != nullptr) {
            // The index's key is this very string, so the entry has to go before the string is
            // freed.
            Script_Main_names_lookup.DeleteCheckKey(Script_Main_names[i]);
            QFStrFree(Script_Main_names[i]);
        }
        if (Script_Main_items != nullptr && Script_Main_items[i] != nullptr) Script_Main_items[i]->Free();
    }
    MemoryManager::Free(Script_Main_names);
    MemoryManager::Free(Script_Main_items);
    Script_Main_names = nullptr;
    Script_Main_items = nullptr;
    Script_Main_number = 0;
    DropCaches();
}

}  // namespace

// Leaves the array null and its count 0, so a second call does nothing. The id list and
// g_numGlobalScripts are untouched, which lets Script_Prepare call this and then build the entries
// again from the same ids.
void FreeGlobalScripts()
{
    for (int32_t i = 0; i < s_nGlobalScriptEntries; ++i) delete g_ppGlobalScripts[i];
    MemoryManager::Free(g_ppGlobalScripts);
    g_ppGlobalScripts = nullptr;
    s_nGlobalScriptEntries = 0;
}

// ---------------------------------------------------------------- CScript

CScript::CScript(const char* name) : s_compiledIndex(0), s_name(name) {}

CScript::~CScript()
{
    Clear();
}

// Everything is checked before the script is changed, so a refused record leaves the previous
// contents in place. The name is not copied: the game data must stay loaded as long as the script
// is used.
bool CScript::LoadFromChunk(const uint8_t* record, const uint8_t* base, uint32_t size)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(record), start = reinterpret_cast<uintptr_t>(base);
    // The record's two words need 8 bytes: with a size of 100, a record at offset 92 just fits and
    // one at 93 is refused. The sum is made in 64 bits so that it cannot wrap.
    if (record == nullptr || base == nullptr || at < start || uint64_t(at - start) + 8 > size) return false;
    const uint32_t nameAt = ReadU32(record);
    const uint32_t second = ReadU32(record + 4);
    const char* name = nullptr;
    // A name offset of 0 is allowed and gives a script without a name; any other offset must lead
    // to a string inside the data.
    if (nameAt != 0 && (name = DataString(base, size, nameAt)) == nullptr) return false;
    if (HasCompiledCode()) {
        // The code id and the source pointer share storage, so Clear must free an old source text
        // before the id is written over its pointer.
        Clear();
        s_compiledIndex = second;
    } else {
        const char* source = DataString(base, size, second);
        if (source == nullptr) return false;
        Clear();
        s_pSource = QFStrDup(source);
        s_ownsSource = true;
    }
    s_name = name;
    return true;
}

// Compiled mode is tried first and only looks up a table entry, which the script does not own;
// bytecode mode makes a code entry that it does own. Later calls tell the two apart by whether
// s_code is null.
bool CScript::Compile()
{
    if (s_ownsSource) return false;               // no source compiler: nothing can run it
    if (g_fQFC) {
        // The mask drops the constructor flag in the top bit: 0x80000005 looks up entry 5.
        s_pFunc = QFC_CodeEntry(int(s_compiledIndex & 0x7FFFFFFFu));
        // An id past the compiled code has nothing to call: refused here, not run as null.
        if (s_pFunc == nullptr) {
            // A message that is already there is kept; Script_Prepare prints whichever one it
            // finds.
            if (Code_Error_String.Kind() != VALUE_STRING) {
                char text[96];
                std::snprintf(text, sizeof text, "code id %u has no compiled function (the compiled code has %d)",
                              s_compiledIndex & 0x7FFFFFFFu, g_nQFCode);
                QFCreateString(&Code_Error_String, text);
            }
            return false;
        }
        return true;
    }
    if (!g_fCompiledToVM) return false;
    delete s_code;
    s_code = nullptr;                             // an unreadable entry raises before the new one is stored
    s_code = new CCode(int(s_compiledIndex), false);
    return true;
}

// Deletes only what the script owns, the code entry and the source copy. The compiled function's
// entry and the static struct are just let go, and the name stays.
void CScript::Clear()
{
    delete s_code;
    s_code = nullptr;
    s_pFunc = nullptr;
    s_pStaticObject = nullptr;
    // Must come before s_compiledIndex is zeroed, since that write lands on the pointer's own
    // storage.
    if (s_ownsSource) QFStrFree(s_pSource);
    s_ownsSource = false;
    s_compiledIndex = 0;
}

// ---------------------------------------------------------------- the table

void Script_Init()
{
    // With no table present this does nothing. A table left from an earlier game is logged and
    // released together with the global scripts' entries.
    if (Script_Main_items != nullptr || Script_Main_number != 0) {
        dbg_csol->Output("Script_Init called with Script_Main_number %d\n", Script_Main_number);
        FreeTable();
        FreeGlobalScripts();
        g_numGlobalScripts = 0;
    }
}

// Works in two passes: the first reads every record into one probe script and adds up the cost,
// the second builds the table. A chunk refused in the first pass leaves the old table as it was; a
// failed allocation after it leaves an empty one.
bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint32_t base_size)
{
    // Every offset is checked before anything is made, so a bad chunk loads nothing.
    if (chunk == nullptr || length < 4) {
        QFError("Script chunk of %u bytes has no script count", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    // The first limit keeps every index plus 100,000 within an int32_t. The second makes the
    // offsets fit after the 4-byte count: a chunk of 44 bytes has room for (44 - 4) / 4 = 10.
    if (count > uint32_t(INT32_MAX - SCRIPT_ID_BASE) || uint64_t(count) * 4 > uint64_t(length) - 4) {
        QFError("Script chunk of %u bytes is shorter than its count of %u scripts says", length, count);
        return false;
    }
    // Without compiled code every script keeps a copy of its source text; records that
    // all name one long text would make copies many times the size of the data.
    const uint64_t sourceLimit = 2 * uint64_t(base_size) + 65536;
    // Stays 0 when the records hold code ids. For game data of 1,000,000 bytes the source copies
    // may come to 2,065,536 bytes.
    uint64_t sourceBytes = 0;
    // Each slot makes a script and a copy of its name: one record named twice is refused.
    constexpr uint64_t kScriptBytes = sizeof(CScript) + 2 * sizeof(void*) + 32;   // with its table and index entries
    ChunkBudget budget("SCPT", length);
    if (!budget.Distinct(chunk + 4, count, "script")) return false;
    // One probe serves all records: each load clears the one before, so at most one source copy is
    // held during the checks.
    CScript probe(nullptr);
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(j));
        // An offset of 0 marks a slot without a script; it keeps its index, and the second pass
        // stores null there.
        if (at == 0) continue;
        const uint8_t* record = DataRange(base, base_size, at, 8);
        if (record == nullptr || !probe.LoadFromChunk(record, base, base_size)) {
            if (!budget.Over()) QFError("Script %u of the script chunk lies outside the game data", j);
            return false;
        }
        if (!budget.Make(kScriptBytes + (probe.s_name != nullptr ? std::strlen(probe.s_name) + 1 : 0))) {
            probe.Clear();
            return false;
        }
        if (probe.s_ownsSource) {
            sourceBytes += std::strlen(probe.s_pSource) + 1;
            if (sourceBytes > sourceLimit) {
                probe.Clear();
                QFError("Script chunk's source texts come to more than %llu bytes, twice the game data",
                        static_cast<unsigned long long>(sourceLimit));
                return false;
            }
        }
    }
    probe.Clear();

    FreeTable();
    Script_Main_items = static_cast<CScript**>(
        MemoryManager::Alloc(size_t(count) * sizeof(CScript*), __FILE__, __LINE__, true));
    Script_Main_names = static_cast<char**>(MemoryManager::Alloc(size_t(count) * sizeof(char*), __FILE__, __LINE__, true));
    // With a count of 0 there is nothing to store, so null arrays are no failure then.
    if (count != 0 && (Script_Main_items == nullptr || Script_Main_names == nullptr)) {
        MemoryManager::Free(Script_Main_items);
        MemoryManager::Free(Script_Main_names);
        Script_Main_items = nullptr;
        Script_Main_names = nullptr;
        return false;
    }
    uint32_t namesHeld = 0;                       // names appended so far
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(j));
        CScript* script = nullptr;
        if (at != 0) {
            script = new CScript(nullptr);
            // The result can be ignored because the first pass has read this same record against
            // the same bounds.
            script->LoadFromChunk(base + at, base, base_size);
        }
        Script_Main_items[j] = script;
        Script_Main_number = int32_t(j) + 1;
        if (namesHeld != j) QFError("Script_Main_names mismatch");
        ++namesHeld;
        if (script != nullptr) {
            // A script without a name gets an empty string here but no index entry, so Script_Find
            // cannot reach it by that string.
            Script_Main_names[j] = QFStrDup(script->s_name != nullptr ? script->s_name : "");
            if (script->s_name != nullptr) Script_Main_names_lookup.Insert(Script_Main_names[j], int32_t(j));
        } else {
            Script_Main_names[j] = QFStrDup("Missing Func");
        }
    }
    return true;
}

// Expects Script_Load to have filled the table. Every script is compiled before the first global
// script runs, because global code may call any of them; one failure therefore stops the
// preparation with no game code run.
bool Script_Prepare()
{
    GetMethodPrototype();   // the prototype of method values, complete with its toString

    for (int32_t i = 0; i < Script_Main_number; ++i) {
        CScript* script = Script_Main_items[i];
        if (script == nullptr || script->Compile()) continue;
        const char* detail = Code_Error_String.Kind() == VALUE_STRING ? RValueText(Code_Error_String) : "";
        QFError("COMPILATION ERROR in Script: %s\n%s", Script_Main_names[i], detail != nullptr ? detail : "");
        return false;
    }

    // Placed after compiling but ahead of the first script code, so that the global scripts
    // already run with the debugger attached.
    if (g_bWaitForDebuggerConnect) VMDebugWaitForDebugger();

    // Entries of an earlier preparation go first, as the allocation below overwrites the only
    // pointer to them.
    FreeGlobalScripts();
    const int32_t count = g_pGlobalScripts != nullptr && g_numGlobalScripts > 0 ? g_numGlobalScripts : 0;
    if (count > 0) {
        g_ppGlobalScripts = static_cast<CCode**>(MemoryManager::Alloc(size_t(count) * sizeof(CCode*), __FILE__, __LINE__, true));
        if (g_ppGlobalScripts == nullptr) return false;
        s_nGlobalScriptEntries = count;
    }
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    const uint8_t* ids = reinterpret_cast<const uint8_t*>(g_pGlobalScripts);
    // The request is tested before each script: if the second of five asks for the game's end, the
    // other three do not run, and the function still returns true.
    for (int32_t i = 0; i < count && New_Room != kGameEndRequest; ++i) {
        const uint32_t id = ReadU32(ids + 4 * size_t(i));
        CCode* code = new CCode(int(id), false);
        // Stored before the check below, so that FreeGlobalScripts also deletes the entry when
        // this function returns early.
        g_ppGlobalScripts[i] = code;
        // As for a script: a global script without its function would be run as null.
        if (g_fQFC && code->i_pFunc == nullptr) {
            QFError("Global script %d: code id %u has no compiled function", i, id & 0x7FFFFFFFu);
            return false;
        }
        // Takes the script's return value, which nobody reads, and releases it at the end of each
        // round.
        QFRValue scratch;
        SetUndefined(&scratch);
        Code_Execute(global, global, code, &scratch, 0);
    }
    return true;
}

// The id list itself is not owned here, so only its count is reset.
void Script_Free()
{
    dbg_csol->Output("Script_Free called with %d and global %d\n", Script_Main_number, g_numGlobalScripts);
    FreeTable();
    FreeGlobalScripts();
    g_numGlobalScripts = 0;
}

void FINALIZE_Script_Main() { Script_Free(); }

// ---------------------------------------------------------------- lookups

CScript* Script_Data(int index)
{
    // The -1 of a failed Script_Find can be passed straight in and gives null.
    if (index < 0 || index >= Script_Main_number) return nullptr;
    return Script_Main_items[index];
}

int Script_Number() { return Script_Main_number; }

bool Script_Exists(int n)
{
    // Takes an id or a plain index: 100003 and 3 both ask about slot 3.
    if (n >= SCRIPT_ID_BASE) n -= SCRIPT_ID_BASE;
    return Script_Data(n) != nullptr;
}

int Script_Find(const char* name)
{
    if (name == nullptr) return -1;
    const int32_t* index = Script_Main_names_lookup.Find(name);
    return index != nullptr ? *index : -1;
}

// Walks the table instead of using the index, because either spelling may match and the highest
// slot has to win. If slot 7 holds "tws_Script_foo", both "foo" and the full name give 100007.
int Script_Find_Id(const char* name)
{
    if (name == nullptr) return -1;
    char full[1024];
    std::snprintf(full, sizeof full, "%s%s", kScriptPrefix, name);
    for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
        // An empty slot's "Missing Func" names no script.
        if (Script_Main_items[i] == nullptr) continue;
        const char* candidate = Script_Main_names[i];
        if (std::strcmp(candidate, full) == 0 || std::strcmp(candidate, name) == 0) return i + SCRIPT_ID_BASE;
    }
    return -1;
}

const char* Script_Name(int index)
{
    // Tests the script, not the name, so an empty slot answers "<undefined>" and not its "Missing
    // Func".
    if (Script_Data(index) == nullptr) return "<undefined>";
    return Script_Main_names[index];
}

// Returns a pointer into the table's own copy, moved past the prefix if there is one, so it is
// valid only until the table is freed.
const char* Script_Id_Name(int n)
{
    if (n >= SCRIPT_ID_BASE) n -= SCRIPT_ID_BASE;
    const char* name = Script_Name(n);
    if (Script_Data(n) != nullptr && std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0)
        return name + kScriptPrefixLength;
    return name;
}

// Scripts whose code entries share one bytecode buffer belong together, and the parent is the one
// among them with i_compiled 0. The named script takes part in the search itself, so it can be its
// own answer.
CScript* Script_Find_Parent(const char* name)
{
    if (g_fQFC) return nullptr;
    CScript* child = Script_Data(Script_Find(name));
    if (child == nullptr || child->s_code == nullptr || child->s_code->i_pVM == nullptr) return nullptr;
    const uint8_t* block = child->s_code->i_pVM->m_pBuffer;
    for (int32_t i = Script_Main_number - 1; i >= 0; --i) {
        CScript* script = Script_Main_items[i];
        if (script == nullptr || script->s_code == nullptr || script->s_code->i_pVM == nullptr) continue;
        if (script->s_code->i_pVM->m_pBuffer == block && script->s_code->i_compiled == 0) return script;
    }
    return nullptr;
}

void Script_List(std::vector<int>& ids)
{
    // Appends to what ids already holds, one id for each slot, empty slots included.
    for (int32_t i = 0; i < Script_Main_number; ++i) ids.push_back(i + SCRIPT_ID_BASE);
}

// The scan runs once per code index and its answer, null too, stays until FreeTable. Asking before
// Script_Prepare has made the code entries would therefore keep a null for the rest of the table's
// life.
CScript* Script_FindCompileIndex(int codeIndex)
{
    if (g_pHashScriptIndex == nullptr) g_pHashScriptIndex = new CHashMap<int32_t, CScript*, 3>();
    if (CScript** cached = g_pHashScriptIndex->Find(codeIndex)) return *cached;
    CScript* found = nullptr;
    for (int32_t i = 0; i < Script_Main_number && found == nullptr; ++i) {
        CScript* script = Script_Main_items[i];
        if (script != nullptr && script->s_code != nullptr && script->s_code->i_CodeIndex == codeIndex) found = script;
    }
    g_pHashScriptIndex->Insert(codeIndex, found);
    return found;
}

CScript* Script_FindCallQFC(PFUNC_TWS_SCRIPT function)
{
    if (g_pHashScriptRef == nullptr) g_pHashScriptRef = new CHashMap<PFUNC_TWS_SCRIPT, CScript*, 3>();
    if (CScript** cached = g_pHashScriptRef->Find(function)) return *cached;
    CScript* found = nullptr;
    for (int32_t i = 0; i < Script_Main_number && found == nullptr; ++i) {
        CScript* script = Script_Main_items[i];
        // Only compiled mode sets s_pFunc. When several scripts share one function, the lowest
        // index is found and kept.
        if (script != nullptr && script->s_pFunc != nullptr && script->s_pFunc->Script() == function) found = script;
    }
    g_pHashScriptRef->Insert(function, found);
    return found;
}

namespace {

// A compiled function's method takes its script's constructor flag and static struct
// (core/script_hooks.h).
void LinkCompiledMethod(CScriptRef* method)
{
    CScript* script = Script_FindCallQFC(method->m_callCompiled);
    if (script == nullptr) return;
    // Read as signed, an id with the top bit set is negative, which is how a constructor is told
    // from other code.
    if (int32_t(script->s_compiledIndex) < 0) method->m_flags |= OBJ_FLAG_CONSTRUCTOR;
    // Made for the first method linked and then shared by every later method of the same script.
    if (script->s_pStaticObject == nullptr) {
        script->s_pStaticObject = Code_CreateStatic();
        script->s_pStaticObject->m_class = script->s_name;
    }
    method->m_pStaticObject = script->s_pStaticObject;
    // Tells the collector that the method now refers to the static struct.
    DeterminePotentialRoot(method, script->s_pStaticObject);
}

// The variable exists for its initialiser, which installs the hook during static initialisation;
// the comma expression then yields true.
const bool g_linkCompiledMethodHookFilled = (g_ScriptTableHooks.linkCompiledMethod = LinkCompiledMethod, true);

}  // namespace

// ---------------------------------------------------------------- Script_Perform

bool Script_Perform(int n, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    // A null array counts as no arguments, whatever argc says.
    if (argc < 0 || args == nullptr) argc = 0;
    ArgumentScope arguments(args, argc);

    if (n < SCRIPT_ID_BASE) {
        // A row registered or replaced without a routine has nothing to call: calling it
        // would jump to address 0.
        if (n < 0 || n >= the_numb || the_functions[n].f_routine == nullptr) return false;
        RFunction* function = &the_functions[n];
        RunningFunction running(function);
        SQFStackTrace frame(function->f_name, -1);
        // Stands in when the caller wants no result. It is a plain value, so it is released by
        // hand below.
        RValue scratch{};
        RValue& out = result != nullptr ? *result : scratch;
        CallRow(*function, out, self, other, argc, args);
        if (result == nullptr) FREE_RValue(&scratch);
        return true;
    }

    CScript* script = Script_Data(n - SCRIPT_ID_BASE);
    if (script == nullptr) return false;
    if (script->s_code == nullptr) {
        if (script->s_pFunc == nullptr || script->s_pFunc->pFunc == nullptr) return false;
        // Compiled functions take an array of pointers to their arguments. The values are not
        // copied, so what the function writes to an argument lands in the caller's array.
        std::vector<QFRValue*> pointers(static_cast<size_t>(argc));
        for (int i = 0; i < argc; ++i) pointers[size_t(i)] = static_cast<QFRValue*>(&args[i]);
        QFRValue scratch;
        QFRValue& out = result != nullptr ? static_cast<QFRValue&>(*result) : scratch;
        script->s_pFunc->Script()(self, other, out, argc, pointers.data());
        return true;
    }
    // A script with empty bytecode counts as called: the answer is true and result is left
    // untouched.
    if (script->s_code->i_pVM == nullptr || script->s_code->i_pVM->m_size == 0) return true;
    // No arguments are passed here; the bytecode finds them through Argument and g_ArgumentCount,
    // which the scope above has set.
    Code_Execute_Special(self, other, script->s_code, result, self != nullptr ? 1 : 0);
    return true;
}

bool Script_Perform(int n, CInstance* self, CInstance* other, int argc, RValue* result, RefDynamicArrayOfRValue* args)
{
    RValue* items = args != nullptr ? args->m_Array : nullptr;
    // A count beyond the array's length would read past its items.
    if (items == nullptr) argc = 0;
    else if (argc > args->length) argc = args->length;
    return Script_Perform(n, self, other, argc, result, items);
}
