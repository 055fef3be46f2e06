// The network_* built-ins over the socket table: raw TCP sockets and servers.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>

#include "builtins/builtin_args.h"
#include "builtins/registration_rows.h"
#include "core/console.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "net/sockets.h"
#include "script/code_error.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

bool IsStream(int type) { return type == 0 || type == 3 || type == 6 || type == 7; }

// The socket of a used slot below the table's end; an error otherwise.
qfSocket* ScriptSocket(int id)
{
    if (id < 0) {
        QFError("Illegal socket index");
        return nullptr;
    }
    if (id >= kSocketSlots || !g_SocketPool[id].used || g_SocketPool[id].socket == nullptr) {
        QFError("Illegal socket index");
        return nullptr;
    }
    return g_SocketPool[id].socket;
}

void F_NETWORK_Create_Socket(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const int type = QFGetInt32(args, 0);
    if (type == 2) {
        QFError("Error: Bluetooth not yet implemented");
        return;
    }
    const int slot = AllocSocket();
    if (slot < 0) {
        QFError("Cannot allocate any more sockets");
        return;
    }
    auto* socket = new qfSocket;
    socket->type = type;
    socket->id = slot;
    g_SocketPool[slot].socket = socket;
    result.val = slot;
}

void CreateServer(RValue& result, Args args, bool raw)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const int type = QFGetInt32(args, 0), port = QFGetInt32(args, 1), clients = QFGetInt32(args, 2);
    if (clients > kServerClientLimit) {
        QFError("Maximum number of clients for server must be less than %d on this platform", kServerClientLimit);
        return;
    }
    if (clients < 1) {
        QFError("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == 2) {
        QFError("Error: Bluetooth not yet implemented");
        return;
    }
    if (type == 7) {
        QFError("Error: WSS not yet implemented");
        return;
    }
    if (type != 0) return;  // only stream servers here
    const int slot = AllocSocket();
    if (slot < 0) {
        QFError("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new qfServer;
    server->raw = raw;
    if (server->Init(port, clients) != 0) {
        delete server;
        FreeSocket(slot);
        return;
    }
    server->id = slot;
    server->listener->id = slot;
    g_SocketPool[slot].server = server;
    result.val = slot;
}

void F_NETWORK_Create_Server_Raw(RValue& result, CInstance*, CInstance*, int, Args args) { CreateServer(result, args, true); }

void ConnectRaw(RValue& result, int argc, Args args, bool async)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    if (argc != 3) {
        QFError("Illegal argument count");
        return;
    }
    const int id = QFGetInt32(args, 0);
    qfSocket* socket = ScriptSocket(id);
    if (socket == nullptr || !IsStream(socket->type)) return;
    const std::string address = QFGetString(args, 1);
    const int port = QFGetInt32(args, 2);
    socket->raw = true;
    const int outcome = ConnectSocket(socket, address.c_str(), port, async || g_network_async_connect);
    result.val = async ? (outcome >= 0 ? id : -1) : outcome;
}

void F_NETWORK_Connect_ex(RValue& result, CInstance*, CInstance*, int argc, Args args) { ConnectRaw(result, argc, args, false); }
void F_NETWORK_Connect_ASync_ex(RValue& result, CInstance*, CInstance*, int argc, Args args) { ConnectRaw(result, argc, args, true); }

void F_NETWORK_Send_Raw(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, -1.0);
    SOCKET_AutoMutex lock;
    const int options = argc > 3 ? QFGetInt32(args, 3) : 0;
    if (options == 3) {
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
    if (!IsStream(socket->type)) {
        dbg_csol->Output("network_send_raw() - can only be used on TCP sockets\n");
        return;
    }
    if (!socket->raw) dbg_csol->Output("WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    if (options == 2) {
        QFError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    if (options == 1) {
        QFError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    const int32_t index = QFGetRef(args, 1, REF_BUFFER, g_BufferCount, nullptr, false, true);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return;
    // Never read past the buffer's end.
    const int size = std::clamp(QFGetInt32(args, 2), 0, int(buffer->m_Size));
    result.val = socket->Write(buffer->m_pData, size);
}

void F_NETWORK_Resolve(RValue& result, CInstance*, CInstance*, int, Args args)
{
    const std::string name = QFGetString(args, 0);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string text;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
        char buffer[INET6_ADDRSTRLEN] = {};
        const void* address = found->ai_family == AF_INET6
                                  ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr)
                                  : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
        inet_ntop(found->ai_family, address, buffer, sizeof buffer);
        text = buffer;
        freeaddrinfo(found);
    }
    QFCreateString(&result, text.c_str());
}

void F_NETWORK_Destroy_Socket(RValue&, CInstance*, CInstance*, int, Args args)
{
    SOCKET_AutoMutex lock;
    FreeSocket(QFGetInt32(args, 0));
}

void F_NETWORK_Set_Config(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetReal(&result, 0.0);
    const int option = argc > 0 ? QFGetInt32(args, 0) : -1;
    switch (option) {
    case 0: g_network_connect_timeout = QFGetInt32(args, 1); return;
    case 1: g_network_async_connect = QFGetBool(args, 1); return;
    default:
        result.val = -1.0;
        QFError("network_set_config : unknown parameter");
        return;
    }
}

// The fixed registration order; the framed, datagram and time-out rows wait for the
// packet framing and datagram layers.
constexpr BuiltinRow kRows[] = {
    {"network_create_socket", F_NETWORK_Create_Socket, 1},
    {"network_create_socket_ext", nullptr, 2},
    {"network_create_server", nullptr, 3},
    {"network_create_server_raw", F_NETWORK_Create_Server_Raw, 3},
    {"network_connect", nullptr, 3},
    {"network_connect_raw", F_NETWORK_Connect_ex, 3},
    {"network_connect_async", nullptr, 3},
    {"network_connect_raw_async", F_NETWORK_Connect_ASync_ex, 3},
    {"network_send_packet", nullptr, 3},
    {"network_send_raw", F_NETWORK_Send_Raw, 3},
    {"network_send_broadcast", nullptr, 3},
    {"network_send_udp", nullptr, 5},
    {"network_send_udp_raw", nullptr, 5},
    {"network_resolve", F_NETWORK_Resolve, 1},
    {"network_destroy", F_NETWORK_Destroy_Socket, 1},
    {"network_set_timeout", nullptr, 3},
    {"network_set_config", F_NETWORK_Set_Config, -1},
};

}  // namespace

void InitNetworkingFunctions()
{
    {
        SOCKET_AutoMutex lock;
        for (SocketSlot& slot : g_SocketPool) slot = SocketSlot{};
    }
    RegisterRows(kRows);
}
