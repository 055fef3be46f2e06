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
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "net/debugger_connection_hooks.h"
#include "net/networking.h"
#include "net/reliable_udp.h"
#include "net/socket_helpers.h"
#include "net/websocket_client.h"
#include "platform/os/os_queries.h"

// Keeps the process's sockets in one fixed table of slots, where a used slot holds a server or a
// socket and an accepted client's slot also names its server as owner. On a networking step
// ProcessNetworking walks the table: servers take new clients and read the ones they have, sockets
// without an owner are read directly, and what happened is queued as asynchronous events with a
// map. A stream client moves from state 1 (greeted) to 2 (connected) once its answer checks out,
// and Close sets 3. The table is worked on under one process-wide mutex, which nested calls take
// again on the same thread. Poll sets hold bare pointers, so a socket has to leave its server's
// set before it is deleted.
SocketSlot g_SocketPool[kSocketSlots];
// Null until the first SocketMutexLock makes it.
Mutex* g_SocketMutex = nullptr;
bool g_SocketInitDone = false;
// Milliseconds: the waiting connect hands it to poll as it is, and Expired multiplies it by 1000
// to compare with microseconds. 50000 is 50 seconds.
int g_network_connect_timeout = 50000;
// Read by qfSocket::Connect: when set, a connect returns as soon as it is started.
bool g_network_async_connect = false;
bool g_DebugNetworkOutput = false;

namespace {

constexpr int kDatagramsPerStep = 1024;          // datagrams one socket reads in one step

std::once_flag g_socketMutexOnce;

// The old flags are read first so that adding O_NONBLOCK keeps the others. A failure is only
// reported: the descriptor stays as it was and the caller goes on.
void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) dbg_csol->Output("Error: Can't put socket into ASYNC mode\n");
}

// The resolver's code as the socket layer reports it: positive (glibc's are negative).
int ResolverCode(int error) { return error < 0 ? -error : (error == 0 ? 1 : error); }

}  // namespace

// ---------------------------------------------------------------- shared with the framing

bool qfSocket::SockaddrGetIP(const sockaddr* address, char* text, int size)
{
    // Emptied before anything can fail, so a caller that ignores the result still reads a
    // terminated string. A null buffer or a size of zero has no room even for that.
    if (text == nullptr || size <= 0) return false;
    text[0] = '\0';
    bool ok = false;
    if (address != nullptr && address->sa_family == AF_INET) {
        ok = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, socklen_t(size)) != nullptr;
    } else if (address != nullptr && address->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
        // The sockets here are IPv6 ones that also take IPv4, so an IPv4 sender arrives as
        // ::ffff:a.b.c.d. Its last four bytes are printed alone, and scripts see plain a.b.c.d.
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) {
            ok = inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, socklen_t(size)) != nullptr;
        } else {
            ok = inet_ntop(AF_INET6, &a->sin6_addr, text, socklen_t(size)) != nullptr;
            // A link-local address means nothing without its interface, so the scope is appended:
            // scope 3 adds "%3".
            if (ok && IN6_IS_ADDR_LINKLOCAL(&a->sin6_addr)) {
                const size_t used = std::strlen(text);
                const int n = std::snprintf(text + used, size_t(size) - used, "%%%u", unsigned(a->sin6_scope_id));
                // snprintf returns the length it wanted, without the terminator. With 10 bytes
                // left, 9 fits and 10 was cut; a cut scope fails the whole conversion, since it
                // would name another interface.
                ok = n > 0 && size_t(n) < size_t(size) - used;
            }
        }
    }
    // A conversion that failed half way may have left an address without its scope.
    if (!ok) text[0] = '\0';
    return ok;
}

