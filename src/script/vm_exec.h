// The interpreter's execution record, as error reports read it, and the source-line
// lookup for a bytecode position.
// Not built yet: the interpreter. VMExec holds only the fields read so far; no
// record exists until the interpreter runs code, so g_pCurrentExec stays null.
// TODO: the line lookup comes with the interpreter and the debug-information file;
// until then no code has line information and the lookup answers "unknown".
#pragma once

#include <cstdint>

class CCode;
class QFObjectBase;
struct VMBuffer;                                  // bytecode (or line table) of one code entry
struct VMDebugInfo;                               // one (bytecode offset, source position) pair

constexpr uint32_t VM_FRAME_MARKER = 0xAABBCCDDu; // first word of every frame header on the value stack

struct VMExec {
    QFObjectBase* pSelf;                          // current self
    QFObjectBase* pOther;                         // current other
    uint8_t* pBP;                                 // current frame's header; its first word is the marker
    VMBuffer* pBuffer;                            // current frame's bytecode; null when it has none
    const char* pName;                            // current frame's code name
    VMBuffer* pDebugInfo;                         // current frame's line information; null: none
    const char* pScript;                          // current frame's source text; null: none
    int32_t prevoffs;                             // byte offset of the instruction being executed
    CCode* pCCode;                                // the code entry being run
};

inline VMExec* g_pCurrentExec = nullptr;          // the innermost active run; null when none
inline bool g_fVMDebug = false;                   // the interpreter's trace, switched by debug_event (no trace yet)

namespace VM {

// The last (offset, position) pair at or before the offset; null when there is none.
inline VMDebugInfo* DebugInfo(VMBuffer*, int32_t) { return nullptr; }

// Line number of the pair's position in the source text; -1 for no pair. A file
// name, when the source names one, comes back as a QFStrDup copy the caller frees.
inline int32_t DebugLineNumber(VMDebugInfo*, const char*, char** fileName)
{
    if (fileName)
        *fileName = nullptr;
    return -1;
}

// Text of the source line that holds the pair's position, in a buffer the next call
// overwrites (main thread only).
inline const char* DebugLine(VMDebugInfo*, const char*) { return "<unknown source line>"; }

}  // namespace VM
