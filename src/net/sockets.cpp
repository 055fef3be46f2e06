// The socket table, the networking tick, the socket and server objects, the runner's
// packet framing with its connection handshake, and datagrams.
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <strings.h>

#include "core/console.h"
#include "core/timing.h"
#include "data/async_events.h"
#include "data/buffer.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "net/networking.h"
#include "net/socket_helpers.h"
#include "net/websocket_client.h"
#include "net/reliable_udp.h"

SocketSlot g_SocketPool[kSocketSlots];
int g_network_connect_timeout = 50000;
bool g_network_async_connect = false;

namespace {

std::set<unsigned> g_multicastScopes;
time_t g_nextMulticastRefresh = 0;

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

// Text of an accepted peer: IPv4 peers of a dual-stack socket read as ::ffff:a.b.c.d.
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

// An IPv6 address for a host name, IPv4 answers mapped; 0, or the resolver's error.
int Resolve(const char* name, int port, sockaddr_in6* out)
{
    if (std::strcmp(name, "localhost") == 0) name = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_V4MAPPED;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(name, nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        dbg_csol->Output("getaddrinfo(%s) - failed with error %d (%s)\n", name, error, gai_strerror(error));
        return error != 0 ? std::abs(error) : 1;
    }
    std::memcpy(out, found->ai_addr, sizeof *out);
    out->sin6_port = htons(uint16_t(port));
    freeaddrinfo(found);
    return 0;
}

void ServeStream(int index, qfSocket* socket)
{
    const int state = socket->state;
    if (socket->ReadAndProcessDataStream(nullptr) != 0) return;
    socket->Close();
    // A script's own socket reports its peer going too, so a client learns its
    // host has gone; the slot stays until the script destroys it.
    if (state >= 2) ThrowConnectingSocketNetworkEvent(-1, index, socket->port, socket->otherPort, socket->ip.c_str(), false);
}

bool CheckMulticastScopes()
{
    const time_t now = time(nullptr);
    if (now < g_nextMulticastRefresh) return false;
    g_multicastScopes = ProbeMulticastScopes();
    g_nextMulticastRefresh = now + 5;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- shared with the framing

// Text of an address a socket connects or sends to, or a datagram came from: an
// IPv4-mapped address reads as its dotted IPv4 form, a link-local one with its scope.
std::string SockaddrGetIP(const sockaddr_in6& address)
{
    char text[INET6_ADDRSTRLEN + 16] = {};
    if (IN6_IS_ADDR_V4MAPPED(&address.sin6_addr)) {
        inet_ntop(AF_INET, &address.sin6_addr.s6_addr[12], text, sizeof text);
        return text;
    }
    inet_ntop(AF_INET6, &address.sin6_addr, text, INET6_ADDRSTRLEN);
    std::string out = text;
    if (IN6_IS_ADDR_LINKLOCAL(&address.sin6_addr)) out += "%" + std::to_string(address.sin6_scope_id);
    return out;
}

// Reads what is there; false when the peer closed or the connection failed.
bool ReadStream(qfSocket* socket, std::vector<uint8_t>& out)
{
    uint8_t chunk[16384];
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

// 1 connected, 0 still in progress, -1 failed.
int ProcessBackgroundConnect(qfSocket* socket)
{
    if (socket->fd < 0) return -1;
    pollfd p{socket->fd, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) return 1;
    dbg_csol->Output("Socket(%d): Connection failed: %s\n", socket->id, strerror(error));
    return -1;
}

bool Expired(int64_t start, int64_t now) { return now - start > int64_t(g_network_connect_timeout) * 1000; }

void SocketMutexLock() { SocketMutex().lock(); }
void SocketMutexUnlock() { SocketMutex().unlock(); }

std::set<unsigned> ProbeMulticastScopes()
{
    std::set<unsigned> scopes;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        dbg_csol->Output("getifaddrs: %s\n", strerror(errno));
        return scopes;
    }
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6 || (a->ifa_flags & IFF_MULTICAST) == 0) continue;
        if (const unsigned index = if_nametoindex(a->ifa_name); index != 0) scopes.insert(index);
    }
    freeifaddrs(list);
    return scopes;
}

// ---------------------------------------------------------------- the socket

qfSocket::~qfSocket()
{
    RelyForgetSocket(this);
    delete wsClient;
    Close();
}

int qfSocket::CreateSocket()
{
    if (type > 7 || (type >= 2 && type <= 5)) return -1;
    if (fd < 0) {
        fd = ::socket(AF_INET6, IsDatagramType(type) ? SOCK_DGRAM : SOCK_STREAM, 0);
        if (fd < 0) {
            dbg_csol->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (type != eSocketType_udp) {
        const int on = 1;
        if (const int r = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); r < 0) return r;
        const linger l{0, 0};
        if (const int r = setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l); r < 0) return r;
    }
    const int off = 0;
    if (const int r = setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off); r < 0) return r;
    SetNonBlocking(fd);
    return SetTimeout(readTimeout, writeTimeout);
}