// Reads what is there; false when the peer closed or the connection failed. At most
// the bytes waiting when the call began are read (one chunk when the count is not to
// be had), so a peer that keeps sending cannot hold the step or grow the read.
bool ReadStream(qfSocket* socket, std::vector<uint8_t>& out)
{
    uint8_t chunk[16384];
    // Peek gives 0 both for nothing waiting and for a closed connection, so at least one full
    // chunk is asked for: that read is what tells the two apart. With 40000 bytes waiting the
    // reads ask for 16384, 16384 and 7232.
    const size_t budget = size_t(std::max(socket->Peek(), int(sizeof chunk)));
    size_t got = 0;
    while (got < budget) {
        const ssize_t n = socket->Read(chunk, int(std::min(sizeof chunk, budget - got)), 0);
        if (n > 0) {
            out.insert(out.end(), chunk, chunk + n);
            got += size_t(n);
            continue;
        }
        // On a stream, 0 means the peer closed its side. Bytes read earlier in this call stay in
        // out.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Nothing more to read for now is a normal end on a non-blocking socket; other errors mean
        // the connection is lost.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// Looks in on a connect started earlier without waiting: 1 when it is made, 0 while it is under
// way, -1 when it failed or the socket has no descriptor. It changes no state and closes nothing;
// that is left to the caller.
int qfSocket::ProcessBackgroundConnect()
{
    if (fd < 0) return -1;
    CFD_Sets wait;
    wait.add(this, false, true, false);
    // A poll error also counts as still under way, so giving up in that case rests on the caller's
    // time-out.
    if (wait.poll(0) != 1) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket becomes writable when its connect ends either way, so only SO_ERROR tells success
    // from failure. Reading it also clears it, so the result has to be used here.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) return 1;
    dbg_csol->Output("Socket(%d): Connection failed: %s\n", id, strerror(error));
    return -1;
}

// Widened to 64 bits before the multiplication, since in 32 bits a time-out above 2147483 ms would
// overflow. With 50000 the limit is 50000000 microseconds, and exactly that much has not yet
// expired.
bool Expired(int64_t start, int64_t now) { return now - start > int64_t(g_network_connect_timeout) * 1000; }

// The mutex is made on first use, and call_once keeps two threads that arrive together from making
// two. It has to allow the same thread in again: ProcessNetworking holds it while Process and
// FreeSocket lock it anew.
void SocketMutexLock()
{
    std::call_once(g_socketMutexOnce, [] { g_SocketMutex = new Mutex("SocketMutex"); });
    g_SocketMutex->Lock();
}
// Uses the pointer without checking it, so it has to follow a SocketMutexLock.
void SocketMutexUnlock() { g_SocketMutex->Unlock(); }

// May be called any number of times; the flag is tested under the lock so the start runs once.
// Resolve calls it, so the first name lookup starts the layer if nothing else has.
void StartSocketLayer()
{
    SOCKET_AutoMutex lock;
    if (g_SocketInitDone) return;
    qfSocket::Startup();
    g_SocketInitDone = true;
}

// ---------------------------------------------------------------- multicast scopes

std::set<unsigned> qfSocket::multicast_scopes;
// Zero makes the first CheckMulticastScopes probe at once, even right after Startup has probed,
// since Startup leaves it alone.
time_t qfSocket::next_multicast_refresh = 0;

int qfSocket::Startup()
{
    multicast_scopes = ProbeMulticastScopes();
    return 0;
}

// Probes again at most every five seconds: after a probe at second 100 the next comes at 105 or
// later. True means a probe was made, not that the set changed; the tick uses it to bring the
// joined groups up to date.
bool qfSocket::CheckMulticastScopes()
{
    const time_t now = time(nullptr);
    if (now < next_multicast_refresh) return false;
    multicast_scopes = ProbeMulticastScopes();
    next_multicast_refresh = now + 5;
    return true;
}

// Gathers the indexes of the interfaces that have an IPv6 address and can multicast. An interface
// is listed once per address, and the set folds those into one. When the list can't be had the
// result is empty.
std::set<unsigned> qfSocket::ProbeMulticastScopes()
{
    std::set<unsigned> scopes;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        dbg_csol->Output("getifaddrs: %s\n", strerror(errno));
        return scopes;
    }
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so that is tested before
        // the family.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6 || (a->ifa_flags & IFF_MULTICAST) == 0) continue;
        // Index 0 means the name is no longer known: the interface may have gone since the list
        // was made.
        if (const unsigned index = if_nametoindex(a->ifa_name); index != 0) scopes.insert(index);
    }
    freeifaddrs(list);
    return scopes;
}

// ---------------------------------------------------------------- the poll set

bool CFD_Sets::add(qfSocket* socket, bool read, bool write, bool exception)
{
    // A full set, a null socket or one already in it is refused. One entry per socket is what lets
    // remove and the lookups stop at the first match, and Accept turns a client away on this
    // false.
    if (m_sock_count >= kEntries || socket == nullptr || find_idx_by_qfSocket(socket) >= 0) return false;
    short events = 0;
    // Errors and hang-ups need no asking for: poll reports them for any descriptor, and HasFailed
    // reads them.
    if (read) events |= POLLIN;
    if (write) events |= POLLOUT;
    if (exception) events |= POLLPRI;
    m_fds[m_sock_count] = pollfd{socket->fd, events, 0};
    m_sockets[m_sock_count] = socket;
    ++m_sock_count;
    return true;
}

// Takes the entry out without closing or deleting the socket. The last entry moves into the gap so
// that 0 to count - 1 stay filled, which changes the order: removing A from A, B, C leaves C, B.
bool CFD_Sets::remove(const qfSocket* socket)
{
    const int index = find_idx_by_qfSocket(socket);
    if (index < 0) return false;
    --m_sock_count;
    m_fds[index] = m_fds[m_sock_count];
    m_sockets[index] = m_sockets[m_sock_count];
    m_sockets[m_sock_count] = nullptr;
    return true;
}

int CFD_Sets::poll(int timeoutMilliseconds)
{
    // A socket's descriptor may have changed (closed, made anew) since it was added.
    for (int i = 0; i < m_sock_count; ++i) {
        // This reads through the stored pointers, so a deleted socket must not still be in the
        // set. A closed one is harmless: poll skips a descriptor of -1 and leaves it unready.
        m_fds[i].fd = m_sockets[i]->fd;
        // Cleared here so that a failed poll does not leave the previous call's results standing.
        m_fds[i].revents = 0;
    }
    for (;;) {
        const int ready = ::poll(m_fds, nfds_t(m_sock_count), timeoutMilliseconds);
        // A signal is not an outcome: the wait starts over, with the full time-out again.
        if (ready < 0 && errno == EINTR) continue;
        return ready < 0 ? -1 : ready;
    }
}

// Answers from the last poll, so an entry added since then reads as unready.
bool CFD_Sets::FDIsSet_by_index(int index, Set set) const
{
    if (index < 0 || index >= m_sock_count) return false;
    const short flag = set == Read ? POLLIN : (set == Write ? POLLOUT : POLLPRI);
    return (m_fds[index].revents & flag) != 0;
}

// A socket that is not in the set gives index -1, which the index version answers with false.
bool CFD_Sets::FDIsSet_by_qfSocket(const qfSocket* socket, Set set) const { return FDIsSet_by_index(find_idx_by_qfSocket(socket), set); }

