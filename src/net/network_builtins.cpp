// The network_* built-ins over the socket table: stream and datagram sockets and
// servers, raw or with the runner's framing, and reliable datagrams.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "net/reliable_udp.h"
#include "net/sockets.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/registration_rows.h"

namespace {

using Args = RValue*;

// The socket of a used slot below the table's end; an error otherwise.
qfSocket* ScriptSocket(int id)
{
    // The range test must come first, because it guards the indexing after it. A server slot fails
    // the last test, as CreateServer fills in the slot's server and not its socket, so a server
    // cannot be connected through here.
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].used || g_SocketPool[id].socket == nullptr) {
        QFError("Illegal socket index");
        return nullptr;
    }
    return g_SocketPool[id].socket;
}

// The bytes a send built-in takes from a script buffer: never past the buffer's end.
bool ScriptBytes(Args args, int bufferArg, int sizeArg, const uint8_t** data, int* size)
{
    // The pointer handed back is the buffer's own memory and not a copy, so it has to be used
    // before the buffer is resized or freed. With a 100-byte buffer a size of 250 is cut to 100,
    // and -5 becomes 0, which still counts as success: an empty send is allowed.
    const int32_t index = QFGetRef(args, bufferArg, REF_BUFFER, g_BufferCount, nullptr, false, true);
    IBuffer* buffer = GetIBuffer(index);
    // On failure data and size stay untouched, so a caller keeps its null and 0 and must test the
    // result before sending.
    if (buffer == nullptr) return false;
    *data = buffer->m_pData;
    *size = std::clamp(QFGetInt32(args, sizeArg), 0, int(buffer->m_Size));
    return true;
}

// A socket slot's own socket, or a server slot's listening socket; null for a free slot.
qfSocket* SlotSocket(int id)
{
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].used) return nullptr;
    const SocketSlot& slot = g_SocketPool[id];
    // Falling back to the listener lets the datagram built-ins and the time-out and config calls
    // work on a server's index. Both pointers null gives null, so callers need to test just the
    // result.
    return slot.socket != nullptr ? slot.socket : (slot.server != nullptr ? slot.server->listener : nullptr);
}

// Answers the slot index, which scripts use as the socket id, or -1. With ext the system socket is
// made and bound to the port at once; without it the port is not read.
int CreateSocket(int type, bool ext, int port)
{
    // Held until the return, so code that takes the same mutex does not see a slot that is claimed
    // but not yet filled.
    SOCKET_AutoMutex lock;
    if (type == eSocketType_bluetooth) {
        QFError("Error: Bluetooth not yet implemented");
        return -1;
    }
    const int slot = AllocSocket();
    if (slot < 0) {
        QFError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new qfSocket(type, kScriptMessageLimit);
    // A UDP length is a 16-bit number, so 65536 bytes take any ordinary datagram whole. ProcessUDP
    // reads straight into this buffer, and a smaller one would cut long datagrams short.
    socket->AllocateBuffer(65536);
    socket->id = slot;
    g_SocketPool[slot].socket = socket;
    if (!ext) {
        // A datagram socket may send without ever connecting, so it needs its system socket now.
        // For a stream socket nothing is opened in this branch.
        if (IsDatagramType(type)) socket->CreateSocket();
        return slot;
    }
    // Only a failed bind gives the slot up: a socket the system would not make fails
    // its bind too, and type 3 is never bound.
    socket->CreateSocket();
    // The type test comes first so that type 3 skips the bind altogether and keeps its slot. For
    // the others, a port that is already taken ends in -1 with the slot given back.
    if (type != 3 && socket->Bind(port) < 0) {
        FreeSocket(slot);
        return -1;
    }
    return slot;
}

void F_NETWORK_Create_Socket(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, double(CreateSocket(QFGetInt32(args, 0), false, 0)));
}

void F_NETWORK_Create_Socket_Ext(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, double(CreateSocket(QFGetInt32(args, 0), true, QFGetInt32(args, 1))));
}