int qfSocket::Bind(int bindPort)
{
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(uint16_t(bindPort));
    const int result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (result < 0) dbg_csol->Output("Error: Socket %d Can't bind port %d -- %d\n", fd, bindPort, errno);
    return result;
}

void qfSocket::Close()
{
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    fd = -1;
    state = 3;
    connecting = false;
    handshakePending = false;
    pending.clear();
    joinedScopes.clear();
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

int qfSocket::Peek() const
{
    int n = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return 0;
    return n;
}

int qfSocket::SetTimeout(int read, int write)
{
    readTimeout = read;
    writeTimeout = write;
    if (fd < 0) return 0;
    const timeval r{read / 1000, (read % 1000) * 1000}, w{write / 1000, (write % 1000) * 1000};
    if (const int result = setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r); result < 0) return result;
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

int qfSocket::AvoidTimeWait()
{
    const linger l{0, 0};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int qfSocket::SendTo(const char* host, int toPort, const uint8_t* data, int size)
{
    sockaddr_in6 address{};
    if (const int error = Resolve(host, toPort, &address); error != 0) return error;
    const ssize_t sent = sendto(fd, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (sent < 0) {
        dbg_csol->Output("Error sending UDP packet: %s\n", strerror(errno));
        return -2;
    }
    return sent < size ? -3 : 0;
}

int qfSocket::Broadcast(int toPort, const uint8_t* data, int size)
{
    int result = 0;
    bool sendIPv4 = true;
    if (!broadcastEnabled) {
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) {
            dbg_csol->Output("Error setting SO_BROADCAST option: %s\n", strerror(errno));
            result = -1;
            sendIPv4 = false;
        } else {
            broadcastEnabled = true;
        }
    }
    if (sendIPv4) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(uint16_t(toPort));
        inet_pton(AF_INET6, "::ffff:255.255.255.255", &address.sin6_addr);
        const ssize_t sent = sendto(fd, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (sent < 0) {
            dbg_csol->Output("Error sending broadcast message to 255.255.255.255:%d: %s\n", toPort, strerror(errno));
            result = -2;
        } else if (sent < size) {
            result = -3;
        }
    }
    if (multicast) {
        for (const unsigned scope : g_multicastScopes) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(uint16_t(toPort));
            address.sin6_scope_id = scope;
            inet_pton(AF_INET6, "ff02::1", &address.sin6_addr);
            const ssize_t sent = sendto(fd, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
            if (sent < 0) {
                dbg_csol->Output("Error sending multicast message to [FF02::1%%%u]:%d: %s\n", scope, toPort, strerror(errno));
                result = -2;
            } else if (sent < size) {
                result = -3;
            }
        }
    }
    return result;
}

void qfSocket::SetMulticast(bool on)
{
    multicast = on;
    if (type != eSocketType_udp) return;
    UpdateMulticastGroups(on ? g_multicastScopes : std::set<unsigned>{});
}

void qfSocket::UpdateMulticastGroups(const std::set<unsigned>& target)
{
    ipv6_mreq group{};
    inet_pton(AF_INET6, "ff02::1", &group.ipv6mr_multiaddr);
    for (auto it = joinedScopes.begin(); it != joinedScopes.end();) {
        if (target.count(*it) != 0) {
            ++it;
            continue;
        }
        group.ipv6mr_interface = *it;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &group, sizeof group) < 0)
            dbg_csol->Output("[Socket %d] Failed to leave multicast group FF02::1%%%u: %s\n", id, *it, strerror(errno));
        it = joinedScopes.erase(it);
    }
    for (const unsigned scope : target) {
        if (joinedScopes.count(scope) != 0) continue;
        group.ipv6mr_interface = scope;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group) < 0)
            dbg_csol->Output("[Socket %d] Failed to join multicast group FF02::1%%%u: %s\n", id, scope, strerror(errno));
        else
            joinedScopes.insert(scope);
    }
}

// ---------------------------------------------------------------- servers

qfServer::~qfServer() { delete listener; }

void qfServer::SetSocketID(int slot)
{
    id = slot;
    if (listener != nullptr) listener->id = slot;
}

