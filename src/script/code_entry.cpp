// Code entries: construction over the compiled-code table or the code chunk, the
// chain of all entries, the creation-code table, running an entry, static structs
// and the text of printed method values.
//
// Relies on the loaded image (core/game_chunk.h) and the debug file's tables, which
// the game data loader fills, for bytecode entries, and on the compiled-code table
// (script/llvm_vars.h) for compiled ones.
#include "script/code_entry.h"

#include <climits>
#include <cstring>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "script/code_error.h"
#include "script/llvm_vars.h"
#include "script/script_arguments.h"
#include "script/script_main.h"
#include "script/vm_buffer.h"
#include "script/vm_exec.h"

CCode* g_pFirstCode = nullptr;
int32_t g_TotalCodeBlocks = 0;
bool g_fQFC = true;
bool g_fCompiledToVM = false;
int32_t g_nQFCode = 0;
uint32_t* g_ppQFCode = nullptr;

uint32_t* g_ppDebugScript = nullptr;
int32_t g_nDebugScript = 0;
uint8_t* g_pDEBUGBaseAddress = nullptr;
uint32_t g_nDEBUGSize = 0;
uint32_t* g_ppDebugInfo = nullptr;
int32_t g_nDebugInfo = 0;

const char* GetDebugScript(int id)
{
    if (g_ppDebugScript == nullptr || id < 0 || id >= g_nDebugScript) return nullptr;
    const uint32_t at = ReadU32(reinterpret_cast<const uint8_t*>(g_ppDebugScript + id));
    if (at == 0) return nullptr;
    const uint8_t* word = DataRange(g_pDEBUGBaseAddress, g_nDEBUGSize, at, 4);
    if (word == nullptr) return nullptr;
    return DataString(g_pDEBUGBaseAddress, g_nDEBUGSize, ReadU32(word));
}

const uint8_t* GetDebugInfo(int id)
{
    if (g_ppDebugInfo == nullptr || id < 0 || id >= g_nDebugInfo) return nullptr;
    const uint32_t at = ReadU32(reinterpret_cast<const uint8_t*>(g_ppDebugInfo + id));
    if (at == 0) return nullptr;
    const uint8_t* head = DataRange(g_pDEBUGBaseAddress, g_nDEBUGSize, at, 4);
    if (head == nullptr || DataRange(g_pDEBUGBaseAddress, g_nDEBUGSize, uint64_t(at) + 4, uint64_t(ReadU32(head)) * 4) == nullptr)
        return nullptr;
    return head;
}

CCode** g_ppCodeEntries = nullptr;
int32_t g_nCodeEntries = 0;
int32_t g_nCodeCurrEntry = 0;