// The answer starts as -1, so the early returns below report failure without setting it again; the
// last line replaces it with the slot index. The explicit returns after QFError matter when errors
// are suppressed and the call comes back.
void CreateServer(RValue& result, Args args, bool raw)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const int type = QFGetInt32(args, 0), port = QFGetInt32(args, 1), clients = QFGetInt32(args, 2);
    // The arguments are judged before AllocSocket, so a refused call leaves the table as it was.
    if (clients > kServerClientLimit) {
        QFError("Maximum number of clients for server must be less than %d on this platform", kServerClientLimit);
        return;
    }
    if (clients < 1) {
        QFError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == eSocketType_bluetooth) {
        QFError("Error: Bluetooth not yet implemented");
        return;
    }
    if (type == eSocketType_wss) {
        QFError("Error: WSS not yet implemented");
        return;
    }
    const int slot = AllocSocket();
    if (slot < 0) {
        QFError("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new qfServer(raw);
    // The server enters the table after Init has succeeded. Until then this function owns it,
    // which is why a failure deletes it here before giving back the slot.
    if (server->Init(type, port, clients) != 0) {
        delete server;
        FreeSocket(slot);
        return;
    }
    server->SetSocketID(slot);
    g_SocketPool[slot].server = server;
    result.val = slot;
}

void F_NETWORK_Create_Server(RValue& result, CInstance*, CInstance*, int, Args args) { CreateServer(result, args, false); }
void F_NETWORK_Create_Server_Raw(RValue& result, CInstance*, CInstance*, int, Args args) { CreateServer(result, args, true); }

// The four connect built-ins: raw or with the handshake, waiting or in the background.
void Connect(RValue& result, int argc, Args args, bool raw, bool async)
{
    // A wrong call (count, socket index) answers -1 even when errors are suppressed:
    // network_connect's 0 would report a connection that was never made.
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    // Only the framed forms insist on three arguments.
    if (!raw && argc != 3) {
        QFError("Illegal argument count");
        return;
    }
    const int id = QFGetInt32(args, 0);
    qfSocket* socket = ScriptSocket(id);
    if (socket == nullptr) return;
    const std::string address = QFGetString(args, 1);
    const int port = QFGetInt32(args, 2);
    // Raw or framed is settled by the connect and not by the creation, so connecting again through
    // the other built-in switches the mode. UnpackTWR reads this flag to decide whether incoming
    // bytes are cut into packets.
    socket->raw = raw;
    // The mode is a global that ConnectWrap reads, so the background forms force it on for this
    // one call and put the old value back. If network_set_config had already turned it on,
    // network_connect also goes to the background, and its 0 then means begun, not connected.
    const bool wasAsync = g_network_async_connect;
    if (async) g_network_async_connect = true;
    const bool webSocket = socket->type == eSocketType_ws || socket->type == eSocketType_wss;
    // Only a waiting raw connect of a plain socket goes to the connect itself.
    const int outcome = raw && !webSocket && !async ? socket->Connect(address.c_str(), port)
                                                    : socket->ConnectWrap(address.c_str(), port, !raw);
    // Restored before the result is worked out, whatever the outcome. For socket 5 a background
    // connect that has begun answers 5 and a failed one -1, while a waiting connect answers 0 for
    // success, not the socket index.
    g_network_async_connect = wasAsync;
    // A host that does not resolve gives the resolver's code (positive) to a waiting raw
    // connect; a background connect then has nothing to report later, so it gives -1.
    result.val = async ? (outcome == 0 ? id : -1) : outcome;
}

void F_NETWORK_Connect(RValue& result, CInstance*, CInstance*, int argc, Args args) { Connect(result, argc, args, false, false); }
void F_NETWORK_Connect_ex(RValue& result, CInstance*, CInstance*, int argc, Args args) { Connect(result, argc, args, true, false); }
void F_NETWORK_Connect_ASync(RValue& result, CInstance*, CInstance*, int argc, Args args) { Connect(result, argc, args, false, true); }
void F_NETWORK_Connect_ASync_ex(RValue& result, CInstance*, CInstance*, int argc, Args args) { Connect(result, argc, args, true, true); }

void F_NETWORK_Send_Packet(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const int id = QFGetInt32(args, 0);
    // An unused or out-of-range index answers -1 quietly, without the script error that the
    // connect built-ins raise for it.
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].used) return;
    const SocketSlot& slot = g_SocketPool[id];
    if (slot.server != nullptr) {
        dbg_csol->Output("network_send_packet() - can only be used on TCP sockets (not servers)\n");
        return;
    }
    qfSocket* socket = slot.socket;
    if (!IsStreamType(socket->type)) {
        dbg_csol->Output("network_send_packet() - can only be used on TCP sockets\n");
        return;
    }
    // This is a warning and not a refusal: the packet still goes out with its header, although
    // replies on this socket are delivered uncut.
    if (socket->raw) dbg_csol->Output("WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    const uint8_t* data = nullptr;
    int size = 0;
    if (!ScriptBytes(args, 1, 2, &data, &size)) return;
    // SendPacket writes its header and bytes directly to the stream. On a WebSocket the data has
    // to travel inside WebSocket frames, so it takes the other route.
    if (socket->type == eSocketType_ws || socket->type == eSocketType_wss) result.val = socket->SendWSPacket(data, size, true, false);
    else result.val = socket->SendPacket(data, size);
}

