// Scripts: the game's named, callable code (script functions, constructors, method
// bodies, script files' global code), as the script chunk of the game data defines
// them. Their table, the name index over it, the lookups by name, id, code index and
// compiled function, the preparation that runs the global scripts, and Script_Perform,
// the runner's general call of a script or built-in by number.
// Script ids are table index + 100,000.
#pragma once

#include <cstdint>
#include <vector>

#include "core/hash_map.h"
#include "script/llvm_vars.h"

class CCode;
class CInstance;
class QFObjectBase;
struct RValue;
struct RefDynamicArrayOfRValue;

constexpr int32_t SCRIPT_ID_BASE = 100000;

class CScript {
public:
    CCode* s_code = nullptr;                      // bytecode mode: owned code entry; null in compiled mode
    const SQFCodeEntry* s_pFunc = nullptr;        // compiled mode: the compiled-code table's entry
    QFObjectBase* s_pStaticObject = nullptr;      // made on first request
    union {
        uint32_t s_compiledIndex;                 // the code id (top bit: constructor)
        char* s_pSource;                          // game data without code: owned copy of the source text
    };
    const char* s_name;                           // the name as loaded (points into the game data)
    bool s_ownsSource = false;                    // s_pSource is in use

    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Reads one script record (name offset, code id or source offset) whose file
    // offsets are relative to base; false when an offset lies outside [base, base + size).
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, uint32_t size);
    // False without compiled code and without a code chunk, and for a code id outside
    // the compiled-code table (Code_Error_String then says so).
    bool Compile();
    CCode* GetCode() { return s_code; }
    void Clear();                                 // drops the code entry, record, static struct and code index
    void Free() { delete this; }
};

// ---------------------------------------------------------------- the table

extern int32_t Script_Main_number;
extern CScript** Script_Main_items;               // one per index; null where the chunk has none
extern char** Script_Main_names;                  // owned copies, one per index ("Missing Func" for none)
// A script's full name to its index. Keys are the names array's copies; missing
// scripts have no entry.
extern CHashMap<const char*, int32_t, 3> Script_Main_names_lookup;

extern int32_t g_numGlobalScripts;                // from the global-script chunk
extern uint32_t* g_pGlobalScripts;                // their code ids (not owned)
extern CCode** g_ppGlobalScripts;                 // the entries made for them by Script_Prepare
// Deletes the global scripts' entries and their table (they are this module's own).
void FreeGlobalScripts();

void Script_Init();
// Loads the script chunk (a count, then one file offset per index) whose offsets are
// relative to base (the loaded game data, of base_size bytes). A chunk that does not
// fit is reported and loads nothing.
bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* base, uint32_t base_size);
// Makes the method prototype when none exists, compiles every script and runs the
// global scripts with the global struct as self and other until the game is asked to
// end. False, after a report, when a script cannot be compiled or a global script of
// compiled code has no compiled function.
bool Script_Prepare();
void Script_Free();
void FINALIZE_Script_Main();

CScript* Script_Data(int index);
int Script_Number();
bool Script_Exists(int n);                        // n of 100,000 or more is an id
int Script_Find(const char* name);                // index by exact full name, -1
int Script_Find_Id(const char* name);             // id of name or "tws_Script_" + name, highest index first; -1
const char* Script_Name(int index);               // full name, "<undefined>"
const char* Script_Id_Name(int n);                // name without "tws_Script_", "<undefined>"
CScript* Script_Find_Parent(const char* name);    // bytecode mode only; null in compiled mode
void Script_List(std::vector<int>& ids);
CScript* Script_FindCompileIndex(int codeIndex);  // cached, negative answers too
CScript* Script_FindCallQFC(PFUNC_TWS_SCRIPT function);

// Calls built-in n (below 100,000) or script n - 100,000 with the arguments; false when
// n names nothing. Argument and g_ArgumentCount are the call's for its length.
bool Script_Perform(int n, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
bool Script_Perform(int n, CInstance* self, CInstance* other, int argc, RValue* result, RefDynamicArrayOfRValue* args);
