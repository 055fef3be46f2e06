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
#include "runner/command_line.h"
#include "net/reliable_udp.h"
#include "net/websocket_client.h"
#include "net/websocket_frames.h"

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

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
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

void ServeStream(int index, qfSocket* socket)
{
    const int state = socket->state;
    if (socket->ReadAndProcessDataStream(nullptr) != 0) return;
    socket->Close();
    // A script's own socket reports its peer going too, so a client learns its
    // host has gone; the slot stays until the script destroys it.
    if (state >= 2) ThrowConnectingSocketNetworkEvent(-1, index, socket->port, socket->otherPort, socket->ip.c_str(), false);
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

bool CheckMulticastScopes()
{
    const time_t now = time(nullptr);
    if (now < g_nextMulticastRefresh) return false;
    g_multicastScopes = ProbeMulticastScopes();
    g_nextMulticastRefresh = now + 5;
    return true;
}

bool Expired(int64_t start, int64_t now) { return now - start > int64_t(g_network_connect_timeout) * 1000; }

}  // namespace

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

// ---------------------------------------------------------------- framing

void qfSocket::UnpackTWR(const uint8_t* data, int size, const std::function<bool(const uint8_t*, int)>& deliver)
{
    if (framing.skip > 0) {
        const int dropped = std::min(framing.skip, size);
        data += dropped;
        size -= dropped;
        framing.skip -= dropped;
    }
    std::vector<uint8_t> joined;
    const uint8_t* b = data;
    int64_t left = size;
    if (!framing.held.empty()) {
        joined.swap(framing.held);
        joined.insert(joined.end(), data, data + size);
        b = joined.data();
        left = int64_t(joined.size());
    }
    const bool accepted = server != nullptr;
    for (;;) {
        if (accepted && state == 1) {
            // The handshake answer, before any framing.
            if (left < 16) break;
            b += 16;
            left -= 16;
            if (!deliver(b - 16, 16)) return;
            continue;
        }
        if ((accepted && state == 4) || (raw && IsStreamType(type))) {
            if (left >= 1 && !deliver(b, int(left))) return;
            return;
        }
        if (left < kPacketHeader) break;
        const uint32_t magic = ReadU32(b), header = ReadU32(b + 4);
        const int32_t n = int32_t(ReadU32(b + 8));
        const bool debugger = magic == kDebuggerMagic && header == 44;
        // A debugger packet's size counts its header; one shorter than that is no packet.
        if ((!debugger && (magic != kPacketMagic || header != uint32_t(kPacketHeader))) || n < 0 || (debugger && n < kPacketHeader)) {
            dbg_csol->Output("WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw APIs?\n", id);
            return;
        }
        const int64_t total = debugger ? int64_t(n) : int64_t(n) + kPacketHeader;
        if (n > messageLimit) {
            dbg_csol->Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n", n, id);
            if (left >= total) {
                b += total;
                left -= total;
                continue;
            }
            framing.skip = int(total - left);
            return;
        }
        if (left < total) break;
        const uint8_t* payload = debugger ? b : b + kPacketHeader;
        b += total;
        left -= total;
        if (!deliver(payload, n)) return;
    }
    // Nothing cut from the joined bytes: keep them as they are, without a copy.
    if (!joined.empty() && b == joined.data()) framing.held.swap(joined);
    else framing.held.assign(b, b + left);
}

bool qfSocket::UnpackDatagram(const uint8_t* data, int size, const uint8_t** payload, int* length) const
{
    *payload = data;
    *length = size;
    if (size < kPacketHeader) return true;
    const uint32_t magic = ReadU32(data), header = ReadU32(data + 4);
    const int32_t n = int32_t(ReadU32(data + 8));
    const bool framed = magic == kPacketMagic && header == uint32_t(kPacketHeader) && n >= 0 && n <= size - kPacketHeader;
    const bool debugger = magic == kDebuggerMagic && header == 44 && n >= kPacketHeader && n <= size;
    if (!framed && !debugger) return true;
    if (n > messageLimit) {
        // Only this datagram goes: nothing of it can be in the next one.
        dbg_csol->Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n", n, id);
        return false;
    }
    if (framed) *payload = data + kPacketHeader;
    *length = n;
    return true;
}

