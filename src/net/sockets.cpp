// The socket table, the networking tick and the raw TCP sockets and servers.
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/console.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "net/networking.h"

SocketSlot g_SocketPool[kSocketSlots];
int g_network_connect_timeout = 50000;
bool g_network_async_connect = false;

namespace {

std::recursive_mutex& SocketMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Text of an address; IPv4 peers of a dual-stack socket read as ::ffff:a.b.c.d.
std::string AddressText(const sockaddr_storage& address, int* port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        *port = ntohs(a->sin6_port);
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        *port = ntohs(a->sin_port);
    }
    return text;
}

// Reads what is there; false when the peer closed or the connection failed.
bool ReadStream(qfSocket* socket, std::vector<uint8_t>& out)
{
    uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = recv(socket->fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            out.insert(out.end(), chunk, chunk + n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void ServeStream(int index, qfSocket* socket, int serverId)
{
    socket->Flush();
    std::vector<uint8_t> data;
    const bool open = ReadStream(socket, data);
    if (!data.empty()) ThrowNetworkEvent(index, data.data(), int(data.size()));
    if (open) return;
    const int state = socket->state;
    socket->Close();
    // A script's own socket reports its peer going too, so a client learns its
    // host has gone; the slot stays until the script destroys it.
    if (state >= 2) ThrowConnectingSocketNetworkEvent(serverId, index, socket->port, socket->otherPort, socket->ip.c_str(), false);
}

void FinishConnect(int index, qfSocket* socket)
{
    if (socket->fd < 0) {
        socket->connecting = false;
        ThrowNonBlockingConnectSocketNetworkEvent(index, false);
        return;
    }
    pollfd p{socket->fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &error, &length);
    socket->connecting = false;
    if (error == 0) {
        socket->state = 2;
    } else {
        socket->Close();
    }
    ThrowNonBlockingConnectSocketNetworkEvent(index, error == 0);
}

}  // namespace

void SocketMutexLock() { SocketMutex().lock(); }
void SocketMutexUnlock() { SocketMutex().unlock(); }

qfSocket::~qfSocket() { Close(); }

void qfSocket::Close()
{
    if (fd >= 0) close(fd);
    fd = -1;
    state = 3;
    connecting = false;
    pending.clear();
}

int qfSocket::Write(const uint8_t* data, int size)
{
    if (fd < 0) return -1;
    if (size <= 0) return 0;
    if (!pending.empty()) {
        pending.insert(pending.end(), data, data + size);
        Flush();
        return size;
    }
    ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        sent = 0;
    }
    if (sent < size) pending.insert(pending.end(), data + sent, data + size);
    return size;
}

void qfSocket::Flush()
{
    while (!pending.empty() && fd >= 0) {
        const ssize_t sent = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) continue;
            return;
        }
        pending.erase(pending.begin(), pending.begin() + sent);
    }
}

qfServer::~qfServer() { delete listener; }

int qfServer::Init(int port, int limit)
{
    clientLimit = limit;
    delete listener;
    listener = nullptr;
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        return -1;
    }
    const int off = 0, on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    // Hosting again while the last game's connections sit in TIME_WAIT must work.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(uint16_t(port));
    int result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (result < 0) {
        dbg_csol->Output("cannot bind port ");
        close(fd);
        return result;
    }
    result = listen(fd, 5);
    if (result < 0) {
        dbg_csol->Output("cannot listen on selected port");
        close(fd);
        return result;
    }
    SetNonBlocking(fd);
    listener = new qfSocket;
    listener->fd = fd;
    listener->port = port;
    listener->raw = raw;
    listener->state = 2;
    return 0;
}

void qfServer::Process()
{
    if (listener == nullptr) return;
    SOCKET_AutoMutex lock;
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept(listener->fd, reinterpret_cast<sockaddr*>(&peer), &length);
        if (fd < 0) break;
        SetNonBlocking(fd);
        auto* client = new qfSocket;
        client->fd = fd;
        client->raw = raw;
        client->server = this;
        client->ip = AddressText(peer, &client->otherPort);
        const int slot = clientCount >= clientLimit ? -1 : AllocSocket();
        if (slot < 0) {
            dbg_csol->Output("Client Refused: %s\n", client->ip.c_str());
            static const uint8_t kBye[] = {'T', 'W', ':', 'B', 'Y', 'E'};
            if (send(fd, kBye, sizeof kBye, MSG_NOSIGNAL) != ssize_t(sizeof kBye)) dbg_csol->Output("send error");
            delete client;
            continue;
        }
        g_SocketPool[slot].socket = client;
        g_SocketPool[slot].owner = this;
        client->id = slot;
        ++clientCount;
        dbg_csol->Output("Client(%d) Connected: %s\n", slot, client->ip.c_str());
        client->port = listener->port;
        client->state = 2;
        ThrowConnectingSocketNetworkEvent(id, slot, client->port, client->otherPort, client->ip.c_str(), true);
    }
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketSlot& slot = g_SocketPool[i];
        if (!slot.used || slot.owner != this || slot.socket == nullptr) continue;
        qfSocket* client = slot.socket;
        client->Flush();
        std::vector<uint8_t> data;
        const bool open = ReadStream(client, data);
        if (!data.empty()) ThrowNetworkEvent(i, data.data(), int(data.size()));
        if (open) continue;
        const int state = client->state, port = client->port, other = client->otherPort;
        const std::string ip = client->ip;
        dbg_csol->Output("Client(%d) Disconnected: %s\n", i, ip.c_str());
        FreeSocket(i);
        if (state >= 2) ThrowConnectingSocketNetworkEvent(id, i, port, other, ip.c_str(), false);
    }
}

