// The debugger session: the server and its connection state, pause, step, restart and
// quit, the paused message loop, the per-frame tick, the announcement, and the stores
// the ping empties (frame-rate samples, tags, console output, the error message).
//
// Relies on the socket layer (its debugger server routes packets here), the runner's
// pause flag and restart, the profiler, and the interpreter's step state.
#include "debug/debugger_link.h"
#include "debug/debugger_session.h"
#include "debug/debugger_state.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "builtins/dialog_debugger_hooks.h"
#include "core/console.h"
#include "core/debug_tags.h"
#include "core/instance.h"
#include "core/loop_hooks.h"
#include "core/memory_manager.h"
#include "core/shell_hooks.h"
#include "core/threads.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "debug/debugger_breakpoints.h"
#include "debug/debugger_packets.h"
#include "debug/graphics_perf.h"
#include "debug/profiler.h"
#include "net/debugger_connection_hooks.h"
#include "net/sockets.h"
#include "platform/os/console_output.h"
#include "runner/game_header.h"
#include "runner/debug_hooks.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/run_command.h"
#include "script/vm_exec.h"

CInstance* m_pDummyInstance = nullptr;
bool g_bKillDebugServer = false;
bool bDebug_GotBreakpoints = false;
bool g_bSendDebuggerOutput = false;

namespace {

bool s_connected = false;
DbgServer* s_server = nullptr;

std::vector<float> s_fpsSamples;                  // since the last ping, at most kDebugFpsSamples

// The announcement.
int s_announceSocket = -1;                        // slot in the socket table, -1 none
bool s_announcing = false;
int64_t s_lastAnnounce = 0;

CThread* s_thread = nullptr;                      // serves the debugger while a message box blocks

std::mutex s_outputLock;                          // consoles write from any thread
std::string s_output;

}  // namespace

uint32_t& g_DebuggerServerPort = g_DebuggerPort;
char* g_pszDebuggerIP = nullptr;
int g_DebuggerIPPort = 0;

bool DebuggerIsConnected() { return s_connected; }
DbgServer* Debug_Server() { return s_server; }

// ---------------------------------------------------------------- server

int DbgTCPServer_Socket::Write(const void* data, unsigned length)
{
    return m_socket->Write(static_cast<const uint8_t*>(data), int(length));
}

DbgTCPServer_Server::DbgTCPServer_Server(int port, bool tryNextPorts)
{
    const int attempts = tryNextPorts ? 5 : 1;
    for (int i = 0; i < attempts; ++i) {
        dbg_csol->Output("Trying debugger server port: %d\n", port + i);
        auto* server = new qfServer(false);
        if (server->Init(eSocketType_tcp, port + i, 1, true) == 0) {
            m_server = server;
            m_port = port + i;
            dbg_csol->Output("[DbgServer]%d\n", m_port);
            return;
        }
        delete server;
    }
    throw std::runtime_error("Unable to create DbgTCPServer_Server");
}

DbgTCPServer_Server::~DbgTCPServer_Server() { delete m_server; }

void DbgTCPServer_Server::Process()
{
    if (m_server != nullptr) m_server->Process();
}

DbgServer* DbgServer::CreateDbgServer() { return new DbgTCPServer_Server(int(g_DebuggerServerPort), true); }

int Debug_StartServer(int port, bool tryNextPorts)
{
    Debug_StopServer();
    DbgTCPServer_Server* server = nullptr;
    try {
        server = new DbgTCPServer_Server(port < 0 ? int(g_DebuggerServerPort) : port, tryNextPorts);
    } catch (const std::runtime_error& e) {
        dbg_csol->Output("%s\n", e.what());
        return -1;
    }
    s_server = server;
    g_pServer = server;
    return server->Port();
}

void Debug_StopServer()
{
    if (s_server == nullptr) return;
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
    delete s_server;                              // its connection leaves as disconnected
    s_server = nullptr;
    g_pServer = nullptr;
    s_connected = false;
    g_bKillDebugServer = false;
    g_DebugStepType = -1;
    s_fpsSamples.clear();
    DebuggerDestroyIPSocket();
}

// ---------------------------------------------------------------- connection and control

void DebuggerSetConnected(bool connected)
{
    s_connected = connected;
    // Handles name objects of the session that reported them.
    Debug_ForgetHandles();
    dbg_csol->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) {
        g_bRoomSpeedSync = true;
        g_Profiler.Enable(false);
    }
}

void Debug_DeleteALLBreakPoints()
{
    // A word still armed in the code goes back before its record is lost.
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
}

void Debug_StartStopTarget(bool pause)
{
    g_Profiler.Pause(pause);
    Run_Paused = pause;
    g_SingleStepCurrentLine = -1;
    g_SingleStepCurrentScript = nullptr;
    g_SingleStepSelf = nullptr;
}