int qfSocket::ReadAndProcessDataStream(qfServer* owner)
{
    Flush();
    bool freed = false;
    // Each packet to the server's handler, or to the scripts.
    const auto deliver = [&](int messageType) {
        return [&, messageType](const uint8_t* payload, int size) {
            if (owner != nullptr) {
                freed = !owner->ProcessDataPacket(this, payload, size, messageType);
                return !freed;
            }
            SendDataToEvent(payload, size, messageType);
            return true;
        };
    };
    const bool webSocket = type == eSocketType_ws || type == eSocketType_wss;
    if (webSocket && owner == nullptr) {
        // The client side: whole messages from the WebSocket client.
        if (wsClient == nullptr) return fd >= 0 ? 1 : 0;
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        while (wsClient->ReceiveMessage(&message, &length, &text) == 1) UnpackTWR(message, length, deliver(text ? 2 : 1));
        return wsClient->ConnectionClosed() ? 0 : 1;
    }
    std::vector<uint8_t> data;
    const bool open = ReadStream(this, data);
    if (!data.empty() && webSocket) {
        const uint8_t* bytes = data.data();
        int size = int(data.size());
        std::string rest;
        if (state == 4) {
            // The upgrade request may come over several reads.
            wsLogin.append(data.begin(), data.end());
            const size_t end = wsLogin.find("\r\n\r\n");
            const bool notHttp = wsLogin.size() >= 3 && wsLogin.compare(0, 3, "GET") != 0;
            if (end == std::string::npos && !notHttp && wsLogin.size() <= 16384) return open ? 1 : 0;
            const std::string request = end == std::string::npos ? wsLogin : wsLogin.substr(0, end + 4);
            rest = end == std::string::npos ? std::string() : wsLogin.substr(end + 4);
            wsLogin.clear();
            if (!owner->ProcessWSLogin(this, request)) return -1;
            bytes = reinterpret_cast<const uint8_t*>(rest.data());
            size = int(rest.size());
        }
        UnpackWS(bytes, size, [&](const uint8_t* message, int length, bool text) {
            UnpackTWR(message, length, deliver(text ? 2 : 1));
            return !freed;
        });
    } else if (!data.empty()) {
        UnpackTWR(data.data(), int(data.size()), deliver(0));
    }
    if (freed) return -1;
    return open ? 1 : 0;
}

