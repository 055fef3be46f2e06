// UDP sockets, the poll loop, addresses and player tokens.
#include "rollback/rollback_udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rollback/rollback_peer_msg.h"
#include "rollback/rollback_platform.h"

namespace Rollback {

// ---------------------------------------------------------------- poll loop

void Poll::Unregister(IPollSink* sink) { _sinks.erase(std::remove(_sinks.begin(), _sinks.end(), sink), _sinks.end()); }

// Runs the sinks in the order they are held. `|=` does not short-circuit, so one that returns
// false does not keep the later ones from running. The result is true when some sink returned
// false, and false when all returned true.
bool Poll::Pump()
{
    bool any_false = false;
    // A sink may register others while it runs: walk by index.
    for (size_t i = 0; i < _sinks.size(); ++i) any_false |= !_sinks[i]->OnLoopPoll();
    return any_false;
}

// ---------------------------------------------------------------- sockets

int GetSocketError()
{
    // Reading clears errno, so the error is reported once; a second call would return 0.
    const int error = errno;
    errno = 0;
    return error;
}

// The buffer starts zeroed, so a failed conversion gives an empty string.
std::string AddressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

// Returns a bound, non-blocking IPv4 UDP socket, or -1. Once the socket exists, each failure path
// closes it before returning, so no descriptor leaks.
int CreateSocket(unsigned short port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    int on = 1;
    // Has to be set before bind to have an effect on it.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    linger off{};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    // Udp::OnLoopPoll reads until nothing is left; on a blocking socket its last read would halt
    // the whole poll loop.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(s);
        Log("UDP could not bind to port %d.\n", port);
        return -1;
    }
    socklen_t len = sizeof local;
    // With port 0 the system picks the port, so the real number is known only after bind.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        close(s);
        Log("UDP failed to get sockname\n");
        return -1;
    }
    Log("UDP bound to port %d.\n", ntohs(local.sin_port));
    return s;
}

// The constructor does not report failure: the descriptor stays -1, and Send and Receive then act
// as failed calls.
UdpSocket::UdpSocket(unsigned short port) : _socket(CreateSocket(port))
{
    if (_socket < 0) return;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(_socket, reinterpret_cast<sockaddr*>(&local), &len) == 0) _bound_port = ntohs(local.sin_port);
}

UdpSocket::~UdpSocket()
{
    if (_socket >= 0) close(_socket);
}

// Failure is only logged, as the caller gets no result. `to` must point to an IPv4 address,
// because the log line reads it as one.
void UdpSocket::Send(const char* data, int length, int flags, const sockaddr* to, int to_length)
{
    const ssize_t result = _socket < 0 ? -1 : sendto(_socket, data, size_t(length), flags | MSG_NOSIGNAL, to,
                                                    socklen_t(to_length));
    const sockaddr_in* dest = reinterpret_cast<const sockaddr_in*>(to);
    if (result < 0) Log("unknown error in sendto (erro: %d  wsaerr: %d).\n", -1, GetSocketError());
    Log("sent packet length %d to %s:%d (ret:%d).\n", length, AddressText(*dest).c_str(), ntohs(dest->sin_port),
        int(result));
}