bool CFD_Sets::HasFailed(int index) const
{
    return index >= 0 && index < m_sock_count && (m_fds[index].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

int CFD_Sets::find_idx_by_qfSocket(const qfSocket* socket) const
{
    for (int i = 0; i < m_sock_count; ++i)
        if (m_sockets[i] == socket) return i;
    return -1;
}

// ---------------------------------------------------------------- the socket

int qfSocket::m_LastError = 0;

// Looks a name up, blocking until the resolver answers, and gives an IPv6 address in any case. The
// callers fill in the port afterwards. m_LastError becomes 0 or a positive resolver code, which
// SendTo and ConnectSocket pass on as their own result.
bool qfSocket::Resolve(const char* name, sockaddr_in6* out)
{
    StartSocketLayer();
    // The numeric form needs no lookup and settles on IPv4 loopback, even where the name would
    // also give an IPv6 address.
    if (std::strcmp(name, "localhost") == 0) name = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Leaves out address families this machine has no address for, which it could not reach.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(name, nullptr, &hints, &found);
    // The sign is turned so that resolver failures stay apart from the negative send and connect
    // codes: -2 becomes 2.
    m_LastError = error == 0 ? 0 : ResolverCode(error);
    if (error != 0 || found == nullptr) {
        dbg_csol->Output("getaddrinfo(%s) - failed with error %d (%s)\n", name, error, gai_strerror(error));
        if (found != nullptr) freeaddrinfo(found);
        if (error == 0) m_LastError = ResolverCode(EAI_NONAME);
        return false;
    }
    *out = sockaddr_in6{};
    const addrinfo* v6 = nullptr;
    const addrinfo* v4 = nullptr;
    // The first address of either family is remembered, and the choice is made after the walk, so
    // IPv6 wins whatever order the resolver used.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET6 && v6 == nullptr) v6 = a;
        if (a->ai_family == AF_INET && v4 == nullptr) v4 = a;
    }
    bool resolved = true;
    if (v6 != nullptr) {
        std::memcpy(out, v6->ai_addr, sizeof *out);
    } else if (v4 != nullptr) {
        // The IPv4 address as its IPv4-mapped IPv6 form, ::ffff:a.b.c.d.
        out->sin6_family = AF_INET6;
        // Ten zero bytes, two of 0xFF, then the four IPv4 bytes: in this form one IPv6 socket
        // reaches both kinds of host.
        out->sin6_addr.s6_addr[10] = 0xFF;
        out->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&out->sin6_addr.s6_addr[12], &reinterpret_cast<const sockaddr_in*>(v4->ai_addr)->sin_addr, 4);
    } else {
        dbg_csol->Output("getaddrinfo(%s) - failed with error %d (%s)\n", name, EAI_FAMILY, gai_strerror(EAI_FAMILY));
        m_LastError = ResolverCode(EAI_FAMILY);
        resolved = false;
    }
    freeaddrinfo(found);
    return resolved;
}

// The caller owns the text. Null stands for a null name, a failed lookup or an address that could
// not be written out.
std::unique_ptr<char[]> qfSocket::ResolveToString(const char* name)
{
    sockaddr_in6 address{};
    if (name == nullptr || !Resolve(name, &address)) return nullptr;
    // Large enough for the longest case: 45 characters of address, a "%" with up to ten digits of
    // scope and the terminator come to 57.
    std::unique_ptr<char[]> out(new char[64]());
    if (!SockaddrGetIP(reinterpret_cast<const sockaddr*>(&address), out.get(), 64)) return nullptr;
    return out;
}

// 2 when a network is connected, 0 when not. The two requests below start nothing: they answer
// with the same current state.
int qfSocket::GetNetworkConnectionState() { return GetIsNetworkConnected(false) ? 2 : 0; }
int qfSocket::RequestNetworkConnection(bool) { return GetNetworkConnectionState(); }
int qfSocket::RequestNetworkConnectionSync() { return GetNetworkConnectionState(); }

// Takes over a descriptor that is already open, such as an accepted client's; from then on Close
// and the destructor close it.
qfSocket::qfSocket(int descriptor, eSocketType socketType, int limit, bool buffer) : qfSocket(socketType, limit)
{
    fd = descriptor;
    if (buffer) AllocateBuffer(4096);
}

// The reliable-packet records are matched by this object's address, so they go while no other
// socket can have it. The destructor does not touch poll sets: whoever deletes the socket has
// taken it out of its server's set first.
qfSocket::~qfSocket()
{
    RelyForgetSocket(this);
    delete wsClient;
    Close();
}

// Old contents are lost: the buffer is refilled with zeros. A negative size gives an empty one.
void qfSocket::AllocateBuffer(int size) { receiveBuffer.assign(size_t(std::max(size, 0)), 0); }

// Gives the bare descriptor, or a negative value; the caller closes it or wraps it in a qfSocket.
int qfSocket::Accept()
{
    const int client = accept(fd, nullptr, nullptr);
    if (client < 0) dbg_csol->Output("Socket(%d): connection from client failed: %s\n", fd, strerror(errno));
    return client;
}

// Prints nothing on failure, because callers such as ReadStream look at errno next to tell an
// empty socket from a lost one.
int qfSocket::Read(void* buffer, int size, int flags)
{
    const ssize_t n = recv(fd, buffer, size_t(std::max(size, 0)), flags);
    return n < 0 ? -1 : int(n);
}

// The address handed back points into a buffer the next call overwrites, so it has to be copied
// before then. On failure neither output is written, and errno is left for the caller.
int qfSocket::ReadFrom(void* buffer, int size, int flags, const char** address, int* fromPort)
{
    static char text[256];                        // process-wide, under the socket mutex
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, size_t(std::max(size, 0)), flags, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return int(n);
    SockaddrGetIP(reinterpret_cast<const sockaddr*>(&from), text, int(sizeof text));
    int p = 0;
    if (from.ss_family == AF_INET) p = ntohs(reinterpret_cast<const sockaddr_in*>(&from)->sin_port);
    else if (from.ss_family == AF_INET6) p = ntohs(reinterpret_cast<const sockaddr_in6*>(&from)->sin6_port);
    if (address != nullptr) *address = text;
    if (fromPort != nullptr) *fromPort = p;
    return int(n);
}