void qfSocket::UnpackWS(const uint8_t* data, int size, const std::function<bool(const uint8_t*, int, bool)>& deliver)
{
    if (wsFrames.skip > 0) {
        const int dropped = std::min(wsFrames.skip, size);
        data += dropped;
        size -= dropped;
        wsFrames.skip -= dropped;
    }
    std::vector<uint8_t> joined;
    uint8_t* b = nullptr;
    std::vector<uint8_t> own;
    if (!wsFrames.held.empty()) {
        joined.swap(wsFrames.held);
        joined.insert(joined.end(), data, data + size);
    } else {
        joined.assign(data, data + size);  // frames are unmasked in place
    }
    b = joined.data();
    int64_t left = int64_t(joined.size());
    for (;;) {
        if (left < 2) break;
        const bool fin = (b[0] & 0x80) != 0, masked = (b[1] & 0x80) != 0;
        const int opcode = b[0] & 0x0F;
        uint64_t length = b[1] & 0x7F;
        int64_t header = 2;
        if (length == 126) {
            if (left < 4) break;
            length = uint64_t(b[2]) << 8 | b[3];
            header = 4;
        } else if (length == 127) {
            if (left < 10) break;
            length = 0;
            for (int i = 0; i < 8; ++i) length = length << 8 | b[2 + i];
            header = 10;
        }
        const int64_t keyAt = header;
        if (masked) header += 4;
        if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
            dbg_csol->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id, opcode, b[0], int(left));
            return;
        }
        if (length > uint64_t(messageLimit)) {
            dbg_csol->Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                             (long long)length, id);
            if (left < header) break;
            if (uint64_t(left - header) >= length) {
                b += header + int64_t(length);
                left -= header + int64_t(length);
                continue;
            }
            const uint64_t still = length - uint64_t(left - header);
            wsFrames.skip = still > uint64_t(INT32_MAX) ? INT32_MAX : int(still);
            return;
        }
        if (left < header + int64_t(length)) break;
        uint8_t* payload = b + header;
        if (masked)
            for (uint64_t i = 0; i < length; ++i) payload[i] ^= b[keyAt + int64_t(i % 4)];
        const int n = int(length);
        const uint8_t first = b[0];
        b += header + n;
        left -= header + n;
        if (opcode == 9) {
            // The pong carries the ping's payload, after anything queued before it.
            std::vector<uint8_t> pong(size_t(n) + 10);
            int64_t frameSize = int64_t(pong.size());
            WebSocketUtil::EncodeWSPacket(pong.data(), &frameSize, payload, n, false, false);
            pong[0] = uint8_t((first & 0xF0) | 0x0A);
            Write(pong.data(), int(frameSize));
            continue;
        }
        if (opcode == 10) continue;
        if (opcode == 8) {
            if (n >= 2) dbg_csol->Output("Socket(%d): Connection closed, error code %d.\n", id, int(payload[0]) << 8 | payload[1]);
            else dbg_csol->Output("Socket(%d): Connection closed, no error.\n", id);
            if (!wsCloseSent) {
                // Answer the close, so the peer can end the connection.
                const uint8_t close[4] = {0x88, uint8_t(n >= 2 ? 2 : 0), n >= 2 ? payload[0] : uint8_t(0), n >= 2 ? payload[1] : uint8_t(0)};
                Write(close, n >= 2 ? 4 : 2);
                wsCloseSent = true;
                // The server ends the connection first; the peer's close then frees the client.
                if (server != nullptr && fd >= 0) {
                    Flush();
                    shutdown(fd, SHUT_WR);
                }
            }
            return;
        }
        if (opcode == 1 || opcode == 2) wsMessageText = opcode == 1;
        if (fin && opcode != 0) {
            wsMessage.clear();
            if (!deliver(payload, n, wsMessageText)) return;
            continue;
        }
        if (opcode != 0) wsMessage.clear();
        wsMessage.insert(wsMessage.end(), payload, payload + n);
        if (wsMessage.size() > size_t(messageLimit)) {
            dbg_csol->Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n",
                             int(wsMessage.size()), id);
            wsMessage.clear();
            continue;
        }
        if (fin) {
            std::vector<uint8_t> message;
            message.swap(wsMessage);
            if (!deliver(message.data(), int(message.size()), wsMessageText)) return;
        }
    }
    wsFrames.held.assign(b, b + left);
}

int qfSocket::SendWSPacket(const uint8_t* data, int size, bool framed, bool text)
{
    if (server == nullptr && wsClient == nullptr) return -1;
    std::vector<uint8_t> message;
    if (framed) {
        message.resize(kPacketHeader);
        WriteU32(message.data(), kPacketMagic);
        WriteU32(message.data() + 4, kPacketHeader);
        WriteU32(message.data() + 8, uint32_t(size));
    }
    message.insert(message.end(), data, data + size);
    if (wsClient != nullptr) return wsClient->SendWSPacket(message.data(), int(message.size()), text) == 1 ? size : -1;
    int64_t frameSize = 0;
    WebSocketUtil::EncodeWSPacket(nullptr, &frameSize, message.data(), int64_t(message.size()), false, text);
    std::vector<uint8_t> frame(static_cast<size_t>(frameSize));
    WebSocketUtil::EncodeWSPacket(frame.data(), &frameSize, message.data(), int64_t(message.size()), false, text);
    return Write(frame.data(), int(frame.size())) == int(frame.size()) ? size : -1;
}

void qfSocket::StartWSConnection()
{
    if (connecting || wsConnecting || wsClient != nullptr || wsURL.empty()) return;
    WebSocketURL url;
    url.Parse(wsURL, type == eSocketType_wss ? WebSocketURL::Secure : WebSocketURL::Plain);
    if (type == eSocketType_wss) url.protocol = WebSocketURL::Secure;
    if (port != 0) url.port = uint16_t(port);
    RawWebSocketClient::Stream* stream = url.protocol == WebSocketURL::Secure ? MakeSSLStream(this, url.host) : MakePlaintextStream(this);
    wsClient = new RawWebSocketClient(id, url, stream, wsProtocol);
    wsConnecting = true;
}