// Returns the datagram's length, where 0 is a real, empty datagram, and -1 when nothing is waiting
// or the read failed.
int UdpSocket::Receive(unsigned char* buffer, sockaddr_in& from, int size)
{
    if (_socket < 0) return -1;
    socklen_t len = sizeof from;
    const ssize_t result = recvfrom(_socket, buffer, size_t(size), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (result < 0) {
        const int error = GetSocketError();
        // These two codes only mean that the queue is empty, which ends every normal poll, so they
        // are not logged.
        if (error != EAGAIN && error != EWOULDBLOCK) Log("recvfrom WSAGetLastError returned %d (%x).\n", error, error);
        return -1;
    }
    Log("recvfrom returned (len:%d  from:%s:%d).\n", int(result), AddressText(from).c_str(), ntohs(from.sin_port));
    return int(result);
}

// ---------------------------------------------------------------- Udp

Udp::~Udp() { delete _socket; }

// Closes the previous socket before opening the new one, then registers with the poll loop so that
// OnLoopPoll gets called.
void Udp::InitSocket(unsigned short port, Poll* poll, Callbacks* callbacks)
{
    delete _socket;
    _socket = new UdpSocket(port);
    Init(poll, callbacks);
}

void Udp::Init(Poll* poll, Callbacks* callbacks)
{
    _callbacks = callbacks;
    if (poll) poll->RegisterLoop(this);
}

// The counters record attempts: they also rise when there is no socket or the send fails.
void Udp::SendTo(const char* data, int length, int flags, const sockaddr* to, int to_length)
{
    ++packets_sent;
    bytes_sent += uint32_t(length);
    if (_socket) _socket->Send(data, length, flags, to, to_length);
}

// Drains every waiting datagram in one round, so packets do not pile up between polls. An empty
// datagram is still dispatched; a read error ends the round just as an empty queue does. It
// returns true in either case, so Pump never counts it as false.
bool Udp::OnLoopPoll()
{
    if (!_socket) return true;
    unsigned char buffer[kMaxDatagram];
    for (;;) {
        sockaddr_in from{};
        const int length = _socket->Receive(buffer, from, kMaxDatagram);
        if (length < 0) break;
        ++packets_received;
        bytes_received += uint32_t(length);
        Dispatch(buffer, length, from);
    }
    return true;
}

// The relay form is tested first, and only what is not relay traffic is read as a peer message.
// The callbacks receive a pointer to a local message, so they must copy whatever they keep.
void Udp::Dispatch(const unsigned char* data, int length, sockaddr_in& from)
{
    if (!_callbacks) return;
    if (IsRelayDatagram(data, length)) {
        UdpRelayMsg msg;
        ReadUdpRelayMsg(data, length, msg);
        _callbacks->OnRelayMsg(from, &msg, length);
        return;
    }
    // One shorter than a peer message's header or its type's fields, or of no known
    // type, is dropped with a line: its fields would be read past the datagram's end.
    UdpMsg msg;
    if (!ReadUdpMsg(data, length, msg)) {
        Log("dropping malformed datagram (len:%d from:%s:%d).\n", length, AddressText(from).c_str(),
            ntohs(from.sin_port));
        return;
    }
    _callbacks->OnMsg(from, &msg, length);
}

// ---------------------------------------------------------------- addresses

namespace {

// all_of is true for an empty range, so the empty case needs its own test; it makes "host:" fail.
bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Resolves a name or dotted address to IPv4, taking the first result, in network byte order. The
// lookup may block on DNS. `ip` is unchanged on failure.
bool GetAddress(const std::string& host, uint32_t& ip)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Only the address is used from the result; naming one socket type avoids a repeated entry for
    // each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (error != 0 || !result) {
        Log("Failed getting address info for: %s. Error code: %d\n", host.c_str(), error);
        return false;
    }
    ip = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

bool ParseAddress(const std::string& text, uint32_t& ip, uint16_t& port)
{
    // host:port, the host a dotted address or a name without colons.
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || text.find(':', colon + 1) != std::string::npos) return false;
    const std::string host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    // The port is checked in full before the host is looked up, so bad text costs no DNS query.
    if (!AllDigits(digits)) return false;
    // A port no 16-bit number holds is refused rather than wrapped onto another;
    // leading zeros count for nothing.
    uint32_t value = 0;
    for (const char c : digits) {
        value = value * 10 + uint32_t(c - '0');
        // Testing after each digit keeps the value at 655359 or less before it is refused, so even
        // a very long number cannot wrap. "65536" fails at its last digit, and "000080" gives 80.
        if (value > 65535) return false;
    }
    if (!GetAddress(host, ip)) return false;
    port = uint16_t(value);
    Log("ParseAddress r - addr: %d, port: %d\n", int(ip), port);
    return true;
}

// Takes the whole text as the host and does not split off a port.
bool ParseAddress(const std::string& text, uint32_t& ip)
{
    // Any text of one line ("." matches no line end).
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos) {
        Log("Error parsing address: %s\n", text.c_str());
        return false;
    }
    return GetAddress(text, ip);
}

// ---------------------------------------------------------------- player tokens

uint8_t ascii_to_nibble(char c)
{
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return 255;
}

// Packs 32 hex digits into 16 bytes, two per byte with the high half first: '3' then 'f' gives
// 0x30, then 0x3F. Length 36 together with 32 digits means exactly four hyphens, but their
// positions are not checked.
std::optional<std::array<uint8_t, 16>> string_to_uuid_bytes(const std::string& text)
{
    const bool symbols_ok =
        text.size() == 36 && std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || ascii_to_nibble(c) != 255; });
    if (!symbols_ok) {
        printf("User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length: %s\n",
               text.c_str());
        return std::nullopt;
    }
    std::array<uint8_t, 16> bytes{};
    int digits = 0;
    for (const char c : text) {
        if (c == '-') continue;
        // Text of 36 hex digits without hyphens passes the first test; this bound keeps digits 33
        // to 36 from being written past the array, and the count below then refuses the text.
        if (digits < 32) {
            const uint8_t nibble = ascii_to_nibble(c);
            bytes[size_t(digits / 2)] |= digits % 2 == 0 ? uint8_t(nibble << 4) : nibble;
        }
        ++digits;
    }
    if (digits != 32) {
        printf("User token should be a valid UUID string. Wrong format: %s\n", text.c_str());
        return std::nullopt;
    }
    return bytes;
}

}  // namespace Rollback