// Fills ip and otherPort from the connected peer; returns 0 or a resolver code, with both fields
// unchanged on failure. The numeric form is asked for so that no name lookup holds up the accept.
int qfSocket::ResolveIP()
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return EAI_SYSTEM;
    char host[64] = {};
    const int result = getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    if (result != 0) return result;
    ip = host;
    if (peer.ss_family == AF_INET6) otherPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    else if (peer.ss_family == AF_INET) otherPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    return 0;
}

int qfSocket::Connect(const char* host, int toPort) { return ConnectSocket(this, host, toPort, g_network_async_connect); }

// Opens a descriptor if there is none and sets its options; 0 when all went well. A later failure
// leaves the descriptor open, which is why ConnectSocket closes the socket on it while the
// server's Init looks at fd alone.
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
    SetNonBlocking(fd);
    if (type != eSocketType_udp) {
        // Small packets go out at once instead of being held back to be joined with later ones.
        const int on = 1;
        if (const int r = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); r < 0) return r;
        // Linux has no per-socket broken-pipe option: every send passes MSG_NOSIGNAL
        // instead, so a write to a closed peer fails with an error on any socket.
        // A zero-time linger on the debugger link's sockets, so its port is free again at once.
        const linger l{debuggerConnection ? 1 : 0, 0};
        if (const int r = setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l); r < 0) return r;
    }
    const int off = 0;
    // Turned off so that the socket also takes IPv4 peers, in mapped form. Linux refuses the
    // change on a bound socket, so it comes before Bind.
    if (const int r = setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off); r < 0) return r;
    return SetTimeout(readTimeout, writeTimeout);
}

int qfSocket::Listen(int backlog)
{
    const int result = listen(fd, backlog);
    if (result < 0) dbg_csol->Output("Error: Can't listen to socket\n");
    return result;
}

// Binds on all interfaces. The port is cut to 16 bits, so 65537 would bind port 1, and 0 lets the
// system choose one.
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

// Can be called again without effect on the descriptor, and the object can then be given a new one
// by CreateSocket.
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
    // The kernel drops group memberships with the descriptor. Kept here, they would make
    // UpdateMulticastGroups skip the joins on the next one.
    joinedScopes.clear();
}

// May send less than asked, since the sockets are non-blocking; nothing is kept for later. Callers
// that need the whole message compare the result with its size, as Accept does with the greeting.
int qfSocket::Write(const uint8_t* data, int size)
{
    if (fd < 0) return -1;
    if (size <= 0) return 0;
    const ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
    return sent < 0 ? -1 : int(sent);
}

// 0 covers a closed socket and a failed query as well as nothing waiting.
int qfSocket::Peek() const
{
    int n = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return 0;
    return n;
}

// The values are kept even without a descriptor, and CreateSocket applies them when it makes one.
int qfSocket::SetTimeout(int read, int write)
{
    readTimeout = read;
    writeTimeout = write;
    if (fd < 0) return 0;
    // Milliseconds split into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
    const timeval r{read / 1000, (read % 1000) * 1000}, w{write / 1000, (write % 1000) * 1000};
    if (const int result = setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r); result < 0) return result;
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

