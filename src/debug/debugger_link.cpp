// The debugger link. TODO: the debug server comes with the debugging tools; until
// then no debugger can connect, so the message loop has nothing to serve.
#include "debug/debugger_link.h"

#include <mutex>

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

// ---------------------------------------------------------------- output buffer

bool g_bSendDebuggerOutput = false;

namespace {
std::mutex s_outputLock;                          // consoles write from any thread
std::string s_output;
}  // namespace

void Debug_BufferOutput(const char* text)
{
    if (text == nullptr) return;
    std::lock_guard<std::mutex> hold(s_outputLock);
    s_output += text;
    if (s_output.size() > kDebuggerOutputLimit) s_output.erase(0, s_output.size() - kDebuggerOutputLimit);
}

std::string Debug_TakeBufferedOutput()
{
    std::lock_guard<std::mutex> hold(s_outputLock);
    std::string out;
    out.swap(s_output);
    return out;
}