namespace {

constexpr uint32_t kOldEntrySize = 8;             // name offset, length; bytecode follows
constexpr uint32_t kNewEntrySize = 20;            // ... locals, argument word, code offset, entry offset

bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// What a code chunk entry says, once every offset in it has been checked against the
// loaded game data.
struct ChunkEntry {
    const char* name = nullptr;
    uint8_t* code = nullptr;
    uint32_t length = 0;
    uint32_t locals = 0;                          // the 16-bit words at offset 8 and 10
    uint32_t argWord = 0;
    uint32_t entryOffset = 0;
};

// Reads entry index of the code chunk. False, with the reason in why, for an entry
// that is absent (why stays null) or does not fit in the game data.
bool ReadChunkEntry(int index, ChunkEntry* out, const char** why)
{
    *why = nullptr;
    if (g_ppQFCode == nullptr) return false;
    uint32_t at;
    std::memcpy(&at, &g_ppQFCode[index], sizeof at);
    if (at == 0) return false;
    const bool newFormat = g_subFunctionsOption != 0;
    const uint8_t* entry = DataRange(g_pWADBaseAddress, g_nWADSize, at, newFormat ? kNewEntrySize : kOldEntrySize);
    if (entry == nullptr) {
        *why = "its entry lies outside the game data";
        return false;
    }
    const uint32_t nameAt = ReadU32(entry);
    if (nameAt != 0) {
        out->name = DataString(g_pWADBaseAddress, g_nWADSize, nameAt);
        if (out->name == nullptr) {
            *why = "its name lies outside the game data";
            return false;
        }
    }
    out->length = ReadU32(entry + 4);
    uint64_t codeAt = uint64_t(at) + kOldEntrySize;
    if (newFormat) {
        int32_t relative;
        std::memcpy(&relative, entry + 12, sizeof relative);
        codeAt = uint64_t(int64_t(at) + 12 + relative);   // counted from the field itself
        out->entryOffset = ReadU32(entry + 16);
        if (out->entryOffset > out->length) {
            *why = "its entry offset lies beyond its bytecode";
            return false;
        }
    }
    // Even an empty block must start inside the data: the buffer frees code that lies
    // outside it.
    if (int64_t(codeAt) < 0 || codeAt >= g_nWADSize ||
        DataRange(g_pWADBaseAddress, g_nWADSize, codeAt, out->length) == nullptr || out->length > uint32_t(INT32_MAX)) {
        *why = "its bytecode lies outside the game data";
        return false;
    }
    // The old format's first bytecode word doubles as the locals and argument word.
    if (const uint8_t* words = DataRange(g_pWADBaseAddress, g_nWADSize, uint64_t(at) + 8, 4)) {
        uint16_t half;
        std::memcpy(&half, words, 2);
        out->locals = half;
        std::memcpy(&half, words + 2, 2);
        out->argWord = half;
    }
    out->code = g_pWADBaseAddress + codeAt;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- CCode

CCode::CCode(int id, bool flag)
    : m_pNext(nullptr), i_kind(flag ? CODE_KIND_CODE_FLAGGED : CODE_KIND_CODE), i_str(nullptr), i_value{},
      i_pVM(nullptr), i_pVMDebugInfo(nullptr), i_pDebugStr(nullptr), i_pName(nullptr),
      i_CodeIndex(id & 0x7FFFFFFF), i_pFunc(nullptr), i_unlinked(0), i_compiled(0), i_locals(0), i_args(0),
      i_flags(0), m_pStaticObject(nullptr)
{
    i_value.kind = VALUE_UNSET;
    if (g_fQFC) {
        i_str = "";
        i_pFunc = QFC_CodeEntry(i_CodeIndex);
        if (i_pFunc != nullptr) {
            i_pName = i_pFunc->pName;
            i_compiled = (StartsWith(i_pName, "tws_Script") || StartsWith(i_pName, "tws_GlobalScript")) ? 1 : 0;
        }
    } else if (i_CodeIndex < g_nQFCode) {
        ChunkEntry entry;
        const char* why = nullptr;
        if (ReadChunkEntry(i_CodeIndex, &entry, &why)) {
            // Nothing is owned yet, so a report raised as an exception leaks nothing.
            i_pVM = new VMBuffer();
            i_pVM->m_size = int32_t(entry.length);
            i_pVM->m_numLocalVarsUsed = entry.locals;
            i_pVM->m_numArguments = entry.argWord;
            i_pVM->m_pBuffer = entry.code;
            i_pName = entry.name;
            i_str = GetDebugScript(i_CodeIndex);
            if (g_subFunctionsOption != 0) {
                i_compiled = int32_t(entry.entryOffset);
                i_locals = int32_t(entry.locals);
                i_args = int32_t(entry.argWord & 0x1FFF);
            }
            i_flags = (entry.argWord >> 13) | (uint32_t(id) & CODE_FLAG_CONSTRUCTOR);
            if (const uint8_t* record = GetDebugInfo(i_CodeIndex)) {
                i_pVMDebugInfo = new VMBuffer();
                i_pVMDebugInfo->m_size = int32_t(ReadU32(record) * 4);
                i_pVMDebugInfo->m_pBuffer = const_cast<uint8_t*>(record + 4);
            }
        } else {
            // A damaged entry gets no bytecode and is named: trusted, its offsets would
            // read and run memory outside the game data.
            i_str = "";
            if (why != nullptr) QFError("Code entry %d cannot be read: %s", i_CodeIndex, why);
        }
    } else {
        i_str = "";
    }
    i_pDebugStr = i_str;
    m_pNext = g_pFirstCode;
    g_pFirstCode = this;
    ++g_TotalCodeBlocks;
}

CCode::~CCode()
{
    if (i_unlinked == 0) {
        for (CCode** link = &g_pFirstCode; *link != nullptr; link = &(*link)->m_pNext) {
            if (*link == this) {
                *link = m_pNext;
                --g_TotalCodeBlocks;
                break;
            }
        }
    }
    FREE_RValue(&i_value);
    delete i_pVM;
    if (i_pVMDebugInfo != nullptr) {
        i_pVMDebugInfo->m_pBuffer = nullptr;      // the line table lies in the debug file
        delete i_pVMDebugInfo;
    }
}

QFObjectBase* CCode::GetStatic()
{
    if (m_pStaticObject == nullptr) m_pStaticObject = Code_CreateStatic();
    return m_pStaticObject;
}

CCode* Code_FindByIndex(int index)
{
    for (CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNext)
        if (code->i_CodeIndex == index) return code;
    return nullptr;
}

// ---------------------------------------------------------------- creation-code table

int Code_CreateEntry(unsigned id, bool flag)
{
    if (g_nCodeCurrEntry >= g_nCodeEntries) {
        int64_t capacity = g_nCodeEntries == 0 ? g_nQFCode : (3 * int64_t(g_nCodeEntries) + 1) / 2;
        // Without a code count to start from, the rule would never grow the table.
        if (capacity <= g_nCodeCurrEntry) capacity = int64_t(g_nCodeCurrEntry) + 1;
        // A table that cannot grow answers -1, not 0: 0 is the first entry's valid index,
        // and a caller storing it would run that entry's code, where -1 finds no entry.
        if (capacity > INT32_MAX) return -1;
        void* grown = MemoryManager::ReAlloc(g_ppCodeEntries, size_t(capacity) * sizeof(CCode*), __FILE__, __LINE__, false);
        if (grown == nullptr) return -1;   // nothing stored, as above
        g_ppCodeEntries = static_cast<CCode**>(grown);
        g_nCodeEntries = int32_t(capacity);
    }
    CCode* code = nullptr;
    if (id != 0xFFFFFFFFu && (g_fCompiledToVM || g_fQFC)) code = new CCode(int(id), flag);
    g_ppCodeEntries[g_nCodeCurrEntry] = code;
    return g_nCodeCurrEntry++;
}

CodeMark Code_Mark() { return {g_pFirstCode, g_nCodeCurrEntry}; }

void Code_FreeSince(const CodeMark& mark)
{
    // New entries go to the chain's head: those before the mark's head are the new ones.
    while (g_pFirstCode != nullptr && g_pFirstCode != mark.head) delete g_pFirstCode;
    if (mark.entries < g_nCodeCurrEntry) g_nCodeCurrEntry = mark.entries;
    if (g_nCodeCurrEntry == 0) {
        MemoryManager::Free(g_ppCodeEntries);
        g_ppCodeEntries = nullptr;
        g_nCodeEntries = 0;
    }
}

CCode* Code_GetEntry(int index)
{
    if (index < 0 || index >= g_nCodeCurrEntry) return nullptr;
    return g_ppCodeEntries[index];
}

// ---------------------------------------------------------------- running

bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int)
{
    Code_Error_Occured = false;
    if (code == nullptr) return true;
    switch (code->i_kind) {
    case CODE_KIND_CODE:
    case CODE_KIND_CODE_FLAGGED:
        if (code->i_pFunc != nullptr) {
            if (code->i_pFunc->pFunc == nullptr) break;
            if (code->i_compiled == 1) {
                QFRValue scratch;
                QFRValue& out = result != nullptr ? static_cast<QFRValue&>(*result) : scratch;
                code->i_pFunc->Script()(self, other, out, 0, nullptr);
            } else {
                code->i_pFunc->Event()(self, other);
            }
        }
        else if (code->i_pVM != nullptr && code->i_pVM->m_size >= 1) {
            if (g_bProfile) ProfilerPush(PROFILE_CODE, code->i_CodeIndex);
            VM::Exec(code, reinterpret_cast<QFObjectBase*>(self), reinterpret_cast<QFObjectBase*>(other), result, nullptr,
                     g_ArgumentCount, Argument, 0);
            if (g_bProfile) ProfilerPop();
        }
        break;
    case CODE_KIND_CONSTANT:
        if (result != nullptr) COPY_RValue(result, &code->i_value);
        break;
    default:
        break;
    }
    return true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int arg)
{
    ExecuteIt(self, other, code, result, arg);
    return true;
}

bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int arg)
{
    ExecuteIt(self, other, code, result, arg);
    return true;
}