void F_NETWORK_Send_Raw(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    // Bit 1 asks for binary and bit 2 for text; leaving the argument out is the same as 0.
    const int options = argc > 3 ? QFGetInt32(args, 3) : 0;
    // Tested before the range so that 7, which has both low bits set, gets the message about the
    // combination, while 4 gets the one about the parameter.
    if ((options & 3) == 3) {
        QFError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    if (options > 3) {
        QFError("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    const int id = QFGetInt32(args, 0);
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].used) return;
    const SocketSlot& slot = g_SocketPool[id];
    if (slot.server != nullptr) {
        dbg_csol->Output("network_send_raw() - can only be used on TCP sockets (not servers)\n");
        return;
    }
    qfSocket* socket = slot.socket;
    if (!IsStreamType(socket->type)) {
        dbg_csol->Output("network_send_raw() - can only be used on TCP sockets\n");
        return;
    }
    if (!socket->raw) dbg_csol->Output("WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    const uint8_t* data = nullptr;
    int size = 0;
    if (socket->type == eSocketType_ws || socket->type == eSocketType_wss) {
        // Option 2 alone sends text. 0 and 1 make the same call, so binary is the default on a
        // WebSocket.
        if (ScriptBytes(args, 1, 2, &data, &size)) result.val = socket->SendWSPacket(data, size, false, options == 2);
        return;
    }
    // A plain stream has no text or binary messages, so either option is an error here instead of
    // being ignored.
    if (options == 2) {
        QFError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    if (options == 1) {
        QFError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (!ScriptBytes(args, 1, 2, &data, &size)) return;
    // The bytes go out as they stand, with no header, so the receiver sees no boundary between two
    // sends.
    result.val = socket->Write(data, size);
}

void F_NETWORK_Send_Broadcast(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const uint8_t* data = nullptr;
    int size = 0;
    // The buffer is looked at before the socket, so a call with both wrong raises the buffer
    // error.
    if (!ScriptBytes(args, 2, 3, &data, &size)) {
        QFError("Illegal Buffer ID");
        return;
    }
    const int id = QFGetInt32(args, 0);
    qfSocket* socket = SlotSocket(id);
    if (socket == nullptr) {
        dbg_csol->Output("network_send_broadcast - invalid socket ID specified (%d)\n", id);
        return;
    }
    if (!IsDatagramType(socket->type)) {
        dbg_csol->Output("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    const int sent = socket->Broadcast(QFGetInt32(args, 1), data, size);
    // A negative outcome is passed on. Otherwise the script gets the payload size after clamping:
    // asking for 50 bytes of a 20-byte buffer answers 20.
    result.val = sent < 0 ? sent : size;
}

// Both datagram built-ins end here; framed puts the packet header in front, and name serves the
// console message.
void SendUDP(RValue& result, Args args, bool framed, const char* name)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const int id = QFGetInt32(args, 0);
    qfSocket* socket = SlotSocket(id);
    const uint8_t* data = nullptr;
    int size = 0;
    if (socket == nullptr || !ScriptBytes(args, 3, 4, &data, &size)) return;
    if (!IsDatagramType(socket->type)) {
        dbg_csol->Output("%s() - can only send UDP on UDP sockets\n", name);
        return;
    }
    const std::string address = QFGetString(args, 1);
    const int port = QFGetInt32(args, 2);
    // Reliable delivery is addressed by slot id and needs a socket of the slot's own, so a
    // server's listener goes the plain way. The raw built-in passes framed as false and therefore
    // skips reliability even on a reliable socket.
    if (framed && socket->reliable && g_SocketPool[id].socket != nullptr) {
        result.val = RelySendReliable(id, address.c_str(), port, data, size);
        return;
    }
    // A framed send that succeeds answers the length of the whole datagram, so the number is
    // larger than the payload by the header.
    result.val = socket->SendUDPPacket(address.c_str(), port, data, size, framed);
}

void F_NETWORK_Send_UDP(RValue& result, CInstance*, CInstance*, int, Args args) { SendUDP(result, args, true, "network_send_udp"); }
void F_NETWORK_Send_UDP_Raw(RValue& result, CInstance*, CInstance*, int, Args args) { SendUDP(result, args, false, "network_send_udp_raw"); }

void F_NETWORK_Resolve(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // The lookup may wait on the name service: only the layer's start (inside the
    // resolve) takes the socket mutex, so the networking step is never held up by it.
    const std::string name = QFGetString(args, 0);
    const std::unique_ptr<char[]> text = qfSocket::ResolveToString(name.c_str());
    // A name that does not resolve gives an empty string, so a script tests for "" and not for an
    // undefined value.
    QFCreateString(&result, text != nullptr ? text.get() : "");
}

void F_NETWORK_Destroy_Socket(RValue&, CInstance*, CInstance*, int, Args args)
{
    SOCKET_AutoMutex lock;
    FreeSocket(QFGetInt32(args, 0));
}

void F_NETWORK_Set_Timeout(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // 0 is the answer when there is no socket to set; otherwise it is what SetTimeout returns. For
    // a server the listener is the one that gets the time-outs.
    SetReal(&result, 0.0);
    const int id = QFGetInt32(args, 0);
    if (id < 0 || id >= kSocketSlots || !g_SocketPool[id].used) return;
    SOCKET_AutoMutex lock;
    if (qfSocket* socket = SlotSocket(id)) result.val = socket->SetTimeout(QFGetInt32(args, 1), QFGetInt32(args, 2));
}

void F_NETWORK_Set_Config(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, 0.0);
    // Options 0 and 1 set globals and need no socket, while 2 to 8 take a socket index as their
    // second argument. A call without arguments becomes option -1 and ends in the
    // unknown-parameter error.
    const int option = argc > 0 ? QFGetInt32(args, 0) : -1;
    if (option == 0) {
        g_network_connect_timeout = QFGetInt32(args, 1);
        return;
    }
    if (option == 1) {
        g_network_async_connect = QFGetBool(args, 1);
        return;
    }
    if (option < 2 || option > 8) {
        result.val = -1.0;
        QFError("network_set_config : unknown parameter");
        return;
    }
    SOCKET_AutoMutex lock;
    // A missing index becomes -1, which SlotSocket refuses, so the call ends with 0 and changes
    // nothing.
    const int id = argc > 1 ? QFGetInt32(args, 1) : -1;
    qfSocket* socket = SlotSocket(id);
    if (socket == nullptr) return;
    // SlotSocket may have answered with a server's listener, so this flag is what keeps the
    // options meant for sockets alone from being applied to it.
    const bool server = g_SocketPool[id].server != nullptr;
    switch (option) {
    case 2:
    case 3:
        if (server) {
            QFError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                : "unable to disable reliable UDP on a server it must be a socket");
            return;
        }
        // SendUDP and ProcessUDP test this flag on every call, so a change holds from the next
        // datagram in either direction. Both ends must agree, since the reliable layer puts bytes
        // of its own ahead of the payload.
        socket->reliable = option == 2;
        return;
    case 4: result.val = socket->AvoidTimeWait(); return;
    case 5:
        if (server) {
            QFError("unable to set WS Protocol on a server it must be a socket");
            return;
        }
        socket->SetWSProtocol(QFGetString(args, 2));
        return;
    case 6:
    case 7: socket->SetMulticast(option == 6); return;
    // The limit is compared with the size a packet header declares, and a message of exactly this
    // size still passes. It is read afresh for each packet, so it can be changed on an open
    // connection.
    case 8: socket->messageLimit = QFGetInt32(args, 2); return;
    }
}

// The fixed registration order.
constexpr BuiltinRow kNetworkRows[] = {
    {"network_create_socket", F_NETWORK_Create_Socket, 1},
    {"network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2},
    {"network_create_server", F_NETWORK_Create_Server, 3},
    {"network_create_server_raw", F_NETWORK_Create_Server_Raw, 3},
    {"network_connect", F_NETWORK_Connect, 3},
    {"network_connect_raw", F_NETWORK_Connect_ex, 3},
    {"network_connect_async", F_NETWORK_Connect_ASync, 3},
    {"network_connect_raw_async", F_NETWORK_Connect_ASync_ex, 3},
    {"network_send_packet", F_NETWORK_Send_Packet, 3},
    {"network_send_raw", F_NETWORK_Send_Raw, 3},
    {"network_send_broadcast", F_NETWORK_Send_Broadcast, 3},
    {"network_send_udp", F_NETWORK_Send_UDP, 5},
    {"network_send_udp_raw", F_NETWORK_Send_UDP_Raw, 5},
    {"network_resolve", F_NETWORK_Resolve, 1},
    {"network_destroy", F_NETWORK_Destroy_Socket, 1},
    {"network_set_timeout", F_NETWORK_Set_Timeout, 3},
    {"network_set_config", F_NETWORK_Set_Config, -1},
};

}  // namespace

void InitNetworkingFunctions()
{
    {
        // The inner braces release the mutex before the registration. Clearing comes first, so the
        // built-ins find an empty table.
        SOCKET_AutoMutex lock;
        for (SocketSlot& slot : g_SocketPool) slot = SocketSlot{};
    }
    RegisterRows(kNetworkRows);
}