int qfSocket::AvoidTimeWait()
{
    const linger l{0, 0};
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Gives 0 when sent, not a byte count. A positive result is the resolver's code, -2 a failed send
// and -3 a short one. The host is looked up on each call, which can block when it is a name.
int qfSocket::SendTo(const char* host, int toPort, const uint8_t* data, int size)
{
    sockaddr_in6 address{};
    if (!Resolve(host, &address)) return m_LastError;
    address.sin6_port = htons(uint16_t(toPort));
    const ssize_t sent = sendto(fd, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (sent < 0) {
        dbg_csol->Output("Error sending UDP packet: %s\n", strerror(errno));
        return -2;
    }
    return sent < size ? -3 : 0;
}

// Sends to the whole IPv4 network and, with multicast on, to IPv6 nodes on each known interface.
// One failure does not stop the remaining sends; the last one decides the result: -1 for the
// option, -2 for a failed send, -3 for a short one.
int qfSocket::Broadcast(int toPort, const uint8_t* data, int size)
{
    int result = 0;
    bool sendIPv4 = true;
    // The system refuses broadcasts until the option is set. Success is remembered; a failure
    // skips the IPv4 send and is tried again on the next call.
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
        // The mapped form is needed because the descriptor is an IPv6 one.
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
        // ff02::1 reaches the nodes of one link only, so the packet goes out once per interface,
        // with the scope id choosing it.
        for (const unsigned scope : multicast_scopes) {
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

// The flag also governs what Broadcast sends. Switching off passes an empty target, which leaves
// all joined groups.
void qfSocket::SetMulticast(bool on)
{
    multicast = on;
    if (type != eSocketType_udp) return;
    UpdateMulticastGroups(on ? multicast_scopes : std::set<unsigned>{});
}

// Makes the joined interfaces match the target with the fewest calls. With 2 and 3 joined and a
// target of 3 and 4, it leaves 2, keeps 3 and joins 4.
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
        // Dropped from the list even when leaving failed, as it does when the interface is gone;
        // kept, it would be tried again on each refresh. A failed join below is not recorded, so
        // the next refresh does try that again.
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

qfServer::~qfServer()
{
    // Debugger clients hold no slot, so the server owns them. Clients in the table are not deleted
    // here: FreeSocket does that before it deletes the server.
    for (qfSocket* client : debuggerClients) {
        DebuggerConnectionSetConnected(false);
        delete client;
    }
    delete listener;
    delete pollSet;
}

// Takes a client out of the poll set and the count but leaves deleting it to the caller. The count
// drops only if the client was in the set, so a second call for the same one cannot lower it
// twice.
bool qfServer::DeleteSocket(qfSocket* socket)
{
    if (pollSet == nullptr || !pollSet->remove(socket)) return false;
    --clientCount;
    return true;
}

// The listener carries its server's slot as its id, so both have to change together.
void qfServer::SetSocketID(int slot)
{
    id = slot;
    if (listener != nullptr) listener->id = slot;
}

// Sets up listener and poll set for a port; 0 when it is ready, negative otherwise. A failure past
// the type check leaves the listener null, and Process then does nothing. The server's raw flag is
// copied to the listener here, so it is set before this call.
int qfServer::Init(int serverType, int port, int limit, bool debuggerServer)
{
    type = serverType;
    clientLimit = limit;
    debugger = debuggerServer;
    if (serverType > 7 || serverType == eSocketType_bluetooth) return -1;
    delete listener;
    listener = new qfSocket(serverType, kClientMessageLimit);
    // The debugger's listener lingers for no time, so its port is free again at once
    // after a stop (CreateSocket reads the flag).
    listener->debuggerConnection = debuggerServer;
    // Only a socket without a descriptor fails here: one whose options could not all be
    // set still binds and listens (its descriptor is non-blocking whatever failed).
    listener->CreateSocket();
    if (listener->fd < 0) {
        dbg_csol->Output("Error: Can't open main server socket\n");
        delete listener;
        listener = nullptr;
        return -1;
    }
    if (IsStreamType(serverType)) {
        // A host closes its clients first, so their connections sit in TIME_WAIT on this
        // port for a minute: without this, hosting again in that time is refused.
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
        // Up to about five finished connections wait in the system's queue, since Accept takes one
        // per step.
        result = listener->Listen(5);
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
    delete pollSet;
    pollSet = new CFD_Sets;
    // The stream path finds new connections through this entry. ProcessUDP reads the listener
    // directly, without polling.
    pollSet->add(listener, true, false, false);
    return 0;
}

void qfServer::Process()
{
    if (listener == nullptr) return;
    SOCKET_AutoMutex lock;
    if (IsStreamType(type)) ProcessTCP();
    else ProcessUDP();
}

void qfServer::ProcessUDP()
{
    // Bigger than any UDP payload, so no datagram is cut. Shared by all servers, which works
    // because Process holds the socket mutex around it.
    static uint8_t datagram[65536];
    // What a fast sender keeps sending waits for the next step.
    for (int taken = 0; taken < kDatagramsPerStep; ++taken) {
        const char* from = nullptr;
        int fromPort = 0;
        // MSG_DONTWAIT keeps an empty socket from holding up the step even if the descriptor could
        // not be made non-blocking.
        const int n = listener->ReadFrom(datagram, int(sizeof datagram), MSG_DONTWAIT, &from, &fromPort);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        // Events for a server report its listener's address, so the sender has to be stored before
        // the packet is processed. From then on port is the last sender's, not the one the server
        // is bound to.
        listener->ip = from;
        listener->port = listener->otherPort = fromPort;
        if (n > 0) ProcessDataPacket(listener, datagram, int(n));
    }
}

void qfServer::ProcessTCP()
{
    if (pollSet == nullptr) return;
    // Walked by position with the count read anew each time: a client freed on the way
    // has the last entry moved into its place, which is then served on the next step.
    // An entry the poll reports only an error or a hang-up for is read too: its read
    // finds it gone, where left unread it would keep its slot and its place in the count
    // for good. A poll error leaves every entry unready.
    if (pollSet->poll(0) == 0) return;
    for (int at = 0; at < pollSet->count(); ++at) {
        if (!pollSet->FDIsSet_by_index(at, CFD_Sets::Read) && !pollSet->HasFailed(at)) continue;
        qfSocket* client = pollSet->GetqfSocket(at);
        // A client accepted here is appended to the set while it is being walked. Its entry has no
        // results yet, so it is passed over now and read on the next step.
        if (client == listener) {
            Accept();
            continue;
        }
        if (client->debuggerConnection) {
            if (client->ReadAndProcessDataStream(this) != 0) continue;
            dbg_csol->Output("Client(%d) Disconnected: %s\n", -1, client->ip.c_str());
            DebuggerConnectionDeleteAllBreakPoints();
            DebuggerConnectionStartStopTarget(false);
            DebuggerConnectionSetConnected(false);
            DestroyDebuggerClient(client);
            continue;
        }
        const int i = client->id;
        // The slot is about to be freed by number, so it must still hold this very client.
        if (i < 0 || i >= kSocketSlots || g_SocketPool[i].socket != client) continue;
        if (client->ReadAndProcessDataStream(this) != 0) continue;
        // Copied out because FreeSocket deletes the client, and the event below still needs them.
        const int state = client->state, port = client->port, other = client->otherPort;
        const std::string ip = client->ip;
        dbg_csol->Output("Client(%d) Disconnected: %s\n", i, ip.c_str());
        FreeSocket(i);
        // A client that left at the greeting, in state 1, raised no connect event, so it raises no
        // disconnect either.
        if (state >= 2) ThrowConnectingSocketNetworkEvent(id, i, port, other, ip.c_str(), false);
    }
}

// One client per ready listening socket and step: scripts count their connect events
// per step, and those still waiting are taken on the next steps.
void qfServer::Accept()
{
    const int fd = listener->Accept();
    if (fd < 0) return;
    // On Linux an accepted descriptor does not inherit the listener's non-blocking mode.
    SetNonBlocking(fd);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto* client = new qfSocket(fd, eSocketType(type), kClientMessageLimit, true);
    client->raw = raw;
    client->server = this;
    // Done before anything else, as the log lines and the connect event use the address and port
    // it finds.
    client->ResolveIP();
    if (debugger && clientCount < clientLimit && pollSet->add(client, true, false, false)) {
        // The debugger's connection holds no slot; it is served from the server's poll set.
        client->debuggerConnection = true;
        ++clientCount;
        debuggerClients.push_back(client);
        dbg_csol->Output("Client(%d) Connected: %s\n", -1, client->ip.c_str());
        client->port = listener->port;
        client->state = 1;
        if (client->Write(kGreeting, int(sizeof kGreeting)) != int(sizeof kGreeting)) {
            // Left out of the poll set only, it would hold its place in the count with no
            // slot to free it, and the debugger could never connect again.
            dbg_csol->Output("send error");
            DestroyDebuggerClient(client);
        }
        return;
    }
    // No slot is taken for a debugger server, whose one way in is the branch above, or when the
    // server is full; both end in the refusal below.
    int slot = debugger || clientCount >= clientLimit ? -1 : AllocSocket();
    if (slot >= 0 && !pollSet->add(client, true, false, false)) {
        // The slot is still empty, so freeing it does not delete the client; the refusal does.
        FreeSocket(slot);
        slot = -1;
    }
    if (slot < 0) {
        dbg_csol->Output("Client Refused: %s\n", client->ip.c_str());
        // The refusal goes out before the delete, which closes the descriptor.
        if (send(fd, kRefusal, sizeof kRefusal, MSG_NOSIGNAL) != ssize_t(sizeof kRefusal)) dbg_csol->Output("send error");
        delete client;
        return;
    }
    // The slot has to be filled before anything below can fail: FreeSocket finds the client
    // through it, and through the owner takes it back out of the poll set and the count.
    g_SocketPool[slot].socket = client;
    g_SocketPool[slot].owner = this;
    client->id = slot;
    ++clientCount;
    dbg_csol->Output("Client(%d) Connected: %s\n", slot, client->ip.c_str());
    client->port = listener->port;
    if (type == eSocketType_ws) {
        client->state = 4;  // the upgrade request comes first
        return;
    }
    if (!raw) {
        // No event yet: ProcessDataPacket raises the connect event once the client has answered
        // the greeting.
        client->state = 1;
        if (client->Write(kGreeting, int(sizeof kGreeting)) != int(sizeof kGreeting)) {
            // A client that cannot be greeted goes at once, slot and count too.
            dbg_csol->Output("send error");
            FreeSocket(slot);
        }
        return;
    }
    // A raw server has no handshake, so the client counts as connected straight away.
    client->state = 2;
    ThrowConnectingSocketNetworkEvent(id, slot, client->port, client->otherPort, client->ip.c_str(), true);
}

// For clients in debuggerClients only: the erase relies on finding the entry. The client is
// deleted, so the caller must not use it afterwards.
void qfServer::DestroyDebuggerClient(qfSocket* client)
{
    DeleteSocket(client);
    debuggerClients.erase(std::find(debuggerClients.begin(), debuggerClients.end(), client));
    client->state = 3;
    delete client;
}

// Takes one whole message through the handshake or on to a script event. False means the socket
// has been deleted and must not be touched again; true covers dropped messages too.
bool qfServer::ProcessDataPacket(qfSocket* socket, const uint8_t* data, int size, int messageType)
{
    if (socket->state == 1) {
        // The answer is three little-endian words. A shorter message or a wrong word ends the
        // connection; bytes past the twelfth are ignored.
        if (size >= 12 && ReadU32(data) == kAnswerWords[0] && ReadU32(data + 4) == kAnswerWords[1] && ReadU32(data + 8) == kAnswerWords[2]) {
            uint8_t ack[12];
            for (int i = 0; i < 3; ++i) WriteU32(ack + 4 * i, kAcknowledgeWords[i]);
            if (type == eSocketType_ws) socket->SendWSPacket(ack, int(sizeof ack), false, false);
            else socket->Write(ack, int(sizeof ack));
            // Set before the event, so that whatever the event leads to finds a connected socket.
            socket->state = 2;
            if (socket->debuggerConnection) {
                DebuggerConnectionDestroyIPSocket();
                DebuggerConnectionSetConnected(true);
            } else {
                ThrowConnectingSocketNetworkEvent(id, socket->id, socket->port, socket->otherPort, socket->ip.c_str(),
                                                  true);
            }
            return true;
        }
        dbg_csol->Output("ERROR: login failed\n");
        if (socket->debuggerConnection) {
            // It holds no slot for FreeSocket to find: left open, it would stay connected
            // and unserved for good.
            DestroyDebuggerClient(socket);
            return false;
        }
        FreeSocket(socket);
        return false;
    }
    if (socket->debuggerConnection) {
        // Only whole debugger packets go on; anything else on this connection is dropped.
        if (socket->state == 2 && size >= 12 && ReadU32(data) == kDebuggerMagic && ReadU32(data + 4) == 44) {
            DebuggerConnectionProcessPacket(socket, data, size);
        }
        return true;
    }
    if (IsDatagramType(type)) {
        // A server's datagram loses only a runner header whose packet fits in it.
        const uint8_t* payload = data;
        int length = size;
        if (size >= kPacketHeader && ReadU32(data) == kPacketMagic && ReadU32(data + 4) == uint32_t(kPacketHeader)) {
            // Read as signed, so a length with the top bit set turns negative and is refused. With
            // 5 bytes after the header, a length of 5 or less strips it; 6 does not fit, and the
            // datagram goes on whole, header included.
            const int32_t n = int32_t(ReadU32(data + 8));
            if (n >= 0 && n <= size - kPacketHeader) payload = data + kPacketHeader, length = n;
        }
        socket->SendDataToEvent(payload, length);
        return true;
    }
    // Messages on a connection that is not fully set up are dropped without ending it.
    if (socket->state != 2) return true;
    socket->SendDataToEvent(data, size, messageType);
    return true;
}

// ---------------------------------------------------------------- the table

int AllocSocket()
{
    // Gives the lowest free slot, or -1 when all are taken. It is marked used while still empty,
    // so the caller has to fill it or free it again.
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
    // Cleared before anything is deleted, so a second FreeSocket for this slot in the meantime
    // returns at once.
    slot.used = false;
    if (slot.server != nullptr) {
        // The clients go first: taking one out of the poll set needs its server alive. Unused
        // slots have no owner and so do not match.
        for (SocketSlot& client : g_SocketPool) {
            if (client.owner != slot.server) continue;
            slot.server->DeleteSocket(client.socket);
            delete client.socket;
            client = SocketSlot{};
        }
        delete slot.server;
    }
    if (slot.socket != nullptr) {
        // The poll set reads its sockets through bare pointers, so the client leaves it before the
        // delete.
        if (slot.owner != nullptr) slot.owner->DeleteSocket(slot.socket);
        delete slot.socket;
    }
    slot = SocketSlot{};
}

// Frees the slot holding this socket and returns its number. A socket found in no slot is left
// undeleted, with -1 as the result.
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

// Serves servers alone: sockets without an owner are not read, and no reliable packet is sent
// again.
void PollServersOnly()
{
    SOCKET_AutoMutex lock;
    for (SocketSlot& slot : g_SocketPool)
        if (slot.used && slot.server != nullptr) slot.server->Process();
}

// Connects and leaves the outcome in m_LastError as well: 0 for success, a positive code for a
// failed lookup, -1 for a failed connect, -5 for a time-out, -6 for a failed wait. With async, 0
// may mean just that the connect has started. The lookup itself blocks in both modes.
int ConnectSocket(qfSocket* socket, const char* address, int port, bool async)
{
    socket->port = port;
    sockaddr_in6 resolved{};
    if (!qfSocket::Resolve(address, &resolved)) return qfSocket::m_LastError;
    resolved.sin6_port = htons(uint16_t(port));
    char text[INET6_ADDRSTRLEN] = {};
    // Written as IPv6 text, so an IPv4 host shows up as ::ffff:a.b.c.d.
    inet_ntop(AF_INET6, &resolved.sin6_addr, text, sizeof text);
    socket->ip = text;
    std::printf("Client address is %s\n", text);
    // A descriptor the socket holds is kept: a datagram socket keeps its port, and a
    // connected stream socket's connect fails below, closing it for the next one.
    if (socket->fd < 0 && socket->CreateSocket() != 0) {
        socket->Close();
        return qfSocket::m_LastError = -1;
    }
    socket->otherPort = port;
    socket->state = 0;
    const int result = connect(socket->fd, reinterpret_cast<sockaddr*>(&resolved), sizeof resolved);
    // Saved at once, since later calls, the log output among them, may change errno.
    const int error = errno;
    // A non-blocking connect normally reports EINPROGRESS: it has begun and is not a failure.
    if (result != 0 && error != EINPROGRESS) {
        dbg_csol->Output("Socket(%d): Connection to %s failed: %s\n", socket->id, address, strerror(error));
        socket->Close();
        return qfSocket::m_LastError = -1;
    }
    // A background connect's time-out runs from here, once the name is looked up and
    // the connection started.
    if (async) socket->connectStart = Timing_Time();
    if (result == 0) {
        socket->state = 2;
        socket->connecting = async;  // reported on the next tick
        return qfSocket::m_LastError = 0;
    }
    // While this is set, ProcessNetworking does not try to read the socket.
    socket->connecting = true;
    if (async) return qfSocket::m_LastError = 0;
    CFD_Sets wait;
    wait.add(socket, false, true, false);
    // The calling thread waits here, up to the whole time-out, for the socket to become writable.
    const int ready = wait.poll(g_network_connect_timeout);
    if (ready <= 0) {
        if (ready == 0) dbg_csol->Output("Socket timeout connecting\n");
        else dbg_csol->Output("Socket error selecting %d\n", errno);
        socket->Close();
        return qfSocket::m_LastError = ready == 0 ? -5 : -6;
    }
    int failure = 0;
    socklen_t length = sizeof failure;
    // Writable means finished, not connected: a refused connection ends the wait as well, and the
    // reason is read here.
    getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    socket->connecting = false;
    if (failure != 0) {
        dbg_csol->Output("Socket(%d): Connection to %s failed: %s\n", socket->id, address, strerror(failure));
        socket->Close();
        return qfSocket::m_LastError = -1;
    }
    socket->state = 2;
    return qfSocket::m_LastError = 0;
}

// ---------------------------------------------------------------- events

// The event's map is made under the data-structure mutex and queued after it is let go:
// queuing takes the request mutex, and a job worker queuing its own event takes the
// data-structure mutex inside the request mutex (the record's header map), so holding
// the first while taking the second could deadlock the two threads.
void ThrowConnectingSocketNetworkEvent(int server, int socket, int port, int otherPort, const char* ip, bool connected)
{
    int map;
    {
        DS_AutoMutex lock;
        const double type = connected ? eNetworkingEventType_Connect : eNetworkingEventType_Disconnect;
        const DsMapEntry entries[] = {{"type", type, nullptr},
                                      {"id", double(server), nullptr},
                                      {"socket", double(socket), nullptr},
                                      {"port", double(port), nullptr},
                                      {"other_port", double(otherPort), nullptr},
                                      {"ip", 0.0, ip}};
        // The count has to match the entries listed above.
        map = CreateDsMap(6, entries);
    }
    CreateAsynEventWithDSMap(map, kEventAsyncNetworking);
}

namespace {

// The socket whose address a slot's events report: a server's is its listening socket.
const qfSocket* EventSocket(const SocketSlot& slot)
{
    // A slot without server or socket gives null, which the events below report as an empty
    // address and port 0.
    if (slot.socket != nullptr) return slot.socket;
    return slot.server != nullptr ? slot.server->listener : nullptr;
}

}  // namespace

// The socket number indexes the table unchecked, so it must be a valid slot.
void ThrowNonBlockingConnectSocketNetworkEvent(int socket, bool succeeded)
{
    // Taken before the data-structure mutex and kept while the slot's fields are read, so the
    // socket cannot be freed in between.
    SOCKET_AutoMutex outer;
    const qfSocket* s = EventSocket(g_SocketPool[socket]);
    const std::string ip = s != nullptr ? s->ip : std::string();
    int map;
    {
        DS_AutoMutex lock;
        const DsMapEntry entries[] = {{"type", double(eNetworkingEventType_NonBlockingConnect), nullptr},
                                      {"socket", double(socket), nullptr},
                                      {"id", double(socket), nullptr},
                                      {"succeeded", succeeded ? 1.0 : 0.0, nullptr},
                                      {"ip", 0.0, ip.c_str()},
                                      {"port", double(s != nullptr ? s->port : 0), nullptr}};
        map = CreateDsMap(6, entries);
    }
    CreateAsynEventWithDSMap(map, kEventAsyncNetworking);
}

// Queues the data event for a slot, with the buffer travelling alongside the map. Here too the
// number must be a valid slot.
void ThrowNetworkEvent(int socket, int buffer, int size, int messageType)
{
    SOCKET_AutoMutex outer;
    const SocketSlot& slot = g_SocketPool[socket];
    const qfSocket* s = EventSocket(slot);
    int map;
    {
        DS_AutoMutex lock;
        map = CreateDsMap(0, nullptr);
        AddToDsMap(map, "type", double(eNetworkingEventType_Data));
        AddToDsMap(map, "id", double(socket));
        AddToDsMap(map, "size", double(size));
        // Present for accepted clients only, whose "id" is their own slot; a server's datagrams
        // carry the server's slot as "id" and no "server".
        if (slot.owner != nullptr) AddToDsMap(map, "server", double(slot.owner->id));
        // The buffer goes in as a handle value, not as a plain number, so it is added through the
        // map itself.
        if (CDS_Map* m = GetDsMap(map)) {
            RValue key, handle = BufferHandle(buffer);
            SetUndefined(&key);
            QFSetString(&key, "buffer");
            m->Add(&key, &handle);
            FREE_RValue(&key);
        }
        AddToDsMap(map, "ip", s != nullptr ? s->ip.c_str() : "");
        AddToDsMap(map, "port", double(s != nullptr ? s->port : 0));
        // Left out when zero, so scripts see the key just for messages that have a type.
        if (messageType != 0) AddToDsMap(map, "message_type", double(messageType));
    }
    CreateAsynEventWithDSMapAndBuffer(map, buffer, kEventAsyncNetworking);
}

// ---------------------------------------------------------------- the tick

void ProcessNetworking()
{
    qfSocket::CheckNetworkConnectionState();
    const bool refreshed = qfSocket::CheckMulticastScopes();
    SOCKET_AutoMutex lock;
    // Slots are tested one by one as the walk reaches them, because serving one can free or fill
    // others further on.
    for (int i = 0; i < kSocketSlots; ++i) {
        SocketSlot& slot = g_SocketPool[i];
        if (!slot.used) continue;
        if (slot.server != nullptr) {
            if (refreshed && slot.server->listener != nullptr && slot.server->listener->multicast)
                slot.server->listener->UpdateMulticastGroups(qfSocket::multicast_scopes);
            slot.server->Process();
            continue;
        }
        qfSocket* socket = slot.socket;
        if (socket == nullptr) continue;
        if (refreshed && socket->multicast) socket->UpdateMulticastGroups(qfSocket::multicast_scopes);
        // Runs for accepted clients as well, ahead of the owner test that leaves their reading to
        // the server.
        socket->ProcessWrap();
        // An accepted client is read by its server's Process alone.
        if (slot.owner != nullptr) continue;
        // A socket still connecting or in its handshake has no script data to read yet, and a
        // closed one has no descriptor.
        if (socket->connecting || socket->wsConnecting || socket->handshakePending || socket->fd < 0) continue;
        if (IsDatagramType(socket->type)) socket->ProcessUDP();
        else socket->ReadAndProcessDataStream(nullptr);   // a script's own socket: its end raises nothing
    }
    // Comes after the reads, and still under the socket mutex, since resending looks sockets up in
    // the table.
    RelyTick();
}

// Freeing a server also frees its clients in other slots; when the loop gets to those they are
// unused and are passed over.
void QuitNetworkingFunctions()
{
    for (int i = 0; i < kSocketSlots; ++i) FreeSocket(i);
}