// ---------------------------------------------------------------- statics and methods

void F_TWS_Method_toString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    const char* name = nullptr;
    QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(self);
    if (obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        CScriptRef* method = static_cast<CScriptRef*>(obj);
        CScript* script = method->m_callScript;
        if (script == nullptr && method->m_callCompiled != nullptr) script = Script_FindCallQFC(method->m_callCompiled);
        if (!method->m_name.empty()) name = method->m_name.c_str();
        else if (script != nullptr) name = script->s_name;
    }
    if (name == nullptr || name[0] == '\0') {
        QFCreateString(&result, "function");
        return;
    }
    char* text = QFTWS_AddString("function ", name);
    QFCreateString(&result, text);
    QFFree(text);
}

// ---------------------------------------------------------------- module

void Code_Main_SET_Argument_Relative(int value) { Argument_Relative = (value == 1); }

int Code_Main_GET_Argument_Relative() { return Argument_Relative ? 1 : 0; }

void FINALIZE_Code_Main()
{
    // Frees what a game's end would otherwise keep: the entries of events and rooms point
    // into the game data that goes with the game, so a game change would leave them
    // dangling and never freed.
    // The global scripts' entries are the script module's: it deletes them (each
    // unlinks itself) before the sweep, which would otherwise free them under it.
    FreeGlobalScripts();
    // What is left in the chain has no other owner (events' and rooms' entries) and
    // points into the game data going with it; owners that delete their entries have
    // unlinked them already. The table of entries made for stored instances, which
    // pointed at some of them, goes too.
    Code_FreeSince(CodeMark{nullptr, 0});
}
