// The debugger link's front door: the debug server, the session's state (connected,
// paused, stepping), and what the rest of the runtime calls while a debugger watches.
//
// Modules behind it: debugger_packets (framing and dispatch of one request),
// debugger_session (server, pause and step, the per-frame tick, the stores the ping
// empties), debugger_state (the runtime-state records), debugger_structure (the game's
// structure) and debugger_breakpoints (breakpoints, conditions and watches).
//
// Nothing in the start-up sequence makes the server: DbgServer::CreateDbgServer (or a
// test) does, and until then every operation that needs it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "script/code_error.h"
#include "script/vm_exec.h"

class CInstance;
struct qfServer;
struct qfSocket;

// The error text the debugger is shown is the error window's (g_pszDebuggerErrorMsg,
// script/code_error.h); the step kind and the wait at start-up are the interpreter's
// (g_DebugStepType, g_bWaitForDebuggerConnect, script/vm_exec.h).
extern CInstance* m_pDummyInstance;               // the instance debug scripts run as; null: none
extern bool g_bKillDebugServer;                   // the debugger asked to quit
extern bool bDebug_GotBreakpoints;                // the debugger has sent its breakpoints

// ---------------------------------------------------------------- the server

// The port the server listens on: the game header's (6502 unless it names one).
extern uint32_t& g_DebuggerServerPort;

class DbgServer {
public:
    virtual ~DbgServer() = default;
    virtual void Process() = 0;                   // serves the connection's pending packets
    // A TCP server on g_DebuggerServerPort, trying
    // the next four ports; throws std::runtime_error when none could be opened.
    static DbgServer* CreateDbgServer();
};

class DbgTCPServer_Server : public DbgServer {
public:
    // Listens on port (and, with tryNextPorts, on up to four ports after it); throws
    // std::runtime_error "Unable to create DbgTCPServer_Server" when no port could be opened.
    DbgTCPServer_Server(int port, bool tryNextPorts);
    ~DbgTCPServer_Server() override;
    void Process() override;
    int Port() const { return m_port; }

private:
    qfServer* m_server = nullptr;
    int m_port = -1;
};

// A debugger connection: answers go out on it.
class DbgSocket {
public:
    virtual ~DbgSocket() = default;
    virtual int Write(const void* data, unsigned length) = 0;
};

// A debugger connection over a socket of the socket layer.
class DbgTCPServer_Socket : public DbgSocket {
public:
    explicit DbgTCPServer_Socket(qfSocket* socket) : m_socket(socket) {}
    int Write(const void* data, unsigned length) override;

private:
    qfSocket* m_socket;
};

// The one debug server, or null (the interpreter's g_pServer points at it too).
DbgServer* Debug_Server();
// Makes the server on port (the header's port when negative; the next free of five
// when tryNextPorts) and returns the port it listens on, or -1. The test hook of the
// link; nothing in start-up calls it.
int Debug_StartServer(int port, bool tryNextPorts);
// Deletes the server, its connection and the session's state.
void Debug_StopServer();

// ---------------------------------------------------------------- what the socket layer calls (net/debugger_connection_hooks.h)

// Carries out the command of one whole debugger packet (its 16-byte header included)
// and answers on the connection.
void ProcessDebugPacket(DbgSocket* connection, const uint8_t* packet, int length);
void DebuggerSetConnected(bool connected);
bool DebuggerIsConnected();
void Debug_DeleteALLBreakPoints();
// true pauses the game; false lets it run on and forgets its single-step position.
void Debug_StartStopTarget(bool pause);

// ---------------------------------------------------------------- session

// Serves the debugger while the game is paused; true when the debugger asked for a step.
bool DebuggerMessageLoop();
void DebuggerMessageLoopTick();                   // one round of it: the event pump, then the server
// While a modal message box blocks the main thread: a thread ("Debugger Thread") serves
// the debugger every 16 ms, reading the runtime unsynchronised, until stopped.
void DebuggerRunBackgroundMessageLoop();
void DebuggerStopBackgroundMessageLoop();
// The per-frame service: packets, the announcement, the frame-rate sample, the quit.
void TickDebugger();
// Serves the link until the debugger has connected and sent its breakpoints: what
// Script_Prepare waits for when g_bWaitForDebuggerConnect is set.
void Debug_WaitForDebugger();
void Debug_InitRemoteInterface();
// Called by the runner when a restart completes; true when the debugger had asked for it.
bool Debug_RestartedTarget();

// The announcement of the game to a debugger's address: "TWR:Ping" every half second
// over UDP until a debugger logs in. Nothing sets the address but this call.
void DebuggerSetAnnounceAddress(const char* ip, int port);
extern char* g_pszDebuggerIP;                     // the debugger's address for the announcement, or null
extern int g_DebuggerIPPort;
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();
void DebuggerPingIP();

// ---------------------------------------------------------------- allocator zones

// The allocator's memory queries. This platform's allocator has one zone, the default
// (null); every block of the runtime goes through the memory manager, whose totals are
// that zone's figures. Any other zone fails the check and answers false.
struct DarwinZoneStatistics {
    size_t blocks_in_use, size_in_use, max_size_in_use, size_allocated;
};
struct DarwinMemoryInUse {
    uint64_t sizeInUse, maxSizeInUse;
};
bool darwinReleaseZonePendingMemory(const void* zone);
bool darwinQueryZoneStatistics(const void* zone, DarwinZoneStatistics* statistics);
// mode 0 the allocator overall, 1 the default zone, 2 the first zone, 3 every zone, 4 the
// given zone.
bool darwinQuerySystemMemoryInUse(int mode, DarwinMemoryInUse* info, const void* zone);
bool darwinQuerySystemMemoryInUseDefault(DarwinMemoryInUse* info);

// ---------------------------------------------------------------- console output

// The debugger's output buffer: consoles copy every message into it while
// g_bSendDebuggerOutput is set. It holds at most kDebuggerOutputLimit characters; a
// message that would pass that is dropped whole. The ping and update replies empty it.
constexpr size_t kDebuggerOutputLimit = 32766;
extern bool g_bSendDebuggerOutput;
void Debug_BufferOutput(const char* text);
// The buffered text, emptied.
std::string Debug_TakeBufferedOutput();