void qfSocket::ProcessUDP()
{
    static uint8_t datagram[65536];
    for (;;) {
        sockaddr_in6 from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ip = SockaddrGetIP(from);
        port = ntohs(from.sin6_port);
        // An empty datagram carries nothing to deliver.
        if (n == 0) continue;
        const uint8_t* data = datagram;
        int size = int(n);
        if (reliable) {
            const uint8_t* payload = RelyFilterIncomingPacket(id, datagram, size, ip.c_str(), port);
            if (payload == nullptr) continue;
            size -= int(payload - datagram);
            data = payload;
        }
        const uint8_t* payload = nullptr;
        int payloadSize = 0;
        if (UnpackDatagram(data, size, &payload, &payloadSize)) SendDataToEvent(payload, payloadSize);
        else dbg_csol->Output("Got a UDP packet, but UnpackTWR() didn't like it, dropping!\n");
    }
}

void debug_display_buffer(tagIConsole* console, const uint8_t* data, int length)
{
    for (int line = 0; line < length; line += 16) {
        std::string text;
        char one[16];
        std::snprintf(one, sizeof one, "%08x :: ", line);
        text += one;
        const int end = std::min(length, line + 16);
        for (int i = line; i < end; ++i) std::snprintf(one, sizeof one, " %02x", data[i]), text += one;
        text += "\t";
        for (int i = line; i < end; ++i) text += std::string(" ") + (std::isalnum(data[i]) ? char(data[i]) : '.');
        console->Output("%s\n", text.c_str());
    }
}

void qfSocket::SendDataToEvent(const uint8_t* payload, int size, int messageType)
{
    // "-networkdebug" dumps every payload delivered and every framed packet sent.
    if (g_bNetworkDebug) {
        dbg_csol->Output("RCV : ");
        debug_display_buffer(dbg_csol, payload, size);
    }
    ThrowNetworkEvent(id, payload, size, messageType);
}

int qfSocket::SendPacket(const uint8_t* data, int size)
{
    if (g_bNetworkDebug) {
        dbg_csol->Output("WRI : ");
        debug_display_buffer(dbg_csol, data, size);
    }
    std::vector<uint8_t> packet(size_t(size) + kPacketHeader);
    WriteU32(packet.data(), kPacketMagic);
    WriteU32(packet.data() + 4, kPacketHeader);
    WriteU32(packet.data() + 8, uint32_t(size));
    if (size > 0) std::memcpy(packet.data() + kPacketHeader, data, size_t(size));
    return Write(packet.data(), int(packet.size()));
}

int qfSocket::SendUDPPacket(const char* host, int toPort, const uint8_t* data, int size, bool framed)
{
    std::vector<uint8_t> datagram;
    if (framed) {
        datagram.resize(kPacketHeader);
        WriteU32(datagram.data(), kPacketMagic);
        WriteU32(datagram.data() + 4, kPacketHeader);
        WriteU32(datagram.data() + 8, uint32_t(size));
    }
    datagram.insert(datagram.end(), data, data + size);
    const int result = SendTo(host, toPort, datagram.data(), int(datagram.size()));
    if (result < 0) return result;
    return result > 0 ? -1 : int(datagram.size());
}

// ---------------------------------------------------------------- the handshake

int qfSocket::ReadTWRHandshakeData(uint8_t* destination, int size)
{
    if (type == eSocketType_ws || type == eSocketType_wss) {
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        if (wsClient == nullptr || wsClient->ReceiveMessage(&message, &length, &text) != 1) return 1;
        if (length != size) return 0;
        std::memcpy(destination, message, size_t(size));
        return 2;
    }
    if (Peek() < size) return 1;
    int got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, destination + got, size_t(size - got), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        got += int(n);
    }
    return got == size ? 2 : 0;
}

