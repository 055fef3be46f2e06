// Code entries: the runtime's handle on one piece of script code (an event handler,
// a script, a time-line moment, a global script, creation code). In compiled mode
// (g_fQFC, always set in this program) every entry runs a function of the compiled-
// code table; otherwise entries inside the game data's code chunk carry bytecode for
// the interpreter. Also the creation-code table, running an entry, static structs and
// the text of a printed method value.
//
// A code chunk entry whose offsets do not fit in the loaded game data is reported
// (QFError) and gives an entry without bytecode; an id outside the compiled-code table
// gives an entry without a function. Neither runs anything.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;
class QFObjectBase;
struct VMBuffer;
struct SQFCodeEntry;

// Kinds of code entry.
constexpr uint32_t CODE_KIND_CODE = 1;
constexpr uint32_t CODE_KIND_CODE_FLAGGED = 2;    // made with the flag argument; runs like CODE_KIND_CODE
constexpr uint32_t CODE_KIND_CONSTANT = 3;        // running it yields m_value

constexpr uint32_t CODE_FLAG_ARGUMENTS = 0x1;     // a call builds an arguments object for the code
constexpr uint32_t CODE_FLAG_KEEP_LOCALS = 0x2;   // a method call's locals object outlives the call
constexpr uint32_t CODE_FLAG_NO_LOCALS = 0x4;     // an interpreted call gets no locals object
constexpr uint32_t CODE_FLAG_CONSTRUCTOR = 0x80000000u;

class CCode {
public:
    CCode* m_pNext;                               // chain of all entries, newest first (g_pFirstCode)
    uint32_t i_kind;                              // CODE_KIND_*
    const char* i_str;                            // source text: "" compiled; debug file's text or null
    RValue i_value;                               // the constant of a kind-3 entry; unset at construction
    VMBuffer* i_pVM;                              // owned bytecode; null in compiled mode
    VMBuffer* i_pVMDebugInfo;                     // owned line table; null without debug information
    const char* i_pDebugStr;                      // the source text the interpreter takes line numbers from
    const char* i_pName;                          // compiled function's name, or the chunk's name (null: none)
    int32_t i_CodeIndex;                          // the code id without its top bit
    const SQFCodeEntry* i_pFunc;                  // compiled mode: the compiled-code table's entry; else null
    uint8_t i_unlinked;                           // 0: the destructor takes the entry out of the chain
    int32_t i_compiled;                           // compiled: 1 for a script function; bytecode: entry offset
    int32_t i_locals;                             // locals count (new chunk format)
    int32_t i_args;                               // argument count (new chunk format)
    uint32_t i_flags;                             // CODE_FLAG_*
    QFObjectBase* m_pStaticObject;                // static struct, made by GetStatic

    // id may carry the constructor bit (top bit).
    CCode(int id, bool flag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    const char* GetText() const { return i_str; }
    QFObjectBase* GetStatic();                    // made on first call
};

// ---------------------------------------------------------------- state

extern CCode* g_pFirstCode;
extern int32_t g_TotalCodeBlocks;                 // entries in the chain
extern bool g_fQFC;                               // the game's code is compiled (set from the start here)
extern bool g_fCompiledToVM;                      // the game data has a code chunk
// g_subFunctionsOption (code_variable.h): set when the bytecode version is above 14;
// code chunk entries then have the new (24-byte) form.
extern int32_t g_nQFCode;                         // entries of the code chunk or of the compiled-code table
extern uint32_t* g_ppQFCode;                      // code chunk: file offset of each entry (0: none)

// The creation-code table: creation and pre-creation code of placed instances and of
// UI-layer instances, referred to by index. Slots may be null.
extern CCode** g_ppCodeEntries;
extern int32_t g_nCodeEntries;                    // capacity
extern int32_t g_nCodeCurrEntry;                  // count

// The debug file, as the game data loader found it: per code id a u32 offset of a u32
// offset of the source text (0: none).
extern uint32_t* g_ppDebugScript;                 // null: no debug file
extern int32_t g_nDebugScript;                    // entries of g_ppDebugScript
extern uint8_t* g_pDEBUGBaseAddress;
extern uint32_t g_nDEBUGSize;                     // the debug file's length in bytes
// Per code id the debug file offset of its debug record (0: none).
extern uint32_t* g_ppDebugInfo;                   // null: no debug records
extern int32_t g_nDebugInfo;                      // entries of g_ppDebugInfo
// The source text of a code id from the debug file; null when it has none or the
// table points outside the file.
const char* GetDebugScript(int id);
// The debug record of a code id (a u32 word count, then (bytecode offset, source
// position) pairs), or null; also null when the record does not fit in the file.
// Records lie at any byte offset: their words are read with ReadU32.
const uint8_t* GetDebugInfo(int id);

// ---------------------------------------------------------------- operations

// Appends an entry for id (null for id -1, or when the game has neither compiled code
// nor a code chunk) and returns its index; -1, with nothing stored, when the table
// cannot grow.
int Code_CreateEntry(unsigned id, bool flag);
// The entry at index; null outside the table.
CCode* Code_GetEntry(int index);

// Where the chain and the entry table stand, so that a loader that refuses its chunk
// can take back the entries it made.
struct CodeMark {
    CCode* head;                                  // the chain's newest entry then
    int32_t entries;                              // g_nCodeCurrEntry then
};
CodeMark Code_Mark();
void Code_FreeSince(const CodeMark& mark);        // deletes the entries made since the mark
// The first entry in the chain (the newest) whose index is index; null when none.
CCode* Code_FindByIndex(int index);

// Runs the code with self and other; a script function's result goes to result. The
// caller's argument array and count are passed on to bytecode. Always true.
bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int arg);
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int arg);
bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int arg);

// Code_CreateStatic, which makes a static struct, is the object model's (core/object_model.h).

// toString of method values: "function", then a space and the name when self is a
// named method.
void F_TWS_Method_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void Code_Main_SET_Argument_Relative(int value);  // Argument_Relative = (value == 1)
int Code_Main_GET_Argument_Relative();
void FINALIZE_Code_Main();                        // deletes every entry still in the chain (the game data's)
