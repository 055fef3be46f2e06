// The debugger link. Not done yet: the debug server and its commands. Nothing makes
// that server yet, so no debugger connects and the message loop has nothing to serve.
#include "debug/debugger_link.h"

#include <mutex>

#include "core/console.h"
#include "debug/profiler.h"
#include "net/sockets.h"
#include "runner/main_loop.h"
#include "script/vm_exec.h"

const char* g_pszDebuggerErrorMsg = nullptr;
CInstance* m_pDummyInstance = nullptr;
int32_t g_DebugStepType = -1;

namespace {
bool s_connected = false;
}  // namespace

bool DebuggerIsConnected() { return s_connected; }

int DbgTCPServer_Socket::Write(const void* data, int length)
{
    return m_socket->Write(static_cast<const uint8_t*>(data), length);
}

void ProcessDebugPacket(DbgTCPServer_Socket*, const uint8_t*, int) {}

// No announcement socket is made until the debug server exists.
void DebuggerDestroyIPSocket() {}

void DebuggerSetConnected(bool connected)
{
    s_connected = connected;
    dbg_csol->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) {
        g_bRoomSpeedSync = true;
        g_bProfile = false;
    }
}

void Debug_DeleteALLBreakPoints() { VM::ResetBreakpoints(); }

// Not done yet: pausing, which comes with the debugger's message loop.
void Debug_StartStopTarget(bool pause)
{
    if (!pause) g_DebugStepType = -1;
}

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
