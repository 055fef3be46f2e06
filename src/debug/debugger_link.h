// The debugger link as the runtime sees it: whether a debugger is connected, and the
// error hand-over while the error window would be open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CInstance;

extern const char* g_pszDebuggerErrorMsg;         // error text the debugger is shown; null: none
extern int32_t g_DebugStepType;                   // -1 none, 0 step into, 1 step over, 2 step out

extern CInstance* m_pDummyInstance;              // the instance debug scripts run as; null: none

bool DebuggerIsConnected();

// ---- what the socket layer calls on a connection that carries debugger traffic
struct qfSocket;
// A debugger connection over a socket of the socket layer; answers go out on it.
class DbgTCPServer_Socket {
public:
    explicit DbgTCPServer_Socket(qfSocket* socket) : m_socket(socket) {}
    int Write(const void* data, int length);

private:
    qfSocket* m_socket;
};
// Carries out the command of one whole debugger packet (its 12-byte header included)
// and answers on the connection. Not done yet: the commands; packets are dropped.
void ProcessDebugPacket(DbgTCPServer_Socket* connection, const uint8_t* packet, int length);
// Frees the socket that announces the game to the debugger's address, when there is one.
void DebuggerDestroyIPSocket();
void DebuggerSetConnected(bool connected);
void Debug_DeleteALLBreakPoints();
// true pauses the game; false lets it run on and forgets its single-step position.
void Debug_StartStopTarget(bool pause);
// Serves the debugger while the game is paused; returns when the debugger steps,
// resumes or ends the game.
void DebuggerMessageLoop();

// Services the debugger link (reads and answers its packets).
void TickDebugger();
extern bool g_bWaitForDebuggerConnect;            // wait for the debugger at start-up
extern bool bDebug_GotBreakpoints;                // the debugger has sent its breakpoints

// The script call stack as last recorded; empty text when nothing was recorded.
const char* vmGetCallStack();

// The debugger's output buffer: consoles copy every message into it while
// g_bSendDebuggerOutput is set. Until the link sends it, it keeps the latest
// kDebuggerOutputLimit bytes (older text goes first), which the link will take.
constexpr size_t kDebuggerOutputLimit = 64 * 1024;
extern bool g_bSendDebuggerOutput;
void Debug_BufferOutput(const char* text);
// The buffered text, emptied.
std::string Debug_TakeBufferedOutput();

// The remote-debugging hook of the start-up (it makes no server), and whether the
// debugger restarted the game. Not done yet: the debugger link.
void Debug_InitRemoteInterface();
bool Debug_RestartedTarget();