bool Debug_IsPaused() { return Run_Paused; }

void Debug_GetGameStructure(bool)
{
    Run_Paused = true;
    g_SingleStepCurrentLine = -1;
    g_SingleStepCurrentScript = nullptr;
    g_SingleStepSelf = nullptr;
}

void Debug_SetRoomSpeedWait(int on) { g_bRoomSpeedSync = on != 0; }

void Debug_FreeTags() { Debug_ClearTags(); }

void Debug_DoSingleStep(int32_t type)
{
    const VMExec* exec = g_pCurrentExec;
    if (exec != nullptr) {
        g_SingleStepCurrentLine =
            VM::DebugLineNumber(VM::DebugInfo(exec->pDebugInfo, exec->prevoffs), exec->pScript, nullptr);
        g_SingleStepCurrentScript = exec->pScript;
        g_SingleStepSelf = exec->pSelf;
        int32_t depth = 0;
        for (const VMExec* run = exec; run != nullptr; run = run->pCaller) depth += run->retCount + 1;
        g_SingleStepRetCount = depth;
    } else {
        g_SingleStepCurrentLine = -1;
        g_SingleStepCurrentScript = nullptr;
        g_SingleStepSelf = nullptr;
        g_SingleStepRetCount = 0;
    }
    Run_Paused = false;
    g_DebugStepType = type;
}

void Debug_RestartTarget()
{
    g_DebuggerRestartingGame = true;
    VM::ClearBreakpointsFromMemory();
    Command_RestartGame();
    if (Run_Paused) Debug_StartStopTarget(false);
}

bool Debug_RestartedTarget()
{
    if (s_server == nullptr || !g_DebuggerRestartingGame) return false;
    g_DebuggerRestartingGame = false;
    VM::WriteBreakpointsToMemory();
    return true;
}

void Debug_QuitDebugger()
{
    g_bKillDebugServer = true;
    dbg_csol->Output("Got Debugger quit command\n");
}

void Debug_InitRemoteInterface() {}

// ---------------------------------------------------------------- loops

void DebuggerMessageLoopTick()
{
    ShellProcessMessages();
    if (s_server != nullptr) s_server->Process();
}

bool DebuggerMessageLoop()
{
    g_DoSingleStep = false;
    // Without a server nothing could ever resume the game: it runs on, at once (a
    // loop over break words in the code must not pay for a message pump each time).
    if (s_server == nullptr) return false;
    Run_Paused = true;
    do {
        g_DbgLastTickTime = Timing_Time();
        DebuggerMessageLoopTick();
        if (g_DebugStepType >= 0) return true;
        if (s_server == nullptr) Run_Paused = false;
    } while (Run_Paused && !Run_Exit);
    return false;
}

namespace {

int DebuggerThread(void* arg)
{
    auto* thread = static_cast<CThread*>(arg);
    for (;;) {
        if (s_server != nullptr) s_server->Process();
        thread->m_pTermMutex->Lock();
        const bool stop = thread->m_quitRequested;
        thread->m_pTermMutex->Unlock();
        if (stop) return 0;
        CThread::Sleep(16);
    }
}

}  // namespace

void DebuggerRunBackgroundMessageLoop()
{
    g_Profiler.Pause(true);
    if (s_thread != nullptr) return;
    g_DoSingleStep = false;
    s_thread = new CThread();
    s_thread->m_pTermMutex = new Mutex("TermMutex");
    s_thread->m_quitRequested = false;
    s_thread->m_passThread = 1;
    if (!s_thread->Start(DebuggerThread, nullptr, "Debugger Thread")) {
        delete s_thread->m_pTermMutex;
        delete s_thread;
        s_thread = nullptr;
    }
}

void DebuggerStopBackgroundMessageLoop()
{
    // The profiler resumes once the thread has ended: until then a packet it serves (the
    // debugger pausing or resuming the target) may change the profiler too.
    if (s_thread != nullptr) {
        CThread::QuitAndDelete(s_thread);
        s_thread = nullptr;
    }
    g_Profiler.Pause(false);
}

void Debug_WaitForDebugger()
{
    rel_csol->Output("Waiting for debugger to connect...\n");
    while (g_bWaitForDebuggerConnect || !bDebug_GotBreakpoints) TickDebugger();
}