int qfSocket::ProcessTWRHandshake()
{
    const long long now = Timing_Time();
    if (handshakeStep == 0) {
        handshakeStart = now;
        dbg_csol->Output("Starting TWR handshake for socket(%d) at t=%lld\n", id, now);
        handshakeStep = 1;
        return 1;
    }
    if (handshakeStep == 1) {
        uint8_t greeting[sizeof kGreeting];
        const int r = ReadTWRHandshakeData(greeting, int(sizeof greeting));
        if (r == 0 || (r == 2 && std::memcmp(greeting, kGreeting, sizeof kGreeting) != 0)) {
            dbg_csol->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
            return 0;
        }
        if (r == 2) {
            uint8_t answer[16] = {};
            for (int i = 0; i < 3; ++i) WriteU32(answer + 4 * i, kAnswerWords[i]);
            if (type == eSocketType_ws || type == eSocketType_wss) SendWSPacket(answer, int(sizeof answer), false, false);
            else Write(answer, int(sizeof answer));
            dbg_csol->Output("Socket(%d): Handshake step 1 completed.\n", id);
            handshakeStart = now;
            handshakeStep = 3;
        }
        if (Expired(handshakeStart, now)) {
            dbg_csol->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id, (long long)handshakeStart, now);
            return 0;
        }
        return 1;
    }
    uint8_t ack[12];
    const int r = ReadTWRHandshakeData(ack, int(sizeof ack));
    if (r == 2) {
        const int32_t w0 = int32_t(ReadU32(ack)), w1 = int32_t(ReadU32(ack + 4)), w2 = int32_t(ReadU32(ack + 8));
        if (uint32_t(w0) == kAcknowledgeWords[0] && uint32_t(w1) == kAcknowledgeWords[1] && uint32_t(w2) == kAcknowledgeWords[2]) {
            dbg_csol->Output("ProcessTWRHandshakeData2 returning true %d\n", id);
            dbg_csol->Output("Socket(%d): Handshake completed.\n", id);
            return 2;
        }
        dbg_csol->Output("ProcessTWRHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", w0, w1, w2);
    }
    if (r != 1) {
        dbg_csol->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
        return 0;
    }
    if (Expired(handshakeStart, now)) {
        dbg_csol->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id, (long long)handshakeStart, now);
        return 0;
    }
    return 1;
}

int qfSocket::ConnectWrap(const char* address, int toPort, bool handshake)
{
    const bool webSocket = type == eSocketType_ws || type == eSocketType_wss;
    std::string host = address;
    if (webSocket) {
        WebSocketURL url;
        if (!url.Parse(address, type == eSocketType_wss ? WebSocketURL::Secure : WebSocketURL::Plain)) {
            dbg_csol->Output("Unable to parse WebSocket URL '%s'\n", address);
            return -1;
        }
        if (type == eSocketType_wss && url.protocol == WebSocketURL::Plain) {
            dbg_csol->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", address);
            url.protocol = WebSocketURL::Secure;
            if (url.port == 80) url.port = 443;
        }
        if (toPort != 0) url.port = uint16_t(toPort);
        delete wsClient;
        wsClient = nullptr;
        wsConnecting = false;
        wsURL = std::string(url.protocol == WebSocketURL::Secure ? "wss://" : "ws://") + (url.bracketed ? "[" + url.host + "]" : url.host) +
                ":" + std::to_string(url.port) + url.path;
        host = url.host;
        toPort = url.port;
    }
    handshakeWanted = handshake;
    const int c = ConnectSocket(this, host.c_str(), toPort, g_network_async_connect);
    if (c != 0) {
        dbg_csol->Output("Socket ConnectWrap failed error:%d\n", c);
        return c < 0 ? c : -1;
    }
    if (g_network_async_connect) {
        dbg_csol->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", int(handshake), id);
        return 0;
    }
    const auto fail = [&] {
        delete wsClient;
        wsClient = nullptr;
        wsConnecting = false;
        Close();
        return -1;
    };
    if (webSocket) {
        StartWSConnection();
        dbg_csol->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", id, host.c_str());
        int r = 0;
        while (r == 0 && wsClient != nullptr) {
            if (Expired(connectStart, Timing_Time())) break;
            r = wsClient->BlockUntilConnectionCompletes(50);
            PollServersOnly();
        }
        wsConnecting = false;
        if (r != 1) return fail();
    }
    if (handshake) {
        handshakeStep = 0;
        for (;;) {
            const int h = ProcessTWRHandshake();
            if (h == 2) break;
            if (h == 0) return fail();
            PollServersOnly();
            // A short yield: the peer is most often this same process's server.
            usleep(200);
        }
    }
    dbg_csol->Output("Socket(%d): Synchronous connection completed\n", fd);
    return 0;
}