int qfServer::Init(int serverType, int port, int limit)
{
    type = serverType;
    clientLimit = limit;
    if (serverType > 7 || serverType == eSocketType_bluetooth) return -1;
    delete listener;
    listener = new qfSocket(serverType, kClientMessageLimit);
    if (listener->CreateSocket() != 0 || listener->fd < 0) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        delete listener;
        listener = nullptr;
        return -1;
    }
    if (IsStreamType(serverType)) {
        // Hosting again while the last game's connections sit in TIME_WAIT must work.
        const int on = 1;
        setsockopt(listener->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    int result = listener->Bind(port);
    if (result < 0) {
        dbg_csol->Output("cannot bind port ");
        delete listener;
        listener = nullptr;
        return result;
    }
    if (IsStreamType(serverType)) {
        result = listen(listener->fd, 5);
        if (result < 0) {
            dbg_csol->Output("cannot listen on selected port");
            delete listener;
            listener = nullptr;
            return result;
        }
    }
    listener->port = port;
    listener->raw = raw;
    listener->id = id;
    return 0;
}

void qfServer::Process()
{
    if (listener == nullptr) return;
    SOCKET_AutoMutex lock;
    if (!IsStreamType(type)) {
        static uint8_t datagram[65536];
        for (;;) {
            sockaddr_in6 from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(listener->fd, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            listener->ip = SockaddrGetIP(from);
            listener->port = listener->otherPort = ntohs(from.sin6_port);
            if (n > 0) ProcessDataPacket(listener, datagram, int(n));
        }
    }
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept(listener->fd, reinterpret_cast<sockaddr*>(&peer), &length);
        if (fd < 0) break;
        SetNonBlocking(fd);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto* client = new qfSocket(type, kClientMessageLimit);
        client->fd = fd;
        client->raw = raw;
        client->server = this;
        client->ip = AddressText(peer, &client->otherPort);
        const int slot = clientCount >= clientLimit ? -1 : AllocSocket();
        if (slot < 0) {
            dbg_csol->Output("Client Refused: %s\n", client->ip.c_str());
            if (send(fd, kRefusal, sizeof kRefusal, MSG_NOSIGNAL) != ssize_t(sizeof kRefusal)) dbg_csol->Output("send error");
            delete client;
            continue;
        }
        g_SocketPool[slot].socket = client;
        g_SocketPool[slot].owner = this;
        client->id = slot;
        ++clientCount;
        dbg_csol->Output("Client(%d) Connected: %s\n", slot, client->ip.c_str());
        client->port = listener->port;
        if (type == eSocketType_ws) {
            client->state = 4;  // the upgrade request comes first
            continue;
        }
        if (!raw) {
            client->state = 1;
            if (client->Write(kGreeting, int(sizeof kGreeting)) < 0) {
                // A client that cannot be greeted goes at once, slot and count too.
                dbg_csol->Output("send error");
                FreeSocket(slot);
            }
            continue;
        }
        client->state = 2;
        ThrowConnectingSocketNetworkEvent(id, slot, client->port, client->otherPort, client->ip.c_str(), true);
    }
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketSlot& slot = g_SocketPool[i];
        if (!slot.used || slot.owner != this || slot.socket == nullptr) continue;
        qfSocket* client = slot.socket;
        const int read = client->ReadAndProcessDataStream(this);
        if (read != 0) continue;
        const int state = client->state, port = client->port, other = client->otherPort;
        const std::string ip = client->ip;
        dbg_csol->Output("Client(%d) Disconnected: %s\n", i, ip.c_str());
        FreeSocket(i);
        if (state >= 2) ThrowConnectingSocketNetworkEvent(id, i, port, other, ip.c_str(), false);
    }
}

bool qfServer::ProcessDataPacket(qfSocket* socket, const uint8_t* data, int size, int messageType)
{
    if (socket->state == 1) {
        if (size >= 12 && ReadU32(data) == kAnswerWords[0] && ReadU32(data + 4) == kAnswerWords[1] && ReadU32(data + 8) == kAnswerWords[2]) {
            uint8_t ack[12];
            for (int i = 0; i < 3; ++i) WriteU32(ack + 4 * i, kAcknowledgeWords[i]);
            if (type == eSocketType_ws) socket->SendWSPacket(ack, int(sizeof ack), false, false);
            else socket->Write(ack, int(sizeof ack));
            socket->state = 2;
            ThrowConnectingSocketNetworkEvent(id, socket->id, socket->port, socket->otherPort, socket->ip.c_str(), true);
            return true;
        }
        dbg_csol->Output("ERROR: login failed\n");
        FreeSocket(socket);
        return false;
    }
    if (IsDatagramType(type)) {
        const uint8_t* payload = nullptr;
        int length = 0;
        if (socket->UnpackDatagram(data, size, &payload, &length)) socket->SendDataToEvent(payload, length);
        return true;
    }
    if (socket->state != 2) return true;
    socket->SendDataToEvent(data, size, messageType);
    return true;
}

// ---------------------------------------------------------------- the table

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

void PollServersOnly()
{
    SOCKET_AutoMutex lock;
    for (SocketSlot& slot : g_SocketPool)
        if (slot.used && slot.server != nullptr) slot.server->Process();
}