void TickDebugger()
{
    if (s_server == nullptr) return;
    g_DbgLastTickTime = Timing_Time();
    VM::ClearBreakpointsFromMemory();
    s_server->Process();
    VM::WriteBreakpointsToMemory();
    if (g_bWaitForDebuggerConnect && !Run_Paused) {
        g_bWaitForDebuggerConnect = false;
        Run_Paused = false;
    }
    if (s_announcing) DebuggerPingIP();
    if (!Run_Paused && int(s_fpsSamples.size()) < kDebugFpsSamples) s_fpsSamples.push_back(g_curRoomFPS);
    if (!s_connected && g_bKillDebugServer) {
        dbg_csol->Output("Killing debug server\n");
        g_bKillDebugServer = false;
        Debug_StopServer();
    }
}

// ---------------------------------------------------------------- announcement

void DebuggerSetAnnounceAddress(const char* ip, int port)
{
    free(g_pszDebuggerIP);
    g_pszDebuggerIP = ip != nullptr && ip[0] != 0 ? strdup(ip) : nullptr;
    g_DebuggerIPPort = port;
    DebuggerCreateIPSocket();
}

void DebuggerCreateIPSocket()
{
    if (g_pszDebuggerIP == nullptr || s_announceSocket >= 0) return;
    dbg_csol->Output("DebuggerCreateIPSocket\n");
    const int slot = AllocSocket();
    if (slot < 0) return;
    auto* socket = new qfSocket(eSocketType_udp);
    if (socket->CreateSocket() != 0 || socket->fd < 0) {
        delete socket;
        FreeSocket(slot);
        return;
    }
    socket->id = slot;
    g_SocketPool[slot].socket = socket;
    s_announceSocket = slot;
    s_announcing = true;
    s_lastAnnounce = 0;
}

void DebuggerDestroyIPSocket()
{
    if (s_announceSocket >= 0) {
        dbg_csol->Output("DebuggerDestroyIPSocket %d\n", s_announceSocket);
        FreeSocket(s_announceSocket);
        s_announceSocket = -1;
    }
    s_announcing = false;
}

void DebuggerPingIP()
{
    const int64_t now = Timing_Time();
    if (!s_announcing || now - s_lastAnnounce <= 500000) return;
    s_lastAnnounce = now;
    SOCKET_AutoMutex lock;
    dbg_csol->Output("PingIP %s Port:%d\n", g_pszDebuggerIP != nullptr ? g_pszDebuggerIP : "", g_DebuggerIPPort);
    if (s_announceSocket < 0 || g_SocketPool[s_announceSocket].socket == nullptr) return;
    static const uint8_t kPing[8] = {'T', 'W', 'R', ':', 'P', 'i', 'n', 'g'};
    const int sent =
        g_SocketPool[s_announceSocket].socket->SendUDPPacket(g_pszDebuggerIP != nullptr ? g_pszDebuggerIP : "",
                                                             g_DebuggerIPPort, kPing, 8, true);
    dbg_csol->Output("---sent= %d\n", sent);
}

// ---------------------------------------------------------------- stores the ping empties

void Debug_WriteFpsSamples(DbgWriter& reply)
{
    reply.U32(uint32_t(s_fpsSamples.size()));
    for (float f : s_fpsSamples) reply.F32(f);
    s_fpsSamples.clear();
}

void Debug_WriteHeapFigures(DbgWriter& reply)
{
    // The memory manager reads the figures under its own lock.
    struct Figures {
        int64_t used = 0, freeBytes = 0;
    } figures;
    MemoryManager::DumpMemory(
        [](void* context, const char* name, int64_t value) {
            auto* f = static_cast<Figures*>(context);
            if (strcmp(name, "totalUsed") == 0) f->used = value;
            else if (strcmp(name, "free") == 0) f->freeBytes = value;
        },
        &figures, true);
    reply.U32(uint32_t(figures.used));
    reply.U64(uint64_t(figures.freeBytes));
}

bool darwinReleaseZonePendingMemory(const void* zone)
{
    // The memory manager keeps no pending memory to give back.
    return zone == nullptr;
}

// This platform's allocator has no zones: every block of the runtime goes through the
// memory manager, whose totals stand for the one default zone; a zone by address is none.
bool darwinQueryZoneStatistics(const void* zone, DarwinZoneStatistics* statistics)
{
    if (zone != nullptr || statistics == nullptr) return false;
    statistics->blocks_in_use = 0;
    statistics->size_in_use = size_t(MemoryManager::m_Total);
    statistics->max_size_in_use = size_t(MemoryManager::m_Peak);
    statistics->size_allocated = size_t(MemoryManager::m_Total);
    return true;
}

bool darwinQuerySystemMemoryInUse(int mode, DarwinMemoryInUse* info, const void* zone)
{
    if (info == nullptr || mode < 0 || mode > 4) return false;
    DarwinZoneStatistics statistics{};
    // Modes 0 to 3 all come to the one zone; mode 4 asks for the given one.
    if (!darwinQueryZoneStatistics(mode == 4 ? zone : nullptr, &statistics)) return false;
    info->sizeInUse = statistics.size_in_use;
    info->maxSizeInUse = statistics.max_size_in_use;
    return true;
}