void qfSocket::ProcessWrap()
{
    const int64_t now = Timing_Time();
    if (connecting) {
        int r = ProcessBackgroundConnect(this);
        if (r == 0 && Expired(connectStart, now)) {
            dbg_csol->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id, (long long)connectStart, (long long)now);
            r = -1;
        }
        if (r == 0) return;
        connecting = false;
        if (r < 0) {
            Close();
            ThrowNonBlockingConnectSocketNetworkEvent(id, false);
            return;
        }
        state = 2;
        if (type == eSocketType_ws || type == eSocketType_wss) {
            StartWSConnection();
        } else if (handshakeWanted) {
            handshakeStep = 0;
            handshakePending = true;
        } else {
            ThrowNonBlockingConnectSocketNetworkEvent(id, true);
        }
    }
    if (wsConnecting) {
        int r = wsClient != nullptr ? wsClient->ProcessConnection() : 2;
        if (r == 0 && Expired(connectStart, now)) {
            dbg_csol->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", id, (long long)connectStart, (long long)now);
            r = 2;
        }
        if (r == 0) return;
        wsConnecting = false;
        if (r != 1) {
            delete wsClient;
            wsClient = nullptr;
            ThrowNonBlockingConnectSocketNetworkEvent(id, false);
            return;
        }
        if (handshakeWanted) {
            handshakeStep = 0;
            handshakePending = true;
        } else {
            ThrowNonBlockingConnectSocketNetworkEvent(id, true);
        }
    }
    if (handshakePending) {
        const int h = ProcessTWRHandshake();
        if (h == 1) return;
        handshakePending = false;
        if (h == 0) {
            delete wsClient;
            wsClient = nullptr;
            Close();
        }
        ThrowNonBlockingConnectSocketNetworkEvent(id, h == 2);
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

bool qfServer::ProcessWSLogin(qfSocket* socket, const std::string& request)
{
    const char* reason = nullptr;
    std::string key;
    bool connection = false, upgrade = false;
    if (request.size() < 4 || request.compare(0, 3, "GET") != 0) {
        reason = "first packet isn't a HTTP request";
        std::string dump = "Request data:";
        char one[8];
        for (const char c : request) {
            const uint8_t u = uint8_t(c);
            std::snprintf(one, sizeof one, u >= 32 && u < 127 ? " %c" : " %02x", u);
            dump += one;
        }
        dbg_csol->Output("%s\n", dump.c_str());
    } else {
        // Header names, and the tokens looked for, compared without case as HTTP has them.
        for (size_t at = 0; at < request.size() && reason == nullptr;) {
            const size_t end = request.find_first_of("\r\n", at);
            if (end == std::string::npos) break;
            const std::string line = request.substr(at, end - at);
            at = end + (request.compare(end, 2, "\r\n") == 0 ? 2 : 1);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = line.substr(0, colon);
            const size_t start = line.find_first_not_of(" \t", colon + 1);
            const std::string value = start == std::string::npos ? std::string() : line.substr(start);
            std::string lower = value;
            for (char& c : lower) c = char(std::tolower(uint8_t(c)));
            if (strcasecmp(name.c_str(), "Sec-WebSocket-Key") == 0) {
                key = value;
            } else if (strcasecmp(name.c_str(), "Connection") == 0) {
                connection = lower.find("upgrade") != std::string::npos;
                if (!connection) reason = "'Connection' does not contain 'Upgrade'";
            } else if (strcasecmp(name.c_str(), "Upgrade") == 0) {
                upgrade = lower.compare(0, 9, "websocket") == 0;
                if (!upgrade) reason = "'Upgrade' is not 'websocket'";
            }
        }
        if (reason == nullptr) {
            if (key.empty()) reason = "'Sec-WebSocket-Key' was not sent";
            else if (!connection) reason = "'Connection' was not sent";
            else if (!upgrade) reason = "'Upgrade' was not sent";
        }
    }
    if (reason != nullptr) {
        dbg_csol->Output("Socket(%d): WS handshake failed (%s).\n", socket->id, reason);
        FreeSocket(socket);
        return false;
    }
    const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                 WebSocketUtil::AcceptKey(key) + "\r\n\r\n";
    socket->Write(reinterpret_cast<const uint8_t*>(response.data()), int(response.size()));
    dbg_csol->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", socket->id);
    if (raw) {
        socket->state = 2;
        ThrowConnectingSocketNetworkEvent(id, socket->id, socket->port, socket->otherPort, socket->ip.c_str(), true);
    } else {
        socket->state = 1;
        socket->SendWSPacket(kGreeting, int(sizeof kGreeting), false, false);
    }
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
