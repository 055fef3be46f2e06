// The debugger link. TODO: the debug server comes with the debugging tools; until
// then no debugger can connect, so the message loop has nothing to serve.
#include "debug/debugger_link.h"

const char* g_pszDebuggerErrorMsg = nullptr;
CInstance* m_pDummyInstance = nullptr;
int32_t g_DebugStepType = -1;

bool DebuggerIsConnected() { return false; }

void DebuggerMessageLoop() {}

bool g_bWaitForDebuggerConnect = false;
bool bDebug_GotBreakpoints = false;

void TickDebugger() {}

const char* vmGetCallStack() { return ""; }

void Debug_InitRemoteInterface() {}
bool Debug_RestartedTarget() { return false; }