bool darwinQuerySystemMemoryInUseDefault(DarwinMemoryInUse* info) { return darwinQuerySystemMemoryInUse(1, info, nullptr); }

void Debug_WriteTags(DbgWriter& reply)
{
    const int count = Debug_TagCount();
    reply.U16(uint16_t(count));
    for (int i = 0; i < count; ++i) {
        int kind = 0;
        const char* text = Debug_GetTag(i, &kind);
        reply.U16(uint16_t(kind));
        reply.String(text);
    }
    Debug_ClearTags();
}

void Debug_WriteOutput(DbgWriter& reply)
{
    const std::string text = Debug_TakeBufferedOutput();
    reply.String(text.c_str());
}

void Debug_WriteErrorMessage(DbgWriter& reply)
{
    reply.String(g_pszDebuggerErrorMsg != nullptr ? g_pszDebuggerErrorMsg : "");
    g_pszDebuggerErrorMsg = nullptr;
}

void Debug_WriteProfileData(DbgWriter& reply)
{
    Buffer_Standard block(1024, eBuffer_Format_Grow, 1);
    g_Profiler.WriteProfileData(&block);
    reply.Raw(block.m_pData, size_t(block.m_Tell));
}

void Debug_ApplyPingFlags(int32_t flags)
{
    g_Profiler.Enable((flags & 1) != 0);
    g_bRoomSpeedSync = (flags & 2) == 0;
}

// ---------------------------------------------------------------- console output

void Debug_BufferOutput(const char* text)
{
    if (text == nullptr) return;
    std::lock_guard<std::mutex> hold(s_outputLock);
    const size_t length = strlen(text);
    if (s_output.size() + length > kDebuggerOutputLimit) return;
    s_output.append(text, length);
}

std::string Debug_TakeBufferedOutput()
{
    std::lock_guard<std::mutex> hold(s_outputLock);
    std::string out;
    out.swap(s_output);
    return out;
}

namespace {

QFObjectBase* DebugInstance() { return m_pDummyInstance; }

void ToDebugger(const char* text)
{
    if (g_bSendDebuggerOutput) Debug_BufferOutput(text);
}

// Filled as the program starts, so that every program linking this file has the
// core's collector keeping the debug scripts' instance, and the consoles' messages
// reaching the debugger.
const bool g_loopHooksFilled = (g_RoomRootHooks.debugInstance = DebugInstance, true);
const bool g_consoleHooksFilled = (g_ConsoleHooks.toDebugger = ToDebugger, true);
// ... and the main loop ticking the debugger.
const bool g_debuggerDebugHooksFilled =
    (g_DebugHooks.tick = TickDebugger, g_DebugHooks.initRemoteInterface = Debug_InitRemoteInterface,
     g_DebugHooks.restartedTarget = Debug_RestartedTarget,
     g_DebugHooks.waitForConnect = [] { return g_bWaitForDebuggerConnect; }, true);
// ... and the socket layer serving the debugger's connection.
const bool g_debuggerConnectionHooksFilled =
    (g_DebuggerConnectionHooks.setConnected = DebuggerSetConnected,
     g_DebuggerConnectionHooks.destroyIPSocket = DebuggerDestroyIPSocket,
     g_DebuggerConnectionHooks.deleteAllBreakPoints = Debug_DeleteALLBreakPoints,
     g_DebuggerConnectionHooks.startStopTarget = Debug_StartStopTarget,
     g_DebuggerConnectionHooks.processPacket =
         [](qfSocket* socket, const uint8_t* packet, int length) {
             DbgTCPServer_Socket connection(socket);
             ProcessDebugPacket(&connection, packet, length);
         },
     true);
// ... and the interpreter and the error window served by the debugger.
const bool g_debuggerVMHooksFilled =
    (g_VMDebugHooks = {[] { DebuggerMessageLoop(); }, TickDebugger, Debug_ExecuteBreakConditionBytes, DebuggerIsConnected,
                       Debug_WaitForDebugger, [](bool paused) { g_Profiler.Pause(paused); }},
     true);
// ... and a modal box keeping a connected debugger served.
const bool g_debuggerDialogHooksFilled =
    (g_DialogDebuggerHooks.connected = DebuggerIsConnected,
     g_DialogDebuggerHooks.serveInBackground = DebuggerRunBackgroundMessageLoop,
     g_DialogDebuggerHooks.stopServingInBackground = DebuggerStopBackgroundMessageLoop, true);

}  // namespace
