// What the socket layer asks of the debugger link above it (debug/debugger_link.h) for a
// server's debugger connection: the session made connected once the handshake is done,
// each whole debugger packet carried out, and, when the connection goes, its
// breakpoints dropped and the game run on. debug/debugger_session.cpp fills the table
// as the program starts. An empty entry stops the program with a message: a debugger
// connection that silently served nothing would hide a program built without the link.
#pragma once

#include <cstdint>

struct qfSocket;

struct DebuggerConnectionHooks {
    void (*setConnected)(bool connected);         // DebuggerSetConnected
    void (*destroyIPSocket)();                    // DebuggerDestroyIPSocket: the session's earlier connection goes
    void (*deleteAllBreakPoints)();               // Debug_DeleteALLBreakPoints
    void (*startStopTarget)(bool pause);          // Debug_StartStopTarget
    // ProcessDebugPacket of one whole packet (its 16-byte header included), answered on
    // the socket.
    void (*processPacket)(qfSocket* socket, const uint8_t* packet, int length);
};
extern DebuggerConnectionHooks g_DebuggerConnectionHooks;

[[noreturn]] void DebuggerConnectionHookMissing(const char* entry);   // stops the program, naming the entry

inline void DebuggerConnectionSetConnected(bool connected)
{
    if (g_DebuggerConnectionHooks.setConnected == nullptr) DebuggerConnectionHookMissing("setConnected");
    g_DebuggerConnectionHooks.setConnected(connected);
}
inline void DebuggerConnectionDestroyIPSocket()
{
    if (g_DebuggerConnectionHooks.destroyIPSocket == nullptr) DebuggerConnectionHookMissing("destroyIPSocket");
    g_DebuggerConnectionHooks.destroyIPSocket();
}
inline void DebuggerConnectionDeleteAllBreakPoints()
{
    if (g_DebuggerConnectionHooks.deleteAllBreakPoints == nullptr) DebuggerConnectionHookMissing("deleteAllBreakPoints");
    g_DebuggerConnectionHooks.deleteAllBreakPoints();
}
inline void DebuggerConnectionStartStopTarget(bool pause)
{
    if (g_DebuggerConnectionHooks.startStopTarget == nullptr) DebuggerConnectionHookMissing("startStopTarget");
    g_DebuggerConnectionHooks.startStopTarget(pause);
}
inline void DebuggerConnectionProcessPacket(qfSocket* socket, const uint8_t* packet, int length)
{
    if (g_DebuggerConnectionHooks.processPacket == nullptr) DebuggerConnectionHookMissing("processPacket");
    g_DebuggerConnectionHooks.processPacket(socket, packet, length);
}
