// Try records of interpreter frames and the state of a handler search, shared by
// the throws (core/js_errors.cpp) and the interpreter loop.
#pragma once

#include <cstdint>

class QFObjectBase;
struct RValue;
struct VMExec;

// One active try statement; a frame keeps its records newest first.
struct SVMTryRecord {
    SVMTryRecord* pNext;                          // the frame's previously pushed record
    QFObjectBase* pSelf;                          // self and other at the hook
    QFObjectBase* pOther;
    int32_t stackDistance;                        // from the stack top to just past the hook's arguments
    int32_t catchOffs;                            // byte offset of the catch code; -1: none
    int32_t finallyOffs;                          // byte offset of the finally code; -1: none
    int32_t argCount;                             // the frame's argument count
    int32_t argDistance;                          // the frame's argument slots from the stack top
    int32_t contextDepth;                         // collector context-stack depth at the hook, less one
    uint32_t shape;                               // the checked stack's shape at the hook (vm_verify.h); 0: unknown
};

void VMDeleteTryRecords(SVMTryRecord* record);    // the record and every older one

// Results of the last handler search.
extern VMExec* g_caughtExec;                      // the run that catches; null: none
extern uint8_t* g_pExceptionSP;                   // its stack position to restore
extern int32_t g_caughtArgCount;
extern RValue* g_caughtArg;
extern int32_t g_caughtContextStackTop;