int AllocSocket()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        if (g_SocketPool[i].used) continue;
        g_SocketPool[i] = SocketSlot{true, nullptr, nullptr, nullptr};
        return i;
    }
    return -1;
}

void FreeSocket(int index)
{
    if (index < 0 || index >= kSocketSlots) {
        dbg_csol->Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SOCKET_AutoMutex lock;
    SocketSlot& slot = g_SocketPool[index];
    if (!slot.used) return;
    slot.used = false;
    if (slot.server != nullptr) {
        for (SocketSlot& client : g_SocketPool) {
            if (client.owner != slot.server) continue;
            delete client.socket;
            client = SocketSlot{};
        }
        delete slot.server;
    }
    if (slot.socket != nullptr) {
        if (slot.owner != nullptr) --slot.owner->clientCount;
        delete slot.socket;
    }
    slot = SocketSlot{};
}

int FreeSocket(qfSocket* socket)
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        if (g_SocketPool[i].used && g_SocketPool[i].socket == socket) {
            FreeSocket(i);
            return i;
        }
    }
    return -1;
}

int ConnectSocket(qfSocket* socket, const char* address, int port, bool async)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address, service.c_str(), &hints, &found) != 0 || found == nullptr) return -1;
    socket->Close();
    socket->fd = ::socket(found->ai_family, SOCK_STREAM, 0);
    if (socket->fd < 0) {
        freeaddrinfo(found);
        return -1;
    }
    const int on = 1;
    setsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SetNonBlocking(socket->fd);
    sockaddr_storage resolved{};
    std::memcpy(&resolved, found->ai_addr, found->ai_addrlen);
    int ignored = 0;
    socket->ip = AddressText(resolved, &ignored);
    socket->port = port;
    socket->otherPort = port;
    const int result = connect(socket->fd, found->ai_addr, found->ai_addrlen);
    const int error = errno;
    freeaddrinfo(found);
    if (result == 0) {
        socket->state = 2;
        if (async) {
            socket->connecting = true;  // reported on the next tick
        }
        return 0;
    }
    if (error != EINPROGRESS) {
        socket->Close();
        if (!async) return -1;
        socket->connecting = true;  // the failure is reported on the next tick
        return 0;
    }
    socket->connecting = true;
    if (async) return 0;
    pollfd p{socket->fd, POLLOUT, 0};
    if (poll(&p, 1, g_network_connect_timeout) <= 0) {
        socket->Close();
        return -1;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    socket->connecting = false;
    if (failure != 0) {
        socket->Close();
        return -1;
    }
    socket->state = 2;
    return 0;
}

void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* ip, bool connected)
{
    DS_AutoMutex lock;
    const DsMapEntry entries[] = {{"type", connected ? 1.0 : 2.0, nullptr}, {"id", double(server), nullptr},
                                  {"socket", double(socket), nullptr},      {"port", double(port), nullptr},
                                  {"other_port", double(otherPort), nullptr}, {"ip", 0.0, ip}};
    CreateAsynEventWithDSMap(CreateDsMap(6, entries), kEventAsyncNetworking);
}

void ThrowNonBlockingConnectSocketNetworkEvent(int socket, bool succeeded)
{
    SOCKET_AutoMutex outer;
    const SocketSlot& slot = g_SocketPool[socket];
    const qfSocket* s = slot.socket != nullptr ? slot.socket : (slot.server != nullptr ? slot.server->listener : nullptr);
    const std::string ip = s != nullptr ? s->ip : std::string();
    DS_AutoMutex lock;
    const DsMapEntry entries[] = {{"type", 4.0, nullptr},
                                  {"socket", double(socket), nullptr},
                                  {"id", double(socket), nullptr},
                                  {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
                                  {"ip", 0.0, ip.c_str()},
                                  {"port", double(s != nullptr ? s->port : 0), nullptr}};
    CreateAsynEventWithDSMap(CreateDsMap(6, entries), kEventAsyncNetworking);
}

void ThrowNetworkEvent(int socket, const uint8_t* data, int size)
{
    SOCKET_AutoMutex outer;
    const SocketSlot& slot = g_SocketPool[socket];
    const qfSocket* s = slot.socket;
    const int buffer = CreateBuffer(size, eBuffer_Format_Fast, 0);
    if (IBuffer* b = GetIBuffer(buffer)) {
        std::memcpy(b->m_pData, data, size_t(size));
        b->m_UsedSize = size;
    }
    DS_AutoMutex lock;
    const int map = CreateDsMap(0, nullptr);
    AddToDsMap(map, "type", 3.0);
    AddToDsMap(map, "id", double(socket));
    AddToDsMap(map, "size", double(size));
    if (slot.owner != nullptr) AddToDsMap(map, "server", double(slot.owner->id));
    AddToDsMap(map, "buffer", double(buffer));
    AddToDsMap(map, "ip", s != nullptr ? s->ip.c_str() : "");
    AddToDsMap(map, "port", double(s != nullptr ? s->port : 0));
    CreateAsynEventWithDSMapAndBuffer(map, buffer, kEventAsyncNetworking);
}

void ProcessNetworking()
{
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketSlot& slot = g_SocketPool[i];
        if (!slot.used) continue;
        if (slot.server != nullptr) {
            slot.server->Process();
            continue;
        }
        qfSocket* socket = slot.socket;
        if (socket == nullptr || slot.owner != nullptr) continue;
        if (socket->connecting) {
            FinishConnect(i, socket);
            continue;
        }
        if (socket->fd < 0) continue;
        ServeStream(i, socket, -1);
    }
}

void QuitNetworkingFunctions()
{
    for (int i = 0; i < kSocketSlots; ++i) FreeSocket(i);
}