int ConnectSocket(qfSocket* socket, const char* address, int port, bool async)
{
    socket->connectStart = Timing_Time();
    sockaddr_in6 resolved{};
    if (Resolve(address, port, &resolved) != 0) return -1;
    // A socket made with its own port keeps its descriptor; any other gets a new one.
    if (socket->fd >= 0 && socket->state != 0) socket->Close();
    if (socket->fd < 0 && socket->CreateSocket() != 0) {
        socket->Close();
        return -1;
    }
    socket->ip = SockaddrGetIP(resolved);
    socket->port = port;
    socket->otherPort = port;
    socket->state = 0;
    const int result = connect(socket->fd, reinterpret_cast<sockaddr*>(&resolved), sizeof resolved);
    const int error = errno;
    if (result == 0) {
        socket->state = 2;
        socket->connecting = async;  // reported on the next tick
        return 0;
    }
    if (error != EINPROGRESS) {
        dbg_csol->Output("Socket(%d): Connection to %s failed: %s\n", socket->id, address, strerror(error));
        socket->Close();
        if (!async) return -1;
        socket->connecting = true;  // the failure is reported on the next tick
        return 0;
    }
    socket->connecting = true;
    if (async) return 0;
    pollfd p{socket->fd, POLLOUT, 0};
    const int ready = poll(&p, 1, g_network_connect_timeout);
    if (ready <= 0) {
        dbg_csol->Output(ready == 0 ? "Socket timeout connecting\n" : "Socket error selecting %d\n", errno);
        socket->Close();
        return ready == 0 ? -5 : -6;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    socket->connecting = false;
    if (failure != 0) {
        dbg_csol->Output("Socket(%d): Connection to %s failed: %s\n", socket->id, address, strerror(failure));
        socket->Close();
        return -1;
    }
    socket->state = 2;
    return 0;
}

// ---------------------------------------------------------------- events

void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* ip, bool connected)
{
    DS_AutoMutex lock;
    const DsMapEntry entries[] = {{"type", connected ? 1.0 : 2.0, nullptr}, {"id", double(server), nullptr},
                                  {"socket", double(socket), nullptr},      {"port", double(port), nullptr},
                                  {"other_port", double(otherPort), nullptr}, {"ip", 0.0, ip}};
    CreateAsynEventWithDSMap(CreateDsMap(6, entries), kEventAsyncNetworking);
}

namespace {

// The socket whose address a slot's events report: a server's is its listening socket.
const qfSocket* EventSocket(const SocketSlot& slot)
{
    if (slot.socket != nullptr) return slot.socket;
    return slot.server != nullptr ? slot.server->listener : nullptr;
}

}  // namespace

void ThrowNonBlockingConnectSocketNetworkEvent(int socket, bool succeeded)
{
    SOCKET_AutoMutex outer;
    const qfSocket* s = EventSocket(g_SocketPool[socket]);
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

void ThrowNetworkEvent(int socket, const uint8_t* data, int size, int messageType)
{
    SOCKET_AutoMutex outer;
    const SocketSlot& slot = g_SocketPool[socket];
    const qfSocket* s = EventSocket(slot);
    // A buffer of at least one byte, so that an empty packet still has a handle.
    const int buffer = CreateBuffer(std::max(size, 1), eBuffer_Format_Fast, 0);
    if (IBuffer* b = GetIBuffer(buffer)) {
        if (size > 0) std::memcpy(b->m_pData, data, size_t(size));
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
    if (messageType != 0) AddToDsMap(map, "message_type", double(messageType));
    CreateAsynEventWithDSMapAndBuffer(map, buffer, kEventAsyncNetworking);
}

// ---------------------------------------------------------------- the tick

void ProcessNetworking()
{
    const bool refreshed = CheckMulticastScopes();
    SOCKET_AutoMutex lock;
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketSlot& slot = g_SocketPool[i];
        if (!slot.used) continue;
        if (slot.server != nullptr) {
            if (refreshed && slot.server->listener != nullptr && slot.server->listener->multicast)
                slot.server->listener->UpdateMulticastGroups(g_multicastScopes);
            slot.server->Process();
            continue;
        }
        qfSocket* socket = slot.socket;
        if (socket == nullptr || slot.owner != nullptr) continue;
        if (refreshed && socket->multicast && socket->type == eSocketType_udp) socket->UpdateMulticastGroups(g_multicastScopes);
        socket->ProcessWrap();
        if (socket->connecting || socket->wsConnecting || socket->handshakePending || socket->fd < 0) continue;
        if (IsDatagramType(socket->type)) socket->ProcessUDP();
        else ServeStream(i, socket);
    }
    RelyTick();
}

void QuitNetworkingFunctions()
{
    for (int i = 0; i < kSocketSlots; ++i) FreeSocket(i);
}
